#ifndef TRELVO_TRACKING_SLAM_PROJECTIVEGRIDMATCHER_H
#define TRELVO_TRACKING_SLAM_PROJECTIVEGRIDMATCHER_H

// Matches image features against a 3D feature map under a known pose: the
// map features are projected and filed into a 32 x 24 grid of image cells,
// and each image feature looks only at the projections within its search
// radius (which grows with the pyramid level); the smallest descriptor
// distance wins.

#include <cstdint>
#include <list>
#include <vector>

#include "Common/Math/Matrix.h"
#include "Common/Camera/MobileCamera.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"

namespace trelvo {
namespace tracking {

struct GridNode {
    const Feature3D* feature;
    float x;
    float y;
};

struct GridMatch {
    int32_t imageIndex;
    const Feature3D* feature;
    float distance;
};

class ProjectiveGridMatcher : public MobileCamera {
public:
    static const int32_t GRID_COLUMNS = 32;
    static const int32_t GRID_ROWS = 24;
    static const int32_t NUM_LEVELS = 8;

    explicit ProjectiveGridMatcher(float radiusSquared);
    ~ProjectiveGridMatcher() override;

    // out (cleared first): one match per image feature whose best candidate
    // has a distance below maxDistance, in image-feature order.
    void match(std::vector<GridMatch>& out, const std::vector<Feature2D>& imageFeatures,
               const UniqueFeatureContainer<Feature3D>& map, const math::FMatrix& pose, int32_t maxDistance);
    // The best map feature for one image feature, or null; bestDistance is
    // set to the largest int32 by the caller and receives the best distance.
    const Feature3D* findBest(const Feature2D& query, int32_t& bestDistance) const;

    // Search radius in pixels at a pyramid level (levels clamped to 0..7).
    float searchRadius(int32_t level) const;
    static int32_t columnOf(float x, float width) { return int32_t(x * float(GRID_COLUMNS - 1) / width); }
    static int32_t rowOf(float y, float height) { return int32_t(y * float(GRID_ROWS - 1) / height); }
    size_t getPoolSize() const { return pool.size(); }

private:
    float levelRadiusSquared(int32_t level) const;

    math::FMatrix pose;
    float radiusSquared;
    std::vector<std::list<GridNode>> cells;
    std::list<GridNode> pool;
};

}  // namespace tracking
}  // namespace trelvo

#endif
