#ifndef TRELVO_VISIONUTIL_PYRAMIDFEATURESET_H
#define TRELVO_VISIONUTIL_PYRAMIDFEATURESET_H

// Features of an image pyramid, per level one growing array for each of
// seven attributes: 0 flag (1 byte), 1 position (x, y as 32-bit integers),
// 2 gradient (two signed bytes), 3 orientation bin (32 bits), 4 descriptor
// (36 bytes for descriptor type 0), 5 score (32 bits), 6 a spare 32-bit value
// only copied between sets. Debug variant only; one thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TrelvoVisionLib/FeatureDetector.h"
#include "TrelvoVisionUtil/MV_Util.h"

namespace trelvo {
namespace visionutil {

class PyramidFeatureSet {
public:
    static constexpr int s_nAttributes = 7;

    // Level i holds trunc(N / 2^i) entries at first; a level grows by
    // reallocFactor when a request exceeds its capacity x reallocLevel.
    PyramidFeatureSet(int32_t descriptorType, int32_t nPyramidLevels, int32_t N, float reallocLevel,
                      float reallocFactor);

    int clearLevel(int32_t level);
    void clearAll();
    // Keeps the flagged entries (attribute 0 nonzero) in order.
    int compactLevel(int32_t level);
    void compactAll();
    // n entries at the end of a level from the given sources (null: zeros).
    void append(int32_t n, int32_t level, const void* const sources[s_nAttributes]);
    int appendFrom(const PyramidFeatureSet& other);
    void appendLevelFrom(const PyramidFeatureSet& other, int32_t level);

    int32_t size(int32_t iPyramidLevel) const;
    int32_t& size(int32_t iPyramidLevel);
    int32_t totalSize() const;
    int32_t capacity(int32_t level) const;
    int32_t levels() const { return m_nPyramidLevels; }
    int32_t descriptorType() const { return m_descriptorType; }
    int32_t elementSize(int attribute) const { return m_elementSizes[attribute]; }

    void reserve(int32_t required, int32_t level);
    int fitCapacity(int32_t level);
    void fitAllCapacities();

    // The level's first entry; allocates the attribute (every level) if needed.
    void* attribute(int index, int32_t level);
    const void* attributeIfAllocated(int index, int32_t level) const;

    uint8_t* flags(int32_t l) { return static_cast<uint8_t*>(attribute(0, l)); }
    const uint8_t* flags(int32_t l) const { return static_cast<const uint8_t*>(attributeIfAllocated(0, l)); }
    vision::Corner* positions(int32_t l) { return static_cast<vision::Corner*>(attribute(1, l)); }
    const vision::Corner* positions(int32_t l) const
    {
        return static_cast<const vision::Corner*>(attributeIfAllocated(1, l));
    }
    int8_t* gradients(int32_t l) { return static_cast<int8_t*>(attribute(2, l)); }
    const int8_t* gradients(int32_t l) const { return static_cast<const int8_t*>(attributeIfAllocated(2, l)); }
    int32_t* orientations(int32_t l) { return static_cast<int32_t*>(attribute(3, l)); }
    const int32_t* orientations(int32_t l) const
    {
        return static_cast<const int32_t*>(attributeIfAllocated(3, l));
    }
    uint8_t* descriptors(int32_t l) { return static_cast<uint8_t*>(attribute(4, l)); }
    const uint8_t* descriptors(int32_t l) const { return static_cast<const uint8_t*>(attributeIfAllocated(4, l)); }
    int32_t* scores(int32_t l) { return static_cast<int32_t*>(attribute(5, l)); }
    const int32_t* scores(int32_t l) const { return static_cast<const int32_t*>(attributeIfAllocated(5, l)); }
    int32_t* spares(int32_t l) { return static_cast<int32_t*>(attribute(6, l)); }
    const int32_t* spares(int32_t l) const { return static_cast<const int32_t*>(attributeIfAllocated(6, l)); }

private:
    bool validLevel(int32_t level) const;

    int32_t m_nPyramidLevels;
    float m_reallocLevel;
    float m_reallocFactor;
    int32_t m_descriptorType;
    int32_t m_elementSizes[s_nAttributes];
    std::vector<std::vector<std::vector<uint8_t>>> m_buffers;
    std::vector<int32_t> m_counts;
};

// Detection into two sets at one level (positive and negative corners),
// optionally keeping only the local maxima (the work buffer serves as row
// table; at least 4 x image height bytes).
int detectFeatures(PyramidFeatureSet* positive, PyramidFeatureSet* negative, const GreyImage* image, int32_t method,
                   int32_t threshold, int32_t iPyramidLevel, const vision::Rect* region, bool nonmaxSuppression,
                   void* workBuffer, size_t workBufferSize, const GreyImage* mask);
// Every level; the region is in level-0 pixels.
int detectFeaturesPyramid(PyramidFeatureSet* positive, PyramidFeatureSet* negative, const Pyramid* pyramid,
                          int32_t method, int32_t threshold, const vision::Rect* region, bool nonmaxSuppression,
                          void* workBuffer, size_t workBufferSize, const Pyramid* maskPyramid);
int computeOrientations(PyramidFeatureSet* set);
int computeDescriptors(PyramidFeatureSet* set, const GreyImage* image, int32_t level);
int computeDescriptorsPyramid(PyramidFeatureSet* set, const Pyramid* pyramid);
// Mutual nearest neighbours of A's entries in B at a level (-1: none).
int matchLevel(int32_t* matches, int32_t* matchCount, const PyramidFeatureSet* a, const PyramidFeatureSet* b,
               int32_t level, int32_t* distances, float* ratios);
int matchAllLevels(int32_t* const* matches, int32_t* total, const PyramidFeatureSet* a, const PyramidFeatureSet* b,
                   int32_t* const* distances, float* const* ratios);
// The orientation bin 0 to 35 of a gradient (gx low byte, gy high byte).
int32_t orientationBin(uint16_t gradient);

// The built-in sampling table: 1024 signed 32-bit values from -9 to 12 into
// a 4096-byte buffer, size 31. It begins -2, 5, -1, -6, 5, -2, 0, -2, -5, -1,
// 2, -3; the rest is a fixed sequence: x(n+1) = (1103515245 x(n) + 12345)
// mod 2^31 from x = 31, each entry (x >> 16) mod 22 - 9.
int getSamplingPattern(int32_t* buffer, int32_t* size);

}  // namespace visionutil
}  // namespace trelvo

#endif
