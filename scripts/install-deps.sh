#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the application
# need. Only missing packages are installed, so a second run returns at once.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache lld pkg-config clang-format
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-pdf-dev
  qt6-l10n-tools libgl-dev
  # libraries
  nlohmann-json3-dev libssl-dev libsecret-1-dev libicu-dev
  # the hash that tells which version of a file is on disk
  libxxhash-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev unicode-data
  # the machine load that `make check-load` runs the tests under
  stress-ng
  # the reference parser the tokenizer benchmark compares with
  libmd4c-dev
  # the table-shape reference the table-edit tests compare with
  cmark-gfm
  # a private desktop session for tests: D-Bus, the Secret Service, X
  dbus dbus-x11 gnome-keyring libsecret-tools xvfb xauth xdotool
  # the window manager that the real-pointer drag tests run under
  openbox
  # the X11 platform plugin that `make run` and the window tests start on
  qt6-qpa-plugins
  # the media back-end that plays audio and video previews
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # WebP and TIFF images inside notes
  qt6-image-formats-plugins
  # the content search program
  ripgrep
  # the reference client the streaming benchmark compares with
  curl
  # fonts the layout tests measure with
  fonts-dejavu-core fonts-noto-color-emoji
  # the validators of the desktop entry and the AppStream metadata
  desktop-file-utils appstream
  # the exFAT drive that the saving tests mount through FUSE
  exfat-fuse exfatprogs
)
# Node.js and npm run the peers that tests start (MCP servers, agents, mock
# servers); machines that ship their own Node.js keep it.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm peers that tests run, pinned by tests/package-lock.json.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -f "$here/tests/package-lock.json" ]; then
  if [ ! -d "$here/tests/node_modules" ] || [ "$here/tests/package-lock.json" -nt "$here/tests/node_modules/.package-lock.json" ]; then
    (cd "$here/tests" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
