# The update installer (packaging/installer.sh, put together by packaging/make_installer.sh) on
# an installed prefix of stand-ins: version A's program is a copy of bash (so the process that
# runs it is named after the program's file, and each start of it is logged through BASH_ENV),
# version B's a script that logs its start. Each case runs the package as the program starts it
# and checks what the prefix, the log and the package's folder hold afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
make_installer=$here/../../packaging/make_installer.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
app_id=com.corvantis.companion
entry=share/applications/$app_id.desktop
icon=share/icons/hicolor/16x16/apps/$app_id.png
export TEST_LOG=$work/log
printf 'echo "started A" >>"$TEST_LOG"\n' >"$work/started-a.sh"

# Version B as `cmake --install` lays it out for the stand-in prefix.
files=$work/files
mkdir -p "$files/bin" "$files/${entry%/*}" "$files/${icon%/*}"
printf '#!/bin/sh\necho "started B" >>"$TEST_LOG"\n' >"$files/bin/Corvantis"
chmod 0755 "$files/bin/Corvantis"
printf '[Desktop Entry]\nName=Corvantis Companion\nExec="/corvantis-install-prefix/bin/Corvantis"\nTryExec=/corvantis-install-prefix/bin/Corvantis\n' >"$files/$entry"
echo "icon B" >"$files/$icon"
bash "$make_installer" 0.1.5 "$files" "$work/package" || fail "no package was made"

