# A player's evening with the real program, from start to quit, against the fake League client
# (native, or as under Wine with a third argument "wine"), the fake game and the fake maker
# service, all over HTTPS, with a preferences file the player edited by hand and a tray host:
# start -> lobby -> champion select (the rune page and spells imported) -> match (the overlay
# shown with live stats; clicks pass through it, on its card too, which knows the pointer is
# over it, except on the card's lock button) -> end (the overlay hidden) -> the client restarted
# on a new port (followed within 10 s) -> quit from the tray (the preferences saved, exit 0).
# A screenshot of each stage goes to artifacts/.
source "$(dirname "$0")/league_fakes.sh"

mode=${3:-native}
program=$build_dir/tests/functional/corvantis_test_program
live_game=$build_dir/tests/fakes/fake_live_game
for built in "$program" "$live_game"; do [ -x "$built" ] || fail "$built is not built"; done

bus_pid=''
watcher_pid=''
maker_pid=''
game_pid=''
stop_game() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; wait "$game_pid" 2>/dev/null || true; fi
  game_pid=
}
stop_more() {
  stop_game
  for pid in $maker_pid $watcher_pid $bus_pid; do kill "$pid" 2>/dev/null || true; done
}

shot() {
  mkdir -p "$artifacts"
  sleep 1
  import -window root "$artifacts/journey-$mode-$1.png" || echo "note: no screenshot taken of $1"
}

# --- The player's things: a tray host, the maker's service, a hand-edited preferences file. ---
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
: >"$work/watcher.log"
python3 "$here/tray_watcher.py" "$work/watcher.log" &
watcher_pid=$!
wait_until 20 grep -q watching "$work/watcher.log" || fail "the tray watcher did not start"

start_maker_service

# Written by hand, in another order, without the settings of later versions (they take their
# defaults), with a note of the player's own beside them (skipped).
preferences=$XDG_CONFIG_HOME/com.corvantis.companion/preferences.json
mkdir -p "$(dirname "$preferences")"
cat >"$preferences" <<'JSON'
{
  "note": "overlay moved to the right monitor edge",
  "position": [1380, 160],
  "preferences": {
    "closeBehavior": "tray",
    "minimizeToTray": true,
    "opacity": 0.85,
    "scale": 1.1,
    "hotkeys": {"toggle": "Ctrl+Alt+O"},
    "showLogo": false
  }
}
JSON
cp "$preferences" "$work/preferences-as-written.json"

# --- The League client's answers, stage by stage (the fake re-reads its script on a change). ---
script=$work/client.json
# set_phase <phase> [champion-select session]: the script for that stage.
set_phase() {
  local phase=$1 session=${2:-}
  python3 - "$script" "$phase" "$session" "$mode" <<'PY'
import json, sys
path, phase, session, mode = sys.argv[1:]
queue = {"id": 420, "gameMode": "CLASSIC", "mapId": 11}
script = {
    "GET /lol-gameflow/v1/session": {"json": {"phase": phase, "gameData": {"gameId": 4821, "queue": queue}}},
    # The player's own page and spells before the import: Flash on the second key.
    "loadout": {"pages": [{"id": 7, "name": "My ADC page", "current": True, "isEditable": True,
                           "primaryStyleId": 8100, "subStyleId": 8000,
                           "selectedPerkIds": [8112, 8126, 8138, 8135, 9111, 9104, 5008, 5008, 5011]}],
                "selection": {"spell1Id": 14, "spell2Id": 4},
                "spells": True, "summoner": {"summonerId": 2533274, "summonerLevel": 41}},
    # The current patch's trees, Inspiration among them (the reference page takes two of it).
    "GET /lol-perks/v1/styles": {"json": [
        {"id": 8000, "slots": [{"perks": p} for p in [[8005, 8008, 8021, 8010], [9101, 9111, 8009],
                                                      [9104, 9105, 9103], [8014, 8017, 8299],
                                                      [5008, 5005, 5007], [5008, 5010, 5001], [5011, 5013, 5001]]]},
        {"id": 8100, "slots": [{"perks": p} for p in [[8112, 8128, 9923], [8126, 8139, 8143],
                                                      [8136, 8120, 8138], [8135, 8105, 8106],
                                                      [5008, 5005, 5007], [5008, 5010, 5001], [5011, 5013, 5001]]]},
        {"id": 8300, "slots": [{"perks": p} for p in [[8351, 8360, 8369], [8306, 8304, 8321],
                                                      [8313, 8352, 8345], [8347, 8410, 8316],
                                                      [5008, 5005, 5007], [5008, 5010, 5001], [5011, 5013, 5001]]]}]},
}
if mode == "wine":
    # A client that publishes only PATCH for my-selection: its GET answers 404.
    script["loadout"]["getMySelection"] = False
if session == "jinx":
    script["GET /lol-champ-select/v1/session"] = {"json": {
        "gameId": 4821, "localPlayerCellId": 3,
        "myTeam": [{"cellId": 1, "championId": 99, "assignedPosition": "utility"},
                   {"cellId": 3, "championId": 222, "assignedPosition": "bottom"}],
        "actions": [[{"actorCellId": 3, "type": "ban", "championId": 157, "completed": True}],
                    [{"actorCellId": 3, "type": "pick", "championId": 222, "completed": True}]]}}
with open(path + ".new", "w") as out:
    json.dump(script, out)
PY
  mv "$script.new" "$script"
}

