/*
 * Fills caller-owned descriptors for a list of keypoints, matching the two by index, so there must
 * be a descriptor slot for each keypoint. Types 1 and 2 walk a circular patch around the keypoint
 * and count brightness comparisons per sector, using tables for 36 orientations built once in the
 * constructors. Type 3 hands the whole list to the vision library in one call, and type 4 writes
 * nothing.
 */
#include "Tracking/Features/DescriptorExtractor.h"

#include <cmath>
#include <cstring>

#include "TrelvoVisionLib/VisionDescriptor36.h"

namespace trelvo {
namespace tracking {

using vision::kSectorPatchBorder;
using vision::kSectorPatchRadius;
using vision::kSectorPatchSize;
using vision::kSectorRingDx;
using vision::kSectorRingDy;

namespace {

constexpr float kPi = 3.1415927f;

// Ring points as byte offsets from a pixel; negating one gives the point opposite. They depend on
// the row stride, so they are rebuilt for each image. Directions run from 0 to 11 and are also
// used as d + 3, hence 15 entries.
struct RingOffsets {
    explicit RingOffsets(std::ptrdiff_t pitch)
    {
        for (int d = 0; d < 15; ++d)
            o[d] = kSectorRingDy[d] * pitch + kSectorRingDx[d];
    }
    std::ptrdiff_t o[15];
};

inline bool insideBorder(const graphics::const_Image& image, int x, int y)
{
    return x >= kSectorPatchBorder && y >= kSectorPatchBorder && x < image.getWidth() - kSectorPatchBorder &&
           y < image.getHeight() - kSectorPatchBorder;
}

// Polar angle of a type-1 patch position and whether it lies on the ring.
inline float ringAngle(int position, bool& inside)
{
    // Column and row of the position relative to the patch centre, in units of 12 pixels. The ring
    // thus spans about 4 to 12.6 pixels: an offset of (12, 0) has r = 1 and counts, (3, 0) has r =
    // 0.25 and does not.
    const float u = static_cast<float>(position % kSectorPatchSize - kSectorPatchRadius) / 12.0f;
    const float w = static_cast<float>(position / kSectorPatchSize - kSectorPatchRadius) / 12.0f;
    const float r = std::sqrt(u * u + w * w);
    inside = !(r > 1.05f || r < 0.33f);
    return static_cast<float>(std::atan2(static_cast<double>(w), static_cast<double>(u)));
}

// Descriptors of another length than the engine's are left alone.
template <class Rule>
void describeAll(const graphics::const_Image& image, const std::vector<FeatureKeypoint>& keypoints,
                 Descriptor* const* descriptors, int length, Rule&& rule)
{
    for (std::size_t i = 0; i < keypoints.size(); ++i) {
        Descriptor* desc = descriptors[i];
        if (!desc || desc->length() != length)
            continue;
        // Cleared before the border test, so a keypoint that is skipped ends with zeros and not
        // with the bytes of an earlier picture.
        std::memset(desc->data(), 0, static_cast<std::size_t>(length));
        const int x = static_cast<int>(keypoints[i].x);
        const int y = static_cast<int>(keypoints[i].y);
        // The orientation indexes tables of 36 entries.
        if (!insideBorder(image, x, y) || keypoints[i].orientation > 35)
            continue;
        const uint8_t* topLeft = image.getData() + static_cast<std::ptrdiff_t>(y - kSectorPatchRadius) * image.getStride() +
                                 (x - kSectorPatchRadius);
        rule(topLeft, keypoints[i].orientation, desc->data());
    }
}

}  // namespace

DescriptorExtractor::~DescriptorExtractor() = default;

// Sector 0 to 11 of a patch position when the patch is turned by n steps of 10 degrees. T lies
// between -360 and 0 and n is at most 35, so the numerator stays positive and the remainder is
// valid. At angle 0, n = 1 gives (350 + 180) / 30 = 17, sector 5; three steps more give sector 4.
uint8_t DescriptorExtractor48::sectorOf(int n, int position)
{
    bool inside = false;
    const float a = ringAngle(position, inside);
    if (!inside)
        return vision::kSectorOutside;
    const double pi = static_cast<double>(kPi);
    const int T = static_cast<int>(-(static_cast<double>(a) + pi) * 180.0 / pi);
    return static_cast<uint8_t>(((360 - 10 * n - T) / 30) % 12);
}

// Direction 0 to 11 of a position, the same for all orientations. The added 7.853982 is 450
// degrees, which keeps the sum positive for angles down to -180. Angle 0 gives e = 457, 457 / 15 =
// 30, then 6 after the remainder and direction 3.
uint8_t DescriptorExtractor48::directionOf(int position)
{
    bool inside = false;
    const float a = ringAngle(position, inside);
    const double pi = static_cast<double>(kPi);
    const int e = static_cast<int>((static_cast<double>(a) + static_cast<double>(7.853982f)) * 180.0 / pi + 7.5);
    return static_cast<uint8_t>(((e / 15) % 24) / 2);
}

DescriptorExtractor48::DescriptorExtractor48() : sectorMaps(), directions(), length(0)
{
    uint8_t dirs[vision::kSectorPatchPositions];
    for (int i = 0; i < vision::kSectorPatchPositions; ++i)
        dirs[i] = directionOf(i);
    uint8_t map[vision::kSectorPatchPositions];
    // One sector map per orientation bin, while the directions passed in are the same each time.
    for (int n = 0; n < 36; ++n) {
        for (int i = 0; i < vision::kSectorPatchPositions; ++i)
            map[i] = sectorOf(n, i);
        length = vision::encodeSectorRuns(map, dirs, sectorMaps[n], directions);
    }
}

void DescriptorExtractor48::computeDescriptors(const graphics::const_Image& image,
                                               const std::vector<FeatureKeypoint>& keypoints,
                                               Descriptor* const* descriptors)
{
    const RingOffsets ring(image.getStride());
    describeAll(image, keypoints, descriptors, 48, [&](const uint8_t* topLeft, uint8_t bin, uint8_t* out) {
        vision::walkSectorPatch(sectorMaps[bin], directions, topLeft, image.getStride(),
                                [&](const uint8_t* p, uint8_t v, uint8_t d, uint8_t next) {
                                    const int r = p[ring.o[d]] > p[-ring.o[d]];
                                    const int t = p[ring.o[d + 3]] > p[-ring.o[next + 3]];
                                    // Four counters per sector, chosen by the two comparisons:
                                    // sector 5 with r = 1 and t = 0 raises byte 22. Twelve sectors
                                    // fill the 48 bytes.
                                    ++out[4 * v + 2 * r + t];
                                });
    });
}

DescriptorExtractor36A::DescriptorExtractor36A() : tables()
{
    vision::buildSectorTables36(tables);
}

void DescriptorExtractor36A::computeDescriptors(const graphics::const_Image& image,
                                                const std::vector<FeatureKeypoint>& keypoints,
                                                Descriptor* const* descriptors)
{
    const RingOffsets ring(image.getStride());
    describeAll(image, keypoints, descriptors, 36, [&](const uint8_t* topLeft, uint8_t bin, uint8_t* out) {
        vision::walkSectorPatch(tables.maps[bin], tables.directions, topLeft, image.getStride(),
                                [&](const uint8_t* p, uint8_t v, uint8_t d, uint8_t) {
                                    const bool a = p[-ring.o[d]] >= p[ring.o[d]];
                                    const bool b = p[ring.o[d + 3]] > p[-ring.o[d + 3]];
                                    // Here v is already the byte index of the first of three
                                    // counters, not a sector number to be scaled. Only a raises v,
                                    // both raise v + 1, only b raises v + 2, and neither counts
                                    // nothing. Equal pixels satisfy a but not b.
                                    if (a)
                                        ++out[b ? v + 1 : v];
                                    else if (b)
                                        ++out[v + 2];
                                });
    });
}

void DescriptorExtractor36B::computeDescriptors(const graphics::const_Image& image,
                                                const std::vector<FeatureKeypoint>& keypoints,
                                                Descriptor* const* descriptors)
{
    // ImageU8 takes a pointer to non-const bytes, hence the cast.
    vision::ImageU8 view{const_cast<uint8_t*>(image.getData()), image.getWidth(), image.getHeight(),
                         image.getStride()};
    const std::size_t n = keypoints.size();
    // The three arrays run parallel to the keypoints. None may be left out, or the records would
    // no longer match the descriptors by index.
    std::vector<int32_t> orientations(n);
    std::vector<vision::Point2i> points(n);
    std::vector<vision::FeatureDescriptor36> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        orientations[i] = keypoints[i].orientation;
        points[i].x = static_cast<int32_t>(keypoints[i].x);
        points[i].y = static_cast<int32_t>(keypoints[i].y);
        // A record that the library call does not write reaches its descriptor as zeros.
        std::memset(records[i].bytes, 0, sizeof(records[i].bytes));
    }
    if (n > 0)
        vision::computeDescriptors36(records.data(), static_cast<int32_t>(n), orientations.data(), points.data(),
                                     &view);
    // Descriptors that are null or of another length are passed over only now, after all records
    // were computed.
    for (std::size_t i = 0; i < n; ++i)
        if (descriptors[i] && descriptors[i]->length() == 36)
            descriptors[i]->setData(records[i].bytes);
}

// Leaves the descriptors' bytes as they were; unlike types 1 and 2 it does not clear them.
void DescriptorExtractor64::computeDescriptors(const graphics::const_Image&, const std::vector<FeatureKeypoint>&,
                                               Descriptor* const*)
{
}

// Uses the same type numbers as createDescriptor. The caller owns the result and has to expect
// null for other types.
DescriptorExtractor* createDescriptorExtractor(int descriptorType)
{
    switch (descriptorType) {
    case 1:
        return new DescriptorExtractor48();
    case 2:
        return new DescriptorExtractor36A();
    case 3:
        return new DescriptorExtractor36B();
    case 4:
        return new DescriptorExtractor64();
    default:
        return nullptr;
    }
}

}  // namespace tracking
}  // namespace trelvo
