// The built-in CODE, QRCODE and ZUDAZAROVU configurations load the barcode
// sensor and give the decoded text in the tracking values.
#include "Tracking/Framework/TrackingManager.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/BarcodeSymbols.h"

#include <gtest/gtest.h>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::codetest;
namespace ts = trelvo::testsupport;

// Runs a QR code and an EAN-13 picture through a tracking manager set up by keyword alone, and
// checks what arrives in the tracking values of coordinate system 1. CODE and ZUDAZAROVU must read
// both pictures, while QRCODE must leave the EAN-13 unread, which shows as quality 0. A read
// picture must also name the sensor and carry the format and text.
TEST(CodeConfigurationKeywords, DecodedTextReachesTheTrackingValues)
{
    const std::string qrText = "keyword QR";
    const std::string ean = "590123412345";
    const graphics::Image qr = centred(ts::renderGrid(ts::encodeQr(qrText), 6, 4), 640, 480, 200);
    const graphics::Image ean13 = centred(ts::renderModules(ts::encodeEan13(ean), 3, 10, 150), 640, 480, 200);
    // The check digit for 590123412345 is 7, since the weighted sum is 83.
    const std::string eanText = "EAN_13::" + ean + ts::gs1CheckDigit(ean);
    struct Case {
        const char* keyword;
        const graphics::Image* picture;
        std::string expected;  // empty: not read
    } cases[] = {
        {"CODE", &qr, "QR_CODE::" + qrText},        {"CODE", &ean13, eanText},
        {"QRCODE", &qr, "QR_CODE::" + qrText},      {"QRCODE", &ean13, ""},
        {"ZUDAZAROVU", &qr, "QR_CODE::" + qrText},  {"ZUDAZAROVU", &ean13, eanText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + c.expected);
        // A new manager for each case keeps an earlier result from counting as a read.
        TrackingManager manager;
        ASSERT_TRUE(manager.setTrackingConfiguration(c.keyword));
        CodeFrame f(*c.picture, 2.0);
        manager.processFrame(&f.frame);
        const TrackingValues values = manager.getTrackingValues(1);
        if (c.expected.empty()) {
            EXPECT_EQ(values.quality, 0.0f);
        } else {
            EXPECT_GT(values.quality, 0.0f);
            EXPECT_EQ(std::string(values.additionalValues.c_str()), c.expected);
            EXPECT_EQ(std::string(values.sensor.c_str()), "BarcodeSensorSource");
        }
    }
}
