#pragma once

// A map from 32-bit keys to values for the converter's per-section caches,
// which are looked up once per block: keys below kFlatKeys (input palette
// positions, legacy id * 16 + data) index a flat array that grows to the
// largest such key seen; other keys go to a hash table. References to values
// stay valid until the next insertion of a new key or clear().
//
// Threads: one thread at a time, like the chunk that holds it.

#include <QtGlobal>

#include <unordered_map>
#include <vector>

template <typename V>
class SmallKeyMap
{
public:
    static constexpr quint32 kFlatKeys = 1024;

    // The value of `key`, or null when there is none.
    V* find(quint32 key)
    {
        if (key < kFlatKeys)
            return key < flat.size() && flat[key].present ? &flat[key].value : nullptr;
        auto it = other.find(key);
        return it == other.end() ? nullptr : &it->second;
    }
    const V* find(quint32 key) const { return const_cast<SmallKeyMap*>(this)->find(key); }

    bool contains(quint32 key) const { return find(key) != nullptr; }

    // The value of `key`, or `fallback`.
    V value(quint32 key, const V& fallback = V()) const
    {
        const V* v = find(key);
        return v ? *v : fallback;
    }

    // The value of `key`, default-made when there was none.
    V& operator[](quint32 key)
    {
        if (key >= kFlatKeys)
            return other[key];
        if (key >= flat.size()) {
            size_t size = flat.empty() ? 16 : flat.size();
            while (size <= key)
                size *= 2;
            flat.resize(qMin<size_t>(size, kFlatKeys));
        }
        Slot& slot = flat[key];
        if (!slot.present) {
            slot.present = true;
            ++flatCount;
        }
        return slot.value;
    }

    void insert(quint32 key, const V& value) { (*this)[key] = value; }

    size_t size() const { return flatCount + other.size(); }
    bool isEmpty() const { return size() == 0; }

    void clear()
    {
        flat.clear();
        other.clear();
        flatCount = 0;
    }

    // Calls f(key, value&) for every entry, flat keys first.
    template <typename F>
    void forEach(F f)
    {
        for (size_t i = 0; i < flat.size(); ++i) {
            if (flat[i].present)
                f(quint32(i), flat[i].value);
        }
        for (auto& entry : other)
            f(entry.first, entry.second);
    }

private:
    struct Slot
    {
        V value {};
        bool present = false;
    };
    std::vector<Slot> flat;
    std::unordered_map<quint32, V> other;
    size_t flatCount = 0;
};
