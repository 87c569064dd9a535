/*
 * Turns rendered views of a scene into keyframes with known geometry. A pose is rendered, features
 * are extracted from the image, and each feature is cast back onto the scene to find the 3D point
 * it shows. That point enters the graph, and its patch and descriptor go to the tracker. Poses are
 * column-major until they reach the scene, which takes them row by row.
 */
#include "tests/support/MapPointScene.h"

#include <cmath>

#include <Eigen/Geometry>

namespace trelvo {
namespace testsupport {

Eigen::Matrix4f mapPointPathPose(int i)
{
    const float centre[3] = {-115.f + 2.3f * i, -250.f, 650.f};
    const float target[3] = {centre[0], 0.f, 0.f};
    const float up[3] = {0.f, 1.f, 0.f};
    float rowMajor[16];
    lookAtPose(centre, target, up, rowMajor);
    Eigen::Matrix4f pose = Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(rowMajor);
    const float pi = static_cast<float>(M_PI);
    // One sine period of 8 degrees over the path: the steepest step is 8 * 2 * pi / 100, about 0.5
    // degree.
    const float pan = 8.f * std::sin(2.f * pi * i / kMapPointPathFrames) * pi / 180.f;
    Eigen::Matrix4f turn = Eigen::Matrix4f::Identity();
    turn.topLeftCorner<3, 3>() = Eigen::AngleAxisf(pan, Eigen::Vector3f::UnitY()).toRotationMatrix();
    // Multiplying from the left turns the view about the camera itself, so the camera centre stays
    // where lookAtPose put it.
    return turn * pose;
}

bool renderColumnMajor(SlamSceneGenerator& scene, const Eigen::Matrix4f& pose, graphics::Image& gray)
{
    const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> rowMajor = pose;
    return scene.render(rowMajor.data(), gray);
}

std::shared_ptr<graphics::ImagePyramid> slamPyramid(const graphics::const_Image& image)
{
    // The 1.5 here must equal the base of the level scale in addFeatureKeyframe, or patches land
    // on the wrong pixels.
    auto pyramid = std::make_shared<graphics::ImagePyramid>(image.getWidth(), image.getHeight(), 4, 1.5f,
                                                            graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid->build(image);
    return pyramid;
}

int addFeatureKeyframe(SlamSceneGenerator& scene, tracking::ObservationGraph& graph,
                       tracking::FeatureExtractor& extractor, tracking::Multi3dPointTracker& tracker,
                       const Eigen::Matrix4f& pose, int count)
{
    graphics::Image image;
    if (!renderColumnMajor(scene, pose, image))
        return 0;
    const MobileCamera camera = scene.camera();
    const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> rowMajor = pose;
    const auto pyramid = slamPyramid(image);
    // Twice the wanted number is requested, because features can still drop out at the ray cast,
    // the normalisation or the patch.
    tracking::FeatureContainer<tracking::Feature2D> features(extractor.getDescriptorType(), 2 * count);
    extractor.extractFeatures(image, features, 2 * count, 0, 0.1f, nullptr, false);
    const int frame = graph.addFrameWithPose(pose.data(), camera, 0.0);
    int added = 0;
    for (int i = 0; i < features.size() && added < count; ++i) {
        const tracking::Feature2D& f = features[i];
        float world[3], depth;
        if (!scene.castRay(rowMajor.data(), f.x, f.y, world, &depth))
            continue;
        float n[2];
        if (!camera.imageToNormalized(&f.x, &f.y, &n[0], &n[1]))
            continue;
        const int r = graph.addReference(world);
        const int o = graph.addObservation(frame, r, n, f.level);
        // Feature positions are in full-image pixels, patches in pixels of their level: at level
        // 2, x = 90 becomes 90 / 2.25 = 40.
        const float s = std::pow(1.5f, -static_cast<float>(f.level));
        if (!tracker.addPatch(o, pyramid, f.level, static_cast<int>(f.x * s + 0.5f), static_cast<int>(f.y * s + 0.5f),
                              8, 8)) {
            // A reference without a patch is taken out again and not counted.
            graph.removeReference(r);
            continue;
        }
        tracker.setReferenceDescriptor(r, f);
        ++added;
    }
    return added;
}

}  // namespace testsupport
}  // namespace trelvo
