#!/usr/bin/env python3
"""Independent reader of Java Edition worlds (region files of 1.16 and later)
that checks the block states the game works out from the neighbours.

Usage:
  neighbouroracle.py rules <world> <minecraft-data dir> <sample>
      For `sample` chunks spread over the overworld's region files checks
      stairs shapes, fence, pane and bars sides (full faces of partial
      blocks included), wall sides and posts, chest pairs, door halves
      and leaf distances against the game's rules judged on the stored
      neighbours (blocks whose neighbours are not stored are skipped).
      Every block state of the sampled chunks' palettes must name exactly
      the properties the open state list gives its block ("states").
      Prints one line per family, "family checked wrong", then up to 12
      lines "! <what>". Chests are checked as pairs (a single chest may
      stand beside another by the player's choice), door halves against the
      other half.
  neighbouroracle.py compare <world a> <world b> <minecraft-data dir> <sample>
      For `sample` chunks of world a's overworld that world b also holds,
      compares every block (name and states) and the block entities (id at
      each position). A state world a stored against the game's rules (left
      by a structure) counts as kept where world b holds the rule's answer.
      Prints "blocks <n> <differ> <settled>", "entities <n> <missing>", one
      line per family of the rules checked, "family <n> <differ>", and up to
      12 lines "! <what>" (the families' first).
"""
import json
import os
import struct
import sys


# The NBT and region reading of the chunk tests' own oracle.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "chunk"))
from chunkoracle import chunk_nbt  # noqa: E402


def bare(name):
    return name[10:] if name.startswith("minecraft:") else name


