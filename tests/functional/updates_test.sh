# The updates panel of the real program against a fake update service, pressed as a user would:
# the quiet check finds the new version, a package signed with another key is refused before a
# byte is fetched, a tampered package is downloaded with its progress shown and refused, and
# nothing is run or replaced; pressed again once the service hands out the signed package, the
# installer starts, waits for the program to end, replaces the installed program in a temporary
# folder and starts it. Runs corvantis_test_program, the real program whose configuration points
# the update facility at the fake and its key (tests/functional/fake_update_setup.cpp).
source "$(dirname "$0")/lib.sh"

refused="The update could not be downloaded or verified. Try again."
service=$work/updates
fake=$build_dir/tests/fakes/fake_update_service
program=$build_dir/tests/functional/corvantis_test_program
downloads=$XDG_CACHE_HOME/com.corvantis.companion/updates
[ -x "$fake" ] || fail "$fake is not built"
[ -f "$binary" ] || fail "$binary is not built"
if grep -q CORVANTIS_TEST_UPDATE "$binary"; then fail "the shipped program reads the test's update settings"; fi

mkdir -p "$service/installed"
printf '#!/bin/sh\necho "started version 0.1.4" >>"%s"\n' "$service/installer.log" >"$service/installed/program"
cp "$service/installed/program" "$work/program.before"
echo foreign-key >"$service/scenario"
"$fake" --folder "$service" >"$work/fake.log" 2>&1 &
fake_pid=$!
stop_fake() { kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; }
at_exit stop_fake
wait_until 20 grep -q '^port ' "$work/fake.log" || fail "the fake update service did not start"
port=$(awk '/^port / { print $2 }' "$work/fake.log")
export CORVANTIS_TEST_UPDATE_HOST=127.0.0.1:$port CORVANTIS_TEST_UPDATE_KEY=$service/public-key \
  CORVANTIS_TEST_UPDATE_ROOT=$service/root.pem

update_button="document.querySelector('button.updates-button')"
install_button="Array.from(document.querySelectorAll('#companion-updates button.primary')).find((b) => !b.disabled)"

# Starts the program, waits for the quiet check 5 s after start to find the update and opens
# the popover from the sidebar's button.
start_and_open_updates() {
  start_program "$program"
  wait_for_windows
  expect_page "$1: the quiet check finds the new version" "$main_page" "
    until(() => document.querySelector('button[aria-label=\"Update available\"]')).then((b) => b.dataset.tooltip)" \
    '{"ok":"Version 0.1.5 available"}'
  press "$update_button"
  expect_page "$1: the popover offers the version with its notes" "$main_page" "
    appeared('#companion-updates').then((p) => [p.querySelector('.updates-line').textContent,
      p.querySelector('summary').textContent, p.querySelector('.updates-notes p').textContent,
      p.querySelector('button.primary').textContent])" \
    '{"ok":["Version 0.1.5 is ready.","What’s new","Faster champion select.\nA clearer overlay.","Update and restart"]}'
}

# Waits for the popover's message and prints it.
expect_message() {
  expect_page "$1" "$main_page" "
    until(() => document.querySelector('#companion-updates [role=status]'), 60000).then((m) => m.textContent)" \
    "$(python3 -c 'import json, sys; print(json.dumps({"ok": sys.argv[1]}))' "$2")"
}

nothing_run_or_replaced() {
  [ ! -e "$service/installer.log" ] || fail "$1: the installer ran: $(cat "$service/installer.log")"
  cmp -s "$service/installed/program" "$work/program.before" || fail "$1: the installed program changed"
  if compgen -G "$downloads/download-*" >/dev/null; then fail "$1: a download was left: $(ls "$downloads")"; fi
  kill -0 "$app_pid" || fail "$1: the program ended"
  echo "ok: $1: nothing was run, replaced or left behind"
}

start_window_manager

# 1. The manifest's signature is made with another key of the same key id.
start_and_open_updates "foreign key"
press "$install_button"
expect_message "foreign key: the install is refused with its sentence" "$refused"
nothing_run_or_replaced "foreign key"
kill -TERM "$app_pid"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the program ended with $exit_code on the system's quit"

