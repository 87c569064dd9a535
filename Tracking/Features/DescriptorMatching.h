#ifndef TRELVO_TRACKING_FEATURES_DESCRIPTORMATCHING_H
#define TRELVO_TRACKING_FEATURES_DESCRIPTORMATCHING_H

// List matching: for every descriptor of a second list, its nearest and
// second-nearest descriptor of a first list, accepted by a ratio test whose
// constant depends on the distance (squared 23/30, absolute 76/89, Hamming
// 25/30). Equal best distances never match, nor does a first list of one
// descriptor; nothing makes the matches one-to-one. Each call replaces the
// result. Reentrant.

#include <cstdint>
#include <vector>

#include "Tracking/Features/Descriptor.h"
#include "Tracking/Features/DescriptorDistance.h"

namespace trelvo {
namespace tracking {

struct DescriptorMatch {
    int32_t firstIndex;
    int32_t secondIndex;
    float ratio;  // best / second-best distance
};

using DescriptorList = std::vector<const Descriptor*>;
using DescriptorMatches = std::vector<DescriptorMatch>;

// Kernels by the bytes they read and their distance.
void matchBySad36(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);
void matchBySsd36(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);
// Triplet distance of type-2 descriptors.
void matchByDistance36A(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);
void matchBySsd48(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);
void matchBySad48(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);
void matchByHamming512(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);
// The Hamming kernel without the POPCNT instruction (the same result), for
// processors that lack it.
void matchByHamming512Portable(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);

// By the type of the second list's first descriptor: 1 SAD over 48 bytes,
// 2 and 3 SAD over 36 bytes; anything else (and an empty list) no matches.
void matchDescriptorsSad(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);
// Type 4 Hamming; anything else (and an empty list) no matches.
void matchDescriptorsHamming(DescriptorMatches& result, const DescriptorList& first, const DescriptorList& second);

// The kernel of a method and descriptor type (DM_SSD: 1, 2, 3; DM_SAD: 1, 3;
// DM_HAMMING: 4), or null.
using MatchingKernel = void (*)(DescriptorMatches&, const DescriptorList&, const DescriptorList&);
MatchingKernel matchingKernelFor(int32_t method, int32_t descriptorType);

}  // namespace tracking
}  // namespace trelvo

#endif
