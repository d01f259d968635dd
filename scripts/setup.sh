#!/usr/bin/env bash
# Installs every Debian package that Qel's build, programs and tests need,
# then fetches the Debian source packages of Lua and Dear ImGui that the web
# player is compiled from. Quiet and quick when everything is already there.
# Options: --with-zenity also installs the desktop dialog tool (large; the
# tests use a stub instead); --web-sources DIR names the folder for the
# source packages (default: build/web-sources).
set -euo pipefail
cd "$(dirname "$0")/.."

with_zenity=0
web_sources="build/web-sources"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --with-zenity) with_zenity=1 ;;
    --web-sources) web_sources="$2"; shift ;;
    *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

packages=(
  build-essential cmake pkg-config python3 python3-glad
  libglfw3-dev libx11-dev libxrandr-dev libgl1-mesa-dri libgl-dev libglm-dev libstb-dev
  nlohmann-json3-dev liblua5.4-dev libimgui-dev
  libopenal-dev libsndfile1-dev libassimp-dev libzstd-dev
  fonts-roboto-unhinted xdg-utils xdg-user-dirs
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool xclip
  emscripten chromium dpkg-dev
)
if [[ $with_zenity -eq 1 ]]; then
  packages+=(zenity)
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- Web player sources ------------------------------------------------------
# The same source versions as the installed desktop libraries, fetched through
# a private apt configuration (own source list, lists and cache under
# $web_sources) so the machine's apt settings stay untouched.

# The Debian archive this machine already uses (not its security archive).
debian_archive() {
  local uri
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' |
        grep -E '/debian/?$' | head -n 1 || true)
  if [[ -z "$uri" ]]; then
    uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
          awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; break } }' |
          grep -E '/debian/?$' | head -n 1 || true)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

# source-package unpack-folder binary-package: unpacks the source of the
# installed binary's version into $web_sources/<unpack-folder>.
fetch_source() {
  local src=$1 folder=$2 binary=$3 version
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  local stamp="$web_sources/$folder/.qel-version"
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$version" ]]; then return; fi
  echo "Fetching the source of $src $version for the web player"
  local apt_dir="$web_sources/apt"
  . /etc/os-release
  local archive
  archive=$(debian_archive)
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$web_sources/download"
  {
    for suite in "$VERSION_CODENAME" "$VERSION_CODENAME-updates"; do
      echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main"
    done
  } > "$apt_dir/sources.list"
  local apt_opts=(
    -o "Dir::Etc::SourceList=$(realpath "$apt_dir/sources.list")" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$(realpath "$apt_dir/lists")" -o "Dir::Cache=$(realpath "$apt_dir/cache")"
    -o APT::Sandbox::User=root -qq)
  if [[ ! -f "$apt_dir/updated" ]]; then
    apt-get "${apt_opts[@]}" update
    touch "$apt_dir/updated"
  fi
  (cd "$web_sources/download" && apt-get "${apt_opts[@]}" source --download-only "$src=$version")
  rm -rf "$web_sources/$folder"
  local dsc
  dsc=$(ls "$web_sources/download/${src}_${version#*:}.dsc")
  dpkg-source -q -x "$dsc" "$web_sources/$folder" >/dev/null
  echo "$version" > "$stamp"
}

fetch_source lua5.4 lua liblua5.4-dev
fetch_source imgui imgui libimgui-dev
