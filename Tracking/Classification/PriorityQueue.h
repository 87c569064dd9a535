#ifndef TRELVO_TRACKING_CLASSIFICATION_PRIORITYQUEUE_H
#define TRELVO_TRACKING_CLASSIFICATION_PRIORITYQUEUE_H

// Fixed-capacity bucket queue of the best-bin-first search: 44 buckets of
// 200 entries, bucket b holding priority b; the lowest priority leaves first,
// entries of one priority in reverse order of arrival. Never allocates.

#include <cstdint>

namespace trelvo {
namespace tracking {

struct BBFNode;

class PriorityQueue {
public:
    static constexpr int32_t kBuckets = 44;
    static constexpr int32_t kBucketCapacity = 200;

    struct Entry {
        BBFNode* node;
        uint32_t priority;  // the low byte is the priority
    };

    PriorityQueue();
    virtual ~PriorityQueue() = default;

    void reset();
    bool isEmpty() const { return size == 0; }
    // false when the bucket is full. Priorities of 44 and more go into the
    // last bucket.
    bool push(const Entry& e);
    // The next entry; meaningless on an empty queue.
    const Entry& top();
    void pop();
    int32_t getSize() const { return size; }
    int32_t getBucketSize(int32_t b) const { return bucketSizes[b]; }

private:
    Entry entries[kBuckets * kBucketCapacity];
    int32_t bucketSizes[kBuckets];
    int32_t size;
    int32_t topBucket;
    int32_t topIndex;
    bool topValid;
};

}  // namespace tracking
}  // namespace trelvo

#endif
