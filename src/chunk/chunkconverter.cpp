/*
 * Sets up one chunk conversion. The constructor picks input and output handler rows by chunk
 * format and creates the output chunk for the first or the alternate target descriptor, shifted by
 * the offsets. It also fills the conversion context that the handlers read. Formats that keep no
 * blocks, biomes, time, ticks or entities get the no-op functions defined here in their rows.
 * setContext binds a script host to the same chunks, and queueTileEntity and dropOutOfHeights
 * place and filter entities against the output's position and height range.
 */
#include "chunk/chunkconverter.h"

#include "chunk/chunkbedrock.h"
#include "chunk/chunkconsolenbt.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/bedrockinputhandler.h"
#include "chunk/bedrockoutputhandlers.h"
#include "chunk/chunkconvertermerge.h"
#include "chunk/consoleinputhandlers.h"
#include "chunk/consoleoutputhandlers.h"
#include "chunk/internaloutputhandlers.h"
#include "chunk/java1451handlers.h"
#include "chunk/java2844handlers.h"
#include "chunk/javalegacyhandlers.h"
#include "chunk/javalegacyoutput.h"
#include "chunk/renderoutputhandlers.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/chunkrenderable.h"
#include "chunk/conversiontargets.h"
#include "chunk/relight.h"
#include "chunk/roundhalfup.h"
#include "lua/luascripthost.h"
#include "nbt/tagcompound.h"
#include "nbt/tagdouble.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/tagstring.h"

namespace {

// Handlers whose format writes nothing for that slot.
Chunk* returnOutput(ChunkConverter* self)
{
    return self->output;
}
void noMerge(ChunkConverter*) {}
void noSetBlock(ChunkConverter*, const BlockState*, quint8, quint8, qint16, quint8) {}
void noClearBlock(ChunkConverter*, quint32, quint8, quint8, qint16, quint8) {}
void noSetBiomes(ChunkConverter*, const QByteArray&, int, quint8, quint8, qint16, quint8, quint8, qint16) {}
void noInhabitedTime(ChunkConverter*, qint64) {}
void noScheduledTick(ChunkConverter*, const BlockState*, int, int, int, qint64) {}
// Formats that keep no entities still receive the compound and free it here.
void deleteEntities(ChunkConverter*, TagCompound* entities)
{
    delete entities;
}
void noFinish(ChunkConverter*) {}

} // namespace

void ChunkConverter::noBiomeSection(ChunkConverter*, const QVector<QByteArray>&, const quint16*, int, int) {}

// Input handlers by the input chunk's format.
const ChunkConverter::InputHandlers ChunkConverter::inputHandlers[8] = {
    {JavaLegacyHandlers::convertInput, mergeLevelTileEntities}, // JAVA_LEGACY
    {Java1451Handlers::convertInput, mergeLevelTileEntities},   // JAVA_1451
    {Java2844Handlers::convertInput, mergeRootBlockEntities},   // JAVA_2844
    {BedrockInputHandler::convertInput, mergeLevelTileEntities}, // BEDROCK
    {ConsoleInputHandlers::convertNbt, mergeLevelTileEntities}, // CONSOLE_NBT
    {ConsoleInputHandlers::convertV8, mergeLevelTileEntities},  // CONSOLE_V8
    {ConsoleInputHandlers::convertV12, mergeLevelTileEntities}, // CONSOLE_V12
    {returnOutput, noMerge}, // INTERNAL: the prepared chunk is the result itself
};