# A request the client saw, from its log: <method> <target> -> its bodies, one a line.
bodies_of() {
  python3 - "$client_folder/requests.jsonl" "$1" "$2" <<'PY'
import json, sys
path, method, target = sys.argv[1:]
for line in open(path):
    request = json.loads(line)
    if request["method"] == method and request["target"] == target:
        print(request["body"])
PY
}

if [ "$mode" = wine ]; then
  prefix=$HOME/.wine
  client_folder="$prefix/drive_c/Riot Games/League of Legends"
  client_arguments=(--wine "$prefix")
else
  client_folder="$HOME/Games/League of Legends"
  client_arguments=()
fi

# --- Start ---
start_window_manager
start_program "$program"
wait_for_windows
wait_until 20 grep -q '^registered ' "$work/watcher.log" || fail "the tray icon did not register"
expect_page "the hand-edited preferences are in use" "$main_page" "
  window.__CORVANTIS__.invoke('get_state').then((s) => ({scale: s.preferences.scale,
    opacity: s.preferences.opacity, toggle: s.preferences.hotkeys.toggle, edit: s.preferences.hotkeys.edit,
    showLogo: s.preferences.showLogo, autoRunes: s.preferences.autoRunes, settingsError: s.settingsError,
    connected: s.client.connected, connection: s.connection, visible: s.visible}))" \
  '{"ok":{"scale":1.1,"opacity":0.85,"toggle":"Ctrl+Alt+O","edit":"Ctrl+Shift+E","showLogo":false,
    "autoRunes":true,"settingsError":false,"connected":false,"connection":"waiting","visible":false}}'
shot 1-start

# --- Lobby ---
set_phase Lobby
start_fake "$script" "$client_folder" "${client_arguments[@]}"
if [ "$mode" = wine ]; then
  [ "$(basename "$(readlink "/proc/$fake_pid/exe")")" = wine64 ] || fail "the fake is not run by Wine's binary"
fi
expect_client "the client in the lobby is followed" "c.connected && c.phase === 'Lobby' && c.queueId === 420"
shot 2-lobby

# --- Champion select: the page imports the reference's runes and spells on its own. ---
# What the main page shows of the import and hears of the client, for a failure to name.
expect_page "the main page records the import's statuses" "$main_page" "(() => {
    window.__seen = [];
    const note = (text) => { if (window.__seen[window.__seen.length - 1] !== text) window.__seen.push(text); };
    new MutationObserver(() => note('status: ' + (document.querySelector('.loadout-status')?.textContent ?? 'none')))
      .observe(document.body, {subtree: true, childList: true, characterData: true});
    return window.__CORVANTIS__.listen('companion-state', (payload) => {
      const c = (typeof payload === 'string' ? JSON.parse(payload) : payload).client;
      note('client: ' + (c.connected ? c.phase : 'not connected') + (c.selection ? ' ' + c.selection.championId : ''));
    }).then(() => true);
  })()" '{"ok":true}'
