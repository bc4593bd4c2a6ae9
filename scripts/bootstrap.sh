#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine. Safe to run again:
# packages already present are skipped, npm installs only when the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxext-dev libxi-dev libxcb1-dev libdbusmenu-glib-dev
  libasio-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libsodium-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth openbox xfwm4 fluxbox icewm i3-wm picom xdotool x11-utils imagemagick dbus-x11 dbus-daemon libglib2.0-bin xcompmgr
  weston xwayland mutter
  kwin-x11 kwin-wayland muffin cinnamon-settings-daemon marco mate-settings-daemon-common sway
  gnome-shell cinnamon x11-xserver-utils
  python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0
  chromium
  openssl procps python3 iproute2 util-linux
  desktop-file-utils stress-ng minisign
  wine wine64 gcc-mingw-w64-x86-64-win32
  linux-perf
  plasma-workspace plasma-desktop
)

missing=()
# The machine's own Node.js (which brings npm) is kept; Debian's is used only where none exists.
command -v npm >/dev/null || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  # A new machine's own package jobs may hold the lock for a while at first.
  apt=($sudo_cmd apt-get -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update -q
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# Node packages for the pages; a stamp keeps repeated runs fast.
if [ -f ui/package.json ]; then
  stamp=ui/node_modules/.bootstrap-stamp
  sum=$(cat ui/package.json ui/package-lock.json 2>/dev/null | sha256sum | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sum" ]; then
    (cd ui && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
    echo "$sum" >"$stamp"
  fi
fi
