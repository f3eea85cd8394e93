# Checks a Bedrock world converted from a Java world of numeric blocks
# (before 1.13) against that world, both read here from their bytes:
# every air position of the input is air in the output, every double
# chest of the input is a pair in the output's block entities (each half
# names the other, one of them leads), and every door half keeps what that
# half holds (the lower half its facing and whether it is open, the upper
# half its hinge: each half of both editions' numbered doors holds only
# those, the game reads the rest from the other half), read from the
# output's states or, in palettes of numbered blocks, from its data value;
# and the upper half of every double plant is of its lower half's kind
# (Java numbers every upper half alike; numbered Bedrock keeps 8 plus the
# kind there, named Bedrock the kind's name or "double_plant_type").
# Usage: legacybedrockoracle.py <java world folder> <bundle folder> <sample step>
# The bundle folder holds one file "x,z" per Overworld chunk of the output:
# its records one after another, each a 16-bit big-endian key length, the
# key, a 32-bit big-endian value length and the value.
# Air is compared in every n-th chunk (and every chunk holding a chest)
# above y 0 (the output's floor may be bedrock). Prints
#   air <positions compared> <not air>
#   chests <halves of pairs> <halves not paired>
#   across <halves of pairs across a chunk border> <halves not paired>
#   doors <door halves> <halves that hold another facing, opening or hinge>
#   plants <upper halves of double plants> <upper halves of another kind>
# and a line "wrong ..." for each of the first faults.
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'chunk'))
import bedrockoracle  # noqa: E402
import chunkoracle  # noqa: E402

CHESTS = (54, 146)
# Oak, iron, spruce, birch, jungle, acacia and dark oak doors.
DOORS = (64, 71, 193, 194, 195, 196, 197)
DOUBLE_PLANT = 175
# The kinds of a double plant by its lower half's data value: Bedrock's
# "double_plant_type" and the name of each kind's own block.
PLANT_TYPES = ('sunflower', 'syringa', 'grass', 'fern', 'rose', 'paeonia')
PLANT_NAMES = ('sunflower', 'lilac', 'tall_grass', 'large_fern', 'rose_bush', 'peony')


def records(path):
    data = open(path, 'rb').read()
    pos, out = 0, {}
    while pos + 2 <= len(data):
        n = struct.unpack_from('>H', data, pos)[0]
        key = data[pos + 2:pos + 2 + n]
        size = struct.unpack_from('>I', data, pos + 2 + n)[0]
        out[key] = data[pos + 6 + n:pos + 6 + n + size]
        pos += 6 + n + size
    return out


def input_sections(world, x, z, cache):
    rx, rz = x >> 5, z >> 5
    name = os.path.join(world, 'region', 'r.%d.%d.mca' % (rx, rz))
    if name not in cache:
        cache[name] = open(name, 'rb').read() if os.path.exists(name) else b''
    region = cache[name]
    if len(region) < 8192:
        return {}
    root = chunkoracle.chunk_nbt(region, (x & 31) + 32 * (z & 31))
    if root is None:
        return {}
    out = {}
    for sec in root.get('Level', {}).get('Sections', []):
        blocks = sec.get('Blocks')
        if blocks is not None and len(blocks) == 4096:
            out[sec['Y']] = bytes(b & 0xFF for b in blocks)
            data = sec.get('Data')
            if data is not None and len(data) == 2048:
                out[('data', sec['Y'])] = bytes(b & 0xFF for b in data)
    return out


def data_value(secs, y, i):
    data = secs.get(('data', y))
    return (data[i >> 1] >> ((i & 1) * 4)) & 15 if data else 0


