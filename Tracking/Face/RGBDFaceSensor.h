#ifndef TRELVO_TRACKING_FACE_RGBDFACESENSOR_H
#define TRELVO_TRACKING_FACE_RGBDFACESENSOR_H

// Tracks a head with a depth camera (frames carrying an ECF_D16 image at
// scale 1). States: 0 estimates the head pose with the forest inside the
// largest detected face, 1 builds a head model on the compute device while
// following the head, 2 tracks an existing model by ICP. Commands:
// "startGeneratingModel", "startTrackingModel", "saveModel" (parameter
// "string": OBJ text; otherwise the path of a PLY file), "reset", "getState".
//
// Parameters: NoseTipTrainedDataPath (forest folder), ShowDebugVisualization
// (exactly "true"), BumpImageScale (model resolution, default 1).

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Face/IFaceDetector.h"
#include "Tracking/Face/IHeadPoseEstimator.h"
#include "Tracking/Face/IModelGenerator.h"
#include "Tracking/Framework/Sensor.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace trelvo {
namespace tracking {
namespace face {

class RGBDFaceSensor : public virtual Sensor {
public:
    RGBDFaceSensor();
    // With a detector of the caller's (null: none, no face is ever found).
    explicit RGBDFaceSensor(std::shared_ptr<IFaceDetector> detector);
    ~RGBDFaceSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    bool requiresGPUContext() override { return true; }

    int getState() const { return state; }
    IModelGenerator* getGenerator() const { return generator.get(); }
    bool getShowDebugVisualization() const { return showDebugVisualization; }

private:
    bool estimatePose(Frame* frame, math::FMatrix& pose);
    void toEstimation();
    // The generator dropped its engine after a device failure.
    bool generatorLost() const;

    std::shared_ptr<IFaceDetector> faceDetector;
    std::shared_ptr<IHeadPoseEstimator> estimator;
    std::shared_ptr<IModelGenerator> generator;
    std::atomic<int> state;
    MobileCamera camera;
    bool showDebugVisualization;
    bool generatorNeedsInit;
    bool trackerNeedsInit;
    std::mutex mutex;
};

// Draws the pose's axes (origin plus length times the orthonormalised
// rotation columns) in red, green and blue into the frame's visualisation.
void drawPoseAxes(const math::FMatrix& pose, float length, const MobileCamera& camera, Frame& frame);

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
