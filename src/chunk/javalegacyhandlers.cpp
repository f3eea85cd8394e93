#include "chunk/javalegacyhandlers.h"

#include "chunk/blocktags.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkmetatypes.h"
#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/nibblearray.h"
#include "chunk/tagaccess.h"
#include "lua/conversioncontext.h"
#include "lua/luaruntime.h"
#include "lua/luascripthost.h"
#include "nbt/tags.h"

#include <unordered_map>

namespace {


// Copies `name` from `from` into `to` when it is a list of compounds with at
// least one element.
void copyCompoundList(const TagCompound* from, TagCompound* to, const char* name)
{
    if (!from)
        return;
    const auto* list = childOf<TagList>(from, name, Tag::LIST);
    if (!list || list->childCount == 0 || list->listType != Tag::COMPOUND)
        return;
    if (Tag* copy = list->clone())
        to->appendNew(QSharedPointer<Tag>(copy));
}

// A tick compound with the four ints and the block name, or false.
bool readTick(const Tag* tag, int* x, int* y, int* z, int* t, QByteArray* name)
{
    if (!tag || tag->type != Tag::COMPOUND)
        return false;
    const auto* c = static_cast<const TagCompound*>(tag);
    const auto* tx = childOf<TagInt>(c, "x", Tag::INT);
    const auto* ty = childOf<TagInt>(c, "y", Tag::INT);
    const auto* tz = childOf<TagInt>(c, "z", Tag::INT);
    const auto* tt = childOf<TagInt>(c, "t", Tag::INT);
    const auto* ti = childOf<TagString>(c, "i", Tag::STRING);
    if (!tx || !ty || !tz || !tt || !ti)
        return false;
    *x = tx->value;
    *y = ty->value;
    *z = tz->value;
    *t = tt->value;
    *name = ti->value;
    return true;
}

} // namespace

namespace JavaLegacyHandlers {

Chunk* convertInput(ChunkConverter* self)
{
    if (!self->input || self->input->format != JAVA_LEGACY)
        return self->output;
    auto* in = static_cast<ChunkJavaLegacy*>(self->input);
    in->parse();
    const int version = in->dataVersion;

    // Blocks. One input state per distinct id and data of the chunk; the key
    // id * 16 + data is what the output caches remember.
    std::unordered_map<qint32, BlockState> states;
    for (int sectionIndex = 0; sectionIndex < 16; ++sectionIndex) {
        const ChunkJavaLegacy::Section& s = in->sections[sectionIndex];
        if (!s.Y || !s.Blocks || !s.Data || s.Blocks->data.size() != ChunkInternal::kSectionBlocks
            || s.Data->data.size() != kSectionNibbleBytes)
            continue;
        const char* blocks = s.Blocks->data.constData();
        const QByteArray* add = s.Add && s.Add->data.size() == kSectionNibbleBytes ? &s.Add->data : nullptr;
        const int baseY = sectionIndex * 16;
        bool seenBlock = false;
        for (int i = 0; i < ChunkInternal::kSectionBlocks; ++i) {
            int id = quint8(blocks[i]);
            if (add)
                id += 256 * nibbleAt(add->constData(), i);
            const quint8 x = quint8(i & 15);
            const quint8 z = quint8((i >> 4) & 15);
            const qint16 y = qint16(baseY + (i >> 8));
            if (id == 0) {
                // Air below the section's first block is what every output
                // holds already.
                if (seenBlock)
                    self->clearBlock(0, x, z, y, 0);
                continue;
            }
            seenBlock = true;
            const quint8 data = nibbleAt(s.Data->data.constData(), i);
            const qint32 key = id * 16 + data;
            auto it = states.find(key);
            if (it == states.end()) {
                BlockState state(quint16(id), data);
                state.cacheKey = key;
                state.version = version;
                it = states.emplace(key, std::move(state)).first;
            }
            self->setBlock(&it->second, x, z, y, 0);
        }
    }

    // Biomes: one byte per column, index z * 16 + x.
    if (in->Biomes && in->Biomes->data.size() == 256) {
        const char* biomes = in->Biomes->data.constData();
        for (int i = 0; i < 256; ++i) {
            self->setBiomes(QByteArray::number(quint8(biomes[i])), version, quint8(i & 15), quint8(i >> 4), 0, 1,
                            1, 256);
        }
    }

    // Scheduled ticks, at world positions (less the conversion's offset).
    if (self->conversionContext.tileTicks && in->TileTicks)
        addTicksFrom(self, in->TileTicks, version, false);

    self->mergeTileEntities();
    if (in->InhabitedTime)
        self->setInhabitedTime(in->InhabitedTime->value);

    convertEntityLists(self, in->Level, "Entities", "TileEntities");

    self->finish();
    return self->output;
}

void addTicksFrom(ChunkConverter* self, const TagList* ticks, int version, bool namedStates)
{
    if (!ticks || ticks->listType != Tag::COMPOUND)
        return;
    const ConversionContext& c = self->conversionContext;
    for (int i = 0; i < ticks->childCount; ++i) {
        int x, y, z, t;
        QByteArray name;
        if (!readTick(ticks->child(i), &x, &y, &z, &t, &name))
            continue;
        BlockState state = namedStates ? BlockState::fromNameStates(name, QByteArray())
                                       : BlockState::fromName(name, 255);
        state.version = version;
        self->addScheduledTick(&state, x - 16 * c.xOffset, z - 16 * c.zOffset, c.raise ? y + 64 : y, qint64(t));
    }
}

void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    if (!block || !self->output || self->output->format != JAVA_LEGACY)
        return;
    const int yOut = self->conversionContext.raise ? int(y) + 64 : int(y);
    if (x >= 16 || z >= 16 || yOut < 0 || yOut > 255 || layer != 0)
        return;
    auto* out = static_cast<ChunkJavaLegacy*>(self->output);

