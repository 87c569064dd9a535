// The combined barcode and text sensor: configuration rules and errors, the
// GS1 check of ITF-14, results published by the two workers (barcodes on
// coordinate system 1, text on 2), frames skipped while a worker is busy,
// and stopping and destroying with busy workers.
#include "Tracking/Codes/BarcodeOCRSensor.h"
#include "Tracking/Framework/SensorFactory.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/BarcodeSymbols.h"
#include "tests/support/TextLabelRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::codetest;
namespace ts = trelvo::testsupport;

namespace {

// Meets the configuration rules: the threshold lies within 1 to 255 and the ratio is not below its
// tolerance. Accepted label shapes run from 5 - 1.25 = 3.75 to 6.25.
const char* const OCR_OK = "<OCR BinaryThreshold=\"128\" Ratio=\"5\" RatioTolerance=\"1.25\"/>";

// Configures a sensor and keeps its result and log. The document is local and gone when the
// constructor returns, so the sensor cannot rely on it later. base is the folder for the text
// reader's training data; without it the set-up logs an error, but the result can still be true.
struct Configured {
    std::unique_ptr<BarcodeOCRSensor> sensor{new BarcodeOCRSensor()};
    bool result = false;
    std::string log;
    Configured(const std::string& parameters, const std::string& base = std::string())
    {
        LoadedXml doc(sensorDocument("BarcodeOCRSensorSource", "<Parameters>" + parameters + "</Parameters>"));
        log = capturedLog([&] {
            result = sensor->readConfiguration(*doc.xml, SENSOR_PATH,
                                               base.empty() ? Path() : Path::fromUTF8(base.c_str()));
        });
    }
};

std::string barcodePart(const std::string& formats)
{
    return "<Barcode><Parameters><UsedFormats>" + formats + "</UsedFormats></Parameters></Barcode>";
}

struct Published {
    bool any = false;
    std::string text;
    float quality = 0.0f;
};

// Feeds the same picture until the sensor publishes for the coordinate
// system or the time is up (generous: OCR slows down on a loaded machine).
Published runUntilPublished(BarcodeOCRSensor& sensor, const graphics::Image& picture, int cos,
                            double seconds = 60.0)
{
    Published p;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The workers run beside this loop: one processFrame hands the picture over, a later one
    // publishes what is finished. A result lasts for one frame, so it has to be fetched right
    // after the call that published it.
    for (int i = 0; !p.any && std::chrono::steady_clock::now() < deadline; ++i) {
        // This frame dies at the end of the round while a worker may still be busy, so the worker
        // must not depend on it.
        CodeFrame f(picture, 1.0 + i);
        sensor.processFrame(&f.frame);
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        std::string text;
        if (sensor.getAdditionalValues(cos, text) > 0) {
            p.any = true;
            p.text = text;
            p.quality = (*sensor.getQualities())[cos];
            EXPECT_EQ(poses.count(cos), 1u);
            // The pose is the identity: the sensor tells what was read, not where.
            const math::FMatrix& m = poses[cos];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(m(r, c), r == c ? 1.0f : 0.0f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return p;
}

graphics::Image framedText(const std::string& text)
{
    graphics::Image line;
    EXPECT_TRUE(ts::renderTextLine(text, 24, 6, line));
    graphics::Image picture(640, 480, common::ECF_GRAY8);
    picture.fill(180);
    picture.setOriginIsUpperLeft(true);
    // A label five times as wide as high.
    // It fits the centre region searched (320 x 240).
    const int h = line.getHeight() + 20, w = std::max(5 * h, line.getWidth() + 24);
    graphics::Image label(w, h, common::ECF_GRAY8);
    label.fill(240);
    label.setOriginIsUpperLeft(true);
    ts::pasteImage(line, label, (w - line.getWidth()) / 2, 10);
    // Label (240) and background (180) both lie above the binary threshold of 128, so the step
    // between them is lost there and the drawn frame has to outline the label.
    ts::drawFrame(label, 0, 0, w, h, 5, 15);
    ts::pasteImage(label, picture, (640 - w) / 2, (480 - h) / 2);
    return picture;
}

}  // namespace

// From the right, the digits before the check digit weigh 3, 1, 3 and so on, and the check digit
// fills the sum up to a multiple of 10. For 0001234560001 the sum is 48, so 2 is right and
// 00012345600012 passes. Exactly one of the ten digits may be accepted.
TEST(BarcodeOCRConfiguration, Gs1CheckOfItf14)
{
    const std::string body = "1234567890123";
    const char check = ts::gs1CheckDigit(body);
    EXPECT_TRUE(BarcodeOCRSensor::passesGs1Check(body + check));
    for (char d = '0'; d <= '9'; ++d)
        if (d != check) {
            EXPECT_FALSE(BarcodeOCRSensor::passesGs1Check(body + d)) << d;
        }
    EXPECT_TRUE(BarcodeOCRSensor::passesGs1Check("00012345600012"));
    EXPECT_FALSE(BarcodeOCRSensor::passesGs1Check("0001234560001A"));
    EXPECT_FALSE(BarcodeOCRSensor::passesGs1Check("123456"));
}

TEST(BarcodeOCRConfiguration, ThresholdRatioAndFixedRectangleRules)
{
    // A missing BinaryThreshold reads as 0 and fails like a written 0. Ratio 1 with tolerance 2
    // fails on its own but passes with a fixed rectangle. A rectangle with x1 > x2 is logged and
    // dropped, and the configuration still succeeds on its valid ratio.
    struct Case {
        const char* ocr;
        bool result;
        const char* log;  // expected in the log ("" for nothing)
    } cases[] = {
        {"<OCR BinaryThreshold=\"0\" Ratio=\"5\" RatioTolerance=\"1\"/>", false,
         "ERROR: BarcodeOCRSensor: Binary threshold from XML file is 0, but must be in range [1, 255]\n"},
        {"<OCR BinaryThreshold=\"256\" Ratio=\"5\" RatioTolerance=\"1\"/>", false,
         "ERROR: BarcodeOCRSensor: Binary threshold from XML file is 256, but must be in range [1, 255]\n"},
        {"<OCR Ratio=\"5\" RatioTolerance=\"1\"/>", false,
         "ERROR: BarcodeOCRSensor: Binary threshold from XML file is 0, but must be in range [1, 255]\n"},
        {"<OCR BinaryThreshold=\"90\" Ratio=\"1.0\" RatioTolerance=\"2.0\"/>", false,
         "ERROR: BarcodeOCRSensor: Aspect ratio from XML-file is 1.000000 with tolerance 2.000000, but the ratio and "
         "the tolerance must be positive and must satisfy: aspectRatio >= tolerance\n"},
        {"<OCR BinaryThreshold=\"90\" Ratio=\"1.0\" RatioTolerance=\"2.0\" FixedRectX1=\"0.1\" FixedRectY1=\"0.2\" "
         "FixedRectX2=\"0.9\" FixedRectY2=\"0.4\"/>",
         true, ""},
        {"<OCR BinaryThreshold=\"90\" Ratio=\"4\" RatioTolerance=\"1\" FixedRectX1=\"0.8\" FixedRectY1=\"0.2\" "
         "FixedRectX2=\"0.2\" FixedRectY2=\"0.4\"/>",
         true,
         "ERROR: \nCouldn't set fixed rectangle coordinates. Make sure that the following is satisfied\n\tAll "
         "arguments should be given as the ratio of image coordinates, and have to be in the range 0 to 1.\n\tFurther, "
         "following has to be satisfied: x1 < x2 and y1 < y2.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ocr);
        Configured s(c.ocr);
        EXPECT_EQ(s.result, c.result);
        // Without training data the OCR set-up adds its own error line.
        EXPECT_EQ(s.log.rfind(c.log, 0), 0u) << s.log;
    }
    Configured fixed("<OCR BinaryThreshold=\"90\" Ratio=\"1.0\" RatioTolerance=\"2.0\" FixedRectX1=\"0.1\" "
                     "FixedRectY1=\"0.2\" FixedRectX2=\"0.9\" FixedRectY2=\"0.4\"/>");
    ASSERT_NE(fixed.sensor->getFixedRect(), nullptr);
    // Corners become a size: 0.9 - 0.1 = 0.8 and 0.4 - 0.2 = 0.2. The lower bound 3.75 is not 1.0
    // - 2.0, so the document's ratio is not applied beside a fixed rectangle.
    EXPECT_FLOAT_EQ(fixed.sensor->getFixedRect()->width, 0.8f);
    EXPECT_FLOAT_EQ(fixed.sensor->getFixedRect()->height, 0.2f);
    EXPECT_FLOAT_EQ(fixed.sensor->getBounds().ratioMin, 3.75f);

    Configured bad("<OCR BinaryThreshold=\"90\" Ratio=\"4\" RatioTolerance=\"1\" FixedRectX1=\"0.8\" "
                   "FixedRectY1=\"0.2\" FixedRectX2=\"0.2\" FixedRectY2=\"0.4\" DrawRectangles=\"1\"/>");
    EXPECT_EQ(bad.sensor->getFixedRect(), nullptr);
    // Bounds are ratio minus and plus tolerance, 4 - 1 = 3 and 4 + 1 = 5; the wide bounds use
    // twice the tolerance, giving 2 and 6.
    EXPECT_FLOAT_EQ(bad.sensor->getBounds().ratioMin, 3.0f);
    EXPECT_FLOAT_EQ(bad.sensor->getBounds().ratioMax, 5.0f);
    EXPECT_FLOAT_EQ(bad.sensor->getBounds().ratioMinWide, 2.0f);
    EXPECT_FLOAT_EQ(bad.sensor->getBounds().ratioMaxWide, 6.0f);
    EXPECT_TRUE(bad.sensor->drawsRectangles());
    EXPECT_EQ(bad.sensor->getRegionFinder().getThreshold(), 90);
    // The patch is as wide as the widest accepted label: height 86 times the upper bound 5 is 430.
    EXPECT_EQ(bad.sensor->getOCRReader().getPatch().getWidth(), static_cast<int>(86.0f * 5.0f));
    EXPECT_EQ(bad.sensor->getBarcodeSensor(), nullptr);
    EXPECT_EQ(bad.sensor->getSensorType(), 7);
    EXPECT_EQ(bad.sensor->getSensorTypeName(), "BarcodeOCRSensorSource");
    EXPECT_EQ(bad.sensor->getNumberOfCoordinateSystems(), 2);
    EXPECT_EQ(bad.sensor->sensorCommand("getNumberOfPossiblePoints", ""), "sensorCommand not implemented");
}

TEST(BarcodeOCRConfiguration, FactoryAndSecondConfiguration)
{
    std::unique_ptr<ISensor> made(createSensor("BarcodeOCRSensorSource", ""));
    ASSERT_NE(dynamic_cast<BarcodeOCRSensor*>(made.get()), nullptr);
    Configured s(std::string(OCR_OK) + barcodePart("<Format>QR_CODE</Format>") +
                 "<Other PatchHeight=\"1\"/>");
    EXPECT_TRUE(s.result);
    // The second configuration replaces this sensor, so the pointer must not be used after it.
    BarCodeSensorSource* first = s.sensor->getBarcodeSensor();
    ASSERT_NE(first, nullptr);
    // A second configuration replaces the barcode sensor with idle workers.
    const graphics::Image qr = ts::renderGrid(ts::encodeQr("second"), 5, 4);
    // Nothing waits for these frames to be worked on, so the configuration below can begin while
    // the workers are running.
    for (int i = 0; i < 3; ++i) {
        CodeFrame f(centred(qr, 640, 480, 200), 1.0 + i);
        s.sensor->processFrame(&f.frame);
    }
    LoadedXml doc(sensorDocument("BarcodeOCRSensorSource", "<Parameters><OCR BinaryThreshold=\"100\" Ratio=\"5\" "
                                                           "RatioTolerance=\"1\" PatchHeight=\"43\"/>" +
                                                               barcodePart("<Format>EAN_13</Format>") +
                                                               "</Parameters>"));
    bool ok = false;
    capturedLog([&] { ok = s.sensor->readConfiguration(*doc.xml, SENSOR_PATH, Path()); });
    EXPECT_TRUE(ok);
    ASSERT_NE(s.sensor->getBarcodeSensor(), nullptr);
    // The mask must hold EAN_13 alone; a QR bit left from the first configuration would show here.
    EXPECT_EQ(s.sensor->getBarcodeSensor()->getHints().formats,
              barcodeFormatBit(barcodeFormatFromName("EAN_13")));
    EXPECT_EQ(s.sensor->getOCRReader().getPatch().getHeight(), 43);
    // Here the upper bound is 5 + 1 = 6, so the width is 43 * 6 = 258.
    EXPECT_EQ(s.sensor->getOCRReader().getPatch().getWidth(), static_cast<int>(43.0f * 6.0f));
}

TEST(BarcodeOCRPublishing, BarcodesOnCoordinateSystemOneForOneFrame)
{
    Configured s(std::string(OCR_OK) + barcodePart(""));
    ASSERT_TRUE(s.result);
    const std::string content = "label 7";
    const Published p = runUntilPublished(*s.sensor, centred(ts::renderGrid(ts::encodeQr(content), 6, 4), 640, 480, 200), 1);
    ASSERT_TRUE(p.any);
    EXPECT_EQ(p.text, "QR_CODE::" + content);
    EXPECT_FLOAT_EQ(p.quality, 1.0f);
    // The next frame publishes nothing again (it only hands over a new request).
    graphics::Image blank(640, 480, common::ECF_GRAY8);
    blank.fill(150);
    CodeFrame f(blank, 1000.0);
    s.sensor->processFrame(&f.frame);
    std::string text;
    EXPECT_EQ(s.sensor->getAdditionalValues(1, text), 0);
    std::map<int, math::FMatrix> poses;
    s.sensor->getPoses(poses);
    EXPECT_TRUE(poses.empty());
    // The base's single-pose query finds nothing.
    math::FMatrix pose(4, 4);
    EXPECT_FALSE(s.sensor->getPose(1, pose));
}

// A wrong check digit is still published, but marked in the prefix and with quality 0.1 in place
// of 1, so that callers can tell it from a valid code.
TEST(BarcodeOCRPublishing, Itf14CheckDigitDecidesTextAndQuality)
{
    const std::string body = "0001234560001";
    const char good = ts::gs1CheckDigit(body);
    // For this body 2 is right and 3 becomes the wrong digit. A 9 wraps to 0, because the
    // character after '9' is not a digit.
    const char bad = good == '9' ? '0' : static_cast<char>(good + 1);
    struct Case {
        std::string digits;
        bool published;
        std::string text;
        float quality;
    } cases[] = {
        {body + good, true, "ITF::" + body + good, 1.0f},
        {body + bad, true, "ITF_invalid::" + body + bad, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        Configured s(std::string(OCR_OK) + barcodePart("<Format>ITF</Format>"));
        const graphics::Image symbol = ts::renderModules(ts::encodeItf(c.digits), 3, 10, 120);
        const Published p = runUntilPublished(*s.sensor, centred(symbol, 640, 480, 200), 1);
        ASSERT_EQ(p.any, c.published);
        EXPECT_EQ(p.text, c.text);
        EXPECT_FLOAT_EQ(p.quality, c.quality);
    }
    // Six digits decode but publish nothing.
    Configured s(std::string(OCR_OK) + barcodePart("<Format>ITF</Format>"));
    const graphics::Image six = centred(ts::renderModules(ts::encodeItf("123457"), 3, 10, 120), 640, 480, 200);
    // A plain barcode sensor reads the same picture first. That proves the symbol legible, so the
    // silence below comes from the combined sensor's rule and not from a bad picture.
    BarCodeSensorSource probe;
    probe.processImage(six, nullptr);
    ASSERT_EQ(probe.getResultText(), "ITF::123457");
    EXPECT_FALSE(runUntilPublished(*s.sensor, six, 1, 0.5).any);
}

// The lines belong to the frame that publishes the result, not to the one that handed the picture
// over, and frames in between must carry none.
TEST(BarcodeOCRPublishing, RecognisedPointsJoinThePublishingFrame)
{
    Configured s(std::string(OCR_OK) + "<Barcode><Parameters><BarCodeShowRecognizedPoints/></Parameters></Barcode>");
    const graphics::Image picture = centred(ts::renderGrid(ts::encodeQr("points"), 6, 4), 640, 480, 200);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
        CodeFrame f(picture, 1.0 + i);
        s.sensor->processFrame(&f.frame);
        std::string text;
        if (s.sensor->getAdditionalValues(1, text) > 0) {
            EXPECT_EQ(f.frame.getVisualization().lines.size(), 24u);
            return;
        }
        EXPECT_TRUE(f.frame.getVisualization().lines.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "nothing published";
}

// Locals are destroyed in reverse order, so frame and picture go before the sensor, whose workers
// may still be running. The workers must not depend on either, and the destructor has to see them
// finished. A crash or a hang is what fails this test; how far the workers get can differ from
// round to round.
TEST(BarcodeOCRWorkers, BusyWorkersSkipFramesAndStopCleanly)
{
    // Destroyed right after hand-over: both workers are busy or just done.
    for (int round = 0; round < 5; ++round) {
        // A fixed rectangle needs no label to be found, so the text worker has a region although
        // the picture shows a QR code.
        Configured s(std::string("<OCR BinaryThreshold=\"128\" Ratio=\"5\" RatioTolerance=\"1.25\" FixedRectX1=\"0.1\" "
                                 "FixedRectY1=\"0.4\" FixedRectX2=\"0.9\" FixedRectY2=\"0.6\"/>") +
                     barcodePart(""));
        const graphics::Image picture = centred(ts::renderGrid(ts::encodeQr("busy"), 6, 4), 640, 480, 200);
        CodeFrame f(picture, 1.0);
        s.sensor->processFrame(&f.frame);
        // While busy, frames publish nothing from that worker.
        if (s.sensor->isBarcodeWorkerBusy()) {
            CodeFrame g(picture, 2.0);
            s.sensor->processFrame(&g.frame);
            std::string text;
            if (s.sensor->isBarcodeWorkerBusy()) {
                EXPECT_EQ(s.sensor->getAdditionalValues(1, text), 0);
            }
        }
    }
    SUCCEED();
}

// GTEST_SKIP in SetUp keeps the test body from running when no training data is found. The folder
// is a member, so it outlives the body and its path stays usable for the sensor.
class BarcodeOCRWithData : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (folder.path.empty())
            GTEST_SKIP() << "tesseract's English data is not installed";
    }
    TessdataFolder folder;
};

TEST_F(BarcodeOCRWithData, TextOnCoordinateSystemTwo)
{
    Configured s("<OCR BinaryThreshold=\"128\" Ratio=\"5\" RatioTolerance=\"1.25\" DrawRectangles=\"1\"/>",
                 folder.path);
    ASSERT_TRUE(s.result) << s.log;
    EXPECT_TRUE(s.sensor->getOCRReader().hasEngine());
    // The text set-up logs an error without training data, so an empty log shows that the folder
    // was used.
    EXPECT_TRUE(s.log.empty()) << s.log;
    s.sensor->setCamera(MobileCamera(500.0f, 500.0f, 320.0f, 240.0f, 640, 480));
    const Published p = runUntilPublished(*s.sensor, framedText("AB 4711"), 2);
    ASSERT_TRUE(p.any);
    // The published text keeps its closing line break.
    EXPECT_EQ(p.text, "AB 4711\n");
    EXPECT_GE(p.quality, 0.7f);
    EXPECT_LE(p.quality, 1.0f);
}

TEST_F(BarcodeOCRWithData, FixedRectangleReadsWithoutDetection)
{
    // The label fills the middle band of the picture.
    Configured s("<OCR BinaryThreshold=\"128\" Ratio=\"5\" RatioTolerance=\"1.25\" FixedRectX1=\"0.2\" "
                 "FixedRectY1=\"0.35\" FixedRectX2=\"0.8\" FixedRectY2=\"0.65\"/>",
                 folder.path);
    ASSERT_TRUE(s.result);
    graphics::Image line;
    ASSERT_TRUE(ts::renderTextLine("4711", 60, 10, line));
    graphics::Image picture(640, 480, common::ECF_GRAY8);
    picture.fill(240);
    picture.setOriginIsUpperLeft(true);
    // The fixed rectangle covers columns 128 to 512 and rows 168 to 312 of the 640 x 480 picture,
    // and the centred text must fit inside. The ground is evenly 240 and no frame is drawn, so a
    // search for a label outline would have nothing to find.
    ts::pasteImage(line, picture, (640 - line.getWidth()) / 2, (480 - line.getHeight()) / 2);
    const Published p = runUntilPublished(*s.sensor, picture, 2);
    ASSERT_TRUE(p.any);
    EXPECT_EQ(p.text, "4711\n");
}
