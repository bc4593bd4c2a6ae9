# Shared pieces of the functional tests: a private X server with a window manager, the program
# with its own data folders and the remote inspector, and polling helpers.
# A test sources this file with "$@" = <Corvantis binary> <build dir>.

set -euo pipefail

# The program allows one instance per user on the machine through an abstract socket, which
# belongs to a network namespace: a namespace of the test's own keeps any other running instance
# from taking the test's launches over.
if [ -z "${CORVANTIS_OWN_NETWORK:-}" ]; then
  export CORVANTIS_OWN_NETWORK=1
  isolate=(unshare --net)
  [ "$(id -u)" -eq 0 ] || isolate=(unshare --net --map-root-user)
  if "${isolate[@]}" ip link set lo up 2>/dev/null; then
    exec "${isolate[@]}" bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
  fi
  echo "note: no network namespace of its own; another running instance would disturb this test" >&2
fi

if [ -z "${CORVANTIS_UNDER_XVFB:-}" ]; then
  CORVANTIS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

binary=$1
build_dir=$2
# The test-only host around the real shell (tests/functional/shell_host.cpp).
host=$build_dir/tests/functional/corvantis_shell_host
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
artifacts=$(cd "$here/../.." && pwd)/artifacts
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME"
inspector_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:$inspector_port
app_pid=
wm_pid=
exit_steps=()

# at_exit <commands>: run when the test ends, before the program and the manager are stopped;
# the steps registered last run first.
at_exit() { exit_steps=("$1" "${exit_steps[@]}"); }

# Ends the test with its own exit status, whatever a step of the clean-up returns.
cleanup() {
  local status=$? step
  trap - ERR
  set +e
  for step in "${exit_steps[@]}"; do eval "$step"; done
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
  # The web views' helper processes may still write their caches for a moment after the program
  # ended; a folder left behind is no failure of the test.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 0.5; done
  exit "$status"
}
trap cleanup EXIT
# A command that ends the test through `set -e` names itself, as fail would.
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: \"$BASH_COMMAND\" ended with $?" >&2' ERR

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/  program: /' "$work/app.log" >&2
  exit 1
}

# Polls a command until it succeeds; the limit only guards against hangs.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

start_window_manager() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wait_until 20 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || fail "the window manager did not start"
  wait_until 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "no window manager: $(sed 's/^/  openbox: /' "$work/openbox.log")"
}

# Starts the fake maker service on $work/maker and points the test-only program at it; sets
# maker_pid, and the caller stops it. One that never listens is stopped here.
start_maker_service() {
  local fake=$build_dir/tests/fakes/fake_maker_service
  [ -x "$fake" ] || fail "$fake is not built"
  "$fake" --folder "$work/maker" >"$work/maker.log" 2>&1 &
  maker_pid=$!
  if ! wait_until 20 grep -q '^port ' "$work/maker.log"; then
    kill "$maker_pid" 2>/dev/null || true
    fail "the fake maker service did not start"
  fi
  export CORVANTIS_TEST_SERVICE_HOST=127.0.0.1:$(awk '/^port / { print $2 }' "$work/maker.log")
  export CORVANTIS_TEST_SERVICE_ROOT=$work/maker/root.pem
}

# Starts the given program (the real binary or the host) in the background.
start_program() {
  [ -x "${1:-$binary}" ] || fail "${1:-$binary} is not built"
  "${1:-$binary}" >"$work/app.log" 2>&1 &
  app_pid=$!
}

# Waits for both windows; sets $main and $overlay to their ids.
wait_for_windows() {
  wait_until 60 has_window "Corvantis Companion" || fail "no main window"
  main=$(window_id "Corvantis Companion")
  wait_until 30 is_viewable "$main" || fail "the main window is not shown"
  # A manager drops requests (a close) for a window it has not taken on yet.
  wait_until 30 is_managed "$main" || fail "the window manager did not take on the main window"
  wait_until 30 has_window "Corvantis Overlay" || fail "no overlay window"
  overlay=$(window_id "Corvantis Overlay")
}

