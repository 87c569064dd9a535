#ifndef TRELVO_TRACKING_SLAM_MULTI3DPOINTTRACKER_H
#define TRELVO_TRACKING_SLAM_MULTI3DPOINTTRACKER_H

// Tracks the camera against one SLAM map from frame to frame and relocalises
// it after a loss. Tracking a frame picks the map points the keyframes
// nearest to the pose estimate see, locates them with a MultiPointLocator
// (which also refines the pose) and judges the result by how many and what
// share of them were found. Relocalisation estimates a pose from descriptor
// matches with sampled P3P, then tracks points from it. As a listener of the
// map it keeps the locator's patch cache in step with the map.
//
// Poses are column-major 4x4 world-to-camera matrices. Runs on the thread
// of its sensor; the map is read under its read lock only, taken step by
// step.

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/Map/GraphBasedDescriptor.h"
#include "Tracking/SLAM/PointTracking/MultiPointLocator.h"
#include "Tracking/SLAM/PointTracking/RansacPoseEstimator.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"
#include "Tracking/SLAM/Map/SignedDescriptor.h"

namespace trelvo {
namespace tracking {

// Smoothed frame-to-frame motion: translation, then rotation as axis x angle.
struct alignas(16) PointTrackerMotionState {
    float reference[16];
    float motion[6];
    float decay;
    float alpha;

    PointTrackerMotionState();
    // motion = decay ((1 - alpha) v + alpha motion), v the motion of
    // placement x reference^-1.
    void update(const float* placement);
};

class Slam3dPointTracker : public IMapListener
{
public:
    using LocatedPoint = MultiPointLocator::LocatedPoint;

    ~Slam3dPointTracker() override = default;

    virtual bool addPatch(int observation, const std::shared_ptr<const graphics::ImagePyramid>& pyramid, int level,
                          int x, int y, int width, int height) = 0;
    virtual void removeReference(const ObservationGraph::Reference& reference) = 0;

    virtual void setCamera(const MobileCamera& camera) = 0;
    virtual void setPose(const float* pose) = 0;
    virtual void setMotionState(const float* motion) = 0;
    virtual void setFeatureExtractor(FeatureExtractor* extractor) = 0;
    virtual void setMinCorrelation(float value) = 0;
    virtual void setMaxReprojectionError(float value) = 0;
    virtual void setMaxNumberOfPoints(int value) = 0;
    virtual const Descriptor* setReferenceDescriptor(int reference, const Descriptor& descriptor, int sign) = 0;
    virtual void setReferenceDescriptor(int reference, const Feature2D& feature) = 0;
    virtual std::unique_ptr<SignedDescriptor> getReferenceDescriptor(int reference) = 0;
    virtual void removeFrame(int frameIndex) = 0;
    virtual bool trackFromMotion(const graphics::ImagePyramid& pyramid, float* pose,
                                 std::vector<LocatedPoint>& points) = 0;
    // mode != 0 describes the keyframes' references anew where they project
    // under the prior pose; 0 uses their stored descriptors.
    virtual bool relocalizeInKeyframes(const SignedFeatureGroup& signOne, const SignedFeatureGroup& signZero,
                                       const std::vector<int>& keyframeOrder, int start, int count, int mode,
                                       const float* priorPose, const graphics::ImagePyramid& pyramid, float* pose,
                                       std::vector<LocatedPoint>& points) = 0;
    virtual bool relocalizeAll(const graphics::ImagePyramid& pyramid, const FeatureContainer<Feature2D>& features,
                               float* pose, std::vector<LocatedPoint>& points) = 0;
    virtual void setLocatedPoints(const std::vector<LocatedPoint>& points) = 0;
    virtual void getLocatedPoints(std::vector<LocatedPoint>& points) const = 0;
    virtual void setGravity(const float* gravity) = 0;
    virtual void setAlignWithGravity(bool align) = 0;
    virtual int getNumberOfCandidates() const { return 0; }
};

class alignas(16) Multi3dPointTracker : public Slam3dPointTracker
{
public:
    static constexpr float kMinRelocalizationScore = 0.1f;

    Multi3dPointTracker();
    ~Multi3dPointTracker() override;

