/*
 * Builds, converts and compares block states in three formats: numeric id with data, name with
 * data, and name with a properties text. Names are split into a namespace and a short name, with
 * the game's own namespace dropped and "air" marking the state as air. A properties text is a
 * comma-separated list of key=value pairs; in a pattern, a "*" after a value marks that pair
 * optional. findKey, pairsOf and the two match helpers read this text for setState and matches.
 * Copies deep-clone the owned layer pointers, and moves leave the source with no layers, so each
 * state frees only its own layers.
 */
#include "chunk/blockstate.h"

#include "nbt/tags.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

const QByteArray gameNamespacePrefix = QByteArrayLiteral("minecraft:");


// Position of "key=" in a properties text where a key may start (the start,
// or after "," or "*"): the first such position, or the last with `last`;
// -1 when there is none.
int findKey(const QByteArray& props, const QByteArray& key, bool last)
{
    const int after = key.size(); // where the "=" stands, from the key's start
    int found = -1;
    for (int from = 0;;) {
        const int at = props.indexOf(key, from);
        if (at < 0)
            break;
        // A hit counts only where "=" follows the key and the key begins a pair. For props
        // "stage=1,age=2" and key "age", the hit at 2 follows 't' and is rejected, and the hit at
        // 8 follows ',' and is accepted.
        if (at + after < props.size() && props.at(at + after) == '='
            && (at == 0 || props.at(at - 1) == ',' || props.at(at - 1) == '*')) {
            found = at;
            if (!last)
                break;
        }
        // Stepping one past the hit finds overlapping occurrences too.
        from = at + 1;
    }
    return found;
}

// Splits a properties text into its "key=value" parts, leaving out empty
// parts (a doubled or trailing comma).
QList<QByteArray> pairsOf(const QByteArray& props)
{
    QList<QByteArray> parts = props.split(',');
    parts.removeAll(QByteArray());
    return parts;
}

// Each pattern pair must appear in `mine` with the same value, and keys of `mine` absent from the
// pattern are ignored. A pattern value ending in "*" may be missing from `mine` altogether. When a
// key repeats in `mine`, its last occurrence is the one compared.
bool propertiesMatchPartially(const QByteArray& mine, const QByteArray& pattern)
{
    for (const QByteArray& pair : pairsOf(pattern)) {
        const int eq = pair.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = pair.left(eq);
        QByteArray value = pair.mid(eq + 1);
        const bool optional = value.endsWith('*');
        if (optional)
            value.chop(1);
        const int at = findKey(mine, key, true);
        if (at < 0) {
            if (optional)
                continue;
            return false;
        }
        const int start = at + key.size() + 1;
        if (mine.mid(start, value.size()) != value)
            return false;
        const int end = start + value.size();
        // The value must end at a pair boundary, so pattern "age=1" fails against "age=12".
        if (end < mine.size() && mine.at(end) != ',' && mine.at(end) != '*')
            return false;
    }
    return true;
}

// Stars are removed from `mine` and trimmed from each pattern pair, then the pairs are matched as
// a multiset: each pattern pair consumes one equal pair, and any pair left over means a mismatch.
// "a=1,b=2*" matches "b=2,a=1" but fails against "a=1".
bool propertiesMatchExactly(const QByteArray& mine, const QByteArray& pattern)
{
    QByteArray plain = mine;
    plain.replace('*', QByteArray());
    QList<QByteArray> remaining = pairsOf(plain);
    for (QByteArray pair : pairsOf(pattern)) {
        if (pair.endsWith('*'))
            pair.chop(1);
        const int i = remaining.indexOf(pair);
        if (i < 0)
            return false;
        remaining.removeAt(i);
    }
    return remaining.isEmpty();
}

// Copies base and sets isAir only when `air` is nonzero, otherwise keeping base's value.
BlockState makeConstant(quint8 air, const BlockState& base)
{
    BlockState s = base;
    if (air)
        s.isAir = 1;
    return s;
}

} // namespace

