#ifndef TRELVO_TRACKING_FEATURES_FAST_H
#define TRELVO_TRACKING_FEATURES_FAST_H

// FAST-9 corners of one 8-bit grey image: the segment test on the radius-3
// circle of 16 pixels, a score per candidate, non-maximum suppression, and per
// kept corner its polarity and intensity-centroid vector.

#include <cstdint>
#include <vector>

#include "Common/Images/Image.h"

namespace trelvo {
namespace tracking {

struct FastCorner {
    int32_t x;
    int32_t y;
    int32_t score;     // the largest threshold (0 to 254) at which it is a corner
    uint8_t polarity;  // 1 when more than 8 circle pixels are brighter than the centre
    int8_t vx;         // intensity-centroid vector
    int8_t vy;
    uint8_t centre;
    uint8_t circle[16];  // circle intensities in circle order
};

class Fast {
public:
    // Records per buffer; a scan stops when it would exceed them.
    static constexpr int kMaxCorners = 12000;
    // Candidates lie in [kBorder, W - kBorder) x [kBorder, H - kBorder).
    static constexpr int kBorder = 18;

    // Circle position k at (kCircleDx[k], kCircleDy[k]); k + 8 is opposite k.
    static const int8_t kCircleDx[16];
    static const int8_t kCircleDy[16];

    Fast();
    ~Fast();
    Fast(const Fast&) = delete;
    Fast& operator=(const Fast&) = delete;

    // Corners of an 8-bit grey image at the threshold, kept by non-maximum
    // suppression, in raster order; count receives their number. With a mask
    // (8-bit, the image's size) positions whose mask byte is 0 are skipped; a
    // mask of another size gives no corners. The records stay valid until the
    // next call on this object.
    const FastCorner* detect(const graphics::const_Image& image, int32_t threshold, int32_t& count,
                             const graphics::const_Image* mask);

    // The result detect would give on the image and mask of the last detect
    // at a threshold not below that detect's, from its scored candidates
    // (candidates at a threshold t >= 0 are those with a score of at least t).
    // Only valid while that image is unchanged; canRedetect tells whether the
    // candidates allow it (the last scan was complete).
    bool canRedetect(int32_t threshold) const;
    const FastCorner* redetect(int32_t threshold, int32_t& count);

    // Polarity of the circle around (x, y) of the image, as for a corner record.
    uint8_t polarityAt(const graphics::const_Image& image, int32_t x, int32_t y);

    // Steps of detect, usable on their own.
    void setRowPitch(int32_t pitch);
    int32_t segmentTest(const graphics::const_Image& image, int32_t threshold);
    int32_t segmentTestMasked(const graphics::const_Image& image, int32_t threshold,
                              const graphics::const_Image& mask);
    // Largest threshold in [startValue, 254] at which the record's circle still
    // passes the segment test (startValue when none does).
    static int32_t cornerScore(const FastCorner& corner, int32_t startValue);
    // The segment test of a record at a threshold.
    static bool isCorner(const FastCorner& corner, int32_t threshold);
    int32_t nonMaxSuppression(const FastCorner* corners, int32_t number, FastCorner* out);
    static void computePolarity(FastCorner* corners, int32_t number);
    static void computeCentroidVectors(FastCorner* corners, int32_t number);

    // Candidates of the last scan (scores filled by detect).
    const FastCorner* candidates() const { return candidateBuffer.data(); }

private:
    const FastCorner* finish(int32_t candidates, int32_t& count);
    template <bool Masked>
    int32_t scan(const graphics::const_Image& image, int32_t threshold, const graphics::const_Image* mask);

    int32_t offsets[16];
    int8_t weights[16];
    std::vector<FastCorner> candidateBuffer;
    std::vector<FastCorner> resultBuffer;
    std::vector<int32_t> rowIndex;
    std::vector<int> rowColumns;
    // Candidates of the last scan still held, the threshold they were
    // selected at, and whether that scan was complete.
    int32_t heldCandidates = 0;
    int32_t heldThreshold = 0;
    bool heldComplete = false;

public:
    // Whether the wide row kernel is used (the processor has AVX2); tests
    // switch it off to compare both kernels.
    bool useAvx2;
};

}  // namespace tracking
}  // namespace trelvo

#endif