    ChunkJavaLegacy::Section& section = out->sections[yOut >> 4];
    const BlockState* converted = nullptr;
    auto cached = section.conversionCache.constFind(block->cacheKey);
    if (cached != section.conversionCache.constEnd()) {
        converted = cached.value();
    } else {
        converted = self->blockTable ? self->blockTable->convert(*block, 255) : nullptr;
        if (!converted || converted->blockFormat != out->versionInfo.blockFormat)
            converted = &BlockState::airIdData;
        section.conversionCache.insert(block->cacheKey, converted);
    }

    if (BlockTags::raisesHeight(converted->tags)) {
        if (out->HeightMap && out->HeightMap->data.size() == 256 * 4) {
            const int offset = (z * 16 + x) * 4;
            if (out->HeightMap->getInt(offset) < yOut + 1)
                out->HeightMap->setInt(offset, uint(yOut + 1));
        }
    }

    if (!converted->tileEntity.isEmpty())
        self->queueTileEntity(converted->tileEntity, x, z, yOut);

    // Writes "Blocks", "Add" (created on the first id above 255) and "Data";
    // data 255 (none) is stored as 0. Only numeric states are written.
    out->setBlock(x, z, yOut, *converted);
}

void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time)
{
    if (!block || !self->output || self->output->format != JAVA_LEGACY || !self->blockTable)
        return;
    const BlockState* converted = self->blockTable->convert(*block, 255);
    // The game reads a tick's block as a name or, in the numeric era, as an
    // int id: numeric tables keep their ticks too.
    if (!converted
        || (converted->blockFormat != BlockState::NAME_DATA && converted->blockFormat != BlockState::ID_DATA))
        return;
    auto* out = static_cast<ChunkJavaLegacy*>(self->output);
    out->parse();
    if (!out->TileTicks) {
        if (!out->Level) {
            out->Level = new TagCompound("Level");
            out->root->appendNew(QSharedPointer<Tag>(out->Level));
        }
        out->TileTicks = new TagList("TileTicks");
        out->Level->appendNew(QSharedPointer<Tag>(out->TileTicks));
    }
    out->TileTicks->appendNew(QSharedPointer<Tag>(makeTick(*converted, x, z, y, time)));
}