class World:
    """Chunks of one dimension's region folder, decoded on first use."""

    def __init__(self, folder):
        self.folder = os.path.join(folder, "region")
        self.files = {}
        self.chunks = {}

    def region(self, rx, rz):
        key = (rx, rz)
        if key not in self.files:
            path = os.path.join(self.folder, "r.%d.%d.mca" % (rx, rz))
            self.files[key] = open(path, "rb").read() if os.path.exists(path) else b""
        return self.files[key]

    def stored(self):
        out = []
        if not os.path.isdir(self.folder):
            return out
        for name in sorted(os.listdir(self.folder)):
            parts = name.split(".")
            if len(parts) != 4 or parts[0] != "r" or parts[3] != "mca":
                continue
            rx, rz = int(parts[1]), int(parts[2])
            data = self.region(rx, rz)
            for i in range(1024 if len(data) >= 8192 else 0):
                if struct.unpack(">I", data[i * 4:i * 4 + 4])[0] != 0:
                    out.append((rx * 32 + i % 32, rz * 32 + i // 32))
        return sorted(out)

    def chunk(self, cx, cz):
        key = (cx, cz)
        if key in self.chunks:
            return self.chunks[key]
        data = self.region(cx >> 5, cz >> 5)
        result = None
        if len(data) >= 8192:
            root = chunk_nbt(data, (cx & 31) + 32 * (cz & 31))
            result = self.decode(root) if root is not None else None
        self.chunks[key] = result
        return result

    @staticmethod
    def decode(root):
        # 1.16 and 1.17 keep the chunk under "Level", each section's states
        # as "Palette" and "BlockStates" (packed as later, no entry spanning
        # two longs); the game upgrades such chunks on loading.
        if "Level" in root and "sections" not in root:
            level = root["Level"]
            root = {"Status": level.get("Status", "full"), "xPos": level.get("xPos"), "zPos": level.get("zPos"),
                "layout": "1.17",
                    "block_entities": level.get("TileEntities", []),
                    "sections": [{"Y": s.get("Y"), "block_states": {"palette": s["Palette"],
                                                                   "data": s.get("BlockStates", [])}}
                                 for s in level.get("Sections", []) if s.get("Palette")]}
        if root.get("Status", "full").replace("minecraft:", "") != "full":
            return None
        sections = {}
        for s in root.get("sections", []):
            states = s.get("block_states")
            if not states:
                continue
            palette = [(bare(p["Name"]), tuple(sorted(p.get("Properties", {}).items())))
                       for p in states.get("palette", [])]
            if len(palette) == 1:
                sections[s["Y"]] = (palette, None)
                continue
            bits = max(4, (len(palette) - 1).bit_length())
            per = 64 // bits
            mask = (1 << bits) - 1
            longs = states.get("data", [])
            idx = []
            for v in longs:
                v &= 0xFFFFFFFFFFFFFFFF
                for k in range(per):
                    idx.append((v >> (k * bits)) & mask)
            sections[s["Y"]] = (palette, idx[:4096])
        entities = {}
        for e in root.get("block_entities", []):
            entities[(e.get("x"), e.get("y"), e.get("z"))] = bare(e.get("id", ""))
        return {"sections": sections, "entities": entities, "x": root.get("xPos"), "z": root.get("zPos"),
                "layout": root.get("layout")}

    def block(self, x, y, z):
        """(name, ((key, value), ...)) at world coordinates, None when unknown."""
        c = self.chunk(x >> 4, z >> 4)
        if c is None:
            return None
        s = c["sections"].get(y >> 4)
        if s is None:
            return ("air", ())
        palette, idx = s
        if idx is None:
            return palette[0]
        p = idx[(y & 15) * 256 + (z & 15) * 16 + (x & 15)]
        return palette[p] if p < len(palette) else None


DIRS = {"north": (0, -1), "south": (0, 1), "west": (-1, 0), "east": (1, 0)}
CW = {"north": "east", "east": "south", "south": "west", "west": "north"}
CCW = {v: k for k, v in CW.items()}
OPP = {"north": "south", "south": "north", "east": "west", "west": "east"}


def props(b):
    return dict(b[1])


def is_stairs(b):
    return b is not None and b[0].endswith("_stairs")


def stair_shape(w, x, y, z, b):
    p = props(b)
    f, h = p["facing"], p["half"]

    def at(d):
        dx, dz = DIRS[d]
        return w.block(x + dx, y, z + dz)

    def can_take(face):
        o = at(face)
        if o is None:
            raise LookupError
        return not (is_stairs(o) and props(o)["facing"] == f and props(o)["half"] == h)

    behind = at(f)
    if behind is None:
        raise LookupError
    if is_stairs(behind) and props(behind)["half"] == h:
        d1 = props(behind)["facing"]
        if d1 not in (f, OPP[f]) and can_take(OPP[d1]):
            return "outer_left" if d1 == CCW[f] else "outer_right"
    front = at(OPP[f])
    if front is None:
        raise LookupError
    if is_stairs(front) and props(front)["half"] == h:
        d2 = props(front)["facing"]
        if d2 not in (f, OPP[f]) and can_take(d2):
            return "inner_left" if d2 == CCW[f] else "inner_right"
    return "straight"


class Shapes:
    """Full block faces from the open collision shape tables."""

    def __init__(self, data_dir):
        base = os.path.join(data_dir, "pc", "1.20.5")
        blocks = json.load(open(os.path.join(base, "blocks.json")))
        shapes = json.load(open(os.path.join(base, "blockCollisionShapes.json")))
        self.states = {b["name"]: b.get("states", []) for b in blocks}
        self.data_dir = data_dir
        self.older = {}
        self.block_shapes = shapes["blocks"]
        self.boxes = shapes["shapes"]

    def states_of(self, layout):
        """Block name -> its states in the lists of 1.20.5, or of an older
        layout's version (a chunk the game upgrades when it loads it)."""
        if not layout:
            return self.states
        if layout not in self.older:
            blocks = json.load(open(os.path.join(self.data_dir, "pc", layout, "blocks.json")))
            self.older[layout] = {b["name"]: b.get("states", []) for b in blocks}
        return self.older[layout]

    def boxes_of(self, b):
        ids = self.block_shapes.get(b[0])
        if ids is None:
            return []
        if isinstance(ids, int):
            return self.boxes.get(str(ids), [])
        index = 0
        p = props(b)
        for s in self.states.get(b[0], []):
            values = s.get("values") or [str(v).lower() for v in ([True, False] if s["type"] == "bool" else
                                                                  range(s.get("num_values", 1)))]
            if s["type"] == "int" and not s.get("values"):
                values = [str(v) for v in range(s["num_values"])]
            value = p.get(s["name"], "false" if s["name"] == "waterlogged" else values[0])
            index = index * len(values) + (values.index(value) if value in values else 0)
        return self.boxes.get(str(ids[index] if index < len(ids) else ids[0]), [])

    def full_cube(self, b):
        return any(x[0] <= 0 and x[1] <= 0 and x[2] <= 0 and x[3] >= 1 and x[4] >= 1 and x[5] >= 1
                   for x in self.boxes_of(b))

    def full_face(self, b, face):
        """Whether the face of `b` on side `face` (north, south, west, east)
        is wholly covered by its collision boxes together (a bottom stair's
        back is the side of its slab and of its step), tested at the middle
        of each sixteenth of the face."""
        if face in ("north", "south"):
            touching = [x for x in self.boxes_of(b) if (x[2] <= 0 if face == "north" else x[5] >= 1)]
            span = [(x[0], x[3], x[1], x[4]) for x in touching]
        else:
            touching = [x for x in self.boxes_of(b) if (x[0] <= 0 if face == "west" else x[3] >= 1)]
            span = [(x[2], x[5], x[1], x[4]) for x in touching]
        for i in range(16):
            for k in range(16):
                u, v = (i + 0.5) / 16, (k + 0.5) / 16
                if not any(a0 <= u <= a1 and b0 <= v <= b1 for a0, a1, b0, b1 in span):
                    return False
        return True

    def covers_from_below(self, b, x0, z0, x1, z1):
        """Whether the bottom faces of `b`'s boxes cover the square (x0..x1,
        z0..z1, in sixteenths) of its bottom face."""
        boxes = [x for x in self.boxes_of(b) if x[1] <= 0]
        for i in range(x0, x1):
            for k in range(z0, z1):
                px, pz = (i + 0.5) / 16, (k + 0.5) / 16
                if not any(x[0] <= px <= x[3] and x[2] <= pz <= x[5] for x in boxes):
                    return False
        return True


EXCEPTIONS = ("barrier", "carved_pumpkin", "jack_o_lantern", "melon", "pumpkin", "shulker_box")


def is_exception(name):
    return name in EXCEPTIONS or name.endswith("_leaves") or name.endswith("_shulker_box")


def is_pane(name):
    return name == "glass_pane" or name.endswith("_stained_glass_pane") or name == "iron_bars"


def joins(w, shapes, x, y, z, name):
    """{side: whether a fence, pane or wall `name` at (x, y, z) joins its
    neighbour there} by the game's rule."""
    out = {}
    for d, (dx, dz) in DIRS.items():
        n = w.block(x + dx, y, z + dz)
        if n is None:
            raise LookupError
        nn = n[0]
        sturdy = shapes.full_face(n, OPP[d]) and not is_exception(nn)
        gate = nn.endswith("_fence_gate") and props(n).get("facing") in (CW[d], CCW[d])
        if is_pane(name):
            out[d] = is_pane(nn) or nn.endswith("_wall") or sturdy
        elif name.endswith("_wall"):
            out[d] = nn.endswith("_wall") or is_pane(nn) or gate or sturdy
        else:
            nether = name == "nether_brick_fence"
            same = nn.endswith("_fence") and (nn == "nether_brick_fence") == nether
            out[d] = same or gate or sturdy
    return out


def sides_wanted(w, shapes, x, y, z, b):
    return {d: "true" if j else "false" for d, j in joins(w, shapes, x, y, z, b[0]).items()}


# The parts of a wall's top that a block above must cover for a side to be
# tall, and for the post (sixteenths: x0, z0, x1, z1).
SIDE_TEST = {"north": (7, 0, 9, 9), "south": (7, 7, 9, 16), "west": (0, 7, 9, 9), "east": (7, 7, 16, 9)}
POST_TEST = (7, 7, 9, 9)


def is_post_override(name):
    if name in ("torch", "soul_torch", "redstone_torch") or name.endswith("_pressure_plate"):
        return True
    return (name.endswith("_sign") or name.endswith("_banner")) and "_wall_" not in name and "_hanging_" not in name


def wall_wanted(w, shapes, x, y, z, b):
    """Sides and post of a wall as the game places it (since 1.16)."""
    above = w.block(x, y + 1, z)
    if above is None:
        raise LookupError
    side = {}
    for d, joined in joins(w, shapes, x, y, z, b[0]).items():
        if not joined:
            side[d] = "none"
        else:
            side[d] = "tall" if shapes.covers_from_below(above, *SIDE_TEST[d]) else "low"
    out = dict(side)
    none = {d: side[d] == "none" for d in side}
    if above[0].endswith("_wall") and props(above).get("up") == "true":
        up = True
    elif all(none.values()) or none["north"] != none["south"] or none["east"] != none["west"]:
        up = True
    elif (side["north"] == "tall" and side["south"] == "tall") or (side["east"] == "tall" and side["west"] == "tall"):
        up = False
    else:
        up = is_post_override(above[0]) or shapes.covers_from_below(above, *POST_TEST)
    out["up"] = "true" if up else "false"
    return out


LOGS_SUFFIX = ("_log", "_wood", "_hyphae")
LOGS = ("crimson_stem", "warped_stem", "stripped_crimson_stem", "stripped_warped_stem")


def is_log(name):
    return name.endswith(LOGS_SUFFIX) or name in LOGS


def leaf_distance(w, x, y, z):
    # Breadth-first through leaves from the leaf itself to the nearest log.
    seen = {(x, y, z)}
    frontier = [(x, y, z)]
    for step in range(1, 7):
        nxt = []
        for (a, b, c) in frontier:
            for (dx, dy, dz) in ((1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)):
                p = (a + dx, b + dy, c + dz)
                if p in seen:
                    continue
                seen.add(p)
                n = w.block(*p)
                if n is None:
                    raise LookupError
                if is_log(n[0]):
                    return step
                if n[0].endswith("_leaves"):
                    nxt.append(p)
        frontier = nxt
    return 7


def spread(keys, n):
    if len(keys) <= n:
        return keys
    return [keys[i * len(keys) // n] for i in range(n)]


def expected(w, shapes, x, y, z, b):
    """The states the game's rules give block `b` at (x, y, z) from its
    stored neighbours, as (family, {key: value}); None for other blocks.
    Raises LookupError where a neighbour it needs is not stored."""
    n = b[0]
    p = props(b)
    if n.endswith("_stairs"):
        return "stairs", {"shape": stair_shape(w, x, y, z, b)}
    if (n.endswith("_fence") or is_pane(n)) and "east" in p:
        return "fences", sides_wanted(w, shapes, x, y, z, b)
    if n.endswith("_wall") and "up" in p:
        return "walls", wall_wanted(w, shapes, x, y, z, b)
    if n in ("chest", "trapped_chest") and p.get("type") in ("left", "right"):
        # A pair: the other half beside it, facing the same way.
        d = CW[p["facing"]] if p["type"] == "left" else CCW[p["facing"]]
        o = w.block(x + DIRS[d][0], y, z + DIRS[d][1])
        if o is None:
            raise LookupError
        paired = o[0] == n and props(o).get("facing") == p["facing"] and \
            props(o).get("type") == ("right" if p["type"] == "left" else "left")
        return "chests", {"type": p["type"] if paired else "single"}
    if n.endswith("_door") and p.get("half") == "upper":
        o = w.block(x, y - 1, z)
        if o is None:
            raise LookupError
        if o[0] != n or props(o).get("half") != "lower":
            return "doors", {"half": "none below"}
        return "doors", {k: props(o).get(k) for k in ("facing", "open")}
    if n.endswith("_door") and p.get("half") == "lower":
        o = w.block(x, y + 1, z)
        if o is None:
            raise LookupError
        if o[0] != n or props(o).get("half") != "upper":
            return "doors", {"half": "none above"}
        return "doors", {k: props(o).get(k) for k in ("hinge", "powered")}
    if n.endswith("_leaves"):
        return "leaves", {"distance": str(leaf_distance(w, x, y, z))}
    return None


def family_of(name):
    if name.endswith("_stairs"):
        return "stairs"
    if name.endswith("_fence") or is_pane(name):
        return "fences"
    if name.endswith("_wall"):
        return "walls"
    if name in ("chest", "trapped_chest"):
        return "chests"
    if name.endswith("_door"):
        return "doors"
    if name.endswith("_leaves"):
        return "leaves"
    return None


def agrees(b, want):
    p = props(b)
    return all(p.get(k) == v for k, v in want.items())


FAMILIES = ("stairs", "fences", "walls", "chests", "doors", "leaves")


def families_in(palette):
    return any(n.endswith(("_stairs", "_fence", "_wall", "_door", "_leaves")) or is_pane(n) or n in ("chest", "trapped_chest")
               for n, _ in palette)


def blocks_of(w, cx, cz, only_families):
    c = w.chunk(cx, cz)
    if c is None:
        return
    for sy in sorted(c["sections"]):
        palette, idx = c["sections"][sy]
        if only_families and not families_in(palette):
            continue
        for i in range(4096):
            b = palette[idx[i] if idx else 0]
            yield cx * 16 + (i & 15), sy * 16 + (i >> 8), cz * 16 + ((i >> 4) & 15), b


def rules(world, data_dir, sample):
    w = World(world)
    shapes = Shapes(data_dir)
    counts = {k: [0, 0] for k in FAMILIES}
    examples = []
    states = [0, 0]
    for cx, cz in spread(w.stored(), sample):
        # Every state written names every property the game's list gives
        # the block, and no other.
        c = w.chunk(cx, cz)
        listed = shapes.states_of(c["layout"] if c else None)
        for palette, _ in (c["sections"].values() if c else []):
            for name, given in palette:
                if name not in listed:
                    continue
                states[0] += 1
                want = sorted(s["name"] for s in listed[name])
                if sorted(k for k, _ in given) != want:
                    states[1] += 1
                    if len(examples) < 12:
                        examples.append("%s%s in chunk %d %d has not the properties %s" % (name, dict(given), cx, cz,
                                                                                         want))
        for x, y, z, b in blocks_of(w, cx, cz, True):
            try:
                e = expected(w, shapes, x, y, z, b)
            except LookupError:
                continue
            if e is None:
                continue
            counts[e[0]][0] += 1
            if not agrees(b, e[1]):
                counts[e[0]][1] += 1
                if len(examples) < 12:
                    examples.append("%s%s at %d %d %d wants %s" % (b[0], props(b), x, y, z, e[1]))
    for k in FAMILIES:
        print(k, counts[k][0], counts[k][1])
    print("states", states[0], states[1])
    for e in examples:
        print("!", e)


def compare(a_dir, b_dir, data_dir, sample):
    """Blocks of world a that world b holds otherwise; a state that world a
    stored against the game's own rule (the game leaves what a structure
    placed until a neighbour changes) counts as kept when world b holds
    what the rule gives there."""
    a, b = World(a_dir), World(b_dir)
    shapes = Shapes(data_dir)
    blocks = differ = settled = entities = missing = 0
    family = {k: [0, 0] for k in FAMILIES}
    examples = []
    family_examples = []
    for cx, cz in spread(a.stored(), sample):
        ca, cb = a.chunk(cx, cz), b.chunk(cx, cz)
        if ca is None or cb is None:
            continue
        for x, y, z, p in blocks_of(a, cx, cz, False):
            if p[0] in ("air", "cave_air", "void_air"):
                continue
            blocks += 1
            q = b.block(x, y, z)
            # The game reads a property left out as its default: a block
            # written without "waterlogged" is not waterlogged.
            if q is not None and q[0] == p[0] and ("waterlogged", "false") in p[1] and \
                    "waterlogged" not in props(q):
                q = (q[0], tuple(sorted(q[1] + (("waterlogged", "false"),))))
            kind = family_of(p[0])
            if kind:
                family[kind][0] += 1
            if q == p:
                continue
            try:
                ea = expected(a, shapes, x, y, z, p)
                eb = expected(b, shapes, x, y, z, q) if q and q[0] == p[0] else None
            except LookupError:
                ea = eb = None
            if ea and eb and not agrees(p, ea[1]) and agrees(q, eb[1]) and \
                    all(v == props(q).get(k) for k, v in props(p).items() if k not in ea[1]):
                settled += 1
                continue
            differ += 1
            if kind:
                family[kind][1] += 1
            line = "%s%s -> %s at %d %d %d" % (p[0], props(p), q, x, y, z)
            if kind and len(family_examples) < 12:
                family_examples.append(line)
            elif len(examples) < 12:
                examples.append(line)
        for pos, kind in ca["entities"].items():
            entities += 1
            if cb["entities"].get(pos) != kind:
                missing += 1
                if len(examples) < 12:
                    examples.append("entity %s at %s -> %s" % (kind, pos, cb["entities"].get(pos)))
    print("blocks", blocks, differ, settled)
    print("entities", entities, missing)
    for k in FAMILIES:
        print(k, family[k][0], family[k][1])
    for e in (family_examples + examples)[:12]:
        print("!", e)


if __name__ == "__main__":
    if sys.argv[1] == "rules":
        rules(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    else:
        sys.exit("unknown mode")