def door_bits(text):
    """(direction, open, hinge, upper) of a Bedrock door's block text, from
    its states or its data value; None when it is no door."""
    name, _, rest = (text or '').partition('|')
    if not name.endswith('door') or name.endswith('trapdoor'):
        return None
    if rest.lstrip('-').isdigit():
        v = int(rest) & 15
        return v & 3, (v >> 2) & 1, v & 1, (v >> 3) & 1
    st = dict(p.split('=', 1) for p in rest.split(',') if '=' in p)
    get = lambda k: int(st.get('1_' + k, st.get('3_' + k, '0')))  # noqa: E731
    return get('direction'), get('open_bit'), get('door_hinge_bit'), get('upper_block_bit')


def plant_kind(text):
    """(kind, upper) of a Bedrock double plant's block text, from its name,
    its states or its data value; None when it is no double plant."""
    name, _, rest = (text or '').partition('|')
    name = name.split(':')[-1]
    st = dict(p.split('=', 1) for p in rest.split(',') if '=' in p)
    upper = int(st.get('1_upper_block_bit', '0'))
    if name in PLANT_NAMES:
        return PLANT_NAMES.index(name), upper
    if name != 'double_plant':
        return None
    if rest.lstrip('-').isdigit():
        v = int(rest) & 15
        return v & 7, (v >> 3) & 1
    kind = st.get('8_double_plant_type')
    return (PLANT_TYPES.index(kind) if kind in PLANT_TYPES else -1), upper


def output_blocks(recs, x, z):
    prefix = struct.pack('<ii', x, z)
    out = {}
    for key, value in recs.items():
        if len(key) == 10 and key[:8] == prefix and key[8] == 0x2F:
            y = struct.unpack('b', key[9:10])[0]
            out[y] = bedrockoracle.decode(value).get('blocks')
    return out


def block_entities(recs, x, z):
    value = recs.get(struct.pack('<ii', x, z) + b'\x31', b'')
    r = bedrockoracle.Reader(value)
    out = []
    while r.pos < len(value):
        if r.num('B') != 10:
            break
        r.take(r.num('H'))
        out.append({n: v for n, t, v in bedrockoracle.payload(r, 10)})
    return out


