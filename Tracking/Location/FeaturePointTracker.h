#ifndef TRELVO_TRACKING_LOCATION_FEATUREPOINTTRACKER_H
#define TRELVO_TRACKING_LOCATION_FEATUREPOINTTRACKER_H

// Image feature points followed from frame to frame on a 4-level pyramid
// (scale 1.5), topped up with new corners wherever points were lost: the
// point set whose motion between frames tells the camera's rotation between
// location fixes.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/FeatureKeypoint.h"
#include "Tracking/SLAM/PointTracking/KeypointTracker.h"

namespace trelvo {
namespace tracking {

class FeaturePointTracker
{
public:
    static constexpr int32_t kLevels = 4;
    static constexpr float kScale = 1.5f;

    // A corner as the detector gives it: level-0 position and level.
    struct Corner {
        float x = 0.0f;
        float y = 0.0f;
        int32_t level = 0;
        int32_t flagA = 0;
        int32_t flagB = 1;
        float score = -1.0f;
    };
    struct Point {
        TrackedPointKey key;
        Corner corner;
    };
    using PointMap = std::map<TrackedPointKey, Point>;

    // detectionThreshold in percent of the detector's adaptive threshold.
    FeaturePointTracker(int32_t maxPoints, float detectionThreshold);
    virtual ~FeaturePointTracker();

    FeaturePointTracker(const FeaturePointTracker&) = delete;
    FeaturePointTracker& operator=(const FeaturePointTracker&) = delete;

    // One 8-bit grey picture; the first fixes the pyramid size.
    void update(const graphics::const_Image& image);

    const PointMap& getPoints() const { return points; }
    const std::vector<FeatureKeypoint>& getNewCorners() const { return newCorners; }
    const KeypointTracker& getKeypointTracker() const { return tracker; }
    const graphics::ImagePyramid* getMaskPyramid() const { return maskPyramid.get(); }
    int32_t getMaxPoints() const { return maxPoints; }

private:
    void blockAround(int32_t level, float x, float y);

    FeatureExtractor extractor;
    KeypointTracker tracker;
    PointMap points;
    int32_t maxPoints;
    float detectionThreshold;
    std::vector<FeatureKeypoint> newCorners;
    std::unique_ptr<graphics::ImagePyramid> imagePyramid;
    std::unique_ptr<graphics::ImagePyramid> maskPyramid;
};

}  // namespace tracking
}  // namespace trelvo

#endif
