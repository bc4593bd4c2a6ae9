# Every file the program reads, as a user's machine can have it: the preferences file, an
# account's import settings, a cached reference and the update downloads' folder, each at once a
# sparse 2 GiB file, a FIFO, a folder, a link to a good file elsewhere, unreadable, on a full
# disk, in a read-only folder, or with a FIFO where its temporary goes. In each row the program
# starts, answers every command that touches those files without a pause and with its
# sentence, ends on SIGTERM without waiting on a request, writes nothing large and leaves the user's files as
# they were (a refused preferences file is kept under "preferences.refused.json", the same file
# without a copy). Runs corvantis_test_program against the fake League client in champion
# select and the fake update service, whose package fails its check, so nothing is installed.
source "$(dirname "$0")/test_root.sh"
source "$(dirname "$0")/lib.sh"

fakes=$build_dir/tests/fakes
program=$build_dir/tests/functional/corvantis_test_program
[ -x "$program" ] || fail "$program is not built"
for f in fake_league_client fake_update_service; do
  [ -x "$fakes/$f" ] || fail "$fakes/$f is not built"
done

prefs_dir=$XDG_CONFIG_HOME/com.corvantis.companion
cache_dir=$XDG_CACHE_HOME/com.corvantis.companion
loadouts=$prefs_dir/loadouts
refs=$cache_dir/references-v1
updates=$cache_dir/updates
elsewhere=$work/elsewhere
# The four in the order of the rows' expectations.
files=("$prefs_dir/preferences.json" "$loadouts/2533274.json" "$refs/222.json" "$updates")
temporaries=("$prefs_dir/preferences.tmp" "$loadouts/2533274.tmp" "$refs/222.tmp")
good=('{"preferences":{"opacity":0.8},"position":null}' '{"pageId":null,"lastSelection":null}'
  '{"data":{"championId":222,"schemaVersion":1},"etag":"\"v1\""}')
unavailable="Import settings unavailable; your pages were left alone"
not_downloaded="The update could not be downloaded or verified. Try again."
# Limits that guard against a hang, not timings: an end that waits for a request, whose limit is
# 8 s at most, or a start that never gives the main loop back, as a FIFO once did. A quit takes
# well under a second on a quiet machine, and seconds on a busy one.
term_limit_ms=6000
startup_term_limit_ms=6000

pids=()
mounts=()
stop_fakes() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
at_exit 'stop_fakes; rm -rf "$CORVANTIS_TEST_ROOT"'

# league_script <phase>: in "ChampSelect", ranked game 9001 with Caitlyn (51) locked in and the
# spells Heal (7) and Ignite (14); an update is installed only outside, in the "Lobby".
league_script() {
  local session='{"status": 404}'
  [ "$1" != ChampSelect ] || session='{"json": {"gameId": 9001, "localPlayerCellId": 3,
   "myTeam": [{"cellId": 3, "championId": 51, "assignedPosition": "bottom"}],
   "actions": [[{"actorCellId": 3, "type": "pick", "championId": 51, "completed": true, "isInProgress": false}]]}}'
  cat >"$work/league.tmp" <<JSON
{"GET /lol-gameflow/v1/session": {"json": {"phase": "$1",
   "gameData": {"gameId": 9001, "queue": {"id": 420, "gameMode": "CLASSIC", "mapId": 11}},
   "map": {"id": 11, "gameMode": "CLASSIC"}}},
 "GET /lol-champ-select/v1/session": $session,
 "loadout": {"pages": [], "selection": {"spell1Id": 7, "spell2Id": 14}, "styles": true, "spells": true,
             "summoner": {"summonerId": 2533274, "summonerLevel": 30}}}
JSON
  mv "$work/league.tmp" "$work/league.json"
}
league_script ChampSelect
"$fakes/fake_league_client" --folder "$work/league" --script "$work/league.json" \
  --root-cert "$CORVANTIS_TEST_ROOT/root.pem" --root-key "$CORVANTIS_TEST_ROOT/root.key" \
  --certificate-names 127.0.0.1 >/dev/null &
