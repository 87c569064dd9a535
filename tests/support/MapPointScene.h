#ifndef TRELVO_TESTS_SUPPORT_MAPPOINTSCENE_H
#define TRELVO_TESTS_SUPPORT_MAPPOINTSCENE_H

// A SLAM map of the engine-rendered scene (SlamSceneGenerator) for the map
// point tracking tests and benchmarks: keyframes whose features become
// references at their ray-cast surface points, each with its keyframe patch
// and descriptor handed to a map point tracker; and a camera path of 100
// frames that moves about 2 pixels and pans at most 0.5 degree per frame.

#include <memory>
#include <vector>

#include <Eigen/Core>

#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/PointTracking/Multi3dPointTracker.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace testsupport {

constexpr int kMapPointPathFrames = 100;

// Column-major world-to-camera pose of path frame i.
Eigen::Matrix4f mapPointPathPose(int frame);

// Renders the scene with a column-major pose.
bool renderColumnMajor(SlamSceneGenerator& scene, const Eigen::Matrix4f& pose, graphics::Image& gray);

std::shared_ptr<graphics::ImagePyramid> slamPyramid(const graphics::const_Image& image);

// Adds a keyframe at the pose with up to count references from its features
// (observation, patch and descriptor each); returns the references added.
int addFeatureKeyframe(SlamSceneGenerator& scene, tracking::ObservationGraph& graph, tracking::FeatureExtractor& extractor,
                       tracking::Multi3dPointTracker& tracker, const Eigen::Matrix4f& pose, int count);

}  // namespace testsupport
}  // namespace trelvo

#endif
