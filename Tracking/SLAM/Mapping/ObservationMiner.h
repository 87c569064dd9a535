#ifndef TRELVO_TRACKING_SLAM_OBSERVATIONMINER_H
#define TRELVO_TRACKING_SLAM_OBSERVATIONMINER_H

// Finds existing references of the mapper's map again in its keyframes and
// adds those sightings as new observations (it never creates references).
// A multi-point locator keeps a patch of every reference; the miner learns of
// added and removed references as a listener of the mapper's map, queues
// them, and hands them to the locator at the next flush, so that a reference
// that came and went in between never reaches it.
//
// Locks: locatorMutex before the graph's write lock (taken per observation);
// pendingMutex alone, except in referenceAdded, where the graph's read lock
// is taken first. requestCancel may come from any thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/Camera/CameraModel.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/SLAM/Mapping/MapperCollaborators.h"
#include "Tracking/SLAM/PointTracking/MultiPointLocator.h"

namespace trelvo {
namespace tracking {

class ObservationMiner : public IMapExtensionWorker
{
public:
    struct AddedPatch {
        int32_t observation;
        ObservationGraph::Reference reference;
        // The keyframe pyramid the patch is cut from; or, for a bare level
        // handed in, an owned copy of it.
        std::shared_ptr<const graphics::ImagePyramid> pyramid;
        std::shared_ptr<const graphics::Image> levelCopy;
        int32_t level;
        int32_t position[2];
        int32_t size[2];
    };
    using RemovedReference = ObservationGraph::Reference;

    ObservationMiner();
    ~ObservationMiner() override;

    ObservationMiner(const ObservationMiner&) = delete;
    ObservationMiner& operator=(const ObservationMiner&) = delete;

    // --- Map listener -----------------------------------------------------------
    void referenceAdded(int observation, const graphics::const_Image& level, int levelIndex, int x, int y,
                        int patchWidth, int patchHeight) override;
    void referenceAddedWithPyramid(int observation, const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                   int levelIndex, int x, int y, int patchWidth, int patchHeight) override;
    void referenceRemoved(const ObservationGraph::Reference& reference) override;

    // --- Mapper side --------------------------------------------------------------
    void setMap(const SharedObservationGraph& graph) override;
    void setCameraModel(const ICameraModel& model) override;
    void cancel() override { requestCancel(); }
    void clearCancel() override { m_cancelRequested = false; }
    void clearPending() override;
    void addKeyframe(SLAMRawMap& map, int frameIndex, const std::shared_ptr<graphics::ImagePyramid>& pyramid) override
    {
        mineKeyframe(map, frameIndex, pyramid);
    }
    void extend(SLAMRawMap& map) override { mineAllKeyframes(map); }

    void requestCancel() { m_cancelRequested = true; }
    bool isCancelRequested() const { return m_cancelRequested; }

    // Hands the queued additions and removals to the locator.
    void flushPending();
    void mineKeyframe(SLAMRawMap& map, int frameIndex, const std::shared_ptr<graphics::ImagePyramid>& pyramid);
    int32_t mineAllKeyframes(SLAMRawMap& map);

    bool isValidFrame(const ObservationGraph& graph, int frameIndex) const;

    // The locator (its patch cache follows the flushed map changes).
    const MultiPointLocator& locator() const { return *m_locator; }
    size_t pendingAdditions() const;
    size_t pendingRemovals() const;

private:
    using LocatedPoints = std::vector<MultiPointLocator::LocatedPoint>;

    void queue(AddedPatch patch);
    void locateInKeyframe(int frameIndex, const graphics::ImagePyramid& pyramid, LocatedPoints& results);
    // false when the frame is gone (the loop ends) or a cancel stopped it.
    bool addObservations(SLAMRawMap& map, int frameIndex, const LocatedPoints& results);
    bool addObservation(SLAMRawMap& map, int frameIndex, const MobileCamera& camera,
                        const MultiPointLocator::LocatedPoint& point, bool& frameGone);

    mutable std::mutex m_pendingMutex;
    std::vector<AddedPatch> m_addedPatches;
    std::vector<RemovedReference> m_removedReferences;
    std::mutex m_locatorMutex;
    std::unique_ptr<MultiPointLocator> m_locator;
    std::atomic<bool> m_cancelRequested;
    std::unique_ptr<ICameraModel> m_cameraModel;
    const SharedObservationGraph* m_map;
    // Copies of bare level pictures the locator's patches point into.
    std::map<ObservationGraph::Reference, std::shared_ptr<const graphics::Image>> m_retainedLevels;
};

}  // namespace tracking
}  // namespace trelvo

#endif