pids+=($!)
wait_until 30 test -f "$work/league/lockfile" || fail "the fake League client did not start"

mkdir -p "$work/updates"
echo tampered >"$work/updates/scenario"
"$fakes/fake_update_service" --folder "$work/updates" >"$work/update-service.log" 2>&1 &
pids+=($!)
wait_until 20 grep -q '^port ' "$work/update-service.log" || fail "the fake update service did not start"
export CORVANTIS_TEST_UPDATE_HOST=127.0.0.1:$(awk '/^port / { print $2 }' "$work/update-service.log")
export CORVANTIS_TEST_UPDATE_KEY=$work/updates/public-key CORVANTIS_TEST_UPDATE_ROOT=$work/updates/root.pem

# Root reads a file of mode 000 all the same: the program runs without that override.
run_as_user=()
[ "$(id -u)" -ne 0 ] || run_as_user=(setpriv --bounding-set -dac_override,-dac_read_search)

# mount_over <folder> <options...>: a file system of the row's own on the folder.
mount_over() {
  local folder=$1
  shift
  mkdir -p "$folder"
  mount "$@" "$folder"
  mounts=("$folder" "${mounts[@]}")
}

# Puts the good files in place, each where the program looks for it.
put_good_files() {
  local i
  mkdir -p "$prefs_dir" "$loadouts" "$refs" "$updates"
  for i in 0 1 2; do printf '%s' "${good[$i]}" >"${files[$i]}"; done
}

arrange() {
  local row=$1 path i
  local folder
  for folder in "${mounts[@]}"; do umount "$folder"; done
  mounts=()
  chmod -R u+rwx "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" 2>/dev/null || true
  rm -rf "$prefs_dir" "$cache_dir" "$elsewhere"
  mkdir -p "$loadouts" "$refs" "$elsewhere"
  case $row in
    huge) for path in "${files[@]}"; do truncate -s 2G "$path"; done ;;
    fifo) for path in "${files[@]}"; do mkfifo "$path"; done ;;
    folder) for path in "${files[@]}"; do mkdir -p "$path" && echo keep >"$path/inside"; done ;;
    link)
      mkdir -p "$elsewhere/updates"
      for i in 0 1 2; do
        printf '%s' "${good[$i]}" >"$elsewhere/$i.json"
        ln -s "$elsewhere/$i.json" "${files[$i]}"
      done
      ln -s "$elsewhere/updates" "$updates"
      ;;
    unreadable)
      put_good_files
      for path in "${files[@]}"; do chmod 000 "$path"; done
      ;;
    full)
      for folder in "$prefs_dir" "$refs" "$updates"; do mount_over "$folder" -t tmpfs -o size=64k tmpfs; done
      put_good_files
      for folder in "$prefs_dir" "$refs" "$updates"; do head -c 1M /dev/zero >"$folder/filler" 2>/dev/null || true; done
      ;;
    read-only)
      put_good_files
      for folder in "$prefs_dir" "$refs" "$updates"; do
        mount_over "$folder" --bind "$folder"
        mount -o remount,bind,ro "$folder"
      done
      ;;
    temporaries)
      put_good_files
      for path in "${temporaries[@]}"; do mkfifo "$path"; done
      ;;
  esac
}

# What tells one state of a path from another: its kind, size, inode, blocks and mode, where a
# link points, and the bytes of a small regular file. A folder is described with what it holds.
describe() {
  local path=$1
  [ -e "$path" ] || [ -L "$path" ] || { echo "absent"; return; }
  stat -c '%F %s %i %b %a' "$path"
  if [ -L "$path" ]; then readlink "$path"; describe "$(readlink "$path")"; fi
  if [ -f "$path" ] && [ ! -L "$path" ] && [ "$(stat -c %s "$path")" -le 65536 ]; then md5sum <"$path"; fi
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    (cd "$path" && find . -mindepth 1 -printf '%p %y %s\n' | sort)
  fi
}

inode_of() { stat -c %i "$1"; }
# Allocated KiB in the data folders: a sparse file counts what it holds, a dense copy its size.
allocated() { du -sk "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" | awk '{ n += $1 } END { print n }'; }

