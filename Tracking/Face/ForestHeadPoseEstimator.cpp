/*
 * Runs the regression forest on a frame's depth image and turns its centre and angles into a 4 x 4
 * pose. estimate refills the member depthFrame before the forest reads it, so one estimator must
 * not serve two calls at once. The factories return either an estimator with a loaded forest or an
 * empty pointer, which the caller has to test.
 */
#include "Tracking/Face/ForestHeadPoseEstimator.h"

#include <trelvo/Rotation.h>

#include "Common/Types/Frame.h"

namespace trelvo {
namespace tracking {
namespace face {

namespace {

const float DEGREES_TO_RADIANS = 0.01745329238474369f;

}  // namespace

const Path DEFAULT_FOREST_PARAMETERS_PATH =
    Path::fromUTF8Format("../FaceTrackingTrainingData/zup_db_seq_1_26_2p3n/train_param_01.par");

ForestHeadPoseEstimator::ForestHeadPoseEstimator(std::shared_ptr<MeanShift> m,
                                                 std::shared_ptr<ClassificationRegressionForest> f)
    : meanShift(std::move(m)), forest(std::move(f))
{
}

ForestHeadPoseEstimator::~ForestHeadPoseEstimator() {}

void ForestHeadPoseEstimator::estimate(const Face::Bounds& face, Frame* frame, HeadPoses& poses)
{
    if (!frame || !meanShift || !forest)
        return;
    const graphics::Image* image = frame->getConvertedImage(common::ECF_D16, 1);
    if (!image || image->getColorFormat() != common::ECF_D16)
        return;
    if (!depthFrame.update(*image, 1500.0f))
        return;

    float centre[3] = {0.0f, 0.0f, 0.0f};
    float angles[3] = {0.0f, 0.0f, 0.0f};
    const float confidence = forest->estimate(face, depthFrame, *meanShift, centre, angles);
    poses.clear();
    // Written as a negated comparison so that a NaN confidence is rejected too.
    if (!(confidence > 0.0f))
        return;

    // The forest's y and z axes point the other way. Reversing both leaves the angle about x as it
    // is and negates the angles about y and z.
    Rotation rotation;
    rotation.setFromEulerAngleRadians(Vector3d(angles[0] * DEGREES_TO_RADIANS, -angles[1] * DEGREES_TO_RADIANS,
                                               -angles[2] * DEGREES_TO_RADIANS));
    float r[9];
    rotation.getRotationMatrix(r);
    math::FMatrix pose(4, 4);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            pose(row, col) = r[row * 3 + col];
    }
    // The same reversal for the position: a centre of (10, 20, 800) becomes (10, -20, -800).
    pose(0, 3) = centre[0];
    pose(1, 3) = -centre[1];
    pose(2, 3) = -centre[2];
    pose(3, 3) = 1.0f;
    poses[1] = pose;
}

MeanShiftParameters forestMeanShiftParameters()
{
    MeanShiftParameters p;
    p.maxIterations = 25;
    p.clusterCount = 5;
    p.bandwidth = 50.0f;
    p.mergeDistance = 5.0f;
    p.convergenceDistance = 5.0f;
    return p;
}

std::shared_ptr<IHeadPoseEstimator> createForestHeadPoseEstimator(const Path& folder)
{
    try {
        std::shared_ptr<MeanShift> meanShift = std::make_shared<MeanShift>(forestMeanShiftParameters());
        std::shared_ptr<ClassificationRegressionForest> forest = std::make_shared<ClassificationRegressionForest>();
        if (!forest->load(folder))
            return std::shared_ptr<IHeadPoseEstimator>();
        return std::make_shared<ForestHeadPoseEstimator>(meanShift, forest);
    } catch (const std::bad_alloc&) {
        return std::shared_ptr<IHeadPoseEstimator>();
    }
}

const Path& getDefaultForestFolder()
{
    // Worked out once, on the first call, which must come after DEFAULT_FOREST_PARAMETERS_PATH was
    // constructed.
    static const Path folder = [] {
        Path base;
        DEFAULT_FOREST_PARAMETERS_PATH.getBasePath(base);
        return base;
    }();
    return folder;
}

std::shared_ptr<IHeadPoseEstimator> createDefaultForestHeadPoseEstimator()
{
    return createForestHeadPoseEstimator(getDefaultForestFolder());
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
