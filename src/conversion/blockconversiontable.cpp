#include "conversion/blockconversiontable.h"

#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockrenderers.h"
#include "conversion/conversiontableset.h"
#include "conversion/metapixmap.h"
#include "nbt/tag.h"

#include <algorithm>

namespace {

constexpr int modifierSlots = 128;
constexpr quint32 defaultGrass = 0xFF91BD59;
constexpr quint32 defaultFoliage = 0xFF77AB2F;
constexpr quint32 defaultWater = 0xFF3F76E4;

// A neighbour position text: the offset from the block on each axis and
// whether the condition is negated; false when an axis leaves -1..1.
bool parsePosition(const QByteArray& text, quint8* position, bool* negated)
{
    int x = 0, y = 0, z = 0;
    bool negate = false;
    for (char c : text) {
        switch (c) {
        case 'E': ++x; break;
        case 'W': --x; break;
        case 'S': ++z; break;
        case 'N': --z; break;
        case 'U': ++y; break;
        case 'D': --y; break;
        case '!': negate = true; break;
        default: break;
        }
    }
    if (x < -1 || x > 1 || y < -1 || y > 1 || z < -1 || z > 1)
        return false;
    *position = quint8(9 * (x + 1) + 3 * (z + 1) + (y + 1));
    *negated = negate;
    return true;
}

// The "key=value" parts of a states text as setStates reads them; none for
// a decimal number (it sets the data) or a text without such parts.
QVector<StatePair> statePairs(const QByteArray& text)
{
    QVector<StatePair> pairs;
    if (text.isEmpty() || decimalValue(text, nullptr))
        return pairs;
    for (const QByteArray& part : text.split(',')) {
        const int eq = part.indexOf('=');
        if (eq > 0)
            pairs.append({part.left(eq), part.mid(eq + 1)});
    }
    return pairs;
}

// setStates(text) from the parts split at load time.
void applyStates(BlockState* state, const QByteArray& text, const QVector<StatePair>& pairs)
{
    if (pairs.isEmpty()) {
        state->setStates(text);
        return;
    }
    for (const StatePair& p : pairs)
        state->setState(p.first, p.second);
}

// "<base><suffix>" as a record key, built without allocating for the
// suffixes the file uses.
class SuffixedKey
{
public:
    SuffixedKey(const char* base, const QByteArray& suffix)
    {
        const size_t baseLength = std::strlen(base);
        if (baseLength + size_t(suffix.size()) < sizeof(m_small)) {
            std::memcpy(m_small, base, baseLength);
            std::memcpy(m_small + baseLength, suffix.constData(), size_t(suffix.size()));
            m_small[baseLength + size_t(suffix.size())] = 0;
            m_key = m_small;
        } else {
            m_big = QByteArray(base) + suffix;
            m_key = m_big.constData();
        }
    }
    SuffixedKey(const SuffixedKey&) = delete;
    SuffixedKey& operator=(const SuffixedKey&) = delete;
    operator const char*() const { return m_key; }

private:
    char m_small[32];
    QByteArray m_big;
    const char* m_key = nullptr;
};

bool carriesAny(quint64 tags, const QVector<quint8>& codes)
{
    for (int i = 0; i < 6; ++i) {
        const quint8 b = quint8(tags >> (8 * i));
        if (b != 0 && codes.contains(b))
            return true;
    }
    return false;
}

bool groupHolds(const QVector<NeighbourCondition>& group, const quint64* neighbourhood)
{
    // A group that kept no condition (every one named a position out of
    // reach) never holds: it must not turn into a rule that always applies.
    if (group.isEmpty())
        return false;
    for (const NeighbourCondition& c : group) {
        const bool carries = c.position < 27 && carriesAny(neighbourhood[c.position], c.codes);
        if (carries == c.negated)
            return false;
    }
    return true;
}

} // namespace

BlockConversionTable::BlockConversionTable(int inputEdition, const VersionInfo& outputVersion,
                                           ConversionTableSet* set)
    : ConversionTable(QStringLiteral("blocks"), inputEdition, outputVersion), tableSet(set)
{
}

