#include "conversion/conversiontable.h"

#include "conversion/biomeconversiontable.h"

#include "chunk/blockstate.h"
#include "nbt/tag.h"

ConversionTable::ConversionEntry::ConversionEntry(const ConversionEntry& other)
    : Entry(other),
      outId(other.outId),
      outMeta(other.outMeta),
      outVersion(other.outVersion),
      outVariant(other.outVariant),
      outState(other.outState ? other.outState->clone() : nullptr),
      outFallback(other.outFallback),
      outFallbackName(other.outFallbackName),
      fallbackUsed(other.fallbackUsed.load()),
      outTwinState(other.outTwinState ? other.outTwinState->clone() : nullptr),
      twinWhen(other.twinWhen),
      twinFallbackName(other.twinFallbackName),
      twinUsed(other.twinUsed.load())
{
}

ConversionTable::ConversionEntry::~ConversionEntry()
{
    release(outState, m_outStateInTable);
    release(outTwinState, m_twinStateInTable);
}

void ConversionTable::ConversionEntry::setTwinStateInTable(BlockState* state)
{
    if (state != outTwinState)
        release(outTwinState, m_twinStateInTable);
    outTwinState = state;
    m_twinStateInTable = state != nullptr;
}

void ConversionTable::ConversionEntry::setOutStateInTable(BlockState* state)
{
    if (state != outState)
        release(outState, m_outStateInTable);
    outState = state;
    m_outStateInTable = state != nullptr;
}

ConversionTable::ConversionTable(const QString& categoryName, int inputEdition, const VersionInfo& outputVersion)
    : LookupTable(categoryName, inputEdition), output(outputVersion)
{
}

quint64 ConversionTable::parseProperties(LoadScope&, const Node&, const QByteArray&)
{
    return 0;
}

ConversionTable::ConversionEntry* ConversionTable::createEntry(LoadScope& scope, const Entry& input) const
{
    return scope.make<ConversionEntry>(input);
}

void ConversionTable::completeEntry(LoadScope&, ConversionEntry*, const Node&, const Node&, const QByteArray&) {}

void ConversionTable::addEntry(LoadScope& scope, VersionEntries* version, const Node& entryRecord,
                               const Entry& entry, const QString&, const QByteArray& suffix)
{
    const QByteArray editionName = editionKey(output.edition);
    const Node outputs = editionName.isEmpty() ? Node() : childOf(entryRecord, editionName.constData(), Tag::COMPOUND);
    if (!outputs)
        return;

    const bool anyVersion = output.edition == -1;
    double best = -1;
    bool found = false;
    for (const Node child : outputs.children()) {
        if (child.type() != Tag::COMPOUND)
            continue;
        bool isNumber = false;
        double v = 0;
        const int n = versionOf(child.name(), &isNumber, &v);
        if (!isNumber || v < 0)
            continue;
        const bool eligible = anyVersion || quint32(n) <= quint32(output.version);
        if (!eligible || !(v > best))
            continue;
        if (byteOf(child, "preventOutput", 0) != 0)
            continue;
        best = v;
        found = true;
    }
    if (!found)
        return;

    for (const Node record : outputs.children()) {
        if (record.type() != Tag::COMPOUND)
            continue;
        bool isNumber = false;
        double v = 0;
        const int n = versionOf(record.name(), &isNumber, &v);
        if (!isNumber || v != best)
            continue;
        if (byteOf(record, "preventOutput", 0) != 0)
            continue;
        bool hasId = false;
        const QByteArray outId = stringOf(record, "id", &hasId);
        if (!hasId)
            continue;
        ConversionEntry* e = createEntry(scope, entry);
        if (makesStates)
            e->setStateInTable(scope.makeState(e->id, e->meta, -1));
        e->outId = outId;
        e->outVersion = n;
        e->outVariant = quint8(byteOf(record, "variant", -1));
        e->outMeta = withoutBlanks(stringOf(record, "meta"));
        e->outFallback = byteOf(record, "fallback", 0) != 0;
        if (e->outFallback)
            e->outFallbackName = stringOf(record, "fallbackName");
        completeEntry(scope, e, entryRecord, record, suffix);
        version->list.append(e);
        scope.lastOfEntry = e;
    }
}

