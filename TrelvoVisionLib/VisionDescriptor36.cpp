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

    const SectorTables36& tables = sectorTables36();
    const std::ptrdiff_t pitch = image->stride;
    std::ptrdiff_t ring[15];
    for (int d = 0; d < 15; ++d)
        ring[d] = kSectorRingDy[d] * pitch + kSectorRingDx[d];

    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = points[i].x;
        const int32_t y = points[i].y;
        if (x < kSectorPatchBorder || y < kSectorPatchBorder || x >= image->width - kSectorPatchBorder ||
            y >= image->height - kSectorPatchBorder)
            continue;
        const uint32_t bin = static_cast<uint32_t>(orientations[i]);
        if (bin > 35)
            return 6;

        uint8_t* out = records[i].bytes;
        std::memset(out, 0, sizeof(records[i].bytes));
        const uint8_t* topLeft =
            image->data + (y - kSectorPatchRadius) * pitch + (x - kSectorPatchRadius);
        walkSectorPatch(tables.maps[bin], tables.directions, topLeft, pitch,
                        [&](const uint8_t* p, uint8_t v, uint8_t d, uint8_t) {
                            const bool a = p[-ring[d]] >= p[ring[d]];
                            const bool b = p[ring[d + 3]] > p[-ring[d + 3]];
                            if (a)
                                ++out[b ? v : v + 1];
                            else if (b)
                                ++out[v + 2];
                        });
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
