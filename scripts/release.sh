#!/usr/bin/env bash
# Makes a release: the program built by the `release` preset with the given settings, the
# package the updater installs (packaging/installer.sh with the installed files appended), its
# minisign signature and the manifest for the maker's service.
#
#   scripts/release.sh --key <minisign secret key> --url <https address the package is served under>
#                      [--out <folder>] [--build-dir <folder>] [--notes <file>] [--jobs N]
#                      [-D<CMake setting>=<value>]...
#
# The settings are the build's (README, "Build settings"): CORVANTIS_SERVICE_HOST,
# CORVANTIS_UPDATE_PUBKEY (which must be the public half of --key), CORVANTIS_VERSION. A key
# with a password reads it from MINISIGN_PASSWORD; one made with `minisign -G -W` needs none.
# <out> (artifacts/release by default) then holds corvantis-<version>-installer, its .minisig and
# latest.json, whose entry names <url>/corvantis-<version>-installer.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '6,8p' "$0" >&2
  exit 2
}
fail() {
  echo "release: $*" >&2
  exit 1
}

key=
url=
out=$source_dir/artifacts/release
build_dir=$source_dir/build/release
notes=
jobs=$(nproc)
settings=()
while [ "$#" -gt 0 ]; do
  case $1 in
    --key | --url | --out | --build-dir | --notes | --jobs) [ "$#" -ge 2 ] || usage ;;&
    --key) key=$2 ;;
    --url) url=${2%/} ;;
    --out) out=$2 ;;
    --build-dir) build_dir=$2 ;;
    --notes) notes=$2 ;;
    --jobs) jobs=$2 ;;
    -D?*) settings+=("$1") ;;
    *) usage ;;
  esac
  case $1 in -D*) shift ;; *) shift 2 ;; esac
done
[ -n "$key" ] && [ -n "$url" ] || usage
[ -f "$key" ] || fail "no secret key at $key"
case $url in https://?*) ;; *) fail "the program downloads only over https, not from $url" ;; esac
[ -z "$notes" ] || [ -f "$notes" ] || fail "no notes at $notes"
for tool in minisign python3 npm flock; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap.sh installs it)"
done
key=$(realpath "$key")
[ -z "$notes" ] || notes=$(realpath "$notes")
mkdir -p "$build_dir" "$out"
build_dir=$(cd "$build_dir" && pwd)
out=$(cd "$out" && pwd)

# Configured first, so that the settings in effect (defaults included) come from CMake alone.
pages=$build_dir/pages
mkdir -p "$pages"
# A setting not given is its default, not what an earlier release left in the cache.
(cd "$source_dir" && cmake --preset release -B "$build_dir" -UCORVANTIS_VERSION -UCORVANTIS_SERVICE_HOST \
  -UCORVANTIS_UPDATE_PUBKEY -DCORVANTIS_UI_DIST="$pages" "${settings[@]}") >"$build_dir/configure.log" ||
  fail "the configuration failed: $(tail -20 "$build_dir/configure.log")"
setting() { sed -n "s/^$1=//p" "$build_dir/build-settings.txt"; }
version=$(setting CORVANTIS_VERSION)
service_host=$(setting CORVANTIS_SERVICE_HOST)
pubkey=$(setting CORVANTIS_UPDATE_PUBKEY)
echo "release: Corvantis Companion $version for $service_host"

# The pages of this release, in a folder of its own: ui/dist stays the development build's.
(cd "$source_dir/ui" && flock . env CORVANTIS_SERVICE_HOST="$service_host" CORVANTIS_VERSION="$version" \
  npm run build -- --outDir "$pages" --emptyOutDir >"$build_dir/pages.log" 2>&1) ||
  fail "the pages did not build: $(tail -20 "$build_dir/pages.log")"
cmake --build "$build_dir" --target Corvantis -j "$jobs" >"$build_dir/build.log" 2>&1 ||
  fail "the build failed: $(tail -40 "$build_dir/build.log")"

# Installed as `cmake --install` lays it out, for a stand-in prefix that the installer replaces.
stage=$build_dir/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build_dir" --prefix /corvantis-install-prefix >"$build_dir/install.log" ||
  fail "the install failed: $(cat "$build_dir/install.log")"
# Made and signed in the build folder; only a package whose signature verifies reaches <out>.
name=corvantis-$version-installer
package=$build_dir/$name
bash "$source_dir/packaging/make_installer.sh" "$version" "$stage/corvantis-install-prefix" "$package"

# Signed for this version and platform, as the program requires of the trusted comment.
comment="timestamp:$(date +%s) version:$version platform:linux-x86_64"
rm -f "$package.minisig"
sign=(minisign -S -s "$key" -t "$comment" -m "$package" -x "$package.minisig")
if [ -n "${MINISIGN_PASSWORD:-}" ]; then
  printf '%s\n' "$MINISIGN_PASSWORD" | "${sign[@]}" >"$build_dir/sign.log" 2>&1
else
  "${sign[@]}" </dev/null >"$build_dir/sign.log" 2>&1
fi || fail "minisign did not sign $package: $(cat "$build_dir/sign.log")"
# The program checks the package against the key built into it: a key that is not its pair
# would make a release that no one could install.
public_line=$(printf '%s' "$pubkey" | base64 -d | sed -n 2p)
minisign -V -q -P "$public_line" -m "$package" -x "$package.minisig" ||
  fail "the signature does not verify with CORVANTIS_UPDATE_PUBKEY: --key is not its secret key"

mv -f "$package" "$out/$name"
mv -f "$package.minisig" "$out/$name.minisig"
package=$out/$name
python3 - "$out/latest.json" "$version" "$url/$name" "$(base64 -w0 "$package.minisig")" "$notes" <<'PY'
import datetime, json, os, sys
target, version, url, signature, notes = sys.argv[1:]
manifest = {"version": version}
if notes:
    with open(notes, encoding="utf-8") as f:
        manifest["notes"] = f.read().rstrip("\n")
manifest["pub_date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
manifest["platforms"] = {"linux-x86_64": {"url": url, "signature": signature}}
with open(target + ".part", "w", encoding="utf-8") as f:
    json.dump(manifest, f, indent=2, ensure_ascii=False)
    f.write("\n")
os.replace(target + ".part", target)
PY
echo "release: $package, $package.minisig and $out/latest.json"
