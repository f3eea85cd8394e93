#!/usr/bin/env bash
# Fetches Debian's leveldb 1.23 source package, applies Debian's own patches
# and then ours (third_party/leveldb/voxelry.patch), and unpacks the result
# into third_party/leveldb/src/ (git-ignored), which the build compiles.
#
# The package is fetched with `apt-get source` through a private apt
# configuration in a temporary folder: its deb-src entries are derived at run
# time from the machine's own deb entries, and the machine's apt
# configuration and package lists are left as they were.
#
# Idempotent: when src/ holds a tree made from the current patch (the stamp
# file records the patch's hash) it returns at once. A changed patch
# re-extracts from the downloaded package, which is kept in src/.package/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tp="$root/third_party/leveldb"
dest="$tp/src"
pkgcache="$dest/.package"
patch_file="$tp/voxelry.patch"
stamp="$dest/.voxelry-stamp"
want_version="1.23"

[ -f "$patch_file" ] || { echo "leveldb: $patch_file is missing" >&2; exit 1; }

# The stamp names the upstream version and the hash of our patch.
want_stamp="leveldb $want_version $(sha256sum "$patch_file" | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ] && [ -f "$dest/include/leveldb/db.h" ]; then
  exit 0
fi

for tool in apt-get dpkg-source patch; do
  command -v "$tool" >/dev/null || { echo "leveldb: '$tool' is needed (install dpkg-dev)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vxl-leveldb.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A .dsc of the wanted upstream version in the package cache, if any.
cached_dsc() {
  local f
  for f in "$pkgcache"/leveldb_"$want_version"-*.dsc; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}

# Writes deb-src twins of the machine's enabled deb entries into $1.
derive_sources() {
  local out="$1" f
  mkdir -p "$out/sources.list.d"
  : >"$out/sources.list"
  # One-line format: "deb [opts] uri suite comps" -> "deb-src ...".
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" >>"$out/sources.list"
  done
  # deb822 format: keep stanzas whose Types include deb, with Types: deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (stanza != "" && hasdeb && enabled) printf "%s\n", stanza
        stanza = ""; hasdeb = 0; enabled = 1
      }
      BEGIN { stanza = ""; hasdeb = 0; enabled = 1 }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      /^Types:/ {
        for (i = 2; i <= NF; i++) if ($i == "deb") hasdeb = 1
        stanza = stanza "Types: deb-src\n"; next
      }
      /^Enabled:[[:space:]]*(no|false)/ { enabled = 0 }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$f" >"$out/sources.list.d/$(basename "$f")"
  done
}

fetch_package() {
  local conf="$work/apt"
  mkdir -p "$conf/lists/partial" "$conf/cache/archives/partial" "$work/download"
  derive_sources "$conf"
  local apt_opts=(
    -o "Dir::Etc::SourceList=$conf/sources.list"
    -o "Dir::Etc::SourceParts=$conf/sources.list.d"
    -o "Dir::State::Lists=$conf/lists"
    -o "Dir::Cache=$conf/cache"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=$(id -un)"
  )
  echo "leveldb: fetching the Debian source package"
  # A repository without source indexes makes update fail while the others
  # still load; apt-get source below decides.
  apt-get -qq "${apt_opts[@]}" update >"$work/update.log" 2>&1 || true
  if ! (cd "$work/download" && apt-get -qq "${apt_opts[@]}" source --download-only leveldb >"$work/source.log" 2>&1); then
    echo "leveldb: apt-get source failed:" >&2
    cat "$work/update.log" "$work/source.log" >&2
    exit 1
  fi
  mkdir -p "$work/package"
  cp "$work/download"/leveldb_* "$work/package/"
}

dsc="$(cached_dsc || true)"
if [ -z "$dsc" ]; then
  fetch_package
  dsc="$(ls "$work/package"/leveldb_"$want_version"-*.dsc 2>/dev/null | head -n1 || true)"
  [ -n "$dsc" ] || { echo "leveldb: no leveldb $want_version source package was found" >&2; exit 1; }
fi

# dpkg-source checks the files against the checksums in the .dsc (which apt
# took from the signed index) and applies Debian's patch series.
tree="$work/tree"
if ! dpkg-source -x "$dsc" "$tree" >"$work/extract.log" 2>&1; then
  echo "leveldb: unpacking $(basename "$dsc") failed:" >&2
  cat "$work/extract.log" >&2
  exit 1
fi
if ! patch -d "$tree" -p1 --forward --batch --no-backup-if-mismatch -s <"$patch_file"; then
  echo "leveldb: $patch_file does not apply to $(basename "$dsc")" >&2
  exit 1
fi

# Replace src/ (keeping the downloaded package) only now that the tree is
# complete; the stamp is written last, so an interrupted run starts again.
mkdir -p "$dest"
if [ "$(dirname "$dsc")" != "$pkgcache" ]; then
  rm -rf "$pkgcache"
  mkdir -p "$pkgcache"
  cp "$(dirname "$dsc")"/leveldb_* "$pkgcache/"
fi
find "$dest" -mindepth 1 -maxdepth 1 ! -name .package -exec rm -rf {} +
(cd "$tree" && tar cf - .) | (cd "$dest" && tar xf -)
echo "$want_stamp" >"$stamp"
echo "leveldb: source ready in third_party/leveldb/src ($(basename "$dsc" .dsc) + voxelry.patch)"