# The commands that touch the four files, each timed, in two steps: the update is installed
# once champion select is over. Prints the answers as the row's expectation writes them, and
# the milliseconds each took.
command_helpers='
  const call = async (name, args) => {
    const start = Date.now();
    const answer = await window.__CORVANTIS__.invoke(name, args).then(
      (value) => ({ok: value === undefined ? null : value}),
      (e) => ({error: typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e)}));
    return {answer, ms: Date.now() - start};
  };
  const text = (a) => a.error !== undefined ? a.error : "ok";'
in_champion_select='(async () => {'"$command_helpers"'
  const state = await call("get_state", {});
  const set = await call("set_preferences", {patch: {opacity: 0.7}});
  const cached = await call("cached_reference", {championId: 222});
  const cache = await call("cache_reference",
    {championId: 222, reference: {data: {championId: 222, schemaVersion: 1}, etag: "v2"}});
  const prepared = await call("prepare_loadout", {sessionId: 9001, championId: 51});
  const imported = await call("import_loadout", {sessionId: 9001, championId: 51, spells: [4, 7]});
  return {
    answers: {
      settingsError: state.answer.ok && state.answer.ok.settingsError,
      set: text(set.answer),
      cached: cached.answer.ok ? cached.answer.ok.etag : cached.answer.ok === null ? null : text(cached.answer),
      cache: text(cache.answer),
      imported: text(imported.answer) === "ok" ? imported.answer.ok : text(imported.answer),
    },
    ms: Object.fromEntries(Object.entries({state, set, cached, cache, prepared, imported}).map(([k, v]) => [k, v.ms])),
  };
})()'
in_lobby='(async () => {'"$command_helpers"'
  await until(() => document.querySelector("button[aria-label=\"Update available\"]"), 20000);
  for (let i = 0; (await window.__CORVANTIS__.invoke("get_state")).client.phase !== "Lobby"; ++i) {
    if (i > 100) throw new Error("the client stayed in champion select");
    await new Promise((r) => setTimeout(r, 100));
  }
  const installed = await call("install_update", {});
  return {answers: {installed: text(installed.answer)}, ms: {installed: installed.ms}};
})()'

# expect_answers <row> <expression> <expected answers>
expect_answers() {
  local answer
  answer=$(in_page "$main_page" "$2") || fail "$1: the page did not answer: $answer"
  python3 - "$1" "$3" "$answer" <<'PY' || fail "$1: other answers"
import json, sys
name, expected, answer = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
if "ok" not in answer:
    print(f"FAIL: {name}: the commands failed: {json.dumps(answer)}", file=sys.stderr)
    sys.exit(1)
answer = answer["ok"]
expected = {k: v for k, v in expected.items() if k in answer["answers"]}
# Only a guard against a freeze: the faults this test is for held a command for 20 s or for ever.
slow = {k: v for k, v in answer["ms"].items() if k != "installed" and v > 5000}
if answer["answers"] != expected or slow:
    print(f"FAIL: {name}: expected {json.dumps(expected)}\n  got {json.dumps(answer)}", file=sys.stderr)
    sys.exit(1)
print(f"ok: {name}: the commands answered {json.dumps(answer['answers'])} in {json.dumps(answer['ms'])} ms")
PY
}

# Ends the program with SIGTERM; sets term_ms to how many milliseconds it took to end.
terminate() {
  local pid=$app_pid start end
  start=$(date +%s%N)
  kill -s TERM "$pid"
  while kill -0 "$pid" 2>/dev/null; do
    [ $(($(date +%s%N) - start)) -lt 30000000000 ] || fail "the program did not end on SIGTERM"
    sleep 0.02
  done
  end=$(date +%s%N)
  set +e
  wait "$pid"
  exit_code=$?
  set -e
  app_pid=
  [ "$exit_code" -eq 0 ] || fail "SIGTERM ended the program with $exit_code"
  term_ms=$(((end - start) / 1000000))
}

start_row_program() {
  "${run_as_user[@]}" "$program" >"$work/app.log" 2>&1 &
  app_pid=$!
}

