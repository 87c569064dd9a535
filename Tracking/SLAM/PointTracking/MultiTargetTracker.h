#ifndef TRELVO_TRACKING_SLAM_MULTITARGETTRACKER_H
#define TRELVO_TRACKING_SLAM_MULTITARGETTRACKER_H

// A living set of described image features shared by all targets of one
// sensor: every frame the features held are followed with the keypoint
// tracker, lost ones and those in excluded regions are dropped, and fresh
// features are detected where the picture is still free (the masks of a
// pyramid steer where). Positions are level-0 pixels; a feature keeps the
// level it was detected on.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/UniqueID.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"
#include "Tracking/SLAM/PointTracking/KeypointTracker.h"

namespace trelvo {

class Frame;

namespace tracking {

using TrackedFeatureID = UniqueID<UNIQUE_ID_TRACKED_POINT>;
using TrackedFeatureMap = std::map<TrackedFeatureID, Feature2D>;
using TrackedFeatureIDs = std::set<TrackedFeatureID>;

class MultiTargetTracker
{
public:
    // Four x values, then four y values, in image pixels.
    using Quadrilateral = std::array<float, 8>;

    static constexpr int32_t kLevels = 4;
    static constexpr int32_t kDetectionCapacity = 2000;
    static constexpr uint32_t kDefaultFeatureBudget = 300;
    // Side of the box around a held feature where no new one is detected.
    static constexpr int32_t kBlockedBox = 8;

    MultiTargetTracker(int32_t descriptorType, int32_t orientationMode);
    virtual ~MultiTargetTracker();

    MultiTargetTracker(const MultiTargetTracker&) = delete;
    MultiTargetTracker& operator=(const MultiTargetTracker&) = delete;

    // The number of features aimed at over all levels.
    void setOption(int32_t featureBudget);
    void setThreshold(float threshold);
    void setCamera(const MobileCamera& camera);
    // Shares the buffers (another component keeps the frame's pyramid).
    void setCurrentImage(ImageBuffers* buffers);
    // With one more reference: the caller releases it.
    ImageBuffers* getCurrentImage();
    // The pyramid of the last frame (null before the first).
    std::shared_ptr<graphics::ImagePyramid> getCurrentPyramid() const
    {
        return imageBuffers ? imageBuffers->getPyramid() : nullptr;
    }
    // No new features inside these regions in the next frame step; the edges
    // move inwards by margin pixels of the level (negative: outwards).
    void setExtensibleFeatures(const std::vector<Quadrilateral>& regions, float margin);

    const TrackedFeatureMap& getTrackedFeatures() const { return trackedFeatures; }
    const std::map<TrackedFeatureID, int32_t>& getFeatureAges() const { return featureAges; }

    void processFrame(Frame* frame);
    // Recomputes the descriptors of about one in twenty aged features, except
    // those in leaveAlone.
    void clearTargets(const TrackedFeatureIDs& leaveAlone = TrackedFeatureIDs());
    void removeFeatures(const TrackedFeatureIDs& ids);
    // Follows one more feature (level-0 position, level, descriptor) from the
    // current pyramid on; false when the keypoint tracker refuses it.
    bool addFeature(const Feature2D& feature, TrackedFeatureID& id);
    // Forbids detection around the image points (level-0 pixels) for the next
    // frame step.
    void buildDetectionMask(const std::vector<Vector2d>& points, Frame* frame);
    // Drops the features that lie on a masked pixel of their level.
    void trackAndUpdateTargets();

    // Per-level counts the next detection asks for, given the keypoints held.
    std::map<int32_t, int32_t> detectionCounts() const;
    // A level's share of the budget less half the keypoints it holds; 0 once
    // it holds the share.
    static int32_t wantedCount(int32_t share, int32_t held) { return share > held ? share - held / 2 : 0; }

    const graphics::ImagePyramid* getMaskPyramid() const { return maskPyramid.get(); }
    const KeypointTracker& getKeypointTracker() const { return keypointTracker; }
    uint32_t getFeatureBudget() const { return featureBudget; }
    float getExclusionMargin() const { return exclusionMargin; }
    size_t getExcludedRegionCount() const { return excludedRegions.size(); }

private:
    // Grey image, pyramid and masks for the frame; false when the grey image
    // or pyramid could not be made.
    bool prepareImage(Frame& frame);
    void blockBox(int32_t level, float x, float y);
    // Starts following the feature from the pyramid; its new id in id when given.
    bool follow(const graphics::ImagePyramid& pyramid, const Feature2D& feature, TrackedFeatureID* id);

    TrackedFeatureMap trackedFeatures;
    std::map<TrackedFeatureID, int32_t> featureAges;
    FeatureExtractor extractor;
    FeatureContainer<Feature2D> detected;
    KeypointTracker keypointTracker;
    ImageBuffers* imageBuffers;
    std::unique_ptr<graphics::ImagePyramid> maskPyramid;
    std::vector<Quadrilateral> excludedRegions;
    float exclusionMargin;
    bool maskPrepared;
    uint32_t featureBudget;
};

}  // namespace tracking
}  // namespace trelvo

#endif
