# The real program follows the fake League client run as under Wine and run natively, each
# restarted on a new port, and the pages see what it read.

source "$(dirname "$0")/league_fakes.sh"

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

start_window_manager
start_program
wait_for_windows

# Wine's default prefix in a HOME of the client's own, neither the program's nor the user
# database's; after the restart the same prefix through WINEPREFIX.
wine_home=$work/wine-home
prefix=$wine_home/.wine
wine_folder="$prefix/drive_c/Riot Games/League of Legends"
start_fake "$work/champ-select.json" "$wine_folder" --wine-home "$wine_home"
[ "$(basename "$(readlink "/proc/$fake_pid/exe")")" = wine64 ] || fail "the fake is not run by Wine's binary"
[ "$wine_home" != "$HOME" ] && [ "$wine_home" != "$(getent passwd "$(id -u)" | cut -d: -f6)" ] ||
  fail "the client's HOME is not its own"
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

# The client's own shapes without a queue: -1 for the ids, null for members the program skips.
cat >"$work/no-queue.json" <<'JSON'
{"GET /lol-gameflow/v1/session": {"json": {"phase": "Lobby", "gameData": {"gameId": 0,
   "queue": {"id": -1, "mapId": -1, "gameMode": "", "gameTypeConfig": {}}},
   "map": {"id": 0, "gameMode": "", "assets": null, "properties": null}}}}
JSON
mv "$work/no-queue.json" "$work/lobby.json"
expect_client "a lobby before a queue applies is connected" \
  "c.connected && c.phase === 'Lobby' && c.queueId === 0 && c.mapId === 0"
cat >"$work/practice.json" <<'JSON'
{"GET /lol-gameflow/v1/session": {"json": {"phase": "ChampSelect", "gameData": {"gameId": 0,
   "isCustomGame": true, "queue": {"id": -1, "mapId": -1, "gameMode": "PRACTICETOOL"}},
   "map": {"id": 11, "gameMode": "PRACTICETOOL", "assets": null, "properties": null}}},
 "GET /lol-champ-select/v1/session": {"json": {"gameId": 0, "localPlayerCellId": 0,
   "myTeam": [{"cellId": 0, "championId": 103, "assignedPosition": ""}],
   "actions": [[{"actorCellId": 0, "type": "pick", "championId": 103, "completed": true}]]}}}
JSON
mv "$work/practice.json" "$work/lobby.json"
expect_client "champion select in the Practice Tool is followed" \
  "c.connected && c.phase === 'ChampSelect' && c.queueId === 0 && c.mapId === 11 &&
   c.gameMode === 'PRACTICETOOL' && c.selection !== null && c.selection.championId === 103"
stop_fake
echo "league client test passed"