// Output handlers by the output chunk's format.
const ChunkConverter::OutputHandlers ChunkConverter::outputHandlers[9] = {
    // JAVA_LEGACY: air is what an unwritten legacy section holds already.
    {JavaLegacyHandlers::setBlock, noClearBlock, JavaLegacyOutput::setBiomes, JavaLegacyOutput::setInhabitedTime,
     JavaLegacyHandlers::addScheduledTick, JavaLegacyHandlers::convertEntities, JavaLegacyOutput::finish, nullptr,
     JavaLegacyOutput::setBiomeSection},
    // JAVA_1451
    {Java1451Handlers::setBlock, Java1451Handlers::clearBlock, Java1451Handlers::setBiomes,
     JavaLegacyOutput::setInhabitedTime, Java1451Handlers::addScheduledTick, JavaLegacyHandlers::convertEntities,
     Java1451Handlers::finish, nullptr, Java1451Handlers::setBiomeSection},
    // JAVA_2844
    {Java2844Handlers::setBlock, Java2844Handlers::clearBlock, Java2844Handlers::setBiomes,
     Java2844Handlers::setInhabitedTime, Java2844Handlers::addScheduledTick, Java2844Handlers::convertEntities,
     Java2844Handlers::finish, nullptr, Java2844Handlers::setBiomeSection},
    // BEDROCK: the format keeps no inhabited time.
    {BedrockOutputHandlers::setBlock, BedrockOutputHandlers::clearBlock, BedrockOutputHandlers::setBiomes,
     noInhabitedTime, BedrockOutputHandlers::addScheduledTick, BedrockOutputHandlers::convertEntities,
     BedrockOutputHandlers::finish, BedrockOutputHandlers::setSection, nullptr},
    // CONSOLE_NBT: written by nothing; the entity compound is freed.
    {noSetBlock, noClearBlock, noSetBiomes, noInhabitedTime, noScheduledTick, deleteEntities, noFinish, nullptr,
     noBiomeSection},
    // CONSOLE_V8
    {ConsoleOutputHandlers::setBlockV8, ConsoleOutputHandlers::clearBlockV8, ConsoleOutputHandlers::setBiomes,
     ConsoleOutputHandlers::setInhabitedTime, ConsoleOutputHandlers::addScheduledTick,
     JavaLegacyHandlers::convertEntities, ConsoleOutputHandlers::finishV8, nullptr,
     ConsoleOutputHandlers::setBiomeSection},
    // CONSOLE_V12
    {ConsoleOutputHandlers::setBlockV12, ConsoleOutputHandlers::clearBlockV12, ConsoleOutputHandlers::setBiomes,
     ConsoleOutputHandlers::setInhabitedTime, ConsoleOutputHandlers::addScheduledTick,
     JavaLegacyHandlers::convertEntities, ConsoleOutputHandlers::finishV12, nullptr,
     ConsoleOutputHandlers::setBiomeSection},
    // INTERNAL: blocks only; no biomes, time, ticks or entities.
    {InternalOutputHandlers::setBlock, InternalOutputHandlers::clearBlock, noSetBiomes, noInhabitedTime,
     noScheduledTick, deleteEntities, InternalOutputHandlers::finish, InternalOutputHandlers::setSection,
     noBiomeSection},
    // RENDERABLE: blocks and biomes; no time, ticks or entities.
    {RenderOutputHandlers::setBlock, RenderOutputHandlers::clearBlock, RenderOutputHandlers::setBiomes,
     noInhabitedTime, noScheduledTick, deleteEntities, RenderOutputHandlers::finish, nullptr, nullptr},
};

