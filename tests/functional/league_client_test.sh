# The real program follows the fake League client run as under Wine and run natively, each
# restarted on a new port, and the pages see what it read.
source "$(dirname "$0")/test_root.sh"
source "$(dirname "$0")/lib.sh"
fake=$build_dir/tests/fakes/fake_league_client
[ -x "$fake" ] || fail "$fake is not built"
fake_pid=
stop_fake() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  fake_pid=
}
# lib.sh's cleanup ends with the test's own exit status, so it is handed on.
trap 'status=$?; stop_fake; rm -rf "$CORVANTIS_TEST_ROOT"; (exit $status); cleanup' EXIT

cat >"$work/champ-select.json" <<'JSON'
{"GET /lol-gameflow/v1/session": {"json": {"phase": "ChampSelect",
   "gameData": {"gameId": 7, "queue": {"id": 420, "gameMode": "CLASSIC", "mapId": 11}}}},
 "GET /lol-champ-select/v1/session": {"json": {"gameId": 7, "localPlayerCellId": 3,
   "myTeam": [{"cellId": 3, "championId": 103, "assignedPosition": "middle"}]}}}
JSON
cat >"$work/lobby.json" <<'JSON'
{"GET /lol-gameflow/v1/session": {"json": {"phase": "Lobby",
   "gameData": {"queue": {"id": 450, "gameMode": "ARAM", "mapId": 12}}}}}
JSON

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

# expect_client <name> <JS condition on the client status>: polls the program's state until the
# condition holds; the limit covers a 5 s poll and a 10 s rediscovery.
expect_client() {
  expect_page "$1" "$main_page" "(async () => {
      const deadline = Date.now() + 25000;
      for (;;) {
        const c = (await window.__CORVANTIS__.invoke('get_state')).client;
        if ($2) return true;
        if (Date.now() > deadline) return c;
        await new Promise((r) => setTimeout(r, 200));
      }
    })()" '{"ok":true}'
}

start_window_manager
start_program
wait_for_windows

prefix=$work/home/.wine
wine_folder="$prefix/drive_c/Riot Games/League of Legends"
start_fake "$work/champ-select.json" "$wine_folder" --wine "$prefix"
[ "$(readlink "/proc/$fake_pid/exe")" = "$prefix/loader/wine64-preloader" ] || fail "the fake is not run by its loader"
expect_client "a client under Wine in champion select is read" \
  "c.connected && c.phase === 'ChampSelect' && c.queueId === 420 && c.selection !== null &&
   c.selection.championId === 103 && c.selection.position === 'MIDDLE'"
first_port=$(port_of "$wine_folder")
stop_fake
expect_client "the client under Wine is gone" "!c.connected && c.phase === ''"
start_fake "$work/lobby.json" "$wine_folder" --wine "$prefix"
[ "$(port_of "$wine_folder")" != "$first_port" ] || fail "the restarted fake kept its port"
expect_client "the client under Wine restarted on a new port is followed" \
  "c.connected && c.phase === 'Lobby' && c.queueId === 450 && c.gameMode === 'ARAM'"

sleep 1
mkdir -p "$artifacts"
import -window root "$artifacts/league-client.png" || echo "note: no screenshot taken"
stop_fake

native_folder=$work/native/League
start_fake "$work/champ-select.json" "$native_folder"
expect_client "a native client in another folder is found" \
  "c.connected && c.phase === 'ChampSelect' && c.selection !== null && c.selection.championId === 103"
first_port=$(port_of "$native_folder")
stop_fake
start_fake "$work/lobby.json" "$native_folder"
[ "$(port_of "$native_folder")" != "$first_port" ] || fail "the restarted fake kept its port"
expect_client "the native client restarted on a new port is followed" \
  "c.connected && c.phase === 'Lobby' && c.mapId === 12"
stop_fake
echo "league client test passed"
