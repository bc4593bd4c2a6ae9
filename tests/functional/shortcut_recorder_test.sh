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
# What the recorder shows: whether the row records, its message, and the keys the page saw.
recorder_view="({recording: document.querySelector('[aria-label=\"Change show or hide shortcut\"]').getAttribute('aria-pressed'),
                 message: shown_texts('.hotkey-message').join(''), keys: window.__keys})"

expect_page "the Settings page shows the recorder" "$main_page" "
  until(() => window.__CORVANTIS__ && document.querySelector('.nav-button'))
    .then(() => [...document.querySelectorAll('.nav-button')].find((b) => b.textContent.includes('Settings')).click())
    .then(() => appeared('[aria-label=\"Change show or hide shortcut\"]')).then(() => true)" '{"ok":true}'
# The keys the page sees, noted ahead of the recorder's own listener (which stops them).
expect_page "recording starts" "$main_page" "
  (window.__keys = [],
   ['keydown', 'keyup'].forEach((type) => window.addEventListener(type, (e) =>
     window.__keys.push([type, e.key, e.code, e.metaKey, e.ctrlKey].join(' ')), true)),
   document.querySelector('[aria-label=\"Change show or hide shortcut\"]').click(),
   until(() => document.querySelector('[aria-label=\"Change show or hide shortcut\"]').getAttribute('aria-pressed') === 'true')
     .then(() => document.hasFocus()))" '{"ok":true}'

xdotool key --delay 100 super
expect_page "the Windows key alone is ignored" "$main_page" "
  until(() => window.__keys.some((k) => k.startsWith('keyup'))).then(() => $recorder_view).then((v) =>
    v.recording === 'true' && v.message === '' || v)" '{"ok":true}'

xdotool key --delay 100 super+ctrl+k
expect_page "Super+Ctrl+K asks for Ctrl or Alt and goes on recording" "$main_page" "
  until(() => shown_texts('.hotkey-message').join('') !== '', 10000).catch(() => undefined)
    .then(() => $recorder_view).then((v) =>
      v.recording === 'true' && v.message === 'Use Ctrl or Alt instead of the Windows key.' || v)" '{"ok":true}'
expect_page "nothing was saved" "$main_page" "$stored_toggle" '{"ok":"Ctrl+Shift+O"}'
in_page "$main_page" "document.querySelector('.shortcut-recorder').scrollIntoView({block: 'center'}), true" >/dev/null
sleep 1
mkdir -p "$artifacts"
import -window "$main" "$artifacts/shortcut-recorder-windows-key.png" || echo "note: no screenshot taken"

# Super is up again: Ctrl+K is a shortcut of its own.
xdotool key --delay 100 ctrl+k
expect_page "Ctrl+K after Super is released is saved" "$main_page" "
  until(() => document.querySelector('[aria-label=\"Change show or hide shortcut\"]').getAttribute('aria-pressed') === 'false', 10000)
    .catch(() => undefined)
    .then(() => window.__CORVANTIS__.invoke('get_state'))
    .then((s) => ({toggle: s.preferences.hotkeys.toggle,
                   caps: shown_texts('[aria-label=\"Change show or hide shortcut\"] kbd'),
                   message: shown_texts('.hotkey-message'), keys: window.__keys}))
    .then((v) => v.toggle === 'Ctrl+K' && same(v.caps, ['Ctrl', 'K']) && v.message.length === 0 || v)" '{"ok":true}'
echo "shortcut recorder test passed"