# fresh_case <name>: version A at a prefix with a space and a quote in its path, and the package
# alone in a folder of its own, as a download leaves it; sets prefix and package.
fresh_case() {
  rm -rf "$work/case" "$TEST_LOG"
  prefix="$work/case/my games/it's here"
  mkdir -p "$prefix/bin" "$prefix/${entry%/*}" "$prefix/${icon%/*}" "$work/case/download"
  cp "$(command -v bash)" "$prefix/bin/Corvantis"
  printf '[Desktop Entry]\nName=Corvantis Companion A\n' >"$prefix/$entry"
  echo "icon A" >"$prefix/$icon"
  package=$work/case/download/package
  cp "$work/package" "$package"
  echo "-- $1"
}
# Version A running until it is told to end, or for a second.
start_a() {
  BASH_ENV=$work/started-a.sh "$prefix/bin/Corvantis" -c 'sleep 1; echo "A ended" >>"$TEST_LOG"' &
  a_pid=$!
  until grep -qs "started A" "$TEST_LOG"; do sleep 0.05; done
}
# run_installer [env ...]: runs the package as the program does; sets status.
run_installer() {
  status=0
  env "$@" BASH_ENV="$work/started-a.sh" "$package" --passive --replace "$a_pid" --relaunch \
    2>"$work/installer.err" || status=$?
  wait "$a_pid" 2>/dev/null || true
}
expect_log() {
  local deadline=$((SECONDS + 20))
  until [ "$(cat "$TEST_LOG" 2>/dev/null)" = "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the log holds $(cat "$TEST_LOG" 2>/dev/null), not $1"
    sleep 0.05
  done
}
# The prefix's files with their modes and contents.
prefix_state() { (cd "$prefix" && find . -type f -printf '%p %m ' -exec sha256sum {} \; | sort); }
nothing_left() {
  local leftovers
  leftovers=$(find "$work/case" -name '.*.update-*')
  [ -z "$leftovers" ] || fail "$1: staging copies were left: $leftovers"
  [ ! -e "$package" ] && [ ! -e "${package%/*}" ] || fail "$1: the package or its folder is still there"
}

# 1. The update, with the program's file named by the program and, as when started by hand,
# read from the running process.
for named in yes no; do
  fresh_case "an update (the program's file named: $named)"
  start_a
  if [ "$named" = yes ]; then
    run_installer CORVANTIS_REPLACED_PROGRAM="$prefix/bin/Corvantis"
  else
    run_installer -u CORVANTIS_REPLACED_PROGRAM
  fi
  [ "$status" -eq 0 ] || fail "the installer ended with $status: $(cat "$work/installer.err")"
  expect_log $'started A\nA ended\nstarted B'
  cmp -s "$prefix/bin/Corvantis" "$files/bin/Corvantis" || fail "the program was not replaced"
  [ "$(cat "$prefix/$icon")" = "icon B" ] || fail "the icon was not replaced"
  [ "$(stat -c %a "$prefix/bin/Corvantis") $(stat -c %a "$prefix/$entry")" = "755 644" ] ||
    fail "the modes are $(stat -c %a "$prefix/bin/Corvantis") and $(stat -c %a "$prefix/$entry")"
  grep -qxF "Exec=\"$prefix/bin/Corvantis\"" "$prefix/$entry" && grep -qxF "TryExec=$prefix/bin/Corvantis" "$prefix/$entry" ||
    fail "the entry does not name the prefix: $(cat "$prefix/$entry")"
  grep -q "installed" "$work/installer.err" || fail "no progress was shown: $(cat "$work/installer.err")"
  nothing_left "the update"
  echo "ok: it waited for A, replaced its files at the prefix, started B and removed itself"
done

# 2. Installs that cannot complete leave A as it was and start it again.
for failure in "a folder in the way" "a damaged archive"; do
  fresh_case "$failure"
  if [ "$failure" = "a folder in the way" ]; then
    rm "$prefix/$icon"
    mkdir "$prefix/$icon"
    said="a folder is in the way of $prefix/$icon"
  else
    truncate -s -200 "$package"
    said="the package's archive cannot be read"
  fi
  before=$(prefix_state)
  start_a
  run_installer CORVANTIS_REPLACED_PROGRAM="$prefix/bin/Corvantis"
  [ "$status" -eq 1 ] || fail "$failure: the installer ended with $status"
  grep -qF -- "was not installed: $said" "$work/installer.err" || fail "$failure: it said $(cat "$work/installer.err")"
  expect_log $'started A\nA ended\nstarted A'
  [ "$(prefix_state)" = "$before" ] || fail "$failure: the prefix changed: $(diff <(echo "$before") <(prefix_state))"
  nothing_left "$failure"
  echo "ok: $failure: A was left as it was and started again"
done

# 3. What it is not meant for: refused at once, nothing touched, nothing started, the package kept.
fresh_case "refused starts"
start_a
kill "$a_pid"
wait "$a_pid" 2>/dev/null || true
before=$(prefix_state)
while IFS='|' read -r name arguments said; do
  read -ra argv <<<"$arguments"
  status=0
  env BASH_ENV="$work/started-a.sh" CORVANTIS_REPLACED_PROGRAM="$prefix/bin/Corvantis" "$package" "${argv[@]}" \
    2>"$work/installer.err" || status=$?
  [ "$status" -eq 1 ] || fail "$name: the installer ended with $status"
  grep -qF -- "$said" "$work/installer.err" || fail "$name: it said $(cat "$work/installer.err")"
  [ -f "$package" ] || fail "$name: the package was removed"
done <<EOF
no process to replace|--passive --relaunch|--replace needs the running program's process id
a process id that is no number|--passive --replace 12x --relaunch|--replace needs the running program's process id
process id 0|--passive --replace 0 --relaunch|--replace needs the running program's process id
an unknown argument|--passive --replace 1 --quiet|unknown argument: --quiet
EOF
status=0
env -u CORVANTIS_REPLACED_PROGRAM "$package" --passive --replace "$$" --relaunch 2>"$work/installer.err" || status=$?
[ "$status" -eq 1 ] && grep -qF "process $$ is not Corvantis" "$work/installer.err" ||
  fail "another program's process: $status, $(cat "$work/installer.err")"
[ "$(prefix_state)" = "$before" ] && [ "$(cat "$TEST_LOG")" = "started A" ] || fail "a refused start touched the prefix or started a program"
echo "ok: refused starts touch nothing"
echo "installer test passed"
