#ifndef TRELVO_TESTS_SUPPORT_GROUNDTRUTHSLAMINITIALIZER_H
#define TRELVO_TESTS_SUPPORT_GROUNDTRUTHSLAMINITIALIZER_H

// A SLAM initializer for tests and benchmarks on the rendered scene
// (SlamSceneGenerator): at its first frame it returns one keyframe at the
// frame's known pose whose corners become map points at their ray-cast
// surface points, so the map starts in the scene's own world frame.

#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "Common/Images/ImagePyramid.h"
#include "Common/Types/Frame.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/Initialization/SlamInitializer.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace testsupport {

class GroundTruthSlamInitializer : public tracking::SlamInitializer
{
public:
    // pose: row-major world-to-camera pose of the frames given to initialize.
    GroundTruthSlamInitializer(const SlamSceneGenerator& scene, int count) : m_scene(scene), m_count(count) {}

    void setPose(const float* rowMajor16) { std::copy(rowMajor16, rowMajor16 + 16, m_pose); }
    int calls() const { return m_calls; }

    bool initialize(int32_t, Frame* frame, std::vector<tracking::InitialKeyframe>& keyframes,
                    std::vector<tracking::InitialMapPoint>& points) override
    {
        ++m_calls;
        graphics::Image* grey = frame ? frame->getGrayImage() : nullptr;
        if (!grey)
            return false;
        graphics::ImagePyramid pyramid(grey->getWidth(), grey->getHeight(), 4, 1.5f,
                                       graphics::ImagePyramid::BUILD_DOWNSCALE);
        pyramid.build(*grey);
        tracking::FeatureExtractor extractor(3, 0);
        extractor.setCamera(m_scene.camera());
        tracking::FeatureContainer<tracking::Feature2D> features(3, 2 * m_count);
        extractor.extractFeatures(*grey, features, 2 * m_count, 0, 0.1f, nullptr, false);

        tracking::InitialKeyframe keyframe;
        const Eigen::Matrix4f pose = Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(m_pose);
        Eigen::Map<Eigen::Matrix4f>(keyframe.pose) = pose;
        keyframe.image = tracking::InitialKeyframeImage::copyOf(*grey);
        keyframe.timestamp = frame->getCapturedImageTimestamp();
        for (int i = 0; i < features.size() && static_cast<int>(points.size()) < m_count; ++i) {
            const tracking::Feature2D& f = features[i];
            float world[3], depth;
            if (!m_scene.castRay(m_pose, f.x, f.y, world, &depth))
                continue;
            tracking::InitialMapPoint point{};
            std::copy(world, world + 3, point.position);
            point.id = static_cast<int32_t>(points.size());
            points.push_back(point);
            tracking::InitialObservation observation{};
            observation.position[0] = f.x;
            observation.position[1] = f.y;
            observation.level = f.level;
            observation.pointId = point.id;
            keyframe.observations.push_back(observation);
        }
        if (points.empty())
            return false;
        keyframes.push_back(keyframe);
        return true;
    }

private:
    const SlamSceneGenerator& m_scene;
    int m_count;
    float m_pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int m_calls = 0;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