void BlockConversionTable::load(const Node& categoryTag)
{
    if (const Node t = childOf(categoryTag, "_tagModifiers", Tag::COMPOUND))
        parseTagModifiers(t);
    LookupTable::load(categoryTag);
    if (output.blockFormat == BlockState::ID_DATA)
        lightStandInsAsTheirBlock();
}

// A numbered stand-in is another block: it takes the light and opacity of
// that block's own record, not of the block it stands in for (scaffolding
// written as planks tops its column's height map as planks do).
void BlockConversionTable::lightStandInsAsTheirBlock()
{
    constexpr quint64 lightByte = quint64(0xFF) << 48;
    auto key = [](const BlockState* s) { return s->numericId() * 256 + (s->numericData() & 0xFF); };
    QHash<int, quint64> own;
    for (const QVector<VersionEntries>& versions : qAsConst(entries)) {
        for (const VersionEntries& v : versions) {
            for (Entry* e : v.list) {
                const auto* c = static_cast<ConversionEntry*>(e);
                if (!c->outFallback && c->outState)
                    own.insert(key(c->outState), c->outState->tags & lightByte);
            }
        }
    }
    for (const QVector<VersionEntries>& versions : qAsConst(entries)) {
        for (const VersionEntries& v : versions) {
            for (Entry* e : v.list) {
                auto* c = static_cast<ConversionEntry*>(e);
                if (!c->outFallback || !c->outState)
                    continue;
                const auto it = own.constFind(key(c->outState));
                if (it != own.constEnd())
                    c->outState->tags = (c->outState->tags & ~lightByte) | it.value();
            }
        }
    }
}

quint8 BlockConversionTable::tagCode(const QString& name, bool registerMissing)
{
    if (!tableSet || name.isEmpty())
        return 0;
    const QByteArray key = name.toUtf8();
    const auto it = tableSet->tagCodes.constFind(key);
    if (it != tableSet->tagCodes.constEnd())
        return it.value();
    if (!registerMissing || tableSet->nextTagCode >= 126)
        return 0;
    const quint8 code = tableSet->nextTagCode++;
    tableSet->tagCodes.insert(key, code);
    return code;
}

void BlockConversionTable::parseTagModifiers(const Node& modifiersTag)
{
    if (!tableSet)
        return;
    const QByteArray editionName = editionKey(output.edition);
    const Node perEdition = editionName.isEmpty() ? Node() : childOf(modifiersTag, editionName.constData(), Tag::COMPOUND);
    if (!perEdition)
        return;

    // The version compound each modifier uses: the greatest number not above
    // the output version (any for the render-only target), later wins ties.
    const bool anyVersion = output.edition == -1;
    auto chooseVersion = [&](const Node& modifier) -> Node {
        Node chosen;
        double best = -1;
        for (const Node child : modifier.children()) {
            if (child.type() != Tag::COMPOUND)
                continue;
            bool isNumber = false;
            double v = 0;
            const int n = versionOf(child.name(), &isNumber, &v);
            if (!isNumber || v < 0 || !(anyVersion || n <= output.version))
                continue;
            if (v >= best) {
                best = v;
                chosen = child;
            }
        }
        return chosen;
    };

    for (const Node child : perEdition.children()) {
        if (child.type() != Tag::COMPOUND)
            continue;
        if (!chooseVersion(child))
            continue;
        if (tableSet->tagCodes.contains(child.name()) || tableSet->nextModifierIndex >= modifierSlots)
            continue;
        tableSet->tagCodes.insert(child.name(), quint8(modifierSlots + tableSet->nextModifierIndex));
        ++tableSet->nextModifierIndex;
    }

    if (modifiers.size() < modifierSlots)
        modifiers.resize(modifierSlots);
    // Filling may register plain tag codes: walk a copy of the registry.
    const QHash<QByteArray, quint8> codes = tableSet->tagCodes;
    for (auto it = codes.constBegin(); it != codes.constEnd(); ++it) {
        if (it.value() < modifierSlots)
            continue;
        const Node modifier = childOf(perEdition, it.key().constData(), Tag::COMPOUND);
        if (!modifier)
            continue;
        if (const Node versionTag = chooseVersion(modifier)) {
            TagModifier filled;
            fillModifier(&filled, versionTag);
            modifiers[it.value() - modifierSlots] = filled;
        }
    }
}

