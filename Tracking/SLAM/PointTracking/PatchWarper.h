#ifndef TRELVO_TRACKING_SLAM_PATCHWARPER_H
#define TRELVO_TRACKING_SLAM_PATCHWARPER_H

// Predicts how a small keyframe patch around a map point looks in another
// view and finds it there: a plane through the point spanned by the pixel
// steps of the keyframe patch, a facing test, the predicted pixel, the
// pyramid level at which the patch keeps about its keyframe size, and the
// affine warp from search patch to keyframe patch. The warped patch is then
// searched around the prediction and scored by zero-mean normalised
// cross-correlation.
//
// Poses are column-major 4x4 world-to-camera matrices (translation at 12, 13,
// 14). One warper serves one thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Camera/CameraModel.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/SLAM/PointTracking/PatchWarp.h"
#include "TrelvoVisionLib/VisionImage.h"
#include "TrelvoVisionLib/VisionPatch.h"

namespace trelvo {
namespace tracking {

// Level scales f^i and their inverses for n levels.
struct PyramidScaleTable {
    PyramidScaleTable(int levels, float factor);

    std::vector<float> inverseScales;
    std::vector<float> scales;

    // Entry of the table for a level, the level clamped to the table.
    float scale(int level) const { return scales[clampLevel(level)]; }
    float inverseScale(int level) const { return inverseScales[clampLevel(level)]; }
    int clampLevel(int level) const;
};

// A patch as a small plane in world coordinates.
struct PatchPlane {
    float point[3];
    float axisU[3];
    float axisV[3];
};

struct PatchPrediction {
    int32_t x;  // level-0 pixels of the new view
    int32_t y;
    int32_t level;
    float warp[4];  // search patch to keyframe patch, row by row
    float offset[2];
};

// An owned 8-bit pixel block (stride = width) with the sums of its last match.
struct PatchBuffer {
    std::vector<uint8_t> data;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t templateSum = 0;
    int32_t windowSum = 0;

    vision::ImageU8 view();
    vision::ImageU8 view() const;
};

// An 8-bit grey view of an image or pyramid level.
vision::ImageU8 imageView(const graphics::const_Image& image);

class PatchWarper
{
public:
    PatchWarper();
    PatchWarper(const PatchWarper&) = delete;
    PatchWarper& operator=(const PatchWarper&) = delete;
    ~PatchWarper();

    void setPyramid(int levels, float factor);
    void setMaxViewAngle(float degrees);
    void setSearchRadius(int radius) { searchRadius = radius; }
    // A pinhole or omnidirectional model; any other type keeps the previous
    // warp model and logs a warning.
    void setCamera(const ICameraModel* model);
    void setPoses(const float* reference, const float* current);

    bool predict(const ICameraModel& camera, const float* centre, const float* size, float levelScale,
                 const float* point, PatchPrediction& prediction, PatchPlane& plane);
    bool warpAndSearch(const PatchPrediction& prediction, const vision::ImageU8& keyframeImage,
                       const graphics::ImagePyramid& current, int32_t* position, PatchBuffer& patch);
    bool search(const vision::ImageU8& image, PatchBuffer& patch, int32_t* position) const;

    static float correlation(const PatchBuffer& patch, int32_t templateSum, const vision::ImageU8& image,
                             int32_t windowSum, const int32_t* position);
    // Pixel sum of the w x h rectangle with top-left (x - w/2, y - h/2);
    // 2147483647 when the rectangle does not fit the image.
    static int32_t rectangleSum(const vision::ImageU8& image, const int32_t* centre, const int32_t* size);
    static bool projectToPixel(const ICameraModel& camera, const float* cameraPoint, int32_t* pixel);
    static bool imageToNormalizedRay(const ICameraModel& camera, const float* pixel, float* ray);

    // The level an image-motion area ratio s calls for, -1 when it lies
    // outside the pyramid.
    int levelForAreaScale(float s) const;

    const PyramidScaleTable& getScaleTable() const { return *scaleTable; }
    int getNumLevels() const { return numLevels; }
    float getMinViewCosine() const { return minViewCosine; }
    float getMaxViewSine() const { return maxViewSine; }
    float getMaxAreaScale() const { return maxAreaScale; }
    float getInverseAreaScale() const { return inverseAreaScale; }
    int getSearchRadius() const { return searchRadius; }
    const IPatchWarp* getWarpModel() const { return warpModel.get(); }
    const ICameraModel* getCameraModel() const { return cameraModel.get(); }

private:
    std::unique_ptr<IPatchWarp> warpModel;
    std::unique_ptr<ICameraModel> cameraModel;
    float inverseAreaScale;
    int32_t numLevels;
    float maxAreaScale;
    std::unique_ptr<PyramidScaleTable> scaleTable;
    alignas(16) float referencePose[16];
    alignas(16) float currentPose[16];
    int32_t searchRadius;
    float minViewCosine;
    float maxViewSine;
    std::vector<vision::RowSpan> m_spans;
};

}  // namespace tracking
}  // namespace trelvo

#endif
