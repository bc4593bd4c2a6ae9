# The program as `cmake --install` lays it out: staged under DESTDIR for the configured prefix,
# and installed to a prefix of its own with --prefix. The desktop entry is valid, is named by the
# application identifier and starts the installed program; the icons are in the hicolor sizes.
# Started from its entry with the source and build folders hidden, the installed program shows
# both windows with their pages and the windows' class matches the entry.
source "$(dirname "$0")/lib.sh"

app_id=com.corvantis.companion
source_dir=$(cd "$here/../.." && pwd)
configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
[ -n "$configured_prefix" ] || fail "no install prefix in $build_dir/CMakeCache.txt"
installed_files=(
  bin/Corvantis
  share/applications/$app_id.desktop
  share/icons/hicolor/scalable/apps/$app_id.svg
)
sizes=(16 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do installed_files+=("share/icons/hicolor/${size}x$size/apps/$app_id.png"); done

# entry_value <entry> <key>: the key's value in the entry's main group.
entry_value() { sed -n "/^\[Desktop Entry\]/,/^\[/ s/^$2=//p" "$1"; }

# check_install <root> <prefix>: the files under <root> are exactly those expected, the entry is
# valid and its Exec names the program at <prefix>.
check_install() {
  local root=$1 prefix=$2 entry
  local expected actual
  expected=$(printf '%s\n' "${installed_files[@]}" | sort)
  actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
  [ "$actual" = "$expected" ] || fail "installed under $root: $actual; expected $expected"
  [ -x "$root/bin/Corvantis" ] || fail "the installed program is not executable"
  entry=$root/share/applications/$app_id.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry: $(cat "$entry")"
  [ "$(entry_value "$entry" Exec)" = "\"$prefix/bin/Corvantis\"" ] || fail "Exec is $(entry_value "$entry" Exec)"
  [ "$(entry_value "$entry" TryExec)" = "$prefix/bin/Corvantis" ] || fail "TryExec is $(entry_value "$entry" TryExec)"
  [ "$(entry_value "$entry" Name)" = "Corvantis Companion" ] || fail "Name is $(entry_value "$entry" Name)"
  [ "$(entry_value "$entry" Icon)" = "$app_id" ] || fail "Icon is $(entry_value "$entry" Icon)"
  [ "$(entry_value "$entry" Type)" = "Application" ] || fail "Type is $(entry_value "$entry" Type)"
  [ "$(entry_value "$entry" Categories)" = "Game;" ] || fail "Categories is $(entry_value "$entry" Categories)"
  python3 - "$root/share/icons/hicolor" "${sizes[@]}" <<'PY' || fail "the icons are not the sizes their folders say"
import struct, sys
theme, sizes = sys.argv[1], sys.argv[2:]
for size in sizes:
    with open(f"{theme}/{size}x{size}/apps/com.corvantis.companion.png", "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", size
    assert struct.unpack(">II", head[16:24]) == (int(size), int(size)), (size, struct.unpack(">II", head[16:24]))
with open(f"{theme}/scalable/apps/com.corvantis.companion.svg") as f:
    assert f.read().startswith("<svg"), "the scalable icon is no SVG"
PY
  # Nothing points back into the build: no run path, no folder of the build or the sources.
  if readelf -d "$root/bin/Corvantis" | grep -q 'RPATH\|RUNPATH'; then
    fail "the installed program has a run path: $(readelf -d "$root/bin/Corvantis" | grep 'RPATH\|RUNPATH')"
  fi
  echo "ok: installed under $root for $prefix"
}

DESTDIR=$work/stage cmake --install "$build_dir" >"$work/install-staged.log" ||
  fail "the staged install failed: $(cat "$work/install-staged.log")"
check_install "$work/stage$configured_prefix" "$configured_prefix"
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" ||
  fail "the install failed: $(cat "$work/install.log")"
check_install "$prefix" "$prefix"

# Started as a menu starts it: the entry's Exec, split as the desktop entry format says (no field
# codes here), in a mount namespace of its own where the sources and the build are empty folders.
entry=$prefix/share/applications/$app_id.desktop
mapfile -t command < <(python3 -c 'import shlex, sys; print(*shlex.split(sys.argv[1]), sep="\n")' "$(entry_value "$entry" Exec)")
hidden=("$source_dir")
case "$(cd "$build_dir" && pwd)/" in "$source_dir"/*) ;; *) hidden+=("$(cd "$build_dir" && pwd)") ;; esac
start_window_manager
cd "$work"
if unshare --mount true 2>/dev/null; then
  unshare --mount bash -c 'for d in "${@:2}"; do mount -t tmpfs none "$d"; done; exec "$1"' \
    _ "${command[0]}" "${hidden[@]}" >"$work/app.log" 2>&1 &
  app_pid=$!
else
  echo "note: no mount namespace of its own; the sources stay in reach of the installed program" >&2
  "${command[@]}" >"$work/app.log" 2>&1 &
  app_pid=$!
fi
wait_for_windows
[ "$(readlink "/proc/$app_pid/exe")" = "$prefix/bin/Corvantis" ] || fail "the program running is $(readlink "/proc/$app_pid/exe")"
for window in "$main" "$overlay"; do
  xprop -id "$window" WM_CLASS | grep -q "\"$(entry_value "$entry" StartupWMClass)\"$" ||
    fail "the window's class is $(xprop -id "$window" WM_CLASS), the entry's StartupWMClass $(entry_value "$entry" StartupWMClass)"
done
icon=$(xprop -id "$main" _NET_WM_ICON)
grep -q "Icon (32 x 32)" <<<"$icon" || fail "the main window has no 32 x 32 icon: $(head -c 200 <<<"$icon")"
echo "ok: the installed program shows both windows, of the entry's class, with the icon"
expect_page "the installed program's main page is drawn and reads the state" "$main_page" "
  until(() => document.querySelector('#root')?.children.length > 0)
    .then(() => window.__CORVANTIS__.invoke('get_state')).then((s) => [typeof s.revision, s.client.connected])" \
  '{"ok":["number",false]}'
expect_page "the installed program's overlay page reads the state" "$overlay_page" \
  "window.__CORVANTIS__.invoke('get_state').then((s) => typeof s.revision)" '{"ok":"number"}'
sleep 2
mkdir -p "$artifacts"
import -window root "$artifacts/installed-program.png" || echo "note: no screenshot taken"
kill -TERM "$app_pid"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the installed program ended with $exit_code on the system's quit"
echo "installed program test passed"
