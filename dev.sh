#!/usr/bin/env bash
# Set-up, build and run for a Debian 12 machine.
#   bash dev.sh run    install what is missing, build, open the window
#   bash dev.sh test   install what is missing, build, run every test (non-zero on any failure)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

mode=${1:-}
case "$mode" in
  run | test) ;;
  *)
    echo "usage: bash dev.sh run|test" >&2
    exit 2
    ;;
esac

packages=(
  g++ cmake make pkg-config git
  qt6-base-dev fonts-dejavu-core
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils xclip imagemagick xauth
  dbus at-spi2-core python3-pyatspi
  locales
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# The locale tests switch to a comma-decimal locale; generate it once.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"

if [ "$mode" = run ]; then
  exec ./build/lobeview
fi

ctest --test-dir build --output-on-failure -j "$jobs"
