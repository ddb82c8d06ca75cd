#!/usr/bin/env bash
# Installs the Debian packages the tree needs. Quiet and quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcdio-utils xorriso
  clang-16 libclang-rt-16-dev lld
  nlohmann-json3-dev libssl-dev zlib1g-dev libdeflate-dev libspng-dev libbrotli-dev libcurl4-openssl-dev libsodium-dev minisign
  libboost-dev libfmt-dev libeigen3-dev
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  libwebkit2gtk-4.1-dev libx11-dev xvfb xauth xdotool imagemagick
  chromium
  libjs-text-encoding protobuf-compiler
  assimp-utils pngcheck python3-pil libarchive-zip-perl admesh
  libavformat-dev libavcodec-dev libswresample-dev ffmpeg midicsv
  libsdl2-dev
  glslc spirv-tools libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers x11-apps
  libimgui-dev fonts-inter python3-fonttools
  python3 jq libxml2-utils luajit curl
)

# The pages build with Node.js and npm; a Node.js from another source that
# brings its own npm serves as well (its package conflicts with Debian's npm).
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "run as root to install the packages above" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
