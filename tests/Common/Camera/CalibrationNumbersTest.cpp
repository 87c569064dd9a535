// Calibration values that are not finite, do not fit their type or make the
// camera meaningless are refused with an error line.
#include "Common/Camera/CameraCalibration.h"
#include "Common/Camera/MobileCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using trelvo::MobileCamera;

namespace {

std::string pinhole(const std::map<std::string, std::string>& override)
{
    std::map<std::string, std::string> v = {{"RX", "640"}, {"RY", "480"}, {"FX", "500"}, {"FY", "510"},
                                            {"CX", "320"}, {"CY", "240"}, {"K1", "0.1"}};
    for (const auto& o : override)
        v[o.first] = o.second;
    return "<Camera><CalibrationResolution><X>" + v["RX"] + "</X><Y>" + v["RY"] +
           "</Y></CalibrationResolution><FocalLength><X>" + v["FX"] + "</X><Y>" + v["FY"] +
           "</Y></FocalLength><PrincipalPoint><X>" + v["CX"] + "</X><Y>" + v["CY"] +
           "</Y></PrincipalPoint><Distortion><K1>" + v["K1"] + "</K1></Distortion></Camera>";
}

TEST(CalibrationNumbersTest, ImplausibleValuesAreRefusedWithAnErrorLine)
{
    const struct {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"FX", "3.4e38", "FocalLength/X (3.4e38) is not a finite number of at most 1e7"},
        {"FY", "-3.4e38", "FocalLength/Y (-3.4e38) is not a finite number"},
        {"CX", "3.4e38", "PrincipalPoint/X (3.4e38) is not a finite number"},
        {"CY", "1e39", "PrincipalPoint/Y (1e39) is not a finite number"},
        {"FX", "inf", "FocalLength/X (inf) is not a finite number"},
        {"CX", "nan", "PrincipalPoint/X (nan) is not a finite number"},
        {"K1", "-inf", "Distortion/k1 (-inf) is not a finite number"},
        {"K1", "1e400", "Distortion/k1 (1e400) is not a finite number"},
        {"RX", "99999999999", "CalibrationResolution/X (99999999999) is not a whole number from 1 to 65536"},
        {"RY", "0", "CalibrationResolution/Y (0) is not a whole number from 1 to 65536"},
        {"RX", "-640", "CalibrationResolution/X (-640) is not a whole number from 1 to 65536"},
        {"RY", "4294967777", "CalibrationResolution/Y (4294967777) is not a whole number"},
        {"RX", "70000", "CalibrationResolution/X (70000) is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        MobileCamera camera;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(trelvo::readCameraCalibrationXML(pinhole({{c.key, c.value}}), &camera));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, log.find(std::string("ERROR: Camera calibration refused: ") + c.message)) << log;
    }
}

TEST(CalibrationNumbersTest, PlausibleExtremesStillRead)
{
    MobileCamera camera;
    ASSERT_TRUE(trelvo::readCameraCalibrationXML(
        pinhole({{"RX", "65536"}, {"RY", "1"}, {"FX", "1e7"}, {"CX", "-9999999"}}), &camera));
    EXPECT_EQ(65536u, camera.width);
    EXPECT_EQ(-1e7f, camera.fx);
    float projection[16];
    camera.getProjectionMatrix(0.1f, 100.0f, projection, 0, true);
    for (float v : projection)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(CalibrationNumbersTest, ScaramuzzaListsMustBeFinite)
{
    const std::string text = "<Camera Type=\"scaramuzza\"><CalibrationResolution><X>640</X><Y>480</Y>"
                             "</CalibrationResolution><PrincipalPoint><X>320</X><Y>240</Y></PrincipalPoint>"
                             "<ScaramuzzaParameters><C>1</C><D>0</D><E>0</E><World2cam>300 10 nan 1</World2cam>"
                             "<Cam2world>-300 0 0.001</Cam2world></ScaramuzzaParameters></Camera>";
    MobileCamera camera;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trelvo::readCameraCalibrationXML(text, &camera));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("ScaramuzzaParameters/World2cam (nan) is not a finite number"));
}

}  // namespace
