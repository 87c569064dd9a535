/*
 * Chooses keyframes in two stages, a frame counter and then a comparison of the pose with the
 * listed keyframes. KeyframeSelector hands the current median depths to the pose manager before it
 * asks the decider, which runs the geometric test only once the frame gap has passed. The counter
 * advances on each call, so it measures frames only if isKeyframe is called once per frame.
 */
#include "Tracking/SLAM/Mapping/KeyframeSelector.h"

#include <cmath>

#include "Tracking/SLAM/Map/SLAMRawMap.h"

namespace trelvo {
namespace tracking {

namespace {

// Solves R c + t = 0 for the centre c; the transpose serves as the inverse because R is a
// rotation.
Eigen::Vector3d cameraCentre(const Eigen::Matrix3d& r, const Eigen::Vector3d& t) { return -(r.transpose() * t); }

}  // namespace

bool BaselineFramePoseManager::isFarEnough(const Eigen::Matrix4f& pose, const std::vector<FrameID>& ids,
                                           const ObservationGraph& graph)
{
    if (ids.empty())
        return true;
    const Eigen::Matrix4d p = pose.cast<double>();
    const Eigen::Vector3d c = cameraCentre(p.topLeftCorner<3, 3>(), p.block<3, 1>(0, 3));
    // Row 2 of the rotation is the camera's z axis in world coordinates. Whether the camera looks
    // along +z or -z does not change the dot product, as both axes would flip.
    const Eigen::Vector3d axis = p.block<1, 3>(2, 0).transpose();
    for (const FrameID& id : ids) {
        const int f = graph.findFrameIndex(id);
        if (f == -1)
            continue;
        const ObservationGraph::Pose& q = graph.getFramePose(f);
        const double u = axis.dot(q.block<1, 3>(2, 0).transpose());
        if (u < cosMaxViewAngle)
            continue;
        // A depth missing from the list handed in is computed here and kept until
        // setKeyframeDepths replaces the map.
        auto it = keyframeDepths.find(f);
        if (it == keyframeDepths.end())
            it = keyframeDepths.emplace(f, computeMedianDepth(graph, f)).first;
        const float depth = it->second;
        const Eigen::Vector3d k = cameraCentre(q.topLeftCorner<3, 3>(), q.block<3, 1>(0, 3));
        const double d2 = (c - k).squaredNorm();
        // Both sides are squares: with a factor of 0.01 and a depth of 5 the limit is 0.25, so a
        // keyframe nearer than 0.5 blocks the pose.
        if (static_cast<double>(baselineFactor * depth * depth) > d2)
            return false;
    }
    return true;
}

FrameGapKeyframeDecider::FrameGapKeyframeDecider(unsigned int minFrameGap,
                                                 std::unique_ptr<InterfaceFramePoseManager> poseManager)
    : m_minFrameGap(minFrameGap), m_framesSinceKeyframe(0), m_poseManager(std::move(poseManager))
{
}

bool FrameGapKeyframeDecider::isKeyframe(const ObservationGraph& graph, const std::vector<FrameID>& ids,
                                         const Eigen::Matrix4f& pose)
{
    const unsigned int c = m_framesSinceKeyframe;
    m_framesSinceKeyframe = c + 1;
    // With a gap of 20, the 20 calls after a keyframe see 0 to 19 and fail; the next sees 20 and
    // goes on. A pose rejected below does not reset the count, so the following frame is tested at
    // once.
    if (c < m_minFrameGap)
        return false;
    if (!m_poseManager->isFarEnough(pose, ids, graph))
        return false;
    m_framesSinceKeyframe = 0;
    return true;
}

DefaultKeyframeDecider::DefaultKeyframeDecider(float viewAngleRadians)
    : FrameGapKeyframeDecider(20, std::make_unique<BaselineFramePoseManager>())
{
    m_poseManager->cosMaxViewAngle = std::cos(static_cast<double>(viewAngleRadians));
    m_poseManager->baselineFactor = 0.01f;
}

KeyframeSelector::KeyframeSelector(std::unique_ptr<DefaultKeyframeDecider> decider,
                                   std::unique_ptr<MedianSceneDepthRecomputer> depthRecomputer)
    : m_decider(std::move(decider)), m_depthRecomputer(std::move(depthRecomputer))
{
}

bool KeyframeSelector::isKeyframe(const ObservationGraph& graph, const std::vector<FrameID>& ids,
                                  const Eigen::Matrix4f& pose)
{
    m_decider->poseManager().setKeyframeDepths(m_depthRecomputer->currentDepths());
    return m_decider->isKeyframe(graph, ids, pose);
}

std::unique_ptr<KeyframeSelector> createKeyframeSelector(SLAMRawMap& trackingMap, const Mapper*)
{
    return std::make_unique<KeyframeSelector>(std::make_unique<DefaultKeyframeDecider>(0.5235988f),
                                              std::make_unique<CachedMedianSceneDepthRecomputer>(trackingMap.graph()));
}

}  // namespace tracking
}  // namespace trelvo
