#!/usr/bin/env bash
# Installs the Debian packages a profile needs, only those that are missing.
#   scripts/install-deps.sh build   compiler, CMake, Ninja, libpng, GoogleTest, Qt 6 Widgets, its Japanese texts and a Japanese font
#   scripts/install-deps.sh check   build + the independent tools and photographs the tests compare with, clang
#   scripts/install-deps.sh bench   check + the peers (libjpeg-turbo's TurboJPEG among them) and photographs of the benchmarks
set -euo pipefail
profile=${1:-build}

pkgs=(build-essential cmake ninja-build pkg-config libpng-dev zlib1g-dev libdeflate-dev libgtest-dev
      qt6-base-dev qt6-svg-dev libqt6svg6 qt6-translations-l10n fonts-ipafont-gothic)
if [[ $profile == check || $profile == bench ]]; then
  # mate-backgrounds: real photographs for the tests that compare the threaded
  # engine with the sequential one.
  pkgs+=(imagemagick libjpeg-turbo-progs gifsicle pngcheck clang libclang-rt-14-dev clang-format
         mate-backgrounds)
fi
if [[ $profile == bench ]]; then
  pkgs+=(pngquant hyperfine time gnome-backgrounds xvfb xauth libturbojpeg0-dev)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null; then sudo=(sudo); else
    echo "missing packages: ${missing[*]} (run as root or install sudo)" >&2; exit 1
  fi
fi
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
