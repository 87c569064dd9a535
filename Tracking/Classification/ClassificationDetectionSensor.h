#ifndef TRELVO_TRACKING_CLASSIFICATION_CLASSIFICATIONDETECTIONSENSOR_H
#define TRELVO_TRACKING_CLASSIFICATION_CLASSIFICATIONDETECTIONSENSOR_H

// Reports which trained objects the camera sees, each as a coordinate system
// with an identity pose. An optional nested markerless 2D configuration runs
// first; when it tracks nothing, the learning-mode detector classifies the
// image. Detection can wait until the device has been held still.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Common/Images/Image.h"
#include "Tracking/Classification/Classifier.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Framework/TrackingManager.h"

namespace trelvo {
namespace tracking {

class ClassificationDetectionSensor : public virtual Sensor {
public:
    ClassificationDetectionSensor();
    ~ClassificationDetectionSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    int getNumberOfCoordinateSystems() override;
    int getRequiredSensors() override;

    Classifier* getDetector(const std::string& name) const;
    TrackingManager& getNestedManager() { return *nestedManager; }
    int32_t getStableFrameCount() const { return stableFrameCount; }
    int32_t getRequiredStableFrames() const { return requiredStableFrames; }
    bool getUseGravityIfAvailable() const { return useGravityIfAvailable; }
    const std::map<std::string, int>& getCosByName() const { return cosByName; }

private:
    std::map<std::string, int> cosByName;
    std::map<std::string, std::unique_ptr<Classifier>> detectors;
    std::unique_ptr<TrackingManager> nestedManager;
    int32_t cosCount;
    Vector3d previousGravity;
    int32_t stableFrameCount;
    int32_t requiredStableFrames;
    bool useGravityIfAvailable;
    bool useGravityNow;
};

}  // namespace tracking
}  // namespace trelvo

#endif
