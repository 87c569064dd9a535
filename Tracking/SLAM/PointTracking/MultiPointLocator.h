#ifndef TRELVO_TRACKING_SLAM_MULTIPOINTLOCATOR_H
#define TRELVO_TRACKING_SLAM_MULTIPOINTLOCATOR_H

// Finds map points (references of an observation graph) in a new image
// pyramid from a pose estimate. Every reference keeps one grey patch cut
// around an observation in a keyframe picture; to locate it, the patch is
// warped into the predicted view, searched around the predicted pixel at the
// predicted pyramid level and accepted by its normalised cross-correlation.
// A locating pass (MultiPointLocatorPass.cpp) follows last frame's points,
// works the coarse levels, refines the pose, fills up the quota at random,
// refines again and validates every point against the final pose.
//
// Cache entries keep their keyframe pyramid alive through a shared pointer,
// so a keyframe the map drops never leaves an entry pointing at freed pixels.
// The graph is read only under its read lock; call without holding its write
// lock. One thread uses a locator at a time.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "Common/Camera/CameraModel.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/PointTracking/LocatorPoseOptimizer.h"
#include "Tracking/SLAM/PointTracking/PatchWarper.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {
namespace tracking {

class MultiPointLocator : public IMapListener
{
public:
    using ReferenceKey = ObservationGraph::Reference;
    using FrameKey = ObservationGraph::Frame;

    struct LocatedPoint {
        int32_t x;  // level-0 pixels
        int32_t y;
        int32_t level;
        int32_t referenceIndex;
        ReferenceID referenceId;
        float score;

        ReferenceKey key() const { return ReferenceKey(referenceIndex, referenceId); }
    };

    struct PatchTrackingInfo {
        int32_t observationIndex = -1;
        // The keyframe level holding the patch; its pixels belong to sourcePyramid
        // when that is set, else to whoever handed the view in.
        vision::ImageU8 sourceImage{nullptr, 0, 0, 0};
        std::shared_ptr<const graphics::ImagePyramid> sourcePyramid;
        float levelScale = 1.f;
        int32_t centre[2] = {0, 0};
        int32_t size[2] = {0, 0};
        int32_t pixelCount = 0;
        int32_t patchSum = 0;
        PatchPlane plane{};
        PatchPrediction prediction{};
        PatchBuffer patch;
        FrameKey sourceFrame;
        ReferenceKey reference;
    };

    struct LocatedPointWithFlow {
        int32_t position[2];
        int32_t predicted[2];
        int32_t level;
        int32_t referenceIndex;
        ReferenceID referenceId;
    };

    struct Settings {
        int32_t searchRadius = 5;
        int32_t minCoarsePoints = 50;
        int32_t refinementIterations = 10;
        float minCorrelation = 0.7f;
        float scaleFactor = 1.5f;
        int32_t numLevels = 4;
        int32_t maxPoints = 500;
        const SharedObservationGraph* graph = nullptr;
        const ICameraModel* cameraModel = nullptr;
    };

    MultiPointLocator();
    ~MultiPointLocator() override;

    MultiPointLocator(const MultiPointLocator&) = delete;
    MultiPointLocator& operator=(const MultiPointLocator&) = delete;

    // --- Map listener ---------------------------------------------------------------
    void referenceAdded(int observation, const graphics::const_Image& level, int levelIndex, int x, int y,
                        int patchWidth, int patchHeight) override;
    void referenceAddedWithPyramid(int observation, const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                   int levelIndex, int x, int y, int patchWidth, int patchHeight) override;
    void referenceRemoved(const ObservationGraph::Reference& reference) override { removeReference(reference); }

