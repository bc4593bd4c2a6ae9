# The overlay card's regions in the real program when the card grows while the overlay is hidden
# (a hidden view sends no size notice): once shown, the pointer over the card's lower part, below
# where the card ended before, is over the card for the core's hit test, which tells the card
# ("overlay-hover"), and below the card it is not. A screenshot is kept.
source "$(dirname "$0")/lib.sh"

prefs_dir=$XDG_CONFIG_HOME/com.corvantis.companion
mkdir -p "$prefs_dir"
# A short card to start with: neither stats nor build.
cat >"$prefs_dir/preferences.json" <<'JSON'
{"preferences":{"showStats":false,"showBuild":false}}
JSON

start_window_manager
start_program
wait_for_windows
xdotool mousemove 1900 1060
wait_until 30 overlay_hidden || fail "the overlay is shown at start"

card_box="(() => { const b = document.querySelector('.overlay-card').getBoundingClientRect();
                   return [b.left, b.top, b.right, b.bottom].map(Math.round); })()"
# A scale change makes the card report what it measures now, so the core knows the short card.
expect_page "the hidden card reports its short box" "$main_page" "
  until(() => window.__CORVANTIS__).then((b) => b.invoke('set_preferences', {patch: {scale: 0.9}})).then(() => true)" '{"ok":true}'
short=$(page_value "$overlay_page" "
  until(() => document.querySelector('.overlay-card')?.style.transform === 'scale(0.9)'
              && !document.querySelector('.overlay-build')).then(() => $card_box).then(JSON.stringify)")
sleep 1

expect_page "the card grows while the overlay is hidden" "$main_page" "
  window.__CORVANTIS__.invoke('set_preferences', {patch: {showStats: true, showBuild: true}}).then(() => true)" '{"ok":true}'
grown=$(page_value "$overlay_page" "
  until(() => document.querySelector('.overlay-build') && document.querySelector('.overlay-standby'))
    .then(() => $card_box).then(JSON.stringify)")
wait_until 30 overlay_hidden || fail "the overlay was shown by the change"
read -r left _ _ short_bottom < <(python3 -c 'import json, sys; print(*json.loads(sys.argv[1]))' "$short")
read -r _ _ _ bottom < <(python3 -c 'import json, sys; print(*json.loads(sys.argv[1]))' "$grown")
[ "$bottom" -gt $((short_bottom + 60)) ] || fail "the card did not grow: $short, then $grown"
echo "ok: the card grew from $short to $grown while hidden"

expect_page "the overlay is shown" "$main_page" \
  "window.__CORVANTIS__.invoke('set_overlay_visible', {visible: true})" '{"ok":null}'
wait_until 30 overlay_shown || fail "the overlay did not appear"
read -r ox oy _ _ < <(geometry "$overlay")

# Over the card's lower part, well below where the short card ended.
xdotool mousemove $((ox + left + 40)) $((oy + bottom - 12))
expect_page "the core's hit test finds the pointer over the card's lower part" "$overlay_page" "
  until(() => document.querySelector('.overlay-card').classList.contains('is-hovered'), 10000)
    .then(() => true, () => ({hovered: false, card: $card_box}))" '{"ok":true}'
mkdir -p "$artifacts"
import -window root "$artifacts/card-regions-grown-while-hidden.png" || echo "note: no screenshot taken"

# And below the card the pointer is over the card no more.
xdotool mousemove $((ox + left + 40)) $((oy + bottom + 30))
expect_page "below the card the pointer is not over it" "$overlay_page" "
  until(() => !document.querySelector('.overlay-card').classList.contains('is-hovered'), 10000).then(() => true, () => false)" \
  '{"ok":true}'
echo "card regions test passed"
