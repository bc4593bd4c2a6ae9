# A quick click on the main window's title bar, as a touchpad's tap gives: the page's drag
# request arrives after the button is already up, which is nothing to drag and no failure, so
# the title bar shows no error.
source "$(dirname "$0")/lib.sh"

start_window_manager
start_program
wait_for_windows

# Counts the presses the page saw, so that the test knows the page's own request was sent.
in_page "$main_page" "(window.presses = 0, document.addEventListener('mousedown', () => window.presses++, true), 0)" >/dev/null
press "document.querySelector('.titlebar-title')"
# Commands are answered in the order they come: once this answer is in, so is the drag's.
expect_page "the page asked to drag and a later command came back" "$main_page" \
  "until(() => window.presses === 1).then(() => window.__CORVANTIS__.invoke('plugin:window|is_focused')).then(() => new Promise((r) => setTimeout(r, 300))).then(() => shown_texts('.titlebar-error'))" \
  '{"ok":[]}'
expect_page "a drag asked for with no button down succeeds" "$main_page" \
  "window.__CORVANTIS__.invoke('plugin:window|start_dragging')" '{"ok":null}'
echo "ok: a tap on the title bar shows no error"

mkdir -p "$artifacts"
import -window root "$artifacts/title-bar-tap.png" || echo "note: no screenshot taken"
echo "title bar tap test passed"
