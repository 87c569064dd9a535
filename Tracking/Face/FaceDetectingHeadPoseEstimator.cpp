/*
 * Builds a 4x4 head pose from 2D face rectangles and writes it under id 1, so a later face
 * overwrites an earlier one. The faces come from the frame when both the frame and the constructor
 * flag ask for real-time detection, otherwise from the detector, whose absence is logged once. The
 * camera supplies the image size and the viewing rays, so poses stays empty until setCamera has
 * been called.
 */
#include "Tracking/Face/FaceDetectingHeadPoseEstimator.h"

#include <trelvo/Rotation.h>

#include "Common/Math/FloatArray.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"

namespace trelvo {
namespace tracking {
namespace face {

FaceDetectingHeadPoseEstimator::FaceDetectingHeadPoseEstimator(bool useRealTime)
    : FaceDetectingHeadPoseEstimator(useRealTime, std::unique_ptr<IFaceDetector>(createFaceDetector()))
{
}

FaceDetectingHeadPoseEstimator::FaceDetectingHeadPoseEstimator(bool useRealTime,
                                                               std::unique_ptr<IFaceDetector> faceDetector)
    : detector(std::move(faceDetector)),
      cameraSet(false),
      showDetectedFaces(false),
      useRealTimeFaceDetection(useRealTime),
      missingDetectorLogged(false)
{
}

FaceDetectingHeadPoseEstimator::~FaceDetectingHeadPoseEstimator() {}

void FaceDetectingHeadPoseEstimator::setCamera(const MobileCamera& c)
{
    camera = c;
    cameraSet = true;
}

void FaceDetectingHeadPoseEstimator::setShowDetectedFaces(bool show)
{
    showDetectedFaces = show;
}

void FaceDetectingHeadPoseEstimator::estimate(Frame* frame, HeadPoses& poses)
{
    poses.clear();
    if (!frame)
        return;

    std::vector<Face> faces;
    Vector4d colour;
    if (frame->realTimeFaceDetection && useRealTimeFaceDetection) {
        faces = frame->detectedFaces;
        colour = Vector4d(255, 0, 0, 255);
    } else {
        if (detector) {
            detector->detect(frame, faces);
        } else if (!missingDetectorLogged) {
            logError("No face detector is available: faces are only found when the camera delivers them");
            missingDetectorLogged = true;
        }
        colour = Vector4d(0, 0, 255, 255);
    }
    if (!cameraSet)
        return;

    const float W = static_cast<float>(camera.getWidth());
    const float H = static_cast<float>(camera.getHeight());
    for (const Face& face : faces) {
        if (showDetectedFaces)
            drawFace(face, W, H, colour, *frame);

        math::FMatrix& pose = poses[1];
        // A new map entry may have another shape; the identity and the rotation below need room
        // for sixteen values.
        if (pose.rows != 4 || pose.cols != 4)
            pose = math::FMatrix(4, 4);
        math::setIdentity(4, pose.data);

        // Without a rectangle there is no ray to follow: the pose keeps the identity rotation at z
        // -500, and the remaining faces are not looked at.
        if (!face.hasBounds) {
            pose(2, 3) = -500.0f;
            return;
        }

        const float pitch = face.hasPitchAngle ? face.pitchAngle : 0.0f;
        float roll = 0.0f;
        if (face.hasRollAngle) {
            roll = face.rollAngle;
        } else {
            switch (frame->screenRotation) {
            case 1: roll = 270.0f; break;
            case 2: roll = 180.0f; break;
            case 3: roll = 90.0f; break;
            default: roll = 0.0f; break;
            }
        }
        Rotation rotation;
        rotation.setFromEulerAngleDegrees(Vector3d(pitch, 0.0f, roll));
        rotation.getRotationMatrix4x4(pose.data);

        const Face::Bounds& b = face.bounds;
        const float u = (b.x + b.width / 2.0f) * W;
        // Face bounds are fractions with y down, while v counts upwards: y 0.1 and height 0.2 put
        // the centre at 0.2, so v is 0.8 * H.
        const float v = (1.0f - (b.y + b.height / 2.0f)) * H;
        float ray[3] = {0.0f, 0.0f, 0.0f};
        camera.imageToRay(ray, u, v);
        // A width of 0.25 gives 400 and a width of 0.5 gives 200. The position is written after
        // the rotation call, which is handed the whole matrix.
        const float scale = 100.0f / b.width;
        pose.data[3] = ray[0] * scale;
        pose.data[7] = ray[1] * scale;
        pose.data[11] = ray[2] * scale;
    }
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