void BlockConversionTable::fillModifier(TagModifier* modifier, const Node& versionTag)
{
    static const char* const targetNames[2] = {"meta", "id"};
    for (int t = 0; t < 2; ++t) {
        const Node targetTag = childOf(versionTag, targetNames[t], Tag::COMPOUND);
        if (!targetTag)
            continue;
        bool hasDefault = false;
        const QByteArray fallback = withoutBlanks(stringOf(targetTag, "default", &hasDefault));
        if (hasDefault)
            (t == 0 ? modifier->meta : modifier->id) = fallback;
        if (hasDefault && t == 0)
            modifier->metaPairs = statePairs(fallback);

        for (const Node ruleTag : targetTag.children()) {
            if (ruleTag.type() != Tag::COMPOUND)
                continue;
            ModifierRule rule;
            rule.target = t == 0 ? ModifierRule::META : ModifierRule::ID;
            rule.value = withoutBlanks(ruleTag.name());
            if (rule.target == ModifierRule::META)
                rule.pairs = statePairs(rule.value);
            for (const Node groupTag : ruleTag.children()) {
                if (groupTag.type() != Tag::STRING)
                    continue;
                const QList<QByteArray> positions = groupTag.name().split('>');
                const QList<QByteArray> tagLists = groupTag.string().split('>');
                if (positions.size() != tagLists.size())
                    continue;
                QVector<NeighbourCondition> group;
                for (int i = 0; i < positions.size(); ++i) {
                    NeighbourCondition condition;
                    if (!parsePosition(positions.at(i), &condition.position, &condition.negated))
                        continue;
                    for (const QByteArray& part : tagLists.at(i).split(',')) {
                        const quint8 code = tagCode(QString::fromUtf8(part).trimmed(), true);
                        if (code != 0)
                            condition.codes.append(code);
                    }
                    modifier->positions |= quint32(1) << condition.position;
                    group.append(condition);
                }
                rule.groups.append(group);
            }
            modifier->rules.append(rule);
        }
    }
}

quint64 BlockConversionTable::parseProperties(LoadScope& scope, const Node& entryRecord, const QByteArray& suffix)
{
    quint64 packed = 0;

    // Tags: the face variant's own list when present.
    bool ownTags = false;
    QByteArray tagText = stringOf(entryRecord, SuffixedKey("tags", suffix), &ownTags);
    if (!ownTags)
        tagText = stringOf(entryRecord, "tags");
    if (tableSet) {
        // Codes are only looked up here, never registered: a list packs the
        // same way all through a load.
        QHash<QByteArray, quint64>& cache = scope.packedTags;
        auto known = cache.constFind(tagText);
        if (known == cache.constEnd()) {
            quint64 codes = 0;
            int slot = 0;
            for (const QString& name : tagList(scope, tagText)) {
                if (slot >= 6)
                    break;
                const quint8 code = tagCode(name, false);
                if (code == 0)
                    continue;
                codes |= quint64(code) << (8 * slot);
                ++slot;
            }
            known = cache.insert(tagText, codes);
        }
        packed |= known.value();
    }

    const int luminance = std::min(std::max(byteOf(entryRecord, "luminance", 0), 0), 15);
    const int skyLightDiffuse = std::min(std::max(byteOf(entryRecord, "skyLightDiffuse", 0), 0), 15);

    bool ownOpacity = false;
    QByteArray opacity = stringOf(entryRecord, SuffixedKey("opaque", suffix), &ownOpacity);
    if (!ownOpacity)
        opacity = stringOf(entryRecord, "opaque");
    quint8 faces = 0;
    if (opacity == "all") {
        faces = 63;
    } else if (opacity != "none") {
        if (opacity.contains('N'))
            faces += 32;
        if (opacity.contains('S'))
            faces += 16;
        if (opacity.contains('W'))
            faces += 8;
        if (opacity.contains('E'))
            faces += 4;
        if (opacity.contains('D'))
            faces += 2;
        if (opacity.contains('U'))
            faces += 1;
    }

    quint8 light = 0;
    if (skyLightDiffuse != 0)
        light = quint8(64 + skyLightDiffuse);
    else if (luminance != 0)
        light = quint8(128 + luminance + (faces == 63 ? 64 : 0));
    else
        light = faces;
    packed |= quint64(light) << 48;

    quint8 flags = 0;
    if (byteOf(entryRecord, "solid", 0) != 0)
        flags |= 1;
    if (byteOf(entryRecord, "liquid", 0) != 0)
        flags |= 2;
    if (byteOf(entryRecord, "waterloggable", 0) != 0)
        flags |= 4;
    if (byteOf(entryRecord, "leaves", 0) != 0)
        flags |= 8;
    if (byteOf(entryRecord, "defaultWaterlogged", 0) != 0)
        flags |= 16;
    if (byteOf(entryRecord, "log", 0) != 0)
        flags |= 32;
    if (byteOf(entryRecord, "waterloggable", -1) == 0)
        flags |= 64;
    packed |= quint64(flags) << 56;
    return packed;
}

