// The neighbour rules the block database generator writes, judged the way a
// conversion judges them: a small database whose "blocks" category gets its
// "_tagModifiers" and its entries' tags from NeighbourRules (with numeric
// Java 1.12 records standing for the generator's numeric-input entries),
// loaded by the block database, and hand-built legacy chunks converted
// through the real chunk handlers to Java 1.20.5 and Bedrock 1.20.80. Blocks
// of Bedrock's named states carry, as the generator gives them, the Java
// rules for what Bedrock does not store; hand-built Bedrock chunks of them
// go to Java 1.20.5.

#include "neighbourrules.h"

#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/versioninfo.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversiontableset.h"
#include "builtindbscope.h"
#include "dbfixture.h"
#include "../world/pyoracle.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QtTest>
#include <memory>

namespace {

const QString tablesDir = QStringLiteral(VXL_BLOCKDB_TABLES);

// A Java 1.12 block as the numeric-input entries give it: id and data, and
// its Java 1.20.5 and Bedrock 1.20.80 forms before any rule.
struct Numeric
{
    int id;
    int meta;
    QByteArray java;
    QByteArray javaMeta;
    QByteArray bedrock;
    QByteArray bedrockMeta; // typed, as the database writes Bedrock states
    bool sturdy;
};

QByteArray facing12(int stairMeta)
{
    static const char* const f[4] = {"east", "west", "south", "north"};
    return f[stairMeta & 3];
}

// The full faces of a block's shape as the generator reads them from the
// collision shapes (N, S, W, E, D, U), for the blocks the fixture uses.
QByteArray facesOf(const QByteArray& java, const QByteArray& meta, bool sturdy)
{
    if (sturdy)
        return "NSWEDU";
    auto value = [&](const QByteArray& key) {
        for (const QByteArray& part : meta.split(',')) {
            if (part.startsWith(key + '='))
                return part.mid(key.size() + 1);
        }
        return QByteArray();
    };
    if (java.endsWith("_stairs")) {
        static const QHash<QByteArray, char> letters = {{"north", 'N'}, {"south", 'S'}, {"west", 'W'}, {"east", 'E'}};
        return QByteArray(1, letters.value(value("facing"))) + (value("half") == "top" ? "U" : "D");
    }
    if (java.endsWith("_slab"))
        return value("type") == "top" ? "U" : "D";
    if (java.endsWith("_carpet"))
        return "D";
    return QByteArray();
}

// A block as the rules see it.
NeighbourRules::Block ruled(const QByteArray& java, const QByteArray& meta, bool sturdy)
{
    NeighbourRules::Block b;
    b.javaName = java;
    b.javaMeta = meta;
    b.sturdy = sturdy;
    b.faces = facesOf(java, meta, sturdy);
    b.coversCentre = java == "lantern"; // a lantern stands on the middle of its bottom
    return b;
}

QVector<Numeric> numericBlocks()
{
    QVector<Numeric> out = {
        {0, 0, "air", "", "air", "", false},
        {1, 0, "stone", "", "stone", "", true},
        {2, 0, "grass_block", "snowy=false", "grass_block", "", true},
        {3, 0, "dirt", "", "dirt", "", true},
        {20, 0, "glass", "", "glass", "", true},
        {43, 0, "smooth_stone_slab", "type=double", "double_stone_block_slab",
         "8_stone_slab_type=smooth_stone,1_top_slot_bit=0", true},
        {44, 0, "smooth_stone_slab", "type=bottom", "stone_block_slab", "8_stone_slab_type=smooth_stone,1_top_slot_bit=0",
         false},
        {44, 8, "smooth_stone_slab", "type=top", "stone_block_slab", "8_stone_slab_type=smooth_stone,1_top_slot_bit=1",
         false},
        {50, 5, "torch", "", "torch", "8_torch_facing_direction=top", false},
        {171, 0, "white_carpet", "", "carpet", "8_color=white", false},
        {25, 0, "note_block", "instrument=harp,note=0,powered=false", "noteblock", "", true},
        {41, 0, "gold_block", "", "gold_block", "", true},
        {42, 0, "iron_block", "", "iron_block", "", true},
        {86, 0, "carved_pumpkin", "facing=south", "carved_pumpkin", "3_direction=0", true},
        {104, 7, "pumpkin_stem", "age=7", "pumpkin_stem", "3_facing_direction=0,3_growth=7", false},
        {121, 0, "end_stone", "", "end_stone", "", true},
        {199, 0, "chorus_plant", "down=false,east=false,north=false,south=false,up=false,west=false", "chorus_plant",
         "", false},
        {132, 0, "tripwire",
         "attached=false,disarmed=false,east=false,north=false,powered=false,south=false,west=false", "trip_wire",
         "1_attached_bit=0,1_disarmed_bit=0,1_powered_bit=0,1_suspended_bit=1", false},
        {131, 3, "tripwire_hook", "attached=false,facing=east,powered=false", "tripwire_hook",
         "1_attached_bit=0,3_direction=3,1_powered_bit=0", false},
        {78, 0, "snow", "layers=1", "snow_layer", "3_height=0", false},
        {80, 0, "snow_block", "", "snow", "", true},
        {85, 0, "oak_fence", "east=false,north=false,south=false,west=false", "oak_fence", "", false},
        {101, 0, "iron_bars", "east=false,north=false,south=false,west=false", "iron_bars", "", false},
        {107, 0, "oak_fence_gate", "facing=south,in_wall=false,open=false,powered=false", "fence_gate",
         "3_direction=0,1_in_wall_bit=0,1_open_bit=0", false},
        {139, 0, "cobblestone_wall", "east=none,north=none,south=none,up=true,west=none", "cobblestone_wall",
         "8_wall_block_type=cobblestone,8_wall_connection_type_east=none,8_wall_connection_type_north=none,"
         "8_wall_connection_type_south=none,8_wall_connection_type_west=none,1_wall_post_bit=0",
         false},
        {55, 0, "redstone_wire", "east=none,north=none,power=0,south=none,west=none", "redstone_wire",
         "3_redstone_signal=0", false},
        {106, 1, "vine", "east=false,north=false,south=true,up=false,west=false", "vine", "3_vine_direction_bits=1",
         false},
        {17, 0, "oak_log", "axis=y", "oak_log", "8_pillar_axis=y", true},
        {18, 0, "oak_leaves", "distance=7,persistent=false", "oak_leaves", "1_persistent_bit=0,1_update_bit=0", false},
        {18, 4, "oak_leaves", "distance=7,persistent=true", "oak_leaves", "1_persistent_bit=1,1_update_bit=0", false},
    };
    // Stairs: facing 5 - (meta & 3), top half with bit 4.
    for (int meta = 0; meta < 8; ++meta)
        out.append({53, meta, "oak_stairs",
                    "facing=" + facing12(meta) + ",half=" + ((meta & 4) ? "top" : "bottom") + ",shape=straight",
                    "oak_stairs", "1_upside_down_bit=" + QByteArray::number(meta >> 2) + ",3_weirdo_direction="
                                      + QByteArray::number(meta & 3),
                    false});
    // Doors: the lower half keeps facing (east, south, west, north) and
    // opening, the upper half (bit 8) hinge and power.
    static const char* const doorFacing[4] = {"east", "south", "west", "north"};
    for (int meta = 0; meta < 8; ++meta)
        out.append({64, meta, "oak_door",
                    QByteArray("facing=") + doorFacing[meta & 3] + ",half=lower,hinge=left,open="
                        + ((meta & 4) ? "true" : "false") + ",powered=false",
                    "wooden_door", "3_direction=" + QByteArray::number(meta & 3) + ",1_door_hinge_bit=0,1_open_bit="
                                       + QByteArray::number(meta >> 2) + ",1_upper_block_bit=0",
                    false});
    for (int meta = 8; meta < 12; ++meta)
        out.append({64, meta, "oak_door",
                    QByteArray("facing=east,half=upper,hinge=") + ((meta & 1) ? "right" : "left")
                        + ",open=false,powered=" + ((meta & 2) ? "true" : "false"),
                    "wooden_door", "3_direction=0,1_door_hinge_bit=" + QByteArray::number(meta & 1)
                                       + ",1_open_bit=0,1_upper_block_bit=1",
                    false});
    // Double plants: the kind in the lower half only.
    static const char* const plants[6][2] = {{"sunflower", "sunflower"}, {"lilac", "syringa"},
                                             {"tall_grass", "grass"},    {"large_fern", "fern"},
                                             {"rose_bush", "rose"},      {"peony", "paeonia"}};
    for (int meta = 0; meta < 6; ++meta)
        out.append({175, meta, plants[meta][0], "half=lower", "double_plant",
                    QByteArray("8_double_plant_type=") + plants[meta][1] + ",1_upper_block_bit=0", false});
    out.append({175, 8, "sunflower", "half=upper", "double_plant",
                "8_double_plant_type=sunflower,1_upper_block_bit=1", false});
    // Chests: facing 2 north, 3 south, 4 west, 5 east.
    static const char* const chestFacing[4] = {"north", "south", "west", "east"};
    for (int meta = 2; meta < 6; ++meta)
        out.append({54, meta, "chest", QByteArray("facing=") + chestFacing[meta - 2] + ",type=single", "chest",
                    "3_facing_direction=" + QByteArray::number(meta), false});
    return out;
}

// A block of Bedrock's named states, read into its Java 1.20.5 form as the
// pair table gives it (a stair's shape and a chest's type whatever the
// table picked): Bedrock keeps neither.
struct Named
{
    QByteArray key; // short name for the arrangements
    QByteArray bedrockMeta;
    QByteArray bedrock;
    QByteArray java;
    QByteArray javaMeta;
    bool sturdy;
};

QVector<Named> namedBlocks()
{
    QVector<Named> out = {
        {"stone", "", "stone", "stone", "", true},
        {"log", "8_pillar_axis=y", "oak_log", "oak_log", "axis=y", true},
        {"leaves", "1_persistent_bit=0,1_update_bit=0", "oak_leaves", "oak_leaves", "distance=7,persistent=false", false},
        {"kept", "1_persistent_bit=1,1_update_bit=0", "oak_leaves", "oak_leaves", "distance=7,persistent=true", false},
        {"fence", "", "oak_fence", "oak_fence", "east=false,north=false,south=false,west=false", false},
        {"wall",
         "8_wall_block_type=cobblestone,8_wall_connection_type_east=tall,8_wall_connection_type_north=none,"
         "8_wall_connection_type_south=none,8_wall_connection_type_west=none,1_wall_post_bit=1",
         "cobblestone_wall", "cobblestone_wall", "east=tall,north=none,south=none,up=true,west=none", false},
        // Bedrock before 1.16 keeps the kind of wall only.
        {"old_wall", "8_wall_block_type=cobblestone", "cobblestone_wall", "cobblestone_wall",
         "east=none,north=none,south=none,up=true,west=none", false},
        // Iron door halves; the pair table has every half unpowered, and old
        // worlds keep the opening in the lower half only.
        {"iron_open", "3_direction=0,1_door_hinge_bit=1,1_open_bit=1,1_upper_block_bit=0", "iron_door", "iron_door",
         "facing=east,half=lower,hinge=right,open=true,powered=false", false},
        {"iron_closed", "3_direction=0,1_door_hinge_bit=1,1_open_bit=0,1_upper_block_bit=0", "iron_door", "iron_door",
         "facing=east,half=lower,hinge=right,open=false,powered=false", false},
        {"iron_upper", "3_direction=0,1_door_hinge_bit=1,1_open_bit=0,1_upper_block_bit=1", "iron_door", "iron_door",
         "facing=east,half=upper,hinge=right,open=false,powered=false", false},
    };
    // Stairs: weirdo_direction 0 east, 1 west, 2 south, 3 north.
    static const char* const facing[4] = {"east", "west", "south", "north"};
    for (int d = 0; d < 4; ++d) {
        for (int top = 0; top < 2; ++top)
            out.append({QByteArray("stairs_") + facing[d] + (top ? "_top" : ""),
                        "1_upside_down_bit=" + QByteArray::number(top) + ",3_weirdo_direction=" + QByteArray::number(d),
                        "oak_stairs", "oak_stairs",
                        QByteArray("facing=") + facing[d] + ",half=" + (top ? "top" : "bottom") + ",shape=outer_right",
                        false});
    }
    // Chests: facing_direction 2 north, 3 south, 4 west, 5 east.
    static const char* const chestFacing[4] = {"north", "south", "west", "east"};
    for (int d = 0; d < 4; ++d)
        out.append({QByteArray("chest_") + chestFacing[d], "3_facing_direction=" + QByteArray::number(d + 2), "chest",
                    "chest", QByteArray("facing=") + chestFacing[d] + ",type=single", false});
    return out;
}

// The "blocks" category: one entry per numeric block, with its tags from
// `rules`, one per named Bedrock block with the tags the generator gives
// such an entry, then the rules' "_tagModifiers".
TagCompound* blocksCategory(const NeighbourRules& rules)
{
    auto* blocks = new TagCompound("blocks");
    auto add = [](TagCompound* parent, Tag* t) {
        parent->addChild(t);
        return t;
    };
    // An entry's tags and what the generator gives every entry of its Java
    // block: full cube, log, leaves.
    auto properties = [&](TagCompound* entry, const QByteArray& java, bool sturdy, const QByteArray& tags) {
        if (!tags.isEmpty())
            add(entry, new TagString("tags", tags));
        if (sturdy) {
            add(entry, new TagByte("solid", 1));
            add(entry, new TagString("opaque", "all"));
        }
        if (rules.isLog(java))
            add(entry, new TagByte("log", 1));
        if (java.endsWith("_leaves"))
            add(entry, new TagByte("leaves", 1));
    };
    auto javaOutput = [&](TagCompound* j, const QByteArray& java, const QByteArray& meta) {
        auto* named = static_cast<TagCompound*>(add(j, new TagCompound("1451")));
        add(named, new TagString("id", java));
        if (!meta.isEmpty())
            add(named, new TagString("meta", meta));
        add(named, new TagByte("preventInput", 1));
    };
    for (const Named& n : namedBlocks()) {
        auto* group = static_cast<TagCompound*>(add(blocks, new TagCompound(n.key + " named")));
        auto* entry = static_cast<TagCompound*>(add(group, new TagCompound("_entry")));
        NeighbourRules::Block b = ruled(n.java, n.javaMeta, n.sturdy);
        b.bedrockName = n.bedrock;
        b.bedrockMeta = n.bedrockMeta;
        // The plain tags, then the modifiers: the generator's merged list
        // (an entry of its own for a form from before Bedrock kept a state).
        QStringList tags = rules.plainTags(b);
        int before = 0;
        const QStringList older = rules.olderBedrockInputModifiers(b, &before);
        const bool olderForm = !n.bedrockMeta.contains("wall_connection");
        const QStringList modifiers = (olderForm && !older.isEmpty()) ? older : rules.bedrockInputModifiers(b);
        while (tags.size() + modifiers.size() > 6 && !tags.isEmpty())
            tags.removeLast();
        tags += modifiers;
        properties(entry, n.java, n.sturdy, tags.join(QLatin1Char(',')).toUtf8());
        javaOutput(static_cast<TagCompound*>(add(entry, new TagCompound("j"))), n.java, n.javaMeta);
        auto* b2 = static_cast<TagCompound*>(add(entry, new TagCompound("b")));
        auto* bedrock = static_cast<TagCompound*>(add(b2, new TagCompound("12000000")));
        add(bedrock, new TagString("id", n.bedrock));
        if (!n.bedrockMeta.isEmpty())
            add(bedrock, new TagString("meta", n.bedrockMeta));
    }
    for (const Numeric& n : numericBlocks()) {
        auto* group = static_cast<TagCompound*>(
            add(blocks, new TagCompound(n.java + ' ' + QByteArray::number(n.id) + ':' + QByteArray::number(n.meta))));
        auto* entry = static_cast<TagCompound*>(add(group, new TagCompound("_entry")));
        NeighbourRules::Block b = ruled(n.java, n.javaMeta, n.sturdy);
        b.bedrockName = n.bedrock;
        b.bedrockMeta = n.bedrockMeta;
        properties(entry, n.java, n.sturdy, rules.tagText(b));
        auto* j = static_cast<TagCompound*>(add(entry, new TagCompound("j")));
        auto* input = static_cast<TagCompound*>(add(j, new TagCompound("0")));
        add(input, new TagString("id", QByteArray::number(n.id)));
        add(input, new TagString("meta", QByteArray::number(n.meta)));
        add(input, new TagByte("preventOutput", 1));
        javaOutput(j, n.java, n.javaMeta);
        auto* b2 = static_cast<TagCompound*>(add(entry, new TagCompound("b")));
        auto* bedrock = static_cast<TagCompound*>(
            add(b2, new TagCompound(n.bedrock == "double_plant" ? "12001001" : "9000015")));
        add(bedrock, new TagString("id", n.bedrock));
        if (!n.bedrockMeta.isEmpty())
            add(bedrock, new TagString("meta", n.bedrockMeta));
        add(bedrock, new TagByte("preventInput", 1));
    }
    // The state entry that Java input from 1.13 on finds: no tags, so no rule.
    auto* group = static_cast<TagCompound*>(add(blocks, new TagCompound("oak_stairs states")));
    auto* entry = static_cast<TagCompound*>(add(group, new TagCompound("_entry")));
    auto* j = static_cast<TagCompound*>(add(entry, new TagCompound("j")));
    auto* v = static_cast<TagCompound*>(add(j, new TagCompound("1451")));
    add(v, new TagString("id", "oak_stairs"));
    add(v, new TagString("meta", "facing=east,half=bottom,shape=straight"));
    rules.writeModifiers(blocks);
    return blocks;
}

// A placed block: its position in the chunk and its 1.12 id and data.
struct Placed
{
    int x, z, y, id, meta;
};

// "53:0@5,5,5 53:3@6,5,5" -> placements.
QVector<Placed> parsePlacements(const QString& text)
{
    QVector<Placed> out;
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char('@'));
        const QStringList block = parts.value(0).split(QLatin1Char(':'));
        const QStringList at = parts.value(1).split(QLatin1Char(','));
        out.append({at.value(0).toInt(), at.value(1).toInt(), at.value(2).toInt(), block.value(0).toInt(),
                    block.value(1).toInt()});
    }
    return out;
}

