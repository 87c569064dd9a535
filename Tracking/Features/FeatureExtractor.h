#ifndef TRELVO_TRACKING_FEATURES_FEATUREEXTRACTOR_H
#define TRELVO_TRACKING_FEATURES_FEATUREEXTRACTOR_H

// Grey images become oriented, described point features on an image pyramid
// (4 levels at scale 1.5): FAST-9 corners with an adaptive threshold per
// level, an orientation bin per corner and a descriptor of the extractor's
// type. One extractor serves one thread at a time.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <trelvo/Vectors.h>

#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Camera/MobileCamera.h"
#include "Tracking/Features/DescriptorExtractor.h"
#include "Tracking/Features/Fast.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureKeypoint.h"

namespace trelvo {
namespace tracking {

// Orientation modes (the configuration's FeatureOrientationAssignment).
enum FeatureOrientationMode : int32_t {
    ORIENTATION_REGULAR = 0,           // dominant gradient bin of the patch
    ORIENTATION_UPRIGHT = 1,           // always bin 27
    ORIENTATION_GRAVITY = 2,           // projected gravity at the feature
    ORIENTATION_UPRIGHT_RELATIVE = 3,  // as 0; as 1 while extracting references
    ORIENTATION_GRAVITY_RELATIVE = 4,  // as 0; as 1 while extracting references
    ORIENTATION_FAST = 5               // FAST centroid vector
};

// Level scales: level L to full resolution (1.5^L), its inverse and square,
// for L = 0 to 7.
extern const float kLevelScale[8];
extern const float kInverseLevelScale[8];
extern const float kSquaredLevelScale[8];

class FeatureExtractor {
public:
    using LevelCounts = std::map<int32_t, int32_t>;

    // An invalid descriptor type logs an error and uses type 3.
    FeatureExtractor(int32_t descriptorType, int32_t orientationMode);
    ~FeatureExtractor();
    FeatureExtractor(const FeatureExtractor&) = delete;
    FeatureExtractor& operator=(const FeatureExtractor&) = delete;

    void setCamera(const MobileCamera& cam) { camera = cam; }
    void setGravity(const Vector3d& g) { gravity = g; }
    int32_t getDescriptorType() const { return descriptorType; }
    int32_t getOrientationMode() const { return featureOrientationAssignment; }

    // Features of a reference image: pyramid, adaptive detection of
    // requestedCount corners spread by distributionMode, description. Modes
    // gravity, upright_relative and gravity_relative orient as upright here.
    void extractFeatures(const graphics::const_Image& image, FeatureContainer<Feature2D>& container,
                         int32_t requestedCount, int32_t distributionMode, float tolerance,
                         const graphics::ImagePyramid* maskPyramid, bool keepScaleConsistent);

    // Features of the image seen straight on, then squeezed to 2/3 in x, then
    // in y (positions stored in the image's coordinates), a third each.
    void extractMultiViewFeatures(const graphics::const_Image& image, FeatureContainer<Feature2D>& container,
                                  int32_t requestedCount, int32_t distributionMode, float tolerance,
                                  const graphics::ImagePyramid* maskPyramid, bool keepScaleConsistent);
    void extractMultiViewFeatures(const graphics::const_Image& image, UniqueFeatureContainer<Feature3D>& container,
                                  int32_t requestedCount, int32_t distributionMode, float tolerance,
                                  const graphics::ImagePyramid* maskPyramid, bool keepScaleConsistent);

    // On a pyramid the caller built; the container is cleared first.
    void extractFeaturesPerLevel(const graphics::ImagePyramid& pyramid, FeatureContainer<Feature2D>& container,
                                 int32_t requestedCount, const graphics::ImagePyramid* maskPyramid, float tolerance,
                                 int32_t distributionMode);
    void extractFeaturesPerLevel(const graphics::ImagePyramid& pyramid, UniqueFeatureContainer<Feature3D>& container,
                                 int32_t requestedCount, const graphics::ImagePyramid* maskPyramid, float tolerance,
                                 int32_t distributionMode);
    void detectAndDescribe(const graphics::ImagePyramid& pyramid, FeatureContainer<Feature2D>& container,
                           const LevelCounts& levelCounts, const graphics::ImagePyramid* maskPyramid, float tolerance);
    void detectAndDescribe(const graphics::ImagePyramid& pyramid, UniqueFeatureContainer<Feature3D>& container,
                           const LevelCounts& levelCounts, const graphics::ImagePyramid* maskPyramid, float tolerance);