// Accepts an optional "-" followed by one or more decimal digits. It fails on an empty text, a
// lone "-", a "+", any other character, or overflow beyond qint64. `value` may be null to only
// test the text.
bool decimalValue(const QByteArray& text, qint64* value)
{
    const char* p = text.constData();
    const int size = text.size();
    int i = (size > 0 && p[0] == '-') ? 1 : 0;
    if (i >= size)
        return false;
    const bool negative = i == 1;
    // Accumulate negatively so that the most negative value fits too.
    qint64 v = 0;
    for (; i < size; ++i) {
        const char c = p[i];
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        // Checked before multiplying, so v*10-digit never drops below the qint64 minimum.
        if (v < (std::numeric_limits<qint64>::min() + digit) / 10)
            return false;
        v = v * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" accumulates to exactly the minimum but has no positive
        // counterpart, so it is rejected.
        if (v == std::numeric_limits<qint64>::min())
            return false;
        v = -v;
    }
    if (value)
        *value = v;
    return true;
}

// These run during static initialisation and use gameNamespacePrefix, which is defined earlier in
// this file and so is constructed first.
const BlockState BlockState::airIdData = makeConstant(1, BlockState());
const BlockState BlockState::airNameData = BlockState::fromName("minecraft:air", 0);
const BlockState BlockState::airNameStates = BlockState::fromNameStates("minecraft:air", QByteArray());
BlockState BlockState::waterNameStates = BlockState::fromNameStates("minecraft:water", QByteArray());
// A mutable alias of the shared water state; changes through it affect every user of
// waterNameStates.
BlockState& waterBlockState = BlockState::waterNameStates;

// Id 0 gives air with an empty name and no data; a data value of 255 leaves the data empty.
BlockState::BlockState(quint16 id, quint8 dataValue)
{
    blockFormat = ID_DATA;
    if (id == 0) {
        isAir = 1;
        return;
    }
    name = QByteArray::number(id);
    if (dataValue != 255)
        setData(dataValue);
}

BlockState::BlockState(const BlockState& other)
    : isAir(other.isAir),
      name(other.name),
      data(other.data),
      nameSpace(other.nameSpace),
      cacheKey(other.cacheKey),
      version(other.version),
      tags(other.tags),
      tileEntity(other.tileEntity),
      blockFormat(other.blockFormat),
      waterlogged(other.waterlogged),
      mapColor(other.mapColor),
      tintKind(other.tintKind)
{
    // Layers are owned pointers, so they are cloned rather than shared; null entries stay null.
    copyLayersFrom(other);
}

BlockState::BlockState(BlockState&& other) noexcept
    : isAir(other.isAir),
      name(std::move(other.name)),
      data(std::move(other.data)),
      nameSpace(std::move(other.nameSpace)),
      cacheKey(other.cacheKey),
      version(other.version),
      tags(other.tags),
      tileEntity(std::move(other.tileEntity)),
      layers(std::move(other.layers)),
      blockFormat(other.blockFormat),
      waterlogged(other.waterlogged),
      mapColor(other.mapColor),
      tintKind(other.tintKind)
{
    // Clearing the source's list ensures its destructor deletes none of the moved layers.
    other.layers.clear();
}

BlockState& BlockState::operator=(const BlockState& other)
{
    if (this != &other) {
        // Copying first and then moving means this state is untouched if cloning the layers fails.
        BlockState copy(other);
        *this = std::move(copy);
    }
    return *this;
}

BlockState& BlockState::operator=(BlockState&& other) noexcept
{
    if (this != &other) {
        // Old layers are freed before other's are taken over, so they cannot leak.
        freeLayers();
        isAir = other.isAir;
        name = std::move(other.name);
        data = std::move(other.data);
        nameSpace = std::move(other.nameSpace);
        cacheKey = other.cacheKey;
        version = other.version;
        tags = other.tags;
        tileEntity = std::move(other.tileEntity);
        layers = std::move(other.layers);
        other.layers.clear();
        blockFormat = other.blockFormat;
        waterlogged = other.waterlogged;
        mapColor = other.mapColor;
        tintKind = other.tintKind;
    }
    return *this;
}

BlockState::~BlockState()
{
    freeLayers();
}

