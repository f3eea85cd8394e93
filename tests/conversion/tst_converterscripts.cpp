// The program's own converter scripts: how they are installed into the
// working directory, what they make of hand-made block entities of each
// kind, and whole real worlds converted there and back through the real
// ConverterWorker with the program's own block database.

#include "../chunk/handlerfixture.h"
#include "../chunk/mapchunk.h"
#include "../world/pyoracle.h"
#include "builtindbscope.h"
#include "runconversion.h"
#include "runelsewhere.h"

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/chunkmetatypes.h"
#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/chunkrecordwriter.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/conversionreport.h"
#include "conversion/conversiontable.h"
#include "conversion/conversiontableset.h"
#include "conversion/converterworker.h"
#include "conversion/leveldatio.h"
#include "conversion/lookuptable.h"
#include "lua/conversioncontext.h"
#include "lua/luaruntime.h"
#include "nbt/tagbyte.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagdouble.h"
#include "nbt/tagintarray.h"
#include "nbt/nbtparser.h"
#include "nbt/tagfloat.h"
#include "nbt/tagint.h"
#include "nbt/taglong.h"
#include "nbt/taglist.h"
#include "nbt/tagshort.h"
#include "nbt/tagstring.h"
#include "scripting/converterscriptsinstaller.h"
#include "scripting/luascriptingconverters.h"
#include "save/wholefile.h"
#include "testsupport.h"
#include "testzip.h"
#include "world/bedrockworld.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"
#include "world/virtualworldpath.h"

#include <tuple>

#include <leveldb/db.h>

#include <lua.hpp>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

#include <array>

#include <algorithm>
#include <functional>
#include <atomic>
#include <memory>
#include <optional>

namespace {

Tag* childTag(const TagCompound* c, const char* name)
{
    if (!c)
        return nullptr;
    for (const QSharedPointer<Tag>& t : c->children)
        if (t->name == name)
            return t.data();
    return nullptr;
}

TagCompound* childCompound(const TagCompound* c, const char* name)
{
    Tag* t = childTag(c, name);
    return t && t->type == Tag::COMPOUND ? static_cast<TagCompound*>(t) : nullptr;
}

TagList* childList(const TagCompound* c, const char* name)
{
    Tag* t = childTag(c, name);
    return t && t->type == Tag::LIST ? static_cast<TagList*>(t) : nullptr;
}

QByteArray str(const TagCompound* c, const char* name)
{
    Tag* t = childTag(c, name);
    return t && t->type == Tag::STRING ? static_cast<TagString*>(t)->value : QByteArray();
}

qint64 num(const TagCompound* c, const char* name, qint64 missing = -999)
{
    Tag* t = childTag(c, name);
    if (!t)
        return missing;
    switch (t->type) {
    case Tag::BYTE: return static_cast<TagByte*>(t)->value;
    case Tag::SHORT: return static_cast<TagShort*>(t)->value;
    case Tag::INT: return static_cast<TagInt*>(t)->value;
    case Tag::LONG: return static_cast<TagLong*>(t)->value;
    default: return missing;
    }
}

TagCompound* compound(std::initializer_list<Tag*> children, const char* name = "")
{
    auto* c = new TagCompound(name);
    for (Tag* t : children)
        c->addChild(t);
    return c;
}

TagList* list(const char* name, std::initializer_list<Tag*> children)
{
    auto* l = new TagList(name);
    for (Tag* t : children)
        l->addChild(t);
    return l;
}

// Plain text of a Java text component (JSON), by our own reading.
QString plainOf(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]");
    if (!doc.isArray())
        return QString::fromUtf8(json);
    std::function<QString(const QJsonValue&)> flat = [&](const QJsonValue& v) -> QString {
        if (v.isString())
            return v.toString();
        if (v.isArray()) {
            QString s;
            for (const QJsonValue& p : v.toArray())
                s += flat(p);
            return s;
        }
        if (v.isObject()) {
            QString s = flat(v.toObject().value("text"));
            for (const QJsonValue& p : v.toObject().value("extra").toArray())
                s += flat(p);
            return s;
        }
        return QString();
    };
    return flat(doc.array());
}

// The list `name` of a compound handed back by a script, by index.
QList<TagCompound*> entries(const TagCompound* c, const char* name)
{
    QList<TagCompound*> out;
    if (TagList* l = childList(c, name)) {
        for (int i = 0; i < l->childCount; ++i)
            if (l->child(i)->type == Tag::COMPOUND)
                out << static_cast<TagCompound*>(l->child(i));
    }
    return out;
}

// `c` with a block entity's id and position added.
TagCompound* placedAt(TagCompound* c, const char* id, int x, int y, int z)
{
    c->addChild(new TagString("id", id));
    c->addChild(new TagInt("x", x));
    c->addChild(new TagInt("y", y));
    c->addChild(new TagInt("z", z));
    return c;
}

// A Bedrock states compound as "key=value" texts, sorted.
QStringList stateTexts(const TagCompound* states)
{
    QStringList out;
    for (int k = 0; k < states->childCount; ++k) {
        const Tag* t = states->child(k);
        out << QString::fromUtf8(t->name) + '='
                + (t->type == Tag::STRING ? QString::fromUtf8(static_cast<const TagString*>(t)->value)
                                          : QString::number(num(states, t->name.constData())));
    }
    out.sort();
    return out;
}

// A conversion from one edition and version to another, nothing else set.
ConversionContext contextOf(int editionIn, int versionIn, int editionOut, int versionOut)
{
    ConversionContext cc;
    cc.editionIn = editionIn;
    cc.versionIn = versionIn;
    cc.editionOut = editionOut;
    cc.versionOut = versionOut;
    return cc;
}

// The kinds of the set's output table of `category` marked as written as
// another since the marks were last taken (the tables are shared between
// tests), clearing the marks.
QSet<QByteArray> takeStandIns(ConversionTableSet* tables, const char* category = "blocks")
{
    QSet<QByteArray> marked;
    const auto* table = static_cast<const ConversionTable*>(tables->tables.at(0).value(category));
    for (auto it = table->entries.cbegin(); it != table->entries.cend(); ++it) {
        for (const LookupTable::VersionEntries& v : it.value()) {
            for (const LookupTable::Entry* e : v.list) {
                if (static_cast<const ConversionTable::ConversionEntry*>(e)->fallbackUsed.exchange(false))
                    marked.insert(it.key());
            }
        }
    }
    return marked;
}

// The first item of the first block entity of a converted chunk.
TagCompound* firstContainerItem(const std::unique_ptr<TagCompound>& out)
{
    return entries(entries(out.get(), "TileEntities").value(0), "Items").value(0);
}

// The game's numbers of some enchantments, by their newest Java names:
// Bedrock's, and Java's before 1.13 (the consoles' too); -1 where that side
// has none.
struct EnchantNumbers
{
    const char* name;
    int bedrock;
    int legacyJava;
};
const EnchantNumbers kEnchantNumbers[] = {
    {"sharpness", 9, 16}, {"sweeping_edge", -1, 22}, {"mending", 26, 70},  {"multishot", 33, -1},
    {"impaling", 29, -1}, {"soul_speed", 36, -1},    {"swift_sneak", 37, -1},
};

// Where an edition and version keeps an item's texts and enchantments:
// Bedrock's "tag"; Java's "tag" with numbered enchantments (before 1.13, and
// the consoles); with named ones; Java's components (1.20.5 on).
enum class ItemLayout { Bedrock, Numbered, Named, Components };
ItemLayout itemLayoutOf(int edition, int version)
{
    if (edition == 1)
        return ItemLayout::Bedrock;
    if (edition == 2 || version < 1451)
        return ItemLayout::Numbered;
    return version >= 3819 ? ItemLayout::Components : ItemLayout::Named;
}

// The edition of a conversion context's edition number (a console's: the
// Xbox 360's, whose items are all the consoles').
int editionOf(int contextEdition)
{
    return contextEdition == 1 ? EDITION_BEDROCK : contextEdition == 2 ? EDITION_X360 : EDITION_JAVA;
}

QByteArray jsonOfPlain(const QString& plain)
{
    return QJsonDocument(QJsonObject {{"text", plain}}).toJson(QJsonDocument::Compact);
}

bool isJsonText(const QByteArray& t)
{
    const QJsonDocument d = QJsonDocument::fromJson("[" + t + "]");
    return d.isArray() && (d.array().at(0).isObject() || d.array().at(0).isString());
}

// A diamond sword in slot 0 as `edition` at `version` stores it, with the
// name, the lore lines and the enchantments ("<newest Java name> <level>")
// given: names JSON text on Java from 1.13, lore from 1.14.
TagCompound* swordWith(int edition, int version, const QString& name, const QStringList& lore,
                       const QStringList& enchants)
{
    const ItemLayout layout = itemLayoutOf(edition, version);
    const auto numbers = [](const QString& e) {
        for (const EnchantNumbers& n : kEnchantNumbers)
            if (e == QLatin1String(n.name))
                return n;
        return EnchantNumbers {nullptr, -1, -1};
    };
    auto* loreList = new TagList(layout == ItemLayout::Components ? "minecraft:lore" : "Lore");
    for (const QString& line : lore)
        loreList->addChild(new TagString("", edition == 0 && version >= 1803 ? jsonOfPlain(line) : line.toUtf8()));
    const QByteArray nameText = edition == 0 && version >= 1451 ? jsonOfPlain(name) : name.toUtf8();
    if (layout == ItemLayout::Components) {
        auto* levels = new TagCompound("levels");
        for (const QString& e : enchants)
            levels->addChild(new TagInt("minecraft:" + e.section(' ', 0, 0).toUtf8(), e.section(' ', 1).toInt()));
        return compound({new TagString("id", "minecraft:diamond_sword"), new TagInt("count", 1), new TagByte("Slot", 0),
                         compound({new TagString("minecraft:custom_name", nameText), loreList,
                                   compound({levels}, "minecraft:enchantments")},
                                  "components")});
    }
    auto* ench = new TagList(layout == ItemLayout::Named ? "Enchantments" : "ench");
    for (const QString& e : enchants) {
        const QString id = e.section(' ', 0, 0);
        const EnchantNumbers n = numbers(id);
        // A bare number: one no version gives.
        bool bare = false;
        const int numbered = id.toInt(&bare);
        const int number = bare ? numbered : layout == ItemLayout::Bedrock ? n.bedrock : n.legacyJava;
        Tag* idTag = layout == ItemLayout::Named ? static_cast<Tag*>(new TagString("id", "minecraft:" + id.toUtf8()))
                                                 : new TagShort("id", qint16(number));
        ench->addChild(compound({idTag, new TagShort("lvl", qint16(e.section(' ', -1).toInt()))}));
    }
    TagCompound* tag = compound({compound({new TagString("Name", nameText), loreList}, "display"), ench}, "tag");
    if (layout == ItemLayout::Bedrock)
        return compound({new TagString("Name", "minecraft:diamond_sword"), new TagByte("Count", 1),
                         new TagShort("Damage", 0), new TagByte("Slot", 0), tag});
    return compound({new TagString("id", "minecraft:diamond_sword"), new TagByte("Count", 1),
                     new TagShort("Damage", 0), new TagByte("Slot", 0), tag});
}

// What the game of `edition` at `version` finds of an item's texts and
// enchantments, read where that version keeps them: "name <plain>" and
// "lore <plain>" per line, each followed by " (json)" where it is JSON
// text, and "<newest Java name> <level>" per enchantment (a number the
// version does not give as "number <n>"). Texts in another place, or
// enchantments under a list the version does not read, are not seen.
QStringList seenOf(const TagCompound* item, int edition, int version)
{
    const ItemLayout layout = itemLayoutOf(edition, version);
    QStringList out;
    const auto text = [&](const char* what, const QByteArray& t) {
        out << QString::fromLatin1(what) + ' ' + plainOf(t) + (isJsonText(t) ? " (json)" : "");
    };
    const TagCompound* comps = childCompound(item, "components");
    const TagCompound* tag = childCompound(item, "tag");
    const TagCompound* display = childCompound(tag, "display");
    if (layout == ItemLayout::Components) {
        if (childTag(comps, "minecraft:custom_name"))
            text("name", str(comps, "minecraft:custom_name"));
    } else if (childTag(display, "Name")) {
        text("name", str(display, "Name"));
    }
    if (TagList* lore = layout == ItemLayout::Components ? childList(comps, "minecraft:lore") : childList(display, "Lore")) {
        for (int i = 0; i < lore->childCount; ++i)
            if (lore->child(i)->type == Tag::STRING)
                text("lore", static_cast<TagString*>(lore->child(i))->value);
    }
    if (layout == ItemLayout::Components) {
        const TagCompound* levels = childCompound(childCompound(comps, "minecraft:enchantments"), "levels");
        for (int i = 0; levels && i < levels->childCount; ++i)
            out << QString::fromUtf8(levels->child(i)->name).remove("minecraft:") + ' '
                       + QString::number(num(levels, levels->child(i)->name.constData()));
        return out;
    }
    for (const TagCompound* e : entries(tag, layout == ItemLayout::Named ? "Enchantments" : "ench")) {
        QString name;
        if (layout == ItemLayout::Named) {
            name = QString::fromUtf8(str(e, "id")).remove("minecraft:");
            if (name == QLatin1String("sweeping"))
                name = QStringLiteral("sweeping_edge");
        } else {
            name = QStringLiteral("number %1").arg(num(e, "id"));
            for (const EnchantNumbers& n : kEnchantNumbers)
                if (num(e, "id") == (layout == ItemLayout::Bedrock ? n.bedrock : n.legacyJava))
                    name = QString::fromLatin1(n.name);
        }
        out << name + ' ' + QString::number(num(e, "lvl"));
    }
    return out;
}

// ------------------------------------------------------------ real worlds

// The chunks of a Java Edition world's overworld region files outside the
// square lo <= x, z < hi; prints their count.
const char* const kChunksOutside = R"PY(
import gzip, os, struct, sys, zlib
root, lo, hi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# The chunk's "Status" (1.18 on: at the root; before: in "Level"), or None.
def status(nbt):
    pos = 0
    def take(n):
        nonlocal pos
        b = nbt[pos:pos + n]; pos += n; return b
    def string(): return take(struct.unpack('>H', take(2))[0]).decode('utf-8', 'replace')
    def skip(t):
        if t in (1, 2, 3, 4, 5, 6): take({1: 1, 2: 2, 3: 4, 4: 8, 5: 4, 6: 8}[t])
        elif t in (7, 11, 12): take(struct.unpack('>i', take(4))[0] * {7: 1, 11: 4, 12: 8}[t])
        elif t == 8: string()
        elif t == 9:
            et, n = take(1)[0], struct.unpack('>i', take(4))[0]
            for _ in range(n): skip(et)
        elif t == 10: compound(False)
    # The string "Status" of this compound, looking into "Level" when asked.
    def compound(look):
        found = None
        while True:
            t = take(1)[0]
            if t == 0: return found
            name = string()
            if look and t == 8 and name == 'Status': found = string()
            elif look and t == 10 and name == 'Level': found = compound(True) or found
            else: skip(t)
    take(1); string()
    return compound(True)
full = partial = 0
d = os.path.join(root, 'region')
for name in os.listdir(d):
    p = name.split('.')
    if len(p) != 4 or p[0] != 'r' or p[3] != 'mca':
        continue
    data = open(os.path.join(d, name), 'rb').read()
    if len(data) < 4096:
        continue
    for i in range(1024):
        x, z = int(p[1]) * 32 + i % 32, int(p[2]) * 32 + i // 32
        entry = struct.unpack('>I', data[4 * i:4 * i + 4])[0]
        if not entry or (lo <= x < hi and lo <= z < hi):
            continue
        at = (entry >> 8) * 4096
        length, kind = struct.unpack('>IB', data[at:at + 5])
        raw = data[at + 5:at + 4 + length]
        nbt = zlib.decompress(raw) if kind == 2 else gzip.decompress(raw)
        st = (status(nbt) or 'full').replace('minecraft:', '')
        if st == 'full':
            full += 1
        else:
            partial += 1
print(full, partial)
)PY";

// Writes a superflat Java Edition 1.20.5 world into argv[1]: chunks 0-1 x
// 0-1 whose ground is bedrock at y -64, dirt at -63 and -62 and grass at
// -61; a chest at 1 -60 1 with its block entity; a cow standing at y -60 in
// each chunk. With argv[2] "tall" each chunk also has stone at y 288-291.
const char* const kSuperflat = R"PY(
import gzip, os, struct, sys, zlib
out, tall = sys.argv[1], sys.argv[2] == 'tall'
def s(v): b = v.encode(); return struct.pack('>H', len(b)) + b
def tag(t, name, payload): return bytes([t]) + s(name) + payload
def comp(items): return b''.join(items) + b'\0'
def i32(n, v): return tag(3, n, struct.pack('>i', v))
def i64(n, v): return tag(4, n, struct.pack('>q', v))
def st(n, v): return tag(8, n, s(v))
def by(n, v): return tag(1, n, struct.pack('>b', v))
def cp(n, items): return tag(10, n, comp(items))
def lst(n, t, items): return tag(9, n, bytes([t]) + struct.pack('>i', len(items)) + b''.join(items))
def dl(n, vals): return lst(n, 6, [struct.pack('>d', v) for v in vals])
def la(n, vals): return tag(12, n, struct.pack('>i', len(vals)) + b''.join(struct.pack('>q', v) for v in vals))
def section(y, names, layer_of):
    # 4 bits per block, 16 per long; index y*256 + z*16 + x
    longs = []
    for l in range(256):
        v = 0
        for k in range(16):
            v |= layer_of(l * 16 + k) << (4 * k)
        longs.append(v - (1 << 64) if v >= 1 << 63 else v)
    def entry(n):
        if isinstance(n, str):
            return comp([st('Name', 'minecraft:' + n)])
        props = [st(n[i], n[i + 1]) for i in range(1, len(n), 2)]
        return comp([st('Name', 'minecraft:' + n[0]), cp('Properties', props)])
    pal = lst('palette', 10, [entry(n) for n in names])
    return comp([by('Y', y), cp('block_states', [pal, la('data', longs)]),
                 cp('biomes', [lst('palette', 8, [s('minecraft:plains')])])])
def chunk(cx, cz):
    ground = {0: 0, 1: 1, 2: 1, 3: 2}  # bedrock, dirt, dirt, grass at y -64..-61
    chest = (cx, cz) == (0, 0)
    secs = [section(-4, ['bedrock', 'dirt', ('grass_block', 'snowy', 'false'), 'air',
                         ('chest', 'facing', 'north', 'type', 'single', 'waterlogged', 'false')],
                    lambda i: 4 if chest and i == 4 * 256 + 16 + 1 else ground.get(i >> 8, 3))]
    if tall:
        secs.append(section(18, ['stone', 'air'], lambda i: 0 if i < 4 * 256 else 1))  # y 288-291
    bes = [comp([st('id', 'minecraft:chest'), i32('x', cx * 16 + 1), i32('y', -60), i32('z', cz * 16 + 1),
                 lst('Items', 10, [])])] if chest else []
    root = comp([i32('DataVersion', 3837), i32('xPos', cx), i32('zPos', cz), i32('yPos', -4),
                 st('Status', 'minecraft:full'), i64('LastUpdate', 0), i64('InhabitedTime', 0),
                 lst('sections', 10, secs), lst('block_entities', 10, bes)])
    return tag(10, "", root)
def ents(cx, cz):
    cow = comp([st('id', 'minecraft:cow'), dl('Pos', [cx * 16 + 8.5, -60.0, cz * 16 + 8.5]),
                dl('Motion', [0.0, 0.0, 0.0]), lst('Rotation', 5, [struct.pack('>f', 0.0)] * 2),
                tag(11, 'UUID', struct.pack('>i', 4) + struct.pack('>4i', 1, 2, cx, cz))])
    return tag(10, '', comp([i32('DataVersion', 3837), tag(11, 'Position', struct.pack('>i', 2) + struct.pack('>2i', cx, cz)),
                              lst('Entities', 10, [cow])]))
def region(path, chunks):
    head, body = bytearray(8192), b''
    for (cx, cz), data in chunks.items():
        z = zlib.compress(data)
        rec = struct.pack('>IB', len(z) + 1, 2) + z
        rec += b'\0' * (-len(rec) % 4096)
        off = 2 + len(body) // 4096
        struct.pack_into('>I', head, 4 * ((cx & 31) + 32 * (cz & 31)), (off << 8) | (len(rec) // 4096))
        body += rec
    open(path, 'wb').write(bytes(head) + body)
coords = [(x, z) for x in range(0, 2) for z in range(0, 2)]
os.makedirs(out + '/region', exist_ok=True)
os.makedirs(out + '/entities', exist_ok=True)
region(out + '/region/r.0.0.mca', {c: chunk(*c) for c in coords})
region(out + '/entities/r.0.0.mca', {c: ents(*c) for c in coords})
level = tag(10, '', comp([cp('Data', [i32('DataVersion', 3837), st('LevelName', 'flat'), i32('SpawnX', 0),
                                      i32('SpawnY', -60), i32('SpawnZ', 0), i64('Time', 0), i64('DayTime', 0),
                                      i64('LastPlayed', 0), i32('GameType', 1), i32('version', 19133),
                                      cp('Version', [i32('Id', 3837), st('Name', '1.20.5')])])]))
open(out + '/level.dat', 'wb').write(gzip.compress(level))
)PY";

// Reads a PlayStation 3 ("ps3", argv[2]) or Wii U save (argv[1]) by its
// container, zlib and the run-length step, and decodes chunks 0-1 x 0-1 of
// "r.0.0.mcr" (version 12): prints JSON by "x,z": the block values (id << 4 |
// data) of column 8 8 at y 0-7, the highest block, the block at 1 1 4, the
// block entities' ids and heights and the entities' ids and heights.
const char* const kConsoleSaveReader = R"PY(
import json, struct, sys, zlib
save, platform = sys.argv[1], sys.argv[2]
raw = open(save, 'rb').read()
if platform == 'ps3':
    size = struct.unpack('>I', raw[4:8])[0]
    container = zlib.decompress(b'\x78\x9c' + raw[12:]) if raw[:4] == b'\0\0\0\0' else raw
else:
    container = zlib.decompress(raw[8:])
index_at, count = struct.unpack('>II', container[:8])
files = {}
for i in range(count):
    e = container[index_at + 144 * i:index_at + 144 * (i + 1)]
    name = e[:128].decode('utf-16-be').split('\0')[0]
    length, offset = struct.unpack('>II', e[128:136])
    files[name] = container[offset:offset + length]
def unrle(d):
    out, i = bytearray(), 0
    while i < len(d):
        b = d[i]; i += 1
        if b != 0xFF:
            out.append(b); continue
        k = d[i]; i += 1
        if k < 3:
            out += b'\xff' * (k + 1)
        else:
            out += bytes([d[i]]) * (k + 1); i += 1
    return bytes(out)
def chunk(cx, cz):
    reg = files['r.0.0.mcr']
    loc = struct.unpack('>I', reg[4 * (cx + 32 * cz):4 * (cx + 32 * cz) + 4])[0]
    if loc == 0:
        return None
    at = (loc >> 8) * 4096
    flags, size = reg[at], int.from_bytes(reg[at + 1:at + 4], 'big')
    rle = flags in (0x80, 0xC0)
    if platform == 'ps3':
        stream = reg[at + 12:at + 8 + size]
        data = zlib.decompress(b'\x78\x9c' + stream)
    else:
        data = zlib.decompress(reg[at + 8:at + 4 + size])
    return unrle(data) if rle else data
def blocks(d):
    # Section cells of a version 12 chunk: 16-bit values id << 4 | data, by (x, z, y).
    assert struct.unpack('>H', d[0:2])[0] == 12
    offsets = struct.unpack('>16H', d[28:60]); lengths = list(d[60:76])
    out = {}
    def indices(at_, b):
        planes = [int.from_bytes(d[at_ + 8 * p:at_ + 8 * p + 8], 'big') for p in range(b)]
        return [sum(((planes[p] >> (63 - m)) & 1) << p for p in range(b)) for m in range(64)]
    for s in range(16):
        if lengths[s] == 0:
            continue
        base = 76 + offsets[s]
        for i in range(4):
            for j in range(4):
                for k in range(4):
                    n = i * 16 + j * 4 + k
                    w = struct.unpack('<H', d[base + 2 * n:base + 2 * n + 2])[0]
                    t, v = w >> 12, w & 0xFFF
                    cell = base + 128 + 4 * v
                    vals = [0] * 64
                    if t == 0:
                        vals = [v] * 64
                    elif 2 <= t <= 9:
                        b = t // 2
                        pal = struct.unpack('<%dH' % (1 << b), d[cell:cell + 2 * (1 << b)])
                        vals = [pal[q] for q in indices(cell + 2 * (1 << b), b)]
                    elif t in (14, 15):
                        vals = list(struct.unpack('<64H', d[cell:cell + 128]))
                    for m in range(64):
                        x, z, y = 4 * i + m // 16, 4 * j + (m // 4) % 4, 16 * s + 4 * k + m % 4
                        if vals[m]:
                            out[(x, z, y)] = vals[m]
    return out
def nbt_tail(d):
    # The trailing NBT compound: after the sections, the two light arrays'
    # layer storages, the height map, flags and biomes.
    region = struct.unpack('<H', d[26:28])[0]
    p = 76 + region
    for _ in range(4):
        n = struct.unpack('>I', d[p:p + 4])[0]
        p += 132 + 128 * n
    p += 256 + 2 + 256
    return read_nbt(d, p)
def read_nbt(d, p):
    def payload(t, p):
        if t == 1: return struct.unpack('>b', d[p:p+1])[0], p + 1
        if t == 2: return struct.unpack('>h', d[p:p+2])[0], p + 2
        if t == 3: return struct.unpack('>i', d[p:p+4])[0], p + 4
        if t == 4: return struct.unpack('>q', d[p:p+8])[0], p + 8
        if t == 5: return struct.unpack('>f', d[p:p+4])[0], p + 4
        if t == 6: return struct.unpack('>d', d[p:p+8])[0], p + 8
        if t == 7:
            n = struct.unpack('>i', d[p:p+4])[0]; return d[p+4:p+4+n], p + 4 + n
        if t == 8:
            n = struct.unpack('>H', d[p:p+2])[0]; return d[p+2:p+2+n].decode('utf-8', 'replace'), p + 2 + n
        if t == 9:
            et, n = d[p], struct.unpack('>i', d[p+1:p+5])[0]; p += 5; out = []
            for _ in range(max(n, 0)):
                v, p = payload(et, p); out.append(v)
            return out, p
        if t == 10:
            out = {}
            while d[p] != 0:
                ct = d[p]; n = struct.unpack('>H', d[p+1:p+3])[0]; name = d[p+3:p+3+n].decode('utf-8', 'replace')
                v, p = payload(ct, p + 3 + n); out[name] = v
            return out, p + 1
        if t == 11:
            n = struct.unpack('>i', d[p:p+4])[0]; return list(struct.unpack('>%di' % n, d[p+4:p+4+4*n])), p + 4 + 4 * n
        if t == 12:
            n = struct.unpack('>i', d[p:p+4])[0]; return list(struct.unpack('>%dq' % n, d[p+4:p+4+8*n])), p + 4 + 8 * n
        raise ValueError(t)
    t = d[p]; n = struct.unpack('>H', d[p+1:p+3])[0]
    return payload(t, p + 3 + n)[0]
result = {}
for cx in range(2):
    for cz in range(2):
        d = chunk(cx, cz)
        if d is None:
            continue
        b = blocks(d)
        tail = nbt_tail(d)
        tail = tail.get('Level', tail)
        result['%d,%d' % (cx, cz)] = {
            'column': [b.get((8, 8, y), 0) for y in range(8)],
            'top': max([y for (x, z, y) in b] or [-1]),
            'chest': b.get((1, 1, 4), 0),
            'tileEntities': [[e.get('id'), e.get('y')] for e in tail.get('TileEntities', [])],
            'entities': [[e.get('id'), e.get('Pos', [0, 0, 0])[1]] for e in tail.get('Entities', [])],
        }
print(json.dumps(result, sort_keys=True))
)PY";

// Writes a Wii U save (argv[1]) of the old kind: one chunk 0 0 in the NBT
// layout whose block entities and entities carry the consoles' old ids
// ("Chest", "MobSpawner", "Sign", "Furnace"; "Zombie", "PigZombie"...) and
// whose chests have data 0. Prints the counts of entities and block entities.
const char* const kOldConsoleSave = R"PY(
import struct, sys, zlib
out = sys.argv[1]
def s(v): b = v.encode(); return struct.pack('>H', len(b)) + b
def tag(t, name, payload): return bytes([t]) + s(name) + payload
def comp(items): return b''.join(items) + b'\0'
def i32(n, v): return tag(3, n, struct.pack('>i', v))
def i64(n, v): return tag(4, n, struct.pack('>q', v))
def i16(n, v): return tag(2, n, struct.pack('>h', v))
def st(n, v): return tag(8, n, s(v))
def by(n, v): return tag(1, n, struct.pack('>b', v))
def fl(n, v): return tag(5, n, struct.pack('>f', v))
def cp(n, items): return tag(10, n, comp(items))
def lst(n, t, items): return tag(9, n, bytes([t]) + struct.pack('>i', len(items)) + b''.join(items))
def ba(n, b): return tag(7, n, struct.pack('>i', len(b)) + b)
def dl(n, vals): return lst(n, 6, [struct.pack('>d', v) for v in vals])
# One chunk of the old column layout (y 0-127): stone below 64; a chest of
# data 0, a spawner and a sign standing at 64.
blocks, data = bytearray(32768), bytearray(16384)
def put(x, z, y, bid, d=0):
    i = (x * 16 + z) * 128 + y
    blocks[i] = bid
    data[i // 2] |= d << (4 * (i % 2))
for x in range(16):
    for z in range(16):
        for y in range(64):
            put(x, z, y, 7 if y == 0 else 1)
tiles = []
for k, (x, z) in enumerate([(1, 1), (1, 3), (1, 5)]):
    put(x, z, 64, 54, 0)
    tiles.append(comp([st('id', 'Chest'), i32('x', x), i32('y', 64), i32('z', z),
                       lst('Items', 10, [comp([i16('id', 264), by('Count', 3), i16('Damage', 0), by('Slot', k)])])]))
put(3, 3, 64, 52)
tiles.append(comp([st('id', 'MobSpawner'), i32('x', 3), i32('y', 64), i32('z', 3), st('EntityId', 'Zombie'),
                   i16('Delay', 20)]))
put(5, 5, 64, 63, 4)
tiles.append(comp([st('id', 'Sign'), i32('x', 5), i32('y', 64), i32('z', 5), st('Text1', 'old'), st('Text2', 'ids'),
                   st('Text3', ''), st('Text4', '')]))
put(7, 7, 64, 61, 2)
tiles.append(comp([st('id', 'Furnace'), i32('x', 7), i32('y', 64), i32('z', 7), lst('Items', 10, [])]))
kinds = ['Zombie', 'PigZombie', 'Skeleton', 'Creeper', 'Spider', 'Cow', 'Pig', 'Sheep', 'Chicken', 'Wolf',
         'Villager', 'Enderman', 'Squid', 'SnowMan', 'VillagerGolem', 'Ozelot', 'MushroomCow', 'Slime']
entities = []
for k, kind in enumerate(kinds):
    entities.append(comp([st('id', kind), dl('Pos', [0.5 + k % 8 + 8, 65.0, 0.5 + k // 8 + 8]),
                          dl('Motion', [0.0, 0.0, 0.0]), lst('Rotation', 5, [struct.pack('>f', 0.0)] * 2),
                          fl('FallDistance', 0.0), i16('Fire', -1), i16('Air', 300), by('OnGround', 1),
                          i64('UUIDMost', 1000 + k), i64('UUIDLeast', 2000 + k), fl('Health', 10.0)]))
level = cp('Level', [i32('xPos', 0), i32('zPos', 0), i64('LastUpdate', 100), by('TerrainPopulated', 1),
                     ba('Blocks', bytes(blocks)), ba('Data', bytes(data)), ba('SkyLight', bytes(16384)),
                     ba('BlockLight', bytes(16384)), ba('HeightMap', bytes([65] * 256)), ba('Biomes', bytes(256)),
                     lst('Entities', 10, entities), lst('TileEntities', 10, tiles)])
chunk = tag(10, '', comp([level]))
# Wii U chunk record: flags 0 + u24 size of what follows byte 3, u32 size, zlib stream.
z = zlib.compress(chunk)
record = bytes([0]) + (len(z) + 4).to_bytes(3, 'big') + struct.pack('>I', len(chunk)) + z
sectors = (len(record) + 4095) // 4096
region = bytearray(8192)
struct.pack_into('>I', region, 0, (2 << 8) | sectors)
region += record + b'\0' * (sectors * 4096 - len(record))
leveldat = tag(10, '', comp([cp('Data', [st('LevelName', 'old ids'), i32('SpawnX', 8), i32('SpawnY', 65),
                                         i32('SpawnZ', 8), i64('RandomSeed', 1), i64('Time', 0), i32('GameType', 1),
                                         i32('version', 19133), i64('LastPlayed', 0)])]))
files = [('level.dat', leveldat), ('r.0.0.mcr', bytes(region))]
body, index, offset = b'', b'', 12
for name, payload in files:
    index += name.encode('utf-16-be').ljust(128, b'\0') + struct.pack('>II', len(payload), offset) + b'\0' * 8
    body += payload
    offset += len(payload)
container = struct.pack('>II', 12 + len(body), len(files)) + bytes.fromhex('000a000a') + body + index
open(out, 'wb').write(struct.pack('>Q', len(container)) + zlib.compress(container))
print(len(kinds), len(tiles))
)PY";

// The block entities of a converted chunk written as a big-endian level.dat
// (argv[1], its "Data" the chunk; read by javaworldoracle.py, whose folder
// is argv[2]), as a JSON object by bare id: a sign's "form" ("Text1-4" or
// "front_text"), its "lines" as plain text and "json" (every line a JSON
// text component); a block entity's "name" (its CustomName as stored) and
// "nameRead" (that name read as a JSON text component where it is one); a
// spawner's "mob".
const char* const kEarlyBlockEntities = R"PY(
import json, sys
sys.path.insert(0, sys.argv[2])
from javaworldoracle import read_nbt
root = read_nbt(open(sys.argv[1], 'rb').read())
def plain(v):
    if isinstance(v, str): return v
    if isinstance(v, list): return ''.join(plain(x) for x in v)
    if isinstance(v, dict): return plain(v.get('text', '')) + ''.join(plain(x) for x in v.get('extra', []))
    return str(v)
def component(s):
    try:
        v = json.loads(s)
    except ValueError:
        return None
    return v if isinstance(v, (str, dict, list)) else None
out = {}
for be in root['Data'].get('TileEntities', []):
    o = out.setdefault(be['id'].split(':')[-1], {})
    if 'front_text' in be:
        texts, o['form'] = be['front_text'].get('messages', []), 'front_text'
    else:
        texts, o['form'] = [be.get('Text%d' % k) for k in range(1, 5) if 'Text%d' % k in be], 'Text1-4'
    if texts:
        parsed = [component(t) for t in texts]
        o['json'] = all(v is not None for v in parsed)
        o['lines'] = [plain(v) if v is not None else t for v, t in zip(parsed, texts)]
    if 'CustomName' in be:
        v = component(be['CustomName'])
        o['name'], o['nameRead'] = be['CustomName'], (be['CustomName'] if v is None else plain(v))
    if 'SpawnData' in be:
        data = be['SpawnData']; o['mob'] = data.get('entity', data).get('id')
print(json.dumps(out, sort_keys=True))
)PY";

// The spawner of a converted chunk written as a big-endian level.dat
// (argv[1], its "Data" the chunk), read with its tag types, as JSON: "mob",
// where and how the mob is named ("EntityId Zombie", "SpawnData{id}
// minecraft:zombie", "SpawnData{entity} minecraft:zombie", each holder
// with its fields and their tag types), and "potentials", each entry's
// fields with their tag types, its mob and its weight.
const char* const kSpawnerForms = R"PY(
import json, struct, sys
d, p = open(sys.argv[1], 'rb').read(), 0
def take(n):
    global p
    p += n
    return d[p - n:p]
def text():
    return take(struct.unpack('>H', take(2))[0]).decode()
NUM = {1: '>b', 2: '>h', 3: '>i', 4: '>q', 5: '>f', 6: '>d'}
def val(t):
    if t in NUM:
        return struct.unpack(NUM[t], take(struct.calcsize(NUM[t])))[0]
    if t == 8:
        return text()
    if t == 9:
        et, n = struct.unpack('>bi', take(5))
        return [(et, val(et)) for _ in range(n)]
    if t == 10:
        out = {}
        while True:
            et = take(1)[0]
            if et == 0:
                return out
            k = text()
            out[k] = (et, val(et))
    n = struct.unpack('>i', take(4))[0]
    return take(n * {7: 1, 11: 4, 12: 8}[t])
t = take(1)[0]
text()
data = val(t)['Data'][1]
tiles = (data.get('TileEntities') or data.get('block_entities'))[1]
be = [v for _, v in tiles if v['id'][1].split(':')[-1] in ('mob_spawner', 'MobSpawner')][0]
def shape(c):
    return ','.join('%s:%d' % (k, c[k][0]) for k in sorted(c))
def held(c):
    # The fields of a SpawnData-like compound (and of its entity), and the
    # mob it names: its "id", or its entity's; "-" for none.
    if 'entity' in c:
        fields, mob = held(c['entity'][1]).split(' ', 1)
        return '{%s;entity%s} %s' % (shape(c), fields, mob)
    return '{%s} %s' % (shape(c), c.get('id', (0, '-'))[1])
mob = []
if 'EntityId' in be:
    mob.append('EntityId:%d %s' % (be['EntityId'][0], be['EntityId'][1]))
if 'SpawnData' in be:
    mob.append('SpawnData' + held(be['SpawnData'][1]))
potentials = []
for et, e in be.get('SpawnPotentials', (9, []))[1]:
    if 'Type' in e:
        mob_, weight = '{%s} %s' % (shape(e['Properties'][1]), e['Type'][1]), e['Weight'][1]
    elif 'Entity' in e:
        mob_, weight = held(e['Entity'][1]), e['Weight'][1]
    else:
        mob_, weight = held(e['data'][1]), e['weight'][1]
    potentials.append('%s %s %d' % (shape(e), mob_, weight))
print(json.dumps({'mob': mob, 'potentials': potentials}))
)PY";

// Runs an oracle that is a file of its own as its main module: the file,
// then its arguments.
const char* const kRunFile = "import runpy, sys\n"
                             "sys.argv = sys.argv[1:]\n"
                             "runpy.run_path(sys.argv[0], run_name='__main__')\n";

// itemkindoracle.py (in `mode` where one is given) over `rows`, written one
// a line to `file`, against the open data package.
pyoracle::Result runItemKindOracle(const QString& file, const QStringList& rows, const QString& mode = QString())
{
    if (!vxltest::writeFile(file, rows.join('\n').toUtf8() + '\n'))
        return pyoracle::Result {false, QByteArray(), "could not write " + file.toUtf8()};
    QStringList args {QStringLiteral(VXL_SOURCE_DIR "/tests/conversion/itemkindoracle.py")};
    if (!mode.isEmpty())
        args << mode;
    return pyoracle::run(kRunFile, args << file << QStringLiteral(VXL_BLOCKDATA_DIR));
}

// The block entities' "id" and the entities' "identifier" of a Bedrock world
// (argv[1]), read through bench/leveldbdigest.py (its folder is argv[2]),
// as JSON lists.
const char* const kBedrockIds = R"PY(
import json, os, struct, sys
sys.path.insert(0, sys.argv[2])
import leveldbdigest as ldb
def compounds(d):
    # Little-endian NBT compounds one after another: the "id" or
    # "identifier" string of each.
    out, p = [], 0
    def skip(t, p):
        if t == 1: return p + 1
        if t == 2: return p + 2
        if t in (3, 5): return p + 4
        if t in (4, 6): return p + 8
        if t == 7: return p + 4 + struct.unpack('<i', d[p:p+4])[0]
        if t == 8: return p + 2 + struct.unpack('<H', d[p:p+2])[0]
        if t == 9:
            et, n = d[p], struct.unpack('<i', d[p+1:p+5])[0]; p += 5
            for _ in range(max(n, 0)): p = skip(et, p)
            return p
        if t == 10:
            while d[p] != 0:
                ct, n = d[p], struct.unpack('<H', d[p+1:p+3])[0]; p = skip(ct, p + 3 + n)
            return p + 1
        if t == 11: return p + 4 + 4 * struct.unpack('<i', d[p:p+4])[0]
        if t == 12: return p + 4 + 8 * struct.unpack('<i', d[p:p+4])[0]
        raise ValueError(t)
    while p < len(d):
        assert d[p] == 10
        n = struct.unpack('<H', d[p+1:p+3])[0]; p += 3 + n
        found = None
        while d[p] != 0:
            ct, n = d[p], struct.unpack('<H', d[p+1:p+3])[0]; name = d[p+3:p+3+n]
            if ct == 8 and name in (b'id', b'identifier'):
                m = struct.unpack('<H', d[p+3+n:p+5+n])[0]; found = d[p+5+n:p+5+n+m].decode()
            p = skip(ct, p + 3 + n)
        p += 1
        out.append(found)
    return out
blockEntities, entities = [], []
for key, value in ldb.live_records(sys.argv[1]).items():
    if len(key) == 9 and key[8] == 0x31:
        blockEntities += compounds(value)
    elif key.startswith(b'actorprefix') or (len(key) == 9 and key[8] == 0x32):
        entities += compounds(value)
print(json.dumps({'blockEntities': sorted(blockEntities), 'entities': sorted(entities)}))
)PY";

// One block entity as the oracle sees it, edition-neutral.
struct Seen
{
    QString kind;
    int stacks = 0;   // containers: item stacks
    int items = 0;    // containers: items in all
    QString text;     // signs: the front lines joined by '|'
    int colour = -1;  // beds, banners: the dye index
    QMap<QString, int> itemKinds; // containers: items by kind (Java 1.20.5's names)
};

// An item's kind in Java 1.20.5's names, through the database's items
// category: Java 1.12's name and data ("wool", 14) and Bedrock's name and
// aux value ("bed", 14) become one name ("red_wool", "red_bed"). An item
// the category does not know keeps its own name; on Java from 1.13 on,
// where every item is in the category, with a "?" before it (a name of a
// later version than the record's counts as that version's item).
// The Java item of a Bedrock block item that the game tells apart by its
// block's states alone ("Block" beside the name, data value 0), by our own
// reading of the game's state values; empty for any other item.
QString bedrockBlockItem(const TagCompound* it)
{
    const TagCompound* states = childCompound(childCompound(it, "Block"), "states");
    if (!states || num(it, "Damage", 0) != 0)
        return {};
    const QString name = QString::fromUtf8(LookupTable::stripGameNamespace(str(it, "Name")));
    auto state = [&](const char* key) { return QString::fromUtf8(str(states, key)); };
    static const QHash<QString, QString> slabs {{"prismarine_dark", "dark_prismarine_slab"},
                                                {"prismarine_rough", "prismarine_slab"},
                                                {"wood", "petrified_oak_slab"}};
    static const QHash<QString, QString> plants {{"sunflower", "sunflower"}, {"syringa", "lilac"},
                                                 {"grass", "tall_grass"},     {"fern", "large_fern"},
                                                 {"rose", "rose_bush"},       {"paeonia", "peony"}};
    static const QHash<QString, QString> corals {{"blue", "tube"}, {"pink", "brain"}, {"purple", "bubble"},
                                                 {"red", "fire"},  {"yellow", "horn"}};
    static const QHash<QString, QString> sandstones {{"cut", "cut_"}, {"heiroglyphs", "chiseled_"}, {"smooth", "smooth_"}};
    static const QHash<QString, QString> quartz {{"chiseled", "chiseled_quartz_block"}, {"lines", "quartz_pillar"},
                                                 {"smooth", "smooth_quartz"}};
    for (const char* key : {"stone_slab_type", "stone_slab_type_2", "stone_slab_type_3", "stone_slab_type_4"}) {
        const QString v = state(key);
        if (!v.isEmpty())
            return slabs.value(v, v == "stone" ? QStringLiteral("stone_slab") : v + "_slab");
    }
    if (!state("wall_block_type").isEmpty()) {
        const QString v = state("wall_block_type");
        return (v == "end_brick" ? QStringLiteral("end_stone_brick") : v) + "_wall";
    }
    if (!state("double_plant_type").isEmpty())
        return plants.value(state("double_plant_type"));
    if (!state("coral_color").isEmpty())
        return (num(states, "dead_bit", 0) ? "dead_" : "") + corals.value(state("coral_color")) + "_coral_block";
    if (!state("monster_egg_stone_type").isEmpty()) {
        const QString v = state("monster_egg_stone_type");
        return "infested_" + (v.endsWith("brick") ? v + "s" : v);
    }
    if (name == "prismarine" && state("prismarine_block_type") == "bricks")
        return "prismarine_bricks";
    if (name == "prismarine" && state("prismarine_block_type") == "dark")
        return "dark_prismarine";
    if (name == "quartz_block" && quartz.contains(state("chisel_type")))
        return quartz.value(state("chisel_type"));
    if ((name == "sandstone" || name == "red_sandstone") && sandstones.contains(state("sand_stone_type")))
        return sandstones.value(state("sand_stone_type")) + name;
    if (name == "stonebrick" && QStringList {"mossy", "cracked", "chiseled"}.contains(state("stone_brick_type")))
        return state("stone_brick_type") + "_stone_bricks";
    if (name == "tallgrass" && state("tall_grass_type") == "fern")
        return "fern";
    if (name == "sand" && state("sand_type") == "red")
        return "red_sand";
    if (name == "sponge" && state("sponge_type") == "wet")
        return "wet_sponge";
    if (name == "dirt" && state("dirt_type") == "coarse")
        return "coarse_dirt";
    if (name == "anvil" && state("damage") == "slightly_damaged")
        return "chipped_anvil";
    if (name == "anvil" && state("damage") == "very_damaged")
        return "damaged_anvil";
    if (name == "brown_mushroom_block" && num(states, "huge_mushroom_bits", 0) == 15)
        return "mushroom_stem";
    return {};
}

QString itemKind(const TagCompound* it, int edition, int version)
{
    const bool bedrock = edition == 1;
    if (bedrock) {
        const QString byBlock = bedrockBlockItem(it);
        if (!byBlock.isEmpty())
            return byBlock;
    }
    const bool flat = !bedrock && version >= 1451;
    const QByteArray id = LookupTable::stripGameNamespace(bedrock ? str(it, "Name") : str(it, "id"));
    const QByteArray data = QByteArray::number(flat ? 0 : num(it, "Damage", 0));
    // Bedrock's tipped arrows are arrows with the potion in the aux value.
    if (bedrock && id == "arrow" && num(it, "Damage", 0) > 0)
        return QStringLiteral("tipped_arrow");
    // Before 1.13 one spawn egg item, its mob in the tag.
    if (!bedrock && !flat && id == "spawn_egg") {
        TagCompound* tag = childCompound(const_cast<TagCompound*>(it), "tag");
        TagCompound* entity = tag ? childCompound(tag, "EntityTag") : nullptr;
        LookupTable* entities = BlockDatabase::instance()->lookupTables(edition)->value("entities");
        const LookupTable::Entry* e =
            entity && entities ? entities->find(str(entity, "id"), QByteArray(), version, 255) : nullptr;
        if (e)
            return e->name + QStringLiteral("_spawn_egg");
    }
    LookupTable* t = BlockDatabase::instance()->lookupTables(edition)->value("items");
    const QList<QByteArray> metas = flat ? QList<QByteArray>{QByteArray()}
                                         : QList<QByteArray>{data, QByteArray("0"), QByteArray()};
    for (const QByteArray& meta : metas) {
        if (const LookupTable::Entry* e = t ? t->find(id, meta, bedrock ? -1 : version, 255) : nullptr)
            return e->name;
    }
    // A record a later game upgrades as it loads (a chunk of the old height
    // in a newer output) may hold names of that later version, which the
    // upgrade leaves as they are: known to some version, it is that item.
    if (flat) {
        if (const LookupTable::Entry* e = t ? t->find(id, QByteArray(), -1, 255) : nullptr)
            return e->name;
    }
    return (flat ? "?" : "") + QString::fromUtf8(id);
}

// Kinds by Bedrock id, and the Java kinds that Bedrock writes as one.
const QHash<QString, QString> kBedrockKinds {
    {"Chest", "chest"}, {"Barrel", "barrel"}, {"ShulkerBox", "shulker_box"}, {"Hopper", "hopper"},
    {"Dispenser", "dispenser"}, {"Dropper", "dropper"}, {"Furnace", "furnace"},
    {"BlastFurnace", "blast_furnace"}, {"Smoker", "smoker"}, {"BrewingStand", "brewing_stand"},
    {"Sign", "sign"}, {"HangingSign", "hanging_sign"}, {"Bed", "bed"}, {"Banner", "banner"},
    {"Skull", "skull"}, {"FlowerPot", "flower_pot"}, {"Music", "noteblock"}, {"Jukebox", "jukebox"},
    {"Lectern", "lectern"}, {"MobSpawner", "mob_spawner"}, {"CommandBlock", "command_block"},
    {"Beacon", "beacon"}, {"EndGateway", "end_gateway"}, {"Campfire", "campfire"},
    {"BrushableBlock", "brushable_block"}, {"DecoratedPot", "decorated_pot"},
    {"ChiseledBookshelf", "chiseled_bookshelf"}, {"EnchantTable", "enchanting_table"},
    {"EnderChest", "ender_chest"}, {"EndPortal", "end_portal"}, {"DaylightDetector", "daylight_detector"},
    {"Comparator", "comparator"}, {"Conduit", "conduit"}, {"Bell", "bell"}, {"Beehive", "beehive"},
    {"SculkSensor", "sculk_sensor"}, {"SculkCatalyst", "sculk_catalyst"}, {"SculkShrieker", "sculk_shrieker"},
    {"CalibratedSculkSensor", "calibrated_sculk_sensor"}, {"StructureBlock", "structure_block"},
    {"Crafter", "crafter"}, {"TrialSpawner", "trial_spawner"}, {"Vault", "vault"}, {"ItemFrame", "item_frame"},
    {"GlowItemFrame", "glow_item_frame"},
};
const QStringList kDyes {"white", "orange", "magenta", "light_blue", "yellow", "lime", "pink", "gray",
                         "light_gray", "cyan", "purple", "blue", "brown", "green", "red", "black"};

int dyeOfBlock(Chunk* chunk, int x, int y, int z, const QString& suffix)
{
    std::unique_ptr<BlockState> b(chunk ? chunk->blockAt(x & 15, z & 15, y) : nullptr);
    if (!b)
        return -2;
    QString name = QString::fromUtf8(b->fullName()).remove("minecraft:");
    for (int i = 0; i < kDyes.size(); ++i)
        if (name == kDyes.at(i) + "_" + suffix || name == kDyes.at(i) + "_wall_" + suffix)
            return i;
    return -3;
}

void countItems(const TagCompound* be, Seen* s, int edition, int version)
{
    for (TagCompound* it : entries(be, "Items")) {
        const qint64 count = qMax(num(it, "count", 0), num(it, "Count", 0));
        if (count <= 0)
            continue; // Bedrock's empty slots
        ++s->stacks;
        s->items += int(count);
        s->itemKinds[itemKind(it, edition, version)] += int(count);
    }
}

using SeenMap = QMap<QString, Seen>; // "dim x y z"

void readJavaEntities(Chunk* chunk, int dim, SeenMap* out)
{
    TagCompound* root = chunk->root;
    // A partly generated chunk is left out by the converter (its default
    // options), and its block entities with it.
    const QByteArray status = str(root, "Status");
    if (!status.isEmpty() && status != "minecraft:full" && status != "full")
        return;
    TagList* l = childList(root, "block_entities");
    if (!l)
        l = childList(childCompound(root, "Level"), "TileEntities");
    if (!l)
        return;
    for (int i = 0; i < l->childCount; ++i) {
        auto* be = static_cast<TagCompound*>(l->child(i));
        Seen s;
        s.kind = QString::fromUtf8(str(be, "id")).remove("minecraft:");
        if (s.kind == "trapped_chest")
            s.kind = "chest";
        const int x = int(num(be, "x")), y = int(num(be, "y")), z = int(num(be, "z"));
        countItems(be, &s, 0, int(num(root, "DataVersion", 0)));
        if (s.kind == "sign" || s.kind == "hanging_sign") {
            QStringList lines;
            if (TagList* messages = childList(childCompound(be, "front_text"), "messages")) {
                for (const QSharedPointer<Tag>& m : messages->children)
                    lines << plainOf(static_cast<TagString*>(m.data())->value);
            } else {
                for (const char* name : {"Text1", "Text2", "Text3", "Text4"})
                    lines << plainOf(str(be, name));
            }
            s.text = lines.join('|');
        } else if (s.kind == "bed") {
            // Java before 1.13 keeps the colour in the block entity.
            s.colour = childTag(be, "color") ? int(num(be, "color")) : dyeOfBlock(chunk, x, y, z, "bed");
        } else if (s.kind == "banner") {
            s.colour = childTag(be, "Base") ? 15 - int(num(be, "Base")) : dyeOfBlock(chunk, x, y, z, "banner");
        }
        out->insert(QStringLiteral("%1 %2 %3 %4").arg(dim).arg(x).arg(y).arg(z), s);
    }
}

void readBedrockEntities(Chunk* chunk, int dim, SeenMap* out)
{
    TagList* l = childList(childCompound(chunk->root, "Level"), "TileEntities");
    if (!l)
        return;
    for (int i = 0; i < l->childCount; ++i) {
        auto* be = static_cast<TagCompound*>(l->child(i));
        Seen s;
        const QString id = QString::fromUtf8(str(be, "id"));
        s.kind = kBedrockKinds.value(id, id);
        countItems(be, &s, 1, -1);
        if (s.kind == "sign" || s.kind == "hanging_sign") {
            TagCompound* front = childCompound(be, "FrontText");
            QStringList lines = QString::fromUtf8(str(front ? front : be, "Text")).split('\n');
            while (lines.size() < 4)
                lines << QString();
            s.text = lines.join('|');
        } else if (s.kind == "bed") {
            s.colour = int(num(be, "color"));
        } else if (s.kind == "banner") {
            s.colour = 15 - int(num(be, "Base"));
        }
        out->insert(QStringLiteral("%1 %2 %3 %4").arg(dim).arg(num(be, "x")).arg(num(be, "y")).arg(num(be, "z")), s);
    }
}

Chunk* javaChunk(WorldAccess& world, int dim, int x, int z)
{
    const QByteArray rec = world.readFile(ChunkRecordWriter::path(0, dim, x, z, 0));
    if (rec.size() < 6 || rec.at(4) != 2)
        return nullptr;
    return createChunk(x, z, quint8(dim), 0, qUncompress(QByteArray("\0\0\0\0", 4) + rec.mid(5)));
}

SeenMap javaWorldEntities(const QString& folder)
{
    SeenMap out;
    JavaWorld world(folder, false);
    const char* const subs[3] = {"region", "DIM-1/region", "DIM1/region"};
    for (int dim = 0; dim < 3; ++dim) {
        QDirIterator it(folder + "/" + subs[dim], {"r.*.mca"}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            const QStringList p = QFileInfo(path).fileName().split('.');
            const QByteArray head = readWholeFile(path).left(4096);
            if (head.size() < 4096)
                continue;
            for (int i = 0; i < 1024; ++i) {
                if (qFromBigEndian<quint32>(head.constData() + 4 * i) == 0)
                    continue;
                const int x = p.at(1).toInt() * 32 + (i % 32), z = p.at(2).toInt() * 32 + (i / 32);
                std::unique_ptr<Chunk> c(javaChunk(world, dim, x, z));
                if (c && c->root) {
                    c->parse();
                    readJavaEntities(c.get(), dim, &out);
                }
            }
        }
    }
    return out;
}

SeenMap bedrockWorldEntities(const QString& folder)
{
    SeenMap out;
    BedrockWorld world(folder, false);
    QSet<QString> keys;
    {
        QMutexLocker lock(&world.mutex);
        std::unique_ptr<leveldb::Iterator> it(world.database.db->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
            const leveldb::Slice k = it->key();
            const auto* b = reinterpret_cast<const uchar*>(k.data());
            if ((k.size() == 9 && b[8] == 0x31) || (k.size() == 13 && b[12] == 0x31)) {
                const int dim = k.size() == 13 ? qFromLittleEndian<qint32>(b + 8) : 0;
                keys.insert(QStringLiteral("%1,%2,%3").arg(dim).arg(qFromLittleEndian<qint32>(b))
                                .arg(qFromLittleEndian<qint32>(b + 4)));
            }
        }
    }
    for (const QString& key : qAsConst(keys)) {
        const QStringList p = key.split(',');
        const int dim = p.at(0).toInt(), x = p.at(1).toInt(), z = p.at(2).toInt();
        std::unique_ptr<Chunk> c(createChunk(x, z, quint8(dim), 1, world.readFile(VirtualWorldPath::chunkBundle(dim, x, z))));
        if (c && c->root) {
            c->parse();
            readBedrockEntities(c.get(), dim, &out);
        }
    }
    return out;
}

struct Level
{
    QByteArray name;
    qint64 seed = 0;
    int spawnX = 0, spawnY = 0, spawnZ = 0;
    int gameType = -1;
    qint64 lastPlayed = 0; // as stored: milliseconds on Java and console, seconds on Bedrock
};

bool readLevel(WorldAccess& world, Level* out)
{
    std::unique_ptr<TagCompound> root(LevelDatIO::read(world.readFile("level.dat"), world.platform));
    if (!root)
        return false;
    TagCompound* d = childCompound(root.get(), "Data");
    const bool java = d != nullptr;
    if (!d)
        d = root.get();
    out->name = str(d, "LevelName");
    out->seed = java ? num(childCompound(d, "WorldGenSettings"), "seed", num(d, "RandomSeed")) : num(d, "RandomSeed");
    out->spawnX = int(num(d, "SpawnX"));
    out->spawnY = int(num(d, "SpawnY"));
    out->spawnZ = int(num(d, "SpawnZ"));
    const int gt = int(num(d, "GameType"));
    out->gameType = java ? gt : (gt == 6 ? 3 : gt);
    out->lastPlayed = num(d, "LastPlayed");
    return true;
}

// ------------------------------------------------------------ entities

TagList* numbers(const char* name, std::initializer_list<double> values, bool isDouble = true)
{
    auto* l = new TagList(name);
    for (double v : values)
        l->addChild(isDouble ? static_cast<Tag*>(new TagDouble("", v)) : new TagFloat("", float(v)));
    return l;
}

TagIntArray* uuid(const char* name, std::initializer_list<quint32> ints)
{
    auto* a = new TagIntArray(name);
    for (quint32 i : ints)
        a->appendInt(i);
    return a;
}

TagCompound* javaItem(const char* id, int count, int slot = -1)
{
    TagCompound* c = compound({new TagString("id", id), new TagInt("count", count)});
    if (slot >= 0)
        c->addChild(new TagByte("Slot", qint8(slot)));
    return c;
}

// A Java 1.20.5 entity at a position.
TagCompound* javaEntity(const char* id, double x, double y, double z, std::initializer_list<Tag*> more = {})
{
    TagCompound* c = compound({new TagString("id", id), numbers("Pos", {x, y, z}),
                               numbers("Rotation", {45.0, 10.0}, false), numbers("Motion", {0.0, 0.0, 0.0})});
    for (Tag* t : more)
        c->addChild(t);
    return c;
}

double coord(const TagCompound* e, int i)
{
    TagList* l = childList(e, "Pos");
    if (!l || i >= l->childCount)
        return -99999;
    Tag* t = l->child(i);
    return t->type == Tag::DOUBLE ? static_cast<TagDouble*>(t)->value : static_cast<TagFloat*>(t)->value;
}

// The entities of a result list by their kind ("id" or "identifier").
QMultiHash<QByteArray, TagCompound*> byKind(const TagCompound* c)
{
    QMultiHash<QByteArray, TagCompound*> out;
    for (TagCompound* e : entries(c, "Entities")) {
        QByteArray id = str(e, "identifier");
        if (id.isEmpty())
            id = str(e, "id");
        out.insert(id, e);
    }
    return out;
}

// One entity as the round-trip oracle sees it: its kind in Java's names,
// where it is (a tenth of a block), its name and what it wears or carries.
struct Actor
{
    QString kind;
    int dim = 0;
    double x = 0, y = 0, z = 0;
    QString name;
    int equipment = 0;
    QString variant; // what tells this one from others of its kind
    QList<qint64> tile; // Java paintings: the block they hang in
    QString describe() const
    {
        return QStringLiteral("%1 (%8) at %2 %3 %4 %5 '%6' wearing %7").arg(kind).arg(dim).arg(x).arg(y).arg(z)
            .arg(name).arg(equipment).arg(variant);
    }
};

const QHash<QString, QString> kBedrockActorKinds {
    {"villager_v2", "villager"}, {"zombie_villager_v2", "zombie_villager"}, {"xp_orb", "experience_orb"},
    {"ender_crystal", "end_crystal"}, {"zombie_pigman", "zombified_piglin"}, {"evocation_illager", "evoker"},
    {"tropicalfish", "tropical_fish"},
};

int countFilled(const TagCompound* e, const char* list)
{
    int n = 0;
    for (TagCompound* it : entries(e, list)) {
        const QByteArray id = str(it, "id").isEmpty() ? str(it, "Name") : str(it, "id");
        if (!id.isEmpty() && id != "minecraft:air")
            ++n;
    }
    return n;
}

// Each edition's encoding of the variants, by the games' own numbering.
const QStringList kBedrockCats {"white", "black", "red", "siamese", "british_shorthair", "calico", "persian",
                                "ragdoll", "tabby", "all_black", "jellie"};
const QStringList kBedrockFrogs {"temperate", "cold", "warm"};
const QStringList kBedrockProfessions {"none", "farmer", "fisherman", "shepherd", "fletcher", "librarian",
                                       "cartographer", "cleric", "armorer", "weaponsmith", "toolsmith", "butcher",
                                       "leatherworker", "mason", "nitwit"};

QString variantOf(const TagCompound* e, const QString& kind, bool bedrock)
{
    auto bare = [](const QByteArray& v) { return QString::fromUtf8(v).remove("minecraft:"); };
    QString v;
    if (kind == "sheep")
        v = QStringLiteral("%1/%2").arg(num(e, "Color")).arg(num(e, "Sheared", 0));
    else if (kind == "wolf")
        v = QString::number(bedrock ? num(e, "Color") : num(e, "CollarColor"));
    else if (kind == "cat")
        v = bedrock ? kBedrockCats.value(int(num(e, "Variant"))) : bare(str(e, "variant"));
    else if (kind == "frog")
        v = bedrock ? kBedrockFrogs.value(int(num(e, "Variant"))) : bare(str(e, "variant"));
    else if (kind == "axolotl" || kind == "parrot" || kind == "llama")
        v = QString::number(num(e, "Variant"));
    else if (kind == "horse")
        v = QString::number(bedrock ? num(e, "Variant") | (num(e, "MarkVariant") << 8) : num(e, "Variant"));
    else if (kind == "tropical_fish")
        v = QString::number(bedrock ? quint32(num(e, "Variant") | (num(e, "MarkVariant") << 8)
                                              | (num(e, "Color") << 16) | (num(e, "Color2") << 24))
                                    : quint32(num(e, "Variant")));
    else if (kind == "villager" || kind == "zombie_villager")
        v = bedrock ? QStringLiteral("%1 %2").arg(kBedrockProfessions.value(int(num(e, "Variant"))))
                          .arg(num(e, "TradeTier", 0) + 1)
                    : QStringLiteral("%1 %2").arg(bare(str(childCompound(e, "VillagerData"), "profession")))
                          .arg(num(childCompound(e, "VillagerData"), "level", 1));
    else if (kind == "painting")
        v = (bedrock ? QString::fromUtf8(str(e, "Motif")) : bare(str(e, "variant"))).remove('_').toLower();
    const bool baby = bedrock ? num(e, "IsBaby", 0) != 0 : (num(e, "Age", 0) < 0 || num(e, "IsBaby", 0) != 0);
    return baby ? v + " baby" : v;
}

Actor actorOf(const TagCompound* e, int dim, bool bedrock)
{
    Actor a;
    const QString id = QString::fromUtf8(bedrock ? str(e, "identifier") : str(e, "id")).remove("minecraft:");
    a.kind = bedrock ? kBedrockActorKinds.value(id, id) : id;
    a.dim = dim;
    a.x = coord(e, 0);
    a.y = coord(e, 1);
    a.z = coord(e, 2);
    a.name = bedrock ? QString::fromUtf8(str(e, "CustomName")) : plainOf(str(e, "CustomName"));
    a.variant = variantOf(e, a.kind, bedrock);
    if (!bedrock && a.kind == "painting")
        a.tile = {num(e, "TileX"), num(e, "TileY"), num(e, "TileZ")};
    if (bedrock) {
        a.equipment = countFilled(e, "Armor") + countFilled(e, "Mainhand") + countFilled(e, "Offhand");
        if (a.kind.contains("horse") || a.kind == "donkey" || a.kind == "mule") // armour sits in its inventory
            a.equipment = 0;
    } else if (!a.kind.contains("horse") && a.kind != "donkey" && a.kind != "mule") {
        a.equipment = countFilled(e, "ArmorItems") + countFilled(e, "HandItems");
    }
    return a;
}

QList<Actor> javaWorldActors(const QString& folder)
{
    QList<Actor> out;
    JavaWorld world(folder, false);
    const char* const subs[3] = {"entities", "DIM-1/entities", "DIM1/entities"};
    for (int dim = 0; dim < 3; ++dim) {
        QDirIterator it(folder + "/" + subs[dim], {"r.*.mca"}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            const QStringList p = QFileInfo(path).fileName().split('.');
            const QByteArray head = readWholeFile(path).left(4096);
            for (int i = 0; head.size() == 4096 && i < 1024; ++i) {
                if (qFromBigEndian<quint32>(head.constData() + 4 * i) == 0)
                    continue;
                const int x = p.at(1).toInt() * 32 + (i % 32), z = p.at(2).toInt() * 32 + (i / 32);
                const QByteArray rec = world.readFile(ChunkRecordWriter::path(0, dim, x, z, 1));
                if (rec.size() < 6 || rec.at(4) != 2)
                    continue;
                std::unique_ptr<TagCompound> root(
                    NBTParser().parse(qUncompress(QByteArray("\0\0\0\0", 4) + rec.mid(5))));
                for (TagCompound* e : entries(root.get(), "Entities"))
                    out << actorOf(e, dim, false);
            }
        }
    }
    return out;
}

// Bedrock actors, and every actor's unique id and storage key.
QList<Actor> bedrockWorldActors(const QString& folder, QList<qint64>* ids = nullptr, QList<QByteArray>* keys = nullptr,
                                QMap<QByteArray, QSharedPointer<TagCompound>>* samples = nullptr)
{
    QList<Actor> out;
    BedrockWorld world(folder, false);
    QSet<QString> chunks;
    {
        QMutexLocker lock(&world.mutex);
        std::unique_ptr<leveldb::Iterator> it(world.database.db->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
            const leveldb::Slice k = it->key();
            const auto* b = reinterpret_cast<const uchar*>(k.data());
            if (k.size() == 12 || k.size() == 16) {
                if (!k.starts_with("digp"))
                    continue;
                const int dim = k.size() == 16 ? qFromLittleEndian<qint32>(b + 12) : 0;
                chunks.insert(QStringLiteral("%1,%2,%3").arg(dim).arg(qFromLittleEndian<qint32>(b + 4))
                                  .arg(qFromLittleEndian<qint32>(b + 8)));
            } else if ((k.size() == 9 && b[8] == 0x32) || (k.size() == 13 && b[12] == 0x32)) {
                const int dim = k.size() == 13 ? qFromLittleEndian<qint32>(b + 8) : 0;
                chunks.insert(QStringLiteral("%1,%2,%3").arg(dim).arg(qFromLittleEndian<qint32>(b))
                                  .arg(qFromLittleEndian<qint32>(b + 4)));
            }
        }
    }
    for (const QString& key : qAsConst(chunks)) {
        const QStringList p = key.split(',');
        const int dim = p.at(0).toInt(), x = p.at(1).toInt(), z = p.at(2).toInt();
        std::unique_ptr<Chunk> c(
            createChunk(x, z, quint8(dim), 1, world.readFile(VirtualWorldPath::chunkBundle(dim, x, z))));
        if (!c || !c->root)
            continue;
        c->parse();
        for (TagCompound* e : entries(childCompound(c->root, "Level"), "Entities")) {
            out << actorOf(e, dim, true);
            if (samples && !samples->contains(str(e, "identifier")))
                samples->insert(str(e, "identifier"), QSharedPointer<TagCompound>(static_cast<TagCompound*>(e->clone())));
            if (ids)
                ids->append(num(e, "UniqueID"));
            if (keys)
                keys->append(str(childCompound(childCompound(e, "internalComponents"), "EntityStorageKeyComponent"),
                                 "StorageKey"));
        }
    }
    return out;
}

// Armor stand limbs in Java's order within "Pose", three angles each.
const char* const kLimbs[6] = {"Head", "Body", "LeftArm", "RightArm", "LeftLeg", "RightLeg"};

// A Java "Pose" of 18 angles (limbs in kLimbs order).
TagCompound* javaPose(const QVariantList& angles)
{
    auto* pose = new TagCompound("Pose");
    for (int limb = 0; limb < 6 && angles.size() == 18; ++limb)
        pose->addChild(numbers(kLimbs[limb], {angles.at(3 * limb).toDouble(), angles.at(3 * limb + 1).toDouble(),
                                              angles.at(3 * limb + 2).toDouble()},
                               false));
    return pose;
}

// The 18 angles of a Java "Pose"; a limb that is absent or not 3 floats
// reads as nothing.
QVariantList poseAngles(const TagCompound* e)
{
    QVariantList out;
    TagCompound* pose = childCompound(e, "Pose");
    for (const char* limb : kLimbs) {
        TagList* l = childList(pose, limb);
        if (!l || l->childCount != 3)
            return {};
        for (int i = 0; i < 3; ++i) {
            if (l->child(i)->type != Tag::FLOAT)
                return {};
            out << double(static_cast<TagFloat*>(l->child(i))->value);
        }
    }
    return out;
}

// The item ids of an equipment list, "" for an empty slot.
QStringList itemIds(const TagCompound* e, const char* listName)
{
    QStringList out;
    for (TagCompound* it : entries(e, listName)) {
        QByteArray id = str(it, "id");
        if (id.isEmpty())
            id = str(it, "Name");
        out << QString::fromUtf8(id);
    }
    return out;
}

// The tag type of every field of an actor record, by path: "Pos" (a list:
// its elements' type as "Pos[]"), "Offers/Recipes[]/buyA/Name" (the fields
// of all a list's compounds together); attributes by their "Name"
// ("Attributes[minecraft:health]/Current").
void fieldTypes(const TagCompound* c, const QString& path, QMap<QString, int>* out)
{
    for (const QSharedPointer<Tag>& t : c->children) {
        const QString name = path + QString::fromUtf8(t->name);
        out->insert(name, t->type);
        if (t->type == Tag::COMPOUND) {
            fieldTypes(static_cast<TagCompound*>(t.data()), name + "/", out);
        } else if (t->type == Tag::LIST) {
            auto* l = static_cast<TagList*>(t.data());
            for (int i = 0; i < l->childCount; ++i) {
                Tag* e = l->child(i);
                out->insert(name + "[]", e->type);
                if (e->type != Tag::COMPOUND)
                    continue;
                const QString sub = t->name == "Attributes"
                                        ? name + "[" + QString::fromUtf8(str(static_cast<TagCompound*>(e), "Name")) + "]"
                                        : name + "[]";
                fieldTypes(static_cast<TagCompound*>(e), sub + "/", out);
            }
        }
    }
}

// A Java 1.20.5 entity of `kind` with what such an entity carries: the
// fields of every living entity, and the kind's own.
TagCompound* javaActorFixture(const QString& kind)
{
    const QByteArray id = "minecraft:" + kind.toUtf8();
    TagCompound* e = javaEntity(id.constData(), 3.5, 70, 4.5,
                                {new TagShort("Air", 300), new TagShort("Fire", -1), new TagByte("OnGround", 1),
                                 new TagByte("Invulnerable", 0), uuid("UUID", {7, 7, 7, 7})});
    auto named = [](Tag* t, const char* name) {
        t->name = name;
        return t;
    };
    if (kind == "item") {
        e->addChild(named(javaItem("minecraft:oak_log", 3), "Item"));
        e->addChild(new TagShort("Age", 120));
        e->addChild(new TagShort("Health", 5));
        e->addChild(new TagShort("PickupDelay", 0));
        return e;
    }
    if (kind == "painting") {
        e->addChild(new TagString("variant", "minecraft:kebab"));
        e->addChild(new TagByte("facing", 2));
        for (const char* t : {"TileX", "TileY", "TileZ"})
            e->addChild(new TagInt(t, 4));
        return e;
    }
    e->addChild(new TagFloat("Health", 10.0f));
    e->addChild(new TagByte("PersistenceRequired", 0));
    e->addChild(list("ArmorItems", {new TagCompound(), new TagCompound(), new TagCompound(), new TagCompound()}));
    const bool armed = kind == "skeleton" || kind == "pillager" || kind == "zombie";
    e->addChild(list("HandItems", {armed ? javaItem(kind == "pillager" ? "minecraft:crossbow" : "minecraft:bow", 1)
                                         : new TagCompound(),
                                   new TagCompound()}));
    e->addChild(new TagInt("Age", 0));
    if (kind == "horse" || kind == "donkey" || kind == "llama") {
        e->addChild(new TagInt("Variant", 1));
        e->addChild(new TagByte("Tame", 1));
        e->addChild(uuid("Owner", {1, 2, 3, 4}));
        e->addChild(new TagInt("Temper", 0));
        e->addChild(named(javaItem(kind == "llama" ? "minecraft:red_carpet" : "minecraft:saddle", 1),
                          kind == "llama" ? "DecorItem" : "SaddleItem"));
        if (kind == "horse")
            e->addChild(named(javaItem("minecraft:iron_horse_armor", 1), "body_armor_item"));
        else
            e->addChild(new TagByte("ChestedHorse", 0));
        if (kind == "llama")
            e->addChild(new TagInt("Strength", 3));
    } else if (kind == "sheep") {
        e->addChild(new TagByte("Color", 4));
        e->addChild(new TagByte("Sheared", 0));
    } else if (kind == "slime") {
        e->addChild(new TagInt("Size", 1));
    } else if (kind == "zombie_villager") {
        e->addChild(compound({new TagString("profession", "minecraft:armorer"), new TagInt("level", 1),
                              new TagString("type", "minecraft:plains")},
                             "VillagerData"));
    } else if (kind == "wandering_trader") {
        TagCompound* offer = compound({named(javaItem("minecraft:emerald", 1), "buy"),
                                       named(javaItem("minecraft:poppy", 1), "sell"), new TagInt("maxUses", 12),
                                       new TagInt("uses", 0), new TagByte("rewardExp", 1), new TagInt("xp", 1),
                                       new TagFloat("priceMultiplier", 0.05f)});
        e->addChild(compound({list("Recipes", {offer})}, "Offers"));
    }
    return e;
}

} // namespace

class TestConverterScripts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HandlerFixture> fx;
    // The scripts look ids up in the program's own database: every case
    // runs with it in the fixture's working directory.
    std::unique_ptr<BuiltInDatabaseScope> builtIn;
    QString data;

    // Reads the chests of chestpairworld.py's layout back from the world
    // converted to `edition` in `out` (a console's save through Java 1.12.2)
    // and holds them to the input's pairs: on Java from 1.13 each half's
    // side; where the game joins chests by their neighbours (`numbered`),
    // that game's joining rule, some chests changed and none needlessly.
    void checkChestRows(const QString& writer, const QString& out, int edition, bool numbered)
    {
        const bool console = isConsoleEdition(edition);
        QString java = out;
        if (console) {
            java = vxltest::makeTempDir("chest-rows-back");
            ConsoleWorld input(out, edition, false);
            JavaWorld output(java, true);
            QCOMPARE(convert(&input, &output, versionInfoFromName(EDITION_JAVA, "1.12.2"), ConversionOptions()).status,
                     ErrorStatus(1, ""));
        }
        QStringList args {numbered ? "numbered" : "java", java, "0"};
        if (console)
            args << "27"; // the console keeps chunks -27 to 26
        const auto seen = pyoracle::runFile(writer, args);
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << QString::fromUtf8(seen.out.trimmed());
        const QList<QByteArray> counts = seen.out.split('\n').first().split(' ');
        QCOMPARE(counts.size(), numbered ? 5 : 3);
        QCOMPARE(counts.at(0), QByteArray("chests"));
        QCOMPARE(counts.at(1).toInt(), console ? 51 : 59);
        QCOMPARE(counts.at(2).toInt(), 0);
        if (numbered) {
            QVERIFY(counts.at(3).toInt() > 0); // the rows could not stay as they were
            QCOMPARE(counts.at(4).toInt(), 0);
        }
    }

    // The built-in scripts in the fixture's working directory.
    bool installScripts()
    {
        QDir(fx->scriptsDir).removeRecursively();
        return ConverterScriptsInstaller::install(fx->scriptsDir) == ConverterScriptsInstaller::Installed;
    }

    // The test data's world `world` (its file name without ".zip") unpacked
    // into *in, with the built-in scripts installed (the program's database
    // is in place for the whole run). False when the calling test is to
    // stop: skipped where the shared test data is absent, failed where the
    // scripts or the world would not come.
    bool realWorld(const QString& world, QString* in)
    {
        if (data.isEmpty()) {
            QTest::qSkip("shared test data folder is absent (set VXL_TESTDATA to run these)", __FILE__, __LINE__);
            return false;
        }
        if (!installScripts()) {
            QTest::qFail("the program's converter scripts did not install", __FILE__, __LINE__);
            return false;
        }
        QString why;
        *in = vxltest::unzipWorld(data + QStringLiteral("/worlds/") + world + QStringLiteral(".zip"), &why);
        if (in->isEmpty()) {
            QTest::qFail(qPrintable(why), __FILE__, __LINE__);
            return false;
        }
        return true;
    }

    // A world of `edition` in `folder` (a console's unpacked save), to read
    // or, with `create`, to write.
    static std::unique_ptr<WorldAccess> worldOf(int edition, const QString& folder, bool create)
    {
        if (isConsoleEdition(edition))
            return std::make_unique<ConsoleWorld>(folder, edition, create);
        if (edition == EDITION_BEDROCK)
            return std::make_unique<BedrockWorld>(folder, create);
        return std::make_unique<JavaWorld>(folder, create);
    }

    // `input` converted to `version` of `edition` in a new folder (with a
    // console's save file `save` written there); the run, and the folder in
    // *out. The caller checks the run's status.
    RunResult convertInto(WorldAccess* input, int edition, const QString& version, const QString& save,
                          const ConversionOptions& options, QString* out)
    {
        *out = vxltest::makeTempDir("converted");
        std::unique_ptr<WorldAccess> output = worldOf(edition, *out, true);
        RunResult run = convert(input, output.get(), versionInfoFromName(edition, version), options);
        if (isConsoleEdition(edition) && run.status == ErrorStatus(1, "")
            && !static_cast<ConsoleWorld*>(output.get())->writeSave(*out + "/" + save))
            run.status = ErrorStatus(0, "the console's save was not written");
        return run;
    }

    // JAVA_1_20_5 (unpacked at `in`) made into a world of Java `version`
    // first, raised where it lies below y 0: made once per process for the
    // tests that start from such a world, which only read it. The run's
    // status and the folder.
    struct OlderWorld
    {
        ErrorStatus status;
        QString folder;
    };
    QHash<QString, OlderWorld> olderWorlds;

    OlderWorld olderJavaWorld(const QString& in, const QString& version)
    {
        const auto made = olderWorlds.constFind(version);
        if (made != olderWorlds.constEnd())
            return made.value();
        OlderWorld older {ErrorStatus(9, "none"), vxltest::makeTempDir("java-older")};
        {
            JavaWorld input(in, false);
            JavaWorld output(older.folder, true);
            ConversionOptions raised;
            raised.raise = true;
            older.status = convert(&input, &output, versionInfoFromName(EDITION_JAVA, version), raised).status;
        }
        if (older.status == ErrorStatus(1, ""))
            olderWorlds.insert(version, older);
        return older;
    }

    // What javaworldoracle.py reads of the Java world at `folder` in the
    // square of chunks -27 to 26 between heights ymin and ymax. `name` says
    // what world it is (a test data's world, or one made by olderJavaWorld)
    // where that world is an input several tests read alike: it is read
    // once per process. Empty when the oracle failed.
    QHash<QString, QJsonObject> inputReads;

    QJsonObject javaWorldRead(const QString& name, const QString& folder, int ymin, int ymax)
    {
        const QString key = QStringLiteral("%1 %2 %3").arg(name).arg(ymin).arg(ymax);
        if (!name.isEmpty() && inputReads.contains(key))
            return inputReads.value(key);
        const QString oracle = QFINDTESTDATA("javaworldoracle.py");
        if (oracle.isEmpty()) {
            qWarning("javaworldoracle.py is not found");
            return QJsonObject();
        }
        const auto r = pyoracle::run(kRunFile, {oracle, folder, "-27", "27", "-27", "27", QString::number(ymin),
                                                QString::number(ymax)},
                                     300000);
        if (!r.ok)
            qWarning() << r.err;
        const QJsonObject read = QJsonDocument::fromJson(r.out).object();
        if (!name.isEmpty() && !read.isEmpty())
            inputReads.insert(key, read);
        return read;
    }

    // A Java world (unpacked at `in`; `name` says which, as for
    // javaWorldRead) converted to the console `edition` at its newest
    // version, raised by 64 when `raise`, and its save written as `save`:
    // the run, the folder and the lines logged while it ran and the save
    // was written. Made once per process for the tests that convert the
    // same world to the same console, which only read the save and the
    // run's figures (the lines they count of its log included). A run that
    // failed, or whose save was not written (`failed` says so), is not
    // kept.
    struct ConsoleSave
    {
        RunResult run;
        QString folder;
        QStringList log;
        QString failed;
    };
    QHash<QString, ConsoleSave> consoleSaves;

    ConsoleSave consoleSaveOf(const QString& name, const QString& in, int edition, const QString& save, bool raise)
    {
        const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(edition).arg(save).arg(raise);
        const auto made = consoleSaves.constFind(key);
        if (made != consoleSaves.constEnd())
            return made.value();
        ConsoleSave out;
        out.folder = vxltest::makeTempDir(QStringLiteral("console-save"));
        {
            JavaWorld input(in, false);
            ConsoleWorld output(out.folder, edition, true);
            ConversionOptions options;
            options.raise = raise;
            vxltest::LogCapture log;
            out.run = convert(&input, &output, versionInfoFromName(edition, "TU73 (Latest)"), options);
            if (out.run.status == ErrorStatus(1, "") && !output.writeSave(out.folder + QLatin1Char('/') + save))
                out.failed = QStringLiteral("the save was not written");
            out.log = log.lines();
        }
        if (out.run.status == ErrorStatus(1, "") && out.failed.isEmpty())
            consoleSaves.insert(key, out);
        return out;
    }

    // Runs "ConvertChunk" of the installed scripts on `compound` (taken over)
    // and returns a copy of the result. With `input` and `output` the
    // scripts read and write their blocks (the input and output chunks).
    std::unique_ptr<TagCompound> convertChunk(TagCompound* compound, const ConversionContext& cc,
                                              ConversionTableSet* tables, Chunk* input = nullptr,
                                              Chunk* output = nullptr)
    {
        std::unique_ptr<LuaScriptHost> host = fx->host(tables);
        if (!host || !host->luaRuntime())
            return nullptr;
        host->bindChunks(input, output);
        QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(compound);
        Tag* result = nullptr;
        host->luaRuntime()->callFunction("ConvertChunk", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, compound),
                                         Q_ARG(ConversionContext, cc));
        if (!result || result->type != Tag::COMPOUND)
            return nullptr;
        return std::unique_ptr<TagCompound>(static_cast<TagCompound*>(result->clone()));
    }

    // One chunk's entity list through "ConvertChunk" between Java at
    // `javaVersion` and Bedrock 1.20.80, either way, without an offset.
    std::unique_ptr<TagCompound> convertEntities(QList<TagCompound*> entities, bool toBedrock, int javaVersion = 3837)
    {
        auto* l = new TagList("Entities");
        for (TagCompound* e : entities)
            l->addChild(e);
        auto* in = new TagCompound("");
        in->addChild(l);
        ConversionContext cc;
        cc.editionIn = toBedrock ? 0 : 1;
        cc.editionOut = toBedrock ? 1 : 0;
        cc.versionIn = toBedrock ? javaVersion : 20080000;
        cc.versionOut = toBedrock ? 20080000 : javaVersion;
        cc.entities = true;
        ConversionTableSet* tables = toBedrock ? fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000)
                                               : fx->targets(EDITION_BEDROCK, EDITION_JAVA, javaVersion);
        if (!tables) {
            delete in;
            return nullptr;
        }
        return convertChunk(in, cc, tables);
    }

    // One hand-built chunk through the real chunk handlers and the
    // installed scripts, as a conversion runs it (the prepared chunk first,
    // then the output with the script host), written and read back.
    std::unique_ptr<Chunk> convertWithBlocks(Chunk* input, ConversionTableSet* tables, int outputEdition)
    {
        ConversionOptions options;
        options.addBedrock = false;
        options.raise = false;
        options.mixedComp = false;
        ChunkConverter prepare(input, tables, options, true);
        std::unique_ptr<Chunk> prepared(prepare.convertInput());
        delete prepare.pendingTileEntities;
        if (!prepared || prepared->format != INTERNAL)
            return nullptr;
        static_cast<ChunkInternal*>(prepared.get())->neighbours[4] = static_cast<ChunkInternal*>(prepared.get());
        std::unique_ptr<LuaScriptHost> host = fx->host(tables);
        if (!host || !host->luaRuntime())
            return nullptr;
        ChunkConverter conv(input, tables, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        if (!output)
            return nullptr;
        output->store();
        conv.prepared = prepared.get();
        conv.setContext(host.get());
        conv.convertInput();
        delete conv.pendingTileEntities;
        conv.setContext(nullptr);
        const QByteArray bytes = output->serialize();
        if (outputEdition == EDITION_JAVA)
            return std::unique_ptr<Chunk>(createChunk(0, 0, 0, EDITION_JAVA, bytes));
        auto back = std::make_unique<ChunkBedrock>(0, 0, 0);
        back->loadRecords(bytes);
        back->parse();
        return back;
    }

    // The rows of bedrockActorInEveryVersion: a zombie villager of each
    // Bedrock id to every version, and what each writes.
    struct ActorRow
    {
        QString row;
        QByteArray identifier;
        int versionIn;
        int edition;
        QString versionName;
        QByteArray written; // empty: left out
    };

    static QVector<ActorRow> bedrockActorRows()
    {
        QVector<ActorRow> rows;
        for (const QString& name : versionNames(EDITION_BEDROCK)) {
            const bool v2 = versionInfoFromName(EDITION_BEDROCK, name).version >= 11000023;
            const QByteArray want = v2 ? "minecraft:zombie_villager_v2" : "minecraft:zombie_villager";
            rows.append({"1.19.30 zombie villager to Bedrock " + name, "minecraft:zombie_villager_v2", 19030000,
                         EDITION_BEDROCK, name, want});
            rows.append({"1.7 zombie villager to Bedrock " + name, "minecraft:zombie_villager", 7001000,
                         EDITION_BEDROCK, name, want});
        }
        for (const char* name : {"1.20.5 (Latest)", "1.12.2"})
            rows.append({QStringLiteral("1.19.30 zombie villager to Java %1").arg(name),
                         "minecraft:zombie_villager_v2", 19030000, EDITION_JAVA, name, "minecraft:zombie_villager"});
        rows.append({"allays to Bedrock 1.16.221, before them", "minecraft:allay", 20080000, EDITION_BEDROCK,
                     "1.16.221.1", QByteArray()});
        return rows;
    }

    // versionlists.py on the id every row of bedrockActorInEveryVersion is
    // to write, each in its version: run once, as the open data package is
    // unpacked again by every run.
    std::optional<pyoracle::Result> actorLists;
    QStringList actorLines; // the lines it checked
    static QString actorLine(int edition, const QString& versionName, const QByteArray& id)
    {
        return QStringLiteral("%1\t%2\t%3\tentity\t%4")
            .arg(edition)
            .arg(versionInfoFromName(edition, versionName).version)
            .arg(versionName, QString::fromUtf8(id));
    }
    const pyoracle::Result& actorListsChecked()
    {
        if (!actorLists) {
            QStringList lines;
            for (const ActorRow& r : bedrockActorRows()) {
                if (!r.written.isEmpty())
                    lines << actorLine(r.edition, r.versionName, r.written);
            }
            lines.removeDuplicates();
            actorLines = lines;
            const QString file = QDir(fx->scriptsDir).filePath(QStringLiteral("../actor-writes.txt"));
            if (!vxltest::writeFile(file, lines.join('\n').toUtf8() + '\n')) {
                actorLists = pyoracle::Result();
                actorLists->err = "could not write " + file.toUtf8();
                return *actorLists;
            }
            actorLists = pyoracle::run("import runpy, sys\nsys.argv = sys.argv[1:]\n"
                                       "runpy.run_path(sys.argv[0], run_name='__main__')\n",
                                       {QStringLiteral(VXL_SOURCE_DIR "/tests/conversion/versionlists.py"),
                                        QStringLiteral("--rows"), file, QStringLiteral(VXL_BLOCKDATA_DIR ".tgz")},
                                       600000);
        }
        return *actorLists;
    }

    static QByteArray blockText(Chunk* c, int x, int z, int y)
    {
        std::unique_ptr<BlockState> b(c->blockAt(x, z, y));
        return b ? b->name + '[' + b->data + ']' : QByteArray("<none>");
    }

private slots:
    void initTestCase()
    {
        registerConversionMetaTypes();
        registerScriptingConverters();
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        builtIn.reset(new BuiltInDatabaseScope());
        QVERIFY(builtIn->ok());
        data = vxltest::testDataDir();
    }

    void cleanupTestCase()
    {
        builtIn.reset();
        fx.reset();
    }

    void init() { vxltest::skipIfRunElsewhere(); }

    // Block-entity and entity ids through the database's id categories, as
    // the conversion tables read them: an input id of an edition and
    // version becomes the kind (the entry's name) and the output edition's
    // id at the output version; nothing where that side has no such kind.
    void idCategories_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("out");
        const int J = EDITION_JAVA, B = EDITION_BEDROCK, C = EDITION_X360;
        const QString e = "entities", be = "blockEntities";
        QTest::newRow("piglin 1.20.5 to Bedrock") << e << J << 3837 << "minecraft:zombified_piglin" << B << 20080000
                                                  << "zombified_piglin" << "zombie_pigman";
        QTest::newRow("piglin 1.12 to Bedrock") << e << J << 1343 << "minecraft:zombie_pigman" << B << 20080000
                                                << "zombified_piglin" << "zombie_pigman";
        QTest::newRow("piglin 1.8 to Bedrock") << e << J << 0 << "PigZombie" << B << 20080000 << "zombified_piglin"
                                               << "zombie_pigman";
        QTest::newRow("piglin Bedrock to 1.20.5") << e << B << 20080000 << "minecraft:zombie_pigman" << J << 3837
                                                  << "zombified_piglin" << "zombified_piglin";
        QTest::newRow("piglin Bedrock to 1.15.2") << e << B << 20080000 << "minecraft:zombie_pigman" << J << 2230
                                                  << "zombified_piglin" << "zombie_pigman";
        QTest::newRow("piglin Bedrock to 1.8.8") << e << B << 20080000 << "minecraft:zombie_pigman" << J << 0
                                                 << "zombified_piglin" << "PigZombie";
        QTest::newRow("orb 1.12 to Bedrock") << e << J << 1343 << "minecraft:xp_orb" << B << 20080000
                                             << "experience_orb" << "xp_orb";
        QTest::newRow("orb 1.20.5 to Bedrock") << e << J << 3837 << "minecraft:experience_orb" << B << 20080000
                                               << "experience_orb" << "xp_orb";
        QTest::newRow("villager Bedrock to 1.20.5") << e << B << 20080000 << "minecraft:villager_v2" << J << 3837
                                                    << "villager" << "villager";
        QTest::newRow("old villager Bedrock to 1.20.5") << e << B << 20080000 << "minecraft:villager" << J << 3837
                                                        << "villager" << "villager";
        QTest::newRow("villager 1.20.5 to Bedrock") << e << J << 3837 << "minecraft:villager" << B << 20080000
                                                    << "villager" << "villager_v2";
        QTest::newRow("evoker Bedrock to 1.13.2") << e << B << 20080000 << "minecraft:evocation_illager" << J << 1631
                                                  << "evoker" << "evoker";
        QTest::newRow("evoker Bedrock to 1.12.2") << e << B << 20080000 << "minecraft:evocation_illager" << J << 1343
                                                  << "evoker" << "evocation_illager";
        QTest::newRow("snow golem Bedrock to 1.8.8") << e << B << 20080000 << "minecraft:snow_golem" << J << 0
                                                     << "snow_golem" << "SnowMan";
        QTest::newRow("donkey Bedrock to 1.8.8") << e << B << 20080000 << "minecraft:donkey" << J << 0 << "donkey"
                                                 << "EntityHorse";
        QTest::newRow("horse 1.8 to Bedrock") << e << J << 0 << "EntityHorse" << B << 20080000 << "horse" << "horse";
        QTest::newRow("piglin Bedrock to console") << e << B << 20080000 << "minecraft:zombie_pigman" << C << 12
                                                   << "zombified_piglin" << "zombie_pigman";
        QTest::newRow("cod Bedrock to 1.12.2: none") << e << B << 20080000 << "minecraft:cod" << J << 1343 << ""
                                                     << "";
        QTest::newRow("marker 1.20.5 to Bedrock: none") << e << J << 3837 << "minecraft:marker" << B << 20080000
                                                        << "" << "";
        QTest::newRow("spawner 1.20.5 to Bedrock") << be << J << 3837 << "minecraft:mob_spawner" << B << 20080000
                                                   << "mob_spawner" << "MobSpawner";
        QTest::newRow("spawner Bedrock to 1.20.5") << be << B << 20080000 << "MobSpawner" << J << 3837
                                                   << "mob_spawner" << "mob_spawner";
        QTest::newRow("spawner Bedrock to 1.8.8") << be << B << 20080000 << "MobSpawner" << J << 0 << "mob_spawner"
                                                  << "MobSpawner";
        QTest::newRow("brewing stand 1.8 to 1.12.2") << be << J << 0 << "Cauldron" << J << 1343 << "brewing_stand"
                                                     << "brewing_stand";
        QTest::newRow("dispenser 1.8 to Bedrock") << be << J << 0 << "Trap" << B << 20080000 << "dispenser"
                                                  << "Dispenser";
        QTest::newRow("chest Bedrock to 1.20.5") << be << B << 20080000 << "Chest" << J << 3837 << "chest" << "chest";
        QTest::newRow("trapped chest 1.20.5 to Bedrock") << be << J << 3837 << "minecraft:trapped_chest" << B
                                                         << 20080000 << "trapped_chest" << "Chest";
        QTest::newRow("trapped chest 1.20.5 to 1.12.2") << be << J << 3837 << "minecraft:trapped_chest" << J << 1343
                                                        << "trapped_chest" << "chest";
        QTest::newRow("chest 1.12 stays a chest") << be << J << 1343 << "minecraft:chest" << J << 3837 << "chest"
                                                  << "chest";
        QTest::newRow("enchanting table Bedrock to 1.20.5") << be << B << 20080000 << "EnchantTable" << J << 3837
                                                            << "enchanting_table" << "enchanting_table";
        QTest::newRow("spawner Bedrock to console") << be << B << 20080000 << "MobSpawner" << C << 12
                                                    << "mob_spawner" << "mob_spawner";
        QTest::newRow("frame Bedrock to 1.8.8") << be << B << 20080000 << "ItemFrame" << J << 0 << "item_frame"
                                                << "ItemFrame";
        QTest::newRow("piston 1.20.5 to Bedrock: none") << be << J << 3837 << "minecraft:piston" << B << 20080000
                                                        << "" << "";
        QTest::newRow("vault Bedrock to 1.19.2: none") << be << B << 20080000 << "Vault" << J << 3120 << "" << "";
    }

    void idCategories()
    {
        QFETCH(QString, category);
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(QString, id);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(QString, kind);
        QFETCH(QString, out);
        ConversionTableSet* set = fx->targets(editionIn, editionOut, versionOut);
        QVERIFY(set && !set->tables.isEmpty());
        auto* table = static_cast<ConversionTable*>(set->tables.at(0).value(category));
        QVERIFY2(table, qPrintable(category));
        const ConversionTable::ConversionEntry* e = table->findById(id.toUtf8(), QByteArray(), versionIn, 255);
        if (kind.isEmpty()) {
            QVERIFY2(!e, e ? e->outId.constData() : "");
            return;
        }
        QVERIFY(e);
        QCOMPARE(e->name, kind);
        QCOMPARE(QString::fromUtf8(e->outId), out);
        // A kind's output id by its name, as the scripts ask for it.
        QVERIFY(table->findByName(kind));
        QCOMPARE(QString::fromUtf8(table->findByName(kind)->outId), out);
    }

    // The scripts folder is one unit with one stamp.
    void installer_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("builtInAfter");
        QTest::newRow("absent") << "absent" << int(ConverterScriptsInstaller::Installed) << true;
        QTest::newRow("empty folder") << "empty" << int(ConverterScriptsInstaller::Installed) << true;
        QTest::newRow("current") << "current" << int(ConverterScriptsInstaller::Current) << true;
        QTest::newRow("current, stamp lost") << "unstamped current" << int(ConverterScriptsInstaller::Current) << true;
        QTest::newRow("older built-in set, unchanged") << "older" << int(ConverterScriptsInstaller::Updated) << true;
        QTest::newRow("one file edited") << "edited" << int(ConverterScriptsInstaller::UserFiles) << false;
        QTest::newRow("a file added") << "added" << int(ConverterScriptsInstaller::UserFiles) << false;
        QTest::newRow("a file removed") << "removed" << int(ConverterScriptsInstaller::UserFiles) << false;
        QTest::newRow("older set, then edited") << "older edited" << int(ConverterScriptsInstaller::UserFiles) << false;
        QTest::newRow("user's own, never stamped") << "own" << int(ConverterScriptsInstaller::UserFiles) << false;
    }

    void installer()
    {
        QFETCH(QString, before);
        QFETCH(int, result);
        QFETCH(bool, builtInAfter);
        const QMap<QString, QByteArray> builtIn = ConverterScriptsInstaller::builtIn();
        QVERIFY(builtIn.contains("main.lua") && builtIn.contains("blockentities.lua") && builtIn.contains("level.lua"));
        const QString folder = vxltest::makeTempDir("scripts") + "/CONVERTER/scripts";
        const QString stamp = ConverterScriptsInstaller::stampPath(folder);
        QMap<QString, QByteArray> older {{"main.lua", "-- old\n"}, {"gone.lua", "-- a module dropped since\n"}};
        if (before == "empty") {
            QVERIFY(QDir().mkpath(folder));
        } else if (before == "current" || before == "unstamped current" || before == "edited" || before == "added"
                   || before == "removed") {
            QCOMPARE(ConverterScriptsInstaller::install(folder), ConverterScriptsInstaller::Installed);
            if (before == "unstamped current")
                QVERIFY(QFile::remove(stamp));
            if (before == "edited")
                QVERIFY(vxltest::writeFile(folder + "/items.lua", builtIn.value("items.lua") + "-- mine\n"));
            if (before == "added")
                QVERIFY(vxltest::writeFile(folder + "/mine.lua", "-- mine\n"));
            if (before == "removed")
                QVERIFY(QFile::remove(folder + "/text.lua"));
        } else if (before.startsWith("older") || before == "own") {
            QVERIFY(QDir().mkpath(folder));
            for (auto it = older.constBegin(); it != older.constEnd(); ++it)
                QVERIFY(vxltest::writeFile(folder + "/" + it.key(), it.value()));
            if (before.startsWith("older"))
                QVERIFY(vxltest::writeFile(stamp, ConverterScriptsInstaller::hashOf(older) + "\n"));
            if (before == "older edited")
                QVERIFY(vxltest::writeFile(folder + "/main.lua", "-- old, and mine\n"));
        }
        QMap<QString, QByteArray> mine;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p != stamp)
                mine.insert(QDir(folder).relativeFilePath(p), readWholeFile(p));
        }
        vxltest::LogCapture log;
        QCOMPARE(int(ConverterScriptsInstaller::install(folder)), result);
        QMap<QString, QByteArray> after;
        QDirIterator again(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (again.hasNext()) {
            const QString p = again.next();
            if (p != stamp)
                after.insert(QDir(folder).relativeFilePath(p), readWholeFile(p));
        }
        if (builtInAfter) {
            QCOMPARE(after, builtIn);
            QCOMPARE(readWholeFile(stamp).trimmed(), ConverterScriptsInstaller::hashOf(builtIn));
            QVERIFY(log.contains("Converter scripts: "));
            // Nothing is left beside the folder.
            QVERIFY(!QFileInfo::exists(folder + ".new") && !QFileInfo::exists(folder + ".old"));
        } else {
            QCOMPARE(after, mine);
            QVERIFY(log.contains("the user's own scripts"));
        }
        // A second run changes nothing.
        QCOMPARE(int(ConverterScriptsInstaller::install(folder)),
                 int(builtInAfter ? ConverterScriptsInstaller::Current : ConverterScriptsInstaller::UserFiles));
    }

    // Hand-made block entities of the kinds the real worlds lack, through
    // "ConvertChunk" from Java 1.20.5 to Bedrock and back: what each kind
    // carries arrives.
    void blockEntitiesBothWays()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837);
        QVERIFY(toBedrock && toJava);

        auto at = [](TagCompound* c, int x, int y, int z) {
            c->addChild(new TagInt("x", x));
            c->addChild(new TagInt("y", y));
            c->addChild(new TagInt("z", z));
            return c;
        };
        // A chest with an enchanted, named, damaged sword, dyed leather and
        // a written book, in the components layout.
        TagCompound* sword = compound({new TagString("id", "minecraft:diamond_sword"), new TagInt("count", 1),
                                       new TagByte("Slot", 0),
                                       compound({new TagInt("minecraft:damage", 12),
                                                 new TagString("minecraft:custom_name", "{\"text\":\"Edge\"}"),
                                                 compound({compound({new TagInt("minecraft:sharpness", 5)}, "levels")},
                                                          "minecraft:enchantments")},
                                                "components")});
        TagCompound* boots = compound({new TagString("id", "minecraft:leather_boots"), new TagInt("count", 1),
                                       new TagByte("Slot", 1),
                                       compound({compound({new TagInt("rgb", 0x3366CC)}, "minecraft:dyed_color")},
                                                "components")});
        TagCompound* book = compound(
            {new TagString("id", "minecraft:written_book"), new TagInt("count", 1), new TagByte("Slot", 2),
             compound({compound({compound({new TagString("raw", "Tales")}, "title"), new TagString("author", "Ann"),
                                 list("pages", {compound({new TagString("raw", "{\"text\":\"Once\"}")})})},
                                "minecraft:written_book_content")},
                      "components")});
        TagCompound* cobble = compound({new TagString("id", "minecraft:cobblestone"), new TagInt("count", 40),
                                        new TagByte("Slot", 26)});
        TagCompound* chest = at(compound({new TagString("id", "minecraft:chest"),
                                          new TagString("CustomName", "{\"text\":\"Loot\"}"),
                                          list("Items", {sword, boots, book, cobble})}),
                                3, 70, 5);
        TagCompound* sign = at(
            compound({new TagString("id", "minecraft:sign"),
                      compound({list("messages", {new TagString("", "{\"text\":\"Hello\"}"), new TagString("", "\"\""),
                                                  new TagString("", "{\"text\":\"a \\\"b\\\"\"}"),
                                                  new TagString("", "\"\"")}),
                                new TagString("color", "red"), new TagByte("has_glowing_text", 1)},
                               "front_text"),
                      compound({list("messages", {new TagString("", "{\"text\":\"Back\"}"), new TagString("", "\"\""),
                                                  new TagString("", "\"\""), new TagString("", "\"\"")}),
                                new TagString("color", "black"), new TagByte("has_glowing_text", 0)},
                               "back_text"),
                      new TagByte("is_waxed", 1)}),
            4, 70, 5);
        TagCompound* banner = at(
            compound({new TagString("id", "minecraft:banner"),
                      list("patterns", {compound({new TagString("pattern", "minecraft:stripe_bottom"),
                                                  new TagString("color", "lime")}),
                                        compound({new TagString("pattern", "minecraft:creeper"),
                                                  new TagString("color", "black")})})}),
            5, 70, 5);
        TagCompound* spawner = at(compound({new TagString("id", "minecraft:mob_spawner"),
                                            compound({compound({new TagString("id", "minecraft:zombie")}, "entity")},
                                                     "SpawnData")}),
                                  6, 70, 5);
        TagCompound* gateway = at(compound({new TagString("id", "minecraft:end_gateway"), new TagLong("Age", 300)}),
                                  7, 70, 5);
        TagCompound* unknownA = at(compound({new TagString("id", "minecraft:frobnicator")}), 8, 70, 5);
        TagCompound* unknownB = at(compound({new TagString("id", "minecraft:frobnicator")}), 9, 70, 5);
        TagCompound* unknownC = at(compound({new TagString("id", "othermod:widget")}), 10, 70, 5);
        // A sign whose sides are not compounds: it goes, the others stay.
        TagCompound* damaged = at(compound({new TagString("id", "minecraft:sign"), new TagInt("front_text", 3)}), 11, 70, 5);
        auto* in = compound({list("TileEntities", {chest, sign, banner, spawner, gateway, unknownA, unknownB, unknownC,
                                                   damaged}),
                             new TagList("Entities")});

        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 1;
        cc.versionIn = 3837;
        cc.versionOut = 20080000;
        cc.xOffset = 2;  // the output lies two chunks west, one chunk north
        cc.zOffset = 1;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> bedrock = convertChunk(in, cc, toBedrock);
        QVERIFY(bedrock);
        // Without a worker the script host itself warns once per kind.
        QCOMPARE(log.count("WARNING-Block entities of the kind \"minecraft:frobnicator\""), 1);
        QCOMPARE(log.count("WARNING-Block entities of the kind \"othermod:widget\""), 1);
        QCOMPARE(log.count("WARNING-Block entities of the kind \"minecraft:sign (damaged)\""), 1);
        const QList<TagCompound*> b = entries(bedrock.get(), "TileEntities");
        QCOMPARE(b.size(), 5);
        QHash<QByteArray, TagCompound*> byId;
        for (TagCompound* be : b)
            byId.insert(str(be, "id"), be);
        QCOMPARE(QSet<QByteArray>(byId.keyBegin(), byId.keyEnd()), (QSet<QByteArray>{"Chest", "Sign", "Banner", "MobSpawner", "EndGateway"}));
        TagCompound* bChest = byId.value("Chest");
        QCOMPARE(num(bChest, "x"), 3 - 32);
        QCOMPARE(num(bChest, "y"), 70);
        QCOMPARE(num(bChest, "z"), 5 - 16);
        QCOMPARE(str(bChest, "CustomName"), QByteArray("Loot"));
        const QList<TagCompound*> bItems = entries(bChest, "Items");
        QCOMPARE(bItems.size(), 4);
        QCOMPARE(str(bItems.at(0), "Name"), QByteArray("minecraft:diamond_sword"));
        TagCompound* swordTag = childCompound(bItems.at(0), "tag");
        QCOMPARE(num(swordTag, "Damage"), 12);
        QCOMPARE(str(childCompound(swordTag, "display"), "Name"), QByteArray("Edge"));
        QCOMPARE(num(entries(swordTag, "ench").value(0), "id"), 9);
        QCOMPARE(num(entries(swordTag, "ench").value(0), "lvl"), 5);
        QCOMPARE(num(childCompound(bItems.at(1), "tag"), "customColor") & 0xFFFFFF, 0x3366CC);
        QCOMPARE(str(childCompound(bItems.at(2), "tag"), "title"), QByteArray("Tales"));
        QCOMPARE(str(entries(childCompound(bItems.at(2), "tag"), "pages").value(0), "text"), QByteArray("Once"));
        QCOMPARE(num(bItems.at(3), "Count"), 40);
        QCOMPARE(num(bItems.at(3), "Slot"), 26);
        TagCompound* bSign = byId.value("Sign");
        QCOMPARE(str(childCompound(bSign, "FrontText"), "Text"), QByteArray("Hello\n\na \"b\""));
        QCOMPARE(quint32(num(childCompound(bSign, "FrontText"), "SignTextColor")), 0xFFB02E26u);
        QCOMPARE(num(childCompound(bSign, "FrontText"), "IgnoreLighting"), 1);
        QCOMPARE(str(childCompound(bSign, "BackText"), "Text"), QByteArray("Back"));
        QCOMPARE(num(bSign, "IsWaxed"), 1);
        const QList<TagCompound*> bPatterns = entries(byId.value("Banner"), "Patterns");
        QCOMPARE(bPatterns.size(), 2);
        QCOMPARE(str(bPatterns.at(0), "Pattern"), QByteArray("bs"));
        QCOMPARE(num(bPatterns.at(0), "Color"), 15 - 5);
        QCOMPARE(str(bPatterns.at(1), "Pattern"), QByteArray("cre"));
        QCOMPARE(num(bPatterns.at(1), "Color"), 0);
        QCOMPARE(str(byId.value("MobSpawner"), "EntityIdentifier"), QByteArray("minecraft:zombie"));

        // And back, without an offset.
        auto* back = new TagCompound("");
        auto* tiles = new TagList("TileEntities");
        for (TagCompound* be : b)
            tiles->addChild(be->clone());
        back->addChild(tiles);
        cc.editionIn = 1;
        cc.editionOut = 0;
        cc.versionIn = 20080000;
        cc.versionOut = 3837;
        cc.xOffset = cc.zOffset = 0;
        std::unique_ptr<TagCompound> java = convertChunk(back, cc, toJava);
        QVERIFY(java);
        QHash<QByteArray, TagCompound*> jById;
        for (TagCompound* be : entries(java.get(), "TileEntities"))
            jById.insert(str(be, "id"), be);
        QCOMPARE(QSet<QByteArray>(jById.keyBegin(), jById.keyEnd()), (QSet<QByteArray>{"minecraft:chest", "minecraft:sign", "minecraft:banner",
                                                          "minecraft:mob_spawner", "minecraft:end_gateway"}));
        TagCompound* jChest = jById.value("minecraft:chest");
        QCOMPARE(num(jChest, "x"), 3 - 32);
        QCOMPARE(plainOf(str(jChest, "CustomName")), QString("Loot"));
        const QList<TagCompound*> jItems = entries(jChest, "Items");
        QCOMPARE(jItems.size(), 4);
        TagCompound* comps = childCompound(jItems.at(0), "components");
        QCOMPARE(str(jItems.at(0), "id"), QByteArray("minecraft:diamond_sword"));
        QCOMPARE(num(comps, "minecraft:damage"), 12);
        QCOMPARE(plainOf(str(comps, "minecraft:custom_name")), QString("Edge"));
        QCOMPARE(num(childCompound(childCompound(comps, "minecraft:enchantments"), "levels"), "minecraft:sharpness"), 5);
        QCOMPARE(num(childCompound(childCompound(jItems.at(1), "components"), "minecraft:dyed_color"), "rgb"), 0x3366CC);
        TagCompound* jBook = childCompound(childCompound(jItems.at(2), "components"), "minecraft:written_book_content");
        QCOMPARE(str(childCompound(jBook, "title"), "raw"), QByteArray("Tales"));
        QCOMPARE(str(jBook, "author"), QByteArray("Ann"));
        QCOMPARE(plainOf(str(entries(jBook, "pages").value(0), "raw")), QString("Once"));
        QCOMPARE(num(jItems.at(3), "count"), 40);
        TagCompound* jFront = childCompound(jById.value("minecraft:sign"), "front_text");
        QStringList lines;
        for (const QSharedPointer<Tag>& m : childList(jFront, "messages")->children)
            lines << plainOf(static_cast<TagString*>(m.data())->value);
        QCOMPARE(lines, (QStringList{"Hello", "", "a \"b\"", ""}));
        QCOMPARE(str(jFront, "color"), QByteArray("red"));
        QCOMPARE(num(jFront, "has_glowing_text"), 1);
        QCOMPARE(num(jById.value("minecraft:sign"), "is_waxed"), 1);
        const QList<TagCompound*> jPatterns = entries(jById.value("minecraft:banner"), "patterns");
        QCOMPARE(jPatterns.size(), 2);
        QCOMPARE(str(jPatterns.at(0), "pattern"), QByteArray("minecraft:stripe_bottom"));
        QCOMPARE(str(jPatterns.at(0), "color"), QByteArray("lime"));
        QCOMPARE(str(jPatterns.at(1), "color"), QByteArray("black"));
        QCOMPARE(str(childCompound(childCompound(jById.value("minecraft:mob_spawner"), "SpawnData"), "entity"), "id"),
                 QByteArray("minecraft:zombie"));
        QCOMPARE(num(jById.value("minecraft:end_gateway"), "Age"), 300);
    }

    // The same records written for Java before 1.20.5 use "tag" and the
    // sign's one side; console saves take the layout of Java 1.12, with the
    // bed's and the banner's colour in the block entity and the durability
    // used in the item itself.
    void olderJavaLayouts_data()
    {
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<bool>("colourInEntity");
        QTest::newRow("Java 1.19.2") << 0 << 3120 << false;
        QTest::newRow("console") << 2 << 0 << true;
    }

    void olderJavaLayouts()
    {
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(bool, colourInEntity);
        QVERIFY(installScripts());
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3120);
        auto* item = compound({new TagString("Name", "minecraft:iron_pickaxe"), new TagByte("Count", 1),
                               new TagShort("Damage", 0), new TagByte("Slot", 3),
                               compound({new TagInt("Damage", 7),
                                         list("ench", {compound({new TagShort("id", 15), new TagShort("lvl", 3)})}),
                                         compound({new TagString("Name", "Digger")}, "display")},
                                        "tag")});
        auto* chest = compound({new TagString("id", "Barrel"), new TagInt("x", 1), new TagInt("y", 2), new TagInt("z", 3),
                                list("Items", {item})});
        auto* sign = compound({new TagString("id", "Sign"), new TagInt("x", 2), new TagInt("y", 2), new TagInt("z", 3),
                               new TagString("Text", "one\ntwo"), new TagInt("SignTextColor", int(0xFF3C44AA)),
                               new TagByte("IgnoreLighting", 0)});
        auto* bed = compound({new TagString("id", "Bed"), new TagInt("x", 3), new TagInt("y", 2), new TagInt("z", 3),
                              new TagByte("color", 3)});
        auto* banner = compound({new TagString("id", "Banner"), new TagInt("x", 4), new TagInt("y", 2), new TagInt("z", 3),
                                 new TagInt("Base", 15 - 11)});
        ConversionContext cc;
        cc.editionIn = 1;
        cc.editionOut = editionOut;
        cc.versionIn = 19010000;
        cc.versionOut = versionOut;
        std::unique_ptr<TagCompound> java = convertChunk(compound({list("TileEntities", {chest, sign, bed, banner})}),
                                                         cc, toJava);
        QVERIFY(java);
        const QList<TagCompound*> out = entries(java.get(), "TileEntities");
        QCOMPARE(out.size(), 4);
        QCOMPARE(str(out.at(2), "id"), QByteArray("minecraft:bed"));
        QCOMPARE(num(out.at(2), "color"), colourInEntity ? 3 : -999);
        QCOMPARE(num(out.at(3), "Base"), colourInEntity ? 15 - 11 : -999);
        TagCompound* jItem = entries(out.at(0), "Items").value(0);
        QCOMPARE(str(out.at(0), "id"), QByteArray("minecraft:barrel"));
        QCOMPARE(num(jItem, "Count"), 1);
        QCOMPARE(num(jItem, "Slot"), 3);
        TagCompound* tag = childCompound(jItem, "tag");
        QVERIFY(tag);
        // Before 1.13 the durability used is the item's own "Damage".
        QCOMPARE(num(editionOut == 2 ? jItem : tag, "Damage"), 7);
        QVERIFY(editionOut != 2 || !childTag(tag, "Damage"));
        // Consoles keep Java 1.12's numbered "ench" list and plain names.
        if (editionOut == 2) {
            QCOMPARE(num(entries(tag, "ench").value(0), "id"), 32);
            QCOMPARE(str(childCompound(tag, "display"), "Name"), QByteArray("Digger"));
        } else {
            QCOMPARE(str(entries(tag, "Enchantments").value(0), "id"), QByteArray("minecraft:efficiency"));
        }
        QCOMPARE(plainOf(str(childCompound(tag, "display"), "Name")), QString("Digger"));
        QCOMPARE(plainOf(str(out.at(1), "Text1")), QString("one"));
        QCOMPARE(plainOf(str(out.at(1), "Text2")), QString("two"));
        QCOMPARE(plainOf(str(out.at(1), "Text3")), QString(""));
        QCOMPARE(str(out.at(1), "Color"), QByteArray("blue"));
    }

    // Java 1.12's items: a name and a data value ("wool" 14) or, for items
    // that wear, the durability used. In a chest to Bedrock (name and aux
    // value as Bedrock stores them), from there to Java 1.20.5 and to 1.12
    // again, and from 1.12 straight to 1.20.5 and to 1.19.2 (bedrockAux -1:
    // not checked).
    void legacyJavaItems_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("bedrockName");
        QTest::addColumn<int>("bedrockAux");
        QTest::addColumn<QString>("javaName");
        QTest::addColumn<int>("wear");
        QTest::newRow("red wool") << "wool" << 14 << "red_wool" << 0 << "red_wool" << 0;
        QTest::newRow("white wool") << "wool" << 0 << "white_wool" << 0 << "white_wool" << 0;
        QTest::newRow("lapis lazuli") << "dye" << 4 << "lapis_lazuli" << 0 << "lapis_lazuli" << 0;
        QTest::newRow("bone meal") << "dye" << 15 << "bone_meal" << 0 << "bone_meal" << 0;
        QTest::newRow("birch planks") << "planks" << 2 << "birch_planks" << 0 << "birch_planks" << 0;
        QTest::newRow("granite") << "stone" << 1 << "granite" << 0 << "granite" << 0;
        QTest::newRow("charcoal") << "coal" << 1 << "charcoal" << 0 << "charcoal" << 0;
        QTest::newRow("enchanted golden apple") << "golden_apple" << 1 << "enchanted_golden_apple" << 0
                                                << "enchanted_golden_apple" << 0;
        QTest::newRow("red bed") << "bed" << 14 << "bed" << 14 << "red_bed" << 0;
        QTest::newRow("red banner") << "banner" << 1 << "banner" << 1 << "red_banner" << 0;
        // Bedrock 1.20.80 names heads by the skull's aux value still.
        QTest::newRow("player head") << "skull" << 3 << "skull" << 3 << "player_head" << 0;
        QTest::newRow("orange terracotta") << "stained_hardened_clay" << 1 << "orange_terracotta" << 0
                                           << "orange_terracotta" << 0;
        QTest::newRow("worn sword") << "diamond_sword" << 100 << "diamond_sword" << 0 << "diamond_sword" << 100;
        QTest::newRow("worn bow") << "bow" << 7 << "bow" << 0 << "bow" << 7;
    }

    void legacyJavaItems()
    {
        QFETCH(QString, id);
        QFETCH(int, damage);
        QFETCH(QString, bedrockName);
        QFETCH(int, bedrockAux);
        QFETCH(QString, javaName);
        QFETCH(int, wear);
        QVERIFY(installScripts());
        auto chestOf = [](TagCompound* item) {
            return compound({list("TileEntities", {compound({new TagString("id", "minecraft:chest"), new TagInt("x", 1),
                                                             new TagInt("y", 64), new TagInt("z", 2),
                                                             list("Items", {item})})})});
        };
        auto legacyItem = [&]() {
            return compound({new TagString("id", "minecraft:" + id.toUtf8()), new TagByte("Count", 5),
                             new TagShort("Damage", qint16(damage)), new TagByte("Slot", 4)});
        };

        std::unique_ptr<TagCompound> bedrock = convertChunk(chestOf(legacyItem()), contextOf(0, 1343, 1, 20080000),
                                                            fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000));
        QVERIFY(bedrock);
        TagCompound* b = firstContainerItem(bedrock);
        QVERIFY(b);
        QCOMPARE(str(b, "Name"), "minecraft:" + bedrockName.toUtf8());
        QCOMPARE(num(b, "Count"), 5);
        if (bedrockAux >= 0)
            QCOMPARE(num(b, "Damage"), bedrockAux);
        QCOMPARE(num(childCompound(b, "tag"), "Damage", 0), wear);

        auto* bedrockChest = static_cast<TagCompound*>(bedrock->clone());
        std::unique_ptr<TagCompound> java = convertChunk(bedrockChest, contextOf(1, 20080000, 0, 3837),
                                                         fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837));
        QVERIFY(java);
        TagCompound* j = firstContainerItem(java);
        QCOMPARE(str(j, "id"), "minecraft:" + javaName.toUtf8());
        QCOMPARE(num(j, "count"), 5);
        QCOMPARE(num(childCompound(j, "components"), "minecraft:damage", 0), wear);

        // Bedrock to Java 1.12 writes the name and data value it came from.
        std::unique_ptr<TagCompound> old = convertChunk(static_cast<TagCompound*>(bedrock->clone()),
                                                        contextOf(1, 20080000, 0, 1343),
                                                        fx->targets(EDITION_BEDROCK, EDITION_JAVA, 1343));
        QVERIFY(old);
        TagCompound* o = firstContainerItem(old);
        QCOMPARE(str(o, "id"), "minecraft:" + id.toUtf8());
        QCOMPARE(num(o, "Count"), 5);
        QCOMPARE(num(o, "Damage"), damage);

        // Java 1.12 straight to Java 1.20.5.
        std::unique_ptr<TagCompound> flat = convertChunk(chestOf(legacyItem()), contextOf(0, 1343, 0, 3837),
                                                         fx->targets(EDITION_JAVA, EDITION_JAVA, 3837));
        QVERIFY(flat);
        TagCompound* f = firstContainerItem(flat);
        QCOMPARE(str(f, "id"), "minecraft:" + javaName.toUtf8());
        QCOMPARE(num(f, "count"), 5);
        QCOMPARE(num(childCompound(f, "components"), "minecraft:damage", 0), wear);

        // And to Java 1.19.2, whose items keep the "tag" layout: the item's
        // own fields (its lore here) stay, the name and the damage change.
        TagCompound* lored = legacyItem();
        lored->addChild(compound({compound({list("Lore", {new TagString("", "kept")})}, "display")}, "tag"));
        std::unique_ptr<TagCompound> tagged = convertChunk(chestOf(lored), contextOf(0, 1343, 0, 3120),
                                                           fx->targets(EDITION_JAVA, EDITION_JAVA, 3120));
        QVERIFY(tagged);
        TagCompound* t = firstContainerItem(tagged);
        QCOMPARE(str(t, "id"), "minecraft:" + javaName.toUtf8());
        QCOMPARE(num(t, "Count"), 5);
        QCOMPARE(num(t, "Slot"), 4);
        QCOMPARE(num(t, "Damage"), -999);
        QCOMPARE(num(childCompound(t, "tag"), "Damage", 0), wear);
        TagList* lore = childList(childCompound(childCompound(t, "tag"), "display"), "Lore");
        QVERIFY(lore);
        QCOMPARE(lore->childCount, 1);
    }

    // Older Bedrock saves name many items after their block and tell them
    // apart by the aux value: each arrives on Java 1.20.5 as its own item.
    void olderBedrockItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("aux");
        QTest::addColumn<QString>("java");
        QTest::newRow("red wool") << "wool" << 14 << "red_wool";
        QTest::newRow("granite") << "stone" << 1 << "granite";
        QTest::newRow("plain stone, a current name") << "stone" << 0 << "stone";
        QTest::newRow("sunflower") << "double_plant" << 0 << "sunflower";
        QTest::newRow("snowy fern") << "tallgrass" << 3 << "fern";
        QTest::newRow("piglin head") << "skull" << 6 << "piglin_head";
        QTest::newRow("creeper head") << "skull" << 4 << "creeper_head";
        QTest::newRow("quartz slab, Bedrock's order") << "stone_block_slab" << 6 << "quartz_slab";
        QTest::newRow("polished granite slab") << "stone_block_slab3" << 7 << "polished_granite_slab";
        QTest::newRow("dead horn coral block") << "coral_block" << 12 << "dead_horn_coral_block";
        QTest::newRow("mushroom stem") << "red_mushroom_block" << 15 << "mushroom_stem";
        QTest::newRow("black dye") << "dye" << 16 << "black_dye";
        QTest::newRow("lapis lazuli") << "dye" << 4 << "lapis_lazuli";
        QTest::newRow("red bed, a current name") << "bed" << 14 << "red_bed";
    }

    void olderBedrockItems()
    {
        QFETCH(QString, name);
        QFETCH(int, aux);
        QFETCH(QString, java);
        QVERIFY(installScripts());
        auto* item = compound({new TagString("Name", "minecraft:" + name.toUtf8()), new TagByte("Count", 3),
                               new TagShort("Damage", qint16(aux)), new TagByte("Slot", 0)});
        auto* chest = compound({new TagString("id", "Chest"), new TagInt("x", 1), new TagInt("y", 64), new TagInt("z", 2),
                                list("Items", {item})});
        ConversionContext cc;
        cc.editionIn = 1;
        cc.versionIn = 20080000;
        cc.editionOut = 0;
        cc.versionOut = 3837;
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {chest})}), cc,
                                                        fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837));
        QVERIFY(out);
        TagCompound* j = entries(entries(out.get(), "TileEntities").value(0), "Items").value(0);
        QCOMPARE(str(j, "id"), "minecraft:" + java.toUtf8());
        QCOMPARE(num(j, "count"), 3);
        QVERIFY(!childCompound(j, "components"));
    }

    // The scripts' one table of versions says what the engine says: the
    // versions offered by name and number, and the versions where the
    // engine's own layouts change (numbered blocks end, worlds grow tall).
    void versionTableMatchesEngine()
    {
        QVERIFY(installScripts());
        std::unique_ptr<LuaScriptHost> host = fx->host(fx->targets(EDITION_JAVA, EDITION_JAVA, 3837));
        QVERIFY(host && host->luaRuntime());
        LuaRuntime* rt = host->luaRuntime();
        QVERIFY(rt->runScript(R"LUA(
local V = VXL.versions
local out = {}
for _, family in ipairs({"java", "bedrock", "console"}) do
  for _, v in ipairs(V.offered[family]) do out[#out + 1] = family .. "|" .. v[1] .. "|" .. v[2] end
end
for _, k in ipairs({"JAVA_1_12_2", "JAVA_FLAT", "JAVA_TALL", "BEDROCK_TALL", "CONSOLE_AS_JAVA"}) do
  out[#out + 1] = k .. "|" .. tostring(V[k])
end
for _, r in ipairs(V.javaReleases) do out[#out + 1] = "release|" .. r[2] .. "|" .. r[1] end
VERSION_ROWS = table.concat(out, "\n")
)LUA"));
        lua_getglobal(rt->state(), "VERSION_ROWS");
        const QString text = QString::fromUtf8(lua_tostring(rt->state(), -1));
        lua_pop(rt->state(), 1);
        QMap<QString, QStringList> offered;
        QMap<QString, int> fields, releases;
        for (const QString& row : text.split('\n')) {
            const QStringList f = row.split('|');
            if (f.size() == 3 && f.at(0) == "release")
                releases.insert(f.at(1), f.at(2).toInt());
            else if (f.size() == 3)
                offered[f.at(0)] << f.at(1) + '|' + f.at(2);
            else if (f.size() == 2)
                fields.insert(f.at(0), f.at(1).toInt());
        }
        const struct
        {
            const char* family;
            int edition;
        } families[] = {{"java", EDITION_JAVA}, {"bedrock", EDITION_BEDROCK}, {"console", EDITION_PS3}};
        for (const auto& family : families) {
            QStringList engine;
            for (const QString& name : versionNames(family.edition)) {
                QString plain = name;
                plain.remove(QStringLiteral(" (Latest)"));
                engine << plain + '|' + QString::number(versionInfoFromName(family.edition, name).version);
            }
            QCOMPARE(offered.value(family.family), engine);
        }
        // Every offered Java version is named in the level's release table.
        for (const QString& name : versionNames(EDITION_JAVA)) {
            const VersionInfo info = versionInfoFromName(EDITION_JAVA, name);
            if (info.version >= fields.value("JAVA_1_12_2"))
                QCOMPARE(releases.value(name.section(' ', 0, 0)), info.version);
        }
        // The layouts change where the engine's do.
        const int flat = fields.value("JAVA_FLAT");
        QCOMPARE(versionInfoFromNumber(EDITION_JAVA, flat - 1).blockFormat, 0);
        QVERIFY(versionInfoFromNumber(EDITION_JAVA, flat).blockFormat != 0);
        QCOMPARE(versionInfoFromName(EDITION_JAVA, "1.12.2").version, fields.value("JAVA_1_12_2"));
        QCOMPARE(fields.value("CONSOLE_AS_JAVA"), fields.value("JAVA_1_12_2"));
        for (const auto& tall : {qMakePair(EDITION_JAVA, fields.value("JAVA_TALL")),
                                 qMakePair(EDITION_BEDROCK, fields.value("BEDROCK_TALL"))}) {
            QVERIFY(!isTallWorldVersion(tall.first, tall.second - 1));
            QVERIFY(isTallWorldVersion(tall.first, tall.second));
        }
    }

    // Items of every numbered target (Java 1.8.8 and 1.12.2, the consoles,
    // Bedrock 1.12) as that version's game reads them: a Bedrock block
    // item's kind (held in its block's states, as newer Bedrock writes it)
    // becomes the version's name and data value, a Java item its own item
    // there. Judged by an outside reader of the open lists of each version
    // (itemkindoracle.py: the name must be the version's, and its number and
    // data value the kind); a kind the version lacks gets the table's
    // stand-in, which the conversion reports.
    void itemKindsOnNumberedTargets_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<QString>("name");   // Bedrock "Name" or Java "id"
        QTest::addColumn<QString>("states"); // the Bedrock block's states, as typed text
        QTest::addColumn<int>("data");       // a Bedrock data value ("Damage"), in a save of 1.12
        QTest::addColumn<QString>("kind");   // the item's name from Java 1.13 on
        QTest::addColumn<QString>("lacking"); // targets without the kind
        QTest::newRow("light gray wool") << 1 << "wool" << "8_color=silver" << 0 << "light_gray_wool" << "";
        QTest::newRow("red carpet") << 1 << "carpet" << "8_color=red" << 0 << "red_carpet" << "";
        QTest::newRow("coarse dirt") << 1 << "dirt" << "8_dirt_type=coarse" << 0 << "coarse_dirt" << "";
        QTest::newRow("red sand") << 1 << "sand" << "8_sand_type=red" << 0 << "red_sand" << "";
        QTest::newRow("sunflower") << 1 << "double_plant" << "8_double_plant_type=sunflower,1_upper_block_bit=0" << 0
                                   << "sunflower" << "";
        QTest::newRow("rose bush") << 1 << "double_plant" << "8_double_plant_type=rose,1_upper_block_bit=0" << 0
                                   << "rose_bush" << "";
        QTest::newRow("spruce planks") << 1 << "planks" << "8_wood_type=spruce" << 0 << "spruce_planks" << "";
        QTest::newRow("birch log") << 1 << "log" << "8_old_log_type=birch,8_pillar_axis=y" << 0 << "birch_log" << "";
        QTest::newRow("granite") << 1 << "stone" << "8_stone_type=granite" << 0 << "granite" << "";
        QTest::newRow("cyan terracotta") << 1 << "stained_hardened_clay" << "8_color=cyan" << 0 << "cyan_terracotta"
                                         << "";
        QTest::newRow("lime concrete powder, Bedrock") << 1 << "concrete_powder" << "8_color=lime" << 0
                                                       << "lime_concrete_powder" << "java1.8";
        QTest::newRow("blue concrete powder, Java") << 0 << "blue_concrete_powder" << "" << 0 << "blue_concrete_powder"
                                                    << "java1.8";
        QTest::newRow("cauldron") << 0 << "cauldron" << "" << 0 << "cauldron" << "";
        QTest::newRow("name tag") << 0 << "name_tag" << "" << 0 << "name_tag" << "";
        QTest::newRow("prismarine shard") << 0 << "prismarine_shard" << "" << 0 << "prismarine_shard" << "";
        QTest::newRow("acacia fence") << 0 << "acacia_fence" << "" << 0 << "acacia_fence" << "";
        QTest::newRow("sunflower, Java") << 0 << "sunflower" << "" << 0 << "sunflower" << "";
        QTest::newRow("mushroom stem") << 1 << "brown_mushroom_block" << "3_huge_mushroom_bits=15" << 0
                                       << "mushroom_stem" << "java1.8 java1.12 console";
        // Bedrock orders these kinds' data values otherwise than Java.
        QTest::newRow("fern, Java") << 0 << "fern" << "" << 0 << "fern" << "";
        QTest::newRow("prismarine bricks, Java") << 0 << "prismarine_bricks" << "" << 0 << "prismarine_bricks" << "";
        QTest::newRow("dark prismarine, Java") << 0 << "dark_prismarine" << "" << 0 << "dark_prismarine" << "";
        QTest::newRow("mushroom stem, Java") << 0 << "mushroom_stem" << "" << 0 << "mushroom_stem"
                                             << "java1.8 java1.12 console";
        QTest::newRow("fern, Bedrock 1.12") << 1 << "tallgrass" << "" << 2 << "fern" << "";
        QTest::newRow("dark prismarine, Bedrock 1.12") << 1 << "prismarine" << "" << 1 << "dark_prismarine" << "";
        QTest::newRow("deepslate") << 1 << "deepslate" << "8_pillar_axis=y" << 0 << "deepslate"
                                   << "java1.8 java1.12 console bedrock1.12";
        // A save of Bedrock 1.12 names the kind by the data value.
        QTest::newRow("light gray wool, Bedrock 1.12") << 1 << "wool" << "" << 8 << "light_gray_wool" << "";
        QTest::newRow("jungle planks, Bedrock 1.12") << 1 << "planks" << "" << 3 << "jungle_planks" << "";
        QTest::newRow("lilac, Bedrock 1.12") << 1 << "double_plant" << "" << 1 << "lilac" << "";
        QTest::newRow("andesite, Bedrock 1.12") << 1 << "stone" << "" << 5 << "andesite" << "";
        QTest::newRow("purple concrete powder, Bedrock 1.12") << 1 << "concrete_powder" << "" << 10
                                                              << "purple_concrete_powder" << "java1.8";
        QTest::newRow("name tag, Bedrock 1.12") << 1 << "name_tag" << "" << 0 << "name_tag" << "";
        QTest::newRow("acacia fence, Bedrock 1.12") << 1 << "fence" << "" << 4 << "acacia_fence" << "";
        QTest::newRow("dark oak fence, Bedrock 1.19") << 1 << "fence" << "8_wood_type=dark_oak" << 0
                                                      << "dark_oak_fence" << "";
    }

    void itemKindsOnNumberedTargets()
    {
        QFETCH(int, editionIn);
        QFETCH(QString, name);
        QFETCH(QString, states);
        QFETCH(int, data);
        QFETCH(QString, kind);
        QFETCH(QString, lacking);
        QVERIFY(installScripts());
        const bool old = editionIn == EDITION_BEDROCK && states.isEmpty();
        const int versionIn = editionIn == EDITION_JAVA ? 3837 : old ? 12001001 : 19020000;
        auto itemIn = [&]() {
            if (editionIn == EDITION_JAVA)
                return compound({new TagString("id", "minecraft:" + name.toUtf8()), new TagByte("count", 3),
                                 new TagByte("Slot", 0)});
            if (old)
                return compound({new TagString("Name", "minecraft:" + name.toUtf8()), new TagByte("Count", 3),
                                 new TagShort("Damage", qint16(data)), new TagByte("Slot", 0)});
            auto* blockStates = new TagCompound("states");
            for (const QString& s : states.split(',', Qt::SkipEmptyParts)) {
                const QString key = s.section('=', 0, 0).mid(2);
                const QString value = s.section('=', 1);
                if (s.startsWith("8_"))
                    blockStates->addChild(new TagString(key.toUtf8(), value.toUtf8()));
                else if (s.startsWith("1_"))
                    blockStates->addChild(new TagByte(key.toUtf8(), qint8(value.toInt())));
                else
                    blockStates->addChild(new TagInt(key.toUtf8(), value.toInt()));
            }
            return compound({new TagString("Name", "minecraft:" + name.toUtf8()), new TagByte("Count", 3),
                             new TagShort("Damage", 0), new TagByte("Slot", 0),
                             compound({new TagString("name", "minecraft:" + name.toUtf8()), blockStates,
                                       new TagInt("version", 17959425)},
                                      "Block")});
        };
        struct Target
        {
            const char* oracle;
            int edition;
            int version;
        };
        const Target targets[] = {{"java1.8", EDITION_JAVA, 0},        {"java1.12", EDITION_JAVA, 1343},
                                  {"console", EDITION_PS3, 12},        {"console", EDITION_X360, 12},
                                  {"console", EDITION_WIIU, 12},       {"bedrock1.12", EDITION_BEDROCK, 12001001}};
        QStringList rows;
        QStringList standIns;
        for (const Target& t : targets) {
            const QByteArray where = QByteArray(t.oracle) + " edition " + QByteArray::number(t.edition);
            ConversionTableSet* tables = fx->targets(editionIn, t.edition, t.version);
            QVERIFY2(tables, where.constData());
            takeStandIns(tables);
            auto* chest = compound({new TagString("id", editionIn == EDITION_JAVA ? "minecraft:chest" : "Chest"),
                                    new TagInt("x", 1), new TagInt("y", 64), new TagInt("z", 2),
                                    list("Items", {itemIn()})});
            const int editionOut = isConsoleEdition(t.edition) ? 2 : t.edition;
            std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {chest})}),
                                                            contextOf(editionIn, versionIn, editionOut, t.version),
                                                            tables);
            QVERIFY2(out, where.constData());
            TagCompound* item = firstContainerItem(out);
            QVERIFY2(item, where.constData());
            const bool bedrock = t.edition == EDITION_BEDROCK;
            const QByteArray id = str(item, bedrock ? "Name" : "id");
            QVERIFY2(id.startsWith("minecraft:"), id.constData());
            QCOMPARE(num(item, "Count"), 3);
            // The version's game chooses the block by name and data value:
            // no newer block of the input rides along.
            QVERIFY2(!childCompound(item, "Block"), where.constData());
            rows << QStringLiteral("%1 %2 %3").arg(t.oracle, QString::fromUtf8(id.mid(10))).arg(num(item, "Damage"));
            // A kind the version lacks is written as the table's stand-in,
            // which the conversion reports; every other kind as itself.
            const auto* items = static_cast<const ConversionTable*>(tables->tables.at(0).value("items"));
            QVERIFY(items);
            const ConversionTable::ConversionEntry* e = items->findByName(kind);
            const bool standIn = e && e->outFallback;
            if (standIn)
                standIns << t.oracle;
            QVERIFY2(standIn == lacking.split(' ').contains(t.oracle), where.constData());
            // An item's block is no block of the world: its stand-in is
            // none the report names.
            const QSet<QByteArray> blockStandIns = takeStandIns(tables);
            QVERIFY2(blockStandIns.isEmpty(), QByteArrayList(blockStandIns.values()).join(' ').constData());
        }
        const auto judged = runItemKindOracle(QDir(fx->scriptsDir).filePath(QStringLiteral("../item-kinds.txt")), rows);
        if (judged.out.contains("is absent"))
            QSKIP("the open data package is absent: run scripts/setup.sh");
        QVERIFY2(judged.ok, (judged.out + judged.err).constData());
        const QList<QByteArray> lines = judged.out.trimmed().split('\n');
        QCOMPARE(lines.size(), rows.size());
        for (const QByteArray& line : lines) {
            const QList<QByteArray> f = line.split(' ');
            QCOMPARE(f.size(), 4);
            if (standIns.contains(QString::fromUtf8(f.at(0)))) {
                // A stand-in: any item the version has, none it lacks.
                QVERIFY2(f.at(3) != "absent" && f.at(3) != "unnumbered", line.constData());
                continue;
            }
            QVERIFY2(f.at(3) == kind.toUtf8(), line.constData());
        }
    }

    // The blocks the finished page can name as written as another, from
    // the tables alone (every stand-in of the blocks table marked as
    // written): a kind the target lacks is named, also where the input's
    // edition alone has it (Bedrock's border block on Java); a kind whose
    // numbered block keeps it in its block entity (a bed's colour, a head's
    // kind, a pot's plant) and a Bedrock block that arrives in another form
    // (a frame, an entity on Java) is not.
    void blockStandInLines_data()
    {
        QTest::addColumn<int>("inEdition");
        QTest::addColumn<int>("outEdition");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("notNamed");
        const QStringList hanging {"weeping_vines", "weeping_vines_plant", "cave_vines", "hanging_roots",
                                   "spore_blossom", "twisting_vines"};
        const QStringList keptByEntity {"blue_bed", "lime_bed", "blue_banner", "red_wall_banner", "zombie_head",
                                        "creeper_wall_head", "player_head", "potted_poppy", "potted_cactus"};
        QTest::newRow("Java to Java 1.12.2") << int(EDITION_JAVA) << int(EDITION_JAVA) << 1343 << hanging
                                             << keptByEntity;
        QTest::newRow("Java to PlayStation 3") << int(EDITION_JAVA) << int(EDITION_PS3) << 12 << hanging
                                               << keptByEntity;
        QTest::newRow("Bedrock to Java 1.20.5")
            << int(EDITION_BEDROCK) << int(EDITION_JAVA) << 3837
            << QStringList {"border_block", "allow", "deny", "chemistry_table", "underwater_torch"}
            << QStringList {"frame", "glow_frame", "skull", "bed", "barrier"};
        QTest::newRow("Bedrock to Java 1.12.2") << int(EDITION_BEDROCK) << int(EDITION_JAVA) << 1343
                                                << QStringList {"border_block"}
                                                << QStringList {"frame", "skull", "bed", "flower_pot"};
        QTest::newRow("Bedrock to Java 1.16.5") << int(EDITION_BEDROCK) << int(EDITION_JAVA) << 2586
                                                << QStringList {"border_block"}
                                                << QStringList {"frame", "skull", "bed", "flower_pot"};
        QTest::newRow("Bedrock to PlayStation 3") << int(EDITION_BEDROCK) << int(EDITION_PS3) << 12
                                                  << QStringList {"border_block"}
                                                  << QStringList {"frame", "skull", "bed", "flower_pot"};
    }

    void blockStandInLines()
    {
        QFETCH(int, inEdition);
        QFETCH(int, outEdition);
        QFETCH(int, version);
        QFETCH(QStringList, named);
        QFETCH(QStringList, notNamed);
        ConversionTableSet* tables = fx->targets(inEdition, outEdition, version);
        QVERIFY(tables);
        takeStandIns(tables);
        const auto* blocks = static_cast<const ConversionTable*>(tables->tables.at(0).value("blocks"));
        QVERIFY(blocks);
        for (auto it = blocks->entries.cbegin(); it != blocks->entries.cend(); ++it)
            for (const LookupTable::VersionEntries& v : it.value())
                for (const LookupTable::Entry* e : v.list)
                    if (static_cast<const ConversionTable::ConversionEntry*>(e)->outFallback)
                        static_cast<const ConversionTable::ConversionEntry*>(e)->fallbackUsed = true;
        QSet<QString> kinds;
        for (const ConversionReport::StandIn& s : ConversionReport(tables).standIns()) {
            if (s.category == QLatin1String("blocks"))
                kinds.insert(s.kind.startsWith(QLatin1String("minecraft:")) ? s.kind.mid(10) : s.kind);
        }
        takeStandIns(tables);
        for (const QString& kind : qAsConst(named))
            QVERIFY2(kinds.contains(kind), qPrintable(kind));
        // Nothing whose kind its block entity keeps is named on a numbered
        // target: no bed, banner, head, skull or potted plant at all.
        if (inEdition == EDITION_JAVA) {
            const QRegularExpression kept(QStringLiteral("(_bed|_banner|_head|_skull)$|^potted_"));
            QStringList wrong;
            for (const QString& kind : qAsConst(kinds)) {
                if (kept.match(kind).hasMatch() && kind != QLatin1String("piglin_head")
                    && kind != QLatin1String("piglin_wall_head"))
                    wrong << kind;
            }
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
        }
        for (const QString& kind : qAsConst(notNamed))
            QVERIFY2(!kinds.contains(kind), qPrintable(kind));
    }

    // The report's line on an item a numbered version lacks names the kind
    // written as that kind is named today, not by the version's name for it
    // (1.12's "stone_stairs" are cobblestone stairs, its "pumpkin" the
    // carved one, its "boat" the oak one); an item the version has gets no
    // line. Judged by an outside reader of each version's open item list
    // (itemkindoracle.py): the kind lacking, the kind written held, and the
    // item written that kind.
    void itemStandInLinesNameTheKindWritten_data()
    {
        QTest::addColumn<QString>("id");        // a Java 1.20.5 item
        QTest::addColumn<QString>("target");    // as itemkindoracle.py names it
        QTest::addColumn<QString>("writtenAs"); // the kind the line names; empty: no line
        const QStringList javas {"java1.12", "java1.9", "java1.8"};
        for (const QString& t : javas) {
            QTest::addRow("stone stairs, %s", qPrintable(t)) << "stone_stairs" << t << "cobblestone_stairs";
            QTest::addRow("stone slab, %s", qPrintable(t)) << "stone_slab" << t << "smooth_stone_slab";
            QTest::addRow("pumpkin, %s", qPrintable(t)) << "pumpkin" << t << "carved_pumpkin";
            QTest::addRow("cauldron, %s", qPrintable(t)) << "cauldron" << t << "";
            QTest::addRow("acacia fence, %s", qPrintable(t)) << "acacia_fence" << t << "";
            QTest::addRow("dark oak fence, %s", qPrintable(t)) << "dark_oak_fence" << t << "";
        }
        QTest::newRow("lightning rod, java1.12") << "lightning_rod" << "java1.12" << "end_rod";
        QTest::newRow("lightning rod, java1.9") << "lightning_rod" << "java1.9" << "end_rod";
        QTest::newRow("mangrove boat, java1.12") << "mangrove_boat" << "java1.12" << "jungle_boat";
        QTest::newRow("mangrove boat, java1.9") << "mangrove_boat" << "java1.9" << "jungle_boat";
        // Java 1.8 has one boat, the oak one.
        QTest::newRow("mangrove boat, java1.8") << "mangrove_boat" << "java1.8" << "oak_boat";
        QTest::newRow("stone stairs, console") << "stone_stairs" << "console" << "cobblestone_stairs";
        QTest::newRow("cauldron, console") << "cauldron" << "console" << "";
        QTest::newRow("dark oak fence, console") << "dark_oak_fence" << "console" << "";
    }

    void itemStandInLinesNameTheKindWritten()
    {
        QFETCH(QString, id);
        QFETCH(QString, target);
        QFETCH(QString, writtenAs);
        QVERIFY(installScripts());
        const bool console = target == QLatin1String("console");
        const QHash<QString, int> versions {{"java1.8", 0}, {"java1.9", 184}, {"java1.12", 1343}, {"console", 12}};
        const int version = versions.value(target);
        ConversionTableSet* tables = fx->targets(EDITION_JAVA, console ? EDITION_PS3 : EDITION_JAVA, version);
        QVERIFY(tables);
        takeStandIns(tables);
        takeStandIns(tables, "items");
        auto* chest = compound({new TagString("id", "minecraft:chest"), new TagInt("x", 1), new TagInt("y", 64),
                                new TagInt("z", 2),
                                list("Items", {compound({new TagString("id", "minecraft:" + id.toUtf8()),
                                                         new TagByte("count", 3), new TagByte("Slot", 0)})})});
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {chest})}),
                                                        contextOf(EDITION_JAVA, 3837, console ? 2 : 0, version),
                                                        tables);
        QVERIFY(out);
        TagCompound* item = firstContainerItem(out);
        QVERIFY(item);
        const QStringList lines = ConversionReport(tables).substitutedKinds();
        takeStandIns(tables, "items");
        if (writtenAs.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        } else {
            QCOMPARE(lines, QStringList {QStringLiteral("WARNING-Items of the kind \"%1\" were written as \"%2\": the "
                                                        "output version has no such item.")
                                             .arg(id, writtenAs)});
        }
        const QString file = QDir(fx->scriptsDir).filePath(QStringLiteral("../standin-line.txt"));
        const QString written = QStringLiteral("%1 %2 %3")
                                    .arg(target, QString::fromUtf8(str(item, "id").mid(10)))
                                    .arg(num(item, "Damage"));
        const auto kind = runItemKindOracle(file, {written});
        if (kind.out.contains("is absent"))
            QSKIP("the open data package is absent: run scripts/setup.sh");
        QVERIFY2(kind.ok, (kind.out + kind.err).constData());
        const auto held = runItemKindOracle(
            file, {QStringLiteral("%1 %2 %3").arg(target, id, writtenAs.isEmpty() ? id : writtenAs)}, "lines");
        QVERIFY2(held.ok, (held.out + held.err).constData());
        const QList<QByteArray> k = kind.out.trimmed().split(' '), h = held.out.trimmed().split(' ');
        QCOMPARE(k.size(), 4);
        QCOMPARE(h.size(), 5);
        // The version lacks the kind exactly where the line says so, and
        // the item written is the kind the line names (itself where none).
        QCOMPARE(QString::fromUtf8(h.at(3)), writtenAs.isEmpty() ? QStringLiteral("has") : QStringLiteral("lacks"));
        QCOMPARE(QString::fromUtf8(h.at(4)), QStringLiteral("has"));
        QCOMPARE(QString::fromUtf8(k.at(3)), writtenAs.isEmpty() ? id : writtenAs);
    }

    // Every line the report can say of an item on a numbered Java version or
    // a console (each stand-in of the items table marked as written): the
    // version lacks the kind, by its own open item list, and has the kind
    // written.
    void everyItemStandInLineOfANumberedVersion_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::newRow("Java 1.8.8") << "java1.8" << int(EDITION_JAVA) << 0;
        QTest::newRow("Java 1.9.4") << "java1.9" << int(EDITION_JAVA) << 184;
        QTest::newRow("Java 1.12.2") << "java1.12" << int(EDITION_JAVA) << 1343;
        QTest::newRow("PlayStation 3") << "console" << int(EDITION_PS3) << 12;
    }

    void everyItemStandInLineOfANumberedVersion()
    {
        QFETCH(QString, target);
        QFETCH(int, edition);
        QFETCH(int, version);
        ConversionTableSet* tables = fx->targets(EDITION_JAVA, edition, version);
        QVERIFY(tables);
        takeStandIns(tables);
        takeStandIns(tables, "items");
        const auto* items = static_cast<const ConversionTable*>(tables->tables.at(0).value("items"));
        QVERIFY(items);
        for (auto it = items->entries.cbegin(); it != items->entries.cend(); ++it)
            for (const LookupTable::VersionEntries& v : it.value())
                for (const LookupTable::Entry* e : v.list)
                    if (static_cast<const ConversionTable::ConversionEntry*>(e)->outFallback)
                        static_cast<const ConversionTable::ConversionEntry*>(e)->fallbackUsed = true;
        const QStringList lines = ConversionReport(tables).substitutedKinds();
        takeStandIns(tables, "items");
        QStringList rows;
        const QRegularExpression line(QStringLiteral("^WARNING-Items of the kind \"([^\"]+)\" were written as "
                                                     "\"([^\"]+)\": the output version has no such item\\.$"));
        for (const QString& said : lines) {
            const QRegularExpressionMatch m = line.match(said);
            QVERIFY2(m.hasMatch(), qPrintable(said));
            rows << QStringLiteral("%1 %2 %3").arg(target, m.captured(1), m.captured(2));
        }
        // The lightning rod came long after these versions.
        QVERIFY2(!rows.filter(QRegularExpression(QStringLiteral("^\\S+ lightning_rod "))).isEmpty(),
                 qPrintable(rows.join('\n')));
        const auto judged
            = runItemKindOracle(QDir(fx->scriptsDir).filePath(QStringLiteral("../standin-lines.txt")), rows, "lines");
        if (judged.out.contains("is absent"))
            QSKIP("the open data package is absent: run scripts/setup.sh");
        QVERIFY2(judged.ok, (judged.out + judged.err).constData());
        QStringList wrong;
        for (const QByteArray& l : judged.out.trimmed().split('\n')) {
            if (!l.endsWith(" lacks has"))
                wrong << QString::fromUtf8(l);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // Potions and tipped arrows: Java's potion name (in the components,
    // the item's tag, or before 1.9 packed into the data value) is
    // Bedrock's aux value, one more on an arrow. Java to Bedrock, on to
    // Java 1.20.5, and back to the version it came from.
    void potions_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("data");
        QTest::addColumn<QString>("potion");
        QTest::addColumn<QString>("bedrockName");
        QTest::addColumn<int>("bedrockAux");
        QTest::addColumn<QString>("javaName");
        QTest::addColumn<QString>("javaPotion");
        QTest::newRow("1.20.5 strong healing") << 3837 << "potion" << 0 << "strong_healing" << "potion" << 22
                                               << "potion" << "strong_healing";
        QTest::newRow("1.20.5 splash long poison") << 3837 << "splash_potion" << 0 << "long_poison" << "splash_potion"
                                                   << 26 << "splash_potion" << "long_poison";
        QTest::newRow("1.20.5 lingering water") << 3837 << "lingering_potion" << 0 << "water" << "lingering_potion"
                                                << 0 << "lingering_potion" << "water";
        QTest::newRow("1.20.5 tipped arrow of slowness") << 3837 << "tipped_arrow" << 0 << "slowness" << "arrow"
                                                         << 18 << "tipped_arrow" << "slowness";
        QTest::newRow("1.12 long swiftness") << 1343 << "potion" << 0 << "long_swiftness" << "potion" << 15
                                             << "potion" << "long_swiftness";
        QTest::newRow("1.12 tipped arrow of turtle master") << 1343 << "tipped_arrow" << 0 << "strong_turtle_master"
                                                            << "arrow" << 40 << "tipped_arrow" << "strong_turtle_master";
        QTest::newRow("1.8 healing II") << 0 << "potion" << (8192 | 32 | 5) << "" << "potion" << 22 << "potion"
                                        << "strong_healing";
        QTest::newRow("1.8 splash poison") << 0 << "potion" << (16384 | 4) << "" << "splash_potion" << 25
                                           << "splash_potion" << "poison";
        QTest::newRow("1.8 long night vision") << 0 << "potion" << (8192 | 64 | 6) << "" << "potion" << 6
                                               << "potion" << "long_night_vision";
        QTest::newRow("1.8 awkward") << 0 << "potion" << 16 << "" << "potion" << 4 << "potion" << "awkward";
    }

    void potions()
    {
        QFETCH(int, version);
        QFETCH(QString, id);
        QFETCH(int, data);
        QFETCH(QString, potion);
        QFETCH(QString, bedrockName);
        QFETCH(int, bedrockAux);
        QFETCH(QString, javaName);
        QFETCH(QString, javaPotion);
        QVERIFY(installScripts());
        // Java before 1.11 named block entities "Chest".
        auto chestOf = [&](TagCompound* item) {
            return compound({list("TileEntities", {compound({new TagString("id", version < 819 ? "Chest" : "minecraft:chest"),
                                                             new TagInt("x", 1),
                                                             new TagInt("y", 64), new TagInt("z", 2),
                                                             list("Items", {item})})})});
        };
        auto potionOf = [&](TagCompound* it, int v) -> QByteArray {
            if (v >= 3819)
                return str(childCompound(childCompound(it, "components"), "minecraft:potion_contents"), "potion");
            return str(childCompound(it, "tag"), "Potion");
        };
        TagCompound* item = compound({new TagString("id", "minecraft:" + id.toUtf8()), new TagByte("Slot", 0)});
        if (version >= 3819) {
            item->addChild(new TagInt("count", 1));
            item->addChild(compound({compound({new TagString("potion", "minecraft:" + potion.toUtf8())},
                                              "minecraft:potion_contents")},
                                    "components"));
        } else {
            item->addChild(new TagByte("Count", 1));
            item->addChild(new TagShort("Damage", qint16(data)));
            if (!potion.isEmpty())
                item->addChild(compound({new TagString("Potion", "minecraft:" + potion.toUtf8())}, "tag"));
        }

        std::unique_ptr<TagCompound> bedrock = convertChunk(chestOf(item), contextOf(0, version, 1, 20080000),
                                                            fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000));
        QVERIFY(bedrock);
        TagCompound* b = firstContainerItem(bedrock);
        QCOMPARE(str(b, "Name"), "minecraft:" + bedrockName.toUtf8());
        QCOMPARE(num(b, "Damage"), bedrockAux);
        QVERIFY(!childTag(childCompound(b, "tag"), "Damage"));

        std::unique_ptr<TagCompound> java = convertChunk(static_cast<TagCompound*>(bedrock->clone()),
                                                         contextOf(1, 20080000, 0, 3837),
                                                         fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837));
        QVERIFY(java);
        TagCompound* j = firstContainerItem(java);
        QCOMPARE(str(j, "id"), "minecraft:" + javaName.toUtf8());
        QCOMPARE(potionOf(j, 3837), "minecraft:" + javaPotion.toUtf8());

        // Back to the version it came from, as it was.
        std::unique_ptr<TagCompound> again = convertChunk(static_cast<TagCompound*>(bedrock->clone()),
                                                          contextOf(1, 20080000, 0, version),
                                                          fx->targets(EDITION_BEDROCK, EDITION_JAVA, version));
        QVERIFY(again);
        TagCompound* g = firstContainerItem(again);
        QCOMPARE(str(g, "id"), "minecraft:" + id.toUtf8());
        if (version < 3819)
            QCOMPARE(num(g, "Damage"), data);
        QCOMPARE(potionOf(g, version), potion.isEmpty() ? QByteArray() : "minecraft:" + potion.toUtf8());
    }

    // Within one edition nothing is dropped: fields the scripts do not
    // rebuild stay, and kinds they do not know pass through, moved.
    // Blocks whose Java state Bedrock keeps in the block entity: chest pairs
    // (a chest whose entity names no pair stands alone, whatever its
    // neighbours), shulker box facing, a lectern's book, a jukebox's disc, a
    // note block's pitch, and the plant of a flower pot, named
    // with states, with an older save's data value, or azaleas (whose
    // Java pot has another name). Bedrock 1.20.80 to Java 1.20.5.
    void blocksFromBedrockBlockEntities()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837);
        QVERIFY(toJava);
        ChunkBedrock built(0, 0, 0);
        built.store();
        const int y = 70;
        auto place = [&](int x, int z, const QByteArray& name, const QByteArray& states) {
            built.setBlock(x, z, y, BlockState::fromNameStates("minecraft:" + name, states));
        };
        auto at = [&](TagCompound* c, const char* id, int x, int z) { return placedAt(c, id, x, y, z); };
        // Three chests in a row facing north: the middle and east ones are
        // a pair, the west one stands alone (the neighbours would pair it).
        for (int x = 4; x <= 6; ++x)
            place(x, 5, "chest", "8_minecraft:cardinal_direction=north");
        TagCompound* lone = at(compound({}), "Chest", 4, 5);
        TagCompound* west = at(compound({new TagInt("pairx", 6), new TagInt("pairz", 5), new TagByte("pairlead", 1)}),
                               "Chest", 5, 5);
        TagCompound* east = at(compound({new TagInt("pairx", 5), new TagInt("pairz", 5), new TagByte("pairlead", 0)}),
                               "Chest", 6, 5);
        place(8, 5, "undyed_shulker_box", "");
        TagCompound* shulker = at(compound({new TagByte("facing", 2), new TagList("Items")}), "ShulkerBox", 8, 5);
        for (int x : {10, 11, 12, 13})
            place(x, 5, "flower_pot", "1_update_bit=0");
        TagCompound* tulip = at(compound({compound({new TagString("name", "minecraft:red_flower"),
                                                    compound({new TagString("flower_type", "tulip_red")}, "states"),
                                                    new TagInt("version", 17959425)},
                                                   "PlantBlock")}),
                                "FlowerPot", 10, 5);
        TagCompound* allium = at(compound({compound({new TagString("name", "minecraft:red_flower"),
                                                     new TagShort("val", 2)},
                                                    "PlantBlock")}),
                                 "FlowerPot", 11, 5);
        TagCompound* azalea = at(compound({compound({new TagString("name", "minecraft:azalea"),
                                                     compound({}, "states"), new TagInt("version", 17959425)},
                                                    "PlantBlock")}),
                                 "FlowerPot", 12, 5);
        TagCompound* empty = at(compound({}), "FlowerPot", 13, 5);
        // A lectern holding a book: Java shows it by the block's state.
        place(15, 5, "lectern", "8_minecraft:cardinal_direction=west,1_powered_bit=0");
        TagCompound* lectern = at(compound({compound({new TagString("Name", "minecraft:writable_book"),
                                                      new TagByte("Count", 1), new TagShort("Damage", 0)},
                                                     "book"),
                                            new TagByte("hasBook", 1), new TagInt("page", 0)}),
                                  "Lectern", 15, 5);
        // A jukebox playing a disc (Java gives it back by the block's state)
        // and a note block's pitch (the block's state on Java).
        place(17, 5, "jukebox", "");
        TagCompound* jukebox = at(compound({compound({new TagString("Name", "minecraft:music_disc_cat"),
                                                      new TagByte("Count", 1), new TagShort("Damage", 0)},
                                                     "RecordItem")}),
                                  "Jukebox", 17, 5);
        place(19, 5, "noteblock", "");
        TagCompound* note = at(compound({new TagByte("note", 17)}), "Music", 19, 5);
        built.Level->addChild(
            list("TileEntities", {lone, west, east, shulker, tulip, allium, azalea, empty, lectern, jukebox, note}));
        ChunkBedrock input(0, 0, 0);
        input.loadRecords(built.serialize());

        std::unique_ptr<Chunk> java = convertWithBlocks(&input, toJava, EDITION_JAVA);
        QVERIFY(java);
        const QVector<QPair<int, QByteArray>> chestTypes = {{4, "type=single"}, {5, "type=left"}, {6, "type=right"}};
        for (const auto& c : chestTypes) {
            const QByteArray got = blockText(java.get(), c.first, 5, y);
            QVERIFY2(got.startsWith("chest[") && got.contains("facing=north") && got.contains(c.second), got.constData());
        }
        const QByteArray box = blockText(java.get(), 8, 5, y);
        QVERIFY2(box.startsWith("shulker_box[") && box.contains("facing=north"), box.constData());
        QCOMPARE(blockText(java.get(), 10, 5, y), QByteArray("potted_red_tulip[]"));
        QCOMPARE(blockText(java.get(), 11, 5, y), QByteArray("potted_allium[]"));
        QCOMPARE(blockText(java.get(), 12, 5, y), QByteArray("potted_azalea_bush[]"));
        QCOMPARE(blockText(java.get(), 13, 5, y), QByteArray("flower_pot[]"));
        const QByteArray stand = blockText(java.get(), 15, 5, y);
        QVERIFY2(stand.startsWith("lectern[") && stand.contains("has_book=true"), stand.constData());
        const QByteArray player = blockText(java.get(), 17, 5, y);
        QVERIFY2(player.startsWith("jukebox[") && player.contains("has_record=true"), player.constData());
        const QByteArray pitch = blockText(java.get(), 19, 5, y);
        QVERIFY2(pitch.startsWith("note_block[") && pitch.contains("note=17"), pitch.constData());
        int chests = 0;
        for (TagCompound* be : entries(java->root, "block_entities"))
            chests += str(be, "id") == "minecraft:chest";
        QCOMPARE(chests, 3);
    }

    // Chests of an old Bedrock world (numeric ids, or names with data
    // values) that their block entities pair ("pairx", "pairz", one of them
    // "pairlead") come to Java as the double chest the game writes: the
    // half whose partner lies clockwise of its facing "left", the other
    // "right"; a chest that names no partner stays single. The games of
    // that era save the pair on the lead alone: its partner, which names
    // nothing, is the other half all the same.
    void numericBedrockChestPairs_data()
    {
        QTest::addColumn<QString>("layout"); // legacy (ids), val (names and data values)
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<bool>("leadOnly"); // only the lead names the pair
        for (const char* layout : {"legacy", "val"}) {
            for (bool leadOnly : {false, true}) {
                const char* saved = leadOnly ? ", pair on the lead" : "";
                QTest::newRow(qPrintable(QStringLiteral("%1 to Java 1.13.2%2").arg(layout, saved)))
                    << layout << 1631 << leadOnly;
                QTest::newRow(qPrintable(QStringLiteral("%1 to Java 1.20.5%2").arg(layout, saved)))
                    << layout << 3837 << leadOnly;
            }
        }
    }
    void numericBedrockChestPairs()
    {
        QFETCH(QString, layout);
        QFETCH(int, versionOut);
        QFETCH(bool, leadOnly);
        QVERIFY(installScripts());
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, versionOut);
        QVERIFY(toJava);
        const int y = 70;
        // Facing north (data 2): a pair along x, lead west. Facing east
        // (data 5): a pair along z, lead south. Facing south (3): a pair
        // along x, lead east; a lone chest beside it.
        struct Chest
        {
            int x, z, data, px, pz, lead;
            const char* type;
            const char* facing;
        };
        const QVector<Chest> chests = {
            {4, 5, 2, 5, 5, 1, "left", "north"},   {5, 5, 2, 4, 5, 0, "right", "north"},
            {8, 4, 5, 8, 5, 0, "left", "east"},    {8, 5, 5, 8, 4, 1, "right", "east"},
            {11, 9, 3, 12, 9, 0, "right", "south"}, {12, 9, 3, 11, 9, 1, "left", "south"},
            {14, 12, 3, -1, -1, 0, "single", "south"},
        };
        ChunkBedrock input(0, 0, 0);
        auto* level = new TagCompound("Level");
        input.root->addChild(level);
        level->addChild(new TagByte("Version", 15));
        auto* sections = new TagList("Sections");
        level->addChild(sections);
        auto* s = new TagCompound();
        sections->addChild(s);
        s->addChild(new TagByte("Y", qint8(y / 16)));
        auto at = [&](int x, int z) { return x * 256 + z * 16 + (y & 15); };
        if (layout == "legacy") {
            s->addChild(new TagByte("Version", 0));
            auto* blocks = new TagByteArray("Blocks");
            blocks->data = QByteArray(4096, '\0');
            auto* data = new TagByteArray("Data");
            data->data = QByteArray(2048, '\0');
            for (const Chest& c : chests) {
                const int i = at(c.x, c.z);
                blocks->data[i] = char(54);
                data->data[i / 2] = char((i & 1) ? (quint8(data->data[i / 2]) & 0x0F) | (c.data << 4)
                                                 : (quint8(data->data[i / 2]) & 0xF0) | c.data);
            }
            s->addChild(blocks);
            s->addChild(data);
        } else {
            s->addChild(new TagByte("Version", 8));
            auto* storages = new TagList("BlockStorages");
            s->addChild(storages);
            auto* storage = new TagCompound();
            storages->addChild(storage);
            auto* palette = new TagList("Palette");
            storage->addChild(palette);
            palette->addChild(compound({new TagString("name", "minecraft:air"), new TagShort("val", 0)}));
            QVector<int> dataValues;
            QVector<quint16> indices(4096, 0);
            for (const Chest& c : chests) {
                if (!dataValues.contains(c.data)) {
                    dataValues.append(c.data);
                    palette->addChild(compound({new TagString("name", "minecraft:chest"), new TagShort("val", qint16(c.data))}));
                }
                indices[at(c.x, c.z)] = quint16(dataValues.indexOf(c.data) + 1);
            }
            auto* words = new TagIntArray("BlockStates");
            words->data = ChunkBedrock::packBlockIndices(indices.constData(), palette->childCount, nullptr);
            storage->addChild(words);
        }
        auto* tiles = new TagList("TileEntities");
        for (const Chest& c : chests) {
            auto* e = compound({new TagString("id", "Chest"), new TagInt("x", c.x), new TagInt("y", y), new TagInt("z", c.z),
                                new TagByte("Findable", 0), list("Items", {})});
            if (c.px >= 0 && (c.lead || !leadOnly)) {
                e->addChild(new TagInt("pairx", c.px));
                e->addChild(new TagInt("pairz", c.pz));
                e->addChild(new TagByte("pairlead", qint8(c.lead)));
            }
            tiles->addChild(e);
        }
        level->addChild(tiles);

        std::unique_ptr<Chunk> java = convertWithBlocks(&input, toJava, EDITION_JAVA);
        QVERIFY(java);
        for (const Chest& c : chests) {
            const QByteArray got = blockText(java.get(), c.x, c.z, y);
            QVERIFY2(got.startsWith("chest[") && got.contains(QByteArray("facing=") + c.facing)
                         && got.contains(QByteArray("type=") + c.type),
                     qPrintable(QStringLiteral("(%1, %2): %3, expected %4 %5")
                                    .arg(c.x).arg(c.z).arg(QString::fromUtf8(got)).arg(c.facing).arg(c.type)));
        }

        // To Bedrock 1.20.80 the pairs stay as the block entities name them,
        // with nothing of the converter's own added; a partner saved with
        // no pair names its lead, as the later games save both halves.
        std::unique_ptr<Chunk> bedrock =
            convertWithBlocks(&input, fx->targets(EDITION_BEDROCK, EDITION_BEDROCK, 20080000), EDITION_BEDROCK);
        QVERIFY(bedrock);
        int paired = 0;
        for (TagCompound* be : entries(static_cast<ChunkBedrock*>(bedrock.get())->Level, "TileEntities")) {
            for (const QSharedPointer<Tag>& field : be->children)
                QVERIFY2(!field->name.startsWith("VXL_"), field->name.constData());
            for (const Chest& c : chests) {
                if (num(be, "x") == c.x && num(be, "z") == c.z && c.px >= 0) {
                    QCOMPARE(num(be, "pairx"), qint64(c.px));
                    QCOMPARE(num(be, "pairz"), qint64(c.pz));
                    QCOMPARE(num(be, "pairlead"), qint64(c.lead));
                    ++paired;
                }
            }
        }
        QCOMPARE(paired, 6);
    }

    // A Bedrock world written by python (chestpairworld.py), its double
    // chests saved as the games before 1.13 save them, the pair on the lead
    // alone, with their halves in two chunks: across x and z borders, the
    // lead in either chunk, at a negative chunk and between chunks that a
    // conversion takes in two areas. Read from the region files by python:
    // on Java from 1.13 both halves are the pair ("left" and "right",
    // facing as they did), and two lone chests side by side stay single.
    // Numbered outputs (Java 1.12.2; a console save, read back as Java
    // 1.12.2) keep every chest facing its way, and their game, which joins
    // a chest with each of its kind beside it, joins the pairs as Bedrock
    // did: in rows of pairs (across borders too) and beside a lone chest,
    // pairs alternate between chests and trapped chests, reported as
    // stand-ins, and no chest the game would have joined rightly changes.
    // The same rows saved by Java from 1.13 on ("java": each half's "type"
    // names its side; chunks of 1.14.4 and of the tall layout side by side,
    // pairs across both) meet the same rule on those outputs, and keep
    // every half's side and kind on Java 1.20.5.
    void chestPairsAcrossChunks_data()
    {
        QTest::addColumn<QString>("layout"); // how the Bedrock world stores its blocks
        QTest::addColumn<int>("edition");    // of the output
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("save"); // a console's save file
        for (const char* layout : {"val", "legacy", "states"})
            QTest::newRow(qPrintable(QStringLiteral("%1 to Java 1.20.5").arg(layout)))
                << layout << int(EDITION_JAVA) << "1.20.5 (Latest)" << QString();
        QTest::newRow("val to Java 1.13.2") << "val" << int(EDITION_JAVA) << "1.13.2" << QString();
        QTest::newRow("val to Java 1.12.2") << "val" << int(EDITION_JAVA) << "1.12.2" << QString();
        QTest::newRow("val to Xbox 360") << "val" << int(EDITION_X360) << "TU73 (Latest)" << "world.dat";
        QTest::newRow("states to Wii U") << "states" << int(EDITION_WIIU) << "TU73 (Latest)" << "world.wii";
        QTest::newRow("legacy to Java 1.12.2") << "legacy" << int(EDITION_JAVA) << "1.12.2" << QString();
        QTest::newRow("java to Java 1.12.2") << "java" << int(EDITION_JAVA) << "1.12.2" << QString();
        QTest::newRow("java to Xbox 360") << "java" << int(EDITION_X360) << "TU73 (Latest)" << "world.dat";
        QTest::newRow("java to Wii U") << "java" << int(EDITION_WIIU) << "TU73 (Latest)" << "world.wii";
        QTest::newRow("java to Java 1.20.5") << "java" << int(EDITION_JAVA) << "1.20.5 (Latest)" << QString();
    }

    void chestPairsAcrossChunks()
    {
        QFETCH(QString, layout);
        QFETCH(int, edition);
        QFETCH(QString, version);
        QFETCH(QString, save);
        QVERIFY(installScripts());
        const QString writer = QFINDTESTDATA("chestpairworld.py");
        QVERIFY(!writer.isEmpty());
        const QString in = vxltest::makeTempDir("chest-pairs") + "/world";
        const bool java = layout == QLatin1String("java");
        const auto made = java ? pyoracle::runFile(writer, {"write-java", in})
                               : pyoracle::runFile(writer, {"write", in, layout});
        QVERIFY2(made.ok, made.err.constData());
        QCOMPARE(made.out.trimmed(), QByteArray("59"));
        const bool console = isConsoleEdition(edition);
        const bool numbered = console || version == QLatin1String("1.12.2");
        const QString out = vxltest::makeTempDir("chest-pairs-out");
        {
            std::unique_ptr<WorldAccess> input(java ? static_cast<WorldAccess*>(new JavaWorld(in, false))
                                                    : new BedrockWorld(in, false));
            std::unique_ptr<WorldAccess> output(console ? static_cast<WorldAccess*>(new ConsoleWorld(out, edition, true))
                                                        : new JavaWorld(out, true));
            const RunResult r = convert(input.get(), output.get(), versionInfoFromName(edition, version), ConversionOptions());
            QCOMPARE(r.status, ErrorStatus(1, ""));
            if (console)
                QVERIFY(static_cast<ConsoleWorld*>(output.get())->writeSave(out + "/" + save));
            bool reported = false;
            for (const ConverterWorker::StandIn& s : r.standInKinds)
                reported = reported || (s.category == "blocks" && s.kind.endsWith("chest") && s.writtenAs.endsWith("chest"));
            QCOMPARE(reported, numbered);
        }
        checkChestRows(writer, out, edition, numbered);
    }

    // The same double chests saved by a console (its game joins a chest
    // with the chest of its kind beside it), on to Bedrock, read from the
    // Bedrock world's LevelDB files by python: every pair the console's game
    // joins names its other half on both halves, one of them leading, also
    // where the halves stand in two chunks (x -1|0, 15|16, z 15|16); a lone
    // chest names none. Java 1.12.2, which pairs the same way, beside them.
    void numberedChestPairsAcrossChunksToBedrock_data()
    {
        QTest::addColumn<int>("edition"); // of the save in between
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("save");
        QTest::newRow("PlayStation 3") << int(EDITION_PS3) << "TU73 (Latest)" << "GAMEDATA";
        QTest::newRow("Xbox 360") << int(EDITION_X360) << "TU73 (Latest)" << "world.dat";
        QTest::newRow("Wii U") << int(EDITION_WIIU) << "TU73 (Latest)" << "world.wii";
        QTest::newRow("Java 1.12.2") << int(EDITION_JAVA) << "1.12.2" << QString();
    }

    void numberedChestPairsAcrossChunksToBedrock()
    {
        QFETCH(int, edition);
        QFETCH(QString, version);
        QFETCH(QString, save);
        QVERIFY(installScripts());
        const QString writer = QFINDTESTDATA("chestpairworld.py");
        const QString digest = QFINDTESTDATA("../../bench/leveldbdigest.py");
        QVERIFY(!writer.isEmpty() && !digest.isEmpty());
        const QString in = vxltest::makeTempDir("numbered-pairs") + "/world";
        const auto made = pyoracle::runFile(writer, {"write", in, "val"});
        QVERIFY2(made.ok, made.err.constData());
        const bool console = isConsoleEdition(edition);
        QString between, out;
        {
            BedrockWorld input(in, false);
            QCOMPARE(convertInto(&input, edition, version, save, ConversionOptions(), &between).status,
                     ErrorStatus(1, ""));
        }
        {
            std::unique_ptr<WorldAccess> input = worldOf(edition, between, false);
            QCOMPARE(convertInto(input.get(), EDITION_BEDROCK, "1.20.80 (Latest)", QString(), ConversionOptions(), &out)
                         .status,
                     ErrorStatus(1, ""));
        }
        QStringList args {"bedrock", out, "0", QFileInfo(digest).absolutePath()};
        if (console)
            args << "27"; // the console keeps chunks -27 to 26
        const auto seen = pyoracle::runFile(writer, args);
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << QString::fromUtf8(seen.out.trimmed());
        QCOMPARE(seen.out.split('\n').first(), QByteArray(console ? "pairs 51 0" : "pairs 59 0"));
    }

    // Fences, glass panes and cobblestone walls of a Bedrock 1.12 world
    // (stairfenceworld.py) just south of stairs (back, side and front,
    // bottom and top), slabs and stone, to Java 1.20.5. Read from the region
    // files by python, every side is joined exactly where the block beside
    // turns a full face towards it, judged by the union of that block's
    // boxes in the open collision shapes: a stair's back, bottom or top, is
    // joined like stone. With stairs that the game turns into corners
    // (Bedrock keeps no shape), every stair has the shape the game gives it,
    // and a fence joins an inner corner on both its full sides and an outer
    // corner, which has no full side, nowhere.
    void fencesJoinFullFacesOfStairs_data()
    {
        QTest::addColumn<bool>("corners");
        QTest::addColumn<QByteArray>("sides"); // the oracle's count of sides checked, wrong and joined
        // Four sides of each of the 30 blocks; joined: two stair backs,
        // stone and the double slab beside each kind.
        QTest::newRow("beside stairs, slabs and stone") << false << QByteArray("sides 120 0 12");
        // The same and 27 fences around corners, 106 sides (those towards
        // chunks beyond the fixture are not read); joined besides: two full
        // sides of each of the four inner corners.
        QTest::newRow("and corners") << true << QByteArray("sides 222 0 20");
    }

    void fencesJoinFullFacesOfStairs()
    {
        QFETCH(bool, corners);
        QFETCH(QByteArray, sides);
        QVERIFY(installScripts());
        const QString writer = QFINDTESTDATA("stairfenceworld.py");
        const QString oracle = QFINDTESTDATA("shapefacesoracle.py");
        QVERIFY(!writer.isEmpty() && !oracle.isEmpty());
        const QString in = vxltest::makeTempDir("stair-fences") + "/world";
        QStringList args {in};
        if (corners)
            args << "corners";
        const auto made = pyoracle::runFile(writer, args);
        QVERIFY2(made.ok, made.err.constData());
        QCOMPARE(made.out.trimmed(), QByteArray(corners ? "30\n27" : "30"));
        const QString out = vxltest::makeTempDir("stair-fences-out");
        {
            BedrockWorld input(in, false);
            JavaWorld output(out, true);
            ConversionOptions options;
            options.raise = false;
            const RunResult r = convert(&input, &output, versionInfoFromName(EDITION_JAVA, "1.20.5 (Latest)"), options);
            QCOMPARE(r.status, ErrorStatus(1, ""));
        }
        const auto seen = pyoracle::runFile(oracle, {"joins", out, QStringLiteral(VXL_BLOCKDATA_DIR), "4"});
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << QString::fromUtf8(seen.out.trimmed());
        const QList<QByteArray> lines = seen.out.split('\n');
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.at(0), sides);
        QVERIFY2(lines.at(1).startsWith("stairs ") && lines.at(1).endsWith(" 0"), lines.at(1).constData());
    }

    // A Java world (keptworld.py) of things whose settings or places must
    // arrive, read back by python from the output's files: on numbered
    // outputs (Java 1.12.2; a console save, read back as Java 1.12.2) every
    // hanging plant is a block the game keeps where it hangs (leaves that
    // never decay: a vine that holds on to no side is removed), named as a
    // stand-in, and the bed, banner, head and potted plant keep their kind
    // in their block entities without being named as stand-ins; paintings
    // stand where the game puts them from their anchor block and facing,
    // not from the position saved beside it; structure blocks keep their
    // settings in each edition's form, Java to Bedrock and back. The furnace
    // minecart Bedrock lacks is named on the finished page.
    void keptThroughConversions_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("save");        // a console's save file
        QTest::addColumn<QStringList>("expected"); // the oracle's lines
        const QStringList numbered {"hanging 8 0", "kinds 5 0", "paintings 4 0", "structures 2 0"};
        QTest::newRow("Java 1.12.2") << int(EDITION_JAVA) << "1.12.2" << QString() << numbered;
        // The consoles have no structure blocks: their line is not asked.
        QTest::newRow("Xbox 360") << int(EDITION_X360) << "TU73 (Latest)" << "world.dat"
                                  << QStringList {"hanging 8 0", "kinds 5 0", "paintings 4 0"};
        QTest::newRow("Java 1.20.5") << int(EDITION_JAVA) << "1.20.5 (Latest)" << QString()
                                     << QStringList {"paintings 4 0", "structures 2 0"};
        QTest::newRow("Bedrock 1.20.80, then Java 1.20.5")
            << int(EDITION_BEDROCK) << "1.20.80 (Latest)" << QString() << QStringList {"structures 2 0"};
    }

    void keptThroughConversions()
    {
        QFETCH(int, edition);
        QFETCH(QString, version);
        QFETCH(QString, save);
        QFETCH(QStringList, expected);
        QVERIFY(installScripts());
        const QString writer = QFINDTESTDATA("keptworld.py");
        const QString digest = QFINDTESTDATA("../../bench/leveldbdigest.py");
        QVERIFY(!writer.isEmpty() && !digest.isEmpty());
        const QString in = vxltest::makeTempDir("kept") + "/world";
        const auto made = pyoracle::runFile(writer, {"write", in});
        QVERIFY2(made.ok, made.err.constData());
        QCOMPARE(made.out.trimmed(), QByteArray("4"));
        const bool console = isConsoleEdition(edition);
        ConversionOptions options;
        options.raise = false;
        QString out;
        RunResult run;
        {
            JavaWorld input(in, false);
            run = convertInto(&input, edition, version, save, options, &out);
            QCOMPARE(run.status, ErrorStatus(1, ""));
        }
        QHash<QString, QString> standIns; // "category kind" -> written as
        for (const ConverterWorker::StandIn& s : run.standInKinds)
            standIns.insert(s.category + QLatin1Char(' ') + s.kind, s.writtenAs);
        const bool numbered = console || version == QLatin1String("1.12.2");
        if (numbered) {
            for (const char* plant : {"weeping_vines", "cave_vines", "hanging_roots", "spore_blossom"}) {
                const QString said = standIns.value(QStringLiteral("blocks ") + QLatin1String(plant));
                QVERIFY2(said.endsWith(QLatin1String("leaves")), qPrintable(plant + QLatin1String(": ") + said));
            }
            for (const char* kept : {"blue_bed", "blue_banner", "zombie_head", "potted_poppy"})
                QVERIFY2(!standIns.contains(QStringLiteral("blocks ") + QLatin1String(kept)), kept);
        }
        if (edition == EDITION_BEDROCK) {
            QCOMPARE(standIns.value(QStringLiteral("entities furnace_minecart")), QStringLiteral("minecart"));
            QVERIFY(run.droppedEntities.isEmpty());
        }
        QString reader = out;
        const QString mode = numbered ? QStringLiteral("numbered") : QStringLiteral("java");
        QByteArray seenText;
        if (console || edition == EDITION_BEDROCK) {
            if (edition == EDITION_BEDROCK) {
                const auto seen = pyoracle::runFile(writer, {"bedrock", out, QFileInfo(digest).absolutePath()});
                QVERIFY2(seen.ok, seen.err.constData());
                seenText = seen.out;
            }
            // Back to Java, read there.
            std::unique_ptr<WorldAccess> input = worldOf(edition, out, false);
            QCOMPARE(convertInto(input.get(), EDITION_JAVA, console ? "1.12.2" : "1.20.5 (Latest)", QString(), options,
                                 &reader)
                         .status,
                     ErrorStatus(1, ""));
        }
        const auto seen = pyoracle::runFile(writer, {mode, reader});
        QVERIFY2(seen.ok, seen.err.constData());
        seenText += seen.out;
        qInfo().noquote() << QString::fromUtf8(seenText.trimmed());
        const QStringList lines = QString::fromUtf8(seenText).split(QLatin1Char('\n'));
        for (const QString& line : expected)
            QVERIFY2(lines.count(line) == (edition == EDITION_BEDROCK ? 2 : 1), qPrintable(line));
    }

    // Java 1.12's double chests (two chests of a kind side by side; their
    // blocks and block entities name no pair) to Bedrock: both halves name
    // each other and one leads, across a chunk's edge too; three in a row
    // and a lone chest pair with nothing.
    void numberedJavaChestPairsToBedrock()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        QVERIFY(toBedrock);
        const int y = 70;
        // Chunk (0, 0) and its east neighbour (1, 0), chests facing north
        // (data 2).
        auto legacyChunk = [&](int cx, const QVector<QPair<int, int>>& chests) {
            auto* chunk = new ChunkJavaLegacy(cx, 0, 0);
            auto* section = compound({new TagByte("Y", qint8(y / 16))});
            auto* blocks = new TagByteArray("Blocks");
            blocks->data = QByteArray(4096, '\0');
            auto* data = new TagByteArray("Data");
            data->data = QByteArray(2048, '\0');
            QList<Tag*> entities;
            for (const auto& c : chests) {
                const int i = (y & 15) * 256 + c.second * 16 + c.first;
                blocks->data[i] = char(54);
                data->data[i / 2] = char(quint8(data->data[i / 2]) | ((i & 1) ? 2 << 4 : 2));
                entities << compound({new TagString("id", "minecraft:chest"), new TagInt("x", cx * 16 + c.first),
                                      new TagInt("y", y), new TagInt("z", c.second), list("Items", {})});
            }
            section->addChild(blocks);
            section->addChild(data);
            auto* tiles = new TagList("TileEntities");
            for (Tag* t : entities)
                tiles->addChild(t);
            auto* root = compound({new TagInt("DataVersion", 1343),
                                   compound({new TagInt("xPos", cx), new TagInt("zPos", 0),
                                             list("Sections", {section}), tiles},
                                            "Level")});
            chunk->setTag(root);
            return chunk;
        };
        std::unique_ptr<Chunk> here(legacyChunk(0, {{15, 3}, {4, 8}, {5, 8}, {8, 12}, {9, 12}, {10, 12}, {2, 14}}));
        std::unique_ptr<Chunk> east(legacyChunk(1, {{0, 3}}));
        ConversionOptions options;
        options.addBedrock = false;
        options.raise = false;
        options.mixedComp = false;
        std::vector<std::unique_ptr<Chunk>> prepared;
        for (Chunk* c : {here.get(), east.get()}) {
            ChunkConverter prepare(c, toBedrock, options, true);
            prepared.emplace_back(prepare.convertInput());
            delete prepare.pendingTileEntities;
            QVERIFY(prepared.back() && prepared.back()->format == INTERNAL);
        }
        auto* centre = static_cast<ChunkInternal*>(prepared.at(0).get());
        centre->neighbours[4] = centre;
        centre->neighbours[7] = static_cast<ChunkInternal*>(prepared.at(1).get()); // dx 1, dz 0
        std::unique_ptr<LuaScriptHost> host = fx->host(toBedrock);
        QVERIFY(host && host->luaRuntime());
        ChunkConverter conv(here.get(), toBedrock, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        QVERIFY(output);
        output->store();
        conv.prepared = centre;
        conv.setContext(host.get());
        conv.convertInput();
        delete conv.pendingTileEntities;
        conv.setContext(nullptr);
        ChunkBedrock back(0, 0, 0);
        back.loadRecords(output->serialize());
        back.parse();

        QHash<QPair<int, int>, TagCompound*> byPosition;
        for (TagCompound* be : entries(back.Level, "TileEntities"))
            byPosition.insert({int(num(be, "x")), int(num(be, "z"))}, be);
        QCOMPARE(byPosition.size(), 7);
        const auto pairOf = [&](int x, int z) {
            TagCompound* be = byPosition.value({x, z});
            return be ? QList<qint64>{num(be, "pairx"), num(be, "pairz"), num(be, "pairlead")} : QList<qint64>{};
        };
        // Facing north, the half with the other to the east (clockwise) is
        // the left one, which does not lead.
        QCOMPARE(pairOf(15, 3), (QList<qint64>{16, 3, 0}));
        QCOMPARE(pairOf(4, 8), (QList<qint64>{5, 8, 0}));
        QCOMPARE(pairOf(5, 8), (QList<qint64>{4, 8, 1}));
        for (const auto& lone : {qMakePair(8, 12), qMakePair(9, 12), qMakePair(10, 12), qMakePair(2, 14)})
            QCOMPARE(pairOf(lone.first, lone.second), (QList<qint64>{-999, -999, -999}));
    }

    // The same from Java 1.20.5 to Bedrock 1.20.80: a potted plant keeps its
    // kind (the states of its Bedrock block: a tulip is no poppy, a fern no
    // short grass) and azaleas their Bedrock name; a shulker box's facing
    // goes into its block entity.
    void blockEntitiesFromJavaBlocks()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        QVERIFY(toBedrock);
        ChunkJavaV2844 built(0, 0, 0);
        built.store();
        const int y = 70;
        const QVector<QPair<QByteArray, QByteArray>> pots = {
            {"potted_fern", "fern"}, {"potted_red_tulip", "red_tulip"}, {"potted_azalea_bush", "azalea"},
            {"potted_flowering_azalea_bush", "flowering_azalea"}};
        for (int i = 0; i < pots.size(); ++i)
            built.setBlock(2 + i, 2, y, BlockState::fromNameStates("minecraft:" + pots.at(i).first, ""));
        built.setBlock(8, 2, y, BlockState::fromNameStates("minecraft:shulker_box", "facing=west"));
        TagList* bes = childList(built.root, "block_entities");
        QVERIFY(bes);
        bes->addChild(compound({new TagString("id", "minecraft:shulker_box"), new TagInt("x", 8), new TagInt("y", y),
                                new TagInt("z", 2), new TagList("Items")}));
        std::unique_ptr<Chunk> input(createChunk(0, 0, 0, EDITION_JAVA, built.serialize()));
        QVERIFY(input);

        std::unique_ptr<Chunk> out = convertWithBlocks(input.get(), toBedrock, EDITION_BEDROCK);
        QVERIFY(out);
        auto* bedrock = static_cast<ChunkBedrock*>(out.get());
        QHash<int, TagCompound*> byX;
        for (TagCompound* be : entries(bedrock->Level, "TileEntities"))
            byX.insert(int(num(be, "x")), be);
        auto* blocks = static_cast<ConversionTable*>(toBedrock->tables.at(0).value("blocks"));
        QVERIFY(blocks);
        for (int i = 0; i < pots.size(); ++i) {
            TagCompound* pot = byX.value(2 + i);
            QVERIFY2(pot && str(pot, "id") == "FlowerPot", pots.at(i).first.constData());
            TagCompound* plant = childCompound(pot, "PlantBlock");
            QVERIFY(plant);
            // The plant as the blocks table writes it on its own.
            BlockState alone = BlockState::fromNameStates("minecraft:" + pots.at(i).second, "");
            alone.version = 3837;
            const ConversionTable::ConversionEntry* want = blocks->find(alone, 255);
            QVERIFY2(want, pots.at(i).second.constData());
            QCOMPARE(str(plant, "name"), "minecraft:" + want->outId);
            QStringList wantStates, gotStates;
            for (const QByteArray& part : want->outMeta.split(','))
                if (part.size() > 2)
                    wantStates << QString::fromUtf8(part.mid(2));
            TagCompound* states = childCompound(plant, "states");
            QVERIFY(states);
            gotStates = stateTexts(states);
            wantStates.sort();
            QCOMPARE(gotStates, wantStates);
        }
        QVERIFY(byX.value(8));
        QCOMPARE(num(byX.value(8), "facing"), 4); // west
    }

    // A potted plant (or an empty pot) from Java 1.20.5 to each Bedrock
    // version as that version's game writes it: the plant's name there with
    // its full state (a sapling's age, the older "sapling" with its kind
    // before the 1.20.80 split) and the version the world is written in. A
    // decorated pot beside it in the section stands in as the same flower
    // pot before 1.20, one palette entry for both, but each block takes its
    // block entity from its own conversion, whichever was met first: the
    // pot keeps its own, and the decorated pot's, which has no place on a
    // flower pot, is left out.
    void potPlantsForBedrock_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QByteArray>("pot");
        QTest::addColumn<QByteArray>("plant"); // empty: an empty pot
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("potX");              // the pot's x; 3 or 5 (met first at 3)
        QTest::addColumn<bool>("decoratedBeside");  // a decorated pot at the other of the two
        QTest::addColumn<QStringList>("wanted");    // "x id" of the block entities written
        const auto alone = [](const char* name, int target, const QByteArray& pot, const QByteArray& plant,
                              const QStringList& states) {
            QTest::newRow(name) << target << pot << plant << states << 3 << false << QStringList {"3 FlowerPot"};
        };
        const QStringList sapling {"age_bit=0"};
        for (const char* kind : {"oak", "spruce", "birch", "jungle", "acacia", "dark_oak", "cherry"})
            alone(qPrintable(QStringLiteral("%1 sapling, 1.20.80").arg(kind)), 20080000,
                  QByteArray("potted_") + kind + "_sapling", QByteArray(kind) + "_sapling", sapling);
        alone("mangrove propagule, 1.20.80", 20080000, "potted_mangrove_propagule", "mangrove_propagule",
              {"hanging=0", "propagule_stage=0"});
        alone("cactus, 1.20.80", 20080000, "potted_cactus", "cactus", {"age=0"});
        alone("tulip, 1.20.80", 20080000, "potted_red_tulip", "red_tulip", {});
        for (const char* kind : {"oak", "dark_oak"})
            alone(qPrintable(QStringLiteral("%1 sapling, 1.16.221").arg(kind)), 16221001,
                  QByteArray("potted_") + kind + "_sapling", "sapling",
                  {"age_bit=0", QStringLiteral("sapling_type=") + kind});
        alone("tulip, 1.16.221", 16221001, "potted_red_tulip", "red_flower", {"flower_type=tulip_red"});

        const QStringList oakBefore {"age_bit=0", "sapling_type=oak"};
        for (int potX : {3, 5}) {
            const char* where = potX == 3 ? "before" : "after";
            const QStringList wanted {QStringLiteral("%1 FlowerPot").arg(potX)};
            QTest::addRow("empty pot %s a decorated pot, 1.19.20", where)
                << 19020000 << QByteArray("flower_pot") << QByteArray() << QStringList() << potX << true << wanted;
            QTest::addRow("oak sapling %s a decorated pot, 1.19.20", where)
                << 19020000 << QByteArray("potted_oak_sapling") << QByteArray("sapling") << oakBefore << potX << true
                << wanted;
        }
        QTest::newRow("tulip after a decorated pot, 1.16.221")
            << 16221001 << QByteArray("potted_red_tulip") << QByteArray("red_flower")
            << QStringList {"flower_type=tulip_red"} << 5 << true << QStringList {"5 FlowerPot"};
        // A block of its own there, with its own block entity.
        QTest::newRow("oak sapling after a decorated pot, 1.20.80")
            << 20080000 << QByteArray("potted_oak_sapling") << QByteArray("oak_sapling") << sapling << 5 << true
            << QStringList {"3 DecoratedPot", "5 FlowerPot"};
    }

    void potPlantsForBedrock()
    {
        QFETCH(int, target);
        QFETCH(QByteArray, pot);
        QFETCH(QByteArray, plant);
        QFETCH(QStringList, states);
        QFETCH(int, potX);
        QFETCH(bool, decoratedBeside);
        QFETCH(QStringList, wanted);
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, target);
        QVERIFY(toBedrock);
        ChunkJavaV2844 built(0, 0, 0);
        built.store();
        const int y = 70;
        built.setBlock(potX, 4, y, BlockState::fromNameStates("minecraft:" + pot, ""));
        if (decoratedBeside)
            built.setBlock(8 - potX, 4, y, BlockState::fromNameStates("minecraft:decorated_pot",
                                                                      "cracked=false,facing=north,waterlogged=false"));
        std::unique_ptr<Chunk> input(createChunk(0, 0, 0, EDITION_JAVA, built.serialize()));
        QVERIFY(input);
        std::unique_ptr<Chunk> out = convertWithBlocks(input.get(), toBedrock, EDITION_BEDROCK);
        QVERIFY(out);
        QStringList written;
        TagCompound* potEntity = nullptr;
        for (TagCompound* be : entries(static_cast<ChunkBedrock*>(out.get())->Level, "TileEntities")) {
            written << QStringLiteral("%1 %2").arg(num(be, "x")).arg(QString::fromUtf8(str(be, "id")));
            if (num(be, "x") == potX)
                potEntity = be;
        }
        written.sort();
        QCOMPARE(written, wanted);
        QVERIFY(potEntity);
        TagCompound* block = childCompound(potEntity, "PlantBlock");
        if (plant.isEmpty()) {
            QVERIFY(!block);
            return;
        }
        QVERIFY2(block, "the potted plant's pot arrived empty");
        QCOMPARE(str(block, "name"), "minecraft:" + plant);
        TagCompound* st = childCompound(block, "states");
        QVERIFY(st);
        states.sort();
        QCOMPARE(stateTexts(st), states);
        QCOMPARE(num(block, "version"), qint64(versionInfoFromNumber(EDITION_BEDROCK, target).blockStateVersion));
    }

    // Blocks an older output version does not have become the nearest
    // block it has (Bedrock 1.20.80 to Java 1.16.5: deepslate, tinted
    // glass, a cut copper slab, pointed dripstone), and a state the version
    // keeps that newer ones dropped is written (a head's "no_drop_bit" on
    // Bedrock before 1.18.10).
    void olderTargetsGetWhatTheyHave_data()
    {
        QTest::addColumn<int>("inputEdition");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<int>("outputEdition");
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("want");
        const int bedrock = EDITION_BEDROCK, java = EDITION_JAVA;
        QTest::newRow("deepslate to Java 1.16.5") << bedrock << QByteArray("deepslate") << QByteArray("8_pillar_axis=y")
                                                  << java << 2586 << QByteArray("stone[]");
        QTest::newRow("tinted glass to Java 1.16.5") << bedrock << QByteArray("tinted_glass") << QByteArray()
                                                     << java << 2586 << QByteArray("black_stained_glass[]");
        QTest::newRow("cut copper slab to Java 1.16.5")
            << bedrock << QByteArray("cut_copper_slab") << QByteArray("8_minecraft:vertical_half=bottom") << java
            << 2586 << QByteArray("cobblestone_slab[type=bottom");
        QTest::newRow("pointed dripstone to Java 1.16.5")
            << bedrock << QByteArray("pointed_dripstone") << QByteArray("8_dripstone_thickness=tip,1_hanging=1")
            << java << 2586 << QByteArray("cobblestone_wall[");
        QTest::newRow("deepslate to Java 1.17.1") << bedrock << QByteArray("deepslate") << QByteArray("8_pillar_axis=y")
                                                  << java << 2730 << QByteArray("deepslate[axis=y]");
        QTest::newRow("head to Bedrock 1.16.221") << java << QByteArray("skeleton_wall_skull")
                                                  << QByteArray("facing=north") << bedrock << 16221001
                                                  << QByteArray("skull[3_facing_direction=2,1_no_drop_bit=0]");
        // Numbered Bedrock keeps a stripped log's axis as 0 (y), 1 (x), 2 (z).
        QTest::newRow("stripped log along y to Bedrock 1.12") << java << QByteArray("stripped_oak_log")
                                                              << QByteArray("axis=y") << bedrock << 12001001
                                                              << QByteArray("stripped_oak_log[0]");
        QTest::newRow("stripped log along z to Bedrock 1.7") << java << QByteArray("stripped_birch_log")
                                                             << QByteArray("axis=z") << bedrock << 7001000
                                                             << QByteArray("stripped_birch_log[2]");
        // Java 1.12 has shulker boxes of colours only: an undyed one is the
        // purple box (229), its facing the data value.
        QTest::newRow("undyed shulker box to Java 1.12.2") << java << QByteArray("shulker_box")
                                                           << QByteArray("facing=up") << java << 1343
                                                           << QByteArray("229[1]");
        QTest::newRow("head to Bedrock 1.20.80") << java << QByteArray("skeleton_wall_skull")
                                                 << QByteArray("facing=north") << bedrock << 20080000
                                                 << QByteArray("skull[3_facing_direction=2]");
    }

    void olderTargetsGetWhatTheyHave()
    {
        QFETCH(int, inputEdition);
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, states);
        QFETCH(int, outputEdition);
        QFETCH(int, version);
        QFETCH(QByteArray, want);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(inputEdition, outputEdition, version);
        QVERIFY(tables);
        const int y = 70;
        std::unique_ptr<Chunk> input;
        if (inputEdition == EDITION_BEDROCK) {
            ChunkBedrock built(0, 0, 0);
            built.store();
            built.setBlock(4, 4, y, BlockState::fromNameStates("minecraft:" + block, states));
            auto* bedrock = new ChunkBedrock(0, 0, 0);
            bedrock->loadRecords(built.serialize());
            input.reset(bedrock);
        } else {
            ChunkJavaV2844 built(0, 0, 0);
            built.store();
            built.setBlock(4, 4, y, BlockState::fromNameStates("minecraft:" + block, states));
            input.reset(createChunk(0, 0, 0, EDITION_JAVA, built.serialize()));
        }
        QVERIFY(input);
        takeStandIns(tables);
        std::unique_ptr<Chunk> out = convertWithBlocks(input.get(), tables, outputEdition);
        QVERIFY(out);
        const QByteArray got = blockText(out.get(), 4, 4, y);
        QVERIFY2(got.startsWith(want), got.constData());
        // A block written as another is marked for the conversion's report
        // (and nothing else is).
        const QSet<QByteArray> substituted = takeStandIns(tables);
        const bool another = !want.startsWith(block + '[') && !want.startsWith("skull[");
        QCOMPARE(substituted, another ? QSet<QByteArray> {block} : QSet<QByteArray>());
    }

    // Bedrock 1.20.80 to Java 1.12.2: a pot keeps its plant in its block
    // entity (the plant's number and data: a dark oak sapling 6:5, a red
    // tulip 38:4) and a shulker box its facing as the block's data.
    void olderJavaFromBedrockBlockEntities()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 1343);
        QVERIFY(toJava);
        ChunkBedrock built(0, 0, 0);
        built.store();
        const int y = 70;
        auto at = [&](TagCompound* c, const char* id, int x, int z) { return placedAt(c, id, x, y, z); };
        for (int x : {2, 3})
            built.setBlock(x, 5, y, BlockState::fromNameStates("minecraft:flower_pot", "1_update_bit=0"));
        TagCompound* sapling = at(compound({compound({new TagString("name", "minecraft:dark_oak_sapling"),
                                                      compound({new TagByte("age_bit", 0)}, "states"),
                                                      new TagInt("version", 18108419)},
                                                     "PlantBlock")}),
                                  "FlowerPot", 2, 5);
        TagCompound* tulip = at(compound({compound({new TagString("name", "minecraft:red_tulip"),
                                                    compound({}, "states"), new TagInt("version", 18108419)},
                                                   "PlantBlock")}),
                                "FlowerPot", 3, 5);
        built.setBlock(6, 5, y, BlockState::fromNameStates("minecraft:purple_shulker_box", ""));
        TagCompound* shulker = at(compound({new TagByte("facing", 4), new TagList("Items")}), "ShulkerBox", 6, 5);
        built.Level->addChild(list("TileEntities", {sapling, tulip, shulker}));
        ChunkBedrock input(0, 0, 0);
        input.loadRecords(built.serialize());

        std::unique_ptr<Chunk> java = convertWithBlocks(&input, toJava, EDITION_JAVA);
        QVERIFY(java);
        QHash<int, TagCompound*> byX;
        for (TagCompound* be : entries(childCompound(java->root, "Level"), "TileEntities"))
            byX.insert(int(num(be, "x")), be);
        for (const auto& want : {std::make_tuple(2, 6, 5), std::make_tuple(3, 38, 4)}) {
            TagCompound* pot = byX.value(std::get<0>(want));
            QVERIFY(pot);
            QCOMPARE(str(pot, "id"), QByteArray("minecraft:flower_pot"));
            QCOMPARE(num(pot, "Item"), qint64(std::get<1>(want)));
            QCOMPARE(num(pot, "Data"), qint64(std::get<2>(want)));
        }
        std::unique_ptr<BlockState> box(java->blockAt(6, 5, y));
        QVERIFY(box);
        QCOMPARE(box->numericId(), 229); // purple shulker box
        QCOMPARE(int(box->numericData()), 4); // west
    }

    // Bedrock 1.20.80's hanging signs to Java versions before hanging signs
    // (1.20): each becomes a sign of its wood with its front text, in that
    // version's fields and block-entity id; nothing is reported as left out
    // but the back text. One hanging under a block stands; one on a wall
    // becomes a wall sign against the block it hung from (west of it), so
    // facing east, as Java's own hanging signs do.
    void bedrockHangingSignsToOlderJava_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QStringList>("blocks"); // the two signs' blocks, as blockText begins
        const QStringList named {"spruce_sign[", "spruce_wall_sign[facing=east"}, numbered {"63[", "68[5]"};
        QTest::newRow("Java 1.19.2") << 3120 << QByteArray("minecraft:sign") << named;
        QTest::newRow("Java 1.16.5") << 2586 << QByteArray("minecraft:sign") << named;
        QTest::newRow("Java 1.12.2") << 1343 << QByteArray("minecraft:sign") << numbered;
        QTest::newRow("Java 1.9.4") << 184 << QByteArray("Sign") << numbered;
    }

    void bedrockHangingSignsToOlderJava()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, id);
        QFETCH(QStringList, blocks);
        QVERIFY(installScripts());
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, version);
        QVERIFY(toJava);
        ChunkBedrock built(0, 0, 0);
        built.store();
        const int y = 70;
        built.setBlock(3, 5, y, BlockState::fromNameStates("minecraft:spruce_hanging_sign",
                                                           "1_attached_bit=0,3_facing_direction=2,"
                                                           "3_ground_sign_direction=4,1_hanging=1"));
        // On a wall: it hangs from the stone west of it, facing north.
        built.setBlock(8, 5, y, BlockState::fromNameStates("minecraft:spruce_hanging_sign",
                                                           "1_attached_bit=0,3_facing_direction=2,"
                                                           "3_ground_sign_direction=0,1_hanging=0"));
        built.setBlock(7, 5, y, BlockState::fromNameStates("minecraft:stone", ""));
        auto sign = [&](const char* text, int x) {
            return placedAt(compound({compound({new TagString("Text", text), new TagInt("SignTextColor", -16777216)},
                                               "FrontText"),
                                      compound({new TagString("Text", "back"), new TagInt("SignTextColor", -16777216)},
                                               "BackText")}),
                            "HangingSign", x, y, 5);
        };
        built.Level->addChild(list("TileEntities", {sign("Inn\nof the\nfox", 3), sign("Smith", 8)}));
        ChunkBedrock input(0, 0, 0);
        input.loadRecords(built.serialize());

        vxltest::LogCapture log;
        std::unique_ptr<Chunk> java = convertWithBlocks(&input, toJava, EDITION_JAVA);
        QVERIFY(java);
        QCOMPARE(log.count(QStringLiteral("Block entities of the kind \"HangingSign\"")), 0);
        // 1.18 and later keep block entities at the chunk's root.
        TagCompound* level = childCompound(java->root, "Level");
        QHash<int, TagCompound*> byX;
        for (TagCompound* be : level ? entries(level, "TileEntities") : entries(java->root, "block_entities"))
            byX.insert(int(num(be, "x")), be);
        for (const auto& want : {std::make_pair(3, QStringList {"Inn", "of the", "fox", ""}),
                                 std::make_pair(8, QStringList {"Smith", "", "", ""})}) {
            const int x = want.first;
            const QString block = QString::fromUtf8(blockText(java.get(), x, 5, y));
            QVERIFY2(block.startsWith(blocks.at(x == 3 ? 0 : 1)), qPrintable(block));
            TagCompound* be = byX.value(x);
            QVERIFY2(be, qPrintable(QStringLiteral("no block entity at x %1").arg(x)));
            QCOMPARE(str(be, "id"), id);
            QStringList lines;
            for (const char* key : {"Text1", "Text2", "Text3", "Text4"})
                lines << plainOf(str(be, key));
            QCOMPARE(lines, want.second);
            QVERIFY(!childTag(be, "front_text"));
        }
    }

    // A block entity stands only on a block of its kind: Bedrock's soul
    // campfire with food on it, to Java 1.14.4 (campfires, but no soul
    // campfire yet: the block is a stand-in of another kind) loses its block
    // entity, reported with what it held; to Java 1.16.5 it keeps it.
    void blockEntitiesOnStandIns_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("block"); // the output block, as blockText begins
        QTest::addColumn<bool>("kept");
        QTest::newRow("Java 1.14.4") << 1976 << QByteArray() << false;
        QTest::newRow("Java 1.16.5") << 2586 << QByteArray("soul_campfire[") << true;
    }

    void blockEntitiesOnStandIns()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, block);
        QFETCH(bool, kept);
        QVERIFY(installScripts());
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, version);
        QVERIFY(toJava);
        ChunkBedrock built(0, 0, 0);
        built.store();
        const int y = 70;
        built.setBlock(3, 5, y, BlockState::fromNameStates("minecraft:soul_campfire",
                                                           "1_extinguished=0,8_minecraft:cardinal_direction=north"));
        TagCompound* food = compound({new TagString("Name", "minecraft:cod"), new TagByte("Count", 1),
                                      new TagShort("Damage", 0)},
                                     "Item1");
        built.Level->addChild(list("TileEntities", {placedAt(compound({food}), "Campfire", 3, y, 5)}));
        ChunkBedrock input(0, 0, 0);
        input.loadRecords(built.serialize());

        vxltest::LogCapture log;
        std::unique_ptr<Chunk> java = convertWithBlocks(&input, toJava, EDITION_JAVA);
        QVERIFY(java);
        const QByteArray got = blockText(java.get(), 3, 5, y);
        const QList<TagCompound*> entities = entries(childCompound(java->root, "Level"), "TileEntities");
        if (kept) {
            QVERIFY2(got.startsWith(block), got.constData());
            QCOMPARE(entities.size(), 1);
            QCOMPARE(str(entities.first(), "id"), QByteArray("minecraft:campfire"));
            QCOMPARE(entries(entities.first(), "Items").size(), 1);
        } else {
            QVERIFY2(!got.contains("campfire"), got.constData());
            QCOMPARE(entities.size(), 0);
            QCOMPARE(log.count(QStringLiteral("Block entities of the kind \"Campfire")), 1);
        }
    }

    // Pots of Java before 1.13 hold their plant in the block entity, as an
    // item by name ("Item", the consoles and older Java by number) with its
    // data value ("Data"): each comes out as the output's game writes it,
    // "potted_<plant>" on Java 1.13+, the plant's full state and the
    // target's version on Bedrock, number and data on Java 1.12.2. A pot
    // holding air stays empty. One numbered chunk through the real handlers.
    void potPlantsFromNumberedJava_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("want"); // per pot, in the order of `potsOfJava112`
        QTest::newRow("Java 1.20.5") << int(EDITION_JAVA) << 3837
                                     << QStringList {"potted_red_tulip[]", "potted_dark_oak_sapling[]",
                                                     "potted_fern[]", "potted_cactus[]", "potted_dead_bush[]",
                                                     "potted_blue_orchid[]", "flower_pot[]"};
        QTest::newRow("Bedrock 1.20.80") << int(EDITION_BEDROCK) << 20080000
                                         << QStringList {"red_tulip[]", "dark_oak_sapling[age_bit=0]",
                                                         "tallgrass[tall_grass_type=fern]", "cactus[age=0]",
                                                         "deadbush[]", "blue_orchid[]", "-"};
        QTest::newRow("Bedrock 1.16.221")
            << int(EDITION_BEDROCK) << 16221001
            << QStringList {"red_flower[flower_type=tulip_red]", "sapling[age_bit=0,sapling_type=dark_oak]",
                            "tallgrass[tall_grass_type=fern]", "cactus[age=0]", "deadbush[]",
                            "red_flower[flower_type=orchid]", "-"};
        QTest::newRow("Java 1.12.2") << int(EDITION_JAVA) << 1343
                                     << QStringList {"38:4", "6:5", "31:2", "81:0", "32:0", "38:1", "-"};
    }

    void potPlantsFromNumberedJava()
    {
        QFETCH(int, edition);
        QFETCH(int, version);
        QFETCH(QStringList, want);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_JAVA, edition, version);
        QVERIFY(tables);
        const int y = 70;
        // The plants as Java 1.12 names them, one with the number older Java
        // and the consoles keep, and a pot holding air.
        const QVector<QPair<QVariant, int>> pots = {
            {QByteArray("minecraft:red_flower"), 4}, {QByteArray("minecraft:sapling"), 5},
            {QByteArray("minecraft:tallgrass"), 2}, {QByteArray("minecraft:cactus"), 0},
            {QByteArray("minecraft:deadbush"), 0}, {38, 1}, {QByteArray("minecraft:air"), 0}};
        QCOMPARE(pots.size(), want.size());
        auto* section = compound({new TagByte("Y", qint8(y / 16))});
        auto* blocks = new TagByteArray("Blocks");
        blocks->data = QByteArray(4096, '\0');
        auto* data = new TagByteArray("Data");
        data->data = QByteArray(2048, '\0');
        auto* tiles = new TagList("TileEntities");
        for (int i = 0; i < pots.size(); ++i) {
            blocks->data[(y & 15) * 256 + 3 * 16 + 2 + i] = char(140);
            Tag* item = pots.at(i).first.type() == QVariant::ByteArray
                            ? static_cast<Tag*>(new TagString("Item", pots.at(i).first.toByteArray()))
                            : static_cast<Tag*>(new TagInt("Item", pots.at(i).first.toInt()));
            tiles->addChild(compound({new TagString("id", "minecraft:flower_pot"), new TagInt("x", 2 + i),
                                      new TagInt("y", y), new TagInt("z", 3), item,
                                      new TagInt("Data", pots.at(i).second)}));
        }
        section->addChild(blocks);
        section->addChild(data);
        ChunkJavaLegacy input(0, 0, 0);
        input.setTag(compound({new TagInt("DataVersion", 1343),
                               compound({new TagInt("xPos", 0), new TagInt("zPos", 0), list("Sections", {section}),
                                         tiles},
                                        "Level")}));
        std::unique_ptr<Chunk> out = convertWithBlocks(&input, tables, edition);
        QVERIFY(out);
        QHash<int, TagCompound*> byX;
        const bool bedrock = edition == EDITION_BEDROCK;
        TagCompound* level = bedrock ? static_cast<ChunkBedrock*>(out.get())->Level : childCompound(out->root, "Level");
        for (TagCompound* be : entries(level ? level : out->root, level ? "TileEntities" : "block_entities"))
            byX.insert(int(num(be, "x")), be);
        const int blockStateVersion = versionInfoFromNumber(edition, version).blockStateVersion;
        for (int i = 0; i < pots.size(); ++i) {
            const int x = 2 + i;
            const QString what = QStringLiteral("pot %1: ").arg(i);
            if (edition == EDITION_JAVA && version >= 1451) {
                QCOMPARE(QString::fromUtf8(blockText(out.get(), x, 3, y)), want.at(i));
                QVERIFY2(!byX.contains(x), qPrintable(what + "a block entity on Java 1.13+"));
                continue;
            }
            TagCompound* pot = byX.value(x);
            QVERIFY2(pot, qPrintable(what + "no block entity"));
            if (!bedrock) {
                // An empty pot keeps what it held (within one edition: air).
                if (want.at(i) == QLatin1String("-"))
                    QVERIFY2(num(pot, "Item") <= 0, qPrintable(what + "a plant in an empty pot"));
                else
                    QCOMPARE(QStringLiteral("%1:%2").arg(num(pot, "Item")).arg(num(pot, "Data")), want.at(i));
                continue;
            }
            TagCompound* plant = childCompound(pot, "PlantBlock");
            if (want.at(i) == QLatin1String("-")) {
                QVERIFY2(!plant, qPrintable(what + "a plant in an empty pot"));
                continue;
            }
            QVERIFY2(plant, qPrintable(what + "no plant"));
            TagCompound* st = childCompound(plant, "states");
            QVERIFY2(st, qPrintable(what + "no states"));
            QCOMPARE(QString::fromUtf8(str(plant, "name")) + '[' + stateTexts(st).join(',') + ']',
                     "minecraft:" + want.at(i));
            QCOMPARE(num(plant, "version"), qint64(blockStateVersion));
        }
    }

    // The same held in a console save's pot (the plant's number and data)
    // to Java 1.20.5, to Bedrock 1.20.80, and from Java 1.12.2 to a console.
    void potPlantsOfConsoles_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<QString>("want");
        QTest::newRow("console to Java 1.20.5") << int(EDITION_X360) << 12 << int(EDITION_JAVA) << 3837
                                                << "potted_azure_bluet[]";
        QTest::newRow("console to Bedrock 1.20.80") << int(EDITION_X360) << 12 << int(EDITION_BEDROCK) << 20080000
                                                    << "minecraft:azure_bluet[]";
        QTest::newRow("Java 1.12.2 to console") << int(EDITION_JAVA) << 1343 << int(EDITION_X360) << 12 << "38:3";
    }

    void potPlantsOfConsoles()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(QString, want);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(editionIn, editionOut, versionOut);
        QVERIFY(tables);
        MapChunk input, output;
        output.setBlock(3, 5, 70, BlockState::fromNameStates("minecraft:flower_pot", ""));
        Tag* item = editionIn == EDITION_JAVA ? static_cast<Tag*>(new TagString("Item", "minecraft:red_flower"))
                                              : static_cast<Tag*>(new TagInt("Item", 38));
        auto* be = compound({new TagString("id", editionIn == EDITION_JAVA ? "minecraft:flower_pot" : "FlowerPot"),
                             new TagInt("x", 3), new TagInt("y", 70), new TagInt("z", 5), item,
                             new TagInt("Data", 3)});
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {be})}),
                                                        contextOf(editionIn, versionIn, editionOut, versionOut),
                                                        tables, &input, &output);
        QVERIFY(out);
        const QList<TagCompound*> bes = entries(out.get(), "TileEntities");
        if (editionOut == EDITION_JAVA) {
            QCOMPARE(bes.size(), 0);
            std::unique_ptr<BlockState> b(output.blockAt(3, 5, 70));
            QVERIFY(b);
            QCOMPARE(QString::fromUtf8(b->name + '[' + b->data + ']'), want);
            return;
        }
        QCOMPARE(bes.size(), 1);
        if (editionOut == EDITION_BEDROCK) {
            TagCompound* plant = childCompound(bes.at(0), "PlantBlock");
            QVERIFY(plant);
            TagCompound* st = childCompound(plant, "states");
            QVERIFY(st);
            QCOMPARE(QString::fromUtf8(str(plant, "name")) + '[' + stateTexts(st).join(',') + ']', want);
            return;
        }
        QCOMPARE(QStringLiteral("%1:%2").arg(num(bes.at(0), "Item")).arg(num(bes.at(0), "Data")), want);
    }

    // A Bedrock pot or head whose Java block the output version lacks: a
    // plant the version has only as another pottable plant goes into that
    // one's pot (a cherry sapling into a birch sapling's), one whose stand-in
    // has no pot leaves the pot empty (bamboo before 1.14, an azalea before
    // 1.17), a piglin head before 1.19.3 is a skeleton skull; each reported
    // as a stand-in, once.
    void potsAndHeadsAnOlderJavaLacks_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("plant"); // empty: a piglin head on the floor
        QTest::addColumn<QByteArray>("want");
        QTest::addColumn<QString>("report"); // the start of the warning, or the table's marked entry
        QTest::newRow("cherry sapling, 1.19.2") << 3120 << QByteArray("cherry_sapling")
                                               << QByteArray("potted_birch_sapling") << "table:cherry_sapling";
        QTest::newRow("cherry sapling, 1.20.5") << 3837 << QByteArray("cherry_sapling")
                                               << QByteArray("potted_cherry_sapling") << "";
        QTest::newRow("bamboo, 1.13.2") << 1631 << QByteArray("bamboo") << QByteArray("flower_pot")
                                       << "Blocks of the kind \"minecraft:bamboo in a flower pot\" were written as "
                                          "\"minecraft:flower_pot\"";
        QTest::newRow("bamboo, 1.14.4") << 1976 << QByteArray("bamboo") << QByteArray("potted_bamboo") << "";
        QTest::newRow("azalea, 1.16.5") << 2586 << QByteArray("azalea") << QByteArray("flower_pot")
                                       << "Blocks of the kind \"minecraft:azalea in a flower pot\" were written as "
                                          "\"minecraft:flower_pot\"";
        QTest::newRow("piglin head, 1.19.2") << 3120 << QByteArray() << QByteArray("skeleton_skull")
                                            << "Blocks of the kind \"minecraft:piglin_head\" were written as "
                                               "\"minecraft:skeleton_skull\"";
        QTest::newRow("piglin head, 1.20.5") << 3837 << QByteArray() << QByteArray("piglin_head") << "";
    }

    void potsAndHeadsAnOlderJavaLacks()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, plant);
        QFETCH(QByteArray, want);
        QFETCH(QString, report);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_BEDROCK, EDITION_JAVA, version);
        QVERIFY(tables);
        auto* blocks = static_cast<ConversionTable*>(tables->tables.at(0).value("blocks"));
        QVERIFY(blocks);
        const auto clearMarks = [&]() {
            QStringList marked;
            for (auto it = blocks->entries.cbegin(); it != blocks->entries.cend(); ++it)
                for (const LookupTable::VersionEntries& v : it.value())
                    for (const LookupTable::Entry* e : v.list)
                        if (static_cast<const ConversionTable::ConversionEntry*>(e)->fallbackUsed.exchange(false))
                            marked << QString::fromUtf8(LookupTable::stripGameNamespace(it.key()));
            return marked;
        };
        clearMarks();
        MapChunk input, output;
        BlockState block = plant.isEmpty() ? BlockState::fromNameStates("minecraft:skull", "3_facing_direction=1")
                                           : BlockState::fromNameStates("minecraft:flower_pot", "1_update_bit=0");
        block.version = 20080000;
        const ConversionTable::ConversionEntry* e = blocks->find(block, 255);
        QVERIFY(e && e->outState);
        output.setBlock(3, 5, 70, *e->outState);
        TagCompound* be = plant.isEmpty()
                              ? compound({new TagString("id", "Skull"), new TagByte("SkullType", 6),
                                          new TagFloat("Rotation", 0.0f)})
                              : compound({new TagString("id", "FlowerPot"),
                                          compound({new TagString("name", "minecraft:" + plant),
                                                    compound({new TagByte("age_bit", 0)}, "states"),
                                                    new TagInt("version", 18163713)},
                                                   "PlantBlock")});
        be->addChild(new TagInt("x", 3));
        be->addChild(new TagInt("y", 70));
        be->addChild(new TagInt("z", 5));
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> java = convertChunk(compound({list("TileEntities", {be})}),
                                                         contextOf(1, 20080000, 0, version), tables, &input, &output);
        QVERIFY(java);
        std::unique_ptr<BlockState> b(output.blockAt(3, 5, 70));
        QVERIFY(b);
        QCOMPARE(b->name, want);
        const QStringList marked = clearMarks();
        if (report.startsWith(QLatin1String("table:"))) {
            QCOMPARE(marked, QStringList {report.mid(6)});
            QCOMPARE(log.count("WARNING-Blocks of the kind"), 0);
        } else if (!report.isEmpty()) {
            QCOMPARE(log.count("WARNING-" + report), 1);
        } else {
            QCOMPARE(marked, QStringList());
            QCOMPARE(log.count("WARNING-Blocks of the kind"), 0);
        }
    }

    // What the scripts write that no table row gives whole: a pot's
    // "potted_<plant>" and a head's name and wall form on Java, a pot's
    // plant (name and states) on Bedrock, its number and data on Java
    // before 1.13 and the consoles. Every pottable plant (each Java 1.20.5
    // block with a "potted_" form, held by a Bedrock pot, and each plant a
    // Java 1.12 pot holds) and every kind of head, floor and wall, go to
    // every offered output version; python3 holds what comes out against
    // the open package's lists of that version, as it holds the database's
    // own writes (a failing row names the version and the state).
    void scriptWritesInEveryVersion()
    {
        QVERIFY(installScripts());
        ConversionTableSet* javaToJava = fx->targets(EDITION_JAVA, EDITION_JAVA, 3837);
        ConversionTableSet* javaToBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        QVERIFY(javaToJava && javaToBedrock);
        const auto blocksOf = [](ConversionTableSet* t) {
            return static_cast<ConversionTable*>(t->tables.at(0).value("blocks"));
        };
        // The Bedrock plants: each Java plant with a pot, as the Java to
        // Bedrock table writes it ("age=0,stage=0": a sapling's or a
        // cactus's first stage; azaleas' pots are named for their bushes).
        QVector<QPair<QByteArray, QByteArray>> plants;
        QStringList plantless;
        for (auto it = blocksOf(javaToJava)->entries.cbegin(); it != blocksOf(javaToJava)->entries.cend(); ++it) {
            const QByteArray pot = LookupTable::stripGameNamespace(it.key());
            if (!pot.startsWith("potted_"))
                continue;
            QByteArray plant = pot.mid(7);
            if (plant.endsWith("azalea_bush"))
                plant.chop(5);
            BlockState s = BlockState::fromNameStates("minecraft:" + plant,
                                                      "age=0,stage=0,leaves=none,hanging=false,waterlogged=false");
            s.version = 3837;
            const ConversionTable::ConversionEntry* e = blocksOf(javaToBedrock)->find(s, 255);
            if (!e)
                plantless << QString::fromUtf8(plant);
            else
                plants.append({e->outId, e->outMeta});
        }
        QVERIFY2(plantless.isEmpty(), qPrintable(plantless.join(", ")));
        QVERIFY(plants.size() > 30);
        // The plants of Java 1.12's pots, by number and data.
        QVector<QPair<int, int>> numbered {{31, 2}, {32, 0}, {37, 0}, {39, 0}, {40, 0}, {81, 0}};
        for (int d = 0; d < 6; ++d)
            numbered.append({6, d});
        for (int d = 0; d < 9; ++d)
            numbered.append({38, d});

        QStringList rows;
        const int y = 70;
        for (int edition : {int(EDITION_JAVA), int(EDITION_BEDROCK), int(EDITION_X360)}) {
            for (const QString& name : versionNames(edition)) {
                const VersionInfo out = versionInfoFromName(edition, name);
                const auto row = [&](const QByteArray& value) {
                    rows << QStringLiteral("%1\t%2\t%3\tblock\t%4").arg(edition).arg(out.version).arg(name)
                                .arg(QString::fromUtf8(value));
                };
                for (int input : {int(EDITION_BEDROCK), int(EDITION_JAVA)}) {
                    const int versionIn = input == EDITION_BEDROCK ? 20080000 : 1343;
                    ConversionTableSet* tables = fx->targets(input, edition, out.version);
                    QVERIFY2(tables, qPrintable(name));
                    MapChunk in, output;
                    // The output's own pot and heads, as the blocks table
                    // writes them, for the scripts to rename.
                    const auto place = [&](int x, int z, const QByteArray& block, const QByteArray& states) {
                        BlockState s = BlockState::fromNameStates(block, states);
                        if (input == EDITION_JAVA)
                            s = BlockState::fromName(block, quint8(states.toInt()));
                        s.version = versionIn;
                        const ConversionTable::ConversionEntry* e = blocksOf(tables)->find(s, 255);
                        if (e && e->outState)
                            output.setBlock(x, z, y, *e->outState);
                    };
                    auto* list = new TagList("TileEntities");
                    int x = 0;
                    const auto at = [&](TagCompound* c, const char* id) {
                        c->addChild(new TagString("id", id));
                        c->addChild(new TagInt("x", x % 16));
                        c->addChild(new TagInt("y", y));
                        c->addChild(new TagInt("z", x / 16));
                        list->addChild(c);
                        ++x;
                    };
                    if (input == EDITION_BEDROCK) {
                        for (const auto& p : plants) {
                            place(x % 16, x / 16, "minecraft:flower_pot", "1_update_bit=0");
                            TagCompound* plant = compound({new TagString("name", "minecraft:" + p.first),
                                                           new TagInt("version", 18163713)},
                                                          "PlantBlock");
                            auto* states = new TagCompound("states");
                            for (const QByteArray& part : p.second.split(',')) {
                                const int eq = part.indexOf('=');
                                if (part.size() < 3 || eq < 0)
                                    continue;
                                const QByteArray key = part.mid(2, eq - 2), value = part.mid(eq + 1);
                                if (part.at(0) == '8')
                                    states->addChild(new TagString(key, value));
                                else if (part.at(0) == '3')
                                    states->addChild(new TagInt(key, value.toInt()));
                                else
                                    states->addChild(new TagByte(key, qint8(value.toInt())));
                            }
                            plant->addChild(states);
                            at(compound({plant}), "FlowerPot");
                        }
                        for (int type = 0; type <= 6; ++type) {
                            for (const char* facing : {"3_facing_direction=1", "3_facing_direction=2"}) {
                                place(x % 16, x / 16, "minecraft:skull", facing);
                                at(compound({new TagByte("SkullType", qint8(type)), new TagFloat("Rotation", 90.0f)}),
                                   "Skull");
                            }
                        }
                    } else {
                        for (const auto& p : numbered) {
                            place(x % 16, x / 16, "140", "0");
                            at(compound({new TagInt("Item", p.first), new TagInt("Data", p.second)}),
                               "minecraft:flower_pot");
                        }
                    }
                    // Every pot and head has its output block to rename.
                    if (edition == EDITION_JAVA && out.version >= 1451)
                        QVERIFY2(output.blocks.size() == x, qPrintable(name));
                    ConversionContext cc = contextOf(input, versionIn, edition, out.version);
                    cc.blockVersionOut = out.blockStateVersion;
                    std::unique_ptr<TagCompound> result =
                        convertChunk(compound({list}), cc, tables, &in, &output);
                    QVERIFY2(result, qPrintable(name));
                    if (edition == EDITION_JAVA && out.version >= 1451) {
                        for (const BlockState* b : qAsConst(output.blocks)) {
                            row(b->name + '[' + b->data + ']');
                            // The latest version has a pot for every plant.
                            if (name.contains(QLatin1String("Latest")))
                                QVERIFY2(b->name != "flower_pot", qPrintable(name + ": a plant lost its pot"));
                        }
                        continue;
                    }
                    for (TagCompound* be : entries(result.get(), "TileEntities")) {
                        if (TagCompound* plant = childCompound(be, "PlantBlock")) {
                            QStringList typed;
                            if (TagCompound* st = childCompound(plant, "states")) {
                                for (const QSharedPointer<Tag>& t : st->children) {
                                    const char type = t->type == Tag::STRING ? '8' : t->type == Tag::INT ? '3' : '1';
                                    typed << QStringLiteral("%1_%2=%3").arg(type).arg(QString::fromUtf8(t->name))
                                                 .arg(t->type == Tag::STRING
                                                          ? QString::fromUtf8(static_cast<TagString*>(t.data())->value)
                                                          : QString::number(num(st, t->name.constData())));
                                }
                            } else {
                                typed << QString::number(num(plant, "val"));
                            }
                            row(LookupTable::stripGameNamespace(str(plant, "name")) + '[' + typed.join(',').toUtf8()
                                + ']');
                        } else if (num(be, "Item") > 0) {
                            row(QByteArray::number(num(be, "Item")) + '[' + QByteArray::number(num(be, "Data")) + ']');
                        }
                    }
                }
            }
        }
        rows.removeDuplicates();
        const QString file = QDir(fx->scriptsDir).filePath(QStringLiteral("../script-writes.txt"));
        QVERIFY(vxltest::writeFile(file, rows.join('\n').toUtf8() + '\n'));
        const auto checked = pyoracle::run("import runpy, sys\nsys.argv = sys.argv[1:]\n"
                                           "runpy.run_path(sys.argv[0], run_name='__main__')\n",
                                           {QStringLiteral(VXL_SOURCE_DIR "/tests/conversion/versionlists.py"),
                                            QStringLiteral("--rows"), file,
                                            QStringLiteral(VXL_BLOCKDATA_DIR ".tgz")},
                                           600000);
        if (checked.out.contains("is absent"))
            QSKIP("the open data package is absent: run scripts/setup.sh");
        qInfo().noquote() << rows.size() << "written values; the check:" << checked.out.trimmed().split('\n').last();
        QByteArrayList missing;
        for (const QByteArray& line : checked.out.split('\n')) {
            if (line.startsWith("MISSING"))
                missing << line;
        }
        for (const QByteArray& line : qAsConst(missing))
            qInfo().noquote() << line;
        QVERIFY2(missing.isEmpty(), missing.join('\n').constData());
        QVERIFY2(checked.ok, (checked.out + checked.err).constData());
        QVERIFY2(checked.out.contains(" 0 missing"), checked.out.constData());
    }

    void sameEditionKeepsFields()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toJava = fx->targets(EDITION_JAVA, EDITION_JAVA, 3120);
        auto* hive = compound({new TagString("id", "minecraft:beehive"), new TagInt("x", 1), new TagInt("y", 64),
                               new TagInt("z", 2), list("bees", {compound({new TagInt("min_ticks_in_hive", 600)})})});
        auto* modded = compound({new TagString("id", "othermod:widget"), new TagInt("x", 3), new TagInt("y", 64),
                                 new TagInt("z", 4), new TagString("setting", "on")});
        auto* chest = compound({new TagString("id", "minecraft:chest"), new TagInt("x", 5), new TagInt("y", 64),
                                new TagInt("z", 6),
                                list("Items", {compound({new TagString("id", "minecraft:stone"), new TagInt("count", 9),
                                                         new TagByte("Slot", 4)})})});
        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 0;
        cc.versionIn = 3837;
        cc.versionOut = 3120;
        cc.xOffset = 1;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("block_entities", {hive, modded, chest})}), cc, toJava);
        QVERIFY(out);
        QVERIFY(!log.contains("WARNING-"));
        const QList<TagCompound*> written = entries(out.get(), "TileEntities");
        QCOMPARE(written.size(), 3);
        QHash<QByteArray, TagCompound*> byId;
        for (TagCompound* be : written)
            byId.insert(str(be, "id"), be);
        QCOMPARE(entries(byId.value("minecraft:beehive"), "bees").size(), 1);
        QCOMPARE(num(byId.value("minecraft:beehive"), "x"), 1 - 16);
        QCOMPARE(str(byId.value("othermod:widget"), "setting"), QByteArray("on"));
        QCOMPARE(num(byId.value("othermod:widget"), "x"), 3 - 16);
        TagCompound* item = entries(byId.value("minecraft:chest"), "Items").value(0);
        QCOMPARE(num(item, "Count"), 9);
        QCOMPARE(num(item, "count"), -999);
        QCOMPARE(num(item, "Slot"), 4);

        // Items of one layout are copied whole, components the scripts do
        // not model included.
        auto* loreItem = compound({new TagString("id", "minecraft:stick"), new TagInt("count", 1), new TagByte("Slot", 0),
                                   compound({list("minecraft:lore", {new TagString("", "{\"text\":\"old\"}")})},
                                            "components")});
        auto* barrel = compound({new TagString("id", "minecraft:barrel"), new TagInt("x", 5), new TagInt("y", 64),
                                 new TagInt("z", 6), list("Items", {loreItem})});
        cc.versionOut = 3837;
        std::unique_ptr<TagCompound> same = convertChunk(compound({list("block_entities", {barrel})}), cc, toJava);
        QVERIFY(same);
        TagCompound* kept = entries(entries(same.get(), "TileEntities").value(0), "Items").value(0);
        QVERIFY(childList(childCompound(kept, "components"), "minecraft:lore"));
        QCOMPARE(childList(childCompound(kept, "components"), "minecraft:lore")->childCount, 1);
    }

    // The built-in scripts declare that chunks without block entities and
    // entities need no call: what the converter makes for such a chunk in
    // place of the call is what the call gives, for every pair of editions
    // and each way the input handlers name their lists.
    void emptyChunksAsTheScriptsGiveThem_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<QByteArrayList>("lists");

        const QByteArrayList javaNew {"block_entities", "entities"};
        const QByteArrayList level {"TileEntities", "Entities"};
        QTest::newRow("java 1.20.5 to bedrock") << 0 << 3837 << 1 << 20080000 << javaNew;
        QTest::newRow("java 1.20.5 to bedrock, no entity list") << 0 << 3837 << 1 << 20080000
                                                                << QByteArrayList {"block_entities"};
        QTest::newRow("java 1.20.5 to 1.19.4") << 0 << 3837 << 0 << 3337 << javaNew;
        QTest::newRow("java 1.12.2 to bedrock") << 0 << 1343 << 1 << 20080000 << level;
        QTest::newRow("java 1.12.2 to bedrock, only entities") << 0 << 1343 << 1 << 20080000
                                                               << QByteArrayList {"Entities"};
        QTest::newRow("bedrock to java 1.20.5") << 1 << 20080000 << 0 << 3837 << level;
        QTest::newRow("bedrock to bedrock") << 1 << 20080000 << 1 << 20080000 << level;
        QTest::newRow("bedrock to console") << 1 << 20080000 << 2 << 1343 << level;
    }
    void emptyChunksAsTheScriptsGiveThem()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(QByteArrayList, lists);

        QVERIFY(installScripts());
        const auto makeInput = [&lists] {
            auto* in = new TagCompound("");
            for (const QByteArray& name : lists)
                in->addChild(new TagList(name));
            return in;
        };
        // A tree as text: names, types, list types and children in order.
        std::function<QByteArray(const Tag*)> text = [&text](const Tag* t) {
            QByteArray out = t->name + ':' + QByteArray::number(int(t->type));
            if (t->type == Tag::LIST)
                out += '/' + QByteArray::number(int(static_cast<const TagList*>(t)->listType));
            if (t->type == Tag::LIST || t->type == Tag::COMPOUND) {
                out += '{';
                for (const QSharedPointer<Tag>& c : static_cast<const TagContainer*>(t)->children)
                    out += text(c.data()) + ';';
                out += '}';
            }
            return out;
        };

        ConversionContext cc;
        cc.editionIn = editionIn;
        cc.versionIn = versionIn;
        cc.editionOut = editionOut;
        cc.versionOut = versionOut;
        cc.entities = true;
        cc.tileEntities = true;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> called = convertChunk(makeInput(), cc, nullptr);
        QVERIFY(called);
        QVERIFY(!log.contains("ERROR-"));

        std::unique_ptr<LuaScriptHost> host = fx->host(nullptr);
        QVERIFY(host && host->luaRuntime());
        QVERIFY(host->skipsEmptyChunks());
        ChunkConverter conv(nullptr, nullptr, ConversionOptions(), false);
        conv.context = host.get();
        conv.conversionContext = cc;
        const std::unique_ptr<TagCompound> input(makeInput());
        const std::unique_ptr<TagCompound> made(conv.resultWithoutScript(input.get()));
        QVERIFY(made);
        QCOMPARE(text(made.get()), text(called.get()));

        // A list with an element is the script's to convert.
        auto* busy = makeInput();
        static_cast<TagList*>(busy->child(0))->addChild(new TagCompound());
        const std::unique_ptr<TagCompound> full(busy);
        QVERIFY(!conv.resultWithoutScript(full.get()));
    }

    // level.dat both ways: the common fields, the offsets and overrides,
    // each edition's own fields, and other generators as default with a
    // warning.
    void levelBothWays()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        std::unique_ptr<LuaScriptHost> host = fx->host(toBedrock);
        QVERIFY(host && host->luaRuntime());
        auto* data = compound({new TagString("LevelName", "Home"), new TagInt("SpawnX", 100), new TagInt("SpawnY", 70),
                               new TagInt("SpawnZ", -40), new TagLong("Time", 123456), new TagLong("DayTime", 6000),
                               new TagByte("raining", 1), new TagInt("GameType", 1), new TagByte("Difficulty", 3),
                               new TagByte("hardcore", 0), new TagByte("allowCommands", 1),
                               compound({new TagString("keepInventory", "true"),
                                         new TagString("randomTickSpeed", "5"),
                                         new TagString("javaOnlyRule", "true")},
                                        "GameRules"),
                               compound({new TagLong("seed", -42),
                                         compound({compound({compound({new TagString("type", "minecraft:noise"),
                                                                       new TagString("settings", "minecraft:amplified")},
                                                                      "generator")},
                                                            "minecraft:overworld")},
                                                  "dimensions")},
                                        "WorldGenSettings")},
                              "Data");
        auto* root = compound({data});
        QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 1;
        cc.versionIn = 3837;
        cc.versionOut = 20080000;
        cc.xOffset = 1;
        cc.zOffset = -2;
        cc.difficulty = 1;
        vxltest::LogCapture log;
        Tag* result = nullptr;
        // The scripts read the clock through os.time(), the system's coarse
        // clock, which may still show the second before the one this precise
        // clock has just entered: the lower bound allows that second.
        const qint64 startedAt = QDateTime::currentSecsSinceEpoch() - 1;
        host->luaRuntime()->callFunction("ConvertLevel", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                         Q_ARG(Tag*, root));
        const qint64 endedAt = QDateTime::currentSecsSinceEpoch();
        QVERIFY(result && result->type == Tag::COMPOUND);
        std::unique_ptr<TagCompound> b(static_cast<TagCompound*>(result->clone()));
        // Last played: the time of the conversion, in seconds on this edition.
        QVERIFY2(num(b.get(), "LastPlayed") >= startedAt && num(b.get(), "LastPlayed") <= endedAt,
                 qPrintable(QString::number(num(b.get(), "LastPlayed"))));
        QCOMPARE(str(b.get(), "LevelName"), QByteArray("Home"));
        QCOMPARE(num(b.get(), "RandomSeed"), -42);
        QCOMPARE(num(b.get(), "SpawnX"), 100 - 16);
        QCOMPARE(num(b.get(), "SpawnY"), 70);
        QCOMPARE(num(b.get(), "SpawnZ"), -40 + 32);
        QCOMPARE(num(b.get(), "Time"), 6000);
        QCOMPARE(num(b.get(), "currentTick"), 123456);
        QCOMPARE(num(b.get(), "GameType"), 1);
        QCOMPARE(num(b.get(), "Difficulty"), 1);
        QCOMPARE(num(b.get(), "commandsEnabled"), 1);
        QCOMPARE(num(b.get(), "keepinventory"), 1);
        QCOMPARE(num(b.get(), "randomtickspeed"), 5);
        QCOMPARE(num(b.get(), "Generator"), 1);
        QCOMPARE(num(b.get(), "StorageVersion"), 10);
        QCOMPARE(num(b.get(), "WorldVersion"), 1); // a world made since 1.18
        QCOMPARE(num(b.get(), "NetworkVersion"), 671);
        QVERIFY(childList(b.get(), "lastOpenedWithVersion"));
        QCOMPARE(childList(b.get(), "MinimumCompatibleClientVersion")->childCount, 5);
        QVERIFY(childTag(b.get(), "rainLevel") && childTag(b.get(), "rainLevel")->type == Tag::FLOAT);
        QCOMPARE(static_cast<TagFloat*>(childTag(b.get(), "rainLevel"))->value, 1.0f);
        QCOMPARE(log.count("WARNING-The world generator"), 1);

        // And back to Java 1.20.5 (no offset): a flat world stays flat.
        // Bedrock's own rules have no Java counterpart and are named, but
        // its TNT drop decay, which Java has by its own name.
        auto* broot = static_cast<TagCompound*>(b->clone());
        broot->addChild(new TagByte("pvp", 0));
        broot->addChild(new TagByte("tntexplodes", 1));
        broot->addChild(new TagByte("showcoordinates", 1));
        broot->addChild(new TagByte("tntexplosiondropdecay", 1));
        broot->addChild(new TagInt("Generator", 2));
        for (int i = broot->childCount - 1; i >= 0; --i)
            if (broot->child(i)->name == "Generator" && i != broot->childCount - 1)
                broot->removeChild(i);
        QSharedPointer<LuaObject> keepB = LuaObject::sharedOf<LuaObject>(broot);
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837);
        std::unique_ptr<LuaScriptHost> host2 = fx->host(toJava);
        cc.editionIn = 1;
        cc.editionOut = 0;
        cc.versionIn = 20080000;
        cc.versionOut = 3837;
        cc.xOffset = cc.zOffset = 0;
        cc.difficulty = -1;
        cc.gamemode = 2;
        result = nullptr;
        const qint64 before = (QDateTime::currentMSecsSinceEpoch() / 1000 - 1) * 1000; // os.time(): see above
        host2->luaRuntime()->callFunction("ConvertLevel", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                          Q_ARG(Tag*, broot));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(result && result->type == Tag::COMPOUND);
        std::unique_ptr<TagCompound> j(static_cast<TagCompound*>(result->clone()));
        TagCompound* d = childCompound(j.get(), "Data");
        QVERIFY(d);
        QCOMPARE(num(d, "DataVersion"), 3837);
        QCOMPARE(str(childCompound(d, "Version"), "Name"), QByteArray("1.20.5"));
        QCOMPARE(str(d, "LevelName"), QByteArray("Home"));
        QCOMPARE(num(childCompound(d, "WorldGenSettings"), "seed"), -42);
        QCOMPARE(num(d, "SpawnX"), 100 - 16);
        QCOMPARE(num(d, "GameType"), 2);
        QCOMPARE(num(d, "Difficulty"), 1);
        QCOMPARE(num(d, "Time"), 123456);
        QCOMPARE(num(d, "DayTime"), 6000);
        QCOMPARE(num(d, "raining"), 1);
        // Last played: the time of the conversion, in milliseconds.
        QVERIFY2(num(d, "LastPlayed") >= before && num(d, "LastPlayed") <= after,
                 qPrintable(QString::number(num(d, "LastPlayed"))));
        QCOMPARE(str(childCompound(d, "GameRules"), "keepInventory"), QByteArray("true"));
        QCOMPARE(str(childCompound(d, "GameRules"), "randomTickSpeed"), QByteArray("5"));
        QCOMPARE(str(childCompound(d, "GameRules"), "tntExplosionDropDecay"), QByteArray("true"));
        QVERIFY(!childTag(childCompound(d, "GameRules"), "pvp"));
        QCOMPARE(log.count("WARNING-Game rules that Java does not have were not carried (they take Java's defaults): "
                           "pvp, showcoordinates, tntexplodes."),
                 1);
        TagCompound* gen = childCompound(childCompound(childCompound(childCompound(d, "WorldGenSettings"), "dimensions"),
                                                       "minecraft:overworld"),
                                         "generator");
        QCOMPARE(str(gen, "type"), QByteArray("minecraft:flat"));
    }

    // Bedrock from 1.18 marks the era of a world in its level.dat, as its
    // game writes it: 0 for a world made before 1.18 (land from y 0), 1 for
    // one made since (from y -64); a Bedrock world of the same floor keeps
    // its own mark, and versions before 1.18 have none.
    void bedrockWorldVersion_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("worldVersionIn"); // a Bedrock input's mark (-1: none)
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<int>("want"); // -999: not written
        QTest::newRow("Java 1.12.2 to 1.20.80") << 0 << 1343 << -1 << 20080000 << 0;
        QTest::newRow("Java 1.20.5 to 1.20.80") << 0 << 3837 << -1 << 20080000 << 1;
        QTest::newRow("Java 1.20.5 to 1.17.41") << 0 << 3837 << -1 << 17041001 << -999;
        QTest::newRow("Bedrock 1.16.221 to 1.20.80") << 1 << 16221001 << -1 << 20080000 << 0;
        QTest::newRow("Bedrock 1.18.30 of the older era") << 1 << 18030000 << 0 << 20080000 << 0;
        QTest::newRow("Bedrock 1.19.20 made since") << 1 << 19020000 << 1 << 20080000 << 1;
    }

    void bedrockWorldVersion()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, worldVersionIn);
        QFETCH(int, versionOut);
        QFETCH(int, want);
        QVERIFY(installScripts());
        ConversionTableSet* tables =
            fx->targets(editionIn == 1 ? EDITION_BEDROCK : EDITION_JAVA, EDITION_BEDROCK, versionOut);
        std::unique_ptr<LuaScriptHost> host = fx->host(tables);
        QVERIFY(host && host->luaRuntime());
        TagCompound* root = nullptr;
        if (editionIn == 1) {
            root = compound({new TagString("LevelName", "Home"), new TagInt("Generator", 1)});
            if (worldVersionIn >= 0)
                root->addChild(new TagInt("WorldVersion", worldVersionIn));
        } else {
            root = compound({compound({new TagString("LevelName", "Home"), new TagInt("DataVersion", versionIn),
                                       new TagString("generatorName", "default")},
                                      "Data")});
        }
        QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
        Tag* result = nullptr;
        host->luaRuntime()->callFunction("ConvertLevel", Q_RETURN_ARG(Tag*, result),
                                         Q_ARG(ConversionContext, contextOf(editionIn, versionIn, 1, versionOut)),
                                         Q_ARG(Tag*, root));
        QVERIFY(result && result->type == Tag::COMPOUND);
        QCOMPARE(num(static_cast<TagCompound*>(result), "WorldVersion"), qint64(want));
    }

    // A console world holds only the 54 by 54 chunks around its origin: the
    // spawn moves with the chunks and, when it still lies beyond them, is
    // brought to the nearest block inside (with a warning), so that the
    // player does not start in the void.
    void consoleSpawnInsideArea_data()
    {
        QTest::addColumn<int>("spawnX");
        QTest::addColumn<int>("spawnZ");
        QTest::addColumn<int>("offsetX");
        QTest::addColumn<int>("offsetZ");
        QTest::addColumn<int>("wantX");
        QTest::addColumn<int>("wantZ");
        QTest::addColumn<bool>("warned");
        QTest::newRow("inside, moved") << 100 << -40 << 1 << -2 << 84 << -8 << false;
        QTest::newRow("west of the area, default centre") << -1288 << 50 << 0 << 0 << -432 << 50 << true;
        QTest::newRow("last block inside") << 431 << -432 << 0 << 0 << 431 << -432 << false;
        QTest::newRow("one past each edge") << 432 << -433 << 0 << 0 << 431 << -432 << true;
        QTest::newRow("centred on the spawn's chunk") << -1288 << 50 << -81 << 3 << 8 << 2 << false;
        QTest::newRow("far beyond both") << 5000000 << -9000000 << 2 << 2 << 431 << -432 << true;
    }

    void consoleSpawnInsideArea()
    {
        QFETCH(int, spawnX);
        QFETCH(int, spawnZ);
        QFETCH(int, offsetX);
        QFETCH(int, offsetZ);
        QFETCH(int, wantX);
        QFETCH(int, wantZ);
        QFETCH(bool, warned);
        QVERIFY(installScripts());
        ConversionTableSet* toConsole = fx->targets(EDITION_JAVA, EDITION_X360, 12);
        QVERIFY(toConsole);
        std::unique_ptr<LuaScriptHost> host = fx->host(toConsole);
        QVERIFY(host && host->luaRuntime());
        auto* root = compound({compound({new TagString("LevelName", "Far"), new TagInt("SpawnX", spawnX),
                                         new TagInt("SpawnY", 70), new TagInt("SpawnZ", spawnZ)},
                                        "Data")});
        QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
        ConversionContext cc = contextOf(0, 3837, 2, 12);
        cc.xOffset = offsetX;
        cc.zOffset = offsetZ;
        vxltest::LogCapture log;
        Tag* result = nullptr;
        host->luaRuntime()->callFunction("ConvertLevel", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                         Q_ARG(Tag*, root));
        QVERIFY(result && result->type == Tag::COMPOUND);
        std::unique_ptr<TagCompound> out(static_cast<TagCompound*>(result->clone()));
        TagCompound* d = childCompound(out.get(), "Data");
        QVERIFY(d);
        QCOMPARE(num(d, "SpawnX"), qint64(wantX));
        QCOMPARE(num(d, "SpawnY"), qint64(70));
        QCOMPARE(num(d, "SpawnZ"), qint64(wantZ));
        QCOMPARE(log.count("WARNING-The spawn point"), warned ? 1 : 0);
    }

    // Whole worlds there and back through the real ConverterWorker: level.dat
    // reads back with the same name, seed, moved spawn and game type; every
    // block entity of the input (but the kinds that cannot survive a trip,
    // listed below with why) is at its moved position with the same kind,
    // container contents, sign text and bed or banner colour.
    // A chunk with the kinds the real worlds lack, to Bedrock (moved) and
    // back: ids, positions, names, variants, equipment, trades and
    // contents survive; unknown and damaged entities cost only themselves.
    void entitiesBothWays()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837);
        QVERIFY(toBedrock && toJava);

        TagCompound* trades = compound(
            {list("Recipes",
                  {compound({javaItem("minecraft:emerald", 5, -1), javaItem("minecraft:bookshelf", 1, -1),
                             new TagInt("maxUses", 12), new TagInt("uses", 3)}),
                   compound({javaItem("minecraft:paper", 24, -1), javaItem("minecraft:book", 1, -1),
                             javaItem("minecraft:emerald", 1, -1), new TagInt("maxUses", 16)})})},
            "Offers");
        // The items of a trade are named buy, buyB and sell.
        TagList* recipes = childList(trades, "Recipes");
        static_cast<TagCompound*>(recipes->child(0))->child(0)->name = "buy";
        static_cast<TagCompound*>(recipes->child(0))->child(1)->name = "sell";
        static_cast<TagCompound*>(recipes->child(1))->child(0)->name = "buy";
        static_cast<TagCompound*>(recipes->child(1))->child(1)->name = "buyB";
        static_cast<TagCompound*>(recipes->child(1))->child(2)->name = "sell";
        TagCompound* villager = javaEntity(
            "minecraft:villager", 10.5, 70, 12.5,
            {new TagString("CustomName", "{\"text\":\"Bob\"}"), new TagFloat("Health", 18.0f),
             list("Tags", {new TagString("", "trader")}), new TagInt("Age", 0),
             compound({new TagString("profession", "minecraft:librarian"), new TagInt("level", 3),
                       new TagString("type", "minecraft:taiga")},
                      "VillagerData"),
             trades});
        TagCompound* wolf = javaEntity("minecraft:wolf", 11.5, 70, 12.5,
                                       {uuid("Owner", {1, 2, 3, 4}), new TagByte("CollarColor", 11),
                                        new TagByte("Sitting", 1), new TagInt("Age", -24000),
                                        new TagFloat("Health", 8.0f)});
        TagCompound* horse = javaEntity("minecraft:horse", 12.5, 70, 12.5,
                                        {new TagInt("Variant", 3 | (2 << 8)), new TagByte("Tame", 1),
                                         uuid("Owner", {1, 2, 3, 4}),
                                         javaItem("minecraft:saddle", 1), javaItem("minecraft:diamond_horse_armor", 1)});
        horse->child(horse->childCount - 2)->name = "SaddleItem";
        horse->child(horse->childCount - 1)->name = "body_armor_item";
        TagCompound* stand = javaEntity(
            "minecraft:armor_stand", 13.5, 70, 12.5,
            {list("ArmorItems", {javaItem("minecraft:iron_boots", 1), new TagCompound(), new TagCompound(),
                                 javaItem("minecraft:golden_helmet", 1)}),
             list("HandItems", {javaItem("minecraft:diamond_sword", 1), new TagCompound()}),
             new TagByte("ShowArms", 1), new TagByte("Invisible", 0)});
        TagCompound* painting = javaEntity("minecraft:painting", 3.5, 71.5, 4.96875,
                                           {new TagString("variant", "minecraft:skull_and_roses"),
                                            new TagByte("facing", 2), new TagInt("TileX", 3), new TagInt("TileY", 71),
                                            new TagInt("TileZ", 4)});
        TagCompound* cart = javaEntity("minecraft:chest_minecart", 14.5, 70, 12.5,
                                       {list("Items", {javaItem("minecraft:torch", 16, 0),
                                                       javaItem("minecraft:apple", 3, 5)})});
        TagCompound* sheep = javaEntity("minecraft:sheep", 15.5, 70, 12.5,
                                        {new TagByte("Color", 14), new TagByte("Sheared", 1),
                                         new TagByte("NoGravity", 1), new TagByte("Silent", 1)});
        TagCompound* item = javaEntity("minecraft:item", 1.25, 65.0, 2.75,
                                       {javaItem("minecraft:diamond", 2), new TagShort("Age", 100)});
        item->child(item->childCount - 2)->name = "Item";
        TagCompound* frame = javaEntity("minecraft:item_frame", 5.5, 70.5, 5.03,
                                        {new TagInt("TileX", 5), new TagInt("TileY", 70), new TagInt("TileZ", 5),
                                         new TagByte("Facing", 3)});
        TagCompound* damaged = compound({new TagString("id", "minecraft:cow"), new TagInt("Pos", 3)});
        TagCompound* traderOffer = compound({javaItem("minecraft:emerald", 2, -1), javaItem("minecraft:blue_ice", 1, -1),
                                             new TagInt("maxUses", 6), new TagInt("uses", 1)});
        traderOffer->child(0)->name = "buy";
        traderOffer->child(1)->name = "sell";
        TagCompound* trader = javaEntity("minecraft:wandering_trader", 16.5, 70, 12.5,
                                         {compound({list("Recipes", {traderOffer})}, "Offers")});
        auto* in = compound({new TagList("TileEntities"),
                             list("entities", {villager, wolf, horse, stand, painting, cart, sheep, item, frame, trader,
                                               javaEntity("minecraft:marker", 1, 1, 1),
                                               javaEntity("minecraft:marker", 2, 1, 1),
                                               javaEntity("minecraft:block_display", 3, 1, 1),
                                               javaEntity("othermod:thing", 4, 1, 1), damaged})});

        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 1;
        cc.versionIn = 3837;
        cc.versionOut = 20080000;
        cc.entities = true;
        cc.xOffset = 2;
        cc.zOffset = 1;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> bedrock = convertChunk(in, cc, toBedrock);
        QVERIFY(bedrock);
        for (const char* kind : {"minecraft:marker", "minecraft:block_display", "othermod:thing",
                                 "minecraft:cow (damaged)"})
            QCOMPARE(log.count(QStringLiteral("WARNING-Entities of the kind \"%1\" cannot be converted").arg(kind)), 1);
        QVERIFY(!log.contains("item_frame\" cannot"));

        const auto b = byKind(bedrock.get());
        QCOMPARE(b.size(), 9);
        QCOMPARE(QSet<QByteArray>(b.keyBegin(), b.keyEnd()),
                 (QSet<QByteArray>{"minecraft:villager_v2", "minecraft:wolf", "minecraft:horse",
                                   "minecraft:armor_stand", "minecraft:painting", "minecraft:chest_minecart",
                                   "minecraft:sheep", "minecraft:item", "minecraft:wandering_trader"}));
        // The frame became a block entity, not an actor.
        QCOMPARE(str(entries(bedrock.get(), "TileEntities").value(0), "id"), QByteArray("ItemFrame"));
        QSet<qint64> ids;
        for (TagCompound* e : entries(bedrock.get(), "Entities")) {
            const qint64 id = num(e, "UniqueID");
            ids.insert(id);
            QByteArray key(8, '\0');
            qToBigEndian<qint64>(id, key.data());
            QCOMPARE(str(childCompound(childCompound(e, "internalComponents"), "EntityStorageKeyComponent"),
                         "StorageKey"),
                     key);
            QCOMPARE(childList(e, "Pos")->child(0)->type, Tag::FLOAT);
        }
        QCOMPARE(ids.size(), 9);

        TagCompound* bv = b.value("minecraft:villager_v2");
        QCOMPARE(coord(bv, 0), 10.5 - 32);
        QCOMPARE(coord(bv, 1), 70.0);
        QCOMPARE(coord(bv, 2), 12.5 - 16);
        QCOMPARE(str(bv, "CustomName"), QByteArray("Bob"));
        QCOMPARE(num(bv, "Variant"), 5);     // librarian
        QCOMPARE(num(bv, "MarkVariant"), 6); // taiga
        QCOMPARE(num(bv, "TradeTier"), 2);
        const QList<TagCompound*> bTrades = entries(childCompound(bv, "Offers"), "Recipes");
        QCOMPARE(bTrades.size(), 2);
        QCOMPARE(str(childCompound(bTrades.at(0), "buyA"), "Name"), QByteArray("minecraft:emerald"));
        QCOMPARE(num(bTrades.at(0), "buyCountA"), 5);
        QCOMPARE(num(bTrades.at(0), "uses"), 3);
        QCOMPARE(str(childCompound(bTrades.at(1), "buyB"), "Name"), QByteArray("minecraft:book"));
        QCOMPARE(str(childCompound(bTrades.at(1), "sell"), "Name"), QByteArray("minecraft:emerald"));
        QCOMPARE(static_cast<TagString*>(childList(bv, "Tags")->child(0))->value, QByteArray("trader"));
        TagCompound* health = entries(bv, "Attributes").value(0);
        QCOMPARE(str(health, "Name"), QByteArray("minecraft:health"));
        QCOMPARE(static_cast<TagFloat*>(childTag(health, "Current"))->value, 18.0f);

        TagCompound* bw = b.value("minecraft:wolf");
        QCOMPARE(num(bw, "Color"), 11);
        QCOMPARE(num(bw, "IsTamed"), 1);
        QCOMPARE(num(bw, "IsBaby"), 1);
        QCOMPARE(num(bw, "OwnerNew"), (qint64(3) << 32) | 4);
        QCOMPARE(num(bw, "Sitting"), 1);
        TagCompound* bh = b.value("minecraft:horse");
        QCOMPARE(num(bh, "Variant"), 3);
        QCOMPARE(num(bh, "MarkVariant"), 2);
        QCOMPARE(num(bh, "Saddled"), 1);
        QHash<qint64, QByteArray> horseSlots;
        for (TagCompound* it : entries(bh, "ChestItems"))
            horseSlots.insert(num(it, "Slot"), str(it, "Name"));
        QCOMPARE(horseSlots.value(0), QByteArray("minecraft:saddle"));
        QCOMPARE(horseSlots.value(1), QByteArray("minecraft:diamond_horse_armor"));
        TagCompound* bs = b.value("minecraft:armor_stand");
        const QList<TagCompound*> bArmor = entries(bs, "Armor");
        QCOMPARE(bArmor.size(), 4);
        QCOMPARE(str(bArmor.at(0), "Name"), QByteArray("minecraft:golden_helmet"));
        QCOMPARE(str(bArmor.at(3), "Name"), QByteArray("minecraft:iron_boots"));
        QCOMPARE(str(entries(bs, "Mainhand").value(0), "Name"), QByteArray("minecraft:diamond_sword"));
        TagCompound* bp = b.value("minecraft:painting");
        QCOMPARE(str(bp, "Motif"), QByteArray("SkullAndRoses"));
        QCOMPARE(num(bp, "Direction"), 2);
        const QList<TagCompound*> cartItems = entries(b.value("minecraft:chest_minecart"), "ChestItems");
        QCOMPARE(cartItems.size(), 2);
        QCOMPARE(num(cartItems.at(1), "Slot"), 5);
        QCOMPARE(str(cartItems.at(1), "Name"), QByteArray("minecraft:apple"));
        QCOMPARE(num(cartItems.at(1), "Count"), 3);
        TagCompound* bsh = b.value("minecraft:sheep");
        QCOMPARE(num(bsh, "Color"), 14);
        QCOMPARE(num(bsh, "Sheared"), 1);
        QCOMPARE(num(bsh, "NoGravity"), 1);
        QCOMPARE(num(bsh, "Silent"), 1);
        TagCompound* bi = b.value("minecraft:item");
        QCOMPARE(str(childCompound(bi, "Item"), "Name"), QByteArray("minecraft:diamond"));
        QCOMPARE(num(childCompound(bi, "Item"), "Count"), 2);
        QCOMPARE(num(bi, "Age"), 100);
        const QList<TagCompound*> bOffers = entries(childCompound(b.value("minecraft:wandering_trader"), "Offers"), "Recipes");
        QCOMPARE(bOffers.size(), 1);
        QCOMPARE(str(childCompound(bOffers.at(0), "sell"), "Name"), QByteArray("minecraft:blue_ice"));
        QCOMPARE(num(bOffers.at(0), "buyCountA"), 2);
        QCOMPARE(num(bOffers.at(0), "maxUses"), 6);

        // And back, without an offset: Java's own layout again.
        auto* back = new TagCompound("");
        auto* actors = new TagList("Entities");
        for (TagCompound* e : entries(bedrock.get(), "Entities"))
            actors->addChild(e->clone());
        back->addChild(actors);
        cc.editionIn = 1;
        cc.editionOut = 0;
        cc.versionIn = 20080000;
        cc.versionOut = 3837;
        cc.xOffset = cc.zOffset = 0;
        std::unique_ptr<TagCompound> java = convertChunk(back, cc, toJava);
        QVERIFY(java);
        const auto j = byKind(java.get());
        QCOMPARE(QSet<QByteArray>(j.keyBegin(), j.keyEnd()),
                 (QSet<QByteArray>{"minecraft:villager", "minecraft:wolf", "minecraft:horse", "minecraft:armor_stand",
                                   "minecraft:painting", "minecraft:chest_minecart", "minecraft:sheep",
                                   "minecraft:item", "minecraft:wandering_trader"}));
        QSet<QByteArray> uuids;
        for (TagCompound* e : entries(java.get(), "Entities")) {
            auto* u = static_cast<TagIntArray*>(childTag(e, "UUID"));
            QVERIFY(u && u->type == Tag::INT_ARRAY && u->data.size() == 16);
            uuids.insert(u->data);
        }
        QCOMPARE(uuids.size(), 9);
        TagCompound* jv = j.value("minecraft:villager");
        QCOMPARE(coord(jv, 0), 10.5 - 32);
        QCOMPARE(childList(jv, "Pos")->child(0)->type, Tag::DOUBLE);
        QCOMPARE(plainOf(str(jv, "CustomName")), QString("Bob"));
        TagCompound* data = childCompound(jv, "VillagerData");
        QCOMPARE(str(data, "profession"), QByteArray("minecraft:librarian"));
        QCOMPARE(num(data, "level"), 3);
        QCOMPARE(str(data, "type"), QByteArray("minecraft:taiga"));
        const QList<TagCompound*> jTrades = entries(childCompound(jv, "Offers"), "Recipes");
        QCOMPARE(jTrades.size(), 2);
        QCOMPARE(str(childCompound(jTrades.at(0), "buy"), "id"), QByteArray("minecraft:emerald"));
        QCOMPARE(num(childCompound(jTrades.at(0), "buy"), "count"), 5);
        QCOMPARE(str(childCompound(jTrades.at(0), "sell"), "id"), QByteArray("minecraft:bookshelf"));
        QCOMPARE(str(childCompound(jTrades.at(1), "buyB"), "id"), QByteArray("minecraft:book"));
        QCOMPARE(num(jTrades.at(0), "uses"), 3);
        QCOMPARE(static_cast<TagFloat*>(childTag(jv, "Health"))->value, 18.0f);
        TagCompound* jw = j.value("minecraft:wolf");
        QCOMPARE(num(jw, "CollarColor"), 11);
        QVERIFY(num(jw, "Age") < 0);
        auto* owner = static_cast<TagIntArray*>(childTag(jw, "Owner"));
        QVERIFY(owner && owner->type == Tag::INT_ARRAY);
        QCOMPARE(owner->getUInt(8), 3u);
        QCOMPARE(owner->getUInt(12), 4u);
        TagCompound* jh = j.value("minecraft:horse");
        QCOMPARE(num(jh, "Variant"), 3 | (2 << 8));
        QCOMPARE(str(childCompound(jh, "SaddleItem"), "id"), QByteArray("minecraft:saddle"));
        QCOMPARE(str(childCompound(jh, "body_armor_item"), "id"), QByteArray("minecraft:diamond_horse_armor"));
        TagCompound* js = j.value("minecraft:armor_stand");
        const QList<TagCompound*> jArmor = entries(js, "ArmorItems");
        QCOMPARE(jArmor.size(), 4);
        QCOMPARE(str(jArmor.at(0), "id"), QByteArray("minecraft:iron_boots"));
        QCOMPARE(str(jArmor.at(3), "id"), QByteArray("minecraft:golden_helmet"));
        QCOMPARE(str(entries(js, "HandItems").value(0), "id"), QByteArray("minecraft:diamond_sword"));
        TagCompound* jp = j.value("minecraft:painting");
        QCOMPARE(str(jp, "variant"), QByteArray("minecraft:skull_and_roses"));
        QCOMPARE(num(jp, "facing"), 2);
        QCOMPARE(QList<qint64>({num(jp, "TileX"), num(jp, "TileY"), num(jp, "TileZ")}),
                 (QList<qint64>{3 - 32, 71, 4 - 16}));
        const QList<TagCompound*> jCart = entries(j.value("minecraft:chest_minecart"), "Items");
        QCOMPARE(jCart.size(), 2);
        QCOMPARE(str(jCart.at(0), "id"), QByteArray("minecraft:torch"));
        QCOMPARE(num(jCart.at(0), "count"), 16);
        QCOMPARE(num(jCart.at(1), "Slot"), 5);
        TagCompound* jsh = j.value("minecraft:sheep");
        QCOMPARE(num(jsh, "Color"), 14);
        QCOMPARE(num(jsh, "Sheared"), 1);
        QCOMPARE(str(childCompound(j.value("minecraft:item"), "Item"), "id"), QByteArray("minecraft:diamond"));
        TagCompound* jt = j.value("minecraft:wandering_trader");
        QVERIFY(!childCompound(jt, "VillagerData"));
        const QList<TagCompound*> jOffers = entries(childCompound(jt, "Offers"), "Recipes");
        QCOMPARE(jOffers.size(), 1);
        QCOMPARE(str(childCompound(jOffers.at(0), "buy"), "id"), QByteArray("minecraft:emerald"));
        QCOMPARE(num(childCompound(jOffers.at(0), "buy"), "count"), 2);
        QCOMPARE(str(childCompound(jOffers.at(0), "sell"), "id"), QByteArray("minecraft:blue_ice"));
        QCOMPARE(num(jOffers.at(0), "uses"), 1);
    }

    // Variants of one field each: Java -> Bedrock -> Java gives the value
    // back, and Bedrock holds its own encoding of it.
    void mobVariants_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("javaField");
        QTest::addColumn<QVariant>("javaValue");
        QTest::addColumn<QString>("bedrockKind");
        QTest::addColumn<QString>("bedrockField");
        QTest::addColumn<int>("bedrockValue");
        QTest::newRow("cat jellie") << "cat" << "variant" << QVariant("minecraft:jellie") << "cat" << "Variant" << 10;
        QTest::newRow("cat tuxedo") << "cat" << "variant" << QVariant("minecraft:black") << "cat" << "Variant" << 1;
        QTest::newRow("cat all black") << "cat" << "variant" << QVariant("minecraft:all_black") << "cat" << "Variant" << 9;
        QTest::newRow("snow fox") << "fox" << "Type" << QVariant("snow") << "fox" << "Variant" << 1;
        QTest::newRow("warm frog") << "frog" << "variant" << QVariant("minecraft:warm") << "frog" << "Variant" << 2;
        QTest::newRow("salt rabbit") << "rabbit" << "RabbitType" << QVariant(5) << "rabbit" << "Variant" << 5;
        QTest::newRow("grey parrot") << "parrot" << "Variant" << QVariant(4) << "parrot" << "Variant" << 4;
        QTest::newRow("gold axolotl") << "axolotl" << "Variant" << QVariant(2) << "axolotl" << "Variant" << 2;
        QTest::newRow("brown llama") << "llama" << "Variant" << QVariant(2) << "llama" << "Variant" << 2;
        QTest::newRow("black sheep") << "sheep" << "Color" << QVariant(15) << "sheep" << "Color" << 15;
        QTest::newRow("wolf collar") << "wolf" << "CollarColor" << QVariant(4) << "wolf" << "Color" << 4;
        QTest::newRow("tropical fish pattern") << "tropical_fish" << "Variant" << QVariant(1 | (3 << 8) | (7 << 16) | (14 << 24))
                                               << "tropicalfish" << "Color2" << 14;
        QTest::newRow("brown panda") << "panda" << "MainGene" << QVariant("brown") << "panda" << "MainAllele" << -1;
        QTest::newRow("zombie villager") << "zombie_villager" << "Health" << QVariant(12) << "zombie_villager_v2"
                                         << "" << 0;
        QTest::newRow("experience orb") << "experience_orb" << "Value" << QVariant(7) << "xp_orb"
                                        << "experience value" << 7;
        QTest::newRow("primed TNT") << "tnt" << "fuse" << QVariant(40) << "tnt" << "Fuse" << 40;
        QTest::newRow("end crystal") << "end_crystal" << "ShowBottom" << QVariant(0) << "ender_crystal"
                                     << "ShowBottom" << 0;
        QTest::newRow("spruce boat") << "boat" << "Type" << QVariant("spruce") << "boat" << "Variant" << 1;
        QTest::newRow("saddled pig") << "pig" << "Saddle" << QVariant(1) << "pig" << "Saddled" << 1;
        QTest::newRow("saddled strider") << "strider" << "Saddle" << QVariant(1) << "strider" << "Saddled" << 1;
        QTest::newRow("big slime") << "slime" << "Size" << QVariant(3) << "slime" << "Size" << 4;
        QTest::newRow("small magma cube") << "magma_cube" << "Size" << QVariant(0) << "magma_cube" << "Size" << 1;
        QTest::newRow("zombified piglin") << "zombified_piglin" << "Fire" << QVariant(20) << "zombie_pigman"
                                          << "Fire" << 20;
    }

    void mobVariants()
    {
        QFETCH(QString, kind);
        QFETCH(QString, javaField);
        QFETCH(QVariant, javaValue);
        QFETCH(QString, bedrockKind);
        QFETCH(QString, bedrockField);
        QFETCH(int, bedrockValue);
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837);
        QVERIFY(toBedrock && toJava);
        const QByteArray field = javaField.toUtf8();
        Tag* value = javaValue.type() == QVariant::String
                         ? static_cast<Tag*>(new TagString(field, javaValue.toString().toUtf8()))
                         : new TagInt(field, javaValue.toInt());
        const QByteArray id = "minecraft:" + kind.toUtf8();
        auto* in = compound({list("Entities", {javaEntity(id.constData(), 1.5, 64, 1.5, {value})})});
        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 1;
        cc.versionIn = 3837;
        cc.versionOut = 20080000;
        cc.entities = true;
        std::unique_ptr<TagCompound> bedrock = convertChunk(in, cc, toBedrock);
        QVERIFY(bedrock);
        const QList<TagCompound*> b = entries(bedrock.get(), "Entities");
        QCOMPARE(b.size(), 1);
        QCOMPARE(QString::fromUtf8(str(b.at(0), "identifier")), "minecraft:" + bedrockKind);
        if (bedrockField == "MainAllele") {
            const int allele = int(num(entries(b.at(0), "GeneArray").value(0), "MainAllele"));
            QVERIFY2(allele >= 8 && allele <= 9, qPrintable(QString::number(allele)));
        } else if (!bedrockField.isEmpty()) {
            QCOMPARE(num(b.at(0), bedrockField.toUtf8().constData()), qint64(bedrockValue));
        }

        auto* back = compound({list("Entities", {b.at(0)->clone()})});
        cc.editionIn = 1;
        cc.editionOut = 0;
        cc.versionIn = 20080000;
        cc.versionOut = 3837;
        std::unique_ptr<TagCompound> java = convertChunk(back, cc, toJava);
        QVERIFY(java);
        const QList<TagCompound*> j = entries(java.get(), "Entities");
        QCOMPARE(j.size(), 1);
        QCOMPARE(str(j.at(0), "id"), id);
        Tag* got = childTag(j.at(0), field.constData());
        QVERIFY2(got, field.constData());
        if (javaValue.type() == QVariant::String)
            QCOMPARE(QString::fromUtf8(static_cast<TagString*>(got)->value), javaValue.toString());
        else if (got->type == Tag::FLOAT)
            QCOMPARE(static_cast<TagFloat*>(got)->value, javaValue.toFloat());
        else
            QCOMPARE(num(j.at(0), field.constData()), qint64(javaValue.toInt()));
    }

    // A Bedrock actor to each offered Bedrock version and to Java: written
    // under the id that version's game has for the kind (zombie villagers
    // are "zombie_villager_v2" from Bedrock 1.11 on, "zombie_villager"
    // before), which the version's own entity list holds, and read back from
    // that version's output as the same kind with its profession. A kind the
    // version does not have is left out, reported once for all of them.
    void bedrockActorInEveryVersion_data()
    {
        QTest::addColumn<QByteArray>("identifier");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("versionName");
        QTest::addColumn<QByteArray>("written"); // empty: left out
        for (const ActorRow& r : bedrockActorRows())
            QTest::newRow(qPrintable(r.row)) << r.identifier << r.versionIn << r.edition << r.versionName << r.written;
    }

    void bedrockActorInEveryVersion()
    {
        QFETCH(QByteArray, identifier);
        QFETCH(int, versionIn);
        QFETCH(int, edition);
        QFETCH(QString, versionName);
        QFETCH(QByteArray, written);
        QVERIFY(installScripts());
        const int versionOut = versionInfoFromName(edition, versionName).version;
        ConversionTableSet* tables = fx->targets(EDITION_BEDROCK, edition, versionOut);
        QVERIFY(tables);
        const auto actor = [&](double x, qint64 uid) {
            return compound({new TagString("identifier", identifier), numbers("Pos", {x, 64, 1.5}, false),
                             numbers("Rotation", {0.0, 0.0}, false), new TagLong("UniqueID", uid),
                             new TagInt("Variant", 8), // an armorer
                             list("definitions", {new TagString("", "+" + identifier), new TagString("", "+"),
                                                  new TagString("", "+adult")})});
        };
        ConversionContext cc = contextOf(EDITION_BEDROCK, versionIn, edition, versionOut);
        cc.entities = true;
        // Between Bedrock versions an actor of a kind the scripts do not
        // know stays as it is.
        QList<TagCompound*> actors {actor(1.5, -5), actor(2.5, -6)};
        if (edition == EDITION_BEDROCK)
            actors << compound({new TagString("identifier", "minecraft:npc"), numbers("Pos", {3.5, 64, 1.5}, false),
                                new TagString("RawtextName", "Guide")});
        vxltest::LogCapture log;
        auto* inList = new TagList("Entities");
        for (TagCompound* a : actors)
            inList->addChild(a);
        std::unique_ptr<TagCompound> out = convertChunk(compound({inList}), cc, tables);
        QVERIFY(out);
        QList<TagCompound*> got = entries(out.get(), "Entities");
        if (edition == EDITION_BEDROCK) {
            QVERIFY(!got.isEmpty());
            QCOMPARE(str(got.last(), "identifier"), QByteArray("minecraft:npc"));
            QCOMPARE(str(got.last(), "RawtextName"), QByteArray("Guide"));
            got.removeLast();
        }
        const QString dropped = QStringLiteral("WARNING-Entities of the kind \"%1\"").arg(QString::fromUtf8(identifier));
        if (written.isEmpty()) {
            QCOMPARE(got.size(), 0);
            QCOMPARE(log.count(dropped), 1);
            return;
        }
        QVERIFY2(!log.contains("WARNING-"), qPrintable(log.lines().join('\n')));
        QCOMPARE(got.size(), 2);
        const QByteArray id = str(got.at(0), edition == EDITION_BEDROCK ? "identifier" : "id");
        QCOMPARE(id, written);
        if (edition == EDITION_BEDROCK) {
            QStringList groups;
            if (TagList* defs = childList(got.at(0), "definitions"))
                for (int i = 0; i < defs->childCount; ++i)
                    groups << QString::fromUtf8(static_cast<TagString*>(defs->child(i))->value);
            QCOMPARE(groups, (QStringList{"+" + QString::fromUtf8(written), "+", "+adult"}));
        }

        // The version's own list has the id: the row's line of the one
        // check of every row's id.
        const pyoracle::Result& checked = actorListsChecked();
        if (checked.out.contains("is absent"))
            QSKIP("the open data package is absent: run scripts/setup.sh");
        QVERIFY2(actorLines.contains(actorLine(edition, versionName, id)), "the id is not among those checked");
        const QByteArray version = QByteArray::number(edition) + ' ' + versionName.toUtf8();
        QVERIFY2(checked.out.contains(" checked, ") && ('\n' + checked.out).contains('\n' + version + ": "),
                 (checked.out + checked.err).constData());
        QVERIFY2(!checked.out.contains("MISSING " + version + " entity " + id + '\n'), checked.out.constData());

        // Read back from that version's output: a zombie villager, still an
        // armorer, on either edition.
        const bool toJava = edition == EDITION_BEDROCK;
        ConversionTableSet* back = toJava ? fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837)
                                          : fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        QVERIFY(back);
        ConversionContext bc = toJava ? contextOf(EDITION_BEDROCK, versionOut, EDITION_JAVA, 3837)
                                      : contextOf(EDITION_JAVA, versionOut, EDITION_BEDROCK, 20080000);
        bc.entities = true;
        std::unique_ptr<TagCompound> again =
            convertChunk(compound({list("Entities", {static_cast<TagCompound*>(got.at(0)->clone())})}), bc, back);
        QVERIFY(again);
        TagCompound* e = entries(again.get(), "Entities").value(0);
        QVERIFY(e);
        if (toJava) {
            QCOMPARE(str(e, "id"), QByteArray("minecraft:zombie_villager"));
            QCOMPARE(str(childCompound(e, "VillagerData"), "profession"), QByteArray("minecraft:armorer"));
        } else {
            QCOMPARE(str(e, "identifier"), QByteArray("minecraft:zombie_villager_v2"));
            QCOMPARE(num(e, "Variant"), 8);
        }
        QVERIFY2(!log.contains("WARNING-"), qPrintable(log.lines().join('\n')));
    }

    // Java 1.12 (and console saves, which keep its layout): the older
    // painting names, plain custom names, the undead piglin's old id and
    // UUIDs as two longs.
    void entitiesForOlderJava()
    {
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 1343);
        QVERIFY(tables);
        TagCompound* wolf = compound({new TagString("identifier", "minecraft:wolf"),
                                       numbers("Pos", {1, 64, 1}, false), new TagByte("Color", 3),
                                       new TagString("CustomName", "Tom"), new TagLong("UniqueID", -77),
                                       new TagByte("IsTamed", 1), new TagLong("OwnerNew", 0x1234)});
        TagCompound* pig = compound({new TagString("identifier", "minecraft:zombie_pigman"),
                                     numbers("Pos", {2, 64, 1}, false)});
        TagCompound* painting = compound({new TagString("identifier", "minecraft:painting"),
                                          numbers("Pos", {0.5, 65.5, 7.03125}, false),
                                          new TagString("Motif", "SkullAndRoses"), new TagByte("Direction", 0)});
        TagCompound* npc = compound({new TagString("identifier", "minecraft:npc"), numbers("Pos", {3, 64, 1}, false)});
        auto* in = compound({list("Entities", {wolf, pig, painting, npc})});
        ConversionContext cc;
        cc.editionIn = 1;
        cc.editionOut = 0;
        cc.versionIn = 20080000;
        cc.versionOut = 1343;
        cc.entities = true;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> java = convertChunk(in, cc, tables);
        QVERIFY(java);
        QCOMPARE(log.count("WARNING-Entities of the kind \"minecraft:npc\""), 1);
        const auto j = byKind(java.get());
        QCOMPARE(j.size(), 3);
        TagCompound* js = j.value("minecraft:wolf");
        QVERIFY(js);
        QCOMPARE(str(js, "CustomName"), QByteArray("Tom"));
        QCOMPARE(num(js, "CollarColor"), 3);
        QCOMPARE(num(js, "UUIDLeast"), qint64(-77));
        QVERIFY(!childTag(js, "UUID"));
        QVERIFY(str(js, "OwnerUUID").endsWith("-000000001234"));
        QVERIFY(j.contains("minecraft:zombie_pigman"));
        TagCompound* jp = j.value("minecraft:painting");
        QCOMPARE(str(jp, "Motive"), QByteArray("SkullAndRoses"));
        QCOMPARE(num(jp, "Facing"), 0);
        // Hung on the wall north of block (0, 65, 7).
        QCOMPARE(QList<qint64>({num(jp, "TileX"), num(jp, "TileY"), num(jp, "TileZ")}), (QList<qint64>{0, 65, 7}));
    }

    // Java before 1.11: old ids, and kinds that shared one id with a type
    // field, both ways.
    void entitiesBefore111()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 184);
        QVERIFY(toBedrock && toJava);
        auto old = [](const char* id, double x, std::initializer_list<Tag*> more) {
            TagCompound* c = compound({new TagString("id", id), numbers("Pos", {x, 64, 1}),
                                       numbers("Rotation", {0.0, 0.0}, false), numbers("Motion", {0.0, 0.0, 0.0})});
            for (Tag* t : more)
                c->addChild(t);
            return c;
        };
        auto* in = compound({list("Entities", {old("EntityHorse", 1.5, {new TagInt("Type", 1)}),
                                               old("Skeleton", 2.5, {new TagByte("SkeletonType", 1)}),
                                               old("Zombie", 3.5, {new TagInt("ZombieType", 6)}),
                                               old("Zombie", 4.5, {new TagByte("IsVillager", 1)}),
                                               old("PigZombie", 5.5, {}), old("Ozelot", 6.5, {}),
                                               old("LavaSlime", 7.5, {}), old("EntityHorse", 8.5, {})})});
        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 1;
        cc.versionIn = 184;
        cc.versionOut = 20080000;
        cc.entities = true;
        std::unique_ptr<TagCompound> bedrock = convertChunk(in, cc, toBedrock);
        QVERIFY(bedrock);
        QStringList kinds;
        for (TagCompound* e : entries(bedrock.get(), "Entities"))
            kinds << QString::fromUtf8(str(e, "identifier")).remove("minecraft:");
        QCOMPARE(kinds, (QStringList{"donkey", "wither_skeleton", "husk", "zombie_villager_v2", "zombie_pigman",
                                     "ocelot", "magma_cube", "horse"}));

        auto* back = new TagCompound("");
        auto* actors = new TagList("Entities");
        for (TagCompound* e : entries(bedrock.get(), "Entities"))
            actors->addChild(e->clone());
        back->addChild(actors);
        cc.editionIn = 1;
        cc.editionOut = 0;
        cc.versionIn = 20080000;
        cc.versionOut = 184;
        std::unique_ptr<TagCompound> java = convertChunk(back, cc, toJava);
        QVERIFY(java);
        QStringList ids;
        for (TagCompound* e : entries(java.get(), "Entities")) {
            QString id = QString::fromUtf8(str(e, "id"));
            for (const char* field : {"Type", "SkeletonType", "ZombieType", "IsVillager", "VillagerProfession"})
                if (childTag(e, field))
                    id += QStringLiteral(" %1=%2").arg(field).arg(num(e, field));
            ids << id;
        }
        // 1.9 has no husks (a zombie stands in, reported) and tells zombie
        // villagers by "IsVillager" and their profession.
        QCOMPARE(ids, (QStringList{"EntityHorse Type=1", "Skeleton SkeletonType=1", "Zombie",
                                   "Zombie IsVillager=1 VillagerProfession=0", "PigZombie", "Ozelot", "LavaSlime",
                                   "EntityHorse"}));
        const Tag* skeletonType = childTag(entries(java.get(), "Entities").value(1), "SkeletonType");
        QVERIFY(skeletonType);
        QCOMPARE(skeletonType->type, Tag::BYTE);
    }

    // Java 1.8.9 and 1.9 entities straight to each newer Java version the
    // converter offers: the game upgrades only from the version the output
    // is stamped with, so they arrive in the target's own form (none
    // dropped, no field of the old form left where the form changed).
    void entitiesUpgradedToNewerJava_data()
    {
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("versionOut");
        for (int in : {0, 169}) {
            for (int out : {184, 1343, 1631, 1976, 2230, 2586, 2730, 2975, 3120, 3837})
                QTest::newRow(qPrintable(QStringLiteral("%1 to %2").arg(in).arg(out))) << in << out;
        }
    }
    void entitiesUpgradedToNewerJava()
    {
        QFETCH(int, versionIn);
        QFETCH(int, versionOut);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_JAVA, EDITION_JAVA, versionOut);
        QVERIFY(tables);
        auto old = [](const char* id, double x, std::initializer_list<Tag*> more) {
            TagCompound* c = compound({new TagString("id", id), numbers("Pos", {x, 64, 1}),
                                       numbers("Rotation", {0.0, 0.0}, false), numbers("Motion", {0.0, 0.0, 0.0}),
                                       new TagLong("UUIDMost", 0x1234), new TagLong("UUIDLeast", 0x5678)});
            for (Tag* t : more)
                c->addChild(t);
            return c;
        };
        auto* diamond = compound({new TagString("id", "minecraft:diamond"), new TagByte("Count", 3),
                                  new TagShort("Damage", 0), new TagByte("Slot", 4)});
        auto* in = compound({list("Entities",
                                  {old("FallingSand", 1.5, {new TagString("Block", "minecraft:sand"), new TagByte("Data", 0),
                                                            new TagInt("Time", 5)}),
                                   old("Wolf", 2.5, {new TagByte("CollarColor", 14), new TagByte("Sitting", 1),
                                                     new TagString("OwnerUUID", "00000000-0000-1234-0000-000000005678")}),
                                   old("MinecartChest", 3.5, {list("Items", {diamond})}),
                                   old("Zombie", 4.5, {new TagByte("IsVillager", 1)})}),
                             list("TileEntities",
                                  {compound({new TagString("id", "Chest"), new TagInt("x", 1), new TagInt("y", 64),
                                             new TagInt("z", 1),
                                             list("Items", {compound({new TagString("id", "minecraft:diamond"),
                                                                      new TagByte("Count", 2), new TagShort("Damage", 0),
                                                                      new TagByte("Slot", 1)})})})})});
        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 0;
        cc.versionIn = versionIn;
        cc.versionOut = versionOut;
        cc.entities = true;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out = convertChunk(in, cc, tables);
        QVERIFY(out);
        QVERIFY2(!log.contains("WARNING-"), qPrintable(log.lines().join('\n')));
        const QList<TagCompound*> written = entries(out.get(), "Entities");
        QStringList ids;
        for (TagCompound* e : written)
            ids << QString::fromUtf8(str(e, "id"));
        const bool named = versionOut >= 819;
        const QStringList expected = named ? QStringList{"minecraft:falling_block", "minecraft:wolf",
                                                         "minecraft:chest_minecart", "minecraft:zombie_villager"}
                                           : QStringList{"FallingSand", "Wolf", "MinecartChest", "Zombie"};
        QCOMPARE(ids, expected);
        TagCompound* zombie = written.value(3);
        if (named) {
            QVERIFY(!childTag(zombie, "IsVillager"));
        } else {
            // 1.9: "IsVillager" (its "ZombieType" came with 1.10).
            QCOMPARE(num(zombie, "IsVillager"), 1);
            QVERIFY(!childTag(zombie, "ZombieType"));
        }
        // Java 1.16 gave UUIDs as int arrays.
        for (TagCompound* e : written)
            QCOMPARE(bool(childTag(e, "UUID")), versionOut >= 2566);
        QCOMPARE(bool(childTag(written.value(0), "BlockState")), versionOut >= 1451);
        TagCompound* item = entries(written.value(2), "Items").value(0);
        QVERIFY(item);
        QCOMPARE(str(item, "id"), QByteArray("minecraft:diamond"));
        QCOMPARE(num(item, versionOut >= 3819 ? "count" : "Count"), 3);
        QCOMPARE(num(item, "Slot"), 4);
        QCOMPARE(num(written.value(1), "CollarColor"), 14);
        // The block entities and their items too.
        TagCompound* chest = entries(out.get(), "TileEntities").value(0);
        QVERIFY(chest);
        QCOMPARE(str(chest, "id"), QByteArray(named ? "minecraft:chest" : "Chest"));
        TagCompound* stored = entries(chest, "Items").value(0);
        QVERIFY(stored);
        QCOMPARE(str(stored, "id"), QByteArray("minecraft:diamond"));
        QCOMPARE(num(stored, versionOut >= 3819 ? "count" : "Count"), 2);

        // The same version on both sides keeps the entities as they are.
        cc.versionIn = versionOut;
        auto* same = compound({list("Entities", {old("othermod:thing", 1.5, {new TagString("setting", "on")})})});
        std::unique_ptr<TagCompound> kept = convertChunk(same, cc, tables);
        QVERIFY(kept);
        QCOMPARE(str(entries(kept.get(), "Entities").value(0), "setting"), QByteArray("on"));
    }

    // A cow leashed to a fence knot and a llama led by another: the holder
    // is found in the output by its new id (Bedrock "LeasherID") or block
    // (Java's knot position), in each Java layout of the leash.
    void leashes_data()
    {
        QTest::addColumn<int>("javaVersion");
        QTest::newRow("Java 1.20.5") << 3837;
        QTest::newRow("Java 1.19.2") << 3120;
    }

    void leashes()
    {
        QFETCH(int, javaVersion);
        QVERIFY(installScripts());
        ConversionTableSet* toBedrock = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        ConversionTableSet* toJava = fx->targets(EDITION_BEDROCK, EDITION_JAVA, javaVersion);
        QVERIFY(toBedrock && toJava);
        auto* knotBlock = new TagIntArray("leash");
        for (int v : {5, 70, 6})
            knotBlock->appendInt(quint32(v));
        TagCompound* knot = javaEntity("minecraft:leash_knot", 5.5, 70.5, 6.5,
                                       {new TagInt("TileX", 5), new TagInt("TileY", 70), new TagInt("TileZ", 6),
                                        uuid("UUID", {9, 9, 0, 77})});
        TagCompound* cow = javaEntity("minecraft:cow", 7.5, 70, 6.5, {knotBlock, uuid("UUID", {9, 9, 0, 78})});
        TagCompound* leader = javaEntity("minecraft:llama", 9.5, 70, 6.5, {uuid("UUID", {9, 9, 0, 79})});
        TagCompound* led = javaEntity("minecraft:llama", 10.5, 70, 6.5,
                                      {compound({uuid("UUID", {9, 9, 0, 79})}, "leash"), uuid("UUID", {9, 9, 0, 80})});
        TagCompound* stray = javaEntity("minecraft:pig", 11.5, 70, 6.5,
                                        {compound({new TagInt("X", 40), new TagInt("Y", 70), new TagInt("Z", 40)}, "Leash")});
        auto* in = compound({list("Entities", {knot, cow, leader, led, stray})});
        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 1;
        cc.versionIn = 3700;
        cc.versionOut = 20080000;
        cc.xOffset = 1;
        cc.entities = true;
        std::unique_ptr<TagCompound> bedrock = convertChunk(in, cc, toBedrock);
        QVERIFY(bedrock);
        const auto b = byKind(bedrock.get());
        QCOMPARE(b.size(), 5);
        TagCompound* bKnot = b.value("minecraft:leash_knot");
        QVERIFY(bKnot);
        QCOMPARE(num(b.value("minecraft:cow"), "LeasherID"), num(bKnot, "UniqueID"));
        QList<TagCompound*> llamas = b.values("minecraft:llama");
        QCOMPARE(llamas.size(), 2);
        if (coord(llamas.at(0), 0) > coord(llamas.at(1), 0))
            std::swap(llamas[0], llamas[1]);
        QCOMPARE(num(llamas.at(1), "LeasherID"), num(llamas.at(0), "UniqueID"));
        QCOMPARE(num(llamas.at(0), "LeasherID", -1), qint64(-1));
        // A knot outside the chunk: the pig goes free.
        QCOMPARE(num(b.value("minecraft:pig"), "LeasherID", -1), qint64(-1));

        // And back, one chunk further west.
        auto* back = new TagCompound("");
        auto* actors = new TagList("Entities");
        for (TagCompound* e : entries(bedrock.get(), "Entities"))
            actors->addChild(e->clone());
        back->addChild(actors);
        cc.editionIn = 1;
        cc.editionOut = 0;
        cc.versionIn = 20080000;
        cc.versionOut = javaVersion;
        std::unique_ptr<TagCompound> java = convertChunk(back, cc, toJava);
        QVERIFY(java);
        const auto j = byKind(java.get());
        TagCompound* jKnot = j.value("minecraft:leash_knot");
        QVERIFY(jKnot);
        QCOMPARE(QList<qint64>({num(jKnot, "TileX"), num(jKnot, "TileY"), num(jKnot, "TileZ")}),
                 (QList<qint64>{5 - 32, 70, 6}));
        TagCompound* jCow = j.value("minecraft:cow");
        QList<TagCompound*> jLlamas = j.values("minecraft:llama");
        QCOMPARE(jLlamas.size(), 2);
        if (coord(jLlamas.at(0), 0) > coord(jLlamas.at(1), 0))
            std::swap(jLlamas[0], jLlamas[1]);
        auto* leaderUuid = static_cast<TagIntArray*>(childTag(jLlamas.at(0), "UUID"));
        QVERIFY(leaderUuid);
        if (javaVersion >= 3819) {
            auto* held = static_cast<TagIntArray*>(childTag(jCow, "leash"));
            QVERIFY(held && held->type == Tag::INT_ARRAY);
            QCOMPARE(QList<int>({held->getInt(0), held->getInt(4), held->getInt(8)}), (QList<int>{5 - 32, 70, 6}));
            auto* byUuid = static_cast<TagIntArray*>(childTag(childCompound(jLlamas.at(1), "leash"), "UUID"));
            QVERIFY(byUuid);
            QCOMPARE(byUuid->data, leaderUuid->data);
        } else {
            TagCompound* held = childCompound(jCow, "Leash");
            QVERIFY(held);
            QCOMPARE(QList<qint64>({num(held, "X"), num(held, "Y"), num(held, "Z")}), (QList<qint64>{5 - 32, 70, 6}));
            auto* byUuid = static_cast<TagIntArray*>(childTag(childCompound(jLlamas.at(1), "Leash"), "UUID"));
            QVERIFY(byUuid);
            QCOMPARE(byUuid->data, leaderUuid->data);
        }
        QVERIFY(!childTag(j.value("minecraft:pig"), "leash") && !childTag(j.value("minecraft:pig"), "Leash"));
    }

    // Beds whose chunks go through the formats of the old world height:
    // Java 1.20.5 to Bedrock 1.17.41 (sub-chunks of 0 to 255) and on to
    // Java 1.20.5, whose converter writes such chunks in the 1.13 to 1.17
    // layout. Every bed keeps its block entity and its colour.
    void bedsThroughOldHeightFormats()
    {
        QString in;
        if (!realWorld(QStringLiteral("JAVA_1_20_5"), &in))
            return;
        const QString mid = vxltest::makeTempDir("oldmid");
        const QString back = vxltest::makeTempDir("oldback");
        {
            JavaWorld a(in, false);
            BedrockWorld b(mid, true);
            ConversionOptions raised;
            raised.raise = true;
            const RunResult r = convert(&a, &b, versionInfoFromName(EDITION_BEDROCK, "1.17.41.1"), raised);
            QCOMPARE(r.status, ErrorStatus(1, ""));
        }
        {
            BedrockWorld b(mid, false);
            JavaWorld c(back, true);
            const RunResult r = convert(&b, &c, versionInfoFromName(EDITION_JAVA, "1.20.5 (Latest)"), ConversionOptions());
            QCOMPARE(r.status, ErrorStatus(1, ""));
        }
        // Beds by position within the old height (`lift` added to the
        // Overworld's y).
        // And on to Bedrock 1.20.80, reading those chunks.
        const QString again = vxltest::makeTempDir("oldagain");
        {
            JavaWorld c(back, false);
            BedrockWorld d(again, true);
            const RunResult r = convert(&c, &d, versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)"),
                                        ConversionOptions());
            QCOMPARE(r.status, ErrorStatus(1, ""));
        }
        auto beds = [](const SeenMap& m, int lift) {
            QMap<QString, int> out;
            for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
                QStringList p = it.key().split(' ');
                const int y = p.at(2).toInt() + (p.at(0) == "0" ? lift : 0);
                p[2] = QString::number(y);
                if (it.value().kind == "bed" && y >= 0 && y < 256)
                    out.insert(p.join(' '), it.value().colour);
            }
            return out;
        };
        // The world's beds stand at y -60: raised by 64 into the old height.
        const QMap<QString, int> a = beds(javaWorldEntities(in), 64);
        const QMap<QString, int> b = beds(bedrockWorldEntities(mid), 0);
        const QMap<QString, int> c = beds(javaWorldEntities(back), 0);
        QVERIFY(!a.isEmpty());
        qInfo() << "beds:" << a.size() << "in," << b.size() << "on Bedrock 1.17.41," << c.size() << "back";
        const QMap<QString, int> d = beds(bedrockWorldEntities(again), 0);
        QCOMPARE(b, a);
        QCOMPARE(c, a);
        QCOMPARE(d, a);
    }

    // Armor stands: Bedrock keeps one of 13 preset poses, Java every limb's
    // angles. Java to Bedrock takes the nearest preset (the default where
    // none is close), Bedrock to Java writes the preset's angles; the
    // stand's armour and hands go both ways with it.
    void armorStandPoses_data()
    {
        QTest::addColumn<bool>("bedrockFirst");
        QTest::addColumn<QVariant>("pose");    // Java: 18 angles (none: no "Pose"); Bedrock: "PoseIndex"
        QTest::addColumn<int>("poseIndex");    // on Bedrock
        QTest::addColumn<QVariantList>("angles"); // on Java, from Bedrock
        const QVariantList standard {0, 0, 0, 0, 0, 0, -10, 0, -10, -15, 0, 10, -1, 0, -1, 1, 0, 1};
        const QVariantList none {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const QVariantList salute {0, 0, 0, 0, 0, 0, 10, 0, -5, -70, -40, 0, -1, 0, -1, 1, 0, 1};
        const QVariantList zombie {-10, 0, -5, 0, 0, 0, -105, 0, 0, -100, 0, 0, 7, 0, 0, -46, 0, 0};
        const QVariantList riposte {16, 20, 0, 0, 0, 0, 4, 8, 237, 246, 0, 89, -14, -18, -16, 8, 20, 4};
        const QVariantList hero {-4, 67, 0, 0, 8, 0, 16, 32, -8, -99, 63, 0, 0, -75, -8, 4, 63, 8};
        QTest::newRow("Java salute") << false << QVariant(salute) << 7 << salute;
        QTest::newRow("Java zombie, a few degrees off")
            << false << QVariant(QVariantList {-12, 0, -5, 0, 1, 0, -104, 0, 0, -100, 0, 0, 9, 0, 0, -44, 0, 0}) << 9
            << zombie;
        // The same angles a turn apart are the same pose.
        QTest::newRow("Java riposte, angles below zero")
            << false << QVariant(QVariantList {16, 20, 0, 0, 0, 0, 4, 8, 237 - 360, 246 - 360, 0, 89, -14, -18, -16, 8,
                                               20, 4})
            << 8 << riposte;
        QTest::newRow("Java, every limb straight") << false << QVariant(none) << 1 << none;
        QTest::newRow("Java without a pose") << false << QVariant() << 0 << standard;
        QTest::newRow("Java pose of its own: the default")
            << false << QVariant(QVariantList {30, 0, 0, 0, 0, 0, -60, 40, 0, -15, 0, 10, -1, 0, -1, 1, 0, 1}) << 0
            << standard;
        QTest::newRow("Bedrock hero") << true << QVariant(12) << 12 << hero;
        QTest::newRow("Bedrock salute") << true << QVariant(7) << 7 << salute;
        QTest::newRow("Bedrock default") << true << QVariant(0) << 0 << standard;
        QTest::newRow("Bedrock index out of range: the default") << true << QVariant(40) << 0 << standard;
    }

    void armorStandPoses()
    {
        QFETCH(bool, bedrockFirst);
        QFETCH(QVariant, pose);
        QFETCH(int, poseIndex);
        QFETCH(QVariantList, angles);
        QVERIFY(installScripts());
        auto bedrockItem = [](const char* name) {
            return compound({new TagString("Name", name), new TagByte("Count", name[0] ? 1 : 0),
                             new TagShort("Damage", 0), new TagByte("WasPickedUp", 0)});
        };
        const QStringList javaArmor {"minecraft:iron_boots", "", "", "minecraft:golden_helmet"};
        const QStringList bedrockArmor {"minecraft:golden_helmet", "", "", "minecraft:iron_boots"};
        const QStringList javaHands {"minecraft:diamond_sword", "minecraft:shield"};
        TagCompound* stand = nullptr;
        if (bedrockFirst) {
            stand = compound({new TagString("identifier", "minecraft:armor_stand"), numbers("Pos", {1.5, 64, 1.5}, false),
                              numbers("Rotation", {90.0, 0.0}, false), new TagLong("UniqueID", 5),
                              list("Armor", {bedrockItem("minecraft:golden_helmet"), bedrockItem(""), bedrockItem(""),
                                             bedrockItem("minecraft:iron_boots")}),
                              list("Mainhand", {bedrockItem("minecraft:diamond_sword")}),
                              list("Offhand", {bedrockItem("minecraft:shield")}),
                              compound({new TagInt("PoseIndex", pose.toInt()), new TagInt("LastSignal", 0)}, "Pose")});
        } else {
            stand = javaEntity("minecraft:armor_stand", 1.5, 64, 1.5,
                               {list("ArmorItems", {javaItem("minecraft:iron_boots", 1), new TagCompound(),
                                                    new TagCompound(), javaItem("minecraft:golden_helmet", 1)}),
                                list("HandItems", {javaItem("minecraft:diamond_sword", 1),
                                                   javaItem("minecraft:shield", 1)}),
                                new TagByte("ShowArms", 1)});
            if (pose.isValid())
                stand->addChild(javaPose(pose.toList()));
        }
        std::unique_ptr<TagCompound> there = convertEntities({stand}, !bedrockFirst);
        QVERIFY(there);
        QCOMPARE(entries(there.get(), "Entities").size(), 1);
        TagCompound* mid = entries(there.get(), "Entities").at(0);
        std::unique_ptr<TagCompound> back = convertEntities({static_cast<TagCompound*>(mid->clone())}, bedrockFirst);
        QVERIFY(back);
        QCOMPARE(entries(back.get(), "Entities").size(), 1);
        TagCompound* end = entries(back.get(), "Entities").at(0);
        TagCompound* bedrock = bedrockFirst ? end : mid;
        TagCompound* java = bedrockFirst ? mid : end;

        QCOMPARE(num(childCompound(bedrock, "Pose"), "PoseIndex"), qint64(poseIndex));
        QCOMPARE(poseAngles(java), angles);
        QCOMPARE(itemIds(bedrock, "Armor"), bedrockArmor);
        QCOMPARE(itemIds(bedrock, "Mainhand"), QStringList {javaHands.at(0)});
        QCOMPARE(itemIds(bedrock, "Offhand"), QStringList {javaHands.at(1)});
        QCOMPARE(itemIds(java, "ArmorItems"), javaArmor);
        QCOMPARE(itemIds(java, "HandItems"), javaHands);
    }

    // What the scripts write for a Bedrock actor, against the game's own
    // records of the same kind in the real Bedrock worlds: every field both
    // have is of the same tag type (lists: of the same element type, the
    // compounds inside them field by field), the fields the game relies on
    // are there, and every other field written is one the game writes too
    // or one that only a state the real records lack brings.
    void bedrockActorFields()
    {
        // Every record of a kind, from both worlds (the field names changed
        // between them for some kinds).
        QMultiMap<QByteArray, QSharedPointer<TagCompound>> real;
        for (const char* w : {"BEDROCK_R20_80", "BEDROCK_R18_30"}) {
            QString in;
            if (!realWorld(QLatin1String(w), &in))
                return;
            QMap<QByteArray, QSharedPointer<TagCompound>> samples;
            bedrockWorldActors(in, nullptr, nullptr, &samples);
            for (auto it = samples.constBegin(); it != samples.constEnd(); ++it)
                real.insert(it.key(), it.value());
        }
        QVERIFY2(!real.isEmpty(), "the Bedrock worlds gave no actor records");
        // Fields a record has only in some state: named, tagged, tamed,
        // leashed, burning, carrying, trading.
        const QSet<QString> conditional {"CustomName", "CustomNameVisible", "Tags", "Persistent", "Fire", "IsTamed",
                                         "OwnerNew", "Sitting", "LeasherID", "Age", "ChestItems", "Offers",
                                         "Attributes", "Armor", "Mainhand", "Offhand", "Motion", "Health"};
        QStringList compared;
        const QList<QByteArray> kinds = real.uniqueKeys();
        for (const QByteArray& identifier : kinds) {
            const QString kind = kBedrockActorKinds.value(QString::fromUtf8(identifier).remove("minecraft:"),
                                                          QString::fromUtf8(identifier).remove("minecraft:"));
            TagCompound* fixture = javaActorFixture(kind);
            std::unique_ptr<TagCompound> out = convertEntities({fixture}, true);
            QVERIFY(out);
            const QList<TagCompound*> written = entries(out.get(), "Entities");
            QVERIFY2(written.size() == 1, identifier.constData());
            QCOMPARE(str(written.at(0), "identifier"), identifier);
            QMap<QString, int> ours;
            fieldTypes(written.at(0), "", &ours);
            QSet<QString> known;
            QStringList wrongType, missing;
            for (const QSharedPointer<TagCompound>& r : real.values(identifier)) {
                QMap<QString, int> theirs;
                fieldTypes(r.data(), "", &theirs);
                for (auto it = theirs.constBegin(); it != theirs.constEnd(); ++it) {
                    known.insert(it.key());
                    if (ours.contains(it.key()) && ours.value(it.key()) != it.value())
                        wrongType << QStringLiteral("%1 %2 (game: %3)").arg(it.key()).arg(ours.value(it.key()))
                                         .arg(it.value());
                }
                for (const char* need : {"identifier", "definitions", "UniqueID", "Pos", "Rotation", "Attributes",
                                         "Armor", "Mainhand", "Offhand", "Motif", "Motive", "Item", "Health", "Size", "Offers",
                                         "internalComponents/EntityStorageKeyComponent/StorageKey"})
                    if (theirs.contains(need) && !ours.contains(need))
                        missing << need;
            }
            QStringList unknown;
            for (auto it = ours.constBegin(); it != ours.constEnd(); ++it) {
                const QString top = it.key().section(QRegularExpression("[/\\[]"), 0, 0);
                if (!known.contains(it.key()) && !(conditional.contains(top) && !known.contains(top)))
                    unknown << it.key();
            }
            missing.removeDuplicates();
            wrongType.removeDuplicates();
            QVERIFY2(wrongType.isEmpty(), qPrintable(identifier + ": " + wrongType.join(", ")));
            QVERIFY2(missing.isEmpty(), qPrintable(identifier + " lacks " + missing.join(", ")));
            QVERIFY2(unknown.isEmpty(), qPrintable(identifier + " has fields the game does not: " + unknown.join(", ")));
            compared << QString::fromUtf8(identifier);
        }
        qInfo().noquote() << "compared with the game's records:" << compared.join(", ");
    }

    // A console save written from each real world through the real
    // ConverterWorker: its level.dat, read back from the save by the
    // program's own console reader, has the world's name, seed, moved spawn
    // and game type.
    void consoleLevel_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<bool>("isJava");
        QTest::newRow("JAVA_1_20_5 to TU73") << "JAVA_1_20_5" << true;
        QTest::newRow("BEDROCK_R20_80 to TU73") << "BEDROCK_R20_80" << false;
    }

    void consoleLevel()
    {
        QFETCH(QString, world);
        QFETCH(bool, isJava);
        QString in;
        if (!realWorld(world, &in))
            return;
        const QString saveDir = vxltest::makeTempDir("console");
        Level levelIn, levelOut;
        {
            std::unique_ptr<WorldAccess> input(isJava ? static_cast<WorldAccess*>(new JavaWorld(in, false))
                                                      : new BedrockWorld(in, false));
            QVERIFY(readLevel(*input, &levelIn));
            ConsoleWorld save(saveDir, WorldAccess::PS3, true);
            ConversionOptions options;
            options.raise = true; // both worlds reach below 0
            options.offsetX = 2;
            options.offsetZ = -1;
            const RunResult r = convert(input.get(), &save, versionInfoFromName(EDITION_PS3, "TU73 (Latest)"),
                                        options);
            QCOMPARE(r.status, ErrorStatus(1, ""));
            QVERIFY(save.writeSave(saveDir + "/GAMEDATA"));
        }
        const qint64 convertedBy = QDateTime::currentMSecsSinceEpoch();
        ConsoleWorld save(saveDir, WorldAccess::PS3, false);
        QVERIFY(!save.isDamaged());
        QVERIFY(readLevel(save, &levelOut));
        // The save was last played when it was converted (milliseconds).
        QVERIFY2(levelOut.lastPlayed > convertedBy - 3600 * 1000 && levelOut.lastPlayed <= convertedBy,
                 qPrintable(QString::number(levelOut.lastPlayed)));
        QCOMPARE(levelOut.name, levelIn.name);
        QCOMPARE(levelOut.seed, levelIn.seed);
        QCOMPARE(levelOut.spawnX, levelIn.spawnX - 32);
        QCOMPARE(levelOut.spawnZ, levelIn.spawnZ + 16);
        QCOMPARE(levelOut.gameType, levelIn.gameType);
    }

    // Java from 1.13 names a banner's base colour and a head's kind in the
    // block only; a console save keeps them in the block entity ("Base",
    // "SkullType", with a floor head's turn in "Rot"), which is made from the
    // input block the entity stands in.
    void consoleBlockEntityFromBlock_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("want");
        QTest::newRow("red banner") << QByteArray("minecraft:red_banner") << QByteArray("rotation=4")
                                    << QByteArray("minecraft:banner") << QByteArray("Base") << 15 - 14;
        QTest::newRow("lime wall banner") << QByteArray("minecraft:lime_wall_banner") << QByteArray("facing=north")
                                          << QByteArray("minecraft:banner") << QByteArray("Base") << 15 - 5;
        QTest::newRow("white banner") << QByteArray("minecraft:white_banner") << QByteArray("rotation=0")
                                      << QByteArray("minecraft:banner") << QByteArray("Base") << 15;
        QTest::newRow("skeleton skull") << QByteArray("minecraft:skeleton_skull") << QByteArray("rotation=0")
                                        << QByteArray("minecraft:skull") << QByteArray("SkullType") << 0;
        QTest::newRow("wither skeleton wall skull") << QByteArray("minecraft:wither_skeleton_wall_skull")
                                                    << QByteArray("facing=east") << QByteArray("minecraft:skull")
                                                    << QByteArray("SkullType") << 1;
        QTest::newRow("zombie head") << QByteArray("minecraft:zombie_head") << QByteArray("rotation=4")
                                     << QByteArray("minecraft:skull") << QByteArray("SkullType") << 2;
        QTest::newRow("zombie head's turn") << QByteArray("minecraft:zombie_head") << QByteArray("rotation=4")
                                            << QByteArray("minecraft:skull") << QByteArray("Rot") << 4;
        QTest::newRow("player wall head") << QByteArray("minecraft:player_wall_head") << QByteArray("facing=south")
                                          << QByteArray("minecraft:skull") << QByteArray("SkullType") << 3;
        QTest::newRow("creeper head") << QByteArray("minecraft:creeper_head") << QByteArray("rotation=12")
                                      << QByteArray("minecraft:skull") << QByteArray("SkullType") << 4;
        QTest::newRow("dragon wall head") << QByteArray("minecraft:dragon_wall_head") << QByteArray("facing=west")
                                          << QByteArray("minecraft:skull") << QByteArray("SkullType") << 5;
        // No piglin head on the consoles: its block becomes a skeleton skull.
        QTest::newRow("piglin head") << QByteArray("minecraft:piglin_head") << QByteArray("rotation=0")
                                     << QByteArray("minecraft:skull") << QByteArray("SkullType") << 0;
    }

    void consoleBlockEntityFromBlock()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, field);
        QFETCH(int, want);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_JAVA, EDITION_X360, 12);
        QVERIFY(tables);
        MapChunk input, output;
        input.setBlock(3, 5, 70, BlockState::fromNameStates(block, state));
        auto* be = compound({new TagString("id", id), new TagInt("x", 3), new TagInt("y", 70), new TagInt("z", 5)});
        const bool banner = id == "minecraft:banner";
        if (banner)
            be->addChild(list("patterns", {compound({new TagString("pattern", "minecraft:bricks"),
                                                     new TagString("color", "black")}),
                                           compound({new TagString("pattern", "minecraft:stripe_top"),
                                                     new TagString("color", "lime")})}));
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("block_entities", {be})}),
                                                        contextOf(0, 3837, 2, 12), tables, &input, &output);
        QVERIFY(out);
        const QList<TagCompound*> got = entries(out.get(), "TileEntities");
        QCOMPARE(got.size(), 1);
        QCOMPARE(str(got.at(0), "id"), id);
        QCOMPARE(num(got.at(0), field.constData()), qint64(want));
        if (banner) {
            // Patterns by code, their colours numbered as the base's (15 white).
            const QList<TagCompound*> patterns = entries(got.at(0), "Patterns");
            QCOMPARE(patterns.size(), 2);
            QCOMPARE(str(patterns.at(0), "Pattern"), QByteArray("bri"));
            QCOMPARE(num(patterns.at(0), "Color"), 0);
            QCOMPARE(str(patterns.at(1), "Pattern"), QByteArray("ts"));
            QCOMPARE(num(patterns.at(1), "Color"), 15 - 5);
        }
    }

    // A banner's base colour and patterns between versions and editions:
    // Java numbers both from black before 1.13 and the patterns from white
    // after (the base colour then being the block's), 1.20.5 names them;
    // Bedrock numbers them from black. A pattern the output version does
    // not draw (globe before Java 1.14 and Bedrock 1.18.10, snout before
    // 1.16, flow and guster before 1.21) is left out and named, once per
    // kind; the input's own list of the other layout does not stay beside
    // the one written.
    void bannerAcrossVersions_data()
    {
        QTest::addColumn<int>("editionIn"); // the scripts' editions: 0 Java, 1 Bedrock
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<QString>("base");     // the banner's colour
        QTest::addColumn<QString>("patterns"); // "code:dye ..." in, in the input's form
        QTest::addColumn<QString>("want");     // the same read from the output
        QTest::addColumn<QStringList>("lost"); // patterns named as left out
        const QString three = QStringLiteral("bri:black cre:red ts:lime");
        QTest::newRow("Java 1.12.2 to 1.13.2") << 0 << 1343 << 0 << 1631 << "red" << three << three << QStringList();
        QTest::newRow("Java 1.13.2 to 1.12.2") << 0 << 1631 << 0 << 1343 << "red" << three << three << QStringList();
        QTest::newRow("Java 1.20.5 to 1.19.2") << 0 << 3837 << 0 << 3120 << "red" << three << three << QStringList();
        QTest::newRow("Java 1.19.2 to 1.20.5") << 0 << 3120 << 0 << 3837 << "red" << three << three << QStringList();
        QTest::newRow("Java 1.12.2 to Bedrock") << 0 << 1343 << 1 << 20080000 << "red" << three << three
                                                << QStringList();
        QTest::newRow("Bedrock 1.21 to Java 1.20.5")
            << 1 << 21000000 << 0 << 3837 << "blue" << "glb:red flw:black bri:white gus:red flw:lime"
            << "glb:red bri:white" << QStringList({"flow", "guster"});
        QTest::newRow("Bedrock 1.21 to Java 1.13.2")
            << 1 << 21000000 << 0 << 1631 << "blue" << "glb:red pig:cyan bri:white flw:black" << "bri:white"
            << QStringList({"globe", "piglin", "flow"});
        QTest::newRow("Java 1.21 to Bedrock 1.17.41")
            << 0 << 3953 << 1 << 17041001 << "blue" << "glb:red pig:cyan flw:black" << "pig:cyan"
            << QStringList({"globe", "flow"});
        QTest::newRow("Java 1.16.5 to 1.14.4") << 0 << 2586 << 0 << 1976 << "blue" << "glb:red pig:cyan"
                                               << "glb:red" << QStringList({"piglin"});
        QTest::newRow("Bedrock 1.21 to 1.20.80") << 1 << 21000000 << 1 << 20080000 << "blue"
                                                 << "glb:red flw:black" << "glb:red" << QStringList({"flow"});
    }

    void bannerAcrossVersions()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(QString, base);
        QFETCH(QString, patterns);
        QFETCH(QString, want);
        QFETCH(QStringList, lost);
        QVERIFY(installScripts());
        static const QStringList dyes {"white", "orange", "magenta", "light_blue", "yellow", "lime", "pink", "gray",
                                       "light_gray", "cyan", "purple", "blue", "brown", "green", "red", "black"};
        static const QHash<QByteArray, QByteArray> names {{"bri", "bricks"}, {"cre", "creeper"}, {"ts", "stripe_top"},
                                                          {"glb", "globe"},  {"pig", "piglin"},  {"flw", "flow"},
                                                          {"gus", "guster"}};
        // How each form numbers a colour: from black (Bedrock, Java before
        // 1.13) or from white; Java from 1.20.5 names it.
        const auto fromBlack = [](int edition, int version) { return edition == 1 || version < 1451; };
        const auto named = [](int edition, int version) { return edition == 0 && version >= 3819; };

        auto* be = compound({new TagString("id", editionIn == 1 ? "Banner" : versionIn < 819 ? "Banner"
                                                                                               : "minecraft:banner"),
                             new TagInt("x", 3), new TagInt("y", 70), new TagInt("z", 5)});
        auto* in = new TagList(named(editionIn, versionIn) ? "patterns" : "Patterns");
        for (const QString& p : patterns.split(' ')) {
            const QByteArray code = p.section(':', 0, 0).toUtf8();
            const int dye = int(dyes.indexOf(p.section(':', 1)));
            if (named(editionIn, versionIn))
                in->addChild(compound({new TagString("pattern", "minecraft:" + names.value(code)),
                                       new TagString("color", p.section(':', 1).toUtf8())}));
            else
                in->addChild(compound({new TagString("Pattern", code),
                                       new TagInt("Color", fromBlack(editionIn, versionIn) ? 15 - dye : dye)}));
        }
        be->addChild(in);
        MapChunk input, output;
        const int baseDye = int(dyes.indexOf(base));
        if (editionIn == 1 || versionIn < 1451)
            be->addChild(new TagInt("Base", 15 - baseDye));
        else
            input.setBlock(3, 5, 70, BlockState::fromNameStates("minecraft:" + base.toUtf8() + "_banner", "rotation=4"));
        ConversionTableSet* tables = fx->targets(editionIn == 1 ? EDITION_BEDROCK : EDITION_JAVA,
                                                 editionOut == 1 ? EDITION_BEDROCK : EDITION_JAVA, versionOut);
        QVERIFY(tables);
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out =
            convertChunk(compound({list(editionIn == 0 && versionIn >= 2844 ? "block_entities" : "TileEntities", {be})}),
                         contextOf(editionIn, versionIn, editionOut, versionOut), tables, &input, &output);
        QVERIFY(out);
        const QList<TagCompound*> got = entries(out.get(), "TileEntities");
        QCOMPARE(got.size(), 1);
        const bool namedOut = named(editionOut, versionOut);
        QStringList read;
        for (const TagCompound* p : entries(got.at(0), namedOut ? "patterns" : "Patterns")) {
            if (namedOut) {
                const QByteArray name = str(p, "pattern").mid(int(qstrlen("minecraft:")));
                read << QString::fromUtf8(names.key(name, name)) + ':' + QString::fromUtf8(str(p, "color"));
            } else {
                const qint64 n = num(p, "Color");
                read << QString::fromUtf8(str(p, "Pattern")) + ':'
                            + dyes.value(int(fromBlack(editionOut, versionOut) ? 15 - n : n), QStringLiteral("?"));
            }
        }
        QCOMPARE(read.join(' '), want);
        // Only the output's own list.
        QVERIFY(!childTag(got.at(0), namedOut ? "Patterns" : "patterns"));
        // The base colour: the block's alone on Java from 1.13.
        if (editionOut == 0 && versionOut >= 1451)
            QVERIFY(!childTag(got.at(0), "Base"));
        else
            QCOMPARE(num(got.at(0), "Base"), qint64(15 - baseDye));
        for (const QString& name : {"globe", "piglin", "flow", "guster"}) {
            const QString line = QStringLiteral("The detail \"banner pattern %1\" cannot be converted").arg(name);
            QVERIFY2(log.count(line) == (lost.contains(name) ? 1 : 0), qPrintable(log.lines().join('\n')));
        }
    }

    // An early console save names its mobs and block entities as Java did
    // before 1.11 ("Pig", a donkey an "EntityHorse" of Type 1, "Sign"),
    // numbers its items ("id" 35 with data 14), keeps a sign's lines and a
    // chest's name as typed (a line may well start with a quote or a
    // bracket) and a spawner's mob in "EntityId": to another console
    // version, and to Java 1.12.2 and 1.20.5, every mob and item arrives in
    // the target's form, read by python3 (itemoracle.py) against the
    // target's own lists (Java 1.12's for the consoles); the block entities,
    // read by python3 too, with the sign's lines in JSON text and the
    // chest's name in plain text as Java 1.12 keeps them, in JSON text from
    // Java 1.13. A chunk without mobs tells by its block entities alone.
    void earlyConsoleForms_data()
    {
        QTest::addColumn<int>("versionIn");  // the console chunk version of the input
        QTest::addColumn<int>("editionOut"); // the scripts' edition: 2 a console, 0 Java
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<bool>("mobs");      // whether the chunk holds its mobs
        QTest::addColumn<QString>("lists");  // the version whose lists judge the items
        QTest::addColumn<QStringList>("forms"); // the wool's, the sword's and the granite's form there
        const QStringList numbered {"wool[14]", "diamond_sword[100]", "stone[1]"};
        QTest::newRow("to TU73") << 6 << 2 << 12 << true << "1.12.2" << numbered;
        QTest::newRow("to TU68") << 8 << 2 << 11 << true << "1.12.2" << numbered;
        QTest::newRow("to Java 1.12.2") << 8 << 0 << 1343 << true << "1.12.2" << numbered;
        QTest::newRow("to Java 1.20.5") << 8 << 0 << 3837 << true << "1.20.5"
                                        << QStringList {"red_wool[]", "diamond_sword[]", "granite[]"};
        QTest::newRow("block entities alone, to TU73") << 6 << 2 << 12 << false << "1.12.2" << numbered;
        QTest::newRow("block entities alone, to Java 1.12.2") << 8 << 0 << 1343 << false << "1.12.2" << numbered;
    }

    void earlyConsoleForms()
    {
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(bool, mobs);
        QFETCH(QString, lists);
        QFETCH(QStringList, forms);
        if (!QFile::exists(QStringLiteral(VXL_BLOCKDATA_DIR ".tgz")))
            QSKIP("the open data package is absent: run scripts/setup.sh");
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_X360, editionOut == 2 ? EDITION_WIIU : EDITION_JAVA,
                                                 versionOut);
        QVERIFY(tables);
        auto mob = [](const char* id, double x) {
            return compound({new TagString("id", id),
                             list("Pos", {new TagDouble("", x), new TagDouble("", 64.0), new TagDouble("", 2.5)}),
                             list("Rotation", {new TagFloat("", 0.0f), new TagFloat("", 0.0f)}),
                             new TagShort("Health", 10)});
        };
        auto item = [](int slot, int id, int damage, int count) {
            return compound({new TagByte("Slot", qint8(slot)), new TagShort("id", qint16(id)),
                             new TagShort("Damage", qint16(damage)), new TagByte("Count", qint8(count))});
        };
        TagCompound* donkey = mob("EntityHorse", 3.5);
        donkey->addChild(new TagInt("Type", 1));
        TagCompound* dropped = mob("Item", 4.5);
        TagCompound* wool = item(0, 35, 14, 3);
        wool->name = "Item";
        wool->removeChild(0); // a dropped item has no slot
        dropped->addChild(wool);
        auto* chest = compound({new TagString("id", "Chest"), new TagInt("x", 1), new TagInt("y", 64), new TagInt("z", 2),
                                new TagString("CustomName", "\"Loot\""),
                                list("Items", {item(0, 276, 100, 1), item(1, 35, 14, 5), item(2, 1, 1, 64)})});
        const QStringList lines {"\"Hi\"", "[1]", "{x}", "plain"};
        auto* sign = compound({new TagString("id", "Sign"), new TagInt("x", 3), new TagInt("y", 64), new TagInt("z", 2)});
        for (int i = 0; i < lines.size(); ++i)
            sign->addChild(new TagString(QByteArray("Text") + QByteArray::number(i + 1), lines.at(i).toUtf8()));
        auto* spawner = compound({new TagString("id", "MobSpawner"), new TagInt("x", 5), new TagInt("y", 64),
                                  new TagInt("z", 2), new TagString("EntityId", "Zombie"), new TagShort("Delay", 20)});
        ConversionContext cc = contextOf(2, versionIn, editionOut, versionOut);
        cc.entities = true;
        auto* in = compound({list("TileEntities", {chest, sign, spawner})});
        if (mobs) {
            in->addChild(list("Entities", {mob("Pig", 1.5), mob("Creeper", 2.5), donkey, dropped}));
        } else {
            delete donkey;
            delete dropped;
        }
        std::unique_ptr<TagCompound> out = convertChunk(in, cc, tables);
        QVERIFY(out);
        QCOMPARE(entries(out.get(), "Entities").size(), mobs ? 4 : 0);
        QCOMPARE(entries(out.get(), "TileEntities").size(), 3);

        // The result as the level.dat of a folder the outside reader walks.
        const QString folder = vxltest::makeTempDir("early-console");
        std::unique_ptr<TagCompound> root(compound({static_cast<TagCompound*>(out->clone())}));
        root->child(0)->name = "Data";
        QVERIFY(vxltest::writeFile(folder + "/level.dat", NBTParser(false).serialize(root.get())));
        const auto read = pyoracle::run(kRunFile, {QFINDTESTDATA("itemoracle.py"), QStringLiteral("java"), folder,
                                                   QStringLiteral(VXL_BLOCKDATA_DIR ".tgz"),
                                                   QString::number(editionOut), lists});
        QVERIFY2(read.ok, read.err.constData());
        const QJsonObject o = QJsonDocument::fromJson(read.out).object();
        // Numbered items are no items to that reader, old ids no mobs.
        QCOMPARE(o.value("items").toInt(), mobs ? 4 : 3);
        QVERIFY2(o.value("itemMissing").toObject().isEmpty(), read.out.constData());
        QVERIFY2(o.value("entityMissing").toObject().isEmpty(), read.out.constData());
        const QJsonObject formsOut = o.value("forms").toObject();
        QVERIFY2(formsOut.value(forms.at(0)).toInt() == (mobs ? 2 : 1), read.out.constData());
        QVERIFY2(formsOut.value(forms.at(1)).toInt() == 1, read.out.constData());
        QVERIFY2(formsOut.value(forms.at(2)).toInt() == 1, read.out.constData());
        const QJsonObject ids = o.value("entityIds").toObject();
        for (const char* kind : {"pig", "creeper", "donkey", "item"})
            QVERIFY2(ids.value(kind).toInt() == (mobs ? 1 : 0), read.out.constData());

        const auto tiles = pyoracle::run(kEarlyBlockEntities, {folder + "/level.dat",
                                                               QFileInfo(QFINDTESTDATA("javaworldoracle.py")).absolutePath()});
        QVERIFY2(tiles.ok, tiles.err.constData());
        const QJsonObject be = QJsonDocument::fromJson(tiles.out).object();
        QCOMPARE(QStringList(be.keys()), (QStringList {"chest", "mob_spawner", "sign"}));
        const bool jsonNames = editionOut == 0 && versionOut >= 1451;
        const QJsonObject signOut = be.value("sign").toObject();
        QCOMPARE(signOut.value("form").toString(), versionOut >= 3463 ? QStringLiteral("front_text")
                                                                      : QStringLiteral("Text1-4"));
        QVERIFY2(signOut.value("json").toBool(), tiles.out.constData());
        QStringList linesOut;
        for (const QJsonValue& v : signOut.value("lines").toArray())
            linesOut << v.toString();
        QCOMPARE(linesOut, lines);
        // Plain text before Java 1.13, where a name with quotes is no JSON.
        QCOMPARE(be.value("chest").toObject().value(jsonNames ? "nameRead" : "name").toString(),
                 QStringLiteral("\"Loot\""));
        QCOMPARE(be.value("mob_spawner").toObject().value("mob").toString(), QStringLiteral("minecraft:zombie"));
    }

    // A spawner's mob and its weighted potentials as each version's game
    // writes them, read with their tag types by python3 (kSpawnerForms):
    // before Java 1.9 the mob in "EntityId" and potentials of {Type, Weight,
    // Properties}; from 1.9 (and on the consoles, as Java 1.12) "SpawnData"
    // with the mob's "id" and potentials of {Weight, Entity}; from 1.18
    // "SpawnData" with the mob in "entity" and potentials of {weight, data};
    // ids bare before 1.11. Each form is read back from its own version.
    // Before 1.11 a wither skeleton is a "Skeleton" with "SkeletonType" 1,
    // both ways. Every mob of the input carries a tag of its own: within
    // one version the input's fields stay whole, tags and all.
    void spawnerForms_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<QStringList>("mob");
        QTest::addColumn<QStringList>("potentials");
        const int J = EDITION_JAVA, C = EDITION_X360;
        // `zombie` and `wither` the mobs' own fields as the reader lists them.
        auto early = [](const QString& zombie, const QString& wither) {
            return QStringList {QStringLiteral("Properties:10,Type:8,Weight:3 {%1} Zombie 3").arg(zombie),
                                QStringLiteral("Properties:10,Type:8,Weight:3 {%1} Skeleton 1").arg(wither)};
        };
        auto own = [](const QString& zombie, const QString& wither, const QString& ns) {
            return QStringList {QStringLiteral("Entity:10,Weight:3 {%1} %2zombie 3").arg(zombie, ns),
                                QStringLiteral("Entity:10,Weight:3 {%1} %2wither_skeleton 1").arg(wither, ns)};
        };
        auto held = [](const QString& zombie, const QString& wither) {
            return QStringList {
                QStringLiteral("data:10,weight:3 {entity:10;entity{%1}} minecraft:zombie 3").arg(zombie),
                QStringLiteral("data:10,weight:3 {entity:10;entity{%1}} minecraft:wither_skeleton 1").arg(wither)};
        };
        const QString id = "id:8", tagged = "PersistenceRequired:1,id:8", ns = "minecraft:";
        const QStringList earlyMob {"EntityId:8 Zombie"}, ownMob {"SpawnData{id:8} minecraft:zombie"},
            heldMob {"SpawnData{entity:10;entity{id:8}} minecraft:zombie"};
        QTest::newRow("1.20.5 to 1.8.8") << J << 3837 << J << 0 << earlyMob << early("", "SkeletonType:1");
        QTest::newRow("1.20.5 to 1.9.4") << J << 3837 << J << 184 << QStringList {"SpawnData{id:8} Zombie"}
                                         << QStringList {"Entity:10,Weight:3 {id:8} Zombie 3",
                                                         "Entity:10,Weight:3 {SkeletonType:1,id:8} Skeleton 1"};
        QTest::newRow("1.20.5 to 1.12.2") << J << 3837 << J << 1343 << ownMob << own(id, id, ns);
        QTest::newRow("1.20.5 to 1.16.5") << J << 3837 << J << 2586 << ownMob << own(id, id, ns);
        QTest::newRow("1.20.5 to 1.17.1") << J << 3837 << J << 2730 << ownMob << own(id, id, ns);
        QTest::newRow("1.20.5 to 1.18.2") << J << 3837 << J << 2975 << heldMob << held(id, id);
        QTest::newRow("1.20.5 to console") << J << 3837 << C << 12 << ownMob << own(id, id, ns);
        QTest::newRow("1.8.8 to 1.20.5") << J << 0 << J << 3837 << heldMob << held(id, id);
        QTest::newRow("1.12.2 to 1.20.5") << J << 1343 << J << 3837 << heldMob << held(id, id);
        QTest::newRow("1.17.1 to 1.8.8") << J << 2730 << J << 0 << earlyMob << early("", "SkeletonType:1");
        QTest::newRow("console to 1.18.2") << C << 12 << J << 2975 << heldMob << held(id, id);
        QTest::newRow("1.8.8 kept") << J << 0 << J << 0
                                    << QStringList {"EntityId:8 Zombie", "SpawnData{PersistenceRequired:1} -"}
                                    << early("PersistenceRequired:1", "PersistenceRequired:1,SkeletonType:1");
        QTest::newRow("1.12.2 kept") << J << 1343 << J << 1343
                                     << QStringList {"SpawnData{PersistenceRequired:1,id:8} minecraft:zombie"}
                                     << own(tagged, tagged, ns);
        QTest::newRow("1.20.5 kept") << J << 3837 << J << 3837
                                     << QStringList {"SpawnData{entity:10;entity{PersistenceRequired:1,id:8}} "
                                                     "minecraft:zombie"}
                                     << held(tagged, tagged);
        QTest::newRow("console kept") << C << 12 << C << 12
                                      << QStringList {"SpawnData{PersistenceRequired:1,id:8} minecraft:zombie"}
                                      << own(tagged, tagged, ns);
    }

    void spawnerForms()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(QStringList, mob);
        QFETCH(QStringList, potentials);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(editionIn, editionOut, versionOut);
        QVERIFY(tables);
        // The input in its own version's form, through the same cases.
        const int formIn = editionIn == EDITION_X360 ? 1343 : versionIn;
        const bool namespaced = formIn >= 819;
        auto id = [&](const char* bare, const char* old) { return QByteArray(namespaced ? bare : old); };
        auto persistent = [] { return new TagByte("PersistenceRequired", 1); };
        auto spawnData = [&](const char* name, const QByteArray& mobId) {
            TagCompound* entity = compound({new TagString("id", mobId), persistent()},
                                           formIn >= 2860 ? "entity" : name);
            return formIn >= 2860 ? compound({entity}, name) : entity;
        };
        // Before 1.11 a wither skeleton is a "Skeleton" of "SkeletonType" 1.
        auto potential = [&](const QByteArray& mobId, int weight) -> TagCompound* {
            TagCompound* p;
            if (formIn < 169)
                p = compound({new TagString("Type", mobId), new TagInt("Weight", weight),
                              compound({persistent()}, "Properties")});
            else if (formIn < 2860)
                p = compound({new TagInt("Weight", weight), spawnData("Entity", mobId)});
            else
                p = compound({new TagInt("weight", weight), spawnData("data", mobId)});
            if (mobId == "Skeleton")
                childCompound(p, formIn < 169 ? "Properties" : "Entity")->addChild(new TagByte("SkeletonType", 1));
            return p;
        };
        auto* spawner = compound({new TagString("id", namespaced ? "minecraft:mob_spawner" : "MobSpawner"),
                                  new TagInt("x", 5), new TagInt("y", 64), new TagInt("z", 2), new TagShort("Delay", 20)});
        if (formIn < 169) {
            spawner->addChild(new TagString("EntityId", "Zombie"));
            spawner->addChild(compound({persistent()}, "SpawnData"));
        } else {
            spawner->addChild(spawnData("SpawnData", id("minecraft:zombie", "Zombie")));
        }
        spawner->addChild(list("SpawnPotentials", {potential(id("minecraft:zombie", "Zombie"), 3),
                                                   potential(id("minecraft:wither_skeleton", "Skeleton"), 1)}));
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {spawner})}),
                                                        contextOf(editionIn, versionIn, editionOut, versionOut),
                                                        tables);
        QVERIFY(out);
        QCOMPARE(entries(out.get(), "TileEntities").size(), 1);

        const QString folder = vxltest::makeTempDir("spawner");
        std::unique_ptr<TagCompound> root(compound({static_cast<TagCompound*>(out->clone())}));
        root->child(0)->name = "Data";
        QVERIFY(vxltest::writeFile(folder + "/level.dat", NBTParser(false).serialize(root.get())));
        const auto read = pyoracle::run(kSpawnerForms, {folder + "/level.dat"});
        QVERIFY2(read.ok, read.err.constData());
        const QJsonObject o = QJsonDocument::fromJson(read.out).object();
        QStringList mobs, entriesOut;
        for (const QJsonValue& v : o.value("mob").toArray())
            mobs << v.toString();
        for (const QJsonValue& v : o.value("potentials").toArray())
            entriesOut << v.toString();
        QCOMPARE(mobs, mob);
        QCOMPARE(entriesOut, potentials);
    }

    // And back: a console save's banner colour and head kind become the Java
    // block's name (the numeric block reads as a white banner or a skeleton
    // skull); a floor head keeps its turn, a wall head its side.
    void consoleBlockEntityToBlock_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("beforeState");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("afterState");
        QTest::newRow("red banner") << QByteArray("minecraft:banner") << QByteArray("Base") << 15 - 14
                                    << QByteArray("minecraft:white_banner") << QByteArray("rotation=4")
                                    << QByteArray("minecraft:red_banner") << QByteArray("rotation=4");
        QTest::newRow("black wall banner") << QByteArray("minecraft:banner") << QByteArray("Base") << 0
                                           << QByteArray("minecraft:white_wall_banner") << QByteArray("facing=east")
                                           << QByteArray("minecraft:black_wall_banner") << QByteArray("facing=east");
        QTest::newRow("zombie head") << QByteArray("minecraft:skull") << QByteArray("SkullType") << 2
                                     << QByteArray("minecraft:skeleton_skull") << QByteArray("rotation=0")
                                     << QByteArray("minecraft:zombie_head") << QByteArray("rotation=4");
        QTest::newRow("creeper wall head") << QByteArray("minecraft:skull") << QByteArray("SkullType") << 4
                                           << QByteArray("minecraft:skeleton_wall_skull") << QByteArray("facing=north")
                                           << QByteArray("minecraft:creeper_wall_head") << QByteArray("facing=north");
        QTest::newRow("wither skeleton skull") << QByteArray("minecraft:skull") << QByteArray("SkullType") << 1
                                               << QByteArray("minecraft:skeleton_skull") << QByteArray("rotation=0")
                                               << QByteArray("minecraft:wither_skeleton_skull")
                                               << QByteArray("rotation=4");
    }

    void consoleBlockEntityToBlock()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, field);
        QFETCH(int, value);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, beforeState);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, afterState);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_X360, EDITION_JAVA, 3837);
        QVERIFY(tables);
        MapChunk input, output;
        output.setBlock(3, 5, 70, BlockState::fromNameStates(before, beforeState));
        auto* be = compound({new TagString("id", id), new TagInt("x", 3), new TagInt("y", 70), new TagInt("z", 5),
                             new TagByte("Rot", 4)});
        if (field == "Base") {
            be->addChild(new TagInt(field, value));
            // Pattern colours numbered as the base's: 0 black, 10 lime.
            be->addChild(list("Patterns", {compound({new TagString("Pattern", "bri"), new TagInt("Color", 0)}),
                                           compound({new TagString("Pattern", "ts"), new TagInt("Color", 10)})}));
        } else {
            be->addChild(new TagByte(field, qint8(value)));
        }
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {be})}),
                                                        contextOf(2, 12, 0, 3837), tables, &input, &output);
        QVERIFY(out);
        QCOMPARE(entries(out.get(), "TileEntities").size(), 1);
        if (field == "Base") {
            const QList<TagCompound*> patterns = entries(entries(out.get(), "TileEntities").at(0), "patterns");
            QCOMPARE(patterns.size(), 2);
            QCOMPARE(str(patterns.at(0), "pattern"), QByteArray("minecraft:bricks"));
            QCOMPARE(str(patterns.at(0), "color"), QByteArray("black"));
            QCOMPARE(str(patterns.at(1), "pattern"), QByteArray("minecraft:stripe_top"));
            QCOMPARE(str(patterns.at(1), "color"), QByteArray("lime"));
        }
        std::unique_ptr<BlockState> b(output.blockAt(3, 5, 70));
        QVERIFY(b);
        QCOMPARE(b->fullName(), after);
        QCOMPARE(b->data, afterState);
    }

    // An empty trapped chest keeps its block entity on the way to a console
    // save (where trapped chests share the chest's id) and back (where the
    // block tells the kind).
    void emptyTrappedChests()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toConsole = fx->targets(EDITION_JAVA, EDITION_X360, 12);
        ConversionTableSet* toJava = fx->targets(EDITION_X360, EDITION_JAVA, 3837);
        QVERIFY(toConsole && toJava);
        MapChunk input, output;
        input.setBlock(3, 5, 70, BlockState::fromNameStates("minecraft:trapped_chest", "facing=north,type=single"));
        auto* be = compound({new TagString("id", "minecraft:trapped_chest"), new TagInt("x", 3), new TagInt("y", 70),
                             new TagInt("z", 5)});
        std::unique_ptr<TagCompound> console = convertChunk(compound({list("block_entities", {be})}),
                                                            contextOf(0, 3837, 2, 12), toConsole, &input, &output);
        QVERIFY(console);
        QList<TagCompound*> got = entries(console.get(), "TileEntities");
        QCOMPARE(got.size(), 1);
        QCOMPARE(str(got.at(0), "id"), QByteArray("minecraft:chest"));
        QVERIFY(childList(got.at(0), "Items"));

        MapChunk none, java;
        java.setBlock(3, 5, 70, BlockState::fromNameStates("minecraft:trapped_chest", "facing=north,type=single"));
        std::unique_ptr<TagCompound> back = convertChunk(compound({list("TileEntities", {got.at(0)->clone()})}),
                                                         contextOf(2, 12, 0, 3837), toJava, &none, &java);
        QVERIFY(back);
        got = entries(back.get(), "TileEntities");
        QCOMPARE(got.size(), 1);
        QCOMPARE(str(got.at(0), "id"), QByteArray("minecraft:trapped_chest"));
    }

    // Item frames are entities on Java and on the consoles: their block,
    // side, item and the item's turn go there and back. The consoles hang
    // frames on walls only: one on a floor is left out, counted and warned
    // about; a glowing frame becomes a frame.
    void consoleItemFrames()
    {
        QVERIFY(installScripts());
        ConversionTableSet* toConsole = fx->targets(EDITION_JAVA, EDITION_X360, 12);
        ConversionTableSet* toJava = fx->targets(EDITION_X360, EDITION_JAVA, 3837);
        QVERIFY(toConsole && toJava);
        auto frame = [](const char* id, int tx, int facing, const char* item, int turn) {
            auto* e = compound({new TagString("id", id),
                                list("Pos", {new TagDouble("", tx + 0.03125), new TagDouble("", 70.5),
                                             new TagDouble("", 5.5)}),
                                new TagInt("TileX", tx), new TagInt("TileY", 70), new TagInt("TileZ", 5),
                                new TagByte("Facing", qint8(facing)), new TagByte("ItemRotation", qint8(turn)),
                                new TagFloat("ItemDropChance", 1.0f)});
            if (item)
                e->addChild(compound({new TagString("id", item), new TagInt("count", 1)}, "Item"));
            return e;
        };
        // West (4), north (2), up (1: on a floor).
        auto* in = compound({list("entities", {frame("minecraft:item_frame", 3, 4, "minecraft:diamond", 3),
                                               frame("minecraft:glow_item_frame", 4, 2, "minecraft:compass", 6),
                                               frame("minecraft:item_frame", 5, 1, "minecraft:apple", 0)})});
        ConversionContext cc = contextOf(0, 3837, 2, 12);
        cc.entities = true;
        cc.xOffset = 1; // one chunk west
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> console = convertChunk(in, cc, toConsole);
        QVERIFY(console);
        QCOMPARE(log.count("WARNING-Entities of the kind \"minecraft:item_frame (on a floor or a ceiling)\""), 1);
        const QList<TagCompound*> frames = entries(console.get(), "Entities");
        QCOMPARE(frames.size(), 2);
        // Before 1.13 a frame faces one of four walls: south 0, west 1, north 2, east 3.
        const QList<QList<qint64>> want {{3 - 16, 1, 3}, {4 - 16, 2, 6}};
        const QList<QByteArray> items {"minecraft:diamond", "minecraft:compass"};
        for (int i = 0; i < 2; ++i) {
            TagCompound* f = frames.at(i);
            QCOMPARE(str(f, "id"), QByteArray("minecraft:item_frame"));
            QCOMPARE(num(f, "TileX"), want.at(i).at(0));
            QCOMPARE(num(f, "TileY"), 70);
            QCOMPARE(num(f, "TileZ"), 5);
            QCOMPARE(num(f, "Facing"), want.at(i).at(1));
            QCOMPARE(num(f, "ItemRotation"), want.at(i).at(2));
            QCOMPARE(str(childCompound(f, "Item"), "id"), items.at(i));
        }

        // And back, without an offset: the sides in six directions again.
        auto* back = compound({list("Entities", {frames.at(0)->clone(), frames.at(1)->clone()})});
        ConversionContext bc = contextOf(2, 12, 0, 3837);
        bc.entities = true;
        std::unique_ptr<TagCompound> java = convertChunk(back, bc, toJava);
        QVERIFY(java);
        const QList<TagCompound*> again = entries(java.get(), "Entities");
        QCOMPARE(again.size(), 2);
        const QList<qint64> sides {4, 2};
        for (int i = 0; i < 2; ++i) {
            TagCompound* f = again.at(i);
            QCOMPARE(str(f, "id"), QByteArray("minecraft:item_frame"));
            QCOMPARE(num(f, "TileX"), want.at(i).at(0));
            QCOMPARE(num(f, "Facing"), sides.at(i));
            QCOMPARE(num(f, "ItemRotation"), want.at(i).at(2));
            QCOMPARE(str(childCompound(f, "Item"), "id"), items.at(i));
        }
    }

    // Bedrock's frames (block entities, their side in the frame block) to a
    // console save: entities on one of four walls; a glowing frame becomes
    // a frame, one on a floor is left out, counted and warned about.
    void bedrockFramesToConsole()
    {
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_BEDROCK, EDITION_X360, 12);
        QVERIFY(tables);
        MapChunk input, output;
        auto frame = [&](const char* id, int x, int side, const char* item) {
            input.setBlock(x, 5, 70, BlockState::fromNameStates("minecraft:frame",
                                                                "facing_direction=" + QByteArray::number(side)));
            return compound({new TagString("id", id), new TagInt("x", x), new TagInt("y", 70), new TagInt("z", 5),
                             new TagFloat("ItemRotation", 90.0f), new TagFloat("ItemDropChance", 1.0f),
                             compound({new TagString("Name", item), new TagByte("Count", 1), new TagShort("Damage", 0)},
                                      "Item")});
        };
        auto* in = compound({list("TileEntities", {frame("ItemFrame", 3, 4, "minecraft:diamond"),
                                                   frame("GlowItemFrame", 4, 2, "minecraft:compass"),
                                                   frame("ItemFrame", 5, 1, "minecraft:apple")})});
        ConversionContext cc = contextOf(1, 20080000, 2, 12);
        cc.entities = true;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> console = convertChunk(in, cc, tables, &input, &output);
        QVERIFY(console);
        QCOMPARE(log.count("WARNING-Entities of the kind \"ItemFrame (on a floor or a ceiling)\""), 1);
        const QList<TagCompound*> frames = entries(console.get(), "Entities");
        QCOMPARE(frames.size(), 2);
        QCOMPARE(str(frames.at(0), "id"), QByteArray("minecraft:item_frame"));
        QCOMPARE(num(frames.at(0), "Facing"), 1);
        QCOMPARE(num(frames.at(0), "ItemRotation"), 2);
        QCOMPARE(str(childCompound(frames.at(0), "Item"), "id"), QByteArray("minecraft:diamond"));
        QCOMPARE(str(frames.at(1), "id"), QByteArray("minecraft:item_frame"));
        QCOMPARE(num(frames.at(1), "Facing"), 2);
        QCOMPARE(str(childCompound(frames.at(1), "Item"), "id"), QByteArray("minecraft:compass"));
    }

    // A Bedrock cauldron's block entity goes on the way to Java, whose
    // cauldron keeps its fill in the block: only one holding what Java has
    // no room for (a potion, dyed water) is reported as left out.
    void bedrockCauldronsToJava_data()
    {
        QTest::addColumn<int>("potion");  // PotionId; -1 none
        QTest::addColumn<int>("colour");  // CustomColor; 0 none
        QTest::addColumn<QString>("left"); // the kind reported, empty: none
        QTest::newRow("water") << -1 << 0 << QString();
        QTest::newRow("a potion") << 5 << 0 << "Cauldron (a potion)";
        QTest::newRow("dyed water") << -1 << int(0xff3355aa) << "Cauldron (dyed water)";
    }
    void bedrockCauldronsToJava()
    {
        QFETCH(int, potion);
        QFETCH(int, colour);
        QFETCH(QString, left);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837);
        QVERIFY(tables);
        MapChunk input, output;
        input.setBlock(4, 5, 70, BlockState::fromNameStates("minecraft:cauldron",
                                                            "fill_level=6,cauldron_liquid=\"water\""));
        TagCompound* cauldron = compound({new TagString("id", "Cauldron"), new TagInt("x", 4), new TagInt("y", 70),
                                          new TagInt("z", 5), new TagShort("PotionId", qint16(potion)),
                                          new TagShort("PotionType", qint16(potion < 0 ? -1 : 0)),
                                          list("Items", {})});
        if (colour != 0)
            cauldron->addChild(new TagInt("CustomColor", colour));
        auto* in = compound({list("TileEntities", {cauldron})});
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> java = convertChunk(in, contextOf(1, 20080000, 0, 3837), tables, &input, &output);
        QVERIFY(java);
        QVERIFY(entries(java.get(), "TileEntities").isEmpty());
        QCOMPARE(log.count("WARNING-Block entities of the kind \"Cauldron"), left.isEmpty() ? 0 : 1);
        if (!left.isEmpty())
            QCOMPARE(log.count(QStringLiteral("WARNING-Block entities of the kind \"%1\" cannot be converted").arg(left)), 1);
    }

    // Glowing frames come in Java 1.17: for Java 1.16.5 a glowing frame
    // becomes a frame with its item, and the run says so; Java 1.17 and
    // Bedrock keep it glowing. From Bedrock (a block entity) and from a
    // newer Java (an entity).
    void glowFramesForOlderJava_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Bedrock to Java 1.16.5") << 1 << 2586 << QByteArray("minecraft:item_frame");
        QTest::newRow("Bedrock to Java 1.17.1") << 1 << 2730 << QByteArray("minecraft:glow_item_frame");
        QTest::newRow("Java 1.20.5 to Java 1.16.5") << 0 << 2586 << QByteArray("minecraft:item_frame");
        QTest::newRow("Java 1.20.5 to Java 1.17.1") << 0 << 2730 << QByteArray("minecraft:glow_item_frame");
    }
    void glowFramesForOlderJava()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionOut);
        QFETCH(QByteArray, expected);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(editionIn, EDITION_JAVA, versionOut);
        QVERIFY(tables);
        MapChunk input, output;
        TagCompound* in = nullptr;
        if (editionIn == 1) {
            input.setBlock(4, 5, 70, BlockState::fromNameStates("minecraft:glow_frame", "facing_direction=2"));
            in = compound({list("TileEntities",
                                {compound({new TagString("id", "GlowItemFrame"), new TagInt("x", 4), new TagInt("y", 70),
                                           new TagInt("z", 5), new TagFloat("ItemRotation", 0.0f),
                                           new TagFloat("ItemDropChance", 1.0f),
                                           compound({new TagString("Name", "minecraft:compass"), new TagByte("Count", 1),
                                                     new TagShort("Damage", 0)},
                                                    "Item")})})});
        } else {
            in = compound({list("Entities", {javaEntity("minecraft:glow_item_frame", 4.5, 70.5, 5.03,
                                                        {new TagInt("TileX", 4), new TagInt("TileY", 70),
                                                         new TagInt("TileZ", 5), new TagByte("Facing", 2),
                                                         compound({new TagString("id", "minecraft:compass"),
                                                                   new TagInt("count", 1)},
                                                                  "Item")})})});
        }
        ConversionContext cc = contextOf(editionIn, editionIn == 1 ? 20080000 : 3837, 0, versionOut);
        cc.entities = true;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> java = convertChunk(in, cc, tables, &input, &output);
        QVERIFY(java);
        const QList<TagCompound*> frames = entries(java.get(), "Entities");
        QCOMPARE(frames.size(), 1);
        QCOMPARE(str(frames.at(0), "id"), expected);
        QCOMPARE(str(childCompound(frames.at(0), "Item"), "id"), QByteArray("minecraft:compass"));
        const bool replaced = expected == "minecraft:item_frame";
        QCOMPARE(log.count("WARNING-Entities of the kind \"glow_item_frame\" are not in the output version"),
                 replaced ? 1 : 0);
        QVERIFY(!log.contains("left out"));
    }

    // JAVA_1_20_5 to each console edition and back to Java, judged by
    // javaworldoracle.py reading the Java worlds (not our reader): the world
    // is raised by 64 into the console's height and comes back there. Every
    // banner keeps its colour and patterns, every head its kind (a piglin
    // head becomes a skeleton skull), every chest its items, every door,
    // button and chest its state; entities arrive as often per kind as they
    // left, less the kinds the run reports as left out (glowing frames
    // arrive as frames, with their items). The chunks outside the console's
    // area are counted and named in the log.
    //
    // The same from an older Java world (none is in the test data: made
    // here from JAVA_1_20_5, raised into the old height), which the
    // consoles take as it stands: nothing moves; and through Bedrock 1.12's
    // numbered blocks in place of a console (its blocks and block entities:
    // shulker boxes keep their facing, double chests their pairs, leaves
    // their distance).
    void consoleRealWorldRoundTrip_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("older"); // the Java version the world is made as first; empty: as it is
        QTest::addColumn<int>("shift");     // how much higher its blocks lie on the console and after
        QTest::newRow("Xbox 360") << int(EDITION_X360) << "world.dat" << QString() << 64;
        QTest::newRow("PlayStation 3") << int(EDITION_PS3) << "GAMEDATA" << QString() << 64;
        QTest::newRow("Wii U") << int(EDITION_WIIU) << "world.wii" << QString() << 64;
        QTest::newRow("Java 1.16.5 through Xbox 360") << int(EDITION_X360) << "world.dat" << "1.16.5" << 0;
        QTest::newRow("Java 1.16.5 through PlayStation 3") << int(EDITION_PS3) << "GAMEDATA" << "1.16.5" << 0;
        QTest::newRow("Java 1.19.2 through Wii U") << int(EDITION_WIIU) << "world.wii" << "1.19.2" << 64;
        QTest::newRow("through Bedrock 1.12") << int(EDITION_BEDROCK) << QString() << QString() << 64;
    }

    void consoleRealWorldRoundTrip()
    {
        QFETCH(int, edition);
        QFETCH(QString, save);
        QFETCH(QString, older);
        QFETCH(int, shift);
        QString in;
        if (!realWorld(QStringLiteral("JAVA_1_20_5"), &in))
            return;
        // A world made older first has been raised already where its
        // version holds no blocks below y 0.
        if (!older.isEmpty()) {
            const OlderWorld made = olderJavaWorld(in, older);
            QCOMPARE(made.status, ErrorStatus(1, ""));
            in = made.folder;
        }
        const QString inName = older.isEmpty() ? QStringLiteral("JAVA_1_20_5") : QStringLiteral("JAVA_1_20_5 as ") + older;
        QString saveDir; // the console's save, or the Bedrock world
        const QString back = vxltest::makeTempDir("console-back");
        // Bedrock 1.12 stands where a console would: numbered blocks of the
        // old height, but no square to keep to.
        const bool console = isConsoleEdition(edition);
        RunResult there, again;
        if (console) {
            // The save consoleToBedrock also converts (made once).
            const ConsoleSave made = consoleSaveOf(inName, in, edition, save, shift != 0);
            there = made.run;
            QCOMPARE(there.status, ErrorStatus(1, ""));
            QVERIFY2(made.failed.isEmpty(), qPrintable(made.failed));
            saveDir = made.folder;
            // The chunks outside the square (-27 to 26 in x and z) that
            // the region files hold, by python3 reading the files: only
            // whole chunks are left out; partly generated ones, which no
            // conversion keeps, are no loss and not counted.
            const auto outside = pyoracle::run(kChunksOutside, {in, "-27", "27"});
            QVERIFY2(outside.ok, outside.err.constData());
            const QList<QByteArray> counts = outside.out.trimmed().split(' ');
            QCOMPARE(counts.size(), 2);
            const quint64 left = counts.at(0).toULongLong();
            QVERIFY(counts.at(1).toULongLong() > 0 || !older.isEmpty());
            QCOMPARE(there.outsideChunks, left);
            QCOMPARE(made.log.filter("WARNING-" + ConverterWorker::outsideAreaText(left)).size(), left > 0 ? 1 : 0);
        } else {
            saveDir = vxltest::makeTempDir("console-save");
            JavaWorld input(in, false);
            BedrockWorld output(saveDir, true);
            ConversionOptions raised;
            raised.raise = shift != 0; // the flat world lies below 0
            there = convert(&input, &output, versionInfoFromName(EDITION_BEDROCK, "1.12.1.1"), raised);
            QCOMPARE(there.status, ErrorStatus(1, ""));
        }
        {
            std::unique_ptr<WorldAccess> input(console ? static_cast<WorldAccess*>(new ConsoleWorld(saveDir, edition, false))
                                                       : new BedrockWorld(saveDir, false));
            if (console)
                QVERIFY(!static_cast<ConsoleWorld*>(input.get())->isDamaged());
            JavaWorld output(back, true);
            again = convert(input.get(), &output, versionInfoFromName(EDITION_JAVA, "1.20.5 (Latest)"),
                            ConversionOptions());
            QCOMPARE(again.status, ErrorStatus(1, ""));
        }
        const QJsonObject a =
            javaWorldRead(QStringLiteral("JAVA_1_20_5 as %1").arg(older.isEmpty() ? QStringLiteral("saved") : older), in,
                          -shift, 256 - shift);
        const QJsonObject b = javaWorldRead(QString(), back, 0, 256);
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const auto lift = [shift](const QString& key) {
            QStringList p = key.split(' ');
            p[1] = QString::number(p.at(1).toInt() + shift);
            return p.join(' ');
        };
        // A piglin head becomes a skeleton skull on the way.
        auto kindOf = [](QString block) {
            block.remove("minecraft:");
            return block.replace("piglin_", "skeleton_").replace("skeleton_head", "skeleton_skull")
                .replace("skeleton_wall_head", "skeleton_wall_skull");
        };
        const auto text = [](const QJsonValue& v) {
            return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
        };

        // Block entities of the kinds the consoles have (others stand in
        // blocks the consoles lack and go with them). Banners and heads by
        // their block too (colour, kind); containers by their items' slots
        // and counts (an item the consoles lack becomes the nearest older
        // one).
        const QSet<QString> consoleKinds {"minecraft:banner", "minecraft:skull", "minecraft:chest",
                                          "minecraft:trapped_chest", "minecraft:sign", "minecraft:bed",
                                          "minecraft:shulker_box", "minecraft:furnace", "minecraft:dispenser",
                                          "minecraft:dropper", "minecraft:hopper", "minecraft:brewing_stand",
                                          "minecraft:mob_spawner", "minecraft:command_block", "minecraft:beacon",
                                          "minecraft:ender_chest", "minecraft:enchanting_table",
                                          "minecraft:comparator", "minecraft:daylight_detector"};
        const QJsonObject beA = a.value("blockEntities").toObject();
        const QJsonObject beB = b.value("blockEntities").toObject();
        const auto stacks = [](const QJsonValue& items) {
            QJsonArray out;
            for (const QJsonValue& i : items.toArray())
                out.append(QJsonArray{i.toArray().at(0), i.toArray().at(2)});
            return QJsonValue(out);
        };
        QMap<QString, int> compared;
        QStringList faults;
        for (auto it = beA.constBegin(); it != beA.constEnd(); ++it) {
            const QJsonObject want = it.value().toObject();
            const QString id = want.value("id").toString();
            if (!consoleKinds.contains(id))
                continue;
            const QString key = lift(it.key());
            const QJsonObject got = beB.value(key).toObject();
            compared[id]++;
            if (got.isEmpty()) {
                faults << id + " at " + key + " missing";
                continue;
            }
            QList<QPair<QJsonValue, QJsonValue>> fields {{want.value("id"), got.value("id")},
                                                         {want.value("patterns"), got.value("patterns")},
                                                         {stacks(want.value("items")), stacks(got.value("items"))}};
            if (id == "minecraft:banner" || id == "minecraft:skull")
                fields.append({kindOf(want.value("block").toString()), kindOf(got.value("block").toString())});
            for (const auto& f : fields) {
                if (f.first != f.second)
                    faults << QStringLiteral("%1 at %2: %3 became %4").arg(id, key, text(f.first), text(f.second));
            }
        }
        qInfo() << "block entities compared:" << compared;
        QVERIFY(compared.value("minecraft:banner") > 0 && compared.value("minecraft:skull") > 0);
        QVERIFY(compared.value("minecraft:trapped_chest") > 0);

        // Doors, buttons, chests, shulker boxes, leaves and logs: their
        // states (waterlogging aside: the consoles keep water apart).
        // Blocks the consoles lack become the nearest older block (a cherry
        // door an oak door), so names are compared for chests and shulker
        // boxes only; a button on a floor or a ceiling keeps no facing
        // there. The consoles keep no leaf distance: the one that comes back
        // is checked against the logs below.
        const QJsonObject blocksA = a.value("blocks").toObject();
        const QJsonObject blocksB = b.value("blocks").toObject();
        QVERIFY(!blocksA.isEmpty());
        const auto stateOf = [](const QString& block) {
            const QString name = block.section('|', 0, 0);
            QStringList props = block.section('|', 1).split(',', Qt::SkipEmptyParts);
            props.removeAll("waterlogged=false");
            if (name.endsWith("_button") && !props.contains("face=wall"))
                props = props.filter(QRegularExpression("^(?!facing=)"));
            if (name.endsWith("_leaves"))
                props = props.filter(QRegularExpression("^(?!distance=)"));
            // A block of bark on all sides has no axis in numeric worlds.
            if (name.endsWith("_wood"))
                props = props.filter(QRegularExpression("^(?!axis=)"));
            const bool named = name.endsWith("chest") || name.endsWith("shulker_box");
            return (named ? name + "|" : QString()) + props.join(',');
        };
        for (auto it = blocksA.constBegin(); it != blocksA.constEnd(); ++it) {
            const QString key = lift(it.key());
            const QString want = stateOf(it.value().toString());
            const QString got = stateOf(blocksB.value(key).toString());
            if (want != got)
                faults << QStringLiteral("%1 at %2 became %3").arg(it.value().toString(), key,
                                                                   blocksB.value(key).toString());
        }
        // Every leaf that came back is as far from a log as its neighbours
        // say (a log 0, a leaf its distance, anything else 7 and more), up to
        // 7, as the game keeps it. Leaves at the border of the compared
        // square have neighbours outside it and are left out.
        int leaves = 0;
        const auto distanceAt = [&](int x, int y, int z) {
            const QString block = blocksB.value(QStringLiteral("%1 %2 %3").arg(x).arg(y).arg(z)).toString();
            const QString name = block.section('|', 0, 0);
            if (name.endsWith("_log") || name.endsWith("_wood"))
                return 0;
            const QRegularExpressionMatch m = QRegularExpression("distance=(\\d)").match(block);
            return name.endsWith("_leaves") && m.hasMatch() ? m.captured(1).toInt() : 7;
        };
        for (auto it = blocksB.constBegin(); it != blocksB.constEnd(); ++it) {
            const QStringList p = it.key().split(' ');
            const int x = p.at(0).toInt(), y = p.at(1).toInt(), z = p.at(2).toInt();
            if (!it.value().toString().contains("_leaves|") || it.value().toString().contains("persistent=true")
                || x <= -27 * 16 || x >= 27 * 16 - 1 || z <= -27 * 16 || z >= 27 * 16 - 1)
                continue;
            ++leaves;
            int nearest = 7;
            for (const auto& d : {std::array<int, 3> {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1},
                                  {0, 0, -1}})
                nearest = std::min(nearest, distanceAt(x + d[0], y + d[1], z + d[2]) + 1);
            // Beside a chunk the input did not have, a leaf keeps a distance
            // below what its neighbours give (what lay there is unknown, so
            // it does not decay).
            const bool border = (x & 15) == 0 || (x & 15) == 15 || (z & 15) == 0 || (z & 15) == 15;
            if (distanceAt(x, y, z) != nearest && !(border && distanceAt(x, y, z) < nearest))
                faults << QStringLiteral("leaf at %1 of distance %2 where its neighbours give %3")
                              .arg(it.key()).arg(distanceAt(x, y, z)).arg(nearest);
        }
        QVERIFY(leaves > 0);
        if (!faults.isEmpty())
            qInfo().noquote() << faults.size() << "faults, e.g." << faults.mid(0, 20).join("; ");
        QCOMPARE(faults, QStringList());
        // Entities through Bedrock are another test's.
        if (!console)
            return;

        // Entities per kind, less the kinds reported as left out; frames
        // by block, side, item and turn.
        QSet<QString> droppedKinds;
        // (A kind with a reason after it, "(on a floor...)", is left out
        // only in part: counted below.)
        for (auto it = there.droppedEntities.constBegin(); it != there.droppedEntities.constEnd(); ++it)
            if (!it.key().contains(' '))
                droppedKinds.insert(it.key());
        QMap<QString, int> wantKinds, gotKinds;
        QStringList wantFrames, gotFrames;
        QMap<QString, int> wantLeftOut;
        // Items the consoles have not arrive as the nearest older item.
        const QHash<QString, QString> olderItem {{"minecraft:decorated_pot", "minecraft:flower_pot"}};
        const auto frameOf = [&](const QJsonObject& e, int dy) {
            const QJsonArray t = e.value("tile").toArray();
            const QString item = e.value("item").toObject().value("id").toString();
            return QStringLiteral("%1 %2 %3 facing %4: %5 turned %6")
                .arg(t.at(0).toInt()).arg(t.at(1).toInt() + dy).arg(t.at(2).toInt())
                .arg(e.value("facing").toInt())
                .arg(olderItem.value(item, item))
                .arg(e.value("rotation").toInt());
        };
        for (const QJsonValue& v : a.value("entities").toArray()) {
            const QJsonObject e = v.toObject();
            QString id = e.value("id").toString();
            const bool frame = id == "minecraft:item_frame" || id == "minecraft:glow_item_frame";
            if (frame && e.value("facing").toInt() < 2) {
                wantLeftOut[id + " (on a floor or a ceiling)"]++;
                continue;
            }
            if (id == "minecraft:glow_item_frame") {
                // Kept as a frame (warned about in the log, not left out).
                QVERIFY(!there.droppedEntities.contains(id + " (kept as an item frame)"));
                id = "minecraft:item_frame";
            }
            if (droppedKinds.contains(id))
                continue;
            wantKinds[id]++;
            if (id == "minecraft:item_frame")
                wantFrames << frameOf(e, shift);
        }
        for (const QJsonValue& v : b.value("entities").toArray()) {
            const QJsonObject e = v.toObject();
            gotKinds[e.value("id").toString()]++;
            if (e.value("id").toString() == "minecraft:item_frame")
                gotFrames << frameOf(e, 0);
        }
        QVERIFY(wantFrames.size() > 0);
        std::sort(wantFrames.begin(), wantFrames.end());
        std::sort(gotFrames.begin(), gotFrames.end());
        qInfo() << "entities:" << wantKinds << "left out:" << there.droppedEntities;
        QCOMPARE(gotFrames, wantFrames);
        QCOMPARE(gotKinds, wantKinds);
        QVERIFY(!wantLeftOut.isEmpty());
        for (auto it = wantLeftOut.constBegin(); it != wantLeftOut.constEnd(); ++it)
            QCOMPARE(there.droppedEntities.value(it.key()), it.value());
        if (!faults.isEmpty())
            qInfo().noquote() << faults.size() << "faults, e.g." << faults.mid(0, 20).join("; ");
        QCOMPARE(faults, QStringList());
    }

    // A Java world through a console save on to Bedrock 1.20.80, read by
    // pairsoracle.py (the Bedrock world's LevelDB files by python3, not by
    // our reader) against the Java world that went in: every double chest
    // is still a pair, every potted plant is in its pot (a plant the console
    // has not arrives as the nearest one it has, and the run says so once),
    // and every frame on a wall arrives, with its item; glowing frames,
    // which the consoles have not, as plain frames.
    void consoleToBedrock_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("older"); // the Java version the world is made as first; empty: as it is
        QTest::addColumn<int>("shift");     // how much higher its blocks lie on the console and after
        QTest::newRow("Java 1.19.2 through Wii U") << int(EDITION_WIIU) << "world.wii" << "1.19.2" << 64;
        QTest::newRow("JAVA_1_20_5 through Xbox 360") << int(EDITION_X360) << "world.dat" << QString() << 64;
        // Versions near 1.19 (the test data has no world saved by them: made
        // here from the newer one) through each console's layout.
        QTest::newRow("JAVA_1_20_5 through Wii U") << int(EDITION_WIIU) << "world.wii" << QString() << 64;
        QTest::newRow("Java 1.19.2 through Xbox 360") << int(EDITION_X360) << "world.dat" << "1.19.2" << 64;
        QTest::newRow("Java 1.18.2 through Wii U") << int(EDITION_WIIU) << "world.wii" << "1.18.2" << 64;
        QTest::newRow("Java 1.18.2 through PlayStation 3") << int(EDITION_PS3) << "GAMEDATA" << "1.18.2" << 64;
    }

    void consoleToBedrock()
    {
        QFETCH(int, edition);
        QFETCH(QString, save);
        QFETCH(QString, older);
        QFETCH(int, shift);
        QString in;
        if (!realWorld(QStringLiteral("JAVA_1_20_5"), &in))
            return;
        if (!older.isEmpty()) {
            const OlderWorld made = olderJavaWorld(in, older);
            QCOMPARE(made.status, ErrorStatus(1, ""));
            in = made.folder;
        }
        const QString bedrockDir = vxltest::makeTempDir("bedrock-after-console");
        // On the way to the console (the save consoleRealWorldRoundTrip also
        // converts, made once), with what it logged.
        const QString inName = older.isEmpty() ? QStringLiteral("JAVA_1_20_5") : QStringLiteral("JAVA_1_20_5 as ") + older;
        const ConsoleSave made = consoleSaveOf(inName, in, edition, save, shift != 0);
        const RunResult& toConsole = made.run;
        QCOMPARE(toConsole.status, ErrorStatus(1, ""));
        QVERIFY2(made.failed.isEmpty(), qPrintable(made.failed));
        vxltest::LogCapture log; // on from the console
        {
            ConsoleWorld input(made.folder, edition, false);
            QVERIFY(!input.isDamaged());
            BedrockWorld output(bedrockDir, true);
            QCOMPARE(convert(&input, &output, versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)"),
                             ConversionOptions())
                         .status,
                     ErrorStatus(1, ""));
        }
        const QString digest = QFINDTESTDATA("../../bench/leveldbdigest.py");
        const QString oracle = QFINDTESTDATA("pairsoracle.py");
        QVERIFY(!digest.isEmpty() && !oracle.isEmpty());
        const auto kept = pyoracle::run(kRunFile, {oracle, in, bedrockDir, QString::number(shift),
                                                   QFileInfo(digest).absolutePath(),
                                                   QStringLiteral(VXL_BLOCKDATA_DIR ".tgz"), "1.20.80"},
                                        600000);
        QVERIFY2(kept.ok, kept.err.constData());
        qInfo().noquote() << QString::fromUtf8(kept.out.trimmed());
        QHash<QByteArray, QList<int>> counts;
        QList<QByteArray> standIns;
        for (const QByteArray& line : kept.out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.first() == "standins")
                standIns = f.mid(1);
            if (f.first() == "!" || f.first() == "standins" || f.size() < 2)
                continue;
            for (const QByteArray& n : f.mid(1))
                counts[f.first()] << n.toInt();
        }
        const QList<int> chests = counts.value("chests"), pots = counts.value("pots"), frames = counts.value("frames"),
                         glow = counts.value("glow");
        QCOMPARE(chests.size(), 2);
        QCOMPARE(pots.size(), 4);
        QCOMPARE(frames.size(), 3);
        QCOMPARE(glow.size(), 2);
        // The world has all of them; none is lost or split.
        QVERIFY(chests.at(0) > 0 && pots.at(0) > 0 && frames.at(0) > 0 && glow.at(0) > 0);
        QCOMPARE(chests.at(1), 0);
        QCOMPARE(pots.at(3), 0);
        QCOMPARE(frames.at(1), 0);
        QCOMPARE(frames.at(2), 0);
        QCOMPARE(glow.at(1), 0);
        // Pots whose plant the console has not hold a stand-in, said once
        // per plant on the way to the console.
        QCOMPARE(pots.at(1) + pots.at(2), pots.at(0));
        QCOMPARE(counts.value("empty").value(1), 0);
        QVERIFY(!standIns.isEmpty());
        // The finished page counts them among the blocks the console lacks,
        // beside the items.
        QVERIFY2(toConsole.standIns.startsWith(QStringLiteral("Blocks ")), qPrintable(toConsole.standIns));
        QStringList blockStandIns;
        for (const ConverterWorker::StandIn& s : toConsole.standInKinds) {
            if (s.category == QLatin1String("blocks"))
                blockStandIns << s.kind;
        }
        for (const QByteArray& plant : qAsConst(standIns)) {
            const QString kind = QStringLiteral("minecraft:%1 in a flower pot").arg(QString::fromUtf8(plant));
            const QString said = QStringLiteral("WARNING-Blocks of the kind \"%1\" were written as").arg(kind);
            QCOMPARE(made.log.filter(said).size() + log.count(said), 1);
            QVERIFY2(blockStandIns.contains(kind), qPrintable(blockStandIns.join(", ")));
        }
    }

    // Item frames to each Bedrock version, read by frameoracle.py (the
    // output's LevelDB files by python3, not by our reader) against the
    // world that went in: every frame is a frame block facing its way in
    // the version's layout (a data value of the game's numbered list before
    // 1.13, named states after) with its block entity and item at the same
    // place. A glowing frame stays glowing where the version has glowing
    // frames (1.17 on); before, it is a frame with its item, and the run
    // says so. A frame the version has no state for (on a floor or a
    // ceiling before 1.16) is left out, block and block entity alike, and
    // reported. And, read by wallsignoracle.py, every hanging sign on a
    // wall of the Java world becomes a wall sign where the version has no
    // hanging signs (before 1.20), standing against the block the hanging
    // sign hung from, not a standing sign.
    // Every block entity of a world converted to Bedrock sits on a block of
    // its own kind, read by blockentityoracle.py (the output's LevelDB files
    // by python3, not by our reader): where the version has a stand-in for
    // the block (a bookshelf for a lectern, a gold block for a bell, air
    // for a block the tables lack), the block entity is left out and
    // reported with what it held, never kept on the stand-in where the
    // game would not show it. Kinds the scripts rebuild and kinds that pass
    // between Bedrock versions as they are. From Java, every potted plant
    // keeps its pot's plant beside the stand-ins.
    void blockEntitiesOnTheirOwnBlocks_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("reported"); // kinds that must be reported left out
        QTest::addColumn<QStringList>("kept");     // and kinds that must not
        QTest::newRow("JAVA_1_20_5 to 1.11") << "JAVA_1_20_5" << "1.11.0.23"
                                             << QStringList {"minecraft:lectern", "minecraft:bell", "minecraft:campfire"}
                                             << QStringList {"minecraft:barrel", "minecraft:chest"};
        QTest::newRow("JAVA_1_20_5 to 1.19.20") << "JAVA_1_20_5" << "1.19.20"
                                                << QStringList {"minecraft:decorated_pot", "minecraft:chiseled_bookshelf"}
                                                << QStringList {"minecraft:sculk_catalyst", "minecraft:lectern"};
        QTest::newRow("JAVA_1_20_5 to 1.20.80") << "JAVA_1_20_5" << "1.20.80 (Latest)" << QStringList()
                                                << QStringList {"minecraft:decorated_pot", "minecraft:chiseled_bookshelf",
                                                                "minecraft:lectern"};
        QTest::newRow("BEDROCK_R20_80 to 1.7.1") << "BEDROCK_R20_80" << "1.7.1"
                                                 << QStringList {"Bell", "Lectern", "Beehive"} << QStringList {"Chest"};
        QTest::newRow("BEDROCK_R20_80 to 1.17.41.1") << "BEDROCK_R20_80" << "1.17.41.1"
                                                     << QStringList {"ChiseledBookshelf", "DecoratedPot"}
                                                     << QStringList {"SculkSensor", "SculkCatalyst", "Lectern"};
        QTest::newRow("BEDROCK_R18_30 to 1.14.60.5") << "BEDROCK_R18_30" << "1.14.60.5"
                                                     << QStringList {"Lodestone", "SporeBlossom"}
                                                     << QStringList {"Beehive"};
        QTest::newRow("BEDROCK_R18_30 to 1.16.221.1") << "BEDROCK_R18_30" << "1.16.221.1"
                                                      << QStringList {"SporeBlossom"} << QStringList {"Lodestone"};
    }

    void blockEntitiesOnTheirOwnBlocks()
    {
        QFETCH(QString, world);
        QFETCH(QString, version);
        QFETCH(QStringList, reported);
        QFETCH(QStringList, kept);
        QString in;
        if (!realWorld(world, &in))
            return;
        const bool java = world.startsWith("JAVA");
        const VersionInfo target = versionInfoFromName(EDITION_BEDROCK, version);
        const QString out = vxltest::makeTempDir("blockentities-bedrock");
        RunResult run;
        ConversionOptions options;
        options.raise = target.version < 18000002;
        {
            std::unique_ptr<WorldAccess> input(java ? static_cast<WorldAccess*>(new JavaWorld(in, false))
                                                    : new BedrockWorld(in, false));
            BedrockWorld output(out, true);
            run = convert(input.get(), &output, target, options);
        }
        QCOMPARE(run.status, ErrorStatus(1, ""));
        const QString oracle = QFINDTESTDATA("blockentityoracle.py");
        QVERIFY(!oracle.isEmpty());
        const auto seen = pyoracle::run(kRunFile, {oracle, out}, 600000);
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << QString::fromUtf8(seen.out.trimmed());
        const QList<QByteArray> counts = seen.out.split('\n').first().split(' ');
        QCOMPARE(counts.size(), 5);
        QCOMPARE(counts.at(0), QByteArray("blockentities"));
        QVERIFY(counts.at(1).toInt() > 500);
        QCOMPARE(counts.at(2).toInt(), counts.at(1).toInt()); // all on their own blocks
        QCOMPARE(counts.at(3).toInt(), 0);                    // none on air
        QCOMPARE(counts.at(4).toInt(), 0);                    // none on another block
        // Left out and said, under the input's id (with what it held).
        const auto reportedAs = [&run](const QString& kind) {
            int n = 0;
            for (auto it = run.dropped.cbegin(); it != run.dropped.cend(); ++it) {
                if (it.key() == kind || it.key().startsWith(kind + QLatin1String(" holding ")))
                    n += it.value();
            }
            return n;
        };
        const QStringList said = run.dropped.keys();
        for (const QString& kind : qAsConst(reported))
            QVERIFY2(reportedAs(kind) > 0, qPrintable(kind + QLatin1String(" not in: ") + said.join(", ")));
        for (const QString& kind : qAsConst(kept))
            QVERIFY2(reportedAs(kind) == 0, qPrintable(kind + QLatin1String(" in: ") + said.join(", ")));
        if (!java)
            return;
        // A flower pot that stands in for a decorated pot shares its
        // palette entry with the potted plants' pots: each plant stays in
        // its pot all the same (pairsoracle.py: no pot arrives empty).
        const QString digest = QFINDTESTDATA("../../bench/leveldbdigest.py");
        const QString pairs = QFINDTESTDATA("pairsoracle.py");
        QVERIFY(!digest.isEmpty() && !pairs.isEmpty());
        const auto potted = pyoracle::run(kRunFile, {pairs, in, out, QString::number(options.raise ? 64 : 0),
                                                     QFileInfo(digest).absolutePath(),
                                                     QStringLiteral(VXL_BLOCKDATA_DIR ".tgz"), version.section(' ', 0, 0)},
                                          600000);
        QVERIFY2(potted.ok, potted.err.constData());
        qInfo().noquote() << QString::fromUtf8(potted.out.trimmed());
        QList<QByteArray> pots;
        for (const QByteArray& line : potted.out.split('\n')) {
            if (line.startsWith("pots "))
                pots = line.split(' ');
        }
        QCOMPARE(pots.size(), 5);
        QVERIFY(pots.at(1).toInt() > 0);
        QCOMPARE(pots.at(4).toInt(), 0); // none emptied
    }

    void framesToBedrock_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("floors"); // frames hang on floors and ceilings there
        QTest::addColumn<bool>("glow");   // the version has glowing frames
        const struct
        {
            const char* version;
            bool floors, glow;
        } java[] = {{"1.7.1", false, false},      {"1.12.1.1", false, false}, {"1.14.60.5", false, false},
                    {"1.16.221.1", true, false}, {"1.17.41.1", true, true},  {"1.20.80 (Latest)", true, true}};
        for (const auto& v : java)
            QTest::newRow(qPrintable(QStringLiteral("JAVA_1_20_5 to %1").arg(v.version)))
                << "JAVA_1_20_5" << v.version << v.floors << v.glow;
        // Older Bedrock versions from a world the game saved.
        QTest::newRow("BEDROCK_R18_30 to 1.12.1.1") << "BEDROCK_R18_30" << "1.12.1.1" << false << false;
        QTest::newRow("BEDROCK_R18_30 to 1.16.221.1") << "BEDROCK_R18_30" << "1.16.221.1" << true << false;
        QTest::newRow("BEDROCK_R18_30 to 1.17.41.1") << "BEDROCK_R18_30" << "1.17.41.1" << true << true;
    }

    void framesToBedrock()
    {
        QFETCH(QString, world);
        QFETCH(QString, version);
        QFETCH(bool, floors);
        QFETCH(bool, glow);
        QString in;
        if (!realWorld(world, &in))
            return;
        const bool java = world.startsWith("JAVA");
        const VersionInfo target = versionInfoFromName(EDITION_BEDROCK, version);
        // The Java world lies below 0, which versions before 1.18 cannot hold.
        const int shift = java && target.version < 18000002 ? 64 : 0;
        const QString out = vxltest::makeTempDir("frames-bedrock");
        RunResult run;
        vxltest::LogCapture log;
        {
            std::unique_ptr<WorldAccess> input(java ? static_cast<WorldAccess*>(new JavaWorld(in, false))
                                                    : new BedrockWorld(in, false));
            BedrockWorld output(out, true);
            ConversionOptions options;
            options.nether = options.theEnd = false;
            options.raise = shift != 0;
            run = convert(input.get(), &output, target, options);
        }
        QCOMPARE(run.status, ErrorStatus(1, ""));
        const QString digest = QFINDTESTDATA("../../bench/leveldbdigest.py");
        const QString oracle = QFINDTESTDATA("frameoracle.py");
        QVERIFY(!digest.isEmpty() && !oracle.isEmpty());
        const auto seen = pyoracle::run(kRunFile, {oracle, java ? "java" : "bedrock", in, out, QString::number(shift),
                                                   QString::number(target.version),
                                                   QStringLiteral(VXL_BLOCKDATA_DIR ".tgz")},
                                        600000);
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << QString::fromUtf8(seen.out.trimmed());
        QHash<QByteArray, QList<QByteArray>> lines;
        for (const QByteArray& line : seen.out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() > 1 && f.first() != "!")
                lines.insert(f.first(), f.mid(1));
        }
        const QList<QByteArray> frames = lines.value("frames"), glowing = lines.value("glow");
        QCOMPARE(frames.size(), 4);
        QCOMPARE(glowing.size(), 2);
        const int total = frames.at(0).toInt(), kept = frames.at(1).toInt(), absent = frames.at(2).toInt();
        QVERIFY(total > 0 && glowing.at(0).toInt() > 0);
        QCOMPARE(frames.at(3).toInt(), 0); // none wrong
        QCOMPARE(kept + absent, total);
        // Only frames the version has no state for are absent, each reported.
        int reported = 0;
        for (auto it = run.droppedEntities.constBegin(); it != run.droppedEntities.constEnd(); ++it) {
            if (it.key().endsWith(" (on a floor or a ceiling)"))
                reported += it.value();
        }
        QCOMPARE(reported, absent);
        if (floors)
            QCOMPARE(absent, 0);
        const QByteArray facings = lines.value("absent").value(0);
        for (const QByteArray& f : facings.split(','))
            QVERIFY2(f == "-" || f == "0" || f == "1", facings.constData());
        if (java && !floors)
            QVERIFY(absent > 0); // the Java world has frames on floors and ceilings
        QCOMPARE(glowing.at(1).toInt(), glow ? glowing.at(0).toInt() : 0);
        // Said by each thread's scripts once.
        const int said = log.count("WARNING-Entities of the kind \"glow_item_frame\" are not in the output version");
        QVERIFY2(glow ? said == 0 : said > 0, qPrintable(QString::number(said)));

        if (!java || target.version >= 20000000)
            return;
        const QString signs = QFINDTESTDATA("wallsignoracle.py");
        QVERIFY(!signs.isEmpty());
        const auto walls = pyoracle::run(kRunFile, {signs, in, out, QString::number(shift)}, 600000);
        QVERIFY2(walls.ok, walls.err.constData());
        qInfo().noquote() << QString::fromUtf8(walls.out.trimmed());
        const QList<QByteArray> w = walls.out.split('\n').first().split(' ');
        QCOMPARE(w.size(), 5);
        QCOMPARE(w.at(0), QByteArray("wallsigns"));
        QVERIFY(w.at(1).toInt() > 0);
        QCOMPARE(w.at(2).toInt(), w.at(1).toInt());
    }

    // JAVA_1_20_5 to Bedrock 1.12 (numbered blocks; raised into its height)
    // and on to Java 1.12.2, read by javaworldoracle.py (not our reader):
    // every shulker box keeps its facing (Java 1.12's data value) and
    // every chest its own.
    void oldBedrockToOldJava()
    {
        QString in;
        if (!realWorld(QStringLiteral("JAVA_1_20_5"), &in))
            return;
        const QString mid = vxltest::makeTempDir("bedrock-1-12");
        const QString out = vxltest::makeTempDir("java-1-12");
        {
            JavaWorld input(in, false);
            BedrockWorld output(mid, true);
            ConversionOptions raised;
            raised.raise = true;
            QCOMPARE(convert(&input, &output, versionInfoFromName(EDITION_BEDROCK, "1.12.1.1"), raised).status,
                     ErrorStatus(1, ""));
        }
        {
            BedrockWorld input(mid, false);
            JavaWorld output(out, true);
            QCOMPARE(convert(&input, &output, versionInfoFromName(EDITION_JAVA, "1.12.2"), ConversionOptions()).status,
                     ErrorStatus(1, ""));
        }
        const QJsonObject a = javaWorldRead(QStringLiteral("JAVA_1_20_5 as saved"), in, -64, 192).value("blocks").toObject();
        const QJsonObject b = javaWorldRead(QString(), out, 0, 256).value("blocks").toObject();
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        // Java 1.12's data values: a shulker box's six facings, a chest's
        // four.
        const QStringList facings {"down", "up", "north", "south", "west", "east"};
        QMap<QString, int> compared;
        QStringList faults;
        for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
            const QString name = it.value().toString().section('|', 0, 0).remove("minecraft:");
            const QString facing =
                QRegularExpression("facing=(\\w+)").match(it.value().toString()).captured(1);
            QString want;
            if (name.endsWith("shulker_box"))
                want = QStringLiteral("%1\\|%2").arg(name == "shulker_box" ? "#229" : "#2\\d\\d").arg(facings.indexOf(facing));
            else if (name == "chest" || name == "trapped_chest")
                want = QStringLiteral("%1\\|%2").arg(name == "chest" ? "#54" : "#146").arg(facings.indexOf(facing));
            else
                continue;
            compared[name.endsWith("shulker_box") ? "shulker boxes" : "chests"]++;
            QStringList p = it.key().split(' ');
            p[1] = QString::number(p.at(1).toInt() + 64);
            const QString got = b.value(p.join(' ')).toString();
            if (!QRegularExpression(QRegularExpression::anchoredPattern(want)).match(got).hasMatch())
                faults << QStringLiteral("%1 at %2 became %3").arg(it.value().toString(), it.key(), got);
        }
        qInfo() << "compared:" << compared;
        if (!faults.isEmpty())
            qInfo().noquote() << faults.size() << "faults, e.g." << faults.mid(0, 20).join("; ");
        QVERIFY(compared.value("shulker boxes") > 0 && compared.value("chests") > 0);
        QCOMPARE(faults, QStringList());
    }

    // A superflat world of 1.18 and later lies below y 0, which the consoles
    // cannot hold: the converter sees that before it converts and raises the
    // world by 64 without being asked, so that each console keeps its ground
    // with the chest and the cows on it (read back by python3, not by our
    // reader). A world that also reaches above y 191 cannot be kept whole by
    // raising: it is cut, the run says what was cut, and nothing (chest,
    // cows) is written at a height that has no block.
    void superflatToEachConsole_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("tall");
        QTest::newRow("PlayStation 3") << int(EDITION_PS3) << "GAMEDATA" << "ps3" << false;
        QTest::newRow("Wii U") << int(EDITION_WIIU) << "world.wii" << "wiiu" << false;
        QTest::newRow("PlayStation 3, reaching y 303") << int(EDITION_PS3) << "GAMEDATA" << "ps3" << true;
        QTest::newRow("Wii U, reaching y 303") << int(EDITION_WIIU) << "world.wii" << "wiiu" << true;
    }

    void superflatToEachConsole()
    {
        QFETCH(int, edition);
        QFETCH(QString, save);
        QFETCH(QString, platform);
        QFETCH(bool, tall);
        BuiltInDatabaseScope db;
        QVERIFY(db.ok());
        QVERIFY(installScripts());
        const QString in = vxltest::makeTempDir("superflat");
        const auto made = pyoracle::run(kSuperflat, {in, tall ? "tall" : "flat"});
        QVERIFY2(made.ok, made.err.constData());
        const QString saveDir = vxltest::makeTempDir("console-flat");
        RunResult r;
        {
            JavaWorld input(in, false);
            ConsoleWorld output(saveDir, edition, true);
            r = convert(&input, &output, versionInfoFromName(edition, "TU73 (Latest)"), ConversionOptions());
            QCOMPARE(r.status, ErrorStatus(1, ""));
            QVERIFY(output.writeSave(saveDir + "/" + save));
        }
        const auto read = pyoracle::run(kConsoleSaveReader, {saveDir + "/" + save, platform});
        QVERIFY2(read.ok, read.err.constData());
        const QJsonObject chunks = QJsonDocument::fromJson(read.out).object();
        QCOMPARE(chunks.size(), 4);
        const auto value = [](int id, int data) { return id << 4 | data; };
        for (auto it = chunks.constBegin(); it != chunks.constEnd(); ++it) {
            const QJsonObject c = it.value().toObject();
            const QJsonArray column = c.value("column").toArray();
            const QJsonArray entities = c.value("entities").toArray();
            const QJsonArray tileEntities = c.value("tileEntities").toArray();
            const bool chest = it.key() == "0,0";
            if (!tall) {
                // Bedrock, dirt, dirt, grass at y 0-3, then air.
                QCOMPARE(column.at(0).toInt(), value(7, 0));
                QCOMPARE(column.at(1).toInt(), value(3, 0));
                QCOMPARE(column.at(2).toInt(), value(3, 0));
                QCOMPARE(column.at(3).toInt(), value(2, 0));
                QCOMPARE(column.at(4).toInt(), 0);
                QCOMPARE(c.value("top").toInt(), chest ? 4 : 3);
                QCOMPARE(entities.size(), 1);
                QVERIFY(entities.at(0).toArray().at(0).toString().contains("cow", Qt::CaseInsensitive));
                QCOMPARE(entities.at(0).toArray().at(1).toDouble(), 4.0);
                if (chest) {
                    QCOMPARE(c.value("chest").toInt() >> 4, 54);
                    QCOMPARE(tileEntities.size(), 1);
                    QVERIFY(tileEntities.at(0).toArray().at(0).toString().contains("chest", Qt::CaseInsensitive));
                    QCOMPARE(tileEntities.at(0).toArray().at(1).toInt(), 4);
                } else {
                    QCOMPARE(tileEntities.size(), 0);
                }
            } else {
                // Not raised: the ground below 0 is cut and the bedrock
                // floor laid; the stone above 255 is cut.
                QCOMPARE(column.at(0).toInt(), value(7, 0));
                QCOMPARE(c.value("top").toInt(), 0);
                QCOMPARE(entities.size(), 0);
                QCOMPARE(tileEntities.size(), 0);
            }
        }
        // The finished page's words say what happened to the heights.
        if (!tall) {
            QVERIFY2(r.heightCut.startsWith("The world's blocks reach below y 0, so it was raised by 64 blocks")
                         && !r.heightCut.contains("cut"),
                     qPrintable(r.heightCut));
        } else {
            QVERIFY2(r.heightCut.startsWith("The Overworld's blocks below y 0 were removed and a layer of bedrock"),
                     qPrintable(r.heightCut));
            QVERIFY2(r.heightCut.contains("y -64 to -1") && r.heightCut.contains("y 256 to 303"),
                     qPrintable(r.heightCut));
            QVERIFY2(r.heightCut.contains("5 entities, block entities and scheduled ticks"), qPrintable(r.heightCut));
        }
    }

    // A console save of the old kind (made by python3 here): its block
    // entities and entities carry the consoles' old ids and its chests have
    // data 0. To Java 1.20.5 and to Bedrock 1.20.80 every entity and block
    // entity arrives (read back by python3, not by our reader), and every
    // chest keeps its block.
    void oldConsoleIds()
    {
        BuiltInDatabaseScope db;
        QVERIFY(db.ok());
        QVERIFY(installScripts());
        const QString saveDir = vxltest::makeTempDir("old-ids");
        const auto made = pyoracle::run(kOldConsoleSave, {saveDir + "/world.wii"});
        QVERIFY2(made.ok, made.err.constData());
        QCOMPARE(made.out.trimmed(), QByteArray("18 6"));
        const QStringList wantEntities {
            "minecraft:chicken", "minecraft:cow",    "minecraft:creeper",   "minecraft:enderman",
            "minecraft:iron_golem", "minecraft:mooshroom", "minecraft:ocelot", "minecraft:pig",
            "minecraft:sheep",   "minecraft:skeleton", "minecraft:slime",   "minecraft:snow_golem",
            "minecraft:spider",  "minecraft:squid",   "minecraft:villager", "minecraft:wolf",
            "minecraft:zombie",  "minecraft:zombified_piglin"};
        const auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        const auto strings = [](const QJsonArray& a) {
            QStringList out;
            for (const QJsonValue& v : a)
                out << v.toString();
            return out;
        };

        const QString javaDir = vxltest::makeTempDir("old-ids-java");
        {
            ConsoleWorld input(saveDir, EDITION_WIIU, false);
            QVERIFY(!input.isDamaged());
            JavaWorld output(javaDir, true);
            const RunResult r = convert(&input, &output, versionInfoFromName(EDITION_JAVA, "1.20.5 (Latest)"),
                                        ConversionOptions());
            QCOMPARE(r.status, ErrorStatus(1, ""));
            QCOMPARE(r.dropped, (QHash<QString, int>()));
            QCOMPARE(r.droppedEntities, (QHash<QString, int>()));
        }
        const QString oracle = QFINDTESTDATA("javaworldoracle.py");
        QVERIFY(!oracle.isEmpty());
        QProcess py;
        py.start(pyoracle::python3(), {oracle, javaDir, "0", "1", "0", "1", "0", "256"});
        QVERIFY(py.waitForFinished(120000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonObject java = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
        const QJsonObject javaBlockEntities = java.value("blockEntities").toObject();
        QCOMPARE(javaBlockEntities.size(), 6);
        QMap<QString, QString> blockOf;
        for (auto it = javaBlockEntities.constBegin(); it != javaBlockEntities.constEnd(); ++it)
            blockOf[it.key()] = it.value().toObject().value("id").toString() + " in "
                + it.value().toObject().value("block").toString();
        const QMap<QString, QString> wantBlocks {
            {"1 64 1", "minecraft:chest in minecraft:chest"},   {"1 64 3", "minecraft:chest in minecraft:chest"},
            {"1 64 5", "minecraft:chest in minecraft:chest"},   {"3 64 3", "minecraft:mob_spawner in minecraft:spawner"},
            {"5 64 5", "minecraft:sign in minecraft:oak_sign"}, {"7 64 7", "minecraft:furnace in minecraft:furnace"}};
        QCOMPARE(blockOf, wantBlocks);
        QStringList javaEntities;
        for (const QJsonValue& e : java.value("entities").toArray())
            javaEntities << e.toObject().value("id").toString();
        QCOMPARE(sorted(javaEntities), wantEntities);

        const QString bedrockDir = vxltest::makeTempDir("old-ids-bedrock");
        {
            ConsoleWorld input(saveDir, EDITION_WIIU, false);
            BedrockWorld output(bedrockDir, true);
            const RunResult r = convert(&input, &output, versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)"),
                                        ConversionOptions());
            QCOMPARE(r.status, ErrorStatus(1, ""));
            QCOMPARE(r.dropped, (QHash<QString, int>()));
            QCOMPARE(r.droppedEntities, (QHash<QString, int>()));
        }
        const QString digest = QFINDTESTDATA("../../bench/leveldbdigest.py");
        QVERIFY(!digest.isEmpty());
        const auto read = pyoracle::run(kBedrockIds, {bedrockDir, QFileInfo(digest).absolutePath()});
        QVERIFY2(read.ok, read.err.constData());
        const QJsonObject bedrock = QJsonDocument::fromJson(read.out).object();
        QCOMPARE(strings(bedrock.value("blockEntities").toArray()),
                 QStringList({"Chest", "Chest", "Chest", "Furnace", "MobSpawner", "Sign"}));
        QStringList wantBedrock = wantEntities;
        // Bedrock's own names of two kinds.
        wantBedrock.replaceInStrings(QRegularExpression("^minecraft:villager$"), "minecraft:villager_v2");
        wantBedrock.replaceInStrings("minecraft:zombified_piglin", "minecraft:zombie_pigman");
        QCOMPARE(strings(bedrock.value("entities").toArray()), sorted(wantBedrock));
    }

    // Real worlds to Java versions no other test writes them for, read by
    // python3 (javaoutputoracle.py) from the region files and level.dat
    // alone, against the pinned lists of the version written: every block
    // state or numbered block is one the version has, every chunk is in the
    // version's layout, every block entity stands on a block of its own kind
    // (a soul campfire written as a slab for 1.14 keeps no campfire's block
    // entity) with the id of its era, signs keep their text in the
    // version's fields, item frames and paintings hang on a block, entities
    // lie where the version reads them, and level.dat carries the stamp,
    // spawn, game type and player that version's game writes. Bedrock's
    // hanging signs arrive as signs with their text, not left out.
    void realWorldsAsTheJavaVersionFindsThem_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("levelLine"); // what the oracle reads from level.dat
        QTest::newRow("BEDROCK_R20_80 to Java 1.14.4") << "BEDROCK_R20_80" << "1.14.4" << "level 1976 1.14.4 19133";
        QTest::newRow("JAVA_1_20_5 to Java 1.17.1") << "JAVA_1_20_5" << "1.17.1" << "level 2730 1.17.1 19133";
    }

    void realWorldsAsTheJavaVersionFindsThem()
    {
        QFETCH(QString, world);
        QFETCH(QString, version);
        QFETCH(QString, levelLine);
        if (!QFile::exists(QStringLiteral(VXL_BLOCKDATA_DIR ".tgz")))
            QSKIP("the open data package is absent: run scripts/setup.sh");
        QString in;
        if (!realWorld(world, &in))
            return;
        const bool bedrock = world.startsWith(QLatin1String("BEDROCK"));
        ConversionOptions options;
        options.raise = true; // below y 0 the world goes up into the older heights
        QVector<RunResult> runs;
        QString why;
        const QString out = convertAlong(in, bedrock ? EDITION_BEDROCK : EDITION_JAVA,
                                         {QStringLiteral("0 ") + version}, options, &runs, &why);
        QVERIFY2(!out.isEmpty(), qPrintable(why));
        QVERIFY2(!runs.constFirst().dropped.contains(QStringLiteral("HangingSign")),
                 qPrintable(QStringList(runs.constFirst().dropped.keys()).join(", ")));
        const auto read = pyoracle::run(kRunFile, {QFINDTESTDATA("javaoutputoracle.py"), out,
                                                   QStringLiteral(VXL_BLOCKDATA_DIR ".tgz"), version},
                                        900000);
        QVERIFY2(read.ok, read.err.constData());
        qInfo().noquote() << QString::fromUtf8(read.out.trimmed());
        QMap<QString, QPair<int, int>> checks;
        QString level;
        for (const QByteArray& line : read.out.split('\n')) {
            const QStringList f = QString::fromUtf8(line).split(' ');
            if (f.value(0) == QLatin1String("level"))
                level = line;
            else if (f.size() == 3)
                checks.insert(f.at(0), qMakePair(f.at(1).toInt(), f.at(2).toInt()));
        }
        for (const char* check : {"blocks", "chunks", "blockentities", "signs", "hanging", "entities", "chests"}) {
            QVERIFY2(checks.contains(check), check);
            QVERIFY2(checks.value(check).first > 0, check); // the world has them
            QVERIFY2(checks.value(check).second == 0, qPrintable(QString::fromUtf8(read.out)));
        }
        QVERIFY2(level.startsWith(levelLine), qPrintable(level));
        QVERIFY2(level.endsWith(QLatin1String(" yes 0")), qPrintable(level)); // the player, nothing wrong
    }

    void realWorldRoundTrip_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<bool>("javaFirst");
        // A world of numeric block ids, whose items have data values, goes
        // on to Java 1.20.5. Its entities live in the chunks and are not
        // compared here.
        QTest::addColumn<bool>("legacy");
        QTest::newRow("JAVA_1_20_5 to Bedrock 1.20.80 and back") << "JAVA_1_20_5" << true << false;
        QTest::newRow("BEDROCK_R20_80 to Java 1.20.5 and back") << "BEDROCK_R20_80" << false << false;
        QTest::newRow("JAVA_1_12_2 to Bedrock 1.20.80 and on to Java 1.20.5") << "JAVA_1_12_2" << true << true;
    }

    void realWorldRoundTrip()
    {
        QFETCH(QString, world);
        QFETCH(bool, javaFirst);
        QFETCH(bool, legacy);
        QString in;
        if (!realWorld(world, &in))
            return;
        const QString mid = vxltest::makeTempDir("mid");
        const QString back = vxltest::makeTempDir("back");
        const VersionInfo java = versionInfoFromName(EDITION_JAVA, "1.20.5 (Latest)");
        const VersionInfo bedrock = versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)");
        ConversionOptions moved;
        moved.offsetX = 2;
        moved.offsetZ = -1;
        auto open = [](bool isJava, const QString& dir, bool isNew) -> WorldAccess* {
            return isJava ? static_cast<WorldAccess*>(new JavaWorld(dir, isNew)) : new BedrockWorld(dir, isNew);
        };
        RunResult there, again;
        Level levelIn, levelMid, levelBack;
        {
            std::unique_ptr<WorldAccess> a(open(javaFirst, in, false));
            std::unique_ptr<WorldAccess> b(open(!javaFirst, mid, true));
            QVERIFY(readLevel(*a, &levelIn));
            vxltest::LogCapture log;
            there = convert(a.get(), b.get(), javaFirst ? bedrock : java, moved);
            // One warning per dropped kind for the whole run, whatever the
            // number of threads, and one count at the end.
            for (auto it = there.dropped.constBegin(); it != there.dropped.constEnd(); ++it) {
                QCOMPARE(log.count(QStringLiteral("WARNING-Block entities of the kind \"%1\"").arg(it.key())), 1);
                QCOMPARE(log.count(QStringLiteral("WARNING-%1 block entities of the kind \"%2\" were left out.")
                                       .arg(it.value()).arg(it.key())),
                         1);
            }
            // Entities likewise, by their kind.
            for (auto it = there.droppedEntities.constBegin(); it != there.droppedEntities.constEnd(); ++it) {
                QCOMPARE(log.count(QStringLiteral("WARNING-Entities of the kind \"%1\" cannot").arg(it.key())), 1);
                QCOMPARE(log.count(QStringLiteral("WARNING-%1 entities of the kind \"%2\" were left out.")
                                       .arg(it.value()).arg(it.key())),
                         1);
            }
        }
        QCOMPARE(there.status, ErrorStatus(1, ""));
        // A cauldron of plain water loses nothing on the way to Java: it is
        // not reported as left out (one with a potion or dyed water is, as
        // such).
        QVERIFY2(!there.dropped.contains(QStringLiteral("Cauldron")), qPrintable(QStringList(there.dropped.keys()).join(", ")));
        {
            std::unique_ptr<WorldAccess> b(open(!javaFirst, mid, false));
            std::unique_ptr<WorldAccess> c(open(javaFirst, back, true));
            QVERIFY(readLevel(*b, &levelMid));
            again = convert(b.get(), c.get(), javaFirst ? java : bedrock, ConversionOptions());
        }
        QCOMPARE(again.status, ErrorStatus(1, ""));
        {
            std::unique_ptr<WorldAccess> c(open(javaFirst, back, false));
            QVERIFY(readLevel(*c, &levelBack));
        }
        for (const Level* l : {&levelMid, &levelBack}) {
            QCOMPARE(l->name, levelIn.name);
            QCOMPARE(l->seed, levelIn.seed);
            QCOMPARE(l->spawnX, levelIn.spawnX - 32);
            QCOMPARE(l->spawnZ, levelIn.spawnZ + 16);
            QCOMPARE(l->gameType, levelIn.gameType);
        }

        const SeenMap a = javaFirst ? javaWorldEntities(in) : bedrockWorldEntities(in);
        const SeenMap b = javaFirst ? bedrockWorldEntities(mid) : javaWorldEntities(mid);
        const SeenMap c = javaFirst ? javaWorldEntities(back) : bedrockWorldEntities(back);
        QVERIFY(!a.isEmpty());
        // Kinds that one edition keeps in the block alone: they are not
        // expected as block entities on that side.
        // Bedrock's cauldron keeps its potion in a block entity that Java
        // has no counterpart for: it goes (counted when it held a potion).
        const QSet<QString> notOnJava {"noteblock", "flower_pot", "PistonArm", "SporeBlossom", "item_frame",
                                       "glow_item_frame", "Cauldron"};
        const QSet<QString> lostOnJava {"PistonArm", "SporeBlossom", "Cauldron"};
        // Java 1.12's note blocks and flower pots keep their note and plant
        // in a block entity; from 1.13 on the block holds them.
        const QSet<QString> inBlockFrom113 {"noteblock", "flower_pot"};
        auto movedKey = [](const QString& key, int dx, int dz) {
            const QStringList p = key.split(' ');
            const int dim = p.at(0).toInt();
            // The nether moves by an eighth (rounded half up), the End not.
            const int sx = dim == 1 ? int(std::floor(2 / 8.0 + 0.5)) : dim == 2 ? 0 : 2;
            const int sz = dim == 1 ? int(std::floor(-1 / 8.0 + 0.5)) : dim == 2 ? 0 : -1;
            return QStringLiteral("%1 %2 %3 %4").arg(dim).arg(p.at(1).toInt() - 16 * sx * dx)
                .arg(p.at(2)).arg(p.at(3).toInt() - 16 * sz * dz);
        };
        // Java items Bedrock has not arrive as the item Bedrock has; Bedrock's
        // banner patterns that Java 1.20.5 has no item for are written there
        // as their stand-in, paper: items are compared with these made one.
        const QHash<QString, QString> sameItem {
            {"spectral_arrow", "arrow"}, {"knowledge_book", "book"}, {"debug_stick", "stick"},
            {"furnace_minecart", "hopper_minecart"},
            {"field_masoned_banner_pattern", "paper"}, {"?field_masoned_banner_pattern", "paper"},
            {"bordure_indented_banner_pattern", "paper"}, {"?bordure_indented_banner_pattern", "paper"}};
        auto norm = [&](const QMap<QString, int>& m) {
            QMap<QString, int> out;
            for (auto i = m.constBegin(); i != m.constEnd(); ++i)
                out[sameItem.value(i.key(), i.key())] += i.value();
            return out;
        };
        QMap<QString, int> kinds, missingThere, missingBack, differ;
        QStringList examples;
        auto itemsDiffer = [&](const QString& where, const Seen& want, const Seen& got) {
            const QMap<QString, int> w = norm(want.itemKinds), g = norm(got.itemKinds);
            if (w == g || examples.size() >= 12)
                return;
            QStringList lost, gained;
            for (auto i = w.constBegin(); i != w.constEnd(); ++i)
                if (g.value(i.key()) != i.value())
                    lost << QStringLiteral("%1 x%2").arg(i.key()).arg(i.value());
            for (auto i = g.constBegin(); i != g.constEnd(); ++i)
                if (w.value(i.key()) != i.value())
                    gained << QStringLiteral("%1 x%2").arg(i.key()).arg(i.value());
            examples << QStringLiteral("%1 items %2 became %3").arg(where, lost.join(','), gained.join(','));
        };
        for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
            const Seen& s = it.value();
            kinds[s.kind]++;
            const QString k = movedKey(it.key(), 1, 1);
            const bool expectThere = javaFirst || !notOnJava.contains(s.kind);
            if (expectThere) {
                if (!b.contains(k)) {
                    missingThere[s.kind]++;
                    if (examples.size() < 12)
                        examples << QStringLiteral("%1 at %2 missing").arg(s.kind, it.key());
                } else {
                    const Seen& m = b.value(k);
                    itemsDiffer(s.kind + " at " + it.key(), s, m);
                    if (m.kind != s.kind || m.stacks != s.stacks || m.items != s.items || m.text != s.text
                        || m.colour != s.colour || norm(m.itemKinds) != norm(s.itemKinds)) {
                        differ[s.kind]++;
                        if (examples.size() < 12)
                            examples << QStringLiteral("%1 at %2: %3/%4/%5/'%6'/%7 became %8/%9/%10/'%11'/%12")
                                            .arg(s.kind, it.key()).arg(s.kind).arg(s.stacks).arg(s.items).arg(s.text)
                                            .arg(s.colour).arg(m.kind).arg(m.stacks).arg(m.items).arg(m.text)
                                            .arg(m.colour);
                    }
                }
            }
            // Kept in the block (or as an entity) on Java, they come back
            // to Bedrock; the ones without a Java counterpart do not.
            if (!javaFirst && lostOnJava.contains(s.kind))
                continue;
            if (legacy && inBlockFrom113.contains(s.kind))
                continue;
            if (!c.contains(k)) {
                missingBack[s.kind]++;
            } else {
                const Seen& m = c.value(k);
                itemsDiffer("back: " + s.kind + " at " + it.key(), s, m);
                if (m.kind != s.kind || m.stacks != s.stacks || m.items != s.items || m.text != s.text
                    || m.colour != s.colour || norm(m.itemKinds) != norm(s.itemKinds)) {
                    differ[s.kind]++;
                    if (examples.size() < 12)
                        examples << QStringLiteral("back: %1 at %2: %3/%4/'%5'/%6 became %7/%8/'%9'/%10")
                                        .arg(s.kind, it.key()).arg(s.stacks).arg(s.items).arg(s.text).arg(s.colour)
                                        .arg(m.stacks).arg(m.items).arg(m.text).arg(m.colour);
                }
            }
        }
        QStringList summary;
        for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it)
            summary << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        qInfo().noquote() << world << "block entities:" << summary.join(", ");
        qInfo().noquote() << "dropped there:" << there.dropped << "and back:" << again.dropped;
        if (!examples.isEmpty())
            qInfo().noquote() << "e.g." << examples.join("; ");
        // A plain cauldron's block entity holds nothing Java keeps apart
        // from the block, so nothing is left out either way (the Bedrock
        // world's vault, saved before vaults had a direction, among them).
        QVERIFY(there.dropped.isEmpty());
        QCOMPARE(missingThere, (QMap<QString, int>()));
        QVERIFY(again.dropped.isEmpty());
        QCOMPARE(missingBack, (QMap<QString, int>()));
        QCOMPARE(differ, (QMap<QString, int>()));
        if (legacy)
            return;

        // Entities: every kind the scripts convert arrives as often as it
        // left, where it was (moved with its chunk), with its name and
        // equipment; the kinds they drop are counted and warned about.
        QList<qint64> ids;
        QList<QByteArray> keys;
        const QList<Actor> ea = javaFirst ? javaWorldActors(in) : bedrockWorldActors(in);
        const QList<Actor> eb = javaFirst ? bedrockWorldActors(mid, &ids, &keys) : javaWorldActors(mid);
        const QList<Actor> ec = javaFirst ? javaWorldActors(back) : bedrockWorldActors(back, &ids, &keys);
        QVERIFY(!ea.isEmpty());
        // Java kinds that Bedrock has not: dropped on the way there, or
        // written as the nearest kind it has and named (a furnace minecart
        // as a minecart), which then comes back as that kind.
        const QSet<QString> javaOnly {"marker", "block_display", "item_display", "text_display", "interaction",
                                      "spawner_minecart"};
        QHash<QString, QString> writtenAs;
        for (const ConverterWorker::StandIn& s : there.standInKinds) {
            if (s.category == QLatin1String("entities"))
                writtenAs.insert(s.kind, s.writtenAs);
        }
        if (javaFirst)
            QCOMPARE(writtenAs.value(QStringLiteral("furnace_minecart")), QStringLiteral("minecart"));
        QSet<QString> droppedKinds;
        for (auto it = there.droppedEntities.constBegin(); it != there.droppedEntities.constEnd(); ++it) {
            droppedKinds.insert(QString(it.key()).remove("minecraft:"));
            if (javaFirst)
                QVERIFY2(javaOnly.contains(QString(it.key()).remove("minecraft:")), qPrintable(it.key()));
        }
        QVERIFY(again.droppedEntities.isEmpty());
        // Each dropped kind is counted once for every entity of it.
        QMap<QString, int> droppedCounted, droppedIn;
        for (auto it = there.droppedEntities.constBegin(); it != there.droppedEntities.constEnd(); ++it)
            droppedCounted[QString(it.key()).remove("minecraft:")] += it.value();
        for (const Actor& a : ea)
            if (droppedKinds.contains(a.kind))
                droppedIn[a.kind]++;
        QCOMPARE(droppedCounted, droppedIn);
        auto frame = [](const Actor& a) { return a.kind == "item_frame" || a.kind == "glow_item_frame"; };
        QMap<QString, int> perKind;
        QList<Actor> want;
        for (Actor a : ea) {
            if (frame(a) || droppedKinds.contains(a.kind))
                continue;
            a.kind = writtenAs.value(a.kind, a.kind);
            perKind[a.kind]++;
            // Moved by the options' offset in the Overworld; the Nether's
            // eighth of it rounds to nothing, the End stays.
            if (a.dim == 0) {
                a.x -= 32;
                a.z += 16;
                if (!a.tile.isEmpty()) {
                    a.tile[0] -= 32;
                    a.tile[2] += 16;
                }
            }
            want << a;
        }
        QStringList entitySummary;
        for (auto it = perKind.constBegin(); it != perKind.constEnd(); ++it)
            entitySummary << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        qInfo().noquote() << world << "entities:" << entitySummary.join(", ") << "dropped:" << there.droppedEntities;
        // Every expected entity finds its own counterpart (same kind, name,
        // variant and equipment, within a hundredth of a block); none are left over.
        auto unmatched = [&](const QList<Actor>& got) {
            QList<Actor> left;
            for (const Actor& g : got)
                if (!frame(g))
                    left << g;
            QStringList missing;
            for (const Actor& w : want) {
                int found = -1;
                for (int i = 0; i < left.size() && found < 0; ++i) {
                    const Actor& g = left.at(i);
                    if (g.kind == w.kind && g.name == w.name && g.equipment == w.equipment && g.variant == w.variant
                        && g.dim == w.dim && (g.tile.isEmpty() || w.tile.isEmpty() || g.tile == w.tile)
                        && qAbs(g.x - w.x) < 0.01 && qAbs(g.y - w.y) < 0.01 && qAbs(g.z - w.z) < 0.01)
                        found = i;
                }
                if (found < 0)
                    missing << w.describe();
                else
                    left.removeAt(found);
            }
            for (const Actor& g : left)
                missing << "unexpected " + g.describe();
            return missing;
        };
        if (!unmatched(eb).isEmpty())
            qInfo().noquote() << unmatched(eb).mid(0, 20).join("; ");
        QCOMPARE(unmatched(eb), QStringList());
        QCOMPARE(unmatched(ec), QStringList());
        // Bedrock's ids of one output world: all distinct, each the key of
        // its own record.
        QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size());
        QCOMPARE(QSet<QByteArray>(keys.begin(), keys.end()).size(), keys.size());
        for (const QByteArray& k : qAsConst(keys))
            QCOMPARE(k.size(), 8);
    }

    // Bedrock's hanging signs on walls to Java before hanging signs (1.20),
    // numbered and named: JAVA_1_20_5 to Bedrock 1.20.80 (whose hanging
    // signs on walls are "hanging" 0), then on to the older Java, read by
    // wallsignoracle.py from both worlds' region files: every hanging sign
    // on a wall of the Java world (in the older heights) is a wall sign with
    // its text, standing against the block it hung from; not a standing
    // sign. The same straight from the Java world.
    void wallHangingSignsToOlderJava_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("viaBedrock");
        QTest::newRow("Java 1.12.2") << "1.12.2" << true;
        QTest::newRow("Java 1.16.5") << "1.16.5" << true;
        QTest::newRow("Java 1.12.2 from Java") << "1.12.2" << false;
    }

    void wallHangingSignsToOlderJava()
    {
        QFETCH(QString, version);
        QFETCH(bool, viaBedrock);
        QString in;
        if (!realWorld(QStringLiteral("JAVA_1_20_5"), &in))
            return;
        QVERIFY(installScripts());
        const QString mid = vxltest::makeTempDir("hanging-bedrock");
        const QString out = vxltest::makeTempDir("hanging-java");
        ConversionOptions overworld;
        overworld.nether = overworld.theEnd = false;
        if (viaBedrock) {
            JavaWorld input(in, false);
            BedrockWorld output(mid, true);
            const VersionInfo bedrock = versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)");
            QCOMPARE(convert(&input, &output, bedrock, overworld).status, ErrorStatus(1, ""));
        }
        {
            // The Java world lies below 0, which these versions cannot hold.
            std::unique_ptr<WorldAccess> input(viaBedrock ? static_cast<WorldAccess*>(new BedrockWorld(mid, false))
                                                          : new JavaWorld(in, false));
            JavaWorld output(out, true);
            ConversionOptions raised = overworld;
            raised.raise = true;
            QCOMPARE(convert(input.get(), &output, versionInfoFromName(EDITION_JAVA, version), raised).status,
                     ErrorStatus(1, ""));
        }
        const QString oracle = QFINDTESTDATA("wallsignoracle.py");
        QVERIFY(!oracle.isEmpty());
        const auto seen = pyoracle::run(kRunFile, {oracle, "java", in, out, "64"}, 600000);
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << QString::fromUtf8(seen.out.trimmed());
        const QList<QByteArray> w = seen.out.split('\n').first().split(' ');
        QCOMPARE(w.size(), 5);
        QCOMPARE(w.at(0), QByteArray("wallsigns"));
        QVERIFY(w.at(1).toInt() > 0);
        QCOMPARE(w.at(2).toInt(), w.at(1).toInt());
    }

    // Items between Java versions of the "tag" layout keep their tag; what
    // the output version reads otherwise is rewritten: before 1.13 numbered
    // enchantments in "ench" and plain names, from 1.13 named enchantments
    // in "Enchantments" and JSON names (from 1.14 JSON lore too); a shulker
    // box's items take the output's names; before 1.9 a potion is its data
    // value; 1.14 renamed the sign. A chest of such items, each way.
    void keptItemTagsAcrossJavaLayouts_data()
    {
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("versionOut");
        QTest::newRow("1.12.2 to 1.16.5") << 1343 << 2586;
        QTest::newRow("1.12.2 to 1.13.2") << 1343 << 1631;
        QTest::newRow("1.16.5 to 1.12.2") << 2586 << 1343;
        QTest::newRow("1.16.5 to 1.8.8") << 2586 << 0;
        QTest::newRow("1.12.2 to 1.8.8") << 1343 << 0;
        QTest::newRow("1.13.2 to 1.16.5") << 1631 << 2586;
        QTest::newRow("1.16.5 to 1.13.2") << 2586 << 1631;
    }

    void keptItemTagsAcrossJavaLayouts()
    {
        QFETCH(int, versionIn);
        QFETCH(int, versionOut);
        QVERIFY(installScripts());
        const bool numberedIn = versionIn < 1451, numberedOut = versionOut < 1451;
        const auto enchantment = [&](const char* name, int number, int level) {
            return compound({numberedIn ? static_cast<Tag*>(new TagShort("id", qint16(number)))
                                        : new TagString("id", QByteArray("minecraft:") + name),
                             new TagShort("lvl", qint16(level))});
        };
        const auto text = [&](const char* plain, bool jsonSince1451) {
            const bool json = versionIn >= (jsonSince1451 ? 1451 : 1803);
            return json ? QByteArray("{\"text\":\"") + plain + "\"}" : QByteArray(plain);
        };
        // Sharpness V and mending (1.9 on) on a named sword with lore; a
        // book holding unbreaking III; a shulker box holding red wool; a
        // potion of strong healing; a stick with an empty list (its glint).
        TagCompound* sword = compound(
            {new TagString("id", "minecraft:diamond_sword"), new TagByte("Count", 1), new TagByte("Slot", 0),
             new TagShort("Damage", 0),
             compound({list(numberedIn ? "ench" : "Enchantments",
                            {enchantment("sharpness", 16, 5), enchantment("mending", 70, 1)}),
                       compound({new TagString("Name", text("Edge", true)),
                                 list("Lore", {new TagString("", text("old line", false))})},
                                "display"),
                       new TagInt("HideFlags", 2)},
                      "tag")});
        TagCompound* book = compound({new TagString("id", "minecraft:enchanted_book"), new TagByte("Count", 1),
                                      new TagByte("Slot", 1), new TagShort("Damage", 0),
                                      compound({list("StoredEnchantments", {enchantment("unbreaking", 34, 3)})}, "tag")});
        TagCompound* wool = compound({new TagString("id", numberedIn ? "minecraft:wool" : "minecraft:red_wool"),
                                      new TagByte("Count", 3), new TagByte("Slot", 5),
                                      new TagShort("Damage", numberedIn ? 14 : 0)});
        TagCompound* box = compound({new TagString("id", "minecraft:white_shulker_box"), new TagByte("Count", 1),
                                     new TagByte("Slot", 2), new TagShort("Damage", 0),
                                     compound({compound({list("Items", {wool})}, "BlockEntityTag")}, "tag")});
        TagCompound* potion = compound({new TagString("id", "minecraft:potion"), new TagByte("Count", 1),
                                        new TagByte("Slot", 3), new TagShort("Damage", 0),
                                        compound({new TagString("Potion", "minecraft:strong_healing")}, "tag")});
        TagCompound* stick = compound({new TagString("id", "minecraft:stick"), new TagByte("Count", 2),
                                       new TagByte("Slot", 4), new TagShort("Damage", 0),
                                       compound({list(numberedIn ? "ench" : "Enchantments", {})}, "tag")});
        TagCompound* sign = compound({new TagString("id", versionIn >= 1976 ? "minecraft:oak_sign" : "minecraft:sign"),
                                      new TagByte("Count", 16), new TagByte("Slot", 6), new TagShort("Damage", 0)});
        TagCompound* chest = compound({new TagString("id", "minecraft:chest"), new TagInt("x", 1), new TagInt("y", 64),
                                       new TagInt("z", 2), list("Items", {sword, book, box, potion, stick, sign})});
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {chest})}),
                                                        contextOf(0, versionIn, 0, versionOut),
                                                        fx->targets(EDITION_JAVA, EDITION_JAVA, versionOut));
        QVERIFY(out);
        const QList<TagCompound*> items = entries(entries(out.get(), "TileEntities").value(0), "Items");
        QCOMPARE(items.size(), 6);
        const auto isJson = [](const QByteArray& t) { return QJsonDocument::fromJson("[" + t + "]").isArray(); };
        // The ids and levels of an item's list `name`, as "<id> <level>".
        const auto listed = [&](TagCompound* item, const char* name) {
            QStringList out;
            for (TagCompound* e : entries(childCompound(item, "tag"), name)) {
                Tag* id = childTag(e, "id");
                out << (id && id->type == Tag::STRING ? QString::fromUtf8(str(e, "id"))
                                                             : QString::number(num(e, "id")))
                               + ' ' + QString::number(num(e, "lvl"));
            }
            return out;
        };

        TagCompound* swordOut = items.at(0);
        TagCompound* tag = childCompound(swordOut, "tag");
        QVERIFY(tag);
        QCOMPARE(num(tag, "HideFlags"), 2);
        QVERIFY(!childTag(tag, numberedOut ? "Enchantments" : "ench"));
        const QStringList swordWant = numberedOut ? (versionOut < 169 ? QStringList {"16 5"} : QStringList {"16 5", "70 1"})
                                                  : QStringList {"minecraft:sharpness 5", "minecraft:mending 1"};
        QCOMPARE(listed(swordOut, numberedOut ? "ench" : "Enchantments"), swordWant);
        const QByteArray name = str(childCompound(tag, "display"), "Name");
        QCOMPARE(plainOf(name), QString("Edge"));
        QCOMPARE(isJson(name), !numberedOut);
        const QVector<QSharedPointer<Tag>> lore = childList(childCompound(tag, "display"), "Lore")->children;
        QCOMPARE(lore.size(), 1);
        const QByteArray line = static_cast<TagString*>(lore.at(0).data())->value;
        QCOMPARE(plainOf(line), QString("old line"));
        QCOMPARE(isJson(line), versionOut >= 1803);

        QCOMPARE(listed(items.at(1), "StoredEnchantments"),
                 QStringList {numberedOut ? QString("34 3") : QString("minecraft:unbreaking 3")});

        TagCompound* inner = entries(childCompound(childCompound(items.at(2), "tag"), "BlockEntityTag"), "Items").value(0);
        QVERIFY(inner);
        QCOMPARE(str(inner, "id"), numberedOut ? QByteArray("minecraft:wool") : QByteArray("minecraft:red_wool"));
        QCOMPARE(num(inner, "Damage"), numberedOut ? 14 : -999);
        QCOMPARE(num(inner, "Count"), 3);
        QCOMPARE(num(inner, "Slot"), 5);

        // Strong healing before 1.9: effect 5, the stronger level (32), drinkable (8192).
        TagCompound* potionOut = items.at(3);
        QCOMPARE(str(potionOut, "id"), QByteArray("minecraft:potion"));
        if (versionOut < 169) {
            QCOMPARE(num(potionOut, "Damage"), 5 | 32 | 8192);
            QVERIFY(!childTag(childCompound(potionOut, "tag"), "Potion"));
        } else {
            QCOMPARE(str(childCompound(potionOut, "tag"), "Potion"), QByteArray("minecraft:strong_healing"));
        }

        TagList* glint = childList(childCompound(items.at(4), "tag"), numberedOut ? "ench" : "Enchantments");
        QVERIFY(glint);
        QCOMPARE(glint->childCount, 0);

        QCOMPARE(str(items.at(5), "id"), versionOut >= 1976 ? QByteArray("minecraft:oak_sign") : QByteArray("minecraft:sign"));
        QCOMPARE(num(items.at(5), "Count"), 16);
    }

    // A named item with lore in a chest, from each input layout to every
    // output: the game of the output finds the same name and lines where it
    // looks for them, as JSON text where it reads JSON (Java's names from
    // 1.13, its lore from 1.14, components from 1.20.5) and as plain text
    // elsewhere (Bedrock, the consoles, older Java), quotes kept.
    void itemTextsOnEveryOutput_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        struct Side
        {
            const char* label;
            int edition;
            int version;
        };
        const Side inputs[] = {{"Java 1.12.2", 0, 1343}, {"Java 1.13.2", 0, 1631}, {"Java 1.14.4", 0, 1976},
                               {"Java 1.20.5", 0, 3837}, {"Bedrock 1.20.80", 1, 20080000}, {"console", 2, 12}};
        const Side outputs[] = {{"Java 1.8.8", 0, 0},       {"Java 1.12.2", 0, 1343}, {"Java 1.13.2", 0, 1631},
                                {"Java 1.14.4", 0, 1976},   {"Java 1.16.5", 0, 2586}, {"Java 1.20.5", 0, 3837},
                                {"Bedrock 1.20.80", 1, 20080000}, {"console", 2, 12}};
        for (const Side& in : inputs) {
            for (const Side& out : outputs) {
                if (in.edition == out.edition && in.version == out.version)
                    continue;
                QTest::newRow(qPrintable(QStringLiteral("%1 to %2").arg(in.label, out.label)))
                    << in.edition << in.version << out.edition << out.version;
            }
        }
    }

    void itemTextsOnEveryOutput()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(editionOf(editionIn), editionOf(editionOut), versionOut);
        QVERIFY(tables);
        const QString name = QStringLiteral("Sword of \"Dawn\"");
        const QStringList lore {QStringLiteral("first line"), QStringLiteral("says \"hi\" \\ twice")};
        TagCompound* sword = swordWith(editionIn, versionIn, name, lore, {QStringLiteral("sharpness 5")});
        auto* chest = compound({new TagString("id", editionIn == 1 ? "Chest" : "minecraft:chest"), new TagInt("x", 1),
                                new TagInt("y", 64), new TagInt("z", 2), list("Items", {sword})});
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {chest})}),
                                                        contextOf(editionIn, versionIn, editionOut, versionOut), tables);
        QVERIFY(out);
        TagCompound* item = firstContainerItem(out);
        QVERIFY(item);
        const bool java = editionOut == 0;
        const QString json = QStringLiteral(" (json)");
        QStringList want {"name " + name + (java && versionOut >= 1451 ? json : QString())};
        for (const QString& line : lore)
            want << "lore " + line + (java && versionOut >= 1803 ? json : QString());
        want << QStringLiteral("sharpness 5");
        QCOMPARE(seenOf(item, editionOut, versionOut), want);
    }

    // Enchantments an output lacks are left out of the items and counted by
    // kind for the finished page (logged once per kind without a worker):
    // Java's sweeping edge on Bedrock, Bedrock's crossbow enchantments
    // before 1.10, soul speed before 1.16, swift sneak before 1.19, Java's
    // that older Java has no name or number for, and a number no version
    // gives. The chunks of the older height that a mixed conversion writes
    // in 1.17.1's layout keep what the version chosen has.
    void enchantmentsLeftOutAreReported_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut"); // the chunk's
        QTest::addColumn<int>("chosen");     // the version chosen
        QTest::addColumn<QStringList>("enchants");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("reported");
        using L = QStringList;
        QTest::newRow("Java 1.20.5 to Bedrock: sweeping edge")
            << 0 << 3837 << 1 << 20080000 << 20080000 << L {"sharpness 5", "sweeping_edge 3"} << L {"sharpness 5"}
            << L {"sweeping_edge"};
        QTest::newRow("Java 1.20.5 to Bedrock 1.12: soul speed")
            << 0 << 3837 << 1 << 12001001 << 12001001 << L {"soul_speed 3", "mending 1", "multishot 1"}
            << L {"mending 1", "multishot 1"} << L {"soul_speed"};
        QTest::newRow("Java 1.20.5 to Bedrock 1.7: the crossbow's")
            << 0 << 3837 << 1 << 7001000 << 7001000 << L {"multishot 1", "sharpness 2"} << L {"sharpness 2"}
            << L {"multishot"};
        QTest::newRow("Bedrock 1.20.80 to Bedrock 1.17.41: swift sneak")
            << 1 << 20080000 << 1 << 17041001 << 17041001 << L {"swift_sneak 2", "soul_speed 1"} << L {"soul_speed 1"}
            << L {"swift_sneak"};
        QTest::newRow("Java 1.20.5 to Java 1.12.2")
            << 0 << 3837 << 0 << 1343 << 1343 << L {"sharpness 5", "sweeping_edge 2", "swift_sneak 1", "impaling 3"}
            << L {"sharpness 5", "sweeping_edge 2"} << L {"impaling", "swift_sneak"};
        QTest::newRow("Java 1.16.5 to Java 1.8.8, the tag kept")
            << 0 << 2586 << 0 << 0 << 0 << L {"mending 1", "sharpness 1", "sweeping_edge 1"} << L {"sharpness 1"}
            << L {"mending", "sweeping_edge"};
        QTest::newRow("Java 1.20.5 to Java 1.14.4")
            << 0 << 3837 << 0 << 1976 << 1976 << L {"swift_sneak 1", "soul_speed 2", "multishot 1"} << L {"multishot 1"}
            << L {"soul_speed", "swift_sneak"};
        QTest::newRow("Java 1.20.5 to a console")
            << 0 << 3837 << 2 << 12 << 12 << L {"soul_speed 1", "mending 1"} << L {"mending 1"} << L {"soul_speed"};
        QTest::newRow("Bedrock to Java 1.16.5: a number no version gives")
            << 1 << 20080000 << 0 << 2586 << 2586 << L {"sharpness 4", "99 1"} << L {"sharpness 4"} << L {"number 99"};
        QTest::newRow("Bedrock to Java 1.19.2, a chunk of the older height")
            << 1 << 20080000 << 0 << 2730 << 3120 << L {"swift_sneak 3", "sharpness 1"}
            << L {"swift_sneak 3", "sharpness 1"} << L();
        QTest::newRow("Java 1.20.5 to Bedrock 1.20.80, a chunk of the older height")
            << 0 << 3837 << 1 << 17041001 << 20080000 << L {"swift_sneak 2"} << L {"swift_sneak 2"} << L();
    }

    void enchantmentsLeftOutAreReported()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(int, chosen);
        QFETCH(QStringList, enchants);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, reported);
        QVERIFY(installScripts());
        ConversionTableSet* tables = fx->targets(editionOf(editionIn), editionOf(editionOut), chosen);
        QVERIFY(tables);
        QCOMPARE(tables->versions.first().version, chosen);
        // The item twice, in two slots: each keeps what the output has, and
        // each kind left out is logged once.
        TagCompound* sword = swordWith(editionIn, versionIn, QStringLiteral("x"), {}, enchants);
        auto* second = static_cast<TagCompound*>(sword->clone());
        for (const QSharedPointer<Tag>& t : second->children)
            if (t->name == "Slot")
                static_cast<TagByte*>(t.data())->value = 1;
        auto* chest = compound({new TagString("id", editionIn == 1 ? "Chest" : "minecraft:chest"), new TagInt("x", 1),
                                new TagInt("y", 64), new TagInt("z", 2), list("Items", {sword, second})});
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out = convertChunk(compound({list("TileEntities", {chest})}),
                                                        contextOf(editionIn, versionIn, editionOut, versionOut), tables);
        QVERIFY(out);
        const QList<TagCompound*> items = entries(entries(out.get(), "TileEntities").value(0), "Items");
        QCOMPARE(items.size(), 2);
        for (TagCompound* item : items)
            QCOMPARE(seenOf(item, editionOut, versionOut).filter(QRegularExpression("^(?!name |lore )")), kept);
        QCOMPARE(log.count("WARNING-Enchantments "), reported.size());
        for (const QString& kind : reported)
            QCOMPARE(log.count(QStringLiteral("WARNING-Enchantments \"%1\" are not in the output version").arg(kind)), 1);
    }

    // Worlds that store none of the sides fences, walls, panes, iron bars
    // and redstone wire take from their neighbours (Java 1.12.2's numbers,
    // Bedrock's names and values; Bedrock 1.16's named states keep only the
    // walls'), written by
    // python (borderworld.py) with lines of each that run through three
    // chunks each way, across a region's border and one inside a region,
    // and single blocks against a stone block in the next chunk: on Java
    // 1.20.5 every block, on both sides of each border, has the sides the
    // game's rules give it, read from the region files by python; on
    // 1.16.5 as well.
    void neighbourSidesAcrossChunkBorders_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("version"); // of the Java output
        QTest::newRow("Java 1.12.2") << "numbered" << int(EDITION_JAVA) << "1.20.5 (Latest)";
        QTest::newRow("Bedrock 1.12") << "val" << int(EDITION_BEDROCK) << "1.20.5 (Latest)";
        QTest::newRow("Bedrock 1.16") << "states" << int(EDITION_BEDROCK) << "1.20.5 (Latest)";
        // Chunks under "Level", as before 1.18.
        QTest::newRow("Java 1.12.2 to 1.16.5") << "numbered" << int(EDITION_JAVA) << "1.16.5";
        QTest::newRow("Bedrock 1.16 to 1.16.5") << "states" << int(EDITION_BEDROCK) << "1.16.5";
    }

    void neighbourSidesAcrossChunkBorders()
    {
        QFETCH(QString, form);
        QFETCH(int, edition);
        QFETCH(QString, version);
        QVERIFY(installScripts());
        const QString writer = QFINDTESTDATA("borderworld.py");
        QVERIFY(!writer.isEmpty());
        const QString in = vxltest::makeTempDir("borders") + "/world";
        const auto made = pyoracle::run(kRunFile, {writer, "write", in, form});
        QVERIFY2(made.ok, made.err.constData());
        QCOMPARE(made.out.trimmed(), QByteArray("1720"));
        const QString out = vxltest::makeTempDir("borders-out");
        {
            std::unique_ptr<WorldAccess> input(openWorldOf(edition, in, false));
            JavaWorld output(out, true);
            const RunResult r =
                convert(input.get(), &output, versionInfoFromName(EDITION_JAVA, version), ConversionOptions());
            QCOMPARE(r.status, ErrorStatus(1, ""));
            QCOMPARE(r.converted, quint64(9));
        }
        const auto seen = pyoracle::run(kRunFile, {writer, "read", out});
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << QString::fromUtf8(seen.out.trimmed());
        QStringList families;
        for (const QByteArray& line : seen.out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 || f.at(0) == "!")
                continue;
            families << QString::fromUtf8(f.at(0));
            QVERIFY2(f.at(1).toInt() > 0, line.constData());
            QVERIFY2(f.at(2) == "0", seen.out.constData());
        }
        QCOMPARE(families, QStringList({"fences", "walls", "panes", "wires", "border"}));
    }
};

VXL_TEST_MAIN(TestConverterScripts)
#include "tst_converterscripts.moc"