// A Java 1.12.2 chunk at (0, 0) holding `blocks` (section layout: Blocks
// index y * 256 + z * 16 + x, Data the same index in nibbles, low first).
std::unique_ptr<ChunkJavaLegacy> legacyChunk(const QVector<Placed>& blocks)
{
    auto* root = new TagCompound();
    root->addChild(new TagInt("DataVersion", 1343));
    auto* level = static_cast<TagCompound*>(root->addChild(new TagCompound("Level")));
    auto* sections = static_cast<TagList*>(level->addChild(new TagList("Sections")));
    QMap<int, QPair<TagByteArray*, TagByteArray*>> bySection;
    for (const Placed& p : blocks) {
        const int sy = p.y >> 4;
        if (!bySection.contains(sy)) {
            auto* s = static_cast<TagCompound*>(sections->addChild(new TagCompound()));
            s->addChild(new TagByte("Y", qint8(sy)));
            auto* ids = static_cast<TagByteArray*>(s->addChild(new TagByteArray("Blocks")));
            ids->data = QByteArray(4096, 0);
            auto* data = static_cast<TagByteArray*>(s->addChild(new TagByteArray("Data")));
            data->data = QByteArray(2048, 0);
            bySection.insert(sy, {ids, data});
        }
        const int index = (p.y & 15) * 256 + p.z * 16 + p.x;
        bySection[sy].first->data[index] = char(p.id);
        char* nibble = bySection[sy].second->data.data() + index / 2;
        *nibble = char((index & 1) ? ((*nibble & 0x0F) | (p.meta << 4)) : ((*nibble & 0xF0) | p.meta));
    }
    level->addChild(new TagList("TileEntities"));
    auto chunk = std::make_unique<ChunkJavaLegacy>(0, 0, 0);
    chunk->setTag(root);
    return chunk;
}

