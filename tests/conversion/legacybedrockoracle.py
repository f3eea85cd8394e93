# Checks a Bedrock world converted from a Java world of numeric blocks
# (before 1.13) against that world, both read here from their bytes:
# every air position of the input is air in the output, and every double
# chest of the input is a pair in the output's block entities (each half
# names the other, one of them leads).
# Usage: legacybedrockoracle.py <java world folder> <bundle folder> <sample step>
# The bundle folder holds one file "x,z" per Overworld chunk of the output:
# its records one after another, each a 16-bit big-endian key length, the
# key, a 32-bit big-endian value length and the value.
# Air is compared in every n-th chunk (and every chunk holding a chest)
# above y 0 (the output's floor may be bedrock). Prints
#   air <positions compared> <not air>
#   chests <halves of pairs> <halves not paired>
#   across <halves of pairs across a chunk border> <halves not paired>
# and a line "wrong ..." for each of the first faults.
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'chunk'))
import bedrockoracle  # noqa: E402
import chunkoracle  # noqa: E402

CHESTS = (54, 146)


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
    return out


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
            for cid in CHESTS:
                at = blocks.find(bytes([cid]))
                while at >= 0:
                    chests[(x * 16 + (at & 15), y * 16 + (at >> 8), z * 16 + ((at >> 4) & 15))] = cid
                    chest_chunks.add((x, z))
                    at = blocks.find(bytes([cid]), at + 1)
        if (x, z) in chest_chunks or keys.index((x, z)) % step == 0:
            sections[(x, z)] = secs
    compared = not_air = 0
    faults = []
    for (x, z), secs in sections.items():
        recs = records(os.path.join(folder, '%d,%d' % (x, z)))
        out = output_blocks(recs, x, z)
        for y, blocks in secs.items():
            got = out.get(y)
            for i in range(4096):
                if blocks[i] != 0 or (y == 0 and i < 256):
                    continue
                bx, by, bz = i & 15, i >> 8, (i >> 4) & 15
                compared += 1
                text = got[bx * 256 + bz * 16 + by] if got else 'minecraft:air|'
                if not text or not text.startswith('minecraft:air|'):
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
    for f in faults:
        print(f)


main()
