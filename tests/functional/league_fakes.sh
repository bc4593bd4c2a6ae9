# What the tests against the fake League client (and the fake game) share; sourced in place of
# lib.sh, with "$@" = <Corvantis binary> <build dir> [more].
# The fakes are trusted through the test's own system root (test_root.sh).
source "$(dirname "$0")/test_root.sh"
source "$(dirname "$0")/lib.sh"
fake=$build_dir/tests/fakes/fake_league_client
[ -x "$fake" ] || fail "$fake is not built"
fake_pid=
stop_fake() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  fake_pid=
}
# A test with more processes of its own names them in stop_more.
stop_more() { :; }
at_exit 'stop_more; stop_fake; rm -rf "$CORVANTIS_TEST_ROOT"'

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
