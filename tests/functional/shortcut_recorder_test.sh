# The shortcut recorder of the real program with real X key presses: the Windows (Super) key
# alone is ignored, Super+Ctrl+K asks for Ctrl or Alt instead and saves nothing (WebKitGTK names
# the key "Super" and sets no metaKey on the keys pressed with it), and once Super is released,
# Ctrl+K is saved. A screenshot of the refusal is kept.
source "$(dirname "$0")/lib.sh"

start_window_manager
start_program
wait_for_windows
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
wait_until 30 sh -c "[ \"\$(xdotool getwindowfocus)\" = \"\$(printf %d $main)\" ]" ||
  fail "the main window did not take the focus (focus is on $(xdotool getwindowfocus))"

stored_toggle="window.__CORVANTIS__.invoke('get_state').then((s) => s.preferences.hotkeys.toggle)"
button="document.querySelector('[aria-label=\"Change show or hide shortcut\"]')"
# Starts recording afresh, ending a run that is still on first: the page ends a run by itself
# after 25 s, and a slow machine may take that long from one step to the next.
record="(($button.getAttribute('aria-pressed') === 'true' && $button.click()),
         until(() => $button.getAttribute('aria-pressed') === 'false')
           .then(() => $button.click())
           .then(() => until(() => $button.getAttribute('aria-pressed') === 'true'))
           .then(() => document.hasFocus()))"
# The recorder's message, and the keys the page saw with whether the row recorded at each.
recorder_view="({message: shown_texts('.hotkey-message').join(''), keys: window.__keys})"

expect_page "the Settings page shows the recorder" "$main_page" "
  until(() => window.__CORVANTIS__ && document.querySelector('.nav-button'))
    .then(() => [...document.querySelectorAll('.nav-button')].find((b) => b.textContent.includes('Settings')).click())
    .then(() => appeared('.shortcut-recorder')).then((panel) => (panel.scrollIntoView({block: 'center'}), true))" '{"ok":true}'
# Noted ahead of the recorder's own listener, which stops the presses.
expect_page "the page notes the keys" "$main_page" "
  (window.__keys = [],
   ['keydown', 'keyup'].forEach((type) => window.addEventListener(type, (e) =>
     window.__keys.push([type, e.key, e.code, e.metaKey, e.ctrlKey, $button.getAttribute('aria-pressed')].join(' ')), true)),
   true)" '{"ok":true}'

expect_page "recording starts" "$main_page" "$record" '{"ok":true}'
xdotool key --delay 100 super
expect_page "the Windows key alone is ignored" "$main_page" "
  until(() => window.__keys.some((k) => k.startsWith('keyup Super'))).then(() => $recorder_view).then((v) =>
    v.message === '' && v.keys.every((k) => k.endsWith(' true')) || v)" '{"ok":true}'

expect_page "recording still runs" "$main_page" "(window.__keys = [], $record)" '{"ok":true}'
xdotool key --delay 100 super+ctrl+k
expect_page "Super+Ctrl+K asks for Ctrl or Alt and goes on recording" "$main_page" "
  until(() => window.__keys.filter((k) => k.startsWith('keyup')).length === 3, 10000).catch(() => undefined)
    .then(() => $recorder_view).then((v) =>
      v.message === 'Use Ctrl or Alt instead of the Windows key.' && v.keys.every((k) => k.endsWith(' true')) || v)" '{"ok":true}'
mkdir -p "$artifacts"
import -window "$main" "$artifacts/shortcut-recorder-windows-key.png" || echo "note: no screenshot taken"
expect_page "nothing was saved" "$main_page" "$stored_toggle" '{"ok":"Ctrl+Shift+O"}'

# Super is up again: Ctrl+K is a shortcut of its own.
expect_page "recording runs for the next press" "$main_page" "(window.__keys = [], $record)" '{"ok":true}'
xdotool key --delay 100 ctrl+k
expect_page "Ctrl+K after Super is released is saved" "$main_page" "
  until(() => $button.getAttribute('aria-pressed') === 'false', 10000).catch(() => undefined)
    .then(() => window.__CORVANTIS__.invoke('get_state'))
    .then((s) => ({toggle: s.preferences.hotkeys.toggle, caps: shown_texts('[aria-label=\"Change show or hide shortcut\"] kbd'),
                   message: shown_texts('.hotkey-message'), keys: window.__keys}))
    .then((v) => v.toggle === 'Ctrl+K' && same(v.caps, ['Ctrl', 'K']) && v.message.length === 0 || v)" '{"ok":true}'
echo "shortcut recorder test passed"
