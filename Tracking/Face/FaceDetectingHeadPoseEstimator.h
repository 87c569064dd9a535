#ifndef TRELVO_TRACKING_FACE_FACEDETECTINGHEADPOSEESTIMATOR_H
#define TRELVO_TRACKING_FACE_FACEDETECTINGHEADPOSEESTIMATOR_H

// Head pose from a 2D face record: rotation from the face's pitch and roll
// (roll from the screen rotation when the face has none), position along the
// viewing ray through the face centre at a distance inversely proportional to
// the face width. The faces come with the frame (real-time detection by the
// capture side) or from the platform detector.

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Face/IFaceDetector.h"
#include "Tracking/Face/IHeadPoseEstimator.h"

#include <memory>

namespace trelvo {
namespace tracking {
namespace face {

class FaceDetectingHeadPoseEstimator : public IHeadPoseEstimator {
public:
    // Creates the platform detector.
    explicit FaceDetectingHeadPoseEstimator(bool useRealTimeFaceDetection);
    // Takes the given detector (may be null: no faces unless the frame brings them).
    FaceDetectingHeadPoseEstimator(bool useRealTimeFaceDetection, std::unique_ptr<IFaceDetector> detector);
    ~FaceDetectingHeadPoseEstimator() override;

    using IHeadPoseEstimator::estimate;
    // Writes at most id 1: the pose of the last face (nothing before setCamera).
    void estimate(Frame* frame, HeadPoses& poses) override;
    void setCamera(const MobileCamera& camera) override;
    void setShowDetectedFaces(bool show) override;

    bool usesRealTimeFaceDetection() const { return useRealTimeFaceDetection; }
    bool showsDetectedFaces() const { return showDetectedFaces; }

private:
    std::unique_ptr<IFaceDetector> detector;
    MobileCamera camera;
    bool cameraSet;
    bool showDetectedFaces;
    bool useRealTimeFaceDetection;
    bool missingDetectorLogged;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