// "stairs_east@5,5,5 stone@5,4,5" -> (named block, x, z, y).
struct NamedPlaced
{
    Named block;
    int x, z, y;
};

QVector<NamedPlaced> parseNamed(const QString& text)
{
    QHash<QByteArray, Named> byKey;
    for (const Named& n : namedBlocks())
        byKey.insert(n.key, n);
    QVector<NamedPlaced> out;
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char('@'));
        const QStringList at = parts.value(1).split(QLatin1Char(','));
        out.append({byKey.value(parts.value(0).toUtf8()), at.value(0).toInt(), at.value(1).toInt(), at.value(2).toInt()});
    }
    return out;
}

// A Bedrock 1.20.80 chunk at (0, 0) holding `blocks`, read back from its
// record bundle as a world's chunk is.
std::unique_ptr<ChunkBedrock> bedrockChunk(const QVector<NamedPlaced>& blocks)
{
    ChunkBedrock built(0, 0, 0);
    built.store();
    for (const NamedPlaced& p : blocks)
        built.setBlock(p.x, p.z, p.y, BlockState::fromNameStates("minecraft:" + p.block.bedrock, p.block.bedrockMeta));
    auto chunk = std::make_unique<ChunkBedrock>(0, 0, 0);
    chunk->loadRecords(built.serialize());
    return chunk;
}

ConversionOptions plainOptions()
{
    ConversionOptions o;
    o.addBedrock = false;
    o.raise = false;
    o.mixedComp = false;
    return o;
}

// The name and states of a block read back from a converted chunk.
struct Read
{
    QByteArray name;
    QHash<QByteArray, QByteArray> states;
};

QHash<QByteArray, QByteArray> statesOf(const QByteArray& text)
{
    QHash<QByteArray, QByteArray> out;
    for (const QByteArray& part : text.split(',')) {
        const int eq = part.indexOf('=');
        if (eq > 0)
            out.insert(part.left(eq), part.mid(eq + 1));
    }
    return out;
}

} // namespace

class TestNeighbourRules : public QObject
{
    Q_OBJECT

    QString m_workingDir;
    NeighbourRules m_rules;

    // Converts `blocks` to `edition` at `version` and reads back the block
    // at `probe`, through the prepared chunk the way the converter runs.
    Read convert(const QVector<Placed>& blocks, int edition, int version, const Placed& probe)
    {
        std::unique_ptr<ChunkJavaLegacy> input = legacyChunk(blocks);
        return convertChunk(input.get(), EDITION_JAVA, edition, version, probe);
    }