    // --- Patch cache ----------------------------------------------------------------
    // The patch of the pyramid level around (x, y); the entry shares the pyramid.
    bool addPatch(int observation, const std::shared_ptr<const graphics::ImagePyramid>& pyramid, int level,
                  int x, int y, int width, int height);
    // The same from a bare view: its pixels must outlive the entry.
    bool addPatch(int observation, const vision::ImageU8& levelImage, int level, int x, int y, int width,
                  int height);
    void removeReference(const ReferenceKey& key);
    virtual void removeFrame(int frameIndex);
    virtual void clearPatches();

    // --- Settings -------------------------------------------------------------------
    void setSearchRadius(int radius);
    void setPyramid(int levels, float factor);
    void setGraph(const SharedObservationGraph* graph);
    void setCamera(const ICameraModel* model);
    void setMaxViewAngle(float degrees) { maxViewAngle = degrees; }

    // --- Locating -------------------------------------------------------------------
    // One locating pass; pose: column-major world to camera, refined in place.
    // keyframe: a keyframe index whose camera is used and whose own references
    // are not sought, or -1 for live tracking.
    int locate(int keyframe, const std::vector<ReferenceKey>& candidates, const graphics::ImagePyramid& pyramid,
               float* pose, std::vector<LocatedPoint>& points, int& candidateCount);
    int locateCandidates(const std::vector<ReferenceKey>& candidates, const graphics::ImagePyramid& pyramid,
                         float* pose, std::vector<LocatedPoint>& points, int& candidateCount)
    {
        return locate(-1, candidates, pyramid, pose, points, candidateCount);
    }
    int locateAll(int keyframe, const graphics::ImagePyramid& pyramid, float* pose, std::vector<LocatedPoint>& points,
                  int& candidateCount);

    const std::map<ReferenceKey, PatchTrackingInfo>& getPatches() const { return patches; }
    PatchWarper& getWarper() { return warper; }
    const PyramidScaleTable& getScaleTable() const { return *scaleTable; }

    const SharedObservationGraph* graph;
    int32_t maxPoints;
    int32_t minCoarsePoints;
    int32_t numLevels;
    int32_t refinementIterations;
    std::unique_ptr<ICameraModel> cameraModel;
    int32_t searchRadius;
    float minCorrelation;
    std::vector<LocatedPoint> previousPoints;
    float maxViewAngle;
    float maxReprojectionFactor;

private:
    PatchTrackingInfo* insertEntry(int observation, const vision::ImageU8& levelImage, int level, int x, int y,
                                   int width, int height);

    // Steps of a pass.
    void flowStep(const graphics::ImagePyramid& pyramid, float* pose);
    int candidateStep(int keyframe, const std::vector<ReferenceKey>& candidates, const ICameraModel& camera,
                      const float* pose);
    bool coarseStep(const graphics::ImagePyramid& pyramid);
    int workQueue(std::vector<PatchTrackingInfo*>& queue, const graphics::ImagePyramid& pyramid);
    void repredict(const ICameraModel& camera, const float* pose);
    void fillUp(const graphics::ImagePyramid& pyramid);
    bool locateEntry(PatchTrackingInfo& entry, const graphics::ImagePyramid& pyramid);
    void refineIfEnough(float* pose);
    void validate(const ICameraModel& camera, const float* pose);
    void endPass(std::vector<LocatedPoint>& points);

    std::map<ReferenceKey, PatchTrackingInfo> patches;
    std::vector<std::vector<PatchTrackingInfo*>> levelQueues;
    int32_t numQueued;
    std::vector<LocatedPoint> locatedPoints;
    std::unique_ptr<PyramidScaleTable> scaleTable;
    PatchWarper warper;
    LocatorPoseOptimizer poseOptimizer;
    std::vector<LocatorPoseOptimizer::Point> m_gatherScratch;
    std::vector<std::vector<LocatedPointWithFlow>> m_flowLists;
    std::vector<ReferenceKey> m_exclusions;
};

std::unique_ptr<MultiPointLocator> createMultiPointLocator(const MultiPointLocator::Settings& settings);

}  // namespace tracking
}  // namespace trelvo

#endif
