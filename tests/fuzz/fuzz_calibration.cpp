// Camera calibration documents from arbitrary bytes: read in both forms, then
// the camera is used (projection, back-projection, derivatives, rescaling)
// and written back and read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Camera/CameraCalibration.h"
#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"

namespace {

void exercise(trelvo::MobileCamera& camera)
{
    trelvo::ICameraModel* model = camera.getCameraModel();
    // The points lie on both sides of the z = 0 plane, on the axis and just beside it. The last is
    // the origin, where a division by depth would divide by zero.
    const Eigen::Vector3f points[] = {{0, 0, -1}, {0.3f, -0.2f, -1}, {0, 0, 1}, {1e-4f, 0, -1}, {0, 0, 0}};
    for (const Eigen::Vector3f& p : points) {
        // Starting values matter here: the result of project is not checked, so the pixel must be
        // defined for the back-projection even if nothing was stored in it.
        Eigen::Vector2f pixel(0, 0);
        Eigen::Matrix<float, 2, 3> jacobian;
        model->project(p, pixel);
        model->projectWithJacobian(p, pixel, jacobian);
        Eigen::Vector3f ray;
        Eigen::Vector2f normalized;
        model->imageToRay(pixel, ray);
        model->imageToNormalized(pixel, normalized);
        // This overwrites the projected pixel with the one that came back through normalized
        // coordinates, and isInImage tests that one.
        model->normalizedToImage(normalized, pixel);
        model->isInImage(pixel);
    }
    float m[16];
    camera.getProjectionMatrix(1, 100, m, 1, true);
    // Rescaling works on a copy, so the caller's camera keeps its resolution.
    trelvo::MobileCamera copy(camera);
    copy.setResolution(640, 480);
    std::string text;
    trelvo::writeCameraCalibrationXMLString(copy, &text);
    trelvo::MobileCamera back;
    trelvo::readCameraCalibrationXML(text, &back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    trelvo::setGlobalLogLevel(2);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<float> values;
    trelvo::parseFloatList(text, values);
    trelvo::MobileCamera camera;
    // The defaults go in before the document is read, and the camera is exercised only if the
    // reader accepts the text.
    camera.setDefault();
    if (trelvo::readCameraCalibrationXML(text, &camera))
        exercise(camera);
    return 0;
}