ChunkConverter::ChunkConverter(Chunk* input, ConversionTargets* targets, const ConversionOptions& options,
                               bool prepare)
    : input(input)
{
    // Both rows default to INTERNAL, so the converter has callable handlers even with a null input
    // or a format beyond the tables. Formats up to INTERNAL index the eight input rows.
    inputSlots = &inputHandlers[INTERNAL];
    outputSlots = &outputHandlers[INTERNAL];
    // A null input leaves the constructor before any output chunk, context or tables are set up.
    if (!input)
        return;
    if (input->format <= INTERNAL)
        inputSlots = &inputHandlers[input->format];

    const int versionIn = input->version();
    const int platformIn = input->platform;
    const bool haveTarget = targets && !targets->versions.isEmpty();
    const VersionInfo first = haveTarget ? targets->versions.first() : VersionInfo();

    // Chunks of the old world height go to the alternate (older) target
    // when the chosen one is of the tall worlds.
    const bool targetTall = isTallWorldVersion(first.edition, first.version);
    // Console chunks count as the old height whatever their version.
    const bool inputOld = ((platformIn == EDITION_JAVA || platformIn == EDITION_BEDROCK)
                           && !isTallWorldVersion(platformIn, versionIn))
        || isConsoleEdition(platformIn);
    // Without a second descriptor there is nothing to fall back on.
    if (options.mixedComp && haveTarget && targetTall && inputOld && targets->versions.size() > 1)
        useAlternateTarget = 1;

    // Example: mixedComp on, a tall first target, a Java input of the old height and two
    // descriptors give index 1. Both the output chunk and the tables below then come from
    // versions[1].
    const VersionInfo target = haveTarget ? targets->versions.at(useAlternateTarget) : VersionInfo();

    if (prepare) {
        auto* internal = new ChunkInternal(input->x, input->z, input->dimension);
        // In this branch a prepared internal chunk is created at the input's position, with
        // heights filled from the target's minY. The conversion context is not filled here.
        Relight::fillHeights(internal, target.minY);
        output = internal;
    } else if (haveTarget) {
        int offsetX = 0;
        int offsetZ = 0;
        // Example: offsetX 100 with a dimension-1 input passes 12.5 to roundHalfUp for a Java
        // target and 33.33 for a console target. Dimension 2 keeps both offsets at 0, and
        // dimension 0 uses them as given.
        const auto offsetBy = [&](double netherDivisor) {
            if (input->dimension == 2)
                return;
            const double divisor = input->dimension == 1 ? netherDivisor : 1.0;
            offsetX = roundHalfUp(options.offsetX / divisor);
            offsetZ = roundHalfUp(options.offsetZ / divisor);
        };
        const int outX = input->x;
        const int outZ = input->z;
        const quint8 dim = input->dimension;
        if (target.edition == EDITION_JAVA || target.edition == EDITION_BEDROCK) {
            offsetBy(8.0);
            // The output sits at the input position minus the offset, so input chunk 10 with
            // offset 3 becomes chunk 7.
            const int cx = outX - offsetX;
            const int cz = outZ - offsetZ;
            // A formatId that matches none of these branches creates no output chunk here, but the
            // context below is still filled.
            if (target.edition == EDITION_JAVA && target.formatId == JAVA_LEGACY)
                output = new ChunkJavaLegacy(cx, cz, dim);
            else if (target.edition == EDITION_JAVA && target.formatId == JAVA_1451)
                output = new ChunkJavaV1451(cx, cz, dim);
            else if (target.edition == EDITION_JAVA && target.formatId == JAVA_2844)
                output = new ChunkJavaV2844(cx, cz, dim);
            else if (target.edition == EDITION_BEDROCK && target.formatId == BEDROCK)
                output = new ChunkBedrock(cx, cz, dim);
        } else if (isConsoleEdition(target.edition)) {
            offsetBy(3.0);
            const int cx = outX - offsetX;
            const int cz = outZ - offsetZ;
            if (target.formatId == CONSOLE_NBT)
                output = new ChunkConsoleNbt(cx, cz, dim, target.edition);
            else if (target.formatId == CONSOLE_V8)
                output = new ChunkConsoleV8(cx, cz, dim, target.edition);
            else if (target.formatId == CONSOLE_V12)
                output = new ChunkConsoleV12(cx, cz, dim, target.edition);
        } else if (target.edition == EDITION_RENDER && target.formatId == RENDERABLE) {
            // The renderable output keeps the input position with no offset, and scales under 0.25
            // switch to low detail.
            lowDetail = options.scale < 0.25;
            output = new ChunkRenderable(outX, outZ, dim);
        }

        ConversionContext& c = conversionContext;
        c.required = true;
        c.entities = options.entities;
        c.tileEntities = options.tileEntities;
        c.tileTicks = options.tileTicks;
        c.raise = false;
        c.addBedrock = false;
        c.xOffset = offsetX;
        c.zOffset = offsetZ;
        // Uses the output's dimension when a chunk was created, and the input's otherwise.
        c.dim = output ? output->dimension : dim;
        // Edition codes: input 2 for console, 1 for Bedrock and 0 otherwise; output adds 4 for
        // render. Only Bedrock targets also set a block state version.
        c.editionIn = isConsoleEdition(platformIn) ? 2 : platformIn == EDITION_BEDROCK ? 1 : 0;
        if (target.edition == EDITION_BEDROCK) {
            c.editionOut = 1;
            c.blockVersionOut = target.blockStateVersion;
        } else if (isConsoleEdition(target.edition)) {
            c.editionOut = 2;
        } else if (target.edition == EDITION_RENDER) {
            c.editionOut = 4;
        } else {
            c.editionOut = 0;
        }
        c.versionIn = versionIn;
        c.versionOut = target.version;
        c.blockFormatOut = target.blockFormat;
        // No chunk class carries its world's time: ticks count from 0.
        c.currentTime = 0;
    }

    if (output)
        output->versionInfo = target;

    // Tables come from the same descriptor index as the target. A missing "blocks" or "biomes"
    // entry yields a null pointer from QMap::value.
    if (haveTarget && useAlternateTarget < targets->tables.size()) {
        const QMap<QString, ConversionTableInterface*>& tables = targets->tables.at(useAlternateTarget);
        blockTable = tables.value(QStringLiteral("blocks"));
        biomeTable = tables.value(QStringLiteral("biomes"));
    }

    // The depth fixer applies only where tall-world Overworld chunks go to a
    // target of the old height.
    const bool inputTall = isTallWorldVersion(platformIn, versionIn);
    const bool targetOld = haveTarget
        && (((first.edition == EDITION_JAVA || first.edition == EDITION_BEDROCK)
             && !isTallWorldVersion(first.edition, target.version))
            || isConsoleEdition(first.edition));
    // The raise and bedrock options reach the context only for dimension-0 inputs of the tall
    // height going to an old-height target.
    if ((options.raise || options.addBedrock) && input->dimension == 0 && inputTall && targetOld) {
        conversionContext.raise = options.raise;
        conversionContext.addBedrock = options.addBedrock;
    }

    // A format past RENDERABLE keeps the INTERNAL output row chosen at the start.
    if (output && output->format <= RENDERABLE)
        outputSlots = &outputHandlers[output->format];
}

