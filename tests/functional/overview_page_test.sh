# The Overview page of the real program as a user meets it, against the fake maker service over
# HTTPS (corvantis_test_program, tests/functional/fake_service_setup.cpp): with a user's own
# preferences file it shows the build of the stored champion; a champion chosen in the picker
# while the service answers 500 shows the unavailable box, and "Try again" shows that champion's
# build once the service is back; at a new start with the service down the cached copy is shown.
source "$(dirname "$0")/lib.sh"

program=$build_dir/tests/functional/corvantis_test_program
prefs_file=$XDG_CONFIG_HOME/com.corvantis.companion/preferences.json
cache_dir=$XDG_CACHE_HOME/com.corvantis.companion/references-v1
maker_pid=
stop_fake() {
  if [ -n "$maker_pid" ]; then kill "$maker_pid" 2>/dev/null || true; wait "$maker_pid" 2>/dev/null || true; fi
  maker_pid=
}
at_exit stop_fake
start_maker_service

# outage on|off: switches the fake's 500 answers and waits until it has.
outage() {
  local before
  before=$(grep -c "^outage $1\$" "$work/maker.log" || true)
  kill "-$([ "$1" = on ] && echo USR1 || echo USR2)" "$maker_pid"
  wait_until 10 sh -c "[ \$(grep -c '^outage $1\$' '$work/maker.log') -gt $before ]" || fail "the fake did not switch the outage $1"
}

# screenshot <file> [selector]: the screen, with the element scrolled to the top of the page once
# the page has drawn it.
screenshot() {
  in_page "$main_page" "(() => {
    document.querySelector('${2:-.hero}').scrollIntoView({block: 'start'});
    return new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(() => drawn(true))));
  })()" >/dev/null || true
  sleep 1
  mkdir -p "$artifacts"
  import -window root "$artifacts/$1" || echo "note: no screenshot taken"
}

# Offline every picture of the pack fails (the test has no network): none may be left drawn as a
# broken picture.
no_broken_pictures="until(() => Array.from(document.images).every((i) => i.complete && i.naturalWidth > 0), 15000)
  .then(() => true, () => Array.from(document.images).filter((i) => !i.naturalWidth).map((i) => i.src))"

# The build rows as the page lists them: core items, then the continuation.
build_rows="shown_texts('.build-reference .build-item-name')"
# Waits until the reference body lists exactly these items and answers what the page shows then.
shows_build() {
  echo "until(() => JSON.stringify($build_rows) === JSON.stringify($1) || null, 30000)
    .catch(() => ({shown: $build_rows, body: document.querySelector('.build-panel .panel-body')?.innerText}))"
}

# A user's own file: champion, mode and role of their last session, a toggle shortcut of their
# own, and quitting when the window is closed.
mkdir -p "$(dirname "$prefs_file")"
cat >"$prefs_file" <<'JSON'
{"preferences":{"opacity":0.86,"scale":1.0,"showStats":true,"showBuild":true,"showLogo":true,
  "autoShow":true,"autoRunes":true,"autoSpells":false,"followChampion":true,
  "hotkeys":{"toggle":"Alt+Shift+H","edit":"Ctrl+Shift+E","augments":"Ctrl+Shift+A"},
  "minimizeToTray":false,"closeBehavior":"quit","championId":222,"queueId":420,"position":"BOTTOM"},
 "position":[1500,120]}
JSON

start_window_manager
start_program "$program"
wait_for_windows

expect_page "the stored champion's build is shown" "$main_page" "$(shows_build \
  '["Kraken Slayer", "Infinity Edge", "Berserker'"'"'s Greaves", "Rapid Firecannon"]')" '{"ok":true}'

