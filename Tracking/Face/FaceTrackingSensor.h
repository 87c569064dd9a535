#ifndef TRELVO_TRACKING_FACE_FACETRACKINGSENSOR_H
#define TRELVO_TRACKING_FACE_FACETRACKINGSENSOR_H

// Places coordinate system 1 on a face in the plain camera image, from the
// faces the capture side delivers with the frame or from the face detector.
//
// Parameters: UseRealTimeFaceDetection (faces of the frame are used unless
// the text is exactly "false") and ShowDetectedFaces (faces are drawn only
// for exactly "true").

#include "Tracking/Face/IHeadPoseEstimator.h"
#include "Tracking/Framework/Sensor.h"

#include <memory>

namespace trelvo {
namespace tracking {
namespace face {

class FaceTrackingSensor : public virtual Sensor {
public:
    FaceTrackingSensor();
    ~FaceTrackingSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    bool requiresGPUContext() override { return false; }

    // Null until the configuration was read.
    IHeadPoseEstimator* getEstimator() const { return estimator.get(); }

private:
    std::shared_ptr<IHeadPoseEstimator> estimator;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
