#ifndef TRELVO_TRACKING_SLAM_CIRCULARBUFFER_H
#define TRELVO_TRACKING_SLAM_CIRCULARBUFFER_H

// A fixed-capacity ring used as a queue of recent frames: push writes at
// `next` and overwrites the oldest entry once the ring is full; the current
// entry is the oldest one, at `first`. Storage comes from std::vector, whose
// allocator honours over-aligned element types (16-byte matrices).

#include <vector>

namespace trelvo {
namespace tracking {

template <class T>
class CircularBuffer
{
public:
    explicit CircularBuffer(int capacity) : storage(static_cast<size_t>(capacity > 0 ? capacity : 1)),
        capacity(capacity > 0 ? capacity : 1), first(0), next(0), empty(true)
    {
    }

    // Only a different capacity of at least 2 reallocates (and empties) the ring.
    void resize(int newCapacity)
    {
        if (newCapacity == capacity || newCapacity < 2)
            return;
        std::vector<T> fresh(static_cast<size_t>(newCapacity));
        storage.swap(fresh);
        capacity = newCapacity;
        first = next = 0;
        empty = true;
    }

    void push(const T& value)
    {
        storage[static_cast<size_t>(next)] = value;
        if (empty)
            empty = false;
        else if (first == next)
            first = (first + 1) % capacity;
        next = (next + 1) % capacity;
    }

    void pop()
    {
        if (empty)
            return;
        first = (first + 1) % capacity;
        if (first == next)
            empty = true;
    }

    // The oldest entry, or null while the ring is empty.
    const T* current() const { return empty ? nullptr : &storage[static_cast<size_t>(first)]; }
    T* current() { return empty ? nullptr : &storage[static_cast<size_t>(first)]; }

    int size() const
    {
        if (empty)
            return 0;
        const int n = (next - first + capacity) % capacity;
        return n == 0 ? capacity : n;
    }
    // Slot i of the storage, 0 <= i < capacity.
    const T& slot(int i) const { return storage[static_cast<size_t>(i)]; }

    std::vector<T> storage;
    int capacity;
    int first;
    int next;
    bool empty;
};

}  // namespace tracking
}  // namespace trelvo

#endif
