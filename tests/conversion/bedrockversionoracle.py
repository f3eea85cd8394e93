#!/usr/bin/env python3
"""Reads a converted Bedrock world as the game of its version would, from the
bytes of its database (bench/leveldbdigest.py), beside the world it came from.

Usage:
  bedrockversionoracle.py <output world> <input world> <input edition: java|bedrock>
                          <output version number> <minecraft-data .tgz>
  bedrockversionoracle.py --java <Java output world before 1.20>
      (signs only: see java_output_signs)

Prints, one line each:
  signs <input signs with text> <output signs with text where the version
        reads it> <output signs whose text lies only where it does not>
        <hanging-sign block entities> <input hanging signs with text>
        <input signs with text on their back>
  entities <in the chunks' own entity records> <actor records> <actor records
           listed by a chunk's digest> <digests> <entities without an identifier>
  palettes <entries with "val"> <entries with "states"> <"val" pairs
           the numbered list of the version lacks> <water entries with states but no
           "liquid_depth">
  stamps <the "version" values of named-state palette entries, comma-joined,
         or -> <what the version writes, by the open upgrade steps>
  variants <blocks compared> <wrong> (Java 1.12 input only: stone, planks,
           logs and wool keep their data value as "val")
  versions <chunk versions written, comma-joined> <what the game writes, or
           -1> <sub-chunk versions written, comma-joined> <what the game
           writes, or -1> <1 when the game names blocks with "val", else 0>
  level <NetworkVersion> <the protocol of the version in the package (before
        1.16, which it does not list: the public table), or -1>
        <StorageVersion> <header version>
  opened <lastOpenedWithVersion, dot-joined> <MinimumCompatibleClientVersion>
and "wrong ..." lines for the first faults. Sides: two-sided signs
("FrontText") from 1.19.80, "Text" before.
"""
import json
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'bench'))
sys.path.insert(0, os.path.join(HERE, '..', 'chunk'))
sys.path.insert(0, HERE)
import leveldbdigest as ldb  # noqa: E402
import bedrockoracle  # noqa: E402
import javaworldoracle as jwo  # noqa: E402
from versionlists import Package  # noqa: E402

SIGN_SIDES = 19080000
ROOT = 'package/minecraft-data/data/'


def compounds(value):
    """Little-endian NBT compounds one after another."""
    out, pos = [], 0
    while pos < len(value):
        r = bedrockoracle.Reader(value, pos)
        if r.num('B') != 10:
            raise ValueError('not a compound')
        r.take(r.num('H'))
        bedrockoracle.payload(r, 10)
        out.append(jwo.read_nbt(value[pos:r.pos], little=True))
        pos = r.pos
    return out


