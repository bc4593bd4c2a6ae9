# The real program's pages inside the shell: both pages boot as shell pages (not the browser
# preview), the shown state comes from get_state, "companion-state" snapshots reach both pages
# in order with rising revisions, refused calls send none, and the preferences file is left
# alone at start and written when a window-manager close of the main window quits with 0.
source "$(dirname "$0")/lib.sh"

prefs_dir=$XDG_CONFIG_HOME/com.corvantis.companion
prefs_file=$prefs_dir/preferences.json

shortcut_notice="A shortcut is already used by another app. The overlay controls below still work."
settings_notice="Saved preferences could not be restored or saved. Check your layout settings."
# An expression for a function of a snapshot: true when the main area's notices are the ones its
# flags call for, else what was shown and what was wanted.
notices_follow="((s) => {
  const wanted = [...(s.shortcutError ? ['$shortcut_notice'] : []), ...(s.settingsError ? ['$settings_notice'] : [])];
  const shown = shown_texts('.main-area > .notice[role=status]');
  return JSON.stringify(shown) === JSON.stringify(wanted) || {shown, wanted};
})"

start_window_manager
start_program
wait_for_windows

expect_page "the main page boots inside the shell" "$main_page" "
  appeared('.connection-text').then(() => ({
    kind: document.documentElement.dataset.window,
    bridge: ['invoke', 'listen', 'unlisten'].map((f) => typeof window.__CORVANTIS__[f]),
    label: window.__CORVANTIS__.window.label,
    previewNotice: document.querySelector('.preview-notice') !== null,
    connection: document.querySelector('.connection-text').textContent,
    disabledWindowButtons: document.querySelectorAll('.window-controls button:disabled').length,
  }))" \
  '{"ok":{"kind":"main","bridge":["function","function","function"],"label":"main",
          "previewNotice":false,"connection":"Waiting for League","disabledWindowButtons":0}}'

expect_page "the overlay page boots inside the shell" "$overlay_page" "
  appeared('.overlay-window').then(() => ({
    kind: document.documentElement.dataset.window,
    label: window.__CORVANTIS__.window.label,
    titleBar: document.querySelector('.titlebar') !== null,
  }))" \
  '{"ok":{"kind":"overlay","label":"overlay","titleBar":false}}'

# The page's own subscription and get_state went through: no connection error, and the notices
# are the ones the core's state asks for. Global shortcuts are not available on this desktop
# yet, so the shortcut notice shows that the answer replaced the page's initial state. The page
# is given a moment to finish its own start-up calls first.
sleep 2
expect_page "the main page shows the state without errors" "$main_page" "
  window.__CORVANTIS__.invoke('get_state').then((s) => ({
    flags: [s.settingsError, s.preview, s.augmentChoices],
    alerts: shown_texts('.main-area [role=alert]'),
    noticesFollowState: $notices_follow(s),
  }))" \
  '{"ok":{"flags":[false,false,[]],"alerts":[],"noticesFollowState":true}}'

# The overlay collects what it receives, for the check after the main page's calls.
expect_page "the overlay page listens" "$overlay_page" "
  window.__CORVANTIS__.listen('companion-state', (s) => (window.e2eSeen = window.e2eSeen || []).push(s))
    .then((id) => Number.isInteger(id) && id > 0)" '{"ok":true}'

# Two calls sent back to back: each raises the revision by one and sends the whole snapshot;
# the events arrive in order and the last one is what get_state answers afterwards.
expect_page "state changes reach the main page as rising snapshots" "$main_page" "
  (async () => {
    const bridge = window.__CORVANTIS__;
    const seen = [];
    const id = await bridge.listen('companion-state', (s) => seen.push(s));
    const before = await bridge.invoke('get_state');
    window.e2eBefore = before;
    const answers = await Promise.all([
      bridge.invoke('set_preview', {enabled: true}),
      bridge.invoke('set_augment_choices', {ids: ['mayhem-7', 'mayhem-12']}),
    ]);
    await until(() => seen.length >= 2);
    const after = await bridge.invoke('get_state');
    await bridge.unlisten(id);
    const rest = (s) => ({...s, revision: 0, preview: false, augmentChoices: []});
    return {
      answers,
      steps: seen.map((s) => [s.revision - before.revision, s.preview, s.augmentChoices]),
      keys: Object.keys(seen[1]),
      othersUnchanged: seen.every((s) => same(rest(s), rest(before))),
      getStateIsLastEvent: same(after, seen[1]),
    };
  })()" \
  '{"ok":{"answers":[null,null],
          "steps":[[1,true,[]],[2,true,["mayhem-7","mayhem-12"]]],
          "keys":["revision","preferences","connection","live","client","augmentChoices","preview",
                  "referencePinned","visible","editing","shortcutError","settingsError"],
          "othersUnchanged":true,"getStateIsLastEvent":true}}'

