#ifndef TRELVO_TRACKING_SLAM_SLAMINITIALIZATIONSENSOR_H
#define TRELVO_TRACKING_SLAM_SLAMINITIALIZATIONSENSOR_H

// Builds the first two-keyframe SLAM map from a camera moved sideways over a
// scene. After "startMapping" the keypoints of the next frame (the first
// keyframe) are tracked frame by frame; every following frame tries the
// relative pose of the current view and triangulates the tracked points. As
// soon as the map holds enough points it is refined, optionally turned so
// that its dominant plane becomes z = 0, optionally written ("map0.f3b" and
// a tracking configuration for it) and reported "Done".

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <trelvo/Path.h>
#include <trelvo/Vectors.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/FeatureMatcher.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/SLAM/PointTracking/KeypointTracker.h"
#include "Tracking/SLAM/Initialization/SLAMMapBuilder.h"
#include "Tracking/SLAM/Initialization/TwoViewInitializer.h"

namespace trelvo {
namespace tracking {

class SLAMInitializationSensor : public virtual Sensor {
public:
    using KeypointMap = std::map<TrackedPointKey, TrackedKeypoint>;

    SLAMInitializationSensor();
    ~SLAMInitializationSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;

    // y counts from the bottom edge of the image, x from the left.
    void setRegionOfInterest(int x, int y, int width, int height);
    void clearRegionOfInterest();
    const graphics::ImagePyramid* getFirstFramePyramid() const { return firstFramePyramid.get(); }
    const graphics::ImagePyramid* getInitializationFramePyramid() const { return initializationFramePyramid.get(); }
    const math::FMatrix& getFirstKeyframePose() const { return firstKeyframePose; }
    const math::FMatrix& getSecondKeyframePose() const { return secondKeyframePose; }
    const KeypointMap& getFirstFrameKeypoints() const { return firstFrameKeypoints; }
    const KeypointMap& getInlierObservations() const { return inlierObservations; }
    double getFirstFrameTime() const { return firstFrameTime; }
    double getInitializationTime() const { return initializationTime; }
    // The initial map (3D features, first-camera frame or aligned).
    const UniqueFeatureContainer<Feature3D>& getInitialMap() const { return initialMap; }
    bool isMapDone() const { return mapDone; }
    bool hasError() const { return error; }
    int getKeypointCount() const { return keypointCount; }
    const KeypointMap& getTrackedKeypoints() const { return trackedKeypoints; }

    // Settings as read (after the default rules).
    float baseLineAngleThreshold;
    int numberRANSACIterations;
    float ransacThreshold;
    int numberOfFeaturesToTrack;
    int minMapSize;
    float baselineLength;
    bool drawFeatures;
    bool returnPoseDuringInitialization;
    bool writeMapAndXMLConfig;
    bool dominantPlaneAlignment;
    int numExtensibleFeatures;
    int featureOrientationAssignment;
    Path configurationPath;

private:
    int startInitialization(const graphics::ImagePyramid& pyramid);
    void trackKeypoints();
    int tryInitialize(Frame* frame, double timestamp);
    void updatePoseDuringInitialization();
    void alignToDominantPlane();
    bool writeMapAndConfiguration();
    void writeCorrespondences();
    void drawTracks(Frame* frame);
    void applyRegionOfInterest();
    void resetMask();

    bool roiEnabled;
    int roiX, roiY, roiWidth, roiHeight;
    KeypointTracker keypointTracker;
    KeypointMap trackedKeypoints;
    bool startRequested;
    bool mapDone;
    bool error;
    int keypointCount;
    std::unique_ptr<FeatureExtractor> extractor;
    UniqueFeatureContainer<Feature3D> initialMap;
    FeatureContainer<Feature2D> firstFrameFeatures;
    FeatureContainer<Feature2D> newFeatures;
    FeatureMatcher correspondences;
    // First-frame feature of each tracked keypoint.
    std::map<TrackedPointKey, int> featureOfKeypoint;
    KeypointMap firstFrameKeypoints;
    std::unique_ptr<TwoViewInitializer> initializer;
    std::unique_ptr<SLAMMapBuilder> mapBuilder;
    std::unique_ptr<graphics::ImagePyramid> pyramid;
    std::unique_ptr<graphics::ImagePyramid> maskPyramid;
    Vector3d currentGravity;
    Vector3d firstFrameGravity;
    double firstFrameTime;
    double initializationTime;
    std::unique_ptr<graphics::ImagePyramid> firstFramePyramid;
    std::unique_ptr<graphics::ImagePyramid> initializationFramePyramid;
    KeypointMap inlierObservations;
    math::FMatrix firstKeyframePose;
    math::FMatrix secondKeyframePose;
    MobileCamera camera;
    bool hasCamera;
    bool planeAligned;
    std::string dumpPrefix;
    int dumpCounter;
};

}  // namespace tracking
}  // namespace trelvo

#endif