void BlockState::copyLayersFrom(const BlockState& other)
{
    layers.reserve(other.layers.size());
    for (const BlockState* layer : other.layers)
        layers.append(layer ? layer->clone() : nullptr);
}

void BlockState::freeLayers()
{
    qDeleteAll(layers);
    layers.clear();
}

// A data value of 255, or a name that turns out to be air, leaves data empty.
BlockState BlockState::fromName(const QByteArray& text, quint8 dataValue)
{
    BlockState s;
    s.blockFormat = NAME_DATA;
    s.applyName(text);
    if (!s.isAir && dataValue != 255)
        s.setData(dataValue);
    return s;
}

BlockState BlockState::fromNameStates(const QByteArray& text, const QByteArray& states)
{
    BlockState s;
    s.blockFormat = NAME_STATES;
    s.applyName(text);
    // Air keeps an empty properties text.
    if (!(s.isAir && s.nameSpace.isEmpty()))
        s.data = states;
    return s;
}

// A "minecraft:" prefix is stripped and leaves nameSpace empty. Any other text before the first
// colon becomes nameSpace and is never air, so "other:air" counts as an ordinary block. An empty
// text is air.
void BlockState::applyName(const QByteArray& text)
{
    nameSpace.clear();
    if (text.isEmpty()) {
        name.clear();
        isAir = 1;
    } else if (text.startsWith(gameNamespacePrefix)) {
        name = text.mid(gameNamespacePrefix.size());
        isAir = name == "air" ? 1 : 0;
    } else if (const int colon = text.indexOf(':'); colon >= 0) {
        nameSpace = text.left(colon);
        name = text.mid(colon + 1);
        isAir = 0;
    } else {
        name = text;
        isAir = name == "air" ? 1 : 0;
    }
}

// Unlike fullName(), this omits the game namespace. Numeric ids come back bare either way, while
// fullName() turns "stone" into "minecraft:stone".
QByteArray BlockState::id() const
{
    if (blockFormat == ID_DATA || nameSpace.isEmpty())
        return name;
    return nameSpace + ':' + name;
}

QByteArray BlockState::fullName() const
{
    if (blockFormat == ID_DATA)
        return name;
    return (nameSpace.isEmpty() ? QByteArrayLiteral("minecraft") : nameSpace) + ':' + name;
}

namespace {

// QByteArray::toInt() of `text`. The plain decimal numbers the chunk classes
// store are read here directly: a numbered output asks every block for its
// id and data, and toInt()'s locale-aware parse is costly at that rate
// (bench/notes/converter.md). Any other text (signs, spaces, numbers beyond
// int) goes to toInt(), so the answer is always the one toInt() gives.
int decimalInt(const QByteArray& text)
{
    const char* p = text.constData();
    const int size = text.size();
    // A lone "-" is not taken as a sign here and falls through to toInt().
    const bool negative = size > 1 && p[0] == '-';
    const int first = negative ? 1 : 0;
    // Nine digits at most: every such number fits an int.
    if (size > first && size - first <= 9) {
        int value = 0;
        int i = first;
        for (; i < size; ++i) {
            const unsigned digit = unsigned(p[i] - '0');
            if (digit > 9)
                break;
            value = value * 10 + int(digit);
        }
        // A loop that stopped early on a non-digit falls through to toInt().
        if (i == size)
            return negative ? -value : value;
    }
    return text.toInt();
}

} // namespace

// Air reads as id 0 whatever its name.
int BlockState::numericId() const
{
    return isAir ? 0 : decimalInt(name);
}

quint8 BlockState::numericData() const
{
    if (isAir)
        return 0;
    // 255 means "no data", mirroring setData(255).
    if (data.isEmpty())
        return 255;
    // Results outside 0..255 wrap through the cast, e.g. "-1" gives 255.
    return quint8(decimalInt(data));
}

void BlockState::setId(const QByteArray& text)
{
    qint64 number = 0;
    // A decimal text switches to the numeric format. The number is cut to 16 bits, so 65536
    // becomes 0 and thus air.
    if (decimalValue(text, &number)) {
        blockFormat = ID_DATA;
        nameSpace.clear();
        const quint16 id = quint16(number);
        if (id == 0) {
            isAir = 1;
            name.clear();
        } else {
            isAir = 0;
            name = QByteArray::number(id);
        }
        return;
    }
    // NAME_STATES is kept so the properties stay in text form.
    if (blockFormat != NAME_STATES)
        blockFormat = NAME_DATA;
    applyName(text);
}

