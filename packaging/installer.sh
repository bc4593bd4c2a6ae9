#!/bin/sh
# The update package of Corvantis Companion for Linux x86-64: this script with the installed
# files appended as a gzip-compressed tar archive (scripts/release.sh puts them together).
#
#   <package> --passive --replace <pid> [--relaunch]
#
# Waits until process <pid>, the running program, has ended; replaces the program, its desktop
# entry and its icons at the prefix that program runs from; starts it again (--relaunch, also
# after a failed install, so the user is not left without it); then removes itself and its
# folder. --passive writes its progress to standard error; the installer never asks anything.
set -eu

# Filled in by the release step; the offset keeps its width.
version=@VERSION@
payload_offset=@PAYLOAD_OFFSET@
# The prefix the archive's desktop entry names in place of the real one.
placeholder=/corvantis-install-prefix
program=Corvantis

passive=0
relaunch=0
pid=
progress() { [ "$passive" = 0 ] || printf 'Corvantis Companion %s: %s\n' "$version" "$*" >&2; }
refuse() {
  printf 'Corvantis Companion %s was not installed: %s\n' "$version" "$*" >&2
  exit 1
}

while [ "$#" -gt 0 ]; do
  case $1 in
    --passive) passive=1 ;;
    --relaunch) relaunch=1 ;;
    --replace)
      [ "$#" -ge 2 ] || refuse "--replace needs a process id"
      pid=$2
      shift
      ;;
    *) refuse "unknown argument: $1" ;;
  esac
  shift
done
case $pid in
  '' | 0* | *[!0-9]*) refuse "--replace needs the running program's process id" ;;
esac

# The prefix is where the running program was started from: the install that is replaced is
# the one the user has, wherever `cmake --install` put it. The program names its file in the
# environment it hands over, since it may end before this line runs; started by hand, the
# installer reads it from the process, which then still runs.
exe=${CORVANTIS_REPLACED_PROGRAM:-}
[ -n "$exe" ] || exe=$(readlink "/proc/$pid/exe") || refuse "process $pid is not running"
case $exe in
  *' (deleted)') refuse "the running program's file has been removed ($exe)" ;;
  */bin/"$program") prefix=${exe%/bin/"$program"} ;;
  *) refuse "process $pid is not $program ($exe)" ;;
esac
newline='
'
case $prefix in *"$newline"*) refuse "the prefix has a line break in it" ;; esac

package=$(readlink -f "$0")
folder=${package%/*}
work=$(mktemp -d "${TMPDIR:-/tmp}/corvantis-update.XXXXXX")
staging=0
# Where a file is copied next to its target before it is renamed over it.
copy_of() { printf '%s/.%s.update-%s' "${1%/*}" "${1##*/}" "$$"; }
# Whatever happens from here, nothing staged stays behind and the package goes.
finish() {
  status=$?
  if [ "$staging" = 1 ]; then
    while IFS= read -r file; do rm -f "$(copy_of "$prefix/${file#./}")"; done <"$work/list"
  fi
  rm -rf "$work"
  rm -f "$package"
  rmdir "$folder" 2>/dev/null || true
  exit "$status"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM

# Started again from the prefix, in a session of its own, with this process's environment
# (the program's, which started the installer).
start_program() {
  [ "$relaunch" = 1 ] || return 0
  progress "starting $prefix/bin/$program"
  (cd / && unset CORVANTIS_REPLACED_PROGRAM && setsid -f "$prefix/bin/$program" </dev/null) || printf 'Corvantis Companion could not be started again\n' >&2
}
give_up() {
  printf 'Corvantis Companion %s was not installed: %s\n' "$version" "$*" >&2
  start_program
  exit 1
}

progress "waiting for the program (process $pid) to end"
# The same process while the pid still names this program: not a zombie, not a new process.
waited=0
while [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ]; do
  [ "$waited" -lt 600 ] || refuse "the program (process $pid) did not end within a minute"
  sleep 0.1
  waited=$((waited + 1))
done

progress "unpacking"
mkdir "$work/files"
tail -c +"$payload_offset" "$package" | tar -xzf - -C "$work/files" --no-same-owner ||
  give_up "the package's archive cannot be read"
entry=share/applications/com.corvantis.companion.desktop
[ -f "$work/files/bin/$program" ] && [ -f "$work/files/$entry" ] ||
  give_up "the package holds no program or no desktop entry"
# The entry names the program by its full path at the prefix.
PREFIX=$prefix PLACEHOLDER=$placeholder awk '{
    line = $0; out = ""
    while ((at = index(line, ENVIRON["PLACEHOLDER"])) > 0) {
      out = out substr(line, 1, at - 1) ENVIRON["PREFIX"]
      line = substr(line, at + length(ENVIRON["PLACEHOLDER"]))
    }
    print out line
  }' "$work/files/$entry" >"$work/entry" || give_up "the desktop entry cannot be written"
cat "$work/entry" >"$work/files/$entry"

# Every file is first copied next to its target, so a failure (a folder that cannot be written,
# a full disk) leaves the installed version as it was; then each is renamed over its target,
# the program last.
progress "copying the files to $prefix"
(cd "$work/files" && find . -type f ! -path ./bin/"$program" | sort && echo ./bin/"$program") >"$work/list"
staging=1
while IFS= read -r file; do
  file=${file#./}
  target=$prefix/$file
  mode=0644
  case $file in bin/*) mode=0755 ;; esac
  copy=$(copy_of "$target")
  mkdir -p "${target%/*}" 2>/dev/null || give_up "${target%/*} cannot be made"
  [ ! -d "$target" ] || give_up "a folder is in the way of $target"
  install -m "$mode" "$work/files/$file" "$copy" 2>/dev/null && sync -- "$copy" ||
    give_up "$target cannot be written"
done <"$work/list"

progress "replacing the installed files"
while IFS= read -r file; do
  file=${file#./}
  target=$prefix/$file
  mv -fT "$(copy_of "$target")" "$target" || give_up "$target cannot be replaced"
done <"$work/list"
staging=0
progress "installed"
start_program
exit 0
