#include "TrelvoVisionLib/VisionDescriptor36.h"

#include <cstring>

#include "TrelvoVisionLib/VisionSectorPatch.h"

namespace trelvo {
namespace vision {

int computeDescriptors36(FeatureDescriptor36* records, int32_t count, const int32_t* orientations,
                         const Point2i* points, const ImageU8* image)
{
    const int valid = validateImageU8(image);
    if (valid != 0)
        return valid;
    if (!records || !orientations || !points)
        return 4;

    // The walk over the run-length tables, flattened: per inside position its
    // offset from the keypoint and the offsets of its two comparisons.
    const SectorPositions36& pos = sectorPositions36();
    const std::ptrdiff_t pitch = image->stride;
    std::ptrdiff_t ring[15];
    for (int d = 0; d < 15; ++d)
        ring[d] = kSectorRingDy[d] * pitch + kSectorRingDx[d];
    std::ptrdiff_t at[kSectorPositions36], along[kSectorPositions36], across[kSectorPositions36];
    for (int j = 0; j < pos.count; ++j) {
        at[j] = (pos.row[j] - kSectorPatchRadius) * pitch + (pos.col[j] - kSectorPatchRadius);
        along[j] = ring[pos.direction[j]];
        across[j] = ring[pos.direction[j] + 3];
    }
    // Byte of the sector's triple by (a, b); neither goes to spare bytes past 36.
    static const uint8_t kSlot[4] = {36, 2, 1, 0};

    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = points[i].x;
        const int32_t y = points[i].y;
        if (x < kSectorPatchBorder || y < kSectorPatchBorder || x >= image->width - kSectorPatchBorder ||
            y >= image->height - kSectorPatchBorder)
            continue;
        const uint32_t bin = static_cast<uint32_t>(orientations[i]);
        if (bin > 35)
            return 6;

        // Four interleaved histograms: neighbouring positions mostly hit the
        // same byte, and separate copies keep the increments independent.
        uint8_t counts[4][72] = {};
        const uint8_t* centre = image->data + y * pitch + x;
        const uint8_t* values = pos.value[bin];
        const auto vote = [&](int j, uint8_t* h) {
            const uint8_t* p = centre + at[j];
            const int a = p[-along[j]] >= p[along[j]];
            const int b = p[across[j]] > p[-across[j]];
            ++h[values[j] + kSlot[2 * a + b]];
        };
        int j = 0;
        for (; j + 4 <= pos.count; j += 4) {
            vote(j, counts[0]);
            vote(j + 1, counts[1]);
            vote(j + 2, counts[2]);
            vote(j + 3, counts[3]);
        }
        for (; j < pos.count; ++j)
            vote(j, counts[0]);
        uint8_t* out = records[i].bytes;
        for (int k = 0; k < 36; ++k)
            out[k] = static_cast<uint8_t>(counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k]);
        for (int s = 0; s < 36; s += 3) {
            const uint8_t c0 = out[s], c1 = out[s + 1], c2 = out[s + 2];
            out[s] = static_cast<uint8_t>(c1 + c2);
            out[s + 1] = static_cast<uint8_t>(c0 + c2);
            out[s + 2] = static_cast<uint8_t>(c0 + c1);
        }
    }
    return 0;
}

}  // namespace vision
}  // namespace trelvo