expect_page "the page around it follows the pack and the preferences" "$main_page" "(async () => ({
  champion: document.querySelector('.champion-trigger-name').textContent,
  mode: shown_texts('.segmented [aria-pressed=true]'),
  roles: shown_texts('.role-options button'),
  role: shown_texts('.role-options [aria-pressed=true]'),
  follow: document.querySelector('.follow-caption').textContent,
  summary: shown_texts('.summary-value'),
  continuation: document.querySelector('.build-continuation .build-label').textContent,
  alerts: shown_texts('[role=alert]'),
  noBrokenPictures: await $no_broken_pictures,
}))()" \
  '{"ok":{"champion":"Jinx","mode":["Ranked"],"roles":["Bottom","Mid"],"role":["Bottom"],
          "follow":"Follows champion select and your match",
          "summary":["Waiting for League","Patch 14.23","Alt + Shift + H"],
          "continuation":"Build continuation","alerts":[],"noBrokenPictures":true}}'
wait_until 20 file_starts_with "$cache_dir/222.json" '{"data":{' || fail "the shown pack was not cached"
echo "ok: the shown pack is cached"
screenshot overview-top.png
screenshot overview-build.png .build-panel

# The service fails while the user picks a champion whose pack the program never had.
outage on
expect_page "a champion chosen during an outage shows the unavailable box" "$main_page" "
  (async () => {
    document.querySelector('.champion-trigger').click();
    const caitlyn = await until(() => Array.from(document.querySelectorAll('.champion-option'))
      .find((b) => b.textContent === 'Caitlyn'));
    caitlyn.click();
    const box = await appeared('.reference-unavailable');
    return {
      champion: document.querySelector('.champion-trigger-name').textContent,
      picker: document.querySelector('.champion-popover') !== null,
      box: box.innerText.split('\n').map((t) => t.trim()).filter(Boolean),
      build: $build_rows,
    };
  })()" \
  '{"ok":{"champion":"Caitlyn","picker":false,
          "box":["Build references unavailable",
                 "We couldn’t reach Corvantis. Check your connection and try again.","Try again"],
          "build":[]}}'
screenshot overview-unavailable.png .build-panel

# The core answers a failed attempt from memory for 30 s; after that "Try again" asks the
# service, which is back.
outage off
sleep 31
expect_page "\"Try again\" shows the build once the service is back" "$main_page" "
  (() => {
    Array.from(document.querySelectorAll('.reference-unavailable button'))
      .find((b) => b.textContent.trim() === 'Try again').click();
    return $(shows_build \
      '["Navori Flickerblade", "Infinity Edge", "Berserker'"'"'s Greaves", "Lord Dominik'"'"'s Regards"]');
  })()" '{"ok":true}'
wait_until 20 file_starts_with "$cache_dir/51.json" '{"data":{' || fail "the recovered pack was not cached"
echo "ok: the recovered pack is cached"

python3 "$here/close_window.py" "$main"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "closing the main window ended the program with $exit_code"

# A new start with the service down: the cached copy of the chosen champion is shown, no
# unavailable box.
stop_fake
start_program "$program"
wait_for_windows
expect_page "the cached copy is shown with the service down" "$main_page" "
  (async () => {
    const shown = await $(shows_build \
      '["Navori Flickerblade", "Infinity Edge", "Berserker'"'"'s Greaves", "Lord Dominik'"'"'s Regards"]');
    // Down, not failing: a refresh cannot reach the service (or, right after the page's own
    // attempt, is answered from its memory), and the page keeps the copy it has.
    const refreshed = await window.__CORVANTIS__.invoke('refresh_reference', {championId: 51, useCache: true})
      .then((r) => r, (e) => e);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return {shown, down: refreshed === null || /^Could not reach 127[.]0[.]0[.]1/.test(refreshed),
            champion: document.querySelector('.champion-trigger-name').textContent,
            unavailable: document.querySelector('.reference-unavailable') !== null,
            build: $build_rows.length, noBrokenPictures: await $no_broken_pictures};
  })()" '{"ok":{"shown":true,"down":true,"champion":"Caitlyn","unavailable":false,"build":4,
              "noBrokenPictures":true}}'
screenshot overview-cached.png .build-panel
echo "overview page test passed"
