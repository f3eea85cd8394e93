#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets that are built from files.

Java region records and worlds are cut from the real test worlds in
../shared/testdata (when present); NBT seeds come from the real NBT files
there, decompressed; Bedrock record bundles, run-length inputs and zip files
are built from their layouts here.
"""
import gzip, io, os, struct, sys, zipfile, zlib

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, 'corpus')
testdata = os.environ.get('VXL_TESTDATA', os.path.join(here, '..', '..', '..', 'shared', 'testdata'))


def put(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def td(*parts):
    p = os.path.join(testdata, *parts)
    return p if os.path.exists(p) else None


# --- NBT, both byte orders --------------------------------------------------
def nbt_le_sample():
    def name(s):
        b = s.encode()
        return struct.pack('<H', len(b)) + b
    body = b''
    body += b'\x01' + name('Byte') + b'\x7f'
    body += b'\x03' + name('Int') + struct.pack('<i', -5)
    body += b'\x08' + name('Str') + name('grass')
    body += b'\x09' + name('List') + b'\x03' + struct.pack('<i', 2) + struct.pack('<ii', 1, 2)
    body += b'\x0c' + name('Longs') + struct.pack('<i', 1) + struct.pack('<q', 7)
    body += b'\x0a' + name('Sub') + b'\x06' + name('D') + struct.pack('<d', 0.5) + b'\x00'
    return b'\x0a' + name('') + body + b'\x00'


put('nbtparser', 'little_endian', nbt_le_sample())
for f in ('hello_world.nbt', 'bigtest.nbt', 'simple_player.dat', 'level.dat'):
    p = td('nbt', f)
    if p:
        raw = open(p, 'rb').read()
        if raw[:2] == b'\x1f\x8b':
            raw = gzip.decompress(raw)
        put('nbtparser', f.replace('.', '_'), raw)

# --- gUncompress -------------------------------------------------------------
sample = nbt_le_sample()
put('compression', 'zlib', zlib.compress(sample))
put('compression', 'gzip', gzip.compress(sample, mtime=0))
put('compression', 'gzip_empty', gzip.compress(b'', mtime=0))
p = td('nbt', 'bigtest.nbt')
if p:
    put('compression', 'bigtest_gzip', open(p, 'rb').read())

# --- Java region records and worlds -----------------------------------------
def region_records(region, limit):
    out = []
    for i in range(1024):
        loc = struct.unpack('>I', region[i * 4:i * 4 + 4])[0]
        first, count = loc >> 8, loc & 0xFF
        if first >= 2 and count and (first + count) * 4096 <= len(region):
            rec = region[first * 4096:(first + count) * 4096]
            length = struct.unpack('>I', rec[:4])[0]
            out.append((i, rec[:4 + length]))
            if len(out) >= limit:
                break
    return out


def build_region(records):
    """records: list of (index, record bytes). Packed after the header."""
    header = bytearray(8192)
    body = b''
    sector = 2
    for index, rec in records:
        padded = rec + b'\0' * (-len(rec) % 4096)
        count = len(padded) // 4096
        struct.pack_into('>I', header, index * 4, sector << 8 | count)
        struct.pack_into('>I', header, 4096 + index * 4, 1700000000)
        body += padded
        sector += count
    return bytes(header) + body


def world_seed(path, level, region):
    p = path.encode()
    return bytes([len(p)]) + p + struct.pack('>H', len(level)) + level + region


small_nbt = b'\x0a\x00\x00\x03\x00\x0bDataVersion\x00\x00\x0c\x1c\x00'
small_record = lambda nbt: struct.pack('>IB', len(zlib.compress(nbt)) + 1, 2) + zlib.compress(nbt)
put('regionrecord', 'tiny_zlib', small_record(small_nbt))
gz = gzip.compress(small_nbt, mtime=0)
put('regionrecord', 'tiny_gzip', struct.pack('>IB', len(gz) + 1, 1) + gz)

records = []
for world, member in (('JAVA_1_12_2.zip', 'region/r.0.-1.mca'), ('JAVA_1_20_5.zip', None)):
    p = td('worlds', world)
    if not p:
        continue
    with zipfile.ZipFile(p) as z:
        names = [n for n in z.namelist() if n.endswith('.mca') and z.getinfo(n).file_size > 8192]
        name = member if member in names else min(names, key=lambda n: z.getinfo(n).file_size)
        recs = region_records(z.read(name), 2)
        for k, (i, rec) in enumerate(recs[:1]):
            put('regionrecord', world.split('.')[0] + '_%d' % k, rec)
        records.append(recs[:1])
        level = z.read([n for n in z.namelist() if n.endswith('level.dat')][0])
        put('javaworld', world.split('.')[0], world_seed('region/r.0.0.mca/:CHUNK/0,0', level if len(level) < 8000 else b'', build_region(recs[:1])))

tiny = small_record(small_nbt)
put('javaworld', 'two_chunks', world_seed('level.dat', b'', build_region([(0, tiny), (33, tiny)])))
put('javaworld', 'escape_path', world_seed('../canary', b'', build_region([(5, tiny)])))
put('javaworld', 'header_only', world_seed('region/r.0.0.mca/:CHUNK/31,31', b'', bytes(8192)))

# --- Bedrock record bundles (chunk 0,0 of the overworld) -------------------
prefix = b'\0' * 8


def record(key, value):
    return struct.pack('>H', len(key)) + key + struct.pack('>I', len(value)) + value


def le_compound(name, states=b''):
    n = name.encode()
    body = b'\x08' + struct.pack('<H', 4) + b'name' + struct.pack('<H', len(n)) + n
    body += b'\x0a' + struct.pack('<H', 6) + b'states' + states + b'\x00'
    body += b'\x03' + struct.pack('<H', 7) + b'version' + struct.pack('<i', 17959425)
    return b'\x0a\x00\x00' + body + b'\x00'


def storage(bits, indices, names):
    per = 32 // bits
    words = []
    for w in range((4096 + per - 1) // per):
        v = 0
        for k in range(per):
            i = w * per + k
            if i < 4096:
                v |= indices[i] << (k * bits)
        words.append(v)
    out = bytes([bits << 1]) + b''.join(struct.pack('<I', w) for w in words)
    out += struct.pack('<I', len(names)) + b''.join(le_compound(n) for n in names)
    return out


idx = [(i // 16) % 3 for i in range(4096)]
v9 = bytes([9, 1, 0]) + storage(2, idx, ['air', 'stone', 'dirt'])
v8 = bytes([8, 2]) + storage(1, [i % 2 for i in range(4096)], ['air', 'water']) + bytes([0]) + le_compound('air')
legacy = bytes([0]) + bytes((i % 5) for i in range(4096)) + bytes(2048)
put('chunkbedrock', 'v9_palette', record(prefix + b'\x2c', b'\x28') + record(prefix + b'\x2f\x00', v9))
put('chunkbedrock', 'v8_two_layers', record(prefix + b'\x2c', b'\x16') + record(prefix + b'\x2f\xfc', v8)
    + record(prefix + b'\x77', b'\x01\x02'))
put('chunkbedrock', 'legacy', record(prefix + b'\x76', b'\x07') + record(prefix + b'\x2f\x01', legacy))
put('chunkbedrock', 'data2d_unknown', record(prefix + b'\x2d', bytes(768)) + record(prefix + b'\x41', b'xyz'))

# --- run-length step ----------------------------------------------------------
put('consolerle', 'runs', b'abc' + b'\0' * 300 + b'\xff\xff' + b'\xff' * 10 + b'xyz')
put('consolerle', 'escapes', bytes([0xFF, 0x05, 0x41, 0xFF, 0x01, 0xFF, 0x02]))
put('consolerle', 'cut_escape', b'hello\xff')

# --- zip extractor --------------------------------------------------------------
def make_zip(entries):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return b.getvalue()


put('ziputils', 'pack', make_zip([('pack.mcmeta', b'{"pack":{"pack_format":15}}'),
                                  ('assets/minecraft/textures/block/stone.png', b'\x89PNG' + bytes(40))]))
put('ziputils', 'folder_entry', make_zip([('world/', b''), ('world/level.dat', gzip.compress(sample, mtime=0))]))
put('ziputils', 'unsafe_name', make_zip([('../escape.txt', b'no')]))

# --- console save container -------------------------------------------------
def console_archive(files, version=b'\x00\x02\x00\x0b'):
    data = b''
    index = b''
    offset = 12
    for name, body in files:
        units = name.encode('utf-16-be')
        index += units + b'\0' * (128 - len(units)) + struct.pack('>II', len(body), offset) + bytes(8)
        data += body
        offset += len(body)
    return struct.pack('>II', 12 + len(data), len(files)) + version + data + index


put('consolesavearchive', 'two_files', console_archive([('level.dat', gzip.compress(sample, mtime=0)),
                                                        ('r.0.0.mcr', bytes(64))]))
put('consolesavearchive', 'empty', console_archive([]))
put('consolesavearchive', 'duplicate', console_archive([('a', b'1'), ('a', b'2')]))

# --- console NBT chunk (first byte: platform 2 + n) -----------------------------
def be_named(tag, name, payload):
    n = name.encode()
    return bytes([tag]) + struct.pack('>H', len(n)) + n + payload


level = (be_named(3, 'xPos', struct.pack('>i', 3)) + be_named(3, 'zPos', struct.pack('>i', -4))
         + be_named(2, 'version', struct.pack('>h', 6))
         + be_named(7, 'Blocks', struct.pack('>i', 32768) + bytes(i % 4 for i in range(32768)))
         + be_named(7, 'Data', struct.pack('>i', 16384) + bytes(16384)) + b'\x00')
put('consolechunk', 'nbt_v6', b'\x00' + b'\x0a\x00\x00' + be_named(10, 'Level', level) + b'\x00')
