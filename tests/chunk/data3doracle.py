# Independent writer of Bedrock 3D biome records ("Data3D"), used to check
# the chunk converter's reader against the game's layout.
# Usage: data3doracle.py <recipe> <seed> <out-file>
# recipe: comma-separated entries, written after a 512-byte height map:
#   e      empty entry (header 0xFF)
#   s      one biome for the whole section (header 1, one u32 id)
#   bN     N bits per cell (header N*2 + 1 or N*2), packed words, u32 count,
#          u32 ids; the palette is shorter than 2^N, so some cells point past it
#   z      header 0: no width (nothing after it can be placed)
#   wN     header N*2 with N > 32
#   t      a packed entry whose palette count runs past the end
# Writes the record to <out-file> and prints JSON: one object per written
# entry {"kind": "empty" | "single" | "packed" | "stop", "bits": N,
#        "id": n (single), "cells": [4096 ids or null, cell x*256+z*16+y]}.
import json, random, struct, sys


def words_for(bits):
    # Values never straddle two words; a width that leaves bits unused in
    # every word takes one word more than 4096 / values-per-word (for the
    # widths the game writes this is the rounded-up quotient).
    per_word = 32 // bits
    return 4096 // per_word + (1 if per_word * bits < 32 else 0)


def pack(indices, bits):
    per_word = 32 // bits
    out = bytearray()
    for w in range(words_for(bits)):
        word = 0
        for j in range(per_word):
            i = w * per_word + j
            if i < 4096:
                word |= (indices[i] & ((1 << bits) - 1)) << (j * bits)
        out += struct.pack('<I', word)
    return bytes(out)


def main():
    recipe, seed, out_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rnd = random.Random(seed)
    data = bytearray(rnd.getrandbits(8) for _ in range(512))
    entries = []
    for n, token in enumerate(t for t in recipe.split(',') if t):
        if token == 'e':
            data.append(0xFF)
            entries.append({'kind': 'empty'})
        elif token == 's':
            biome = rnd.randrange(0, 200)
            data.append(1)
            data += struct.pack('<I', biome)
            entries.append({'kind': 'single', 'id': biome})
        elif token[0] == 'b':
            bits = int(token[1:])
            limit = 1 << bits
            palette_size = max(1, min(limit - 1, rnd.randrange(1, 40)))
            if bits == 1:
                palette_size = 1
            palette = [rnd.randrange(0, 1 << 31) for _ in range(palette_size)]
            top = min(limit, palette_size + 2)
            indices = [rnd.randrange(0, top) for _ in range(4096)]
            data.append(bits * 2 + (n & 1))
            data += pack(indices, bits)
            data += struct.pack('<I', palette_size)
            for p in palette:
                data += struct.pack('<I', p)
            cells = [palette[i] if i < palette_size else None for i in indices]
            entries.append({'kind': 'packed', 'bits': bits, 'cells': cells})
        elif token == 'z' or token[0] == 'w':
            # What follows would read as 23 more entries (an empty palette,
            # then 22 one-biome entries) to a reader that took the header's
            # width for a length.
            data.append(0 if token == 'z' else int(token[1:]) * 2)
            data += struct.pack('<I', 0)
            for _ in range(22):
                data.append(1)
                data += struct.pack('<I', rnd.randrange(0, 200))
            entries.append({'kind': 'stop'})
        elif token == 't':
            data.append(4 * 2 + 1)
            data += pack([0] * 4096, 4)
            data += struct.pack('<I', 1000)
            data += struct.pack('<I', 7) * 3
            entries.append({'kind': 'stop'})
        else:
            raise SystemExit('unknown recipe token ' + token)
    with open(out_path, 'wb') as f:
        f.write(bytes(data))
    json.dump(entries, sys.stdout)


main()