set_phase ChampSelect jinx
expect_client "the locked-in pick is read" "c.phase === 'ChampSelect' && c.selection !== null &&
  c.selection.championId === 222 && c.selection.position === 'BOTTOM' && c.selection.locked &&
  c.selection.sessionId === 4821"
status=$(in_page "$main_page" "
  until(() => document.querySelector('.loadout-status')?.textContent.includes('applied'), 30000,
        () => window.__seen)
    .then(() => document.querySelector('.loadout-status').textContent)") || fail "the main page could not be reached"
python3 -c 'import json, sys; sys.exit(json.loads(sys.argv[1]) != {"ok": sys.argv[2]})' "$status" \
  "Runes applied · summoner spells applied" ||
  fail "the main page shows the import's status: got $status; the client saw:
$(python3 -c 'import json, sys; [print(" ", r["method"], r["target"], r["body"]) for r in map(json.loads, open(sys.argv[1]))]' "$client_folder/requests.jsonl")"
echo "ok: the main page shows the import's status"
[ "$(bodies_of POST /lol-perks/v1/pages)" = \
  '{"current":true,"name":"Corvantis","primaryStyleId":8000,"selectedPerkIds":[8008,9111,9104,8014,8345,8347,5005,5008,5011],"subStyleId":8300}' ] ||
  fail "the client got other rune pages: $(bodies_of POST /lol-perks/v1/pages)"
# The reference's Flash and Heal, Flash left on the key the player keeps it on.
[ "$(bodies_of PATCH /lol-champ-select/v1/session/my-selection)" = '{"spell1Id":7,"spell2Id":4}' ] ||
  fail "the client got other spells: $(bodies_of PATCH /lol-champ-select/v1/session/my-selection)"
if [ "$mode" = wine ]; then
  [ -n "$(grep '"target":"/lol-champ-select/v1/session/my-selection"' "$client_folder/requests.jsonl" | grep '"method":"GET"')" ] ||
    fail "the import never asked for my-selection, which this client refuses"
fi
echo "ok: the client got the reference's rune page and spells, once each"
shot 3-champion-select

# --- Match: the game answers on its port; the overlay comes up over the main window. ---
set_phase InProgress
"$live_game" --port 2999 --root-cert "$CORVANTIS_TEST_ROOT/root.pem" --root-key "$CORVANTIS_TEST_ROOT/root.key" \
  --certificate-names 127.0.0.1 --loading-ms 1000 >"$work/game.log" 2>&1 &
game_pid=$!
wait_until 30 overlay_shown || fail "the overlay was not shown when the match went live"
read -r ox oy ow oh < <(geometry "$overlay")
# 360 x 470 at the scale of 1.1, where the player put it.
[ "$ox $oy $ow $oh" = "1380 160 396 517" ] || fail "the overlay appeared at $ox $oy $ow $oh"
echo "ok: the overlay is shown at the player's place and scale"
expect_page "the overlay card shows the live figures" "$overlay_page" "
  (async () => {
    const card = await appeared('.overlay-card .overlay-stats');
    const shown = () => Array.from(card.querySelectorAll('.overlay-stat-value'), (e) => e.textContent.replace(/\s/g, ''));
    let live = null;
    for (const deadline = Date.now() + 20000; Date.now() < deadline; await new Promise((r) => setTimeout(r, 100))) {
      live = (await window.__CORVANTIS__.invoke('get_state')).live;
      if (live === null) continue;
      const kda = live.kills + '/' + live.deaths + '/' + live.assists;
      const gold = Math.floor(live.gold).toLocaleString();
      const [k, , g] = shown();
      if (k === kda && g === gold) {
        return {champion: live.championName, stats: true,
                footer: document.querySelector('.overlay-footer .status-pill').classList.contains('active')};
      }
    }
    return {live, shown: shown()};
  })()" '{"ok":{"champion":"Jinx","stats":true,"footer":true}}'

# The main window moved under the overlay, recording where it is pressed.
read -r _ _ mw mh < <(geometry "$main")
[ "$mw" -gt $((ow + 60)) ] && [ "$mh" -gt $((oh + 40)) ] || fail "the main window ($mw x $mh) is too small to lie under the overlay"
xdotool windowmove "$main" $((ox + ow - mw + 60)) $((oy - 40))
wait_until 30 sh -c "xwininfo -id $main | grep -q 'Absolute upper-left X:  $((ox + ow - mw + 60))'" ||
  fail "the main window did not move under the overlay"
expect_page "the main page records presses" "$main_page" "
  (window.__presses = [], document.addEventListener('mousedown', (e) => window.__presses.push([e.screenX, e.screenY])), true)" '{"ok":true}'
# The overlay page records presses and keeps the lock button's click to itself, so that the
# press shows without the edit mode it would start.
expect_page "the overlay page records presses" "$overlay_page" "
  (window.__presses = [],
   document.addEventListener('mousedown', (e) => window.__presses.push(e.target.closest('.overlay-lock') ? 'lock' : e.target.tagName)),
   window.addEventListener('click', (e) => e.stopPropagation(), true), true)" '{"ok":true}'
box_of() {
  page_value "$overlay_page" "(() => { const r = document.querySelector('$1').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map(Math.round).join(' '); })()"
}
read -r cx cy cw ch < <(box_of .overlay-card)
read -r lx ly lw lh < <(box_of .overlay-lock)
shape() { python3 "$here/input_shape.py" "$overlay"; }
click_through() { shape | grep -q '^0:'; }
takes_pointer() { ! click_through; }
hovered() {
  [ "$(in_page "$overlay_page" "document.querySelector('.overlay-card').classList.contains('is-hovered')")" = "$1" ]
}
presses_below() { page_value "$main_page" "window.__presses.length"; }

# A point of the overlay window the card leaves free: its lower right corner.
outside_x=$((ox + ow - 6)) outside_y=$((oy + oh - 6))
[ $((cx + cw)) -lt $((ow - 6)) ] || [ $((cy + ch)) -lt $((oh - 6)) ] || fail "the card ($cx $cy $cw $ch) fills the overlay"
xdotool mousemove "$outside_x" "$outside_y"
wait_until 30 click_through || fail "the overlay is not click-through outside its card: $(shape)"
xdotool click 1
expect_page "a click outside the card reaches the window below" "$main_page" \
  "until(() => window.__presses.length > 0).then(() => window.__presses)" "{\"ok\":[[$outside_x,$outside_y]]}"

# On the card's stats the overlay knows the pointer is over its card, and the game still gets
# the click there.
card_x=$((ox + cx + cw / 2)) card_y=$((oy + cy + ch / 3))
xdotool mousemove "$card_x" "$card_y"
wait_until 30 hovered '{"ok":true}' || fail "the card did not learn that the pointer is over it"
click_through || fail "the overlay took the pointer on the card's stats: $(shape)"
xdotool click 1
expect_page "a click on the card's stats reaches the window below" "$main_page" \
  "until(() => window.__presses.length > 1).then(() => window.__presses[1])" "{\"ok\":[$card_x,$card_y]}"

# The card's lock button takes the pointer and the click.
xdotool mousemove $((ox + lx + lw / 2)) $((oy + ly + lh / 2))
wait_until 30 takes_pointer || fail "the overlay stayed click-through over the card's lock button"
xdotool click 1
expect_page "a click on the lock button reaches the overlay" "$overlay_page" \
  "until(() => window.__presses.length > 0).then(() => window.__presses)" '{"ok":["lock"]}'
[ "$(presses_below)" = 2 ] || fail "the window below saw the lock button's click too"
xdotool mousemove "$outside_x" "$outside_y"
wait_until 30 hovered '{"ok":false}' || fail "the card still thinks the pointer is over it"
wait_until 30 click_through || fail "the overlay kept the pointer after it left the lock button"
echo "ok: the card's hover and the lock button follow the pointer"
shot 4-match

# --- End: the game goes away; the overlay goes with it. ---
stop_game
set_phase EndOfGame
wait_until 30 overlay_hidden || fail "the overlay stayed after the match"
expect_page "the match is over for the program" "$main_page" \
  "window.__CORVANTIS__.invoke('get_state').then((s) => [s.connection, s.live, s.visible])" '{"ok":["waiting",null,false]}'
expect_client "the end of the game is read" "c.connected && c.phase === 'EndOfGame'"
shot 5-end

# --- The client restarts on a new port and is followed within 10 s. ---
# The time is taken where the program says so, from the snapshot it sends to the page.
expect_page "the main page notes when the client is back" "$main_page" "
  window.__CORVANTIS__.listen('companion-state', (payload) => {
    const s = typeof payload === 'string' ? JSON.parse(payload) : payload;
    if (window.__back === undefined && s.client.connected && s.client.phase === 'Lobby') window.__back = Date.now();
  }).then(() => true)" '{"ok":true}'
first_port=$(port_of "$client_folder")
stop_fake
set_phase Lobby
start_fake "$script" "$client_folder" "${client_arguments[@]}"
[ "$(port_of "$client_folder")" != "$first_port" ] || fail "the restarted fake kept its port"
back=$(in_page "$main_page" "until(() => window.__back, 30000)" | python3 -c 'import json, sys; print(json.load(sys.stdin).get("ok", ""))')
[ -n "$back" ] || fail "the restarted client was not followed"
followed=$(python3 -c 'import os, sys; print(round(int(sys.argv[2]) / 1000 - os.stat(sys.argv[1]).st_mtime, 1))' "$client_folder/lockfile" "$back")
python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= 10 else 1)' "$followed" ||
  fail "the restarted client was followed only $followed s after its lockfile was written"