def main():
    world, folder, step = sys.argv[1], sys.argv[2], int(sys.argv[3])
    cache = {}
    keys = sorted(tuple(int(v) for v in name.split(',')) for name in os.listdir(folder))
    chests = {}  # (x, y, z) -> id, over every chunk
    chest_chunks = set()
    sections = {}
    for x, z in keys:
        secs = input_sections(world, x, z, cache)
        for y, blocks in secs.items():
            if not isinstance(y, int):
                continue  # the section's data values
            for cid in CHESTS:
                at = blocks.find(bytes([cid]))
                while at >= 0:
                    chests[(x * 16 + (at & 15), y * 16 + (at >> 8), z * 16 + ((at >> 4) & 15))] = cid
                    chest_chunks.add((x, z))
                    at = blocks.find(bytes([cid]), at + 1)
        has_door = any(isinstance(y, int) and any(d in blocks for d in DOORS + (DOUBLE_PLANT,))
                       for y, blocks in secs.items())
        if has_door or (x, z) in chest_chunks or keys.index((x, z)) % step == 0:
            sections[(x, z)] = secs
    compared = not_air = 0
    doors = wrong_doors = 0
    plants = wrong_plants = 0
    faults = []
    for (x, z), secs in sections.items():
        recs = records(os.path.join(folder, '%d,%d' % (x, z)))
        out = output_blocks(recs, x, z)
        for y, blocks in secs.items():
            if not isinstance(y, int):
                continue
            got = out.get(y)
            for d in DOORS:
                at = blocks.find(bytes([d]))
                while at >= 0:
                    i, at = at, blocks.find(bytes([d]), at + 1)
                    value = data_value(secs, y, i)
                    upper = (value >> 3) & 1
                    text = got[(i & 15) * 256 + ((i >> 4) & 15) * 16 + (i >> 8)] if got else None
                    bits = door_bits(text)
                    doors += 1
                    if upper:
                        ok = bits is not None and bits[3] == 1 and bits[2] == value & 1
                    else:
                        ok = bits is not None and bits[3] == 0 and bits[:2] == (value & 3, (value >> 2) & 1)
                    if not ok:
                        wrong_doors += 1
                        if len(faults) < 10:
                            faults.append('wrong door at %d %d %d: %d:%d became %s'
                                          % (x * 16 + (i & 15), y * 16 + (i >> 8), z * 16 + ((i >> 4) & 15),
                                             d, value, text))
            at = blocks.find(bytes([DOUBLE_PLANT]))
            while at >= 0:
                i, at = at, blocks.find(bytes([DOUBLE_PLANT]), at + 1)
                if not (data_value(secs, y, i) & 8):
                    continue
                # The lower half: the block below, maybe in the section below.
                below_y, below_i = (y, i - 256) if i >= 256 else (y - 1, i + 3840)
                below = secs.get(below_y)
                if below is None or below[below_i] != DOUBLE_PLANT:
                    continue
                kind = data_value(secs, below_y, below_i) & 7
                if kind >= len(PLANT_TYPES):
                    continue
                plants += 1
                text = got[(i & 15) * 256 + ((i >> 4) & 15) * 16 + (i >> 8)] if got else None
                if plant_kind(text) != (kind, 1):
                    wrong_plants += 1
                    if len(faults) < 10:
                        faults.append('wrong plant top at %d %d %d: %s above 175:%d became %s'
                                      % (x * 16 + (i & 15), y * 16 + (i >> 8), z * 16 + ((i >> 4) & 15),
                                         PLANT_NAMES[kind], kind, text))
            for i in range(4096):
                if blocks[i] != 0 or (y == 0 and i < 256):
                    continue
                bx, by, bz = i & 15, i >> 8, (i >> 4) & 15
                compared += 1
                text = got[bx * 256 + bz * 16 + by] if got else 'minecraft:air|'
                # An item frame hanging there (an entity on Java) is a
                # frame block on Bedrock.
                if not text or not text.startswith(('minecraft:air|', 'minecraft:frame|')):
                    not_air += 1
                    if len(faults) < 5:
                        faults.append('wrong air at %d %d %d: %s' % (x * 16 + bx, y * 16 + by, z * 16 + bz, text))
    # Double chests of the input: two chests of one kind side by side, each
    # with no other such neighbour.
    def partners(p):
        x, y, z = p
        return [q for q in ((x + 1, y, z), (x - 1, y, z), (x, y, z + 1), (x, y, z - 1))
                if chests.get(q) == chests[p]]
    halves = unpaired = across = across_unpaired = 0
    entities = {}
    for x, z in chest_chunks:
        recs = records(os.path.join(folder, '%d,%d' % (x, z)))
        for be in block_entities(recs, x, z):
            if 'x' in be and 'y' in be and 'z' in be:
                entities[(be['x'], be['y'], be['z'])] = be
    for p in chests:
        near = partners(p)
        if len(near) != 1 or len(partners(near[0])) != 1:
            continue
        q = near[0]
        other_chunk = (p[0] >> 4, p[2] >> 4) != (q[0] >> 4, q[2] >> 4)
        if other_chunk:
            across += 1
        else:
            halves += 1
        be = entities.get(p, {})
        # One half of a pair leads.
        lead = be.get('pairlead', 0) + entities.get(q, {}).get('pairlead', 0)
        if (be.get('pairx'), be.get('pairz')) != (q[0], q[2]) or lead != 1:
            if other_chunk:
                across_unpaired += 1
                continue
            unpaired += 1
            if len(faults) < 10:
                faults.append('wrong chest at %d %d %d: pair %s lead %s, expected %d %d'
                              % (p + ((be.get('pairx'), be.get('pairz')), be.get('pairlead'), q[0], q[2])))
    print('air %d %d' % (compared, not_air))
    print('chests %d %d' % (halves, unpaired))
    print('across %d %d' % (across, across_unpaired))
    print('doors %d %d' % (doors, wrong_doors))
    print('plants %d %d' % (plants, wrong_plants))
    for f in faults:
        print(f)


main()
