#ifndef TRELVO_TRACKING_SLAM_SLAMRAWMAP_H
#define TRELVO_TRACKING_SLAM_SLAMRAWMAP_H

// The map of one SLAM coordinate system: an observation graph of keyframes
// and 3D points, the keyframe pictures as pyramids, a depth value per
// observation, the keyframe identifiers ordered by time, and a synchronizer
// that records the changes of another map (the source) so that synchronize()
// can pull them in.
//
// A SLAM target holds two such maps, each the other's source: the tracking
// map (grown by the processing thread) and the mapper map (refined by the
// mapper thread). Locks: the graph's reader-writer lock, then the keyframe
// mutex. Where both maps' graph locks are held, the tracking map's is taken
// first.

#include <memory>
#include <mutex>
#include <vector>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/MapChanges.h"
#include "Tracking/SLAM/Map/MapSynchronizer.h"
#include "Tracking/SLAM/Map/SharedObservationGraph.h"

namespace trelvo {

class Frame;

namespace tracking {

class SLAMRawMap
{
public:
    // Which of a target's two maps this is; it fixes the lock order.
    enum Role { TRACKING_MAP = 0, MAPPER_MAP = 1 };

    struct KeyframeRecord {
        FrameID id;
        // Null when the picture is unknown; shared between the two maps.
        std::shared_ptr<graphics::ImagePyramid> pyramid;
    };

    // A point of the current frame matched to a map reference.
    struct LocatedPoint {
        float x;
        float y;
        int level;
        ObservationGraph::Reference reference;
    };

    // Told about the references that synchronize() brought in or took out,
    // and (by the mapper) about references it removed. Called without any
    // map lock held; a removed reference's index is the one it had here.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // observation: the reference's newest observation in this map; level:
        // the picture of its keyframe at the observation's level; position:
        // the observed pixel in that level; (patchWidth, patchHeight): 8 x 8.
        virtual void referenceAdded(int observation, const graphics::const_Image& level, int levelIndex,
                                    int x, int y, int patchWidth, int patchHeight) = 0;
        virtual void referenceRemoved(const ObservationGraph::Reference& reference) = 0;
        // The same with the keyframe's whole pyramid, which a listener that
        // keeps the pixels holds on to; by default the level's picture goes
        // to referenceAdded.
        virtual void referenceAddedWithPyramid(int observation,
                                               const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                               int levelIndex, int x, int y, int patchWidth, int patchHeight)
        {
            if (const graphics::const_Image* level = pyramid ? pyramid->getLevel(levelIndex) : nullptr)
                referenceAdded(observation, *level, levelIndex, x, y, patchWidth, patchHeight);
        }
    };

    using DepthMap = ObservationGraph::ObservationMap<double>;

    explicit SLAMRawMap(Role role = TRACKING_MAP);
    ~SLAMRawMap();

    SLAMRawMap(const SLAMRawMap&) = delete;
    SLAMRawMap& operator=(const SLAMRawMap&) = delete;

    Role role() const { return m_role; }

    SharedObservationGraph::ReadHandle lockForReading() const { return m_graphLock.lockForReading(); }
    SharedObservationGraph::WriteHandle lockForWriting() const { return m_graphLock.lockForWriting(); }
    const SharedObservationGraph& sharedGraph() const { return m_graphLock; }
    // The graph without its lock: for the thread that owns this map.
    ObservationGraph& graph() { return m_graph; }
    const ObservationGraph& graph() const { return m_graph; }

    void setSynchronizationSource(SLAMRawMap* other);
    SLAMRawMap* synchronizationSource() const { return m_source; }
    MapSynchronizer& synchronizer() { return m_synchronizer; }
    // Pulls in the changes recorded in the source since the last call.
    void synchronize();
    const MapChanges& lastChanges() const { return m_lastChanges; }

    // Empties the graph, the records and the ordered list; queued commands,
    // listeners and lastChanges stay.
    void clear();

    // Attaches a picture (4 levels, scale 1.5) to the keyframe.
    void addKeyframeImage(const FrameID& id, const graphics::const_Image& picture);
    // Adds a keyframe with the located points' observations and their depth.
    // pose: world to camera, column-major.
    void addCameraPoseAndLocated3dPointsToGraph(const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                                const Eigen::Matrix4f& pose, double timestamp,
                                                const std::vector<LocatedPoint>& points, const MobileCamera& camera,
                                                const Frame* frame);

    // The pyramid of the first record with the identifier, or null.
    std::shared_ptr<graphics::ImagePyramid> findKeyframe(const FrameID& id) const;
    int getNumKeyframes();
    FrameID getFirstKeyframeID();
    FrameID getLastKeyframeID();
    Eigen::Matrix4f getLastKeyframePose();
    std::vector<FrameID> getKeyframeIDs();
    std::vector<KeyframeRecord> getKeyframeRecords() const;
    // Replaces the records (a loaded map's pictures) and orders the list anew.
    // Takes the graph's read lock: call without holding it.
    void setKeyframeRecords(std::vector<KeyframeRecord> records);

    // The observation's pixel in its keyframe's camera image.
    bool getObservationImagePosition(int observation, float out[2]) const;
    // That pixel in the observation's pyramid level, rounded.
    bool getObservationInKeyframeImage(int observation, int out[2]) const;

    // Per observation: the filtered depth-image value, 0 without one.
    DepthMap& observationDepth() { return *m_observationDepth; }
    const DepthMap& observationDepth() const { return *m_observationDepth; }
    std::shared_ptr<DepthMap> observationDepthMap() const { return m_observationDepth; }

    // The keyframe mutex: guards the records and the ordered list.
    std::mutex& keyframeMutex() const { return m_keyframeMutex; }

    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }

private:
    bool isKeyframeListCurrent() const;
    void rebuildKeyframeList();
    void makeKeyframeListCurrent();
    std::shared_ptr<graphics::ImagePyramid> findKeyframeLocked(const FrameID& id) const;
    // The part of synchronize() done under both graph locks; collects the
    // listener calls, which run after the locks are released.
    struct PendingPatch;
    void applySourceChanges(std::vector<PendingPatch>& patches, std::vector<ObservationGraph::Reference>& removed);

    Role m_role;
    SLAMRawMap* m_source;
    MapChanges m_lastChanges;
    ObservationGraph m_graph;
    SharedObservationGraph m_graphLock;
    std::vector<KeyframeRecord> m_keyframes;
    mutable std::mutex m_keyframeMutex;
    std::vector<FrameID> m_orderedKeyframeIds;
    std::shared_ptr<DepthMap> m_observationDepth;
    MapSynchronizer m_synchronizer;
    std::vector<Listener*> m_listeners;
};

using IMapListener = SLAMRawMap::Listener;

}  // namespace tracking
}  // namespace trelvo

#endif
