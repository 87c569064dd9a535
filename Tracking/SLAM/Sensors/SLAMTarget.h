#ifndef TRELVO_TRACKING_SLAM_SLAMTARGET_H
#define TRELVO_TRACKING_SLAM_SLAMTARGET_H

// One coordinate system of a SLAM sensor: its two map copies (the tracking
// map grown by the processing thread and the mapper's map), the mapper
// thread, the keyframe selector, the candidate points, the trackers and
// their status, the refinement context shared with the mapper, and the
// state of its initialisation and of this frame's scheduling.
//
// Created and used on the processing thread; the destructor stops the
// mapper thread before anything else goes.

#include <memory>
#include <string>
#include <vector>

#include <trelvo/Path.h>

#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/SLAM/Initialization/InitialMapHandler.h"
#include "Tracking/SLAM/Mapping/KeyframeSelector.h"
#include "Tracking/SLAM/Mapping/MapRefinementContext.h"
#include "Tracking/SLAM/Mapping/Mapper.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SLAMRawMapGraph.h"
#include "Tracking/SLAM/Sensors/SLAMTracking.h"
#include "Tracking/SLAM/Sensors/SLAMTrackingState.h"
#include "Tracking/SLAM/Initialization/SlamInitializer.h"

namespace trelvo {
namespace tracking {

class alignas(16) SLAMTarget
{
public:
    struct InitializationState {
        std::string initializationType = "none";
        std::string coordinateSystemOrigin = "dominantplane";
        bool drawFeaturesDuringInitialization = true;
        bool initializationFailed = false;
        // Initialisation steps without a map yet; reset by a success.
        int failedInitializationFrames = 0;
        std::shared_ptr<SlamInitializer> initializer;
        std::unique_ptr<IInitialMapHandler> initialMapListener;
        // 4 levels, scale 1.5, camera resolution: the image initializer's frames.
        std::shared_ptr<graphics::ImagePyramid> initializerPyramid;
        float referenceImageWidthMM = 0.f;
        float referenceImageHeightMM = 0.f;
        float initializationSimilarityThreshold = 0.7f;
        std::shared_ptr<graphics::Image> referenceImage;
        Path mapPath;
        int initializationFrameCount = 0;
    };

    SLAMTarget();
    virtual ~SLAMTarget();

    SLAMTarget(const SLAMTarget&) = delete;
    SLAMTarget& operator=(const SLAMTarget&) = delete;

    // The trackers of the target, the point tracker registered with the
    // tracking map (an earlier one is unregistered and deleted first).
    void createTrackers(int option);
    // Replaces the point tracker, keeping exactly one registered with the map.
    void replacePointTracker(std::unique_ptr<Slam3dPointTracker> tracker);

    // The point tracker's settings from the target's configuration.
    void configurePointTracker(Slam3dPointTracker& tracker);

    bool isIdle() const { return !initializing && !tracking && !relocalizing; }

    int cosId = -1;
    std::string cosName;
    SLAMRawMap trackingMap;
    Mapper mapper;
    SLAMTracking trackingState;
    SLAMTrackingState status;
    SLAMRawMapGraph candidateGraph;
    MapRefinementContext refinementContext;
    bool synchronous = false;
    InitializationState initialization;
    bool initializing = false;
    bool tracking = false;
    bool relocalizing = false;
    bool mappingActive = false;
    int idleFrames = 0;
    std::vector<SLAMTracking::TrackedPoint> trackedFeatures;
    // Per pyramid level: 1, then each the previous divided by 2.25.
    std::vector<float> levelWeights;
    std::unique_ptr<KeyframeSelector> keyframeSelector;

    // Settings copied from the configuration.
    bool learningEnabled = true;
    float learningSimilarityThreshold = 0.8f;
    int maxNumberOfFeaturesToLearn = 200;

    EIGEN_MAKE_ALIGNED_OPERATOR_NEW
};

}  // namespace tracking
}  // namespace trelvo

#endif
