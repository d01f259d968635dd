#!/usr/bin/env bash
# Installs every Debian package that Qel's build, programs and tests need.
# Quiet and quick when everything is already there. Pass --with-zenity to
# also install the desktop dialog tool (large; the tests use a stub instead).
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3 python3-glad
  libglfw3-dev libgl1-mesa-dri libgl-dev libglm-dev libstb-dev
  nlohmann-json3-dev liblua5.4-dev libimgui-dev
  libopenal-dev libsndfile1-dev libassimp-dev
  fonts-roboto-unhinted xdg-utils xdg-user-dirs
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool
)
if [[ "${1:-}" == "--with-zenity" ]]; then
  packages+=(zenity)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