    Read convertChunk(Chunk* input, int inputEdition, int edition, int version, const Placed& probe)
    {
        ConversionTableSet set;
        set.addVersion(inputEdition, versionInfoFromNumber(edition, version));
        ChunkConverter prepare(input, &set, plainOptions(), true);
        std::unique_ptr<Chunk> prepared(prepare.convertInput());
        delete prepare.pendingTileEntities;
        if (!prepared || prepared->format != INTERNAL)
            return {};
        static_cast<ChunkInternal*>(prepared.get())->neighbours[4] = static_cast<ChunkInternal*>(prepared.get());

        ChunkConverter conv(input, &set, plainOptions(), false);
        std::unique_ptr<Chunk> output(conv.output);
        output->store();
        conv.prepared = prepared.get();
        conv.convertInput();
        delete conv.pendingTileEntities;

        std::unique_ptr<BlockState> b;
        if (edition == EDITION_JAVA) {
            std::unique_ptr<Chunk> back(createChunk(0, 0, 0, EDITION_JAVA, output->serialize()));
            if (back)
                b.reset(back->blockAt(probe.x, probe.z, probe.y));
        } else {
            ChunkBedrock back(0, 0, 0);
            back.loadRecords(output->serialize());
            b.reset(back.blockAt(probe.x, probe.z, probe.y));
        }
        if (!b)
            return {};
        return {b->name, statesOf(b->data)};
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_rules.load(tablesDir, &error), qPrintable(error));
        m_workingDir = vxltest::makeTempDir(QStringLiteral("neighbourrules"));
        QVERIFY(!m_workingDir.isEmpty());
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), m_workingDir);
        std::unique_ptr<TagCompound> root(new TagCompound());
        auto* data = static_cast<TagCompound*>(root->addChild(new TagCompound("data")));
        data->addChild(blocksCategory(m_rules));
        QVERIFY(dbfixture::install(m_workingDir, NBTParser(false).serialize(root.get())));
        BlockDatabase::instance()->load();
        QVERIFY(BlockDatabase::instance()->root);
    }

    // Outputs that store numbers (Java before 1.13, Bedrock names with
    // data) register no modifier, so no rule ever writes a state into them,
    // but for numbered Bedrock's one: the upper half of a double plant,
    // which keeps its kind there (8 plus the lower half's); the named
    // outputs register every modifier of their family.
    void modifiersOnlyForNamedOutputs_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("modifiers"); // -1: every one of the family
        QTest::newRow("Java 1.12.2") << int(EDITION_JAVA) << 1343 << 0;
        QTest::newRow("Java 1.13.2") << int(EDITION_JAVA) << 1631 << -1;
        QTest::newRow("Java 1.20.5") << int(EDITION_JAVA) << 3837 << -1;
        QTest::newRow("Bedrock 1.8") << int(EDITION_BEDROCK) << 8000024 << 1;
        QTest::newRow("Bedrock 1.9") << int(EDITION_BEDROCK) << 9000015 << 1;
        QTest::newRow("Bedrock 1.11") << int(EDITION_BEDROCK) << 11000023 << 1;
        QTest::newRow("Bedrock 1.12") << int(EDITION_BEDROCK) << 12001001 << 1;
        QTest::newRow("Bedrock 1.14.60") << int(EDITION_BEDROCK) << 14060005 << -1;
        QTest::newRow("Bedrock 1.20.80") << int(EDITION_BEDROCK) << 20080000 << -1;
    }
    void modifiersOnlyForNamedOutputs()
    {
        QFETCH(int, edition);
        QFETCH(int, version);
        QFETCH(int, modifiers);
        ConversionTableSet set;
        set.addVersion(EDITION_JAVA, versionInfoFromNumber(edition, version));
        const bool rules = modifiers < 0;
        if (rules)
            QVERIFY(set.nextModifierIndex > 1);
        else
            QCOMPARE(int(set.nextModifierIndex), modifiers);
        QVERIFY(set.nextTagCode <= 126);
        if (rules) {
            QVERIFY(set.tagCodes.value("door_upper") >= 128);
            QVERIFY(set.tagCodes.value("door_lower_north_open") > 0);
            QVERIFY(set.tagCodes.value("door_lower_north_open") < 126);
        }
    }

    // A block that state-versioned input finds carries no modifier: Java to
    // Java between state versions keeps the states it reads.
    void stateInputRunsNoRule()
    {
        ConversionTableSet set;
        set.addVersion(EDITION_JAVA, versionInfoFromNumber(EDITION_JAVA, 3837));
        auto* table = static_cast<BlockConversionTable*>(set.tables.value(0).value(QStringLiteral("blocks")));
        QVERIFY(table);
        BlockState modern = BlockState::fromNameStates("oak_stairs", "facing=east,half=bottom,shape=straight");
        modern.version = 3700;
        const BlockState* fromState = table->convert(modern, 255);
        QVERIFY(fromState);
        QVERIFY(!BlockTags::hasNeighbourRules(fromState->tags));
        BlockState numeric(53, 0);
        numeric.version = 1343;
        const BlockState* fromNumber = table->convert(numeric, 255);
        QVERIFY(fromNumber);
        QVERIFY(BlockTags::hasNeighbourRules(fromNumber->tags));
        QCOMPARE(fromNumber->name, fromState->name);
    }

    // What a block carries: plain tags first, modifiers last, never more
    // than six; plain tags apart for the shared entries.
    void tagsOfABlock_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<bool>("sturdy");
        QTest::addColumn<QStringList>("plain");
        QTest::addColumn<QStringList>("modifiers");
        QTest::newRow("stone") << QByteArray("stone") << QByteArray() << true
                               << QStringList{"sturdy", "instrument_basedrum"} << QStringList{};
        QTest::newRow("leaves are no sturdy neighbour, and count their distance")
            << QByteArray("oak_leaves") << QByteArray("distance=7,persistent=false") << true << QStringList{}
            << QStringList{"leaves_distance"};
        QTest::newRow("stairs: their back is a full side")
            << QByteArray("stone_stairs") << QByteArray("facing=west,half=top,shape=straight") << false
            << QStringList{"side_west", "stairs_west_top", "instrument_basedrum"} << QStringList{"stairs_shape_west_top"};
        QTest::newRow("bottom stairs: their back and their bottom")
            << QByteArray("oak_stairs") << QByteArray("facing=north,half=bottom,shape=straight") << false
            << QStringList{"side_north", "floor", "stairs_north_bottom", "instrument_bass"}
            << QStringList{"stairs_shape_north_bottom"};
        QTest::newRow("a bottom slab covers what stands on it, no side")
            << QByteArray("smooth_stone_slab") << QByteArray("type=bottom") << false
            << QStringList{"floor", "instrument_basedrum"} << QStringList{};
        QTest::newRow("a top slab: nothing") << QByteArray("smooth_stone_slab") << QByteArray("type=top") << false
                                             << QStringList{"instrument_basedrum"} << QStringList{};
        QTest::newRow("a torch raises a wall's post") << QByteArray("torch") << QByteArray() << false
                                                      << QStringList{"post_cover"} << QStringList{};
        QTest::newRow("so does what stands on its middle")
            << QByteArray("lantern") << QByteArray("hanging=false") << false << QStringList{"post_cover"}
            << QStringList{};
        QTest::newRow("a wall torch does not") << QByteArray("wall_torch") << QByteArray("facing=east") << false
                                               << QStringList{} << QStringList{};
        QTest::newRow("trapped chest")
            << QByteArray("trapped_chest") << QByteArray("facing=south,type=single") << false
            << QStringList{"trapped_chest_south", "signal", "instrument_bass"} << QStringList{"trapped_chest_pair_south"};
        QTest::newRow("redstone wire, five tags")
            << QByteArray("redstone_wire") << QByteArray("east=none,north=none,power=3,south=none,west=none") << false
            << QStringList{"redstone_wire"} << QStringList{"wire_north", "wire_east", "wire_south", "wire_west"};
        QTest::newRow("grass") << QByteArray("grass_block") << QByteArray("snowy=false") << true
                               << QStringList{"sturdy"} << QStringList{"snowy"};
        QTest::newRow("a grown pumpkin stem turns on Bedrock only")
            << QByteArray("pumpkin_stem") << QByteArray("age=7") << false << QStringList{}
            << QStringList{"stem_pumpkin"};
        QTest::newRow("pumpkin") << QByteArray("pumpkin") << QByteArray() << true
                                 << QStringList{"pumpkin", "instrument_didgeridoo"} << QStringList{};
        QTest::newRow("a numeric pumpkin is carved, and still fruit")
            << QByteArray("carved_pumpkin") << QByteArray("facing=south") << true << QStringList{"pumpkin"}
            << QStringList{};
    }
    void tagsOfABlock()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, meta);
        QFETCH(bool, sturdy);
        QFETCH(QStringList, plain);
        QFETCH(QStringList, modifiers);
        const NeighbourRules::Block b = ruled(name, meta, sturdy);
        QCOMPARE(m_rules.plainTags(b), plain);
        QCOMPARE(m_rules.modifierTags(b), modifiers);
        QCOMPARE(m_rules.tagsFor(b), plain + modifiers);
        QVERIFY(m_rules.tagsFor(b).size() <= 6);
        QCOMPARE(m_rules.tagText(b), (plain + modifiers).join(QLatin1Char(',')).toUtf8());
    }

    // A hand table that is missing or lacks a list stops the generator
    // with a message naming the file.
    void badHandTable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{\"panes\": [");
        QTest::newRow("a list missing") << QByteArray("{\"panes\": []}");
        QTest::newRow("unexpressed row without a reason")
            << QByteArray("{\"connectionExceptions\": [], \"netherFences\": [], \"panes\": [], \"snow\": [], "
                          "\"snowy\": [], \"chests\": [], \"signals\": [], \"instruments\": [], \"logs\": [], "
                          "\"wallPostOverride\": [], "
                          "\"doublePlants\": {}, \"fruits\": {}, \"fruitBlocks\": {}, \"unexpressed\": [{\"block\": \"kelp\"}]}");
    }
    void badHandTable()
    {
        QFETCH(QByteArray, text);
        const QString dir = vxltest::makeTempDir(QStringLiteral("badrules"));
        if (!text.isNull())
            QVERIFY(vxltest::writeFile(dir + QStringLiteral("/neighbour_rules.json"), text));
        NeighbourRules rules;
        QString error;
        QVERIFY(!rules.load(dir, &error));
        QVERIFY2(error.contains(QStringLiteral("neighbour_rules.json")), qPrintable(error));
    }

    // An entry given its plain tags and, later, the tags of its numeric
    // input ends with one "tags" (the database reads the first only), the
    // modifiers kept within six.
    void entryTagsAreJoined()
    {
        TagCompound blocks("blocks");
        auto* group = static_cast<TagCompound*>(blocks.addChild(new TagCompound("oak_stairs")));
        auto* entry = static_cast<TagCompound*>(group->addChild(new TagCompound("_entry")));
        entry->addChild(new TagString("tags", "stairs_east_bottom,instrument_bass,a,b,c,d"));
        entry->addChild(new TagByte("solid", 0));
        entry->addChild(new TagString("tags", "stairs_east_bottom,stairs_shape_east_bottom"));
        m_rules.writeModifiers(&blocks);
        QCOMPARE(blocks.child(0)->name, QByteArray("_tagModifiers"));
        int count = 0;
        QByteArray value;
        for (int i = 0; i < entry->childCount; ++i) {
            if (entry->child(i)->name == "tags") {
                ++count;
                value = static_cast<TagString*>(entry->child(i))->value;
            }
        }
        QCOMPARE(count, 1);
        QCOMPARE(value, QByteArray("stairs_east_bottom,instrument_bass,a,b,c,stairs_shape_east_bottom"));
        // A second call adds no second "_tagModifiers".
        m_rules.writeModifiers(&blocks);
        QCOMPARE(blocks.childCount, 2);
    }

    // Every rule the hand table gives up on names its block and its reason.
    void unexpressedRulesAreListed()
    {
        const auto rows = m_rules.unexpressed();
        QVERIFY(!rows.isEmpty());
        bool stems = false;
        for (const auto& row : rows) {
            QVERIFY(!row.second.isEmpty());
            stems = stems || row.first == "j:pumpkin_stem";
        }
        QVERIFY(stems);
        QVERIFY(m_rules.dependsOnNeighbours("oak_stairs"));
        QVERIFY(m_rules.dependsOnNeighbours("chest"));
        QVERIFY(m_rules.dependsOnNeighbours("pumpkin_stem")); // on Bedrock
        QVERIFY(!m_rules.dependsOnNeighbours("stone"));
    }

    // What an entry read from Bedrock's named states carries for Java: the
    // Java rules of the states Bedrock does not keep or keeps otherwise
    // (wall posts), and none that only Bedrock output runs.
    void bedrockInputModifiers_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QStringList>("modifiers");
        QTest::newRow("stairs") << QByteArray("oak_stairs") << QByteArray("facing=east,half=top,shape=outer_right")
                                << QStringList{"stairs_shape_east_top"};
        QTest::newRow("fence") << QByteArray("oak_fence") << QByteArray("east=false,north=false,south=false,west=false")
                               << QStringList{"fence_wood_connect"};
        QTest::newRow("bars") << QByteArray("iron_bars") << QByteArray("east=false,north=false,south=false,west=false")
                              << QStringList{"pane_connect"};
        QTest::newRow("chest") << QByteArray("chest") << QByteArray("facing=west,type=single")
                               << QStringList{"chest_pair_west"};
        QTest::newRow("door upper half")
            << QByteArray("oak_door") << QByteArray("facing=east,half=upper,hinge=left,open=false,powered=false")
            << QStringList{"door_upper"};
        QTest::newRow("leaves") << QByteArray("birch_leaves") << QByteArray("distance=7,persistent=false")
                                << QStringList{"leaves_distance"};
        QTest::newRow("grass") << QByteArray("grass_block") << QByteArray("snowy=false") << QStringList{"snowy"};
        QTest::newRow("walls by Java's rule, on Java output alone")
            << QByteArray("cobblestone_wall") << QByteArray("east=low,north=none,south=none,up=true,west=none")
            << QStringList{"wall_sides"};
        QTest::newRow("a stem turns on Bedrock output only") << QByteArray("pumpkin_stem") << QByteArray("age=7")
                                                             << QStringList{};
        QTest::newRow("stone") << QByteArray("stone") << QByteArray() << QStringList{};
    }
    void bedrockInputModifiers()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, meta);
        QFETCH(QStringList, modifiers);
        NeighbourRules::Block b;
        b.javaName = name;
        b.javaMeta = meta;
        QCOMPARE(m_rules.bedrockInputModifiers(b), modifiers);
        QVERIFY(m_rules.isLog("stripped_spruce_wood"));
        QVERIFY(m_rules.isLog("crimson_stem"));
        QVERIFY(!m_rules.isLog("pumpkin_stem"));
    }

    // Arrangements of Bedrock blocks of named states to Java 1.20.5: the
    // states Java keeps and Bedrock does not are the game's, from the
    // neighbours; what Bedrock keeps stays. Positions are x,z,y.
    void bedrockArrangements_data()
    {
        QTest::addColumn<QString>("placements");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QByteArray>("states");
        QTest::newRow("lone stair") << "stairs_east@5,5,5" << "5,5,5" << QByteArray("facing=east,half=bottom,shape=straight");
        QTest::newRow("stair behind, turned left: outer left")
            << "stairs_east@5,5,5 stairs_north@6,5,5" << "5,5,5" << QByteArray("facing=east,shape=outer_left");
        QTest::newRow("stair in front, turned right: inner right")
            << "stairs_east@5,5,5 stairs_south@4,5,5" << "5,5,5" << QByteArray("facing=east,shape=inner_right");
        QTest::newRow("top stairs make their own corner")
            << "stairs_east_top@5,5,5 stairs_north_top@6,5,5 stairs_north@4,5,5" << "5,5,5"
            << QByteArray("half=top,shape=outer_left");
        QTest::newRow("fence against a stair's back")
            << "fence@5,5,5 stairs_west@6,5,5" << "5,5,5" << QByteArray("east=true,north=false");
        QTest::newRow("fence beside a stair's step")
            << "fence@5,5,5 stairs_east_top@6,5,5" << "5,5,5" << QByteArray("east=false");
        QTest::newRow("wall before 1.16: sides and post from the neighbours")
            << "old_wall@4,5,5 old_wall@5,5,5 old_wall@6,5,5 stone@5,5,6" << "5,5,5"
            << QByteArray("east=tall,north=none,south=none,up=false,west=tall");
        QTest::newRow("lone wall before 1.16") << "old_wall@5,5,5" << "5,5,5"
                                              << QByteArray("east=none,north=none,south=none,up=true,west=none");
        QTest::newRow("wall since 1.16: Java's rule, not the sides Bedrock stored")
            << "wall@5,5,5" << "5,5,5" << QByteArray("east=none,north=none,up=true");
        QTest::newRow("a crossing has no post on Java")
            << "wall@4,5,5 wall@5,5,5 wall@6,5,5 wall@5,4,5 wall@5,6,5" << "5,5,5"
            << QByteArray("east=low,north=low,south=low,west=low,up=false");
        QTest::newRow("fence between a fence and stone")
            << "fence@5,5,5 fence@4,5,5 stone@5,4,5" << "5,5,5"
            << QByteArray("east=false,north=true,south=false,west=true");
        QTest::newRow("open iron door: upper half powered")
            << "iron_open@5,5,5 iron_upper@5,5,6" << "5,5,6" << QByteArray("half=upper,hinge=right,open=true,powered=true");
        QTest::newRow("open iron door: lower half powered")
            << "iron_open@5,5,5 iron_upper@5,5,6" << "5,5,5" << QByteArray("half=lower,hinge=right,open=true,powered=true");
        QTest::newRow("closed iron door: unpowered")
            << "iron_closed@5,5,5 iron_upper@5,5,6" << "5,5,5" << QByteArray("half=lower,open=false,powered=false");
        QTest::newRow("chests side by side pair") << "chest_north@5,5,5 chest_north@6,5,5" << "6,5,5"
                                                  << QByteArray("facing=north,type=right");
        QTest::newRow("a Bedrock wall's side against stone, low with nothing above")
            << "wall@5,5,5 stone@6,5,5" << "5,5,5" << QByteArray("east=low,west=none,up=true");
        // Leaves: 1 beside a log (any face), one more per step through
        // leaves, 7 beyond six steps or cut off by air; persistence as read.
        QTest::newRow("leaf beside a log") << "log@5,5,5 leaves@6,5,5" << "6,5,5"
                                           << QByteArray("distance=1,persistent=false");
        QTest::newRow("leaf on top of a log") << "log@5,5,5 leaves@5,5,6" << "5,5,6" << QByteArray("distance=1");
        QTest::newRow("three steps through leaves")
            << "log@5,5,5 leaves@6,5,5 leaves@7,5,5 leaves@8,5,5" << "8,5,5" << QByteArray("distance=3");
        QTest::newRow("the shorter way counts")
            << "log@5,5,5 leaves@6,5,5 leaves@7,5,5 leaves@8,5,5 log@9,5,5" << "7,5,5" << QByteArray("distance=2");
        QTest::newRow("six steps")
            << "log@1,5,5 leaves@2,5,5 leaves@3,5,5 leaves@4,5,5 leaves@5,5,5 leaves@6,5,5 leaves@7,5,5" << "7,5,5"
            << QByteArray("distance=6");
        QTest::newRow("seven steps is beyond reach")
            << "log@1,5,5 leaves@2,5,5 leaves@3,5,5 leaves@4,5,5 leaves@5,5,5 leaves@6,5,5 leaves@7,5,5 leaves@8,5,5"
            << "8,5,5" << QByteArray("distance=7");
        QTest::newRow("a gap of air cuts leaves off") << "log@5,5,5 leaves@7,5,5" << "7,5,5"
                                                      << QByteArray("distance=7");
        QTest::newRow("no path through stone") << "log@5,5,5 stone@6,5,5 leaves@7,5,5" << "7,5,5"
                                               << QByteArray("distance=7");
        QTest::newRow("persistent leaves keep it") << "log@5,5,5 kept@5,6,5" << "5,6,5"
                                                   << QByteArray("distance=1,persistent=true");
        QTest::newRow("across a section border") << "log@5,5,15 leaves@5,5,16 leaves@5,5,17" << "5,5,17"
                                                 << QByteArray("distance=2");
        // The chunk alone: what lies beyond its sides is unknown, so a leaf
        // that reaches a side through leaves is not counted out of reach.
        QTest::newRow("beside a chunk the conversion lacks") << "leaves@0,5,5" << "0,5,5" << QByteArray("distance=1");
        QTest::newRow("two steps from a chunk the conversion lacks")
            << "leaves@15,8,5 leaves@14,8,5" << "14,8,5" << QByteArray("distance=2");
        QTest::newRow("a lone leaf inside stays out of reach") << "leaves@8,8,5" << "8,8,5" << QByteArray("distance=7");
    }
    void bedrockArrangements()
    {
        QFETCH(QString, placements);
        QFETCH(QString, probe);
        QFETCH(QByteArray, states);
        const QVector<NamedPlaced> blocks = parseNamed(placements);
        const Placed at = parsePlacements(QStringLiteral("0:0@") + probe).value(0);
        std::unique_ptr<ChunkBedrock> input = bedrockChunk(blocks);
        const Read read = convertChunk(input.get(), EDITION_BEDROCK, EDITION_JAVA, 3837, at);
        QVERIFY(!read.name.isEmpty());
        const QHash<QByteArray, QByteArray> expected = statesOf(states);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(read.states.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: %2 instead of %3")
                                    .arg(QString::fromUtf8(it.key()), QString::fromUtf8(read.states.value(it.key())),
                                         QString::fromUtf8(it.value()))));
    }

    // Each arrangement of numeric blocks, with the one state the game gives
    // the probed block. Positions are x,z,y in the chunk; north is -z, east +x.
    void arrangements_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("placements");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("states");

        const int J = EDITION_JAVA;
        const int B = EDITION_BEDROCK;
        // Stairs (53: meta 0 east, 1 west, 2 south, 3 north; +4 top).
        QTest::newRow("lone stair") << J << 3837 << "53:0@5,5,5" << "5,5,5" << QByteArray("oak_stairs")
                                    << QByteArray("facing=east,half=bottom,shape=straight");
        QTest::newRow("stair behind, turned left: outer left")
            << J << 3837 << "53:0@5,5,5 53:3@6,5,5" << "5,5,5" << QByteArray("oak_stairs")
            << QByteArray("facing=east,shape=outer_left");
        QTest::newRow("stair behind, turned right: outer right")
            << J << 3837 << "53:0@5,5,5 53:2@6,5,5" << "5,5,5" << QByteArray("oak_stairs")
            << QByteArray("facing=east,shape=outer_right");
        QTest::newRow("stair in front, turned left: inner left")
            << J << 3837 << "53:0@5,5,5 53:3@4,5,5" << "5,5,5" << QByteArray("oak_stairs")
            << QByteArray("facing=east,shape=inner_left");
        QTest::newRow("stair in front, turned right: inner right")
            << J << 3837 << "53:0@5,5,5 53:2@4,5,5" << "5,5,5" << QByteArray("oak_stairs")
            << QByteArray("facing=east,shape=inner_right");
        QTest::newRow("the turned stair of an outer corner stays straight")
            << J << 3837 << "53:0@5,5,5 53:3@6,5,5" << "6,5,5" << QByteArray("oak_stairs")
            << QByteArray("facing=north,shape=straight");
        QTest::newRow("corner blocked by a stair continuing the line")
            << J << 3837 << "53:0@5,5,5 53:3@6,5,5 53:0@5,6,5" << "5,5,5" << QByteArray("oak_stairs")
            << QByteArray("facing=east,shape=straight");
        QTest::newRow("upside-down stair beside a bottom stair")
            << J << 3837 << "53:4@5,5,5 53:3@6,5,5" << "5,5,5" << QByteArray("oak_stairs")
            << QByteArray("facing=east,half=top,shape=straight");
        QTest::newRow("two upside-down stairs make a corner")
            << J << 3837 << "53:4@5,5,5 53:7@6,5,5" << "5,5,5" << QByteArray("oak_stairs")
            << QByteArray("half=top,shape=outer_left");
        // Doors (64: lower 0-7 facing east, south, west, north, +4 open;
        // upper 8 + hinge right 1 + powered 2).
        QTest::newRow("door upper half from its lower half")
            << J << 3837 << "64:7@5,5,5 64:9@5,5,6" << "5,5,6" << QByteArray("oak_door")
            << QByteArray("facing=north,half=upper,hinge=right,open=true,powered=false");
        QTest::newRow("door lower half from its upper half")
            << J << 3837 << "64:7@5,5,5 64:11@5,5,6" << "5,5,5" << QByteArray("oak_door")
            << QByteArray("facing=north,half=lower,hinge=right,open=true,powered=true");
        QTest::newRow("Bedrock door upper half from its lower half")
            << B << 20080000 << "64:1@5,5,5 64:9@5,5,6" << "5,5,6" << QByteArray("wooden_door")
            << QByteArray("direction=1,door_hinge_bit=1,open_bit=0,upper_block_bit=1");
        QTest::newRow("Bedrock door lower half from its upper half")
            << B << 20080000 << "64:6@5,5,5 64:9@5,5,6" << "5,5,5" << QByteArray("wooden_door")
            << QByteArray("direction=2,door_hinge_bit=1,open_bit=1,upper_block_bit=0");
        // Fences, bars and walls.
        QTest::newRow("fence between two fences")
            << J << 3837 << "85:0@4,5,5 85:0@5,5,5 85:0@6,5,5" << "5,5,5" << QByteArray("oak_fence")
            << QByteArray("east=true,north=false,south=false,west=true");
        QTest::newRow("fence against stone, beside a gate across it")
            << J << 3837 << "85:0@5,5,5 1:0@5,4,5 107:0@6,5,5" << "5,5,5" << QByteArray("oak_fence")
            << QByteArray("east=true,north=true,south=false,west=false");
        QTest::newRow("iron bars against glass") << J << 3837 << "101:0@5,5,5 20:0@5,6,5" << "5,5,5"
                                                 << QByteArray("iron_bars")
                                                 << QByteArray("east=false,north=false,south=true,west=false");
        // Full faces of partial blocks: a stair's back (its facing side),
        // whatever its half, and double slabs; not a stair's step or side,
        // nor a single slab's side.
        QTest::newRow("fence against a stair's back")
            << J << 3837 << "85:0@5,5,5 53:1@6,5,5" << "5,5,5" << QByteArray("oak_fence")
            << QByteArray("east=true,north=false,south=false,west=false");
        QTest::newRow("fence against an upside-down stair's back")
            << J << 3837 << "85:0@5,5,5 53:5@6,5,5" << "5,5,5" << QByteArray("oak_fence") << QByteArray("east=true");
        QTest::newRow("fence beside a stair's step") << J << 3837 << "85:0@5,5,5 53:0@6,5,5" << "5,5,5"
                                                     << QByteArray("oak_fence") << QByteArray("east=false");
        QTest::newRow("fence beside a stair's side") << J << 3837 << "85:0@5,5,5 53:2@6,5,5" << "5,5,5"
                                                     << QByteArray("oak_fence") << QByteArray("east=false");
        QTest::newRow("fence beside a bottom slab") << J << 3837 << "85:0@5,5,5 44:0@6,5,5" << "5,5,5"
                                                    << QByteArray("oak_fence") << QByteArray("east=false");
        QTest::newRow("fence against a double slab") << J << 3837 << "85:0@5,5,5 43:0@6,5,5" << "5,5,5"
                                                     << QByteArray("oak_fence") << QByteArray("east=true");
        QTest::newRow("bars against a stair's back") << J << 3837 << "101:0@5,5,5 53:2@5,4,5" << "5,5,5"
                                                     << QByteArray("iron_bars")
                                                     << QByteArray("east=false,north=true,south=false,west=false");
        QTest::newRow("wall against a stair's back, a post at its end")
            << J << 3837 << "139:0@5,5,5 53:3@5,6,5" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("east=none,north=none,south=low,up=true,west=none");
        QTest::newRow("Bedrock wall against a stair's back")
            << B << 20080000 << "139:0@5,5,5 53:0@4,5,5" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("wall_connection_type_west=short,wall_connection_type_east=none,wall_post_bit=1");
        // Walls since 1.16: tall where the block above covers the side, a
        // post by the run and what stands on it.
        QTest::newRow("straight wall under stone: tall, no post")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 1:0@5,5,6" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("east=tall,north=none,south=none,up=false,west=tall");
        QTest::newRow("straight wall under a bottom slab: tall, no post")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 44:0@5,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=tall,up=false,west=tall");
        QTest::newRow("straight wall under a carpet: tall")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 171:0@5,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=tall,up=false,west=tall");
        QTest::newRow("straight wall under a top slab: low")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 44:8@5,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=low,up=false,west=low");
        QTest::newRow("straight wall with a torch on it: post")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 50:5@5,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=low,up=true,west=low");
        QTest::newRow("wall end under stone: tall with a post")
            << J << 3837 << "139:0@5,5,5 139:0@6,5,5 1:0@5,5,6" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("east=tall,north=none,south=none,up=true,west=none");
        QTest::newRow("straight wall under a wall along it: tall, no post")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 139:0@4,5,6 139:0@5,5,6 139:0@6,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=tall,up=false,west=tall");
        QTest::newRow("straight wall under a lone wall: low, post")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 139:0@5,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=low,up=true,west=low");
        QTest::newRow("wall under a wall turning away: tall on the shared side")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 139:0@5,5,6 139:0@6,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=tall,up=true,west=low");
        QTest::newRow("four ways with nothing on top: no post")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 139:0@5,4,5 139:0@5,6,5" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=low,north=low,south=low,up=false,west=low");
        QTest::newRow("three ways: post")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 139:0@5,4,5" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=low,north=low,south=none,up=true,west=low");
        QTest::newRow("wall beside a fence gate across it")
            << J << 3837 << "139:0@5,5,5 107:0@6,5,5" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("east=low,north=none,up=true");
        QTest::newRow("Bedrock straight wall under stone")
            << B << 20080000 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 1:0@5,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall")
            << QByteArray("wall_connection_type_east=tall,wall_connection_type_west=tall,wall_post_bit=0");
        QTest::newRow("straight wall with a torch on it, 1.15.2")
            << J << 2230 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5 50:5@5,5,6" << "5,5,5"
            << QByteArray("cobblestone_wall") << QByteArray("east=true,up=true,west=true");
        QTest::newRow("straight wall, no post")
            << J << 3837 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("east=low,north=none,south=none,up=false,west=low");
        QTest::newRow("wall corner with a post")
            << J << 3837 << "139:0@5,5,5 139:0@6,5,5 139:0@5,4,5" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("east=low,north=low,south=none,up=true,west=none");
        QTest::newRow("Bedrock straight wall")
            << B << 20080000 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("wall_connection_type_east=short,wall_connection_type_west=short,"
                          "wall_connection_type_north=none,wall_post_bit=0");
        // Chests (54: 2 north, 3 south, 4 west, 5 east).
        QTest::newRow("double chest facing north, west half")
            << J << 3837 << "54:2@5,5,5 54:2@6,5,5" << "5,5,5" << QByteArray("chest") << QByteArray("facing=north,type=left");
        QTest::newRow("double chest facing north, east half")
            << J << 3837 << "54:2@5,5,5 54:2@6,5,5" << "6,5,5" << QByteArray("chest") << QByteArray("facing=north,type=right");
        QTest::newRow("double chest facing east, north half")
            << J << 3837 << "54:5@5,4,5 54:5@5,5,5" << "5,4,5" << QByteArray("chest") << QByteArray("facing=east,type=left");
        QTest::newRow("chests facing apart stay single")
            << J << 3837 << "54:2@5,5,5 54:3@6,5,5" << "5,5,5" << QByteArray("chest") << QByteArray("type=single");
        // Snowy ground.
        QTest::newRow("grass under snow") << J << 3837 << "2:0@5,5,5 78:0@5,5,6" << "5,5,5" << QByteArray("grass_block")
                                          << QByteArray("snowy=true");
        QTest::newRow("grass under a snow block")
            << J << 3837 << "2:0@5,5,5 80:0@5,5,6" << "5,5,5" << QByteArray("grass_block") << QByteArray("snowy=true");
        QTest::newRow("grass beside snow") << J << 3837 << "2:0@5,5,5 78:0@6,5,6" << "5,5,5" << QByteArray("grass_block")
                                           << QByteArray("snowy=false");
        // Double plants: the upper half is the lower half's kind.
        QTest::newRow("rose bush upper half") << J << 3837 << "175:4@5,5,5 175:8@5,5,6" << "5,5,6"
                                              << QByteArray("rose_bush") << QByteArray("half=upper");
        QTest::newRow("Bedrock lilac upper half")
            << B << 20080000 << "175:1@5,5,5 175:8@5,5,6" << "5,5,6" << QByteArray("double_plant")
            << QByteArray("double_plant_type=syringa,upper_block_bit=1");
        // Redstone wire.
        QTest::newRow("wire in a line") << J << 3837 << "55:0@4,5,5 55:0@5,5,5 55:0@6,5,5" << "5,5,5"
                                        << QByteArray("redstone_wire")
                                        << QByteArray("east=side,north=none,south=none,west=side");
        QTest::newRow("wire climbing a block runs on through the other side")
            << J << 3837 << "55:0@5,5,5 1:0@6,5,5 55:0@6,5,6" << "5,5,5" << QByteArray("redstone_wire")
            << QByteArray("east=up,north=none,south=none,west=side");
        QTest::newRow("wire climbing a block, 1.15")
            << J << 2230 << "55:0@5,5,5 1:0@6,5,5 55:0@6,5,6" << "5,5,5" << QByteArray("redstone_wire")
            << QByteArray("east=up,north=none,south=none,west=none");
        QTest::newRow("lone wire is a cross") << J << 3837 << "55:0@5,5,5" << "5,5,5" << QByteArray("redstone_wire")
                                              << QByteArray("east=side,north=side,south=side,west=side");
        QTest::newRow("lone wire, 1.15") << J << 2230 << "55:0@5,5,5" << "5,5,5" << QByteArray("redstone_wire")
                                         << QByteArray("east=none,north=none,south=none,west=none");
        QTest::newRow("wire at a corner stays a corner")
            << J << 3837 << "55:0@4,5,5 55:0@5,5,5 55:0@5,6,5" << "5,5,5" << QByteArray("redstone_wire")
            << QByteArray("east=none,north=none,south=side,west=side");
        QTest::newRow("Bedrock grown stem turns to its pumpkin")
            << B << 20080000 << "104:7@5,5,5 86:0@5,4,5" << "5,5,5" << QByteArray("pumpkin_stem")
            << QByteArray("facing_direction=2,growth=7");
        QTest::newRow("Java grown stem stays a stem")
            << J << 3837 << "104:7@5,5,5 86:0@5,4,5" << "5,5,5" << QByteArray("pumpkin_stem") << QByteArray("age=7");
        // Chorus and tripwire.
        QTest::newRow("chorus plant on end stone under chorus")
            << J << 3837 << "121:0@5,5,4 199:0@5,5,5 199:0@5,5,6" << "5,5,5" << QByteArray("chorus_plant")
            << QByteArray("down=true,east=false,north=false,south=false,up=true,west=false");
        QTest::newRow("tripwire from its hook")
            << J << 3837 << "131:3@4,5,5 132:0@5,5,5 132:0@6,5,5" << "5,5,5" << QByteArray("tripwire")
            << QByteArray("east=true,north=false,south=false,west=true");
        QTest::newRow("tripwire beside a hook facing away")
            << J << 3837 << "132:0@5,5,5 131:3@6,5,5" << "5,5,5" << QByteArray("tripwire")
            << QByteArray("east=false,west=false");
        // Vines and note blocks.
        QTest::newRow("vine under stone") << J << 3837 << "106:1@5,5,5 1:0@5,5,6" << "5,5,5" << QByteArray("vine")
                                          << QByteArray("south=true,up=true");
        QTest::newRow("note block on gold") << J << 3837 << "25:0@5,5,5 41:0@5,5,4" << "5,5,5" << QByteArray("note_block")
                                            << QByteArray("instrument=bell");
        QTest::newRow("note block on iron") << J << 3837 << "25:0@5,5,5 42:0@5,5,4" << "5,5,5"
                                            << QByteArray("note_block") << QByteArray("instrument=iron_xylophone");
        // Older outputs get the forms of their version.
        QTest::newRow("note block on iron, 1.13.2") << J << 1631 << "25:0@5,5,5 42:0@5,5,4" << "5,5,5"
                                                    << QByteArray("note_block") << QByteArray("instrument=harp");
        QTest::newRow("straight wall, 1.15.2") << J << 2230 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5" << "5,5,5"
                                               << QByteArray("cobblestone_wall")
                                               << QByteArray("east=true,north=false,south=false,up=false,west=true");
        QTest::newRow("Bedrock wall before 1.16 keeps its states")
            << B << 14060005 << "139:0@4,5,5 139:0@5,5,5 139:0@6,5,5" << "5,5,5" << QByteArray("cobblestone_wall")
            << QByteArray("wall_connection_type_east=none,wall_post_bit=0");
        QTest::newRow("note block on dirt") << J << 3837 << "25:0@5,5,5 3:0@5,5,4" << "5,5,5" << QByteArray("note_block")
                                            << QByteArray("instrument=harp");
        // Leaves (17 oak log, 18 oak leaves, +4 not decaying): numeric worlds
        // keep no distance.
        QTest::newRow("leaves two steps from a log")
            << J << 3837 << "17:0@5,5,5 18:0@6,5,5 18:0@7,5,5" << "7,5,5" << QByteArray("oak_leaves")
            << QByteArray("distance=2,persistent=false");
        QTest::newRow("persistent leaves beside a log")
            << J << 3837 << "17:0@5,5,5 18:4@5,4,5" << "5,4,5" << QByteArray("oak_leaves")
            << QByteArray("distance=1,persistent=true");
        QTest::newRow("leaves without a log, 1.13.2") << J << 1631 << "18:0@6,5,5 18:0@7,5,5" << "7,5,5"
                                                      << QByteArray("oak_leaves") << QByteArray("distance=7");
        QTest::newRow("leaves below a log, 1.13.2") << J << 1631 << "17:0@6,5,5 18:0@6,5,4" << "6,5,4"
                                                    << QByteArray("oak_leaves") << QByteArray("distance=1");
    }
    // A fence, a glass pane and a cobblestone wall of Java 1.12 just south
    // of a neighbour, to Java 1.20.5 through the program's own database:
    // the north side is joined exactly where the neighbour's south face is
    // full, the union of its collision boxes as python works it out from
    // the open shapes: a stair's back, bottom or top (its slab's side and
    // its step's together), not its side or its front; stone and a double
    // slab, not a single slab.
    void builtInDatabaseJoinsFullFaces_data()
    {
        QTest::addColumn<int>("joiner"); // 1.12 id
        QTest::addColumn<int>("id");     // of the neighbour
        QTest::addColumn<int>("meta");
        QTest::addColumn<QByteArray>("java"); // the neighbour's Java 1.20.5 state
        const struct
        {
            const char* name;
            int id, meta;
            const char* java;
        } neighbours[] = {
            {"stair back", 53, 2, "oak_stairs[facing=south,half=bottom,shape=straight]"},
            {"top stair back", 53, 6, "oak_stairs[facing=south,half=top,shape=straight]"},
            {"stair side", 53, 0, "oak_stairs[facing=east,half=bottom,shape=straight]"},
            {"top stair side", 53, 4, "oak_stairs[facing=east,half=top,shape=straight]"},
            {"stair front", 53, 3, "oak_stairs[facing=north,half=bottom,shape=straight]"},
            {"top stair front", 53, 7, "oak_stairs[facing=north,half=top,shape=straight]"},
            {"stone", 1, 0, "stone"},
            {"bottom slab", 44, 0, "smooth_stone_slab[type=bottom]"},
            {"top slab", 44, 8, "smooth_stone_slab[type=top]"},
            {"double slab", 43, 0, "smooth_stone_slab[type=double]"},
        };
        const QPair<const char*, int> joiners[] = {{"fence", 85}, {"pane", 102}, {"wall", 139}};
        for (const auto& j : joiners) {
            for (const auto& n : neighbours)
                QTest::newRow(qPrintable(QStringLiteral("%1 by %2").arg(j.first, n.name)))
                    << j.second << n.id << n.meta << QByteArray(n.java);
        }
    }

    void builtInDatabaseJoinsFullFaces()
    {
        QFETCH(int, joiner);
        QFETCH(int, id);
        QFETCH(int, meta);
        QFETCH(QByteArray, java);
        const auto faces = pyoracle::runFile(QStringLiteral(VXL_SOURCE_DIR "/tests/conversion/shapefacesoracle.py"),
                                            {"faces", QStringLiteral(VXL_BLOCKDATA_DIR), QString::fromUtf8(java)});
        QVERIFY2(faces.ok, faces.err.constData());
        const QList<QByteArray> line = faces.out.trimmed().split(' ');
        QCOMPARE(line.size(), 2);
        const bool full = line.at(1).contains('S');

        BuiltInDatabaseScope db;
        QVERIFY(db.ok());
        const Placed at{5, 6, 5, joiner, 0};
        const Read read = convert({{5, 5, 5, id, meta}, at, {5, 6, 4, 1, 0}}, EDITION_JAVA, 3837, at);
        QVERIFY2(!read.name.isEmpty(), "no block where the joiner stood");
        const QByteArray north = read.states.value("north");
        QVERIFY2(!north.isEmpty(), read.name.constData());
        QCOMPARE(north != "false" && north != "none", full);
    }

    void arrangements()
    {
        QFETCH(int, edition);
        QFETCH(int, version);
        QFETCH(QString, placements);
        QFETCH(QString, probe);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, states);
        const Placed at = parsePlacements(QStringLiteral("0:0@") + probe).value(0);
        const Read read = convert(parsePlacements(placements), edition, version, at);
        QCOMPARE(read.name, name);
        const QHash<QByteArray, QByteArray> expected = statesOf(states);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // Bedrock states read back typed or bare, as the chunk gives them.
            QByteArray got = read.states.value(it.key());
            for (const char* prefix : {"1_", "3_", "8_"}) {
                if (got.isEmpty())
                    got = read.states.value(prefix + it.key());
            }
            QVERIFY2(got == it.value(), qPrintable(QStringLiteral("%1: %2 instead of %3")
                                                       .arg(QString::fromUtf8(it.key()), QString::fromUtf8(got),
                                                            QString::fromUtf8(it.value()))));
        }
    }
};

VXL_QTEST_MAIN(TestNeighbourRules)
#include "tst_neighbourrules.moc"