def palette_entries(value):
    """The palette entries of every layer of a sub-chunk value (versions 8
    and 9), read past the packed indices without unpacking them."""
    r = bedrockoracle.Reader(value)
    v = r.num('B')
    count = r.num('B')
    if v == 9:
        r.num('b')
    out = []
    for _ in range(count):
        header = r.num('B')
        bits = header >> 1
        if header & 1:
            raise ValueError('runtime palette')
        if bits == 0:
            out.append(bedrockoracle.named_compound(r))
            continue
        per_word = 32 // bits
        r.take(4 * (-(-4096 // per_word)))
        out.extend(bedrockoracle.named_compound(r) for _ in range(r.num('I')))
    return out


# What each game writes (chunk version, sub-chunk version), by the first
# game version that writes it: the chunk versions as the open world
# libraries list them (8 from 1.2.13, 9 from 1.8.0, 10 from 1.9.0, 13 from
# the 1.11.0 betas, 14 from 1.11.1, 15 from 1.12.0), sub-chunks of layered
# palettes (8) from 1.2.13. Known up to 1.14; -1 for later versions.
GAME_WRITES = [(2013000, 8, 8), (8000000, 9, 8), (9000000, 10, 8), (11000001, 11, 8), (11000003, 12, 8),
               (11000004, 13, 8), (11001000, 14, 8),
               (12000000, 15, 8), (16000000, -1, -1)]
# Block palettes name blocks with a data value ("val") before 1.13; named
# states from 1.13.0 on.
FIRST_NAMED_STATES = 13000000


# Protocols of the releases before those the package lists (the public
# table of Bedrock protocol numbers): 1.7.0 291, 1.8.0 313, 1.9.0 332,
# 1.10.0 340, 1.11.0 354, 1.12.0 361, 1.13.0 388, 1.14.0 389, 1.14.60 390.
OLDER_PROTOCOLS = [(7000000, 291), (8000000, 313), (9000000, 332), (10000000, 340), (11000000, 354),
                   (12000000, 361), (13000000, 388), (14000000, 389), (14060000, 390), (16000000, -1)]


def older_protocol(version):
    found = -1
    for first, protocol in OLDER_PROTOCOLS:
        if version >= first:
            found = protocol
    return found


def game_writes(version):
    found = (-1, -1)
    for first, chunk, sub in GAME_WRITES:
        if version >= first:
            found = (chunk, sub)
    return found


def numbered_states(version=12000000):
    """The own list of blocks by name and data value of the Bedrock game
    closest to `version` that has one (1.12's from 1.12 on, 1.9's before),
    as the game's server dumped it (third_party/blockdata: every valid name
    and "val" with its state): {(name, val): {state: value}}."""
    folder = os.path.join(HERE, '..', '..', 'third_party', 'blockdata', 'bedrock-upgrade-schema')
    table = '1.12.0.bin' if version >= 12000000 else '1.9.0.bin'
    data = open(os.path.join(folder, 'id_meta_to_nbt', table), 'rb').read()
    out = {}
    count, pos = ldb.varint(data, 0)
    for _ in range(count):
        n, pos = ldb.varint(data, pos)
        name = data[pos:pos + n].decode().split(':')[-1]
        pos += n
        metas, pos = ldb.varint(data, pos)
        for _ in range(metas):
            meta, pos = ldb.varint(data, pos)
            r = bedrockoracle.Reader(data, pos)
            entry = bedrockoracle.named_compound(r)
            pos = r.pos
            out[(name, meta)] = {k: v for field, _, value in entry if field == 'states' for k, _, v in value}
    return out


def numbered_list(version=12000000):
    """numbered_states' (name, val) pairs, and the numeric id of each name:
    ({name: id}, {(name, val)})."""
    folder = os.path.join(HERE, '..', '..', 'third_party', 'blockdata', 'bedrock-upgrade-schema')
    ids = {('minecraft:' + k if ':' not in k else k): v
           for k, v in json.load(open(os.path.join(folder, 'block_legacy_id_map.json'))).items()}
    return ids, set(numbered_states(version))


def schema_version(version):
    """The block-state version a game of `version` writes, as the open
    upgrade steps give it (each step's "maxVersion" is what the game it
    leads to writes): that of the last step to a version not above it."""
    folder = os.path.join(HERE, '..', '..', 'third_party', 'blockdata', 'bedrock-upgrade-schema',
                          'nbt_upgrade_schema')
    want = (1, version // 1000000, (version // 1000) % 1000)
    best = None
    for name in sorted(os.listdir(folder)):
        m = re.fullmatch(r'\d+_[\d.]+(?:_beta)?_to_([\d.]+)(?:_beta)?\.json', name)
        if not m or tuple(int(p) for p in m.group(1).split('.'))[:3] > want:
            continue
        d = json.load(open(os.path.join(folder, name)))
        best = (d['maxVersionMajor'] << 24) | (d['maxVersionMinor'] << 16) | (d['maxVersionPatch'] << 8) \
            | d['maxVersionRevision']
    return best if best is not None else -1


def chunk_record(key, tag):
    """The chunk key of a record with the one-byte tag `tag`, or None."""
    if len(key) in (9, 13) and key[-1] == tag:
        return key[:-1]
    return None


def plain(text):
    """The plain text of a Java text component (JSON), or of plain text."""
    try:
        c = json.loads(text)
    except (ValueError, TypeError):
        return text or ''
    def walk(c):
        if isinstance(c, str):
            return c
        if isinstance(c, list):
            return ''.join(walk(x) for x in c)
        if isinstance(c, dict):
            return str(c.get('text', c.get('translate', ''))) + ''.join(walk(x) for x in c.get('extra', []))
        return str(c)
    return walk(c)


def java_signs(world):
    """(signs with front text, hanging signs with front text, signs with back
    text) of a Java world."""
    signs = hanging = back = 0
    for dim in ('region', os.path.join('DIM-1', 'region'), os.path.join('DIM1', 'region')):
        for _, _, root in jwo.chunks(os.path.join(world, dim), -10**6, 10**6, -10**6, 10**6):
            level = root.get('Level', root)
            for be in level.get('block_entities', level.get('TileEntities', [])):
                kind = be.get('id', '').split(':')[-1].lower()
                if kind not in ('sign', 'hanging_sign'):
                    continue
                front = be.get('front_text')
                lines = front.get('messages', []) if front else [be.get('Text%d' % i, '') for i in range(1, 5)]
                if any(plain(l).strip() for l in lines):
                    signs += 1
                    hanging += kind == 'hanging_sign'
                rear = be.get('back_text', {}).get('messages', [])
                back += any(plain(l).strip() for l in rear)
    return signs, hanging, back


def bedrock_sign_text(be, sides):
    """(text where a game with or without sides reads it, text elsewhere)."""
    front = be.get('FrontText', {}).get('Text', '') if isinstance(be.get('FrontText'), dict) else ''
    top = be.get('Text', '')
    return (front, top) if sides else (top, front)


def bedrock_signs(recs):
    signs = hanging = back = 0
    for key, value in recs.items():
        if chunk_record(key, 0x31) is None:
            continue
        for be in compounds(value):
            if be.get('id') not in ('Sign', 'HangingSign'):
                continue
            text = bedrock_sign_text(be, True)[0] or bedrock_sign_text(be, False)[0]
            if text.strip():
                signs += 1
                hanging += be.get('id') == 'HangingSign'
            rear = be.get('BackText')
            back += isinstance(rear, dict) and bool(rear.get('Text', '').strip())
    return signs, hanging, back


def java_numbered(world):
    """(x, y, z) -> (id, data) of stone, planks, logs and wool of a Java
    world of numbered blocks (the overworld)."""
    out = {}
    for cx, cz, root in jwo.chunks(os.path.join(world, 'region'), -10**6, 10**6, -10**6, 10**6):
        for sec in root.get('Level', {}).get('Sections', []):
            blocks, data = sec.get('Blocks'), sec.get('Data')
            if blocks is None or data is None or len(blocks) != 4096:
                continue
            for i in range(4096):
                b = blocks[i] & 0xFF
                if b in (1, 5, 17, 35):
                    d = data[i >> 1] & 0xFF
                    d = (d >> 4) if i & 1 else (d & 15)
                    out[(cx * 16 + (i & 15), sec['Y'] * 16 + (i >> 8), cz * 16 + ((i >> 4) & 15))] = (b, d)
    return out


def java_output_signs(world):
    """A Java world of a version before two-sided signs, as its game reads
    it: "signs <signs with text in Text1 to Text4> <signs whose text lies
    only in front_text> <hanging_sign block entities>"."""
    read = elsewhere = hanging = 0
    for dim in ('region', os.path.join('DIM-1', 'region'), os.path.join('DIM1', 'region')):
        for _, _, root in jwo.chunks(os.path.join(world, dim), -10**6, 10**6, -10**6, 10**6):
            level = root.get('Level', root)
            for be in level.get('block_entities', level.get('TileEntities', [])):
                # Before 1.11 block entities were named "Sign".
                kind = be.get('id', '').split(':')[-1].lower()
                hanging += kind == 'hanging_sign'
                if kind not in ('sign', 'hanging_sign'):
                    continue
                if any(plain(be.get('Text%d' % i, '')).strip() for i in range(1, 5)):
                    read += 1
                elif any(plain(l).strip() for l in be.get('front_text', {}).get('messages', [])):
                    elsewhere += 1
    print('signs %d %d %d' % (read, elsewhere, hanging))


def main():
    if sys.argv[1] == '--java':
        java_output_signs(sys.argv[2])
        return
    out_world, in_world, in_edition, version, tgz = sys.argv[1:6]
    version = int(version)
    sides = version >= SIGN_SIDES
    pkg = Package(tgz) if os.path.isfile(tgz) else None

    def load(path):
        return json.load(pkg.extractfile(ROOT + path)) if pkg else None

    recs = ldb.live_records(out_world)
    faults = []

    # Signs.
    if in_edition == 'java':
        in_signs, in_hanging, in_back = java_signs(in_world)
    else:
        in_signs, in_hanging, in_back = bedrock_signs(ldb.live_records(in_world))
    read = elsewhere = hanging_ids = 0
    for key, value in recs.items():
        if chunk_record(key, 0x31) is None:
            continue
        for be in compounds(value):
            if be.get('id') not in ('Sign', 'HangingSign'):
                continue
            hanging_ids += be.get('id') == 'HangingSign'
            here, there = bedrock_sign_text(be, sides)
            if here.strip():
                read += 1
            elif there.strip():
                elsewhere += 1
                if len(faults) < 5:
                    faults.append('wrong sign text at %s %s %s: only in the other layout' %
                                  (be.get('x'), be.get('y'), be.get('z')))
    print('signs %d %d %d %d %d %d' % (in_signs, read, elsewhere, hanging_ids, in_hanging, in_back))

    # Entities: the chunks' own records, and actor records with their digests.
    legacy = nameless = 0
    for key, value in recs.items():
        if chunk_record(key, 0x32) is not None:
            for e in compounds(value):
                legacy += 1
                nameless += not e.get('identifier')
    actors = {k[len(b'actorprefix'):] for k in recs if k.startswith(b'actorprefix')}
    listed = set()
    digests = 0
    for k, v in recs.items():
        if k.startswith(b'digp'):
            digests += 1
            for i in range(0, len(v) - 7, 8):
                listed.add(v[i:i + 8])
    for k in actors:
        for e in compounds(recs[b'actorprefix' + k]):
            nameless += not e.get('identifier')
    print('entities %d %d %d %d %d' % (legacy, len(actors), len(actors & listed), digests, nameless))

    # Palettes: "val" or "states" entries; "val" pairs against the package's
    # table of Bedrock's numbered blocks; water named with states but
    # without its depth.
    ids, numbered = numbered_list(version)
    vals = states = unlisted = shallow = 0
    stamps = set()
    subchunks = {}
    for key, value in recs.items():
        if len(key) not in (10, 14) or key[-2] != 0x2F or value[:1] not in (b'\x08', b'\x09'):
            continue
        if len(key) == 10:
            cx, cz = struct.unpack('<ii', key[:8])
            subchunks[(cx, cz, struct.unpack('b', key[9:10])[0])] = value
        for entry in palette_entries(value):
            text = bedrockoracle.block_text(entry)
            name, _, rest = text.partition('|')
            if re.fullmatch(r'-?\d+', rest):
                vals += 1
                if name != 'minecraft:air' and (name.split(':')[-1], int(rest)) not in numbered:
                    unlisted += 1
                    if len(faults) < 10:
                        faults.append('wrong pair %s %s: not in the numbered list' % (name, rest))
            elif any(n == 'states' for n, _, _ in entry):
                states += 1
                stamps.update(v for n, t, v in entry if n == 'version' and t == 3)
                if name == 'minecraft:water' and 'liquid_depth' not in rest:
                    shallow += 1
    print('palettes %d %d %d %d' % (vals, states, unlisted, shallow))
    chunk_versions, sub_versions = set(), set()
    for key, value in recs.items():
        if chunk_record(key, 0x2C) is not None or chunk_record(key, 0x76) is not None:
            chunk_versions.add(value[0])
        elif len(key) in (10, 14) and key[-2] == 0x2F and value:
            sub_versions.add(value[0])
    want_chunk, want_sub = game_writes(version)
    print('versions %s %d %s %d %d' % (','.join(str(v) for v in sorted(chunk_versions)) or '-', want_chunk,
                                       ','.join(str(v) for v in sorted(sub_versions)) or '-', want_sub,
                                       int(version < FIRST_NAMED_STATES)))
    print('stamps %s %d' % (','.join(str(v) for v in sorted(stamps)) or '-', schema_version(version)))

    if in_edition == 'java' and os.path.isdir(os.path.join(in_world, 'region')) and vals > 0:
        compared = wrong = 0
        decoded = {}
        for (x, y, z), (bid, data) in java_numbered(in_world).items():
            at = (x >> 4, z >> 4, y >> 4)
            if at not in decoded:
                decoded[at] = bedrockoracle.decode(subchunks[at]).get('blocks') if at in subchunks else None
            sub = decoded[at]
            if sub is None:
                continue
            text = sub[(x & 15) * 256 + (z & 15) * 16 + (y & 15)] or ''
            name, _, rest = text.partition('|')
            compared += 1
            # Logs keep their kind in the two low bits; their axis bits are
            # the same in both editions too.
            if ids.get(name) != bid or rest != str(data):
                wrong += 1
                if len(faults) < 15:
                    faults.append('wrong block at %d %d %d: %d:%d became %s' % (x, y, z, bid, data, text))
        print('variants %d %d' % (compared, wrong))

    # level.dat: the header, StorageVersion and NetworkVersion.
    with open(os.path.join(out_world, 'level.dat'), 'rb') as f:
        raw = f.read()
    header = struct.unpack_from('<i', raw, 0)[0]
    level = jwo.read_nbt(raw[8:], little=True)
    protocol = -1
    if pkg:
        def vkey(s):
            return tuple(int(p) for p in s.split('.'))
        want = (1, version // 1000000, (version // 1000) % 1000)
        releases = [p for p in load('bedrock/common/protocolVersions.json')
                    if re.fullmatch(r'[\d.]+', p['minecraftVersion']) and p.get('releaseType', 'release') == 'release']
        older = [p for p in releases if vkey(p['minecraftVersion']) <= want]
        # Only where the package lists the version's own minor release.
        same = [p for p in older if vkey(p['minecraftVersion'])[:2] == want[:2]]
        if same:
            protocol = max(same, key=lambda p: vkey(p['minecraftVersion']))['version']
    if protocol < 0:
        protocol = older_protocol(version)
    print('level %d %d %d %d' % (level.get('NetworkVersion', -1), protocol, level.get('StorageVersion', -1), header))
    print('opened %s %s' % ('.'.join(str(v) for v in level.get('lastOpenedWithVersion', [])) or '-',
                            '.'.join(str(v) for v in level.get('MinimumCompatibleClientVersion', [])) or '-'))
    for f in faults:
        print(f)


if __name__ == '__main__':
    main()
