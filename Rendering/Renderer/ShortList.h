// A list that keeps its first N entries in place (on the stack, for a local)
// and moves to the heap only beyond them, for the few items an operation
// gathers on the way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

namespace trelvo {

template <typename T, std::size_t N>
class ShortList {
public:
    // The in-place entries are written before they are read: nothing to clear.
    ShortList() {}
    // Items may point into the list itself.
    ShortList(const ShortList&) = delete;
    ShortList& operator=(const ShortList&) = delete;

    void push_back(const T& value)
    {
        if (count < N) {
            few[count++] = value;
            return;
        }
        if (count == capacity) {
            const T kept = value;
            spill();
            items[count++] = kept;
            return;
        }
        items[count++] = value;
    }
    bool contains(const T& value) const
    {
        for (std::size_t i = 0; i < count; ++i)
            if (items[i] == value)
                return true;
        return false;
    }

    void clear()
    {
        count = 0;
        heap.reset();
        items = few;
        capacity = N;
    }

    const T* data() const { return items; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + count; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }

private:
    // Twice the room, on the heap.
    void spill()
    {
        std::unique_ptr<T[]> grown(new T[2 * capacity]);
        std::copy(items, items + count, grown.get());
        heap = std::move(grown);
        items = heap.get();
        capacity *= 2;
    }

    T few[N];
    T* items = few;
    std::size_t count = 0;
    std::size_t capacity = N;
    std::unique_ptr<T[]> heap;  // null while the items fit in place
};

}  // namespace trelvo
