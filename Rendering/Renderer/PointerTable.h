// A hash table keyed by non-null pointers, held in one array (open
// addressing with linear probing). Finding, adding and taking out an entry
// allocate nothing; the array doubles when it is half full. A removal moves
// later entries of its run back, so no tombstones build up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace trelvo {

template <typename K, typename V>
class PointerTable {
public:
    V* find(K key)
    {
        if (count == 0 || !key)
            return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            if (slots[i].key == key)
                return &slots[i].value;
            if (!slots[i].key)
                return nullptr;
        }
    }
    const V* find(K key) const { return const_cast<PointerTable*>(this)->find(key); }
    bool contains(K key) const { return find(key) != nullptr; }

    // The value of key, made with V() when key is new. Key must not be null.
    V& operator[](K key)
    {
        if ((count + 1) * 2 > slots.size())
            grow();
        std::size_t i = home(key);
        for (; slots[i].key; i = (i + 1) & mask)
            if (slots[i].key == key)
                return slots[i].value;
        slots[i].key = key;
        ++count;
        return slots[i].value;
    }

    // False when key is not in the table.
    bool erase(K key) { return take(key, nullptr); }

    // Erases key and moves its value to *value (when not null), with one
    // search; false when key is not in the table.
    bool take(K key, V* value)
    {
        if (count == 0 || !key)
            return false;
        std::size_t hole = home(key);
        while (slots[hole].key != key) {
            if (!slots[hole].key)
                return false;
            hole = (hole + 1) & mask;
        }
        if (value)
            *value = std::move(slots[hole].value);
        // Entries after the hole whose home is not between it and themselves
        // move into it, so every entry stays reachable from its home.
        for (std::size_t j = (hole + 1) & mask; slots[j].key; j = (j + 1) & mask) {
            const std::size_t h = home(slots[j].key);
            const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
            if (stays)
                continue;
            slots[hole].key = slots[j].key;
            slots[hole].value = std::move(slots[j].value);
            hole = j;
        }
        slots[hole].key = nullptr;
        slots[hole].value = V();
        --count;
        return true;
    }

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void clear()
    {
        slots.clear();
        count = 0;
        mask = 0;
        shift = 64;
    }

    // f(key, value) for every entry, in no particular order. The table must
    // not change meanwhile.
    template <typename F>
    void forEach(F f)
    {
        for (Slot& slot : slots)
            if (slot.key)
                f(slot.key, slot.value);
    }

private:
    struct Slot {
        K key = nullptr;
        V value = V();
    };

    // Fibonacci hashing: the top bits of the product spread aligned pointers.
    std::size_t home(K key) const
    {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * UINT64_C(0x9E3779B97F4A7C15)) >>
                                        shift);
    }

    void grow()
    {
        std::vector<Slot> old;
        old.swap(slots);
        const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
        slots.resize(capacity);
        mask = capacity - 1;
        shift = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1)
            --shift;
        count = 0;
        for (Slot& slot : old)
            if (slot.key)
                (*this)[slot.key] = std::move(slot.value);
    }

    std::vector<Slot> slots;
    std::size_t count = 0;
    std::size_t mask = 0;
    unsigned shift = 64;
};

}  // namespace trelvo
