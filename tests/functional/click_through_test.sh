# The overlay lets the pointer through where it is click-through, also under a manager that
# frames it: with the overlay shown and its card reported, a click outside the card reaches the
# window below (the main window, moved under the overlay), a click on the lock button reaches the
# overlay. The overlay appears at its placed position and size, and a screenshot is kept.
source "$(dirname "$0")/lib.sh"

start_window_manager
start_program
wait_for_windows

xdotool windowmove "$main" 0 0
wait_until 30 sh -c "xwininfo -id $main | grep -q 'Absolute upper-left X:  0'" || fail "the main window did not move"

expect_page "the main page records presses" "$main_page" "
  (window.__presses = [], document.addEventListener('mousedown', (e) => window.__presses.push([e.clientX, e.clientY])), true)" '{"ok":true}'
# The card reports its own regions, again each time it is shown or changes size, so the test
# goes by the card's own lock button.
expect_page "the overlay page records presses" "$overlay_page" "
  until(() => document.querySelector('.overlay-card .overlay-lock')).then(() => {
    window.__presses = [];
    document.addEventListener('mousedown', (e) =>
      window.__presses.push(e.target.closest('.overlay-lock') ? 'lock' : e.target.id || e.target.tagName));
    return true;
  })" '{"ok":true}'

xdotool mousemove 1000 900
expect_page "the overlay is shown" "$main_page" \
  "window.__CORVANTIS__.invoke('set_overlay_visible', {visible: true})" '{"ok":null}'
wait_until 30 overlay_shown || fail "the overlay did not appear"
read -r ox oy ow oh < <(geometry "$overlay")
[ "$ox $oy $ow $oh" = "32 100 360 470" ] || fail "the overlay appeared at $ox $oy $ow $oh"
echo "ok: the overlay appears at its placed position and size"

shape() { python3 "$here/input_shape.py" "$overlay"; }
wait_until 30 sh -c "python3 '$here/input_shape.py' $overlay | grep -q '^0:'" || fail "the overlay is not click-through: $(shape)"

# Outside the card, inside the overlay window.
card_bottom=$(page_value "$overlay_page" "Math.ceil(document.querySelector('.overlay-card').getBoundingClientRect().bottom)")
[ "$card_bottom" -lt 420 ] || fail "the card reaches down to $card_bottom, over the point clicked outside it"
xdotool mousemove $((ox + 330)) $((oy + 440))
sleep 0.5
xdotool click 1
expect_page "a click outside the card reaches the window below" "$main_page" \
  "until(() => window.__presses.length > 0).then(() => window.__presses)" "{\"ok\":[[$((ox + 330)),$((oy + 440))]]}"

# On the lock button: the hit test makes the overlay take the pointer there.
read -r lock_x lock_y < <(page_value "$overlay_page" "
  (() => { const b = document.querySelector('.overlay-lock').getBoundingClientRect();
           return Math.round(b.left + b.width / 2) + ' ' + Math.round(b.top + b.height / 2); })()")
xdotool mousemove $((ox + lock_x)) $((oy + lock_y))
wait_until 30 sh -c "python3 '$here/input_shape.py' $overlay | grep -qv '^0:'" || fail "the overlay stayed click-through over the lock button"
xdotool click 1
expect_page "a click on the lock button reaches the overlay" "$overlay_page" \
  "until(() => window.__presses.length > 0).then(() => window.__presses)" '{"ok":["lock"]}'
expect_page "the window below saw only the first click" "$main_page" "window.__presses.length" '{"ok":1}'

mkdir -p "$artifacts"
import -window root "$artifacts/overlay-click-through.png" || echo "note: no screenshot taken"
echo "click-through test passed"
