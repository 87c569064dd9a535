#ifndef TRELVO_TRACKING_SLAM_KEYFRAMESELECTOR_H
#define TRELVO_TRACKING_SLAM_KEYFRAMESELECTOR_H

// Decides once per tracked frame whether the current camera pose becomes a
// new keyframe: at least 20 frames since the last keyframe, and no existing
// keyframe looking in nearly the same direction (within 30 degrees) whose
// centre lies within 10 percent of its median scene depth of the camera.
//
// Poses are 4x4 float world-to-camera matrices (column-major). Everything
// runs on the processing thread and reads the tracking map's graph without
// its lock (only that thread writes it).

#include <map>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/MedianSceneDepth.h"

namespace trelvo {
namespace tracking {

class Mapper;
class SLAMRawMap;

class KeyframeDecider
{
public:
    virtual ~KeyframeDecider() = default;
    // ids: the map's keyframes in time order.
    virtual bool isKeyframe(const ObservationGraph& graph, const std::vector<FrameID>& ids,
                            const Eigen::Matrix4f& pose) = 0;
    virtual void invalidate() = 0;
};

class InterfaceFramePoseManager
{
public:
    virtual ~InterfaceFramePoseManager() = default;
    virtual bool isFarEnough(const Eigen::Matrix4f& pose, const std::vector<FrameID>& ids,
                             const ObservationGraph& graph) = 0;

    void setKeyframeDepths(const std::map<int, float>& depths) { keyframeDepths = depths; }
    float computeMedianDepth(const ObservationGraph& graph, int frame)
    {
        return tracking::computeMedianDepth(graph, frame, depthScratch);
    }

    double cosMaxViewAngle = 0.8660254;
    float baselineFactor = 0.1f;
    std::vector<float> depthScratch;
    std::map<int, float> keyframeDepths;
};

class BaselineFramePoseManager : public InterfaceFramePoseManager
{
public:
    bool isFarEnough(const Eigen::Matrix4f& pose, const std::vector<FrameID>& ids,
                     const ObservationGraph& graph) override;
};

class FrameGapKeyframeDecider : public KeyframeDecider
{
public:
    FrameGapKeyframeDecider(unsigned int minFrameGap, std::unique_ptr<InterfaceFramePoseManager> poseManager);
    bool isKeyframe(const ObservationGraph& graph, const std::vector<FrameID>& ids,
                    const Eigen::Matrix4f& pose) override;
    void invalidate() override {}

    InterfaceFramePoseManager& poseManager() { return *m_poseManager; }

protected:
    unsigned int m_minFrameGap;
    unsigned int m_framesSinceKeyframe;
    std::unique_ptr<InterfaceFramePoseManager> m_poseManager;
};

class DefaultKeyframeDecider : public FrameGapKeyframeDecider
{
public:
    explicit DefaultKeyframeDecider(float viewAngleRadians);
};

class KeyframeSelector : public KeyframeDecider
{
public:
    KeyframeSelector(std::unique_ptr<DefaultKeyframeDecider> decider,
                     std::unique_ptr<MedianSceneDepthRecomputer> depthRecomputer);
    bool isKeyframe(const ObservationGraph& graph, const std::vector<FrameID>& ids,
                    const Eigen::Matrix4f& pose) override;
    void invalidate() override { m_depthRecomputer->invalidate(); }

    MedianSceneDepthRecomputer& depthRecomputer() { return *m_depthRecomputer; }

private:
    std::unique_ptr<DefaultKeyframeDecider> m_decider;
    std::unique_ptr<MedianSceneDepthRecomputer> m_depthRecomputer;
};

// The selector of a SLAM target over its tracking map (30 degrees; median
// depths cached between frames). The mapper is not used.
std::unique_ptr<KeyframeSelector> createKeyframeSelector(SLAMRawMap& trackingMap, const Mapper* mapper);

}  // namespace tracking
}  // namespace trelvo

#endif
