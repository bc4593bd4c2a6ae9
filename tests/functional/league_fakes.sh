# What the tests against the fake League client (and the fake game) share; sourced in place of
# lib.sh, with "$@" = <Corvantis binary> <build dir> [more].
#
# The program trusts the League root it is built with, whose key only Riot has, so here it trusts
# the fakes through the system's roots instead: in a mount namespace of its own the test adds a
# root of its own to the system bundle, and the fakes name 127.0.0.1 in their certificates. In a
# PID namespace of its own no other test's fake clients show in /proc.
if [ -z "${CORVANTIS_OWN_PROCESSES:-}" ]; then
  export CORVANTIS_OWN_PROCESSES=1
  isolate=(unshare --mount --pid --fork --mount-proc)
  [ "$(id -u)" -eq 0 ] || isolate=(unshare --mount --pid --fork --mount-proc --map-root-user)
  # Two commands keep bash from becoming the namespace's first process (which ignores signals
  # it has no handler for, and so would keep xvfb-run waiting).
  exec "${isolate[@]}" bash -c 'bash "$0" "$@"; exit $?' "$0" "$@"
fi
set -euo pipefail
if [ -z "${CORVANTIS_TEST_ROOT:-}" ]; then
  CORVANTIS_TEST_ROOT=$(mktemp -d)
  export CORVANTIS_TEST_ROOT
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Corvantis Test System Root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$CORVANTIS_TEST_ROOT/root.key" -out "$CORVANTIS_TEST_ROOT/root.pem" 2>/dev/null
  cat /etc/ssl/certs/ca-certificates.crt "$CORVANTIS_TEST_ROOT/root.pem" >"$CORVANTIS_TEST_ROOT/bundle.crt"
  mount --bind "$CORVANTIS_TEST_ROOT/bundle.crt" /etc/ssl/certs/ca-certificates.crt
fi
source "$(dirname "$0")/lib.sh"
fake=$build_dir/tests/fakes/fake_league_client
[ -x "$fake" ] || fail "$fake is not built"
fake_pid=
stop_fake() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  fake_pid=
}
# lib.sh's cleanup ends with the test's own exit status, so it is handed on. A test with more
# processes of its own names them in stop_more.
stop_more() { :; }
trap 'status=$?; stop_more; stop_fake; rm -rf "$CORVANTIS_TEST_ROOT"; (exit $status); cleanup' EXIT

# start_fake <script> <folder> [more arguments]: the fake with the test's root, until stop_fake.
start_fake() {
  local script=$1 folder=$2
  shift 2
  "$fake" --folder "$folder" --script "$script" --root-cert "$CORVANTIS_TEST_ROOT/root.pem" \
    --root-key "$CORVANTIS_TEST_ROOT/root.key" --certificate-names 127.0.0.1 "$@" >/dev/null &
  fake_pid=$!
  wait_until 30 test -f "$folder/lockfile" || fail "the fake League client did not start"
}

port_of() { cut -d: -f3 "$1/lockfile"; }

# expect_client <name> <JS condition on the client status> [limit in s]: polls the program's
# state until the condition holds; the default limit covers a 5 s poll and a 10 s rediscovery.
expect_client() {
  expect_page "$1" "$main_page" "(async () => {
      const deadline = Date.now() + ${3:-25} * 1000;
      for (;;) {
        const c = (await window.__CORVANTIS__.invoke('get_state')).client;
        if ($2) return true;
        if (Date.now() > deadline) return c;
        await new Promise((r) => setTimeout(r, 200));
      }
    })()" '{"ok":true}'
}
