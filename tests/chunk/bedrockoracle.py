# Independent decoder of Bedrock sub-chunk record values, used to check the
# chunk reader and writer against the game's layout.
# Usage: bedrockoracle.py <file>
# The file holds values one after another, each as a 4-byte little-endian
# length and the value bytes. Prints one JSON list, one object per value:
#   {"version": v, "layers": n, "y": y or null,
#    "blocks": [4096 texts "name|states" of the first layer, block i at
#               x*256 + z*16 + y]}
# or {"version": v, "error": "..."} for a value this decoder refuses.
import json, struct, sys


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError('truncated')
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def num(self, fmt):
        return struct.unpack('<' + fmt, self.take(struct.calcsize('<' + fmt)))[0]


FIXED = {1: 'b', 2: 'h', 3: 'i', 4: 'q', 5: 'f', 6: 'd'}


def payload(r, t):
    if t in FIXED:
        return r.num(FIXED[t])
    if t in (7, 11, 12):
        n = r.num('i')
        width = {7: 1, 11: 4, 12: 8}[t]
        return r.take(n * width)
    if t == 8:
        return r.take(r.num('H')).decode('utf-8', 'replace')
    if t == 9:
        et = r.num('B')
        n = r.num('i')
        return [payload(r, et) for _ in range(n)]
    if t == 10:
        out = []
        while True:
            ct = r.num('B')
            if ct == 0:
                return out
            name = r.take(r.num('H')).decode('utf-8', 'replace')
            out.append((name, ct, payload(r, ct)))
    raise ValueError('bad tag type %d' % t)


def named_compound(r):
    t = r.num('B')
    if t != 10:
        raise ValueError('palette entry is not a compound')
    r.take(r.num('H'))
    return payload(r, 10)


def block_text(entry):
    fields = {name: (t, v) for name, t, v in entry}
    name = fields.get('name', (8, ''))[1]
    if 'states' in fields and fields['states'][0] == 10:
        parts = []
        for sname, st, sv in fields['states'][1]:
            if st == 8:
                parts.append('8_%s=%s' % (sname, sv))
            elif st == 3:
                parts.append('3_%s=%d' % (sname, sv))
            elif st == 1:
                parts.append('1_%s=%d' % (sname, sv))
            else:
                parts.append('')
        return name + '|' + ','.join(parts)
    if 'val' in fields and fields['val'][0] == 2:
        val = fields['val'][1] & 0xFF
        return name + '|' + str(val - 256 if val > 127 else val)
    return name + '|'


# For widths that divide a byte: per bit position in a byte, the table
# giving each byte's index there (the words are little-endian, so the
# indices run through the bytes in order, from each byte's lowest bits up).
BYTE_PARTS = {bits: [bytes((b >> s) & ((1 << bits) - 1) for b in range(256)) for s in range(0, 8, bits)]
              for bits in (1, 2, 4)}


def unpack_indices(raw, bits, per_word, words):
    """The 4096 palette indices of a layer's packed words `raw`: each word's
    indices from its lowest bits up; the last word's unused ones left out."""
    if bits == 8:
        return list(raw[:4096])
    if bits == 16:
        return list(struct.unpack('<4096H', raw[:8192]))
    parts = BYTE_PARTS.get(bits)
    if parts is not None:
        out = bytearray(len(raw) * len(parts))
        for k, table in enumerate(parts):
            out[k::len(parts)] = raw.translate(table)
        return list(out[:4096])
    mask = (1 << bits) - 1
    shifts = [j * bits for j in range(per_word)]
    return [(word >> s) & mask for word in struct.unpack('<%dI' % words, raw) for s in shifts][:4096]


def read_layers(value):
    """(version, y or None, [(indices, palette compounds)] of every layer) of
    a palette sub-chunk value; raises ValueError for one this decoder
    refuses, and returns (version, None, None) for a version without
    palettes."""
    r = Reader(value)
    v = r.num('B')
    y = None
    count = 1
    if v in (8, 9):
        count = r.num('B')
        if v == 9:
            y = r.num('b')
    elif v != 1:
        return v, None, None
    layers = []
    for layer in range(count):
        header = r.num('B')
        bits = header >> 1
        if header == 0:
            palette = [named_compound(r)]
            indices = [0] * 4096
        else:
            if header & 1:
                raise ValueError('runtime palette')
            if bits not in (1, 2, 3, 4, 5, 6, 8, 16):
                raise ValueError('width %d' % bits)
            per_word = 32 // bits
            words = -(-4096 // per_word)
            raw = r.take(4 * words)
            # Each word's indices from its lowest bits up; the last word's
            # unused ones are left out.
            indices = unpack_indices(raw, bits, per_word, words)
            n = r.num('I')
            palette = [named_compound(r) for _ in range(n)]
        layers.append((indices, palette))
    if r.pos != len(value):
        raise ValueError('bytes left over')
    return v, y, layers


def decode(value):
    v, y, layers = read_layers(value)
    result = {'version': v, 'y': y}
    if layers is None:
        result['error'] = 'not a palette sub-chunk'
        return result
    result['layers'] = len(layers)
    result['blocks'] = None
    if layers:
        indices, palette = layers[0]
        texts = [block_text(e) for e in palette]
        result['blocks'] = [texts[i] if i < len(texts) else None for i in indices]
    return result


def main():
    data = open(sys.argv[1], 'rb').read()
    r = Reader(data)
    out = []
    while r.pos < len(data):
        value = r.take(r.num('I'))
        try:
            out.append(decode(value))
        except ValueError as e:
            out.append({'version': value[0] if value else -1, 'error': str(e)})
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
