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
    struct Offsets {
        std::ptrdiff_t at, along, across;
    };
    Offsets off[kSectorPositions36];
    for (int j = 0; j < pos.count; ++j) {
        off[j].at = (pos.row[j] - kSectorPatchRadius) * pitch + (pos.col[j] - kSectorPatchRadius);
        off[j].along = ring[pos.direction[j]];
        off[j].across = ring[pos.direction[j] + 3];
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = points[i].x;
        const int32_t y = points[i].y;
        if (x < kSectorPatchBorder || y < kSectorPatchBorder || x >= image->width - kSectorPatchBorder ||
            y >= image->height - kSectorPatchBorder)
            continue;
        const uint32_t bin = static_cast<uint32_t>(orientations[i]);
        if (bin > 35)
            return 6;

        // With a = (outer <= inner along the radius) and b = (rising across
        // it) the triple of a sector, after its pairwise sums, is the number of
        // its pixels with a != b, with b and with a. Each sector has 40
        // positions (the templates are checked for it), so the counts fit their bytes.
        const uint8_t* centre = image->data + y * pitch + x;
        uint8_t* out = records[i].bytes;
        {
            const uint16_t* order = pos.bySector[bin];
            for (int sector = 0; sector < 12; ++sector) {
                int ca = 0, cb = 0, cx = 0;
                for (int k = 40 * sector; k < 40 * sector + 40; ++k) {
                    const Offsets& o = off[order[k]];
                    const uint8_t* p = centre + o.at;
                    const int a = p[-o.along] >= p[o.along];
                    const int b = p[o.across] > p[-o.across];
                    ca += a;
                    cb += b;
                    cx += a ^ b;
                }
                out[3 * sector] = static_cast<uint8_t>(cx);
                out[3 * sector + 1] = static_cast<uint8_t>(cb);
                out[3 * sector + 2] = static_cast<uint8_t>(ca);
            }
        }
    }
    return 0;
}

}  // namespace vision
}  // namespace trelvo
