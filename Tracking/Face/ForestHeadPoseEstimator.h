#ifndef TRELVO_TRACKING_FACE_FORESTHEADPOSEESTIMATOR_H
#define TRELVO_TRACKING_FACE_FORESTHEADPOSEESTIMATOR_H

// Head pose from the 16-bit depth image of a frame (ECF_D16 at scale 1)
// inside a face rectangle, by the regression forest and mean shift of its
// votes. The pose of coordinate system 1 is in the camera frame (x right,
// y up, looking along -z) in depth units (millimetres).

#include "Tracking/Face/ClassificationRegressionForest.h"
#include "Tracking/Face/DepthFrame.h"
#include "Tracking/Face/IHeadPoseEstimator.h"
#include "Tracking/Face/MeanShift.h"

#include <trelvo/Path.h>

#include <memory>

namespace trelvo {
namespace tracking {
namespace face {

class ForestHeadPoseEstimator : public IHeadPoseEstimator {
public:
    ForestHeadPoseEstimator(std::shared_ptr<MeanShift> meanShift, std::shared_ptr<ClassificationRegressionForest> forest);
    ~ForestHeadPoseEstimator() override;

    using IHeadPoseEstimator::estimate;
    // A frame without its depth image leaves poses as they are; otherwise
    // poses is cleared and gets id 1 when the forest is confident.
    void estimate(const Face::Bounds& face, Frame* frame, HeadPoses& poses) override;

    ClassificationRegressionForest& getForest() { return *forest; }
    const DepthFrame& getDepthFrame() const { return depthFrame; }

private:
    std::shared_ptr<MeanShift> meanShift;
    std::shared_ptr<ClassificationRegressionForest> forest;
    DepthFrame depthFrame;
};

// The mean-shift parameters of the estimator: 25 iterations, 5 clusters,
// bandwidth 50, merge and convergence distance 5.
MeanShiftParameters forestMeanShiftParameters();

// An estimator with the forest of the folder (train_params.par and the tree
// files); empty when the forest does not load.
std::shared_ptr<IHeadPoseEstimator> createForestHeadPoseEstimator(const Path& folder);
// The built-in parameter file location, relative to the working folder; the
// default forest is read from its folder part.
extern const Path DEFAULT_FOREST_PARAMETERS_PATH;
// The same for the default folder, "../FaceTrackingTrainingData/zup_db_seq_1_26_2p3n/"
// relative to the working folder.
std::shared_ptr<IHeadPoseEstimator> createDefaultForestHeadPoseEstimator();
const Path& getDefaultForestFolder();

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
