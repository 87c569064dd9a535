/*
 * Treats one flat array as a stack per priority and scans the buckets upwards for the first one in
 * use.
 */
#include "Tracking/Classification/PriorityQueue.h"

namespace trelvo {
namespace tracking {

PriorityQueue::PriorityQueue() : size(0), topBucket(0), topIndex(0), topValid(false)
{
    for (Entry& e : entries)
        e = Entry{nullptr, 255u};
    for (int32_t& b : bucketSizes)
        b = 0;
}

void PriorityQueue::reset()
{
    topValid = false;
    size = 0;
    // Old entries may stay in the array, because the bucket sizes alone decide which are live.
    for (int32_t& b : bucketSizes)
        b = 0;
}

bool PriorityQueue::push(const Entry& e)
{
    // Priority 300 has the low byte 44 and so lands in bucket 43.
    int32_t b = static_cast<int32_t>(e.priority & 0xFFu);
    if (b >= kBuckets)
        b = kBuckets - 1;
    if (bucketSizes[b] >= kBucketCapacity)
        return false;
    entries[b * kBucketCapacity + bucketSizes[b]] = e;
    ++bucketSizes[b];
    ++size;
    // The new entry may now come first, so pop must search again.
    topValid = false;
    return true;
}

const PriorityQueue::Entry& PriorityQueue::top()
{
    topValid = true;
    for (int32_t b = 0; b < kBuckets; ++b) {
        if (bucketSizes[b] > 0) {
            topBucket = b;
            topIndex = bucketSizes[b] - 1;
            return entries[b * kBucketCapacity + topIndex];
        }
    }
    topBucket = 0;
    topIndex = 0;
    return entries[0];
}

void PriorityQueue::pop()
{
    if (!topValid)
        top();
    if (bucketSizes[topBucket] > 0) {
        --bucketSizes[topBucket];
        --size;
    }
    topValid = false;
}

}  // namespace tracking
}  // namespace trelvo