    // --- Map listener ---------------------------------------------------------------
    void referenceAdded(int observation, const graphics::const_Image& level, int levelIndex, int x, int y,
                        int patchWidth, int patchHeight) override;
    void referenceAddedWithPyramid(int observation, const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                   int levelIndex, int x, int y, int patchWidth, int patchHeight) override;
    void referenceRemoved(const ObservationGraph::Reference& reference) override { removeReference(reference); }

    bool addPatch(int observation, const std::shared_ptr<const graphics::ImagePyramid>& pyramid, int level, int x,
                  int y, int width, int height) override;
    void removeReference(const ObservationGraph::Reference& reference) override;

    void setCamera(const MobileCamera& camera) override;
    void setPose(const float* pose) override;
    void setMotionState(const float* motion) override;
    void setFeatureExtractor(FeatureExtractor* extractor) override;
    void setMinCorrelation(float value) override;
    void setMaxReprojectionError(float value) override;
    void setMaxNumberOfPoints(int value) override;
    const Descriptor* setReferenceDescriptor(int reference, const Descriptor& descriptor, int sign) override;
    void setReferenceDescriptor(int reference, const Feature2D& feature) override;
    std::unique_ptr<SignedDescriptor> getReferenceDescriptor(int reference) override;
    void removeFrame(int frameIndex) override;
    bool trackFromMotion(const graphics::ImagePyramid& pyramid, float* pose,
                         std::vector<LocatedPoint>& points) override;
    bool relocalizeInKeyframes(const SignedFeatureGroup& signOne, const SignedFeatureGroup& signZero,
                               const std::vector<int>& keyframeOrder, int start, int count, int mode,
                               const float* priorPose, const graphics::ImagePyramid& pyramid, float* pose,
                               std::vector<LocatedPoint>& points) override;
    bool relocalizeAll(const graphics::ImagePyramid& pyramid, const FeatureContainer<Feature2D>& features,
                       float* pose, std::vector<LocatedPoint>& points) override;
    void setLocatedPoints(const std::vector<LocatedPoint>& points) override;
    void getLocatedPoints(std::vector<LocatedPoint>& points) const override;
    void setGravity(const float* gravity) override;
    void setAlignWithGravity(bool align) override { alignWithGravity = align; }
    int getNumberOfCandidates() const override { return lastCandidateCount; }

    // A new descriptor store on the graph replaces the old one. The tracker
    // must be destroyed (or given another graph) before the graph goes.
    void setGraph(const SharedObservationGraph* graph);
    void setLocator(std::unique_ptr<MultiPointLocator> locator);
    void setMotionModel(std::unique_ptr<PointTrackerMotionState> state);

    // Locates the points of the keyframes nearest to the pose; refines it.
    bool trackPoints(const graphics::ImagePyramid& pyramid, float* pose, std::vector<LocatedPoint>& points);

    MultiPointLocator* getLocator() const { return locator.get(); }
    GraphBasedDescriptor* getDescriptors() const { return descriptors.get(); }
    const PointTrackerMotionState* getMotionState() const { return motionState.get(); }
    const float* getLastPlacement() const { return lastPlacement; }

    const SharedObservationGraph* graph;
    int32_t minLocated;
    int32_t lastCandidateCount;
    float minLocatedRatio;

private:
    // Correspondences from match (under the read lock), then relocalizeFrom.
    template <class Match>
    bool relocalizeWith(const Match& match, const graphics::ImagePyramid& pyramid, float* pose,
                        std::vector<LocatedPoint>& points);
    bool relocalizeFrom(const std::vector<DummyCorrespondence>& correspondences,
                        const graphics::ImagePyramid& pyramid, float* pose, std::vector<LocatedPoint>& points);

    std::unique_ptr<GraphBasedDescriptor> descriptors;
    std::unique_ptr<MultiPointLocator> locator;
    std::unique_ptr<PointTrackerMotionState> motionState;
    std::unique_ptr<ICameraModel> cameraModel;
    RansacPoseEstimator poseEstimator;
    float lastPlacement[16];
    bool alignWithGravity;
    float gravity[3];
    bool hasGravity;
    FeatureExtractor* m_extractor;
    std::unique_ptr<MobileCamera> m_camera;
};

}  // namespace tracking
}  // namespace trelvo

#endif
