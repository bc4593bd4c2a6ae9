#!/usr/bin/env bash
# Puts an update package together: packaging/installer.sh with the version, followed by the
# files of an installed prefix as a gzip-compressed tar archive.
#
#   packaging/make_installer.sh <version> <installed prefix folder> <package>
#
# The files are those `cmake --install` lays out for the prefix /corvantis-install-prefix, which
# the desktop entry names; the installer writes the real prefix in its place.
set -euo pipefail
[ "$#" -eq 3 ] || { sed -n '5p' "$0" >&2; exit 2; }
version=$1 files=$2 package=$3
here=$(cd "$(dirname "$0")" && pwd)
# The version goes into the script: only a semantic version's characters.
[[ $version =~ ^[0-9A-Za-z.+-]+$ ]] || { echo "make_installer: no version: $version" >&2; exit 1; }
[ -d "$files/bin" ] && [ -d "$files/share" ] || { echo "make_installer: no installed files in $files" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)}
# The header with the byte at which the archive starts, written at a fixed width so that
# writing it does not move the archive.
header=$(sed -e "s/@VERSION@/$version/" -e 's/@PAYLOAD_OFFSET@/0000000000/' "$here/installer.sh")
offset=$(printf '%010d' $(($(printf '%s\n' "$header" | wc -c) + 1)))
{
  printf '%s\n' "$header" | sed "s/^payload_offset=0000000000\$/payload_offset=$offset/"
  tar -C "$files" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - bin share | gzip -n -9
} >"$package.part"
[ "$(tail -c +"$offset" "$package.part" | head -c 2 | od -An -tx1 | tr -d ' ')" = 1f8b ] ||
  { rm -f "$package.part"; echo "make_installer: the archive does not start at byte $offset" >&2; exit 1; }
chmod 0755 "$package.part"
mv -f "$package.part" "$package"