void BlockConversionTable::completeEntry(LoadScope& scope, ConversionEntry* entry, const Node& entryRecord,
                                         const Node& outputRecord, const QByteArray& suffix)
{
    bool ownMeta = false;
    const QByteArray faceMeta = stringOf(outputRecord, SuffixedKey("meta", suffix), &ownMeta);
    if (ownMeta)
        entry->outMeta = withoutBlanks(faceMeta);

    BlockState* out = scope.makeState(entry->outId, entry->outMeta, output.blockFormat);
    out->tintKind = entry->tint;
    bool hasTileEntity = false;
    const QByteArray tileEntity = stringOf(entryRecord, "tileEntity", &hasTileEntity);
    if (hasTileEntity)
        out->tileEntity = tileEntity;
    out->tags = parseProperties(scope, entryRecord, suffix);
    // A version whose block has "waterlogged" where the newest has not, or
    // the other way round, says so in its own record.
    const int wettable = byteOf(outputRecord, "waterloggable", -1);
    if (wettable >= 0) {
        constexpr quint64 flagsShift = 56;
        const quint64 wet = quint64(BlockTags::FLAG_WATERLOGGABLE) << flagsShift;
        const quint64 dry = quint64(BlockTags::FLAG_DRY) << flagsShift;
        out->tags = (out->tags & ~(wet | dry)) | (wettable ? wet : dry);
    }
    applyTagModifiers(out);
    entry->setOutStateInTable(out);

    // The form in the other water state ("wet..." on a dry block's record,
    // "dry..." on a wet one's): the block's light, none of its neighbour
    // tags (its own rules do not apply to another block), and no state of
    // water of its own (water, a dead bush).
    static const char* const twinKeys[2][3] = {{"wetId", "wetMeta", "wetFallbackName"},
                                               {"dryId", "dryMeta", "dryFallbackName"}};
    for (int t = 0; t < 2; ++t) {
        bool hasTwin = false;
        const QByteArray twinId = stringOf(outputRecord, twinKeys[t][0], &hasTwin);
        if (!hasTwin)
            continue;
        BlockState* twin = scope.makeState(twinId, withoutBlanks(stringOf(outputRecord, twinKeys[t][1])),
                                           output.blockFormat);
        twin->tintKind = out->tintKind;
        twin->tags = (out->tags & (quint64(0xFF) << 48)) | (quint64(BlockTags::FLAG_DRY) << 56);
        entry->setTwinStateInTable(twin);
        entry->twinWhen = quint8(t == 0 ? 1 : 2);
        entry->twinFallbackName = stringOf(outputRecord, twinKeys[t][2]);
        break;
    }
}

void BlockConversionTable::applyTagModifiers(BlockState* state) const
{
    for (int i = 0; i < 6; ++i) {
        const quint8 code = quint8(state->tags >> (8 * i));
        if (code < modifierSlots || code - modifierSlots >= modifiers.size())
            continue;
        const TagModifier& m = modifiers.at(code - modifierSlots);
        if (!m.id.isEmpty())
            state->setId(m.id);
        if (!m.meta.isEmpty())
            applyStates(state, m.meta, m.metaPairs);
    }
}

