#ifndef TRELVO_TRACKING_CODES_ORIENTEDBARCODESEARCH_H
#define TRELVO_TRACKING_CODES_ORIENTEDBARCODESEARCH_H

// Linear symbols at any in-plane angle. Blocks of the crop box whose
// gradients are strong and share one direction are grouped into bar
// regions; each region is resampled along its code axis (twice finer than
// the pixels, averaged along the bars) into a few rows that the decoder
// reads, and a text counts only when two independent bands of the bars give
// it. Also judges whether a row-scanned result ran across the bars rather
// than in through their ends.

#include "Tracking/Codes/BarcodeDecoder.h"

#include <string>
#include <vector>

namespace trelvo {
namespace tracking {

struct BarRegion {
    float cx = 0, cy = 0;          // centre, crop-box pixels
    float nx = 1, ny = 0;          // unit code axis (across the bars)
    float tx = 0, ty = 1;          // unit bar direction; leans off the axis' normal in a sheared view
    float halfLength = 0;          // along the axis
    float halfHeight = 0;          // along the bars
    int blocks = 0;
};

class OrientedBarcodeSearch {
public:
    // Bar regions of the bitmap's crop box, largest first (at most maxRegions).
    void findRegions(const BarcodeBitmap& bitmap, std::vector<BarRegion>& regions, size_t maxRegions = 4);
    // Decodes the region's linear symbol with the hints' linear formats: 0
    // with the text and its outline (crop-box pixels), else a failure code
    // and text. A text counts when `agreeing` profiles give it.
    int decodeRegion(const BarcodeBitmap& bitmap, const BarRegion& region, const BarcodeHints& hints,
                     std::string& text, BarcodeOutline* outline, int agreeing = 3);
    // Whether the scan line p0 -> p1 (crop-box pixels) runs within maxDegrees
    // of the bars' normal there; false where no bars are seen.
    static bool crossesBars(const BarcodeBitmap& bitmap, float x0, float y0, float x1, float y1, float maxDegrees);

private:
    int decodeProfile(const std::vector<float>& profile, const BarcodeHints& hints, std::string& text,
                      BarcodeOutline* outline);

    std::vector<float> jxx, jyy, jxy, energy;
    std::vector<int> label;
    std::vector<unsigned char> rows;
};

}  // namespace tracking
}  // namespace trelvo

#endif