# 2. The package's bytes differ from the signed ones. The service holds the download after its
# first piece until the progress has been seen; every text the install button shows is recorded,
# and every progress the page is sent.
echo tampered >"$service/scenario"
touch "$service/hold"
start_and_open_updates "tampered package"
expect_page "tampered package: the page records the button and the progress" "$main_page" "(() => {
    window.__shown = [];
    window.__sent = [];
    new MutationObserver(() => {
      const b = document.querySelector('#companion-updates button.primary');
      if (b && window.__shown[window.__shown.length - 1] !== b.textContent) window.__shown.push(b.textContent);
    }).observe(document.body, {subtree: true, childList: true, characterData: true});
    return window.__CORVANTIS__.listen('update-progress', (p) => window.__sent.push(Number(p))).then(() => true);
  })()" '{"ok":true}'
press "$install_button"
expect_page "tampered package: the button shows the download's progress" "$main_page" "
  until(() => /^Downloading · ([1-9]|[1-9][0-9])%$/.test(
    document.querySelector('#companion-updates button.primary').textContent)).then(() => true)" '{"ok":true}'
mkdir -p "$artifacts"
import -window root "$artifacts/update-downloading.png" || echo "note: no screenshot taken"
rm "$service/hold"
expect_message "tampered package: the install is refused with its sentence" "$refused"
import -window root "$artifacts/update-refused.png" || echo "note: no screenshot taken"
# The last progress and the refusal may reach the page in one update, so the button need not
# show 100 % before it comes back; the page is sent every percent up to 100 all the same.
expect_page "tampered package: the progress rose to 100 % and the button came back" "$main_page" "(() => {
    const percents = window.__shown.map((t) => /^Downloading · ([0-9]+)%$/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
    const rising = (list) => list.every((p, i) => i === 0 || p > list[i - 1]);
    const sent = window.__sent;
    return {shown: [percents[0], new Set(percents).size > 3, percents.every((p, i) => i === 0 || p >= percents[i - 1]),
                    percents.every((p) => p === 0 || sent.includes(p)), window.__shown[window.__shown.length - 1]],
            sent: [rising(sent), sent[sent.length - 1]]};
  })()" '{"ok":{"shown":[0,true,true,true,"Update and restart"],"sent":[true,100]}}'
[ -d "$downloads" ] || fail "no folder for downloads at $downloads"
nothing_run_or_replaced "tampered package"

# 3. The same offer again, now with the signed package: the installer takes over.
echo good >"$service/scenario"
preferences=$XDG_CONFIG_HOME/com.corvantis.companion/preferences.json
rm -f "$preferences"
replaced=$app_pid
press "$install_button"
wait_for_exit 60
[ "$exit_code" -eq 0 ] || fail "the program ended with $exit_code for the installer"
echo "ok: the program ended with 0 for the installer"
wait_until 30 grep -qx done "$service/installer.log" || fail "the installer did not finish: $(cat "$service/installer.log" 2>/dev/null)"
expected_log="arguments --passive --replace $replaced --relaunch
process $replaced ended
replaced
started version 0.1.5
done"
[ "$(cat "$service/installer.log")" = "$expected_log" ] ||
  fail "the installer did $(cat "$service/installer.log"), not $expected_log"
echo "ok: the installer waited for the program, replaced it and started the new one"
if compgen -G "$downloads/download-*" >/dev/null; then fail "the installer's folder was left: $(ls "$downloads")"; fi
[ -f "$preferences" ] || fail "the preferences were not saved before the install"
echo "ok: the preferences were saved and the installer removed its folder"

stop_fake
python3 - "$service/requests.json" <<'PY' || fail "the service saw other requests than expected"
import json, sys
requests = json.load(open(sys.argv[1]))
packages = [r for r in requests if r["target"] == "/packages/installer"]
# None for the foreign signature; one for the tampered package, one for the signed one.
assert len(packages) == 2, requests
assert all(r["accept"] == "application/octet-stream" for r in packages), packages
assert all(r["target"] == "/companion/latest.json" for r in requests if r not in packages), requests
PY
echo "ok: the package was fetched only after a signature of the configured key, as a download"
echo "updates test passed"