void ConversionTable::onRecordLoaded(const QString& key, Entry* last)
{
    byName.insert(key, static_cast<ConversionEntry*>(last));
}

void ConversionTable::loadEntry(LoadScope& scope, const Node& entryRecord, const QString& key)
{
    // Every entry of one record has the record's key: only the last one
    // stays in `byName`, so it is stored once when the record is done (in
    // file order, as the scope is added to the table).
    scope.lastOfEntry = nullptr;
    LookupTable::loadEntry(scope, entryRecord, key);
    if (scope.lastOfEntry)
        scope.named.append(qMakePair(key, scope.lastOfEntry));
    scope.lastOfEntry = nullptr;
}

ConversionTable::ConversionEntry* ConversionTable::find(const BlockState& input, quint8 variant) const
{
    // Numeric air keeps no id text of its own; the database spells it "0"
    // (looked up as plain bytes: a static text would allocate at the first
    // call, which a conversion's hot path must not).
    const bool isNumericAir = input.isAir && input.blockFormat == BlockState::ID_DATA && input.name.isEmpty();
    // The name itself where it is the key (a number, or the game's own
    // namespace): no copy of the shared bytes, whose count the pool threads
    // would otherwise all write.
    const bool nameIsKey = input.blockFormat == BlockState::ID_DATA || input.nameSpace.isEmpty();
    const QByteArray spelled = isNumericAir || nameIsKey ? QByteArray() : input.id();
    const QVector<VersionEntries>* found = isNumericAir ? versionsOf("0", 1) : versionsOf(nameIsKey ? input.name : spelled);
    if (!found)
        return nullptr;
    const QVector<VersionEntries>& versions = *found;
    for (int i = versions.size() - 1; i >= 0; --i) {
        const VersionEntries& v = versions.at(i);
        if (input.version != -1 && v.version > input.version)
            continue;
        const QVector<int>* some = v.candidates(input);
        const int count = some ? some->size() : v.list.size();
        for (int k = 0; k < count; ++k) {
            auto* ce = static_cast<ConversionEntry*>(v.list.at(some ? some->at(k) : k));
            if (ce->outVariant == variant && ce->stateMatchedBy(input))
                return ce;
        }
    }
    return nullptr;
}

ConversionTable::ConversionEntry* ConversionTable::findById(const QByteArray& id, const QByteArray& meta, int version,
                                                            quint8 variant) const
{
    const QVector<VersionEntries>* found = versionsOfId(id);
    if (!found)
        return nullptr;
    const QVector<VersionEntries>& versions = *found;
    for (int i = versions.size() - 1; i >= 0; --i) {
        const VersionEntries& v = versions.at(i);
        if (version != -1 && v.version > version)
            continue;
        for (Entry* e : v.list) {
            auto* ce = static_cast<ConversionEntry*>(e);
            if (ce->outVariant == variant && (ce->meta.isEmpty() || ce->meta == meta))
                return ce;
        }
    }
    return nullptr;
}

bool ConversionTable::findOutputById(const QByteArray& id, const QByteArray& meta, int version, quint8 variant,
                                     Output* out) const
{
    const ConversionEntry* e = findById(id, meta, version, variant);
    if (!e || !out)
        return e != nullptr;
    out->outId = e->outId;
    out->outMeta = e->outMeta;
    out->outVersion = e->outVersion;
    out->outState = e->outState;
    if (const auto* biome = dynamic_cast<const BiomeConversionTable::BiomeConversionEntry*>(e)) {
        out->grassTint = biome->grassTint;
        out->foliageTint = biome->foliageTint;
        out->waterTint = biome->waterTint;
    }
    return true;
}