// A null host only clears the context. Otherwise the host receives both chunks and the index of
// the descriptor in use, 0 or 1.
void ChunkConverter::setContext(LuaScriptHost* host)
{
    context = host;
    if (!host)
        return;
    host->bindChunks(input, output);
    host->setVersionIndex(useAlternateTarget);
}

// Returns a new compound, or null in any of these cases: entities is null, there is no host, the
// host does not skip empty chunks, or any child is not an empty list. The result holds an empty
// TileEntities list, plus an empty Entities list when a list named Entities or entities was
// present. An entities compound with no children yields TileEntities alone.
TagCompound* ChunkConverter::resultWithoutScript(const TagCompound* entities) const
{
    if (!entities || !context || !context->skipsEmptyChunks())
        return nullptr;
    bool hadEntities = false;
    for (const QSharedPointer<Tag>& child : entities->children) {
        if (child->type != Tag::LIST || static_cast<const TagList*>(child.data())->childCount != 0)
            return nullptr;
        hadEntities = hadEntities || child->name == "Entities" || child->name == "entities";
    }
    auto* result = new TagCompound(QByteArray());
    result->appendNew(QSharedPointer<Tag>(new TagList("TileEntities")));
    if (hadEntities)
        result->appendNew(QSharedPointer<Tag>(new TagList("Entities")));
    return result;
}

