# Independent NBT check used by the parser tests (big-endian files only).
# Usage: nbtoracle.py <file>...
#    or: nbtoracle.py --region <world.zip> <region member> <count>
# Prints one JSON object keyed by file path; for each file, "hex" = its NBT
# (inflated when gzip) re-encoded with every empty list given element type
# 10, and "values" = a few decoded fields of the root compound (numbers as
# text, exact).
import gzip, json, struct, sys

data = b''
pos = 0

def take(n):
    global pos
    chunk = data[pos:pos + n]
    if len(chunk) != n:
        raise SystemExit('truncated')
    pos += n
    return chunk

def num(fmt):
    return struct.unpack('>' + fmt, take(struct.calcsize('>' + fmt)))[0]

FIXED = {1: 'b', 2: 'h', 3: 'i', 4: 'q', 5: 'f', 6: 'd'}

def payload(t, out):
    if t in FIXED:
        raw = take(struct.calcsize(FIXED[t]))
        out += raw
        return struct.unpack('>' + FIXED[t], raw)[0]
    if t in (7, 11, 12):
        n = num('i')
        width = {7: 1, 11: 4, 12: 8}[t]
        raw = take(n * width)
        out += struct.pack('>i', n) + raw
        return list(struct.unpack('>%d%s' % (n, {7: 'b', 11: 'i', 12: 'q'}[t]), raw))
    if t == 8:
        n = num('H')
        raw = take(n)
        out += struct.pack('>H', n) + raw
        return raw.decode('utf-8', 'replace')
    if t == 9:
        et = num('B')
        n = num('i')
        out += struct.pack('>Bi', et if n > 0 else 10, n)
        return [payload(et, out) for _ in range(n)]
    if t == 10:
        result = {}
        while True:
            ct = num('B')
            out.append(ct)
            if ct == 0:
                return result
            n = num('H')
            name = take(n)
            out += struct.pack('>H', n) + name
            result[name.decode('utf-8', 'replace')] = payload(ct, out)
    raise SystemExit('bad type %d' % t)

def convert(path):
    global data, pos
    data = open(path, 'rb').read()
    if data[:2] == b'\x1f\x8b':
        data = gzip.decompress(data)
    pos = 0
    out = bytearray()
    root_type = num('B')
    out.append(root_type)
    n = num('H')
    out += struct.pack('>H', n) + take(n)
    root = payload(root_type, out)
    values = {}
    for key, value in root.items():
        if isinstance(value, (int, float, str)):
            values[key] = repr(value) if isinstance(value, float) else str(value)
        elif isinstance(value, list) and value and all(isinstance(v, int) for v in value):
            values[key] = 'sum:%d,count:%d' % (sum(value), len(value))
    return {'hex': out.hex(), 'values': values}

def region_chunks(zip_path, member, count):
    # Region file: 1024 big-endian locations (sector offset << 8 | sectors,
    # 4 KiB sectors); each chunk: 4-byte length, compression byte, data.
    import zipfile, zlib
    global data, pos
    region = zipfile.ZipFile(zip_path).read(member)
    result = []
    for i in range(1024):
        loc = struct.unpack('>I', region[i * 4:i * 4 + 4])[0]
        offset = (loc >> 8) * 4096
        if offset < 8192 or offset + 5 > len(region):
            continue
        length = struct.unpack('>I', region[offset:offset + 4])[0]
        kind = region[offset + 4]
        body = region[offset + 5:offset + 4 + length]
        raw = zlib.decompress(body) if kind == 2 else gzip.decompress(body)
        data, pos = raw, 0
        out = bytearray()
        root_type = num('B')
        out.append(root_type)
        n = num('H')
        out += struct.pack('>H', n) + take(n)
        payload(root_type, out)
        result.append({'raw': raw.hex(), 'hex': out.hex()})
        if len(result) >= count:
            break
    return result

if sys.argv[1] == '--region':
    print(json.dumps(region_chunks(sys.argv[2], sys.argv[3], int(sys.argv[4]))))
else:
    print(json.dumps({path: convert(path) for path in sys.argv[1:]}))