echo "ok: the restarted client is followed, $followed s after its lockfile was written"
shot 6-client-restarted

# --- Quit from the tray. ---
cmp -s "$preferences" "$work/preferences-as-written.json" || fail "the preferences file was rewritten before the quit"
item=$(grep '^registered ' "$work/watcher.log" | tail -1 | cut -d' ' -f2)
layout=$(gdbus call --session --dest "$item" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []')
quit_id=$(grep -o "([0-9]*, {[^}]*'label': <'Quit Corvantis'>" <<<"$layout" | grep -o '^([0-9]*' | tr -d '(')
[ -n "$quit_id" ] || fail "the tray menu has no quit item: $layout"
shot 7-before-quit
gdbus call --session --dest "$item" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
  "$quit_id" clicked '<0>' 0 >/dev/null || true
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the tray's quit ended the program with $exit_code"
python3 - "$preferences" <<'PY' || fail "the preferences were not saved as expected: $(cat "$preferences")"
import json, sys
text = open(sys.argv[1]).read()
assert "\n" not in text and ": " not in text, "not the program's compact form"
stored = json.loads(text)
assert list(stored) == ["preferences", "position"], list(stored)
assert stored["position"] == [1380, 160], stored["position"]
expected = {"opacity": 0.85, "scale": 1.1, "showStats": True, "showBuild": True, "showLogo": False,
            "autoShow": True, "autoRunes": True, "autoSpells": True, "followChampion": True,
            "hotkeys": {"toggle": "Ctrl+Alt+O", "edit": "Ctrl+Shift+E", "augments": "Ctrl+Shift+A"},
            "minimizeToTray": True, "closeBehavior": "tray", "championId": 222, "queueId": 420,
            "position": "BOTTOM"}
assert stored["preferences"] == expected, stored["preferences"]
assert list(stored["preferences"]) == list(expected), list(stored["preferences"])
PY
echo "ok: the tray's quit ends with 0 and saves the player's preferences and overlay place"
echo "journey test ($mode) passed"
