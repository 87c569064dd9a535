/*
 * Finds, for each descriptor of the second list, its closest partner in the first by brute force,
 * and keeps it when it is clearly closer than the runner-up. The entry points differ in the bytes
 * compared, the ratio constants and the distance functor they hand to runKernel, which packs the
 * descriptors into padded chunks, scans them and applies the ratio test. matchDescriptorsSad and
 * matchDescriptorsHamming choose an entry point from a descriptor's type, and matchingKernelFor
 * returns one as a function pointer. No state is kept between calls except the cached processor
 * check.
 */
#include "Tracking/Features/DescriptorMatching.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "TrelvoVisionLib/VisionDescriptorDistance.h"

namespace trelvo {
namespace tracking {

namespace dist = vision::dist;

namespace {

struct alignas(16) Chunk {
    uint8_t bytes[16];
};

// Descriptors copied into whole aligned chunks, zero-padded; a descriptor
// shorter than the kernel reads (or a null one) contributes zeros.
template <int Chunks>
void packDescriptor(const Descriptor* d, int bytes, Chunk* out)
{
    // Clearing first matters: runKernel reuses the same query chunks for every j, so a short or
    // null descriptor would otherwise keep bytes of the one before it. Bytes beyond the requested
    // count are not copied.
    std::memset(out, 0, sizeof(Chunk) * Chunks);
    if (!d) return;
    const int n = std::min(bytes, d->length());
    if (n > 0) std::memcpy(out, d->data(), size_t(n));
}

// Nearest and second-nearest of the first list for each descriptor of the
// second. distance(query, candidate, second) may stop early once its sum
// exceeds second: such a candidate cannot change best or second.
template <int Chunks, class Distance>
__attribute__((always_inline)) inline void runKernel(DescriptorMatches& result, const DescriptorList& first,
                                                     const DescriptorList& second, int bytes, int64_t bestFactor,
                                                     int64_t secondFactor, Distance distance)
{
    result.clear();
    if (first.empty() || second.empty()) return;
    const size_t n = first.size();
    // The first list is packed once into one contiguous block, Chunks entries per descriptor, so
    // the inner loop reads neighbouring memory and follows no descriptor pointers. Descriptor i
    // starts at block[i * Chunks].
    std::vector<Chunk> block(n * Chunks);
    for (size_t i = 0; i < n; ++i) packDescriptor<Chunks>(first[i], bytes, &block[i * Chunks]);
    Chunk query[Chunks];
    for (size_t j = 0; j < second.size(); ++j) {
        packDescriptor<Chunks>(second[j], bytes, query);
        const uint8_t* q = query[0].bytes;
        // Distances 50, 30, 45 run as follows: 50 becomes best while next stays INT32_MAX; 30
        // becomes best and pushes 50 into next; 45 replaces next. The result is index 1, best 30,
        // next 45.
        int32_t best = INT32_MAX, next = INT32_MAX, index = -1;
        for (size_t i = 0; i < n; ++i) {
            const int32_t d = distance(q, block[i * Chunks].bytes, next);
            if (d < next) {
                if (d < best) {
                    next = best;
                    best = d;
                    index = int32_t(i);
                } else {
                    next = d;
                }
            }
        }
        // The ratio is tested in 64-bit integers, so the products cannot overflow and no rounding
        // enters. The strict comparison also refuses best = next = 0, which keeps the division
        // below away from 0 / 0. A next still at INT32_MAX means there was no second candidate to
        // compare with.
        if (index != -1 && next != INT32_MAX && int64_t(best) * bestFactor < int64_t(next) * secondFactor)
            result.push_back(DescriptorMatch{index, int32_t(j), float(best) / float(next)});
    }
}

// Distances as function objects, so that every kernel gets its own inlined loop.
#define TRELVO_INLINE __attribute__((always_inline)) inline

// Covers 36 bytes with three 16-byte chunks; the last 12 bytes are zero padding in both operands
// and add nothing. The bound is ignored, which is allowed because a full sum is always a valid
// answer.
struct Sad36 {
    TRELVO_INLINE int32_t operator()(const uint8_t* q, const uint8_t* c, int32_t) const
    {
        return dist::sadChunk(q, c) + dist::sadChunk(q + 16, c + 16) + dist::sadChunk(q + 32, c + 32);
    }
};

struct Sad48 {
    TRELVO_INLINE int32_t operator()(const uint8_t* q, const uint8_t* c, int32_t bound) const
    {
#if defined(__SSE2__)
        (void)bound;  // the whole sum is cheaper than stopping early
        return dist::sadChunk(q, c) + dist::sadChunk(q + 16, c + 16) + dist::sadChunk(q + 32, c + 32);
#else
        int32_t s = dist::sadChunk(q, c);
        // Chunk sums are not negative, so a partial sum above the bound proves that the full one
        // is above it too. The partial value is returned as it is, and runKernel drops it because
        // d < next fails.
        if (s > bound) return s;
        s += dist::sadChunk(q + 16, c + 16);
        if (s > bound) return s;
        return s + dist::sadChunk(q + 32, c + 32);
#endif
    }
};

// Three chunks (the padding of 36-byte descriptors adds nothing). With SSE2
// the whole sum is cheaper than stopping early, and a sum past the bound
// selects nothing either way.
struct Ssd3Chunks {
    TRELVO_INLINE int32_t operator()(const uint8_t* q, const uint8_t* c, int32_t bound) const
    {
#if defined(__SSE2__)
        (void)bound;
        return dist::horizontalSum(_mm_add_epi32(_mm_add_epi32(dist::ssdChunkVector(q, c),
                                                               dist::ssdChunkVector(q + 16, c + 16)),
                                                 dist::ssdChunkVector(q + 32, c + 32)));
#else
        int32_t s = dist::ssdChunk(q, c);
        if (s > bound) return s;
        s += dist::ssdChunk(q + 16, c + 16);
        if (s > bound) return s;
        return s + dist::ssdChunk(q + 32, c + 32);
#endif
    }
};

// Steps through the 36 bytes as 12 groups of three and hands each to tripletDistance, testing the
// bound after each group. The padding in the third chunk is not read.
struct Triplets36 {
    TRELVO_INLINE int32_t operator()(const uint8_t* q, const uint8_t* c, int32_t bound) const
    {
        int32_t s = 0;
        for (int t = 0; t < 36; t += 3) {
            s += tripletDistance(q + t, c + t);
            if (s > bound) return s;
        }
        return s;
    }
};

struct Hamming512 {
    TRELVO_INLINE int32_t operator()(const uint8_t* q, const uint8_t* c, int32_t) const { return dist::hamming64(q, c); }
};

// Population counts of 64-bit words; compiled with the POPCNT instruction.
struct Hamming512Popcnt {
    TRELVO_INLINE int32_t operator()(const uint8_t* q, const uint8_t* c, int32_t) const
    {
        int32_t bits = 0;
        for (int k = 0; k < 64; k += 8) {
            uint64_t x, y;
            // Copying through memcpy loads the 8 bytes without breaking aliasing or alignment
            // rules; byte order is irrelevant to a bit count.
            std::memcpy(&x, q + k, 8);
            std::memcpy(&y, c + k, 8);
            bits += int32_t(__builtin_popcountll(x ^ y));
        }
        return bits;
    }
};

#if defined(__x86_64__) || defined(__i386__)
// The target attribute lets the compiler emit POPCNT in this function alone, and runKernel and the
// functor must be inlined here to benefit from it. Call it only after cpuHasPopcnt() has returned
// true, since other processors fault on the instruction.
__attribute__((target("popcnt"))) void hammingWithPopcnt(DescriptorMatches& result, const DescriptorList& first,
                                                         const DescriptorList& second)
{
    runKernel<4>(result, first, second, 64, 30, 25, Hamming512Popcnt());
}

bool cpuHasPopcnt()
{
    static const bool has = __builtin_cpu_supports("popcnt");
    return has;
}
#endif

// The list must not be empty. A null first entry gives 0, which no caller maps to a kernel, so the
// result stays empty.
int32_t typeOfFirst(const DescriptorList& list)
{
    return list.front() ? list.front()->getType() : 0;
}

}  // namespace

// With factors 89 and 76 and a runner-up at 89, a best of 75 passes (6675 < 6764) and a best of 76
// does not (6764 < 6764).
void matchBySad36(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
    runKernel<3>(result, first, second, 36, 89, 76, Sad36());
}

void matchBySsd36(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
    runKernel<3>(result, first, second, 36, 30, 23, Ssd3Chunks());
}

void matchByDistance36A(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
    runKernel<3>(result, first, second, 36, 30, 23, Triplets36());
}

void matchBySsd48(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
    runKernel<3>(result, first, second, 48, 30, 23, Ssd3Chunks());
}

void matchBySad48(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
    runKernel<3>(result, first, second, 48, 89, 76, Sad48());
}

void matchByHamming512(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
#if defined(__x86_64__) || defined(__i386__)
    if (cpuHasPopcnt()) {
        hammingWithPopcnt(result, first, second);
        return;
    }
#endif
    matchByHamming512Portable(result, first, second);
}

void matchByHamming512Portable(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
    runKernel<4>(result, first, second, 64, 30, 25, Hamming512());
}

void matchDescriptorsSad(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
    result.clear();
    if (second.empty()) return;
    // Only the first descriptor's type is looked at. Later entries, and the whole first list, are
    // taken to be of the same type; others would be cut or zero-padded to the kernel's size and
    // compared byte by byte regardless.
    switch (typeOfFirst(second)) {
    case 1:
        matchBySad48(result, first, second);
        break;
    case 2:  // the same 36 bytes as type 3
    case 3:
        matchBySad36(result, first, second);
        break;
    default:
        break;
    }
}

void matchDescriptorsHamming(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second)
{
    result.clear();
    if (second.empty()) return;
    if (typeOfFirst(second) == 4) matchByHamming512(result, first, second);
}

// Callers must check for null before calling through the result. The table is narrower than
// matchDescriptorsSad: DM_SAD with type 2 gives null here.
MatchingKernel matchingKernelFor(int32_t method, int32_t descriptorType)
{
    if (method == DM_SSD) {
        if (descriptorType == 1) return matchBySsd48;
        if (descriptorType == 2) return matchByDistance36A;
        if (descriptorType == 3) return matchBySsd36;
    } else if (method == DM_SAD) {
        if (descriptorType == 1) return matchBySad48;
        if (descriptorType == 3) return matchBySad36;
    } else if (method == DM_HAMMING) {
        if (descriptorType == 4) return matchByHamming512;
    }
    return nullptr;
}

}  // namespace tracking
}  // namespace trelvo