quint32 BlockConversionTable::neighbourPositions(quint64 tags) const
{
    quint32 positions = 0;
    for (int i = 0; i < 6; ++i) {
        const quint8 code = quint8(tags >> (8 * i));
        if (code >= modifierSlots && code - modifierSlots < modifiers.size())
            positions |= modifiers.at(code - modifierSlots).positions;
    }
    return positions;
}

bool BlockConversionTable::applyNeighbourRules(BlockState* state, const quint64* neighbourhood) const
{
    if (!state || !neighbourhood)
        return false;
    const QByteArray oldName = state->name;
    const QByteArray oldSpace = state->nameSpace;
    const QByteArray oldData = state->data;
    const qint32 oldFormat = state->blockFormat;
    const quint8 oldAir = state->isAir;

    for (int i = 0; i < 6; ++i) {
        const quint8 code = quint8(state->tags >> (8 * i));
        if (code < modifierSlots || code - modifierSlots >= modifiers.size())
            continue;
        const TagModifier& m = modifiers.at(code - modifierSlots);
        const ModifierRule* applies[2] = {nullptr, nullptr};
        for (const ModifierRule& rule : m.rules) {
            if (applies[rule.target])
                continue;
            for (const QVector<NeighbourCondition>& group : rule.groups) {
                if (groupHolds(group, neighbourhood)) {
                    applies[rule.target] = &rule;
                    break;
                }
            }
        }
        const QByteArray& id = applies[ModifierRule::ID] ? applies[ModifierRule::ID]->value : m.id;
        const ModifierRule* metaRule = applies[ModifierRule::META];
        const QByteArray& meta = metaRule ? metaRule->value : m.meta;
        if (!id.isEmpty())
            state->setId(id);
        if (!meta.isEmpty())
            applyStates(state, meta, metaRule ? metaRule->pairs : m.metaPairs);
    }
    return state->name != oldName || state->nameSpace != oldSpace || state->data != oldData
        || state->blockFormat != oldFormat || state->isAir != oldAir;
}

BlockState* BlockConversionTable::convert(const BlockState& input, quint8 variant) const
{
    ConversionEntry* entry = find(input, variant);
    if (!entry)
        return nullptr;
    // A hit reads the cached index and writes nothing: pool threads read the
    // shared output state while others convert.
    if (renders && entry->outState && entry->mapColor.load(std::memory_order_acquire) == -1)
        computeMapColor(entry);
    if (entry->twinWhen != 0 && input.waterlogged == entry->twinWhen) {
        if (!entry->twinFallbackName.isEmpty() && !entry->twinUsed.load(std::memory_order_relaxed))
            entry->twinUsed.store(true, std::memory_order_relaxed);
        return entry->outTwinState;
    }
    if (entry->outFallback && !entry->fallbackUsed.load(std::memory_order_relaxed))
        entry->fallbackUsed.store(true, std::memory_order_relaxed);
    return entry->outState;
}

void BlockConversionTable::computeMapColor(ConversionEntry* entry) const
{
    BlockDatabase* db = BlockDatabase::instance();
    BlockTopRenderer* renderer = db->topRenderGenerator;
    if (!renderer || !renderer->available())
        return; // nothing to draw with: the colour stays uncomputed
    // Held across the render so that the block is drawn once; not the icon
    // list's mutex, which addIcon takes.
    QMutexLocker lock(&m_colourMutex);
    if (entry->mapColor.load(std::memory_order_acquire) != -1)
        return;
    const QPixmap top = renderer->renderTop(*entry->outState, defaultGrass, defaultFoliage, defaultWater);
    int index = 0;
    if (!top.isNull()) {
        MetaPixmap picture(top);
        picture.color = picture.averageColor();
        picture.transparent = picture.isFullyTransparent() ? 1 : 0;
        index = db->addIcon(picture);
    }
    // The state's field first: whoever sees the entry's index (acquire) also
    // sees the state's.
    entry->outState->mapColor = index;
    entry->mapColor.store(index, std::memory_order_release);
}
