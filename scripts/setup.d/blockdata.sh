#!/usr/bin/env bash
# Fetches the open block, biome and item tables that the block database
# generator reads (tools/blockdb/), from the npm registry, pinned by version
# and integrity, into a cache outside the build tree:
#   ${VXL_CACHE_DIR:-~/.cache/voxelry}/minecraft-data-<version>.tgz  (the package)
#   ${VXL_CACHE_DIR:-~/.cache/voxelry}/minecraft-data-<version>/     (the files read)
# A cached package whose integrity matches is used without asking the
# registry, so that re-runs work offline. Without a usable cache and with a
# failed fetch the script stops: the build needs these tables.
set -euo pipefail

name="minecraft-data"
version="3.119.0"
integrity="sha512-RElo0o2RooEzpeQO+QEHzTmHVTgOdbbomGQYBmWIaU1pupEmAItQb+LpJyL2EDXmpKicOU4swtBVzwIWae5l5g=="

cache="${VXL_CACHE_DIR:-$HOME/.cache/voxelry}"
tgz="$cache/$name-$version.tgz"
dest="$cache/$name-$version"
stamp="$dest/.voxelry-stamp"

# The files the generator reads, relative to the package's data folder.
files=(
  dataPaths.json
  pc/common/protocolVersions.json
  pc/1.13.2/blocks.json pc/1.14.4/blocks.json pc/1.15.2/blocks.json pc/1.16.2/blocks.json
  pc/1.17/blocks.json pc/1.18/blocks.json pc/1.19.2/blocks.json pc/1.20.4/blocks.json
  pc/1.20.5/blocks.json pc/1.20.5/blockCollisionShapes.json pc/1.20.5/biomes.json pc/1.20.5/items.json
  pc/1.20.5/tints.json pc/1.17/biomes.json
  bedrock/1.20.71/blockStates.json bedrock/1.20.71/blocks.json
  bedrock/1.20.71/blocksJ2B.json bedrock/1.20.71/blocksB2J.json bedrock/1.20.71/items.json
  bedrock/1.20.0/biomes.json
  bedrock/1.16.201/blockStates.json bedrock/1.16.210/blockStates.json bedrock/1.17.40/blockStates.json
  bedrock/1.19.20/blockStates.json bedrock/1.20.80/blockStates.json
  bedrock/1.16.201/items.json bedrock/1.16.220/items.json bedrock/1.17.40/items.json bedrock/1.18.0/items.json
  bedrock/1.19.20/items.json bedrock/1.20.80/items.json
  pc/1.12/entities.json pc/1.13.2/entities.json pc/1.14.4/entities.json pc/1.15.2/entities.json
  pc/1.16.2/entities.json pc/1.17/entities.json pc/1.18/entities.json pc/1.19/entities.json
  pc/1.19.4/entities.json pc/1.20/entities.json pc/1.20.3/entities.json pc/1.20.5/entities.json
  bedrock/1.19.1/entities.json bedrock/1.21.0/entities.json
  pc/common/legacy.json pc/1.8/blocks.json pc/1.9/blocks.json bedrock/common/legacy.json
  pc/1.8/items.json pc/1.9/items.json pc/1.12/items.json pc/1.13.2/items.json pc/1.14.4/items.json pc/1.15.2/items.json pc/1.16.2/items.json
  pc/1.17/items.json pc/1.18/items.json pc/1.19.2/items.json bedrock/1.0/items.json
)

want_stamp="$name $version $integrity ${files[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ]; then
  exit 0
fi

# npm's integrity text of a file: the algorithm, then the base64 digest.
integrity_of() {
  python3 -c '
import base64, hashlib, sys
print("sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode(), end="")' "$1"
}

mkdir -p "$cache"
if [ ! -f "$tgz" ] || [ "$(integrity_of "$tgz")" != "$integrity" ]; then
  if ! command -v npm >/dev/null; then
    echo "blockdata: installing npm"
    if [ "$(id -u)" -eq 0 ]; then
      apt-get install -y -qq --no-install-recommends npm >/dev/null
    else
      sudo apt-get install -y -qq --no-install-recommends npm >/dev/null
    fi
  fi
  work="$(mktemp -d "${TMPDIR:-/tmp}/vxl-blockdata.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  echo "blockdata: fetching $name@$version"
  if ! (cd "$work" && npm pack --silent "$name@$version" >/dev/null 2>"$work/npm.log"); then
    cat "$work/npm.log" >&2 || true
    echo "blockdata: could not fetch $name@$version from the npm registry, and $tgz is not a usable copy" >&2
    exit 1
  fi
  if [ "$(integrity_of "$work/$name-$version.tgz")" != "$integrity" ]; then
    echo "blockdata: $name@$version from the registry does not have the expected integrity" >&2
    exit 1
  fi
  mv "$work/$name-$version.tgz" "$tgz"
fi

rm -rf "$dest.tmp"
mkdir -p "$dest.tmp"
members=(package/package.json)
for f in "${files[@]}"; do members+=("package/minecraft-data/data/$f"); done
tar -xzf "$tgz" -C "$dest.tmp" "${members[@]}"
mkdir -p "$dest.tmp/data"
mv "$dest.tmp/package/minecraft-data/data/"* "$dest.tmp/data/"
mv "$dest.tmp/package/package.json" "$dest.tmp/package.json"
rm -rf "$dest.tmp/package"
echo "$want_stamp" >"$dest.tmp/.voxelry-stamp"
rm -rf "$dest"
mv "$dest.tmp" "$dest"
echo "blockdata: $name@$version ready in $dest"