    // Features of the image as it looks when it is small: on the reductions by
    // 1.5^L for L = firstLevel, firstLevel + 1, ... while the reduction is at
    // least smallestSize pixels on its shorter side (L at most 7), about
    // countPerLevel corners each, found over the whole reduced picture (it is
    // framed by its edge pixels for the detector's border). Appended to the
    // container with positions in the image's coordinates and level L.
    void extractReducedScaleFeatures(const graphics::const_Image& image, FeatureContainer<Feature2D>& container,
                                     int32_t countPerLevel, int32_t firstLevel, int32_t smallestSize);

    // Orientation, polarity and descriptor of one feature at its position and
    // level; false (feature unchanged) within 14 pixels of the level border.
    bool computeDescriptor(const graphics::ImagePyramid& pyramid, Feature2D& feature);

    // Fills the container with the image's features that stay detectable from
    // many directions (at most count); a set stop flag abandons the run with
    // the container unchanged. stopRequested may be null.
    void selectRepresentativeFeatures(const graphics::const_Image& image, FeatureContainer<Feature2D>& container,
                                      int32_t count, const std::atomic<bool>* stopRequested);

    // Keeps the features confirmed by a feature on an adjacent level nearby.
    void keepScaleConsistentFeatures(FeatureContainer<Feature2D>& container);
    void keepScaleConsistentFeatures(UniqueFeatureContainer<Feature3D>& container);

    // Requested count per level: mode 0 total / 4 on every level, mode 1
    // geometric with ratio 2/3; any other mode or no levels: empty.
    static LevelCounts distributeFeatureCount(int32_t total, int32_t levels, int32_t mode);

    // FAST on one level with the threshold searched for about `requested`
    // corners; the per-level model carries over between calls.
    void detectWithAdaptiveThreshold(const graphics::const_Image& image, const graphics::const_Image* mask,
                                     int32_t requested, int32_t level, const FastCorner*& corners, int32_t& count,
                                     float tolerance);

    // Orientation bin of the corner at (x, y) of a level image under mode.
    void computeOrientation(const graphics::const_Image& image, int32_t x, int32_t y, int8_t vx, int8_t vy,
                            int32_t level, uint8_t& result, const int32_t* mode);
    static uint8_t orientationFromVector(int32_t vy, int32_t vx);
    // Index of the largest of bins 0 to 35: bin 0 on ties, else the highest bin.
    static int dominantBin(const int64_t* histogram);

    // Steps of the extraction.
    void detectPerLevel(const graphics::ImagePyramid& pyramid, const LevelCounts& levelCounts,
                        std::vector<FeatureKeypoint>& keypoints, float tolerance,
                        const graphics::ImagePyramid* maskPyramid);
    template <class Container>
    void describeKeypoints(const graphics::ImagePyramid& pyramid, const std::vector<FeatureKeypoint>& keypoints,
                           Container& container);

    // Gaussian weights of the 15 x 15 orientation patch, per level 0 to 3.
    const int32_t* orientationKernel(int level) const { return orientationKernels[level].get(); }
    const int32_t* orientationTable() const { return table; }

    // Threshold model per level: count(t) = scale * exp(-slope * t).
    std::map<int32_t, float> thresholdSlope;
    std::map<int32_t, float> thresholdScale;
    std::map<int32_t, int32_t> modelWidth;
    std::map<int32_t, int32_t> modelHeight;

private:
    void buildOrientationKernels();
    template <class Container>
    void extractMultiView(const graphics::const_Image& image, Container& container, int32_t requestedCount,
                          int32_t distributionMode, float tolerance, const graphics::ImagePyramid* maskPyramid,
                          bool keepScaleConsistent);
    template <class Container>
    void keepScaleConsistent(Container& container);

    int32_t patchSize;
    int32_t patchRadius;
    float patchRadiusF;
    std::unique_ptr<std::unique_ptr<int32_t[]>[]> orientationKernels;
    int64_t histogram[37];
    std::unique_ptr<DescriptorExtractor> descriptorExtractor;
    int32_t descriptorType;
    Fast fastDetector;
    int32_t featureOrientationAssignment;
    Vector3d gravity;
    MobileCamera camera;
    const int32_t* table;
};

}  // namespace tracking
}  // namespace trelvo

#endif
