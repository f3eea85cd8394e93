"""One NBT reader for the python oracles, made for speed: whole chunks of
real worlds are read tag by tag, and a method call and a format lookup per
number cost more than the reading itself.

make_payload(order, long_format, keep_last_at_its_place) gives
payload(data, pos, tag type) -> (value, position after it), where
  order is ">" (Java) or "<" (Bedrock);
  long_format is "q" or "Q" (how a long array's numbers read);
  keep_last_at_its_place: of two equal names in a compound, the last one
      wins at its own place (as a list of pairs made into a dict would);
      otherwise at the first one's place (plain assignment).
Values: numbers as int or float, byte arrays as bytes, strings decoded as
UTF-8 (bad bytes replaced), lists as lists, compounds as dicts in stored
order, int and long arrays as lists of ints. Reading past the end raises
ValueError("truncated"); an unknown tag type, ValueError(bad_type % type).
"""
import struct


def make_payload(order, long_format, keep_last_at_its_place, bad_type="bad tag type %d"):
    fixed = {}
    for t, c in ((1, "b"), (2, "h"), (3, "i"), (4, "q"), (5, "f"), (6, "d")):
        s = struct.Struct(order + c)
        fixed[t] = (s.unpack_from, s.size, c)
    u16 = struct.Struct(order + "H").unpack_from
    i32 = struct.Struct(order + "i").unpack_from
    s8 = struct.Struct(order + "b").unpack_from
    big = order == ">"
    unpack = struct.unpack

    def truncated():
        return ValueError("truncated")

    def payload(d, p, t):
        end = len(d)
        f = fixed.get(t)
        if f is not None:
            if p + f[1] > end:
                raise truncated()
            return f[0](d, p)[0], p + f[1]
        if t == 10:
            out = {}
            while True:
                if p + 1 > end:
                    raise truncated()
                ct = d[p]
                p += 1
                if ct == 0:
                    return out, p
                if p + 2 > end:
                    raise truncated()
                n = (d[p] << 8 | d[p + 1]) if big else (d[p + 1] << 8 | d[p])
                p += 2
                if p + n > end:
                    raise truncated()
                name = d[p:p + n].decode("utf-8", "replace")
                p += n
                f = fixed.get(ct)
                if f is not None:
                    if p + f[1] > end:
                        raise truncated()
                    v = f[0](d, p)[0]
                    p += f[1]
                else:
                    v, p = payload(d, p, ct if ct < 128 else ct - 256)
                if keep_last_at_its_place and name in out:
                    del out[name]
                out[name] = v
        if t == 8:
            if p + 2 > end:
                raise truncated()
            n = u16(d, p)[0]
            p += 2
            if p + n > end:
                raise truncated()
            return d[p:p + n].decode("utf-8", "replace"), p + n
        if t == 9:
            if p + 5 > end:
                raise truncated()
            et = s8(d, p)[0]
            n = i32(d, p + 1)[0]
            p += 5
            f = fixed.get(et)
            if f is not None and n > 0:
                if p + n * f[1] > end:
                    raise truncated()
                return list(unpack(order + "%d%s" % (n, f[2]), d[p:p + n * f[1]])), p + n * f[1]
            out = []
            for _ in range(n):
                v, p = payload(d, p, et)
                out.append(v)
            return out, p
        if t == 7 or t == 11 or t == 12:
            if p + 4 > end:
                raise truncated()
            n = i32(d, p)[0]
            p += 4
            size = 1 if t == 7 else 4 if t == 11 else 8
            if p + size * n > end:
                raise truncated()
            b = d[p:p + size * n]
            p += size * n
            if t == 7:
                return b, p
            return list(unpack(order + "%d%s" % (n, "i" if t == 11 else long_format), b)), p
        raise ValueError(bad_type % t)

    return payload
