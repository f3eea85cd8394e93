# The Java Edition level.dat as a reader that is not the program's sees it:
# "get FILE Data.DayTime ..." prints each value, "set FILE Data.DayTime=7777 ..."
# writes the file as the game does (a new file, synced, renamed over it).
import gzip, os, struct, sys

# Java Edition NBT (big-endian), as a gzip file: a compound is a list of
# [name, type, value]; a list is (element type, values).
NUM = {1: '>b', 2: '>h', 3: '>i', 4: '>q', 5: '>f', 6: '>d'}
ARR = {7: '>b', 11: '>i', 12: '>q'}

def rd(d, p, t):
    if t in NUM:
        f = NUM[t]; n = struct.calcsize(f)
        return struct.unpack(f, d[p:p + n])[0], p + n
    if t in ARR:
        n = struct.unpack('>i', d[p:p + 4])[0]; w = struct.calcsize(ARR[t]); p += 4
        return [struct.unpack(ARR[t], d[p + i * w:p + i * w + w])[0] for i in range(n)], p + n * w
    if t == 8:
        n = struct.unpack('>H', d[p:p + 2])[0]
        return d[p + 2:p + 2 + n].decode('utf-8', 'surrogatepass'), p + 2 + n
    if t == 9:
        et = d[p]; n = struct.unpack('>i', d[p + 1:p + 5])[0]; p += 5; out = []
        for _ in range(n):
            v, p = rd(d, p, et); out.append(v)
        return (et, out), p
    if t == 10:
        out = []
        while True:
            c = d[p]; p += 1
            if c == 0:
                return out, p
            nm, p = rd(d, p, 8); v, p = rd(d, p, c); out.append([nm, c, v])
    raise ValueError('tag type %d' % t)

def wr(t, v):
    if t in NUM:
        return struct.pack(NUM[t], v)
    if t in ARR:
        return struct.pack('>i', len(v)) + b''.join(struct.pack(ARR[t], x) for x in v)
    if t == 8:
        b = v.encode('utf-8', 'surrogatepass'); return struct.pack('>H', len(b)) + b
    if t == 9:
        return bytes([v[0]]) + struct.pack('>i', len(v[1])) + b''.join(wr(v[0], x) for x in v[1])
    if t == 10:
        return b''.join(bytes([c]) + wr(8, nm) + wr(c, x) for nm, c, x in v) + b'\0'

def load(path):
    d = gzip.open(path).read()
    assert d[0] == 10
    nm, p = rd(d, 1, 8)
    root, _ = rd(d, p, 10)
    return nm, root

def entry(root, dotted):
    node = root
    for part in dotted.split('.'):
        node = next(e for e in node if e[0] == part)
        last = node; node = node[2]
    return last

mode, path = sys.argv[1], sys.argv[2]
name, root = load(path)
if mode == 'get':
    for dotted in sys.argv[3:]:
        print(entry(root, dotted)[2])
else:
    for change in sys.argv[3:]:
        dotted, value = change.split('=', 1)
        e = entry(root, dotted)
        e[2] = float(value) if e[1] in (5, 6) else (value if e[1] == 8 else int(value))
    tmp = path + '_new'
    with open(tmp, 'wb') as f:
        f.write(gzip.compress(bytes([10]) + wr(8, name) + wr(10, root)))
        f.flush(); os.fsync(f.fileno())
    os.replace(tmp, path)
