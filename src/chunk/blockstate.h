#pragma once

// One block of any edition and version: a numeric id with numeric data
// (ID_DATA), a name with numeric data (NAME_DATA) or a name with named
// properties (NAME_STATES).
//
// Text forms: `name` holds the block name without namespace (for ID_DATA the
// decimal id); `data` holds the decimal data (empty: none) or, for
// NAME_STATES, the properties text "key=value,key=value"; a value ending in
// "*" marks the pair optional in a pattern. An empty `nameSpace` is the
// game's own namespace "minecraft".
//
// A state belongs to one thread at a time; the shared constant states below
// are never changed after start-up: clone them to change a copy.

#include <QByteArray>
#include <QMetaType>
#include <QVector>

class TagCompound;

class BlockState
{
public:
    enum BlockFormat : qint32 {
        ID_DATA = 0,
        NAME_DATA = 1,
        NAME_STATES = 2,
    };

    BlockState() = default;
    // ID_DATA; id 0 is air; data 255 means none.
    BlockState(quint16 id, quint8 data);
    BlockState(const BlockState& other);
    BlockState(BlockState&& other) noexcept;
    BlockState& operator=(const BlockState& other);
    BlockState& operator=(BlockState&& other) noexcept;
    ~BlockState();

    // NAME_DATA from "[namespace:]name"; data 255 means none.
    static BlockState fromName(const QByteArray& name, quint8 data);
    // NAME_STATES from "[namespace:]name" and a properties text.
    static BlockState fromNameStates(const QByteArray& name, const QByteArray& states);

    // A heap copy owned by the caller.
    BlockState* clone() const { return new BlockState(*this); }

    // ID_DATA: the number; otherwise "namespace:name", or "name" in the
    // game's own namespace.
    QByteArray id() const;
    // Like id(), with "minecraft:" spelled out for the game's own namespace.
    QByteArray fullName() const;
    int numericId() const;
    // 0 for air, 255 when there is no data.
    quint8 numericData() const;

    // A decimal number makes the state ID_DATA (taken to 16 bits; 0 is air);
    // other text is a name ("[namespace:]name"), and the state becomes
    // NAME_DATA unless it is NAME_STATES.
    void setId(const QByteArray& text);
    // 255 clears the data; other values are kept as the decimal text of the
    // value read as signed 8-bit (200 as "-56"). NAME_STATES becomes NAME_DATA.
    void setData(quint8 value);
    // A decimal number acts as setData; other text becomes the properties.
    void setDataText(const QByteArray& text);
    // Replaces the value of `key` in the properties, or appends the pair.
    void setState(const QByteArray& key, const QByteArray& value);
    // A decimal number acts as setDataText; otherwise each "key=value" part
    // goes through setState. Parts without "=" or with an empty key are skipped.
    void setStates(const QByteArray& text);
    // The properties as a new compound with an empty name (null without
    // data), owned by the caller. Untyped: one STRING per pair. Typed
    // (Bedrock): the key prefix "1_" gives a BYTE, "3_" an INT, "8_" a
    // STRING named with the rest of the key; other keys add nothing.
    TagCompound* statesTag(bool typed) const;
    // The walk statesTag makes over a properties text: visit(key, keyLength,
    // value) for every "key=value" part in order, the value with any "*"
    // taken out; parts without "=" are skipped.
    template <typename Visit>
    static void forEachStatePart(const QByteArray& text, Visit visit);
    // The kind a typed key names by its prefix: '1' ("1_", a BYTE), '3'
    // ("3_", an INT), '8' ("8_", a STRING), or 0 for any other key. The
    // tag's name is the key after the two-byte prefix.
    static char typedStateKind(const char* key, int keyLength)
    {
        return keyLength >= 2 && key[1] == '_' && (key[0] == '1' || key[0] == '3' || key[0] == '8') ? key[0] : 0;
    }

    // Whether this state matches `other`. Exact: same air flag, name, data
    // (numbers as 8-bit values, properties as sets) and namespace. Partial:
    // `other` is a pattern; empty pattern data matches any data, and every
    // pair of the pattern's properties must be present here with the same
    // value (pairs marked "*" may be missing).
    bool matches(const BlockState& other, bool partial) const;

    quint8 isAir = 0;
    QByteArray name;
    QByteArray data;
    QByteArray nameSpace;          // empty: "minecraft"
    qint32 cacheKey = 0;           // set by chunk classes for conversion caches
    qint32 version = -1;           // version number of the data (-1: any)
    quint64 tags = 0;              // see chunk/blocktags.h
    QByteArray tileEntity;         // id of the tile entity the block needs
    QVector<BlockState*> layers;   // extra layer states, owned (a waterlogged block has water first)
    qint32 blockFormat = ID_DATA;
    quint8 waterlogged = 0;        // 0 unspecified, 1 waterlogged, 2 not waterlogged
    qint32 mapColor = -1;          // index into the block database's icon list, -1 none
    quint8 tintKind = 0;           // tint selector of the renderer, 0 none

    // Shared constant states, built before main and never changed.
    static const BlockState airIdData;      // ID_DATA air
    static const BlockState airNameData;    // "minecraft:air", data 0
    static const BlockState airNameStates;  // "minecraft:air", no properties
    // "minecraft:water", no properties: the water layer of waterlogged
    // blocks. Built before main; main gives it the water tint (6) before any
    // chunk is read, and nothing changes it afterwards.
    static BlockState waterNameStates;

private:
    void applyName(const QByteArray& text);
    void copyLayersFrom(const BlockState& other);
    void freeLayers();
};
Q_DECLARE_METATYPE(BlockState*)

// The process-wide water state (BlockState::waterNameStates by another name).
extern BlockState& waterBlockState;

// Whether `text` is a whole decimal number (optional "-", then digits) that
// fits 64 bits, read without allocating; its value goes to *value when
// `value` is not null.
bool decimalValue(const QByteArray& text, qint64* value);

template <typename Visit>
void BlockState::forEachStatePart(const QByteArray& text, Visit visit)
{
    const char* const data = text.constData();
    const int size = text.size();
    for (int start = 0; start < size;) {
        int partEnd = text.indexOf(',', start);
        if (partEnd < 0)
            partEnd = size;
        int eq = start;
        while (eq < partEnd && data[eq] != '=')
            ++eq;
        if (eq < partEnd) {
            QByteArray value(data + eq + 1, partEnd - eq - 1);
            if (value.contains('*'))
                value.replace('*', QByteArray());
            visit(data + start, eq - start, value);
        }
        start = partEnd + 1;
    }
}
