#ifndef TRELVO_TRACKING_DUMMYSENSOR_H
#define TRELVO_TRACKING_DUMMYSENSOR_H

// A sensor that looks at no image: one fixed pose per configured coordinate
// system, read from the configuration and moved by sensor commands.

#include "Tracking/Framework/Sensor.h"

#include <trelvo/Vectors.h>

#include <string>
#include <vector>

namespace trelvo {
namespace tracking {

class DummySensor : public virtual Sensor {
public:
    DummySensor();
    ~DummySensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;

private:
    enum Form { WORLD, CAMERA };

    std::string runCommand(const std::string& command, const std::string& parameter);

    // Valid: below the list length and the pose map holds the id there.
    bool isValidIndex(size_t index) const;
    bool checkIndex(size_t index) const;
    size_t silentIndex(size_t index) const;

    bool getPoseOf(size_t index, Form form, math::FMatrix& out);
    std::string quaternionAndTranslationText(size_t index, Form form);
    std::string transformationText(size_t index, Form form);
    void rotate(size_t index, Form form, const Vector3d& eulerRadians);
    void translate(size_t index, Form form, const Vector3d& translation);
    bool setTransformation(size_t index, Form form, const math::FMatrix& matrix);
    bool setQuaternionAndTranslation(size_t index, Form form, const Vector4d& q, const Vector3d& t);

    std::vector<int> cosIDs;
};

}  // namespace tracking
}  // namespace trelvo

#endif
