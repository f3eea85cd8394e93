#!/usr/bin/env bash
# Installs what building, running and testing Voxelry needs on Debian 12.
# Idempotent: a machine that has everything returns in about a second.
# Must run as root when something is missing (it uses apt-get).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qtbase5-dev qtbase5-dev-tools qtbase5-private-dev libqt5opengl5-dev
  libquazip1-qt5-dev liblua5.3-dev zlib1g-dev libdeflate-dev
  xvfb xauth libgl1-mesa-dri libxcb1-dev
  fonts-lato fonts-dejavu-core
  locales dpkg-dev python3 libbenchmark-dev
  clang libclang-rt-14-dev
  exfat-fuse exfatprogs btrfs-progs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Name sorting in the tests relies on a UTF-8 English locale.
if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  echo "setup: generating en_US.UTF-8"
  if [ -f /etc/locale.gen ]; then
    as_root sed -i 's/^# *\(en_US.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi

# Extra steps of individual components (for example the patched key-value store).
for step in "$here"/setup.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step"
done
