#ifndef TRELVO_TRACKING_SLAM_REFINEDOBSERVATIONGRAPH_H
#define TRELVO_TRACKING_SLAM_REFINEDOBSERVATIONGRAPH_H

// The keyframe graph behind map refinement and learning of a loaded 3D
// feature map. Tracked frames come in as keyframes and stay only when they
// are novel; the map's features become fixed references; untracked 2D
// features of the keyframes are followed as disabled candidate references
// and become new map features once their viewing rays span a wide enough
// angle and meet in one point. A background worker refines every keyframe
// pose and enabled reference by bundle adjustment, and refined positions
// flow back into the feature map.
//
// Every operation runs on the tracking thread with mapMutex() held; the
// worker takes the same mutex only to exchange data with its private copy.

#include <set>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/System/Mutex.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/UniqueID.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Mapping/BAThread.h"
#include "Tracking/SLAM/Map/SignedDescriptor.h"
#include "Tracking/SLAM/PointTracking/TrackedCorrespondence.h"

namespace trelvo {
namespace tracking {

class RefinedObservationGraph : public ObservationGraph
{
public:
    using FeatureMap = UniqueFeatureContainer<Feature3D>;
    using FeatureID = UniqueID<UNIQUE_ID_MAP_FEATURE>;
    using TrackedPointID = UniqueID<UNIQUE_ID_TRACKED_POINT>;

    // Pyramid levels with their own ray-error threshold; deeper levels use
    // the last one.
    static constexpr int kLevelCount = 4;

    RefinedObservationGraph();
    // Stops the worker after its current cycle. The caller must not hold
    // mapMutex(): the cycle takes it to finish.
    ~RefinedObservationGraph() override;

    common::Mutex& mapMutex() { return m_mapMutex; }
    BAThread& worker() { return m_worker; }

    // Minimum angle (degrees) the rays of a reference must span for the
    // worker to move it. Triangulation keeps its own 6 degree minimum.
    void setTriangulationAngle(float degrees);
    // The camera that normalises pixel positions.
    void setCamera(const MobileCamera& camera);

    // Adds the frame (16 floats, column-major world-to-camera) as the newest
    // keyframe; the first one ever added becomes the first keyframe.
    int addKeyframe(const float* pose, const MobileCamera& camera, double timestamp);

    // Enters every feature of the map that has no reference yet as a fixed
    // reference, records the frame's correspondences as observations (a
    // finer level replaces a coarser one) and keeps the frame when it is one
    // of the first two keyframes or novel. A frame that is not kept is
    // removed again. True when the frame stays.
    bool extendWithFrame(int frame, const std::vector<TrackedCorrespondence>& correspondences,
                         const FeatureMap& featureMap);

    // False when more than half of the frame's observations of enabled
    // references are seen within 3 degrees by one single other keyframe.
    bool isFrameNovel(int frame);

    // Follows the frame's untracked features: an unknown tracked point
    // becomes a new candidate with a copy of its descriptor, a known one gets
    // the new observation. Candidates the frame does not see are removed.
    // ids and features run parallel.
    void trackCandidateReferences(int frame, const std::vector<TrackedPointID>& ids,
                                  const FeatureContainer<Feature2D>& features);

    // Turns candidates seen by at least four rays spanning more than 6
    // degrees into map features when the rays meet the intersection closely
    // enough for the pyramid level; candidates whose rays miss are removed.
    // Each new feature also gets a correspondence (weight 0.01).
    void triangulateNewReferences(FeatureMap& featureMap, std::vector<TrackedCorrespondence>& correspondences);

    // Starts the worker once the graph holds five frames. Always true.
    bool startRefinementWhenReady();

    // Copies the positions of the enabled references into their features.
    void updateFeaturePositions(FeatureMap& featureMap);

    // --- Reading (under mapMutex()) -----------------------------------------
    int firstKeyframeIndex() const { return m_firstKeyframeIndex; }
    const std::vector<int>& keyframes() const { return m_keyframes; }
    const std::set<int>& fixedReferences() const { return m_fixedReferences; }
    const FeatureID& mapFeatureId(int reference) const { return m_mapFeatureId[reference]; }
    const TrackedPointID& trackedPointId(int reference) const { return m_trackedPointId[reference]; }
    const SignedDescriptor& descriptor(int reference) const { return m_descriptors[reference]; }
    // Cosine of the largest mean ray error accepted at the level.
    float levelErrorCos(int level) const;

private:
    bool normalize(float u, float v, Measurement& out) const;

    common::Mutex m_mapMutex;
    BAThread m_worker;
    BipartiteGraph::RedNodeMap<FeatureID> m_mapFeatureId;
    BipartiteGraph::RedNodeMap<TrackedPointID> m_trackedPointId;
    int m_firstKeyframeIndex;
    BipartiteGraph::RedNodeMap<SignedDescriptor> m_descriptors;
    std::vector<int> m_keyframes;
    MobileCamera m_camera;
    std::set<int> m_fixedReferences;
    float m_minTriangulationCos;
    float m_levelErrorCos[kLevelCount];
};

}  // namespace tracking
}  // namespace trelvo

#endif