// Records a block entity to be created later at block x, z, y of the chunk. It is stored as a
// compound with world x, y, z and the id under VXL_QueuedTileEntity, in a list created on first
// use.
void ChunkConverter::queueTileEntity(const QByteArray& id, int x, int z, int y)
{
    if (!pendingTileEntities)
        pendingTileEntities = new TagList();
    const int chunkX = output ? output->x : (input ? input->x : 0);
    const int chunkZ = output ? output->z : (input ? input->z : 0);
    QSharedPointer<TagCompound> entity(new TagCompound());
    // For Java and console outputs the chunk x is the input x minus xOffset, so adding the offset
    // back gives the input chunk's frame. Example: input chunk 3, offset 1, x 5 gives (2 + 1) * 16
    // + 5 = 53.
    entity->appendNew(QSharedPointer<Tag>(new TagInt("x", (chunkX + conversionContext.xOffset) * 16 + x)));
    // With raise on, the stored height is 64 lower than the given y.
    entity->appendNew(QSharedPointer<Tag>(new TagInt("y", conversionContext.raise ? y - 64 : y)));
    entity->appendNew(QSharedPointer<Tag>(new TagInt("z", (chunkZ + conversionContext.zOffset) * 16 + z)));
    entity->appendNew(QSharedPointer<Tag>(new TagString("VXL_QueuedTileEntity", id)));
    pendingTileEntities->appendNew(entity);
}

bool ChunkConverter::outputHoldsHeight(double y) const
{
    if (!output)
        return true;
    // Heights are bounded only for the legacy Java and console formats; every other format, like a
    // missing output, holds any y.
    switch (output->format) {
    case JAVA_LEGACY:
    case JAVA_1451:
        return y >= 0 && y < 256;
    case CONSOLE_V8:
    case CONSOLE_V12:
        // Console chunks of dimension 1 hold 128 heights, the others 256.
        return y >= 0 && y < (output->dimension == 1 ? 128 : 256);
    default:
        return true;
    }
}

void ChunkConverter::dropOutOfHeights(TagCompound* level)
{
    // -1 fits exactly when the output's format has no bounds, which skips the scan of all three
    // lists for such outputs.
    if (!level || outputHoldsHeight(-1))
        return;
    // A block entity or tick by its INT "y"; an entity by the second value
    // of its "Pos" (doubles).
    const auto heightOf = [](const Tag* t, bool entity, double* y) {
        if (!t || t->type != Tag::COMPOUND)
            return false;
        const auto* c = static_cast<const TagCompound*>(t);
        if (entity) {
            const Tag* pos = Chunk::findTag(c, "Pos", Tag::LIST);
            const auto* list = static_cast<const TagList*>(pos);
            if (!list || list->childCount < 2 || list->child(1)->type != Tag::DOUBLE)
                return false;
            *y = static_cast<const TagDouble*>(list->child(1))->value;
            return true;
        }
        const Tag* v = Chunk::findTag(c, "y", Tag::INT);
        if (!v)
            return false;
        *y = static_cast<const TagInt*>(v)->value;
        return true;
    };
    for (const char* name : {"TileEntities", "Entities", "TileTicks"}) {
        auto* list = static_cast<TagList*>(Chunk::findTag(level, name, Tag::LIST));
        if (!list)
            continue;
        const bool entity = qstrcmp(name, "Entities") == 0;
        // Walking backwards keeps the indices of children not yet visited valid after removeChild.
        // Entries whose height cannot be read are kept.
        for (int i = list->childCount - 1; i >= 0; --i) {
            double y = 0;
            if (heightOf(list->child(i), entity, &y) && !outputHoldsHeight(y)) {
                list->removeChild(i);
                // outOfHeights counts every dropped entry. Example: an entity at Pos y 130.5 in a
                // dimension-1 console chunk is removed.
                ++outOfHeights;
            }
        }
    }
}