# Waits for the program to end; sets $exit_code.
wait_for_exit() {
  local pid=$app_pid
  wait_until "$1" sh -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end"
  set +e
  wait "$pid"
  exit_code=$?
  set -e
  app_pid=
}

# The whole window tree. A window another client destroys while xwininfo walks the tree fails
# the walk (the window manager and the web views make short-lived windows), so it is walked again.
window_tree() {
  local tree
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    if tree=$(xwininfo -root -tree 2>/dev/null); then
      printf '%s\n' "$tree"
      return 0
    fi
    sleep 0.1
  done
  echo "note: the window tree could not be read" >&2
  return 1
}

# The client window whose name is exactly the title; nothing when there is none.
window_id() {
  local tree
  tree=$(window_tree) || return 0
  awk -v name="\"$1\": (" 'index($0, name) { print $1; exit }' <<<"$tree"
}

has_window() { [ -n "$(window_id "$1")" ]; }

map_state() { xwininfo -id "$1" | awk -F': +' '/Map State/ { print $2 }'; }

is_viewable() { [ "$(map_state "$1")" = "IsViewable" ]; }
is_unmapped() { [ "$(map_state "$1")" = "IsUnMapped" ]; }
# A manager puts WM_STATE on each client window it manages.
is_managed() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state"; }

# Absolute position and size of a window: "x y width height".
geometry() {
  xwininfo -id "$1" | awk -F': +' '
    /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /Width/ { w = $2 } /Height/ { h = $2 } END { print x, y, w, h }'
}

# Helpers the expressions may use: until(condition, limit, seen) polls until it holds (the limit
# only guards against hangs; on giving up it names what seen() gives, when given),
# appeared(selector) waits for an element, shown_texts(selector) lists the texts, same(a, b)
# compares JSON values whatever the order of their members.
page_helpers='
  const until = (condition, limit = 20000, seen = undefined) => new Promise((resolve, reject) => {
    const deadline = Date.now() + limit;
    const poll = () => {
      const value = condition();
      if (value) resolve(value);
      else if (Date.now() > deadline)
        reject(new Error("timed out waiting for " + condition + (seen ? "; saw " + JSON.stringify(seen()) : "")));
      else setTimeout(poll, 50);
    };
    poll();
  });
  const appeared = (selector) => until(() => document.querySelector(selector));
  const shown_texts = (selector) => Array.from(document.querySelectorAll(selector), (e) => e.textContent);
  const canonical = (v) => Array.isArray(v) ? v.map(canonical) : v !== null && typeof v === "object"
    ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canonical(v[k])])) : v;
  const same = (a, b) => JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));
'

# Runs an expression in the page at the address and prints {"ok": value} or {"error": ...}.
in_page() {
  python3 "$here/inspector.py" "127.0.0.1:$inspector_port" "$1" "(() => { $page_helpers return ($2); })()"
}

# Prints the value an expression in the page gives (the "ok" of in_page's answer).
page_value() {
  in_page "$1" "$2" | python3 -c 'import json, sys; print(json.load(sys.stdin)["ok"])'
}

# Passes when the file begins with exactly the given text.
file_starts_with() { [ -f "$1" ] && [ "$(head -c "${#2}" "$1")" = "$2" ]; }

# Passes when the page's answer is exactly the expected JSON.
expect_page() {
  local name=$1 page=$2 expression=$3 expected=$4
  local answer
  answer=$(in_page "$page" "$expression") || fail "$name: the page could not be reached"
  python3 -c 'import json, sys; a = json.loads(sys.argv[1]); e = json.loads(sys.argv[2]); sys.exit(0 if a == e else 1)' \
    "$answer" "$expected" || fail "$name: expected $expected, got $answer"
  echo "ok: $name"
}

main_page=corvantis://app/index.html
overlay_page="corvantis://app/index.html?window=overlay"