void BlockState::setData(quint8 value)
{
    // A name-states state becomes name-data, since its data is now a number.
    if (blockFormat != ID_DATA)
        blockFormat = NAME_DATA;
    if (value == 255)
        data.clear();
    else
        data = QByteArray::number(int(qint8(value)));
}

// Decimal texts go through setData, so "300" wraps to 44; any other text is kept verbatim as the
// properties text.
void BlockState::setDataText(const QByteArray& text)
{
    qint64 number = 0;
    if (decimalValue(text, &number)) {
        setData(quint8(number));
        return;
    }
    data = text;
    blockFormat = NAME_STATES;
}

void BlockState::setState(const QByteArray& key, const QByteArray& value)
{
    // Only the first occurrence of the key is updated.
    const int at = findKey(data, key, false);
    if (at >= 0) {
        const int start = at + key.size() + 1;
        int end = data.indexOf(',', start);
        if (end < 0)
            end = data.size();
        // The same value leaves the text (and any copy sharing it) alone.
        if (end - start == value.size()
            && std::memcmp(data.constData() + start, value.constData(), size_t(value.size())) == 0)
            return;
        data.replace(start, end - start, value);
        return;
    }
    // A key not present yet is appended as a new pair.
    if (!data.isEmpty())
        data += ',';
    data += key + '=' + value;
}

void BlockState::setStates(const QByteArray& text)
{
    // A whole-number text is taken as a data value, not as a list of properties.
    if (decimalValue(text, nullptr)) {
        setDataText(text);
        return;
    }
    for (const QByteArray& part : text.split(',')) {
        const int eq = part.indexOf('=');
        // Parts with no "=" or an empty key are skipped.
        if (eq <= 0)
            continue;
        setState(part.left(eq), part.mid(eq + 1));
    }
}

TagCompound* BlockState::statesTag(bool typed) const
{
    // With no data there is no compound; otherwise the caller receives a newly allocated one.
    if (data.isEmpty())
        return nullptr;
    auto* compound = new TagCompound(QByteArray());
    // In typed mode the first two characters of each key are left out of the tag name.
    // typedStateKind picks a byte, int or string tag, and any other kind adds nothing.
    forEachStatePart(data, [&](const char* key, int keyLength, const QByteArray& value) {
        if (!typed) {
            compound->addChild(new TagString(QByteArray(key, keyLength), value));
            return;
        }
        const QByteArray name(key + 2, keyLength - 2);
        switch (typedStateKind(key, keyLength)) {
        case '1': compound->addChild(new TagByte(name, qint8(value.toInt()))); break;
        case '3': compound->addChild(new TagInt(name, value.toInt())); break;
        case '8': compound->addChild(new TagString(name, value)); break;
        default: break;
        }
    });
    return compound;
}

// Any two air states match whatever their names. With `partial`, an empty other.data matches any
// data. Numeric data compare modulo 256, so "-56" matches "200", while a number never matches a
// properties text. The namespace is compared last.
bool BlockState::matches(const BlockState& other, bool partial) const
{
    if (isAir != other.isAir)
        return false;
    if (isAir)
        return true;
    if (name != other.name)
        return false;
    if (data != other.data) {
        if (other.data.isEmpty()) {
            if (!partial)
                return false;
        } else {
            qint64 mine = 0, theirs = 0;
            const bool mineIsNumber = decimalValue(data, &mine);
            const bool theirsIsNumber = decimalValue(other.data, &theirs);
            if (mineIsNumber && theirsIsNumber) {
                if (quint8(mine) != quint8(theirs))
                    return false;
            } else if (mineIsNumber || theirsIsNumber) {
                return false;
            } else if (partial ? !propertiesMatchPartially(data, other.data)
                               : !propertiesMatchExactly(data, other.data)) {
                return false;
            }
        }
    }
    return nameSpace == other.nameSpace;
}
