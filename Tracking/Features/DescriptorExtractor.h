#ifndef TRELVO_TRACKING_FEATURES_DESCRIPTOREXTRACTOR_H
#define TRELVO_TRACKING_FEATURES_DESCRIPTOREXTRACTOR_H

// Descriptor engines: the oriented keypoints of one pyramid level become
// descriptors of one type. Types 1 to 3 are histograms of two intensity
// comparisons along and across the radial direction over 12 polar sectors of
// a 25 x 25 patch turned by the keypoint's orientation bin; type 4 stays zero.

#include <cstdint>
#include <vector>

#include "Common/Images/Image.h"
#include "Tracking/Features/Descriptor.h"
#include "Tracking/Features/FeatureKeypoint.h"
#include "TrelvoVisionLib/VisionSectorPatch.h"

namespace trelvo {
namespace tracking {

class DescriptorExtractor {
public:
    virtual ~DescriptorExtractor();
    // Fills descriptors[i] (zero-filled, of the engine's type) for keypoints[i]
    // at its level position; keypoints closer than 14 pixels to a border keep
    // their zero descriptor.
    virtual void computeDescriptors(const graphics::const_Image& image, const std::vector<FeatureKeypoint>& keypoints,
                                    Descriptor* const* descriptors) = 0;
};

// Type 1: 48 bytes, four counts per sector.
class DescriptorExtractor48 : public DescriptorExtractor {
public:
    DescriptorExtractor48();
    void computeDescriptors(const graphics::const_Image& image, const std::vector<FeatureKeypoint>& keypoints,
                            Descriptor* const* descriptors) override;

    // Unencoded tables: sector 0 to 11 of position i for bin n (or
    // kSectorOutside), and the radial direction of position i.
    static uint8_t sectorOf(int n, int position);
    static uint8_t directionOf(int position);

    uint8_t sectorMaps[36][vision::kSectorPatchPositions];
    uint8_t directions[vision::kSectorPatchPositions + 1];
    int length;
};

// Type 2: 36 bytes, three counts per sector.
class DescriptorExtractor36A : public DescriptorExtractor {
public:
    DescriptorExtractor36A();
    void computeDescriptors(const graphics::const_Image& image, const std::vector<FeatureKeypoint>& keypoints,
                            Descriptor* const* descriptors) override;

    vision::SectorTables36 tables;
};

// Type 3: the vision library's 36-byte routine.
class DescriptorExtractor36B : public DescriptorExtractor {
public:
    void computeDescriptors(const graphics::const_Image& image, const std::vector<FeatureKeypoint>& keypoints,
                            Descriptor* const* descriptors) override;
};

// Type 4: computes nothing.
class DescriptorExtractor64 : public DescriptorExtractor {
public:
    void computeDescriptors(const graphics::const_Image& image, const std::vector<FeatureKeypoint>& keypoints,
                            Descriptor* const* descriptors) override;

    int32_t unused = 0;
};

// The engine of a descriptor type (1 to 4), or null for another type.
DescriptorExtractor* createDescriptorExtractor(int descriptorType);

}  // namespace tracking
}  // namespace trelvo

#endif
