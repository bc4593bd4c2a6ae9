# The real program as a player meets it, with a preferences file of their own: in champion select
# with a locked-in champion it writes the rune page "Corvantis" and the summoner spells into the
# fake League client without being asked and the main window says so; then a match goes live on
# the fake game and the overlay shows the card with the match's figures. Runs
# corvantis_test_program against the fake maker service (fake_service_setup.cpp) and trusts the
# fake client and game through the test root (test_root.sh).
source "$(dirname "$0")/test_root.sh"
source "$(dirname "$0")/lib.sh"

fakes=$build_dir/tests/fakes
program=$build_dir/tests/functional/corvantis_test_program
for f in fake_league_client fake_maker_service fake_live_game; do
  [ -x "$fakes/$f" ] || fail "$fakes/$f is not built"
done
pids=()
stop_fakes() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  pids=()
}
at_exit 'stop_fakes; rm -rf "$CORVANTIS_TEST_ROOT"'

start_maker_service
pids+=("$maker_pid")

# A player who made the overlay a little larger and lighter, moved it to the right, chose other
# shortcuts and a reference of their own (Ahri in ARAM) that following the client replaces.
prefs_dir=$XDG_CONFIG_HOME/com.corvantis.companion
mkdir -p "$prefs_dir"
cat >"$prefs_dir/preferences.json" <<'JSON'
{"preferences":{"opacity":0.82,"scale":1.1,"showStats":true,"showBuild":true,"showLogo":true,
 "autoShow":true,"autoRunes":true,"autoSpells":true,"followChampion":true,
 "hotkeys":{"toggle":"Alt+Shift+O","edit":"Alt+Shift+E","augments":"Alt+Shift+A"},
 "minimizeToTray":false,"closeBehavior":"quit","championId":103,"queueId":450,"position":"ALL"},
 "position":[1460,140]}
JSON

# Ranked champion select, game 9001: Caitlyn (51) locked in at bottom; the player's current page
# and spells Heal (7) on the first key, Ignite (14) on the second. Caitlyn's sample build fits the
# fake's rune styles: Precision with Sorcery, Flash and Heal.
league_script() {
  local phase=$1 session=$2
  cat >"$work/league.tmp" <<JSON
{"GET /lol-gameflow/v1/session": {"json": {"phase": "$phase",
   "gameData": {"gameId": 9001, "queue": {"id": 420, "gameMode": "CLASSIC", "mapId": 11}},
   "map": {"id": 11, "gameMode": "CLASSIC"}}},
 "GET /lol-champ-select/v1/session": $session,
 "loadout": {"pages": [{"id": 51, "name": "My page", "isEditable": true, "current": true,
                        "primaryStyleId": 8100, "subStyleId": 8000,
                        "selectedPerkIds": [8112, 8126, 8136, 8135, 9111, 9104, 5008, 5008, 5011]}],
             "selection": {"spell1Id": 7, "spell2Id": 14},
             "styles": true, "spells": true,
             "summoner": {"summonerId": 2533274, "summonerLevel": 30}}}
JSON
  mv "$work/league.tmp" "$work/league.json"
}
league_script ChampSelect '{"json": {"gameId": 9001, "localPlayerCellId": 3,
   "myTeam": [{"cellId": 1, "championId": 99}, {"cellId": 3, "championId": 51, "assignedPosition": "bottom"}],
   "actions": [[{"actorCellId": 3, "type": "pick", "championId": 51, "completed": true, "isInProgress": false}]]}}'
league=$work/league
"$fakes/fake_league_client" --folder "$league" --script "$work/league.json" \
  --root-cert "$CORVANTIS_TEST_ROOT/root.pem" --root-key "$CORVANTIS_TEST_ROOT/root.key" \
  --certificate-names 127.0.0.1 >/dev/null &
pids+=($!)
wait_until 30 test -f "$league/lockfile" || fail "the fake League client did not start"

start_window_manager
start_program "$program"
wait_for_windows

expect_page "the main window shows the import's status" "$main_page" "
  until(() => !['', 'Preparing your loadout…'].includes(shown_texts('.loadout-status').join(''))
                && shown_texts('.overlay-stage .overlay-champion')[0] !== 'Build reference', 30000)
    .catch(() => undefined)
    .then(() => ({status: shown_texts('.loadout-status'),
                  card: shown_texts('.overlay-stage .overlay-champion, .overlay-stage .overlay-badge, .overlay-stage .status-pill')}))" \
  '{"ok":{"status":["Runes applied · summoner spells applied"],"card":["Caitlyn","Bottom","Champion select"]}}'

# The writes the fake saw: the page built from the build's runes, and the spells with Heal kept
# on the key it was on.
writes() {
  python3 - "$league/requests.jsonl" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
print(json.dumps([[r["method"], r["target"], json.loads(r["body"])] for r in lines if r["method"] != "GET"]))
PY
}
expected_writes='[["POST", "/lol-perks/v1/pages", {"current": true, "name": "Corvantis", "primaryStyleId": 8000, "selectedPerkIds": [8021, 9111, 9104, 8014, 8226, 8237, 5005, 5008, 5011], "subStyleId": 8200}], ["PATCH", "/lol-champ-select/v1/session/my-selection", {"spell1Id": 7, "spell2Id": 4}]]'
[ "$(writes)" = "$expected_writes" ] || fail "the League client saw other writes: $(writes)"
echo "ok: the rune page Corvantis was written and the spells patched, once each"

