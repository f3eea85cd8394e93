#!/usr/bin/env python3
"""Independent check that every block entity of a Bedrock world sits on a
block of its own kind, as the game finds them: read from the world's LevelDB
files by bench/leveldbdigest.py (blocks by tests/chunk/bedrockoracle.py),
never by our reader.

Usage: blockentityoracle.py <bedrock world>

The game ties a block entity to the block at its place: one on air or on a
block of another kind is never shown (a sign's text, a chest's items, a
frame's item are gone in the game). The blocks each kind belongs to are the
game's own names, before the renaming of 1.16.100 and after it. Whether the
version has the block is for the version lists to say (versionlists.py).

Prints:
  "blockentities <block entities> <on their own block> <on air> <on another block>"
  "kinds <id>:<count> ..." of those not on their own block
  "unknown <id> ..." kinds this reader has no blocks for (not counted wrong)
  Then up to 12 lines "! <what>".
"""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
sys.path.insert(0, os.path.join(HERE, "..", "chunk"))
import bedrockoracle  # noqa: E402
import leveldbdigest as ldb  # noqa: E402
from potoracle import le_compounds  # noqa: E402

COLOURS = ("white", "orange", "magenta", "light_blue", "yellow", "lime", "pink", "gray", "light_gray", "silver",
           "cyan", "purple", "blue", "brown", "green", "red", "black")

# Block names (without "minecraft:") of each kind, or a pattern of them.
KINDS = {
    "Chest": {"chest", "trapped_chest"},
    "EnderChest": {"ender_chest"},
    "ShulkerBox": {"shulker_box", "undyed_shulker_box"} | {c + "_shulker_box" for c in COLOURS},
    "Bed": {"bed"},
    "Banner": {"standing_banner", "wall_banner"},
    "Skull": re.compile(r"skull|.*_skull|.*_head"),
    "FlowerPot": {"flower_pot"},
    "Furnace": {"furnace", "lit_furnace"},
    "BlastFurnace": {"blast_furnace", "lit_blast_furnace"},
    "Smoker": {"smoker", "lit_smoker"},
    "BrewingStand": {"brewing_stand"},
    "EnchantTable": {"enchanting_table"},
    "Hopper": {"hopper"},
    "Dispenser": {"dispenser"},
    "Dropper": {"dropper"},
    "Music": {"noteblock"},
    "Jukebox": {"jukebox"},
    "Beacon": {"beacon"},
    "DaylightDetector": {"daylight_detector", "daylight_detector_inverted"},
    "Comparator": {"powered_comparator", "unpowered_comparator"},
    "MobSpawner": {"mob_spawner"},
    "EndPortal": {"end_portal"},
    "EndGateway": {"end_gateway"},
    "CommandBlock": {"command_block", "chain_command_block", "repeating_command_block"},
    "StructureBlock": {"structure_block"},
    "JigsawBlock": {"jigsaw"},
    "PistonArm": {"piston", "sticky_piston", "piston_arm_collision", "sticky_piston_arm_collision"},
    "MovingBlock": {"moving_block"},
    "Cauldron": {"cauldron", "lava_cauldron"},
    "Conduit": {"conduit"},
    "Barrel": {"barrel"},
    "Bell": {"bell"},
    "Lectern": {"lectern"},
    "Campfire": {"campfire", "soul_campfire"},
    "Beehive": {"beehive", "bee_nest"},
    "Lodestone": {"lodestone"},
    "SculkSensor": {"sculk_sensor", "calibrated_sculk_sensor"},
    "CalibratedSculkSensor": {"calibrated_sculk_sensor"},
    "SculkCatalyst": {"sculk_catalyst"},
    "SculkShrieker": {"sculk_shrieker"},
    "ChiseledBookshelf": {"chiseled_bookshelf"},
    "DecoratedPot": {"decorated_pot"},
    "BrushableBlock": {"suspicious_sand", "suspicious_gravel"},
    "ItemFrame": {"frame"},
    "GlowItemFrame": {"glow_frame"},
    "NetherReactor": {"netherreactor"},
    "ChalkboardBlock": {"chalkboard"},
    "SporeBlossom": {"spore_blossom"},
    "Crafter": {"crafter"},
    "TrialSpawner": {"trial_spawner"},
    "Vault": {"vault"},
    "HangingSign": re.compile(r".*_hanging_sign"),
    # Standing and wall signs of every wood; not the hanging ones.
    "Sign": re.compile(r"(?!.*hanging).*sign"),
}

def fits(kind, name):
    want = KINDS[kind]
    return bool(want.fullmatch(name)) if hasattr(want, "fullmatch") else name in want


def dimension_of(key, tag_at):
    return struct.unpack_from("<i", key, 8)[0] if tag_at == 12 else 0


def main():
    world = sys.argv[1]
    recs = ldb.live_records(world)
    subchunks, entities = {}, []
    for key, value in recs.items():
        if len(key) in (10, 14) and key[-2] == 0x2F:
            x, z = struct.unpack_from("<ii", key)
            dim = dimension_of(key, len(key) - 2)
            subchunks[(dim, x, z, struct.unpack("b", key[-1:])[0])] = value
        elif len(key) in (9, 13) and key[-1] == 0x31:
            dim = dimension_of(key, len(key) - 1)
            for be in le_compounds(value):
                entities.append((dim, be))
    cache = {}

    def block_at(dim, x, y, z):
        k = (dim, x >> 4, z >> 4, y >> 4)
        if k not in cache:
            v = subchunks.get(k)
            cache[k] = bedrockoracle.decode(v).get("blocks") if v else None
        blocks = cache[k]
        text = blocks[(x & 15) * 256 + (z & 15) * 16 + (y & 15)] if blocks else None
        return (text or "minecraft:air|").split("|")[0].replace("minecraft:", "")

    own = air = other = 0
    bad, unknown, notes = {}, set(), []
    for dim, be in entities:
        kind = be.get("id", (8, ""))[1]
        if kind not in KINDS:
            unknown.add(kind)
            continue
        x, y, z = (be.get(c, (3, 0))[1] for c in "xyz")
        name = block_at(dim, x, y, z)
        fault = None
        if fits(kind, name):
            own += 1
        elif name == "air":
            air += 1
            fault = "on air"
        else:
            other += 1
            fault = "on " + name
        if fault:
            bad[kind] = bad.get(kind, 0) + 1
            if len(notes) < 12:
                notes.append("%s at %d %d %d (dimension %d): %s" % (kind, x, y, z, dim, fault))
    print("blockentities %d %d %d %d" % (own + air + other, own, air, other))
    print("kinds " + (" ".join("%s:%d" % kv for kv in sorted(bad.items())) or "-"))
    print("unknown " + (" ".join(sorted(unknown)) or "-"))
    for n in notes:
        print("! " + n)


if __name__ == "__main__":
    main()
