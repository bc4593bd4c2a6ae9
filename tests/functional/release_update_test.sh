# An update as a user gets it, with the release step's real package: version A (the project
# version) built by scripts/release.sh with a minisign key made for the run and installed with
# `cmake --install` into a prefix of its own; version B (0.1.5) made and signed by the release
# step with the same key and published, package and latest.json, on the maker's service (a file
# server on 127.0.0.1:443, trusted through the test root). From the updates panel:
# 1. with the prefix's bin read-only the install fails: the installed files are as they were,
#    nothing is left behind, and version A is started again from the prefix;
# 2. with bin writable again the update from that program replaces the program, its entry and
#    its icons, and version B runs from the same prefix with the user's preferences and overlay
#    place untouched.
# The release build lives in <build>/release-test and is kept between runs: from its second run
# a new version recompiles the settings' source and rebuilds the pages only.
source "$(dirname "$0")/test_root.sh"
source "$(dirname "$0")/lib.sh"

source_dir=$(cd "$here/../.." && pwd)
app_id=com.corvantis.companion
version_a=$(sed -n 's/^project(.* VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
version_b=0.1.5
[ -n "$version_a" ] && [ "$version_a" != "$version_b" ] || fail "the project version is ${version_a:-unknown}"
for tool in minisign openssl desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap.sh installs it)"
done

# --- The maker's things: a signing key, the service's certificate, the release build. ---
# minisign writes the key id in the file's comment without its leading zeros, so a key now and
# then (4 of 300 here) comes out shorter than the 152 characters of base64 the build takes.
for _ in 1 2 3 4 5 6 7 8; do
  rm -f "$work/release.pub" "$work/release.key"
  minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
  pubkey=$(base64 -w0 "$work/release.pub")
  [ ${#pubkey} -ne 152 ] || break
done
[ ${#pubkey} -eq 152 ] || fail "minisign made no key file of 152 characters of base64 in eight tries"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
  -keyout "$work/service.key" -out "$work/service.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$work/service.ext"
openssl x509 -req -in "$work/service.csr" -CA "$CORVANTIS_TEST_ROOT/root.pem" -CAkey "$CORVANTIS_TEST_ROOT/root.key" \
  -CAcreateserial -days 2 -extfile "$work/service.ext" -out "$work/service.pem" 2>/dev/null

tree=$build_dir/release-test
exec {tree_lock}>"$build_dir/release-test.lock"
flock "$tree_lock"
settings=(-DCORVANTIS_SERVICE_HOST=127.0.0.1 "-DCORVANTIS_UPDATE_PUBKEY=$pubkey")
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
[ -z "$launcher" ] || settings+=("-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher")
release() {
  local started=$SECONDS
  bash "$source_dir/scripts/release.sh" --key "$work/release.key" --url https://127.0.0.1/packages \
    --build-dir "$tree" --jobs 2 "$@" "${settings[@]}" >"$work/release.log" 2>&1 ||
    fail "the release step failed: $(sed 's/^/  release: /' "$work/release.log")"
  echo "ok: the release step made $(sed -n 's/^release: Corvantis Companion //p' "$work/release.log") in $((SECONDS - started)) s"
}

release --out "$work/release-a"
prefix=$work/prefix
cmake --install "$tree" --prefix "$prefix" >"$work/install.log" || fail "the install failed: $(cat "$work/install.log")"
program=$prefix/bin/Corvantis
entry=$prefix/share/applications/$app_id.desktop

service=$work/service
mkdir -p "$service/companion" "$service/packages"
printf 'Faster champion select.\nA clearer overlay.\n' >"$work/notes"
release --out "$work/release-b" -DCORVANTIS_VERSION=$version_b --notes "$work/notes"
package=$work/release-b/corvantis-$version_b-installer
cp "$package" "$service/packages/"
cp "$work/release-b/latest.json" "$service/companion/latest.json"
python3 - "$service/companion/latest.json" "$package.minisig" "$version_b" <<'PY' || fail "the manifest is not what the README says"
import base64, json, sys
manifest = json.load(open(sys.argv[1]))
assert list(manifest) == ["version", "notes", "pub_date", "platforms"], manifest
assert manifest["version"] == sys.argv[3] and manifest["notes"] == "Faster champion select.\nA clearer overlay.", manifest
entry = manifest["platforms"]["linux-x86_64"]
assert entry["url"] == f"https://127.0.0.1/packages/corvantis-{sys.argv[3]}-installer", entry
assert base64.b64decode(entry["signature"], validate=True) == open(sys.argv[2], "rb").read(), entry
lines = open(sys.argv[2]).read().splitlines()
assert len(lines) == 4 and f" version:{sys.argv[3]} platform:linux-x86_64" in lines[2], lines
PY
minisign -V -q -p "$work/release.pub" -m "$package" || fail "minisign does not verify the package"
echo "ok: the package is signed for $version_b and the manifest names it with the base64 of its signature"

python3 "$here/file_server.py" "$service" "$work/service.pem" "$work/service.key" "$work/service.log" &
server_pid=$!
at_exit 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null'
wait_until 20 grep -qs "^listening" "$work/service.log" || fail "the file server did not start"

# --- The user's things: their preferences and where they put the overlay. ---
preferences=$XDG_CONFIG_HOME/$app_id/preferences.json
mkdir -p "$(dirname "$preferences")"
cat >"$preferences" <<'JSON'
{"preferences":{"opacity":0.82,"scale":1.1,"showStats":true,"showBuild":false,"showLogo":true,
 "autoShow":true,"autoRunes":false,"autoSpells":true,"followChampion":false,
 "hotkeys":{"toggle":"Alt+Shift+O","edit":"Alt+Shift+E","augments":"Alt+Shift+A"},
 "minimizeToTray":false,"closeBehavior":"quit","championId":103,"queueId":450,"position":"MIDDLE"},
 "position":[1460,140]}
JSON
users_preferences=$(python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1])), sort_keys=True))' "$preferences")
downloads=$XDG_CACHE_HOME/$app_id/updates