expect_page "the overlay page receives the same snapshots" "$overlay_page" "
  until(() => (window.e2eSeen || []).length >= 2).then(() =>
    window.e2eSeen.map((s) => [s.preview, s.augmentChoices]))" \
  '{"ok":[[true,[]],[true,["mayhem-7","mayhem-12"]]]}'

# Refused calls answer without a snapshot and leave the revision where it was.
expect_page "refused calls send no snapshot" "$main_page" "
  (async () => {
    const bridge = window.__CORVANTIS__;
    const seen = [];
    const id = await bridge.listen('companion-state', (s) => seen.push(s));
    const before = await bridge.invoke('get_state');
    const outcome = (p) => p.then(() => 'resolved', (e) => (e instanceof Error ? 'Error' : e));
    const answers = [
      await outcome(bridge.invoke('set_augment_choices', {ids: ['mayhem-1', 'mayhem-1']})),
      await outcome(bridge.invoke('set_augment_choices', {ids: ['mayhem-1', 'mayhem-2', 'mayhem-3', 'mayhem-4']})),
      await outcome(bridge.invoke('set_preview', {})),
      await outcome(bridge.invoke('set_preview', {enabled: 1})),
    ];
    // A later accepted call is the marker that anything sent before it has arrived.
    await bridge.invoke('set_preview', {enabled: false});
    await until(() => seen.length >= 1);
    await bridge.unlisten(id);
    return {answers, revisions: seen.map((s) => s.revision - before.revision), choices: seen[0].augmentChoices};
  })()" \
  '{"ok":{"answers":["Choose up to three distinct augments","Choose up to three distinct augments","Error","Error"],
          "revisions":[1],"choices":["mayhem-7","mayhem-12"]}}'

[ ! -e "$prefs_file" ] || fail "the preferences file was written before quitting: $(cat "$prefs_file")"
echo "ok: no preferences file is written at start"

python3 "$here/close_window.py" "$main"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "closing the main window ended the program with $exit_code"
echo "ok: closing the main window quits with 0"
[ -f "$prefs_file" ] || fail "quitting wrote no preferences file"
file_starts_with "$prefs_file" '{"preferences":{"opacity":0.94,' || fail "preferences file: $(cat "$prefs_file")"
[ ! -e "$prefs_dir/preferences.tmp" ] || fail "quitting left preferences.tmp behind"
echo "ok: quitting writes the default preferences"

# A damaged preferences file: the page shows the core's settings notice, and the file stays as it
# is until quitting stores the defaults over it.
printf '{"preferences":' >"$prefs_file"
cp "$prefs_file" "$work/damaged.json"
start_program
wait_for_windows
expect_page "a damaged preferences file shows the settings notice" "$main_page" "
  until(() => shown_texts('.main-area > .notice[role=status]').includes('$settings_notice'))
    .then(() => window.__CORVANTIS__.invoke('get_state'))
    .then((s) => [s.settingsError, $notices_follow(s)])" \
  '{"ok":[true,true]}'
cmp -s "$prefs_file" "$work/damaged.json" || fail "the damaged preferences file changed at start: $(cat "$prefs_file")"
echo "ok: the damaged preferences file is left alone at start"
python3 "$here/close_window.py" "$main"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "closing the main window ended the program with $exit_code"
file_starts_with "$prefs_file" '{"preferences":{"opacity":0.94,' || fail "preferences file: $(cat "$prefs_file")"
echo "ok: quitting replaces the damaged preferences file"

# Stored preferences come back to the page and are written back when quitting.
printf '{"preferences":{"opacity":0.8,"closeBehavior":"quit"}}' >"$prefs_file"
start_program
wait_for_windows
expect_page "stored preferences reach the page" "$main_page" "
  appeared('.connection-text').then(() => window.__CORVANTIS__.invoke('get_state')).then((s) =>
    [s.preferences.opacity, s.preferences.closeBehavior, s.preferences.scale, s.settingsError])" \
  '{"ok":[0.8,"quit",1,false]}'
python3 "$here/close_window.py" "$main"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "closing the main window ended the program with $exit_code"
file_starts_with "$prefs_file" '{"preferences":{"opacity":0.8,"scale":1.0,' || fail "preferences file: $(cat "$prefs_file")"
echo "ok: quitting keeps the stored preferences"
echo "pages in shell test passed"