TagCompound* makeTick(const BlockState& converted, int x, int z, int y, qint64 time)
{
    auto* tick = new TagCompound();
    tick->appendNew(QSharedPointer<Tag>(new TagInt("x", x)));
    tick->appendNew(QSharedPointer<Tag>(new TagInt("z", z)));
    tick->appendNew(QSharedPointer<Tag>(new TagInt("y", y)));
    tick->appendNew(QSharedPointer<Tag>(new TagInt("t", qint32(quint32(quint64(time))))));
    tick->appendNew(QSharedPointer<Tag>(new TagInt("p", 0)));
    if (converted.blockFormat == BlockState::ID_DATA)
        tick->appendNew(QSharedPointer<Tag>(new TagInt("i", converted.numericId())));
    else
        tick->appendNew(QSharedPointer<Tag>(new TagString("i", converted.fullName())));
    return tick;
}

QSharedPointer<TagCompound> runConvertChunk(ChunkConverter* self, TagCompound* entities)
{
    if (!entities)
        return QSharedPointer<TagCompound>();
    // Held here from now on: a runtime that calls nothing, or fails before the
    // hand-over, leaves it to this pointer to free.
    QSharedPointer<TagCompound> held = LuaObject::sharedOf(entities);
    LuaRuntime* runtime = self->context ? self->context->luaRuntime() : nullptr;
    if (!runtime || !runtime->isRunning())
        return QSharedPointer<TagCompound>();

    // The context crosses into Lua by its registered type name.
    static const bool registered = (registerConversionMetaTypes(), true);
    Q_UNUSED(registered)
    Tag* argument = entities;
    // A chunk without block entities or entities needs no call when the
    // scripts say what they give for it.
    if (TagCompound* known = self->resultWithoutScript(entities))
        return QSharedPointer<TagCompound>(known);
    Tag* result = nullptr;
    // The runtime's flag stays set once any call failed; this call's own
    // outcome is what decides here, and the flag keeps its history.
    const bool earlierError = runtime->error;
    runtime->error = false;
    runtime->callFunction(QStringLiteral("ConvertChunk"), Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, argument),
                          Q_ARG(ConversionContext, self->conversionContext));
    const bool failed = runtime->error;
    runtime->error = earlierError || failed;
    if (failed || !result || result->type != Tag::COMPOUND)
        return QSharedPointer<TagCompound>();
    // The runtime keeps the result only until its next call.
    return LuaObject::sharedOf(static_cast<TagCompound*>(result));
}

void moveList(TagCompound* from, TagCompound* to, const char* name, const char* newName, bool emptyWhenMissing)
{
    if (!to)
        return;
    TagList* list = from ? childOf<TagList>(from, name, Tag::LIST) : nullptr;
    if (list && list->childCount > 0 && list->listType != Tag::COMPOUND)
        list = nullptr;
    if (!list && !emptyWhenMissing)
        return;
    // One list of that name: a previous one goes.
    for (int i = to->childCount - 1; i >= 0; --i) {
        const Tag* existing = to->child(i);
        if (existing && existing->name == newName)
            to->removeChild(i);
    }
    if (!list) {
        to->appendNew(QSharedPointer<Tag>(new TagList(newName)));
        return;
    }
    list->setName(newName);
    to->addChild(list); // detaches it from `from`
}

void convertEntityLists(ChunkConverter* self, const TagCompound* parent, const char* entitiesName,
                        const char* tileEntitiesName)
{
    auto* entities = new TagCompound();
    copyCompoundList(parent, entities, entitiesName);
    copyCompoundList(parent, entities, tileEntitiesName);
    if (entities->childCount > 0)
        self->convertEntities(entities);
    else
        delete entities;
}

void convertEntities(ChunkConverter* self, TagCompound* entities)
{
    QSharedPointer<TagCompound> result = runConvertChunk(self, entities);
    if (!result || !self->output)
        return;
    Chunk* out = self->output;
    if (!out->root)
        return;
    auto* level = childOf<TagCompound>(out->root, "Level", Tag::COMPOUND);
    if (!level) {
        level = new TagCompound("Level");
        out->root->appendNew(QSharedPointer<Tag>(level));
    }
    moveList(result.data(), level, "TileEntities", "TileEntities", true);
    moveList(result.data(), level, "Entities", "Entities", true);
    self->dropOutOfHeights(level);
}

} // namespace JavaLegacyHandlers