# The installed files with their checksums and modes, the staging copies included.
installed_state() { (cd "$prefix" && find . -type f -printf '%p %m\n' -exec sha256sum {} + | sort); }
# The process id of the program running from the prefix, when one runs.
running_from_prefix() {
  local pid
  for pid in $(pgrep -x Corvantis); do
    [ "$(readlink "/proc/$pid/exe")" = "$program" ] && { echo "$pid"; return 0; }
  done
  return 1
}
update_button="document.querySelector('button.updates-button')"
install_button="Array.from(document.querySelectorAll('#companion-updates button.primary')).find((b) => !b.disabled)"
version_shown() {
  expect_page "$1" "$main_page" "
    until(() => document.querySelector('.updates-version')).then((e) => e.textContent)" "{\"ok\":\"v$2\"}"
}
# The quiet check 5 s after the start finds B; the popover offers it with its notes.
open_the_offer() {
  expect_page "$1: the quiet check finds $version_b" "$main_page" "
    until(() => document.querySelector('button[aria-label=\"Update available\"]'), 30000).then((b) => b.dataset.tooltip)" \
    "{\"ok\":\"Version $version_b available\"}"
  press "$update_button"
  expect_page "$1: the popover offers $version_b with its notes" "$main_page" "
    appeared('#companion-updates').then((p) => [p.querySelector('.updates-line').textContent,
      p.querySelector('.updates-notes p').textContent, p.querySelector('button.primary').textContent])" \
    "{\"ok\":[\"Version $version_b is ready.\",\"Faster champion select.\\nA clearer overlay.\",\"Update and restart\"]}"
}
# Presses the install button; the program, started by the test, ends with 0 and another one
# runs from the prefix within a minute; sets app_pid to that one.
install_and_wait_for_the_next() {
  local replaced=$app_pid
  press "$install_button"
  wait_for_exit 60
  [ "$exit_code" -eq 0 ] || fail "$1: the program ended with $exit_code for the installer"
  echo "ok: $1: the program ended with 0 for the installer"
  wait_until 60 running_from_prefix >/dev/null || fail "$1: no program was started again from $prefix"
  app_pid=$(running_from_prefix)
  [ "$app_pid" != "$replaced" ] || fail "$1: the replaced process still runs"
  wait_for_windows
}
# Ends a program the installer started (no child of the test's).
stop_relaunched() {
  kill -TERM "$app_pid"
  wait_until 30 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "$1 did not end on the system's quit"
  app_pid=
}

start_window_manager
before=$(installed_state)
version_before=$(sha256sum <"$program")

# 1. The install cannot write the prefix's bin: version A is left as it was and runs again.
mount --bind "$prefix/bin" "$prefix/bin"
mount -o remount,bind,ro "$prefix/bin"
start_program "$program"
wait_for_windows
version_shown "version A runs from the prefix" "$version_a"
open_the_offer "read-only bin"
install_and_wait_for_the_next "the failed install"
grep -q "was not installed: $prefix/bin/Corvantis cannot be written" "$work/app.log" ||
  fail "the installer did not say why it failed"
version_shown "the failed install: version A runs again from the prefix" "$version_a"
[ "$(installed_state)" = "$before" ] || fail "the failed install changed the prefix: $(diff <(echo "$before") <(installed_state))"
if compgen -G "$downloads/download-*" >/dev/null; then fail "the installer's folder was left: $(ls "$downloads")"; fi
echo "ok: the failed install left every installed file as it was and removed its folder"
open_the_offer "version A started again"
mkdir -p "$artifacts"
import -window root "$artifacts/release-update-failed.png" || echo "note: no screenshot taken"

stop_relaunched "version A started again"

# 2. With bin writable again: version B takes its place.
umount "$prefix/bin"
start_program "$program"
wait_for_windows
open_the_offer "writable bin"
install_and_wait_for_the_next "the update"
version_shown "version B runs from the prefix" "$version_b"
[ "$(readlink "/proc/$app_pid/exe")" = "$program" ] || fail "version B runs from $(readlink "/proc/$app_pid/exe")"
[ "$(sha256sum <"$program")" != "$version_before" ] || fail "the program was not replaced"
tar -xzf <(tail -c +"$(sed -n 's/^payload_offset=0*//p' "$package" | head -1)" "$package") -C "$work" bin/Corvantis
cmp -s "$work/bin/Corvantis" "$program" || fail "the installed program is not the package's"
[ "$(stat -c %a "$program")" = 755 ] || fail "the program's mode is $(stat -c %a "$program")"
desktop-file-validate "$entry" || fail "the replaced entry is not valid: $(cat "$entry")"
grep -qx "Exec=\"$program\"" "$entry" || fail "the replaced entry names $(grep '^Exec=' "$entry")"
leftovers=$(find "$prefix" -name '.*.update-*')
[ -z "$leftovers" ] || fail "staging copies were left: $leftovers"
if compgen -G "$downloads/download-*" >/dev/null; then fail "the installer's folder was left: $(ls "$downloads")"; fi
echo "ok: the program, its entry and its icons were replaced and the installer removed its folder"
expect_page "version B reads the user's preferences" "$main_page" "
  window.__CORVANTIS__.invoke('get_state').then((s) => [s.preferences.opacity, s.preferences.scale,
    s.preferences.showBuild, s.preferences.followChampion, s.preferences.championId, s.preferences.position])" \
  '{"ok":[0.82,1.1,false,false,103,"MIDDLE"]}'
now=$(python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1])), sort_keys=True))' "$preferences")
[ "$now" = "$users_preferences" ] || fail "the preferences file changed: $now; it was $users_preferences"
echo "ok: the user's preferences and the overlay's place are as they were"
press "$update_button"
expect_page "version B finds itself up to date" "$main_page" "
  until(() => document.querySelector('#companion-updates [role=status]'), 30000).then((m) => m.textContent)" \
  '{"ok":"You’re up to date."}'
import -window root "$artifacts/release-update-done.png" || echo "note: no screenshot taken"
awk '{ print $1, $2, $3 }' "$work/service.log" | grep -qx "GET /packages/corvantis-$version_b-installer 200" ||
  fail "the service never sent the package: $(cat "$work/service.log")"
stop_relaunched "version B"
echo "release update test passed"