# row <name> <expected answers> <what becomes of each of the four files: same, replaced or kept>
row() {
  local name=$1 expected=$2 i path
  local -a outcome=($3) before=() inodes=()
  arrange "$name"
  for i in 0 1 2 3; do
    before[i]=$(describe "${files[$i]}")
    inodes[i]=$(inode_of "${files[$i]}" 2>/dev/null || echo none)
  done
  local targets_before
  targets_before=$(describe "$elsewhere")
  local space_before
  space_before=$(allocated)

  start_row_program
  wait_for_windows
  expect_answers "$name" "$in_champion_select" "$expected"
  league_script Lobby
  expect_answers "$name" "$in_lobby" "$expected"
  league_script ChampSelect
  terminate
  [ "$term_ms" -le "$term_limit_ms" ] || fail "$name: the program took $term_ms ms to end on SIGTERM"
  echo "ok: $name: SIGTERM ended the program in $term_ms ms"

  for i in 0 1 2 3; do
    path=${files[$i]}
    case ${outcome[$i]} in
      same)
        [ "$(describe "$path")" = "${before[$i]}" ] ||
          fail "$name: $path changed from ${before[$i]} to $(describe "$path")"
        ;;
      replaced | kept)
        { [ -f "$path" ] && [ ! -L "$path" ] && [ "$(stat -c %s "$path")" -lt 4096 ]; } ||
          fail "$name: $path was not replaced by a small file: $(describe "$path")"
        ;;
    esac
    if [ "${outcome[$i]}" = kept ]; then
      [ "$(inode_of "$prefs_dir/preferences.refused.json" 2>/dev/null)" = "${inodes[$i]}" ] ||
        fail "$name: the refused file was not kept as it was: $(describe "$prefs_dir/preferences.refused.json")"
    fi
  done
  [ "$(describe "$elsewhere")" = "$targets_before" ] || fail "$name: a link's target changed: $(describe "$elsewhere")"
  local grown=$(($(allocated) - space_before))
  [ "$grown" -lt 65536 ] || fail "$name: the data folders grew by $grown KiB"
  echo "ok: $name: the files are as expected (${outcome[*]}), the data folders grew by $grown KiB"

  if [ "${4:-}" = start-up ]; then
    start_row_program
    wait_until 60 has_window "Corvantis Overlay" || fail "$name: no windows at the second start"
    terminate
    [ "$term_ms" -le "$startup_term_limit_ms" ] || fail "$name: the program took $term_ms ms to end on SIGTERM at its start"
    echo "ok: $name: SIGTERM at the start ended the program in $term_ms ms"
  fi
}

answers() {
  python3 -c 'import json, sys; k = ["settingsError", "set", "cached", "cache", "imported", "installed"]
print(json.dumps(dict(zip(k, [json.loads(a) for a in sys.argv[1:]]))))' "$@"
}

start_window_manager
applied='"summoner spells applied"'
no_import="\"$unavailable\""
download="\"$not_downloaded\""
unsaved='"Could not save settings"'
uncached='"Could not cache reference"'
import_unsaved='"Could not save import settings"'

row huge "$(answers true '"ok"' null '"ok"' "$no_import" "$download")" "kept same replaced same" start-up
row fifo "$(answers true '"ok"' null '"ok"' "$no_import" "$download")" "replaced same replaced same" start-up
row folder "$(answers true '"Could not replace settings"' null '"Could not replace cached reference"' \
  "$no_import" "$download")" "same same same same"
row link "$(answers false '"ok"' '"\"v1\""' '"ok"' "$applied" "$download")" "replaced replaced replaced same"
row unreadable "$(answers true '"ok"' null '"ok"' "$no_import" "$download")" "kept same replaced same"
row full "$(answers false "$unsaved" '"\"v1\""' "$uncached" "$import_unsaved" "$download")" "same same same same"
row read-only "$(answers false "$unsaved" '"\"v1\""' "$uncached" "$import_unsaved" "$download")" "same same same same"
row temporaries "$(answers false "$unsaved" '"\"v1\""' "$uncached" "$import_unsaved" "$download")" "same same same same"
echo "files in place test passed"
