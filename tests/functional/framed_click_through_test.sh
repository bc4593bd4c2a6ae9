# A window manager that frames the overlay must not take the pointer where the overlay is
# click-through: the shell made click-through while the overlay was hidden (as the setup step
# does) and then shown, with nothing switching it again, still lets a click reach the window below.
source "$(dirname "$0")/lib.sh"

start_window_manager
start_program "$host"
wait_for_windows

xdotool windowmove "$main" 0 0
wait_until 30 sh -c "xwininfo -id $main | grep -q 'Absolute upper-left X:  0'" || fail "the main window did not move"
expect_page "the main page records presses" "$main_page" "
  (window.__presses = [], document.addEventListener('mousedown', (e) => window.__presses.push([e.clientX, e.clientY])), true)" '{"ok":true}'
expect_page "the hidden overlay is made click-through" "$main_page" \
  "window.__CORVANTIS__.invoke('host_click_through', {label: 'overlay', ignore: true})" '{"ok":null}'
expect_page "the overlay is shown" "$main_page" "window.__CORVANTIS__.invoke('host_show', {label: 'overlay'})" '{"ok":null}'
wait_until 30 overlay_shown || fail "the overlay did not appear"
read -r ox oy _ _ < <(geometry "$overlay")
xdotool mousemove $((ox + 100)) $((oy + 100))
sleep 0.3
xdotool click 1
expect_page "the click reaches the window below" "$main_page" \
  "until(() => window.__presses.length > 0, 5000).then(() => window.__presses, () => [])" "{\"ok\":[[$((ox + 100)),$((oy + 100))]]}"
echo "framed click-through test passed"
