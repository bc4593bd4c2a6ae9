# Makes the Wine prefix that the tests over the Windows stand-in game copy, once per build
# folder: wineboot takes tens of seconds. A prefix of the installed Wine's version is kept.
# Usage: wine_prefix.sh <prefix folder>
set -euo pipefail
prefix=$1
stamp=$prefix.version
version=$(wine --version)
if [ -d "$prefix" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$version" ]; then
  echo "the prefix of $version is there"
  exit 0
fi
# In namespaces of its own: no display (nothing is shown), and a wineserver left behind ends
# with the namespace.
if [ -z "${CORVANTIS_OWN_PROCESSES:-}" ]; then
  export CORVANTIS_OWN_PROCESSES=1
  exec unshare --pid --fork --mount-proc --net bash "$0" "$@"
fi
rm -rf "$prefix" "$prefix.new" "$stamp"
export WINEPREFIX=$prefix.new WINEARCH=win64 WINEDEBUG=-all
# Without Mono and Gecko, so that wineboot offers no download.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
start=$SECONDS
wineboot --init
wineserver --wait
mv "$prefix.new" "$prefix"
echo "$version" >"$stamp"
echo "made the prefix of $version in $((SECONDS - start)) s"