in_page "$main_page" "document.querySelector('.loadout-status').scrollIntoView({block: 'center'}), true" >/dev/null
sleep 1
mkdir -p "$artifacts"
import -window "$main" "$artifacts/import-status-main.png" || echo "note: no screenshot taken"

# The match starts: champion select is over and the game answers on its own port.
league_script InProgress '{"status": 404}'
"$fakes/fake_live_game" --port 2999 --root-cert "$CORVANTIS_TEST_ROOT/root.pem" \
  --root-key "$CORVANTIS_TEST_ROOT/root.key" --certificate-names 127.0.0.1 --loading-ms 0 \
  >"$work/game.log" 2>&1 &
pids+=($!)
wait_until 30 overlay_shown || fail "the overlay was not shown when the match went live"
[ "$(geometry "$overlay")" = "1460 140 396 517" ] ||
  fail "the overlay is at $(geometry "$overlay"), not at the stored place and 1.1 times 360x470"
echo "ok: the overlay is shown where the player left it, at the player's scale"

# The card shows the figures of the program's latest snapshot (they move every second, so it
# waits until card and snapshot agree) and the build once the reference has loaded; a reference
# still loading or failed names its skeleton.
expect_page "the overlay card shows the live match" "$overlay_page" "
  (async () => {
    const clock = (t) => Math.floor(t / 60) + ':' + String(Math.floor(t) % 60).padStart(2, '0');
    const card = document.querySelector('.overlay-card');
    const value = (label) => [...card.querySelectorAll('.overlay-stat')]
      .find((s) => s.firstChild.textContent === label)?.lastChild.textContent;
    const build = () => shown_texts('.overlay-champion, .overlay-badge, .overlay-build .build-label')
      .concat(Array.from(card.querySelectorAll('.reference-skeleton'), (e) => 'skeleton ' + e.className));
    const built = ['Jinx', 'Bottom', 'Common core', 'Build continuation', 'Skill order'];
    let seen, wanted;
    for (const deadline = Date.now() + 20000; Date.now() < deadline; await new Promise((r) => setTimeout(r, 100))) {
      const live = (await window.__CORVANTIS__.invoke('get_state')).live;
      if (!live) continue;
      seen = {kda: value('K / D / A'), cs: value('CS / min'), gold: value('Gold'),
              clock: card.querySelector('.status-pill.active')?.textContent};
      wanted = {kda: live.kills + ' / ' + live.deaths + ' / ' + live.assists,
                cs: (live.cs / (live.gameTime / 60)).toFixed(1),
                gold: Math.floor(live.gold).toLocaleString(), clock: clock(live.gameTime)};
      if (same(seen, wanted) && same(build(), built)) break;
    }
    return {figures: same(seen, wanted) || {seen, wanted},
            build: build(),
            patch: card.querySelector('.overlay-patch').textContent,
            look: [card.style.transform, card.style.backgroundColor]};
  })()" \
  '{"ok":{"figures":true,"build":["Jinx","Bottom","Common core","Build continuation","Skill order"],"patch":"Reference · 14.23","look":["scale(1.1)","rgba(14, 18, 17, 0.82)"]}}'

expect_page "outside champion select the main window shows no import status" "$main_page" "
  until(() => !document.querySelector('.loadout-status') && document.querySelector('.overlay-stage .status-pill.active'))
    .then(() => true, () => shown_texts('.loadout-status'))" '{"ok":true}'

sleep 1
import -window root "$artifacts/overlay-card-live.png" || echo "note: no screenshot taken"

# The player hides the build: the card shrinks, and the overlay window below it turns fully
# transparent again, with nothing left of the taller card it showed before.
expect_page "the card shrinks without its build" "$main_page" "
  window.__CORVANTIS__.invoke('set_preferences', {patch: {showBuild: false}}).then(() => true)" '{"ok":true}'
card_bottom=$(page_value "$overlay_page" "
  until(() => !document.querySelector('.overlay-build'))
    .then(() => Math.ceil(document.querySelector('.overlay-card').getBoundingClientRect().bottom))")
sleep 1
read -r _ _ overlay_width overlay_height < <(geometry "$overlay")
# Below the card and its shadow (34 px of blur, 16 px down) the window must be clear.
clear_from=$((card_bottom + 60))
[ "$clear_from" -lt $((overlay_height - 40)) ] || fail "the card without its build ends at $card_bottom"
import -window "$overlay" "$work/overlay-shrunk.png"
left=$(convert "$work/overlay-shrunk.png" -crop "${overlay_width}x$((overlay_height - clear_from))+0+$clear_from" \
  +repage -format "%[fx:maxima]" info:)
awk -v m="$left" 'BEGIN { exit !(m < 0.02) }' ||
  fail "the overlay still shows the taller card below the card's new end (brightest $left)"
echo "ok: the overlay is clear below the shrunk card"
[ "$(writes)" = "$expected_writes" ] || fail "the League client saw later writes: $(writes)"
echo "ok: nothing more was written to the League client"
