#ifndef TRELVO_TRACKING_PLANAR_HOMOGRAPHYTEMPLATETRACKER_H
#define TRELVO_TRACKING_PLANAR_HOMOGRAPHYTEMPLATETRACKER_H

// Refines a homography (reference pixels -> image pixels) on the pixels: the
// reference is resampled once onto a w x h grid (the template), each frame
// samples the image on the grid through the current homography and improves
// it by second-order minimisation. Every iterate is scored by zero-mean
// normalised cross-correlation (ZNCC) and the best one is returned. An
// optional exhaustive search over even pixel translations runs first.
//
// Grid matrices are w x h, cell (u, v) at u + w v; intensities p / 127.5 - 1.
// One thread at a time.

#include <cstdint>
#include <vector>

#include "Common/Images/Image.h"

namespace trelvo {
namespace tracking {

class HomographyTemplateTracker {
public:
    // reference: 8-bit grey. width and height are rounded up to multiples of 8.
    HomographyTemplateTracker(const graphics::const_Image& reference, int32_t width, int32_t height);
    HomographyTemplateTracker(const HomographyTemplateTracker&) = delete;
    HomographyTemplateTracker& operator=(const HomographyTemplateTracker&) = delete;

    // Radius of the translation search in steps of 2 pixels; <= 0 changes nothing.
    void setSearchRadius(int32_t radius);
    int32_t getSearchRadius() const { return searchRadius; }

    // H (row-major 3x3) in and out. false, H unchanged and similarity -1, when
    // the start fails the plausibility test; otherwise H becomes the best
    // iterate and similarity its ZNCC (-1 for a degenerate comparison).
    bool track(const graphics::const_Image& image, float* H, float& similarity, int32_t maxIterations);

    // The share of the template's cells inside the image for the iterate the
    // last successful track returned (0 before any).
    float getCoverage() const { return coverage; }

    int32_t getGridWidth() const { return w; }
    int32_t getGridHeight() const { return h; }

    // Steps of track, on the working homography and the image copy.
    // Grid corners projected into projectedCorners; convex, clockwise on
    // screen and every side longer than 5 pixels.
    bool isPlausible(const float* gridHomography);
    // Samples imageCopy through homography; true when a cell was inside.
    bool sample();
    float zncc() const;
    // One second-order step; false when the normal equations are singular.
    bool computeUpdate(float* p);
    // Shifts homography by the best even translation within the radius.
    void searchTranslation();
    // Texture-driven choice of the cells the search uses (construction).
    void selectSearchCells();

    // Grid geometry.
    int32_t w;
    int32_t h;
    float scaleX;
    float scaleY;
    float gridToReference[9];
    float referenceToGrid[9];
    float normalisation[9];
    float inverseNormalisation[9];
    float projectedCorners[8];

    // Working homography: grid cells -> image pixels.
    float homography[9];

    std::vector<float> templateValues;
    std::vector<float> sampledValues;
    std::vector<float> error;
    std::vector<int32_t> valid;
    std::vector<float> templateGradientX;
    std::vector<float> templateGradientY;
    std::vector<float> gradientX;
    std::vector<float> gradientY;
    std::vector<float> gridCoordinates;

    // Translation search.
    std::vector<int32_t> searchCells;
    int32_t searchRadius;
    std::vector<float> sumImage;
    std::vector<float> sumTemplate;
    std::vector<float> sumSquaredDifference;
    std::vector<float> count;
    std::vector<float> inverseCount;
    std::vector<float> meanDifference;
    std::vector<float> score;

    // The frame, rows of imageWidth bytes, two spare zero rows below.
    std::vector<uint8_t> imageBuffer;
    int32_t imageWidth;
    int32_t imageHeight;

    // Per track call.
    std::vector<float> slotScores;
    std::vector<float> slotHomographies;
    std::vector<int32_t> slotValidCells;
    float coverage = 0.f;
};

// Area-average resampling of a row-major float block (inW x inH) to outW x outH.
void resampleByArea(const float* in, int32_t inW, int32_t inH, float* out, int32_t outW, int32_t outH);

}  // namespace tracking
}  // namespace trelvo

#endif
