// The barcode sensor: format table, configuration switches, crop box,
// decoding of symbols made at test time (flat, rotated, scaled, noisy,
// tilted, bottom-up), failure texts, result points and commands.
#include "Common/Types/Frame.h"
#include "Tracking/Codes/BarCodeSensorSource.h"
#include "Tracking/Codes/BarcodeDecoder.h"
#include "Tracking/Codes/RecognizedPointsMarker.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/BarcodeSymbols.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::codetest;
namespace ts = trelvo::testsupport;

namespace {

// Turns XML parameter fragments into configured barcode sensors, runs them on images drawn in
// memory and compares text, pose, crop box and marker lines with exact expectations. The helpers
// here build a sensor, supply six symbols with their expected texts, and push one frame through a
// sensor to read its text back. A sensor reports on the last image it processed, so results have
// to be queried before the next image goes in. The format table, the decoder and the points marker
// are also tested directly, without a sensor.
std::unique_ptr<BarCodeSensorSource> configured(const std::string& parameters, const std::string& cos = "")
{
    LoadedXml doc(sensorDocument("BarcodeSensorSource", cos + "<Parameters>" + parameters + "</Parameters>"));
    std::unique_ptr<BarCodeSensorSource> sensor(new BarCodeSensorSource());
    EXPECT_TRUE(sensor->readConfiguration(*doc.xml, SENSOR_PATH, Path()));
    return sensor;
}

// Builds an expected mask by name. The names passed in have to be exact table names, because an
// unknown one looks up as number 0, which is not a format.
uint32_t bitsOf(std::initializer_list<const char*> names)
{
    uint32_t bits = 0;
    for (const char* n : names)
        bits |= barcodeFormatBit(barcodeFormatFromName(n));
    return bits;
}

// One symbol in two forms that must decode to the same text. It holds functions rather than
// images, so a picture is drawn only when a test calls for it.
struct Symbol {
    const char* label;
    std::function<graphics::Image()> flat;   // top-down, with quiet zone
    std::function<ts::CellGrid()> grid;      // the same symbol as cells
    // Blank margin handed to the scene renderer along with the grid: 10 for the linear codes and 4
    // for QR, the same figures the flat renderings use.
    int quiet;
    std::string expected;
};

// The order is part of the contract: other tests take the EAN-13 as element 0 and the QR code as
// element 5, so new symbols belong at the end.
std::vector<Symbol> symbols()
{
    // The EAN and UPC numbers are stored without their check digit, which is appended only to the
    // expected text. Here the weighted sum is 89, so the digit is 1 and the sensor must report
    // EAN_13::4006381333931.
    const std::string ean13 = "400638133393";
    const std::string ean8 = "9638507";
    const std::string upca = "03600029145";
    // Unlike the EAN and UPC numbers, this one already carries its check digit when it is encoded:
    // the sum is 109, the digit 1, the full number 12345678901231.
    const std::string itf = "1234567890123" + std::string(1, ts::gs1CheckDigit("1234567890123"));
    const std::string code128 = "Trelvo-128";
    const std::string qr = "https://trelvo.example/item?id=42";
    // The lambdas capture by copy because they are called after this function has returned and its
    // local strings are gone.
    return {
        {"EAN-13", [=] { return ts::renderModules(ts::encodeEan13(ean13), 3, 10, 120); },
         [=] { return ts::gridOfModules(ts::encodeEan13(ean13)); }, 10,
         "EAN_13::" + ean13 + ts::gs1CheckDigit(ean13)},
        {"EAN-8", [=] { return ts::renderModules(ts::encodeEan8(ean8), 4, 10, 120); },
         [=] { return ts::gridOfModules(ts::encodeEan8(ean8)); }, 10, "EAN_8::" + ean8 + ts::gs1CheckDigit(ean8)},
        {"UPC-A", [=] { return ts::renderModules(ts::encodeUpcA(upca), 3, 10, 120); },
         [=] { return ts::gridOfModules(ts::encodeUpcA(upca)); }, 10, "UPC_A::" + upca + ts::gs1CheckDigit(upca)},
        {"ITF-14", [=] { return ts::renderModules(ts::encodeItf(itf), 2, 10, 120); },
         [=] { return ts::gridOfModules(ts::encodeItf(itf)); }, 10, "ITF::" + itf},
        {"Code 128", [=] { return ts::renderModules(ts::encodeCode128(code128), 2, 10, 120); },
         [=] { return ts::gridOfModules(ts::encodeCode128(code128)); }, 10, "CODE_128::" + code128},
        {"QR", [=] { return ts::renderGrid(ts::encodeQr(qr), 6, 4); }, [=] { return ts::encodeQr(qr); }, 4,
         "QR_CODE::" + qr},
    };
}

// The return value of getAdditionalValues is ignored: if it delivers nothing, the text stays empty
// and the caller's comparison fails. When decoding fails, the returned text is the reader's
// failure message.
std::string decodeFrame(BarCodeSensorSource& sensor, const graphics::Image& image)
{
    CodeFrame f(image);
    sensor.processFrame(&f.frame);
    std::string text;
    sensor.getAdditionalValues(1, text);
    return text;
}

}  // namespace

TEST(BarcodeFormats, TableNamesAreExactAndCaseSensitive)
{
    const char* names[] = {"AZTEC", "CODABAR", "CODE_39", "CODE_93", "CODE_128", "DATA_MATRIX",
                           "EAN_8", "EAN_13", "ITF", "MAXICODE", "PDF_417", "QR_CODE",
                           "RSS_14", "RSS_EXPANDED", "UPC_A", "UPC_E", "UPC_EAN_EXTENSION"};
    // Format numbers start at 1, so name n sits at index n - 1. Looking up both ways pins the
    // numbering, and reordering the table would break it.
    for (int n = 1; n <= BARCODE_FORMAT_COUNT; ++n) {
        EXPECT_EQ(barcodeFormatFromName(names[n - 1]), n);
        EXPECT_EQ(barcodeFormatName(n), names[n - 1]);
    }
    // 0 is the answer for an unknown name, and numbers just outside the range 1 to 17 give an
    // empty name.
    EXPECT_EQ(barcodeFormatFromName("qr_code"), 0);
    EXPECT_EQ(barcodeFormatFromName(""), 0);
    EXPECT_EQ(barcodeFormatName(0), "");
    EXPECT_EQ(barcodeFormatName(18), "");
}

TEST(BarcodeConfiguration, UsedFormatsAndPresenceSwitches)
{
    // The lowest 17 bits set, 131071, one bit for each format in the table.
    const uint32_t all = (1u << 17) - 1u;
    // The three flags depend on the element being present, not on its content: TryHarder
    // containing "false" and the points switch containing "0" both turn the option on. For the
    // formats, a missing or empty list means all of them, while a list holding only unknown names
    // gives mask 0 and not the default.
    struct Case {
        const char* parameters;
        uint32_t formats;
        bool tryHarder, points, crop;
    } cases[] = {
        {"", all, false, false, false},
        {"<UsedFormats/>", all, false, false, false},
        {"<UsedFormats><Format>QR_CODE</Format></UsedFormats>", bitsOf({"QR_CODE"}), false, false, false},
        {"<UsedFormats><Format>qr_code</Format></UsedFormats>", 0, false, false, false},
        {"<UsedFormats><Format>EAN_13</Format><Format>nonsense</Format><Format>ITF</Format></UsedFormats>",
         bitsOf({"EAN_13", "ITF"}), false, false, false},
        {"<TryHarder>false</TryHarder>", all, true, false, false},
        {"<TryHarder/><BarCodeShowRecognizedPoints>0</BarCodeShowRecognizedPoints><BarCodeUseCropBox/>", all, true,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        std::unique_ptr<BarCodeSensorSource> s = configured(c.parameters);
        EXPECT_EQ(s->getHints().formats, c.formats);
        EXPECT_EQ(s->getHints().tryHarder, c.tryHarder);
        EXPECT_EQ(s->showsRecognizedPoints(), c.points);
        EXPECT_EQ(s->usesCropBox(), c.crop);
    }
    // The constructors filled the shared name table once, name -> number.
    ASSERT_EQ(BARCODE_FORMAT_NAMES.size(), size_t(BARCODE_FORMAT_COUNT));
    // With the size already checked, finding every name under its own number proves that the map
    // is the exact inverse of the table and has no extra entries.
    for (int n = 1; n <= BARCODE_FORMAT_COUNT; ++n)
        EXPECT_EQ(BARCODE_FORMAT_NAMES.at(barcodeFormatName(n)), n);
}

TEST(BarcodeConfiguration, CoordinateSystemsTypeAndCommands)
{
    std::unique_ptr<BarCodeSensorSource> s =
        configured("", "<SensorCOS><SensorCosID>Code</SensorCosID></SensorCOS>");
    EXPECT_EQ(s->getSensorType(), 9);
    EXPECT_EQ(s->getCoordinateSystemName(1), "Code");
    EXPECT_EQ(s->getNumberOfCoordinateSystems(), 1);
    EXPECT_EQ(s->getRequiredSensors(), 0);
    EXPECT_EQ(s->sensorCommand("getNumberOfPossiblePoints", ""), "0");
    // Commands are matched exactly: one trailing space makes the name unknown, and unknown
    // commands answer with a single space, not an empty string.
    EXPECT_EQ(s->sensorCommand("getNumberOfPossiblePoints ", ""), " ");
    EXPECT_EQ(s->sensorCommand("anything", "x"), " ");
    // Before any frame has been processed the call returns 0 and must leave the caller's string
    // alone, hence the non-empty start value.
    std::string text = "unchanged";
    EXPECT_EQ(s->getAdditionalValues(1, text), 0);
    EXPECT_EQ(text, "unchanged");
}

// The square's side follows the smaller image dimension and is a multiple of 8 in each cropped
// case. The offsets centre it: for 640 x 480 the side is 424, so left is (640 - 424) / 2 = 108 and
// top is (480 - 424) / 2 = 28. A 7 x 7 image leaves side 0, and 7 / 2 truncates to offset 3.
TEST(BarcodeCropBox, CentredSquareOrWholeImage)
{
    struct Case {
        bool crop;
        int w, h;
        int left, top, width, height;
    } cases[] = {
        {true, 640, 480, 108, 28, 424, 424},
        {false, 640, 480, 0, 0, 640, 480},
        {true, 480, 640, 28, 108, 424, 424},
        {true, 320, 240, 56, 16, 208, 208},
        {true, 7, 7, 3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<BarCodeSensorSource> s = configured(c.crop ? "<BarCodeUseCropBox/>" : "");
        s->updateCropBox(c.w, c.h);
        const CropBox& b = s->getCropBox();
        EXPECT_EQ(b.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(b.top, c.top);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
    }
    // Recomputed only when the size changes.
    std::unique_ptr<BarCodeSensorSource> s = configured("<BarCodeUseCropBox/>");
    s->updateCropBox(640, 480);
    s->updateCropBox(640, 480);
    EXPECT_EQ(s->getCropBox().width, 424);
    // A new size has to replace the stored box: side 640 in a 1280 wide image gives left (1280 -
    // 640) / 2 = 320.
    s->updateCropBox(1280, 720);
    EXPECT_EQ(s->getCropBox().width, 640);
    EXPECT_EQ(s->getCropBox().left, 320);
}

TEST(BarcodeDecoding, FlatSymbolsReadBackWithIdentityPose)
{
    // One sensor reads all the symbols in turn and then the blank frame, so a result left over
    // from an earlier image would show up as a wrong text or pose.
    std::unique_ptr<BarCodeSensorSource> s = configured("");
    for (const Symbol& symbol : symbols()) {
        SCOPED_TRACE(symbol.label);
        EXPECT_EQ(decodeFrame(*s, centred(symbol.flat(), 640, 480, 200)), symbol.expected);
        EXPECT_TRUE(s->isFound());
        math::FMatrix pose(4, 4);
        ASSERT_TRUE(s->getPose(1, pose));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(pose(r, c), r == c ? 1.0f : 0.0f);
    }
    // A frame without a code: no pose, the reader's failure text.
    graphics::Image blank(640, 480, common::ECF_GRAY8);
    blank.fill(128);
    const std::string text = decodeFrame(*s, blank);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
    // rest of the message is left open.
    EXPECT_EQ(text.rfind("zxing::ReaderException: ", 0), 0u) << text;
    EXPECT_FALSE(s->isFound());
    math::FMatrix pose(4, 4);
    EXPECT_FALSE(s->getPose(1, pose));
}

TEST(BarcodeDecoding, UsedFormatsRestrictWhatIsRead)
{
    std::unique_ptr<BarCodeSensorSource> qrOnly = configured("<UsedFormats><Format>QR_CODE</Format></UsedFormats>");
    const std::vector<Symbol> all = symbols();
    EXPECT_EQ(decodeFrame(*qrOnly, centred(all[5].flat(), 640, 480, 200)), all[5].expected);
    // A readable symbol of a format that is switched off ends in the same kind of failure text as
    // a frame without any code.
    const std::string ean = decodeFrame(*qrOnly, centred(all[0].flat(), 640, 480, 200));
    EXPECT_EQ(ean.rfind("zxing::ReaderException: ", 0), 0u) << ean;
}

TEST(BarcodeDecoding, RotatedScaledNoisyTiltedAndBottomUpSymbols)
{
    // Each view changes a few parameters from the frontal one, so a failing label points at the
    // kind of distortion that was not handled.
    struct View {
        const char* label;
        float distance, roll, tiltX, tiltY, noise;
    } views[] = {
        {"frontal", 500.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"rolled 20", 500.0f, 20.0f, 0.0f, 0.0f, 0.0f},
        {"rolled 90", 500.0f, 90.0f, 0.0f, 0.0f, 0.0f},
        {"upside down", 500.0f, 180.0f, 0.0f, 0.0f, 0.0f},
        {"small", 750.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"noisy", 500.0f, 10.0f, 0.0f, 0.0f, 8.0f},
        {"tilted", 500.0f, 0.0f, 20.0f, 15.0f, 0.0f},
    };
    std::unique_ptr<BarCodeSensorSource> s = configured("");
    for (const Symbol& symbol : symbols()) {
        const ts::CellGrid grid = symbol.grid();
        for (const View& v : views) {
            SCOPED_TRACE(std::string(symbol.label) + " " + v.label);
            ts::MarkerScene scene(640, 480, 600.0f);
            // About 2 mm a module.
            const float size = 2.2f * static_cast<float>(grid.size);
            scene.addCellGridMarker(grid.cells, grid.size, size,
                                    ts::facingPose(v.distance, 0, 0, v.roll, v.tiltX, v.tiltY),
                                    static_cast<float>(symbol.quiet));
            ts::RenderOptions options;
            options.dark = 25;
            options.bright = 230;
            options.background = 180;
            options.noiseSigma = v.noise;
            options.blurSigma = 0.5f;
            const graphics::Image frame = scene.render(options);
            EXPECT_EQ(decodeFrame(*s, frame), symbol.expected);
            // The same picture stored bottom-up reads the same.
            std::string turned;
            // This goes straight to processImage, without a frame and with no lines to draw into.
            // The text is read into a fresh string, so an undelivered result cannot pass as the
            // earlier one.
            s->processImage(bottomUp(frame), nullptr);
            s->getAdditionalValues(1, turned);
            EXPECT_EQ(turned, symbol.expected);
        }
    }
}

TEST(BarcodeDecoding, FrameImageKeepsItsRowOrder)
{
    std::unique_ptr<BarCodeSensorSource> s = configured("");
    const graphics::Image picture = centred(symbols()[5].flat(), 640, 480, 200);
    CodeFrame f(picture);
    graphics::Image* grey = f.frame.getGrayImage();
    ASSERT_NE(grey, nullptr);
    const bool origin = grey->isOriginUpperLeft();
    // The sensor works on the frame's own grey image, which later users of the frame also see, so
    // the pixels and the origin flag are recorded before processing.
    const graphics::Image before = grey->clone();
    s->processFrame(&f.frame);
    EXPECT_TRUE(s->isFound());
    EXPECT_EQ(grey->isOriginUpperLeft(), origin);
    // Compares whole rows including any padding, using the grey image's stride for both buffers;
    // the clone therefore has to have the same layout.
    EXPECT_EQ(0, std::memcmp(before.getData(), grey->getData(), static_cast<size_t>(grey->getStride()) * 480));
}

TEST(BarcodeDecoder, FailureTextsAndCodes)
{
    // The bitmap only points at these pixels, so the vector has to outlive every decode call
    // below. A uniform grey area is a valid input without a code, which separates a reader failure
    // from an argument failure.
    std::vector<unsigned char> pixels(64 * 48, 128);
    BarcodeBitmap b;
    b.pixels = pixels.data();
    b.width = 64;
    b.height = 48;
    b.stride = 64;
    b.cropWidth = 64;
    b.cropHeight = 48;
    BarcodeHints hints;
    std::string text;
    EXPECT_EQ(decodeBarcode(b, hints, text), BARCODE_READER_FAILURE);
    EXPECT_EQ(text.rfind("zxing::ReaderException: ", 0), 0u);

    // A crop rectangle needs a non-negative origin, a positive size, and has to end inside the 64
    // x 48 image. For example, left 60 plus width 10 ends at 70, and top 40 plus height 10 ends at
    // 50, so both are rejected.
    struct Bad {
        int left, top, width, height;
    } bad[] = {{-1, 0, 10, 10}, {0, 0, 65, 48}, {60, 0, 10, 10}, {0, 40, 10, 10}, {0, 0, 0, 10}, {0, 0, 10, -3}};
    for (const Bad& c : bad) {
        BarcodeBitmap cropped = b;
        cropped.left = c.left;
        cropped.top = c.top;
        cropped.cropWidth = c.width;
        cropped.cropHeight = c.height;
        EXPECT_EQ(decodeBarcode(cropped, hints, text), BARCODE_ARGUMENT_FAILURE);
        EXPECT_EQ(text.rfind("zxing::IllegalArgumentException: ", 0), 0u) << text;
    }
    BarcodeBitmap empty;
    EXPECT_EQ(decodeBarcode(empty, hints, text), BARCODE_ARGUMENT_FAILURE);
}

TEST(RecognizedPoints, BoxesAreDrawnBottomUpInTheWholeImage)
{
    // Declared before the marker, which keeps a pointer to it, so that it is destroyed after the
    // marker.
    VisualizationLines lines;
    RecognizedPointsMarker marker;
    // A point is counted even with no lines attached; attaching lines then starts the count again
    // at 0.
    marker.foundPossibleResultPoint(1.0f, 1.0f);
    EXPECT_EQ(marker.getPointCount(), 1);
    marker.setLines(&lines, 480);
    EXPECT_EQ(marker.getPointCount(), 0);
    marker.setCropBox(100, 50, 300, 300);
    // The crop offset is added, fractions are dropped and y is flipped with the image height: x is
    // 100 + 20 = 120, y is 480 - (50 + 30) = 400. The box reaches 5 pixels to each side, giving
    // 115 to 125 and 395 to 405.
    marker.foundPossibleResultPoint(20.7f, 30.2f);
    ASSERT_EQ(lines.lines.size(), 6u);
    // Two diagonals come first, then the bottom, right, top and left sides, with y pointing up.
    const float expected[6][4] = {{115, 395, 125, 405}, {115, 405, 125, 395}, {115, 395, 125, 395},
                                  {125, 395, 125, 405}, {115, 405, 125, 405}, {115, 395, 115, 405}};
    for (int i = 0; i < 6; ++i) {
        const VisualizationLines::Line& l = lines.lines[static_cast<size_t>(i)];
        EXPECT_EQ(l.start.x, expected[i][0]);
        EXPECT_EQ(l.start.y, expected[i][1]);
        EXPECT_EQ(l.end.x, expected[i][2]);
        EXPECT_EQ(l.end.y, expected[i][3]);
        EXPECT_EQ(l.start.z, 0.0f);
        EXPECT_EQ(l.red, 16.0f);
        EXPECT_EQ(l.green, 177.0f);
        EXPECT_EQ(l.blue, 255.0f);
        EXPECT_EQ(l.alpha, 255.0f);
        EXPECT_EQ(l.style, 0);
    }
    EXPECT_EQ(marker.getPointCount(), 1);
    // Detaching the frame stops the drawing, so a later point must not add lines to the old list.
    marker.setFrame(nullptr);
    marker.foundPossibleResultPoint(5.0f, 5.0f);
    EXPECT_EQ(lines.lines.size(), 6u);
}

TEST(RecognizedPoints, SensorDrawsTheCornersOfADecodedCode)
{
    std::unique_ptr<BarCodeSensorSource> s = configured("<BarCodeShowRecognizedPoints/><BarCodeUseCropBox/>");
    // Copied out of the temporary vector, which is gone after this statement.
    const Symbol qr = symbols()[5];
    CodeFrame f(centred(qr.flat(), 640, 480, 200));
    s->processFrame(&f.frame);
    EXPECT_TRUE(s->isFound());
    EXPECT_EQ(s->sensorCommand("getNumberOfPossiblePoints", ""), "4");
    const std::vector<VisualizationLines::Line>& lines = f.frame.getVisualization().lines;
    // Four corners with six lines each.
    ASSERT_EQ(lines.size(), 24u);
    // The symbol's corners lie around the image centre, inside the crop box.
    for (const VisualizationLines::Line& l : lines) {
        // These limits are the crop box of a 640 x 480 image: 108 + 424 = 532 and 28 + 424 = 452.
        // The box is centred, so the y limits hold for bottom-up coordinates too.
        EXPECT_GT(l.start.x, 108.0f);
        EXPECT_LT(l.start.x, 532.0f);
        EXPECT_GT(l.start.y, 28.0f);
        EXPECT_LT(l.start.y, 452.0f);
    }
    // A frame without a code draws nothing and counts nothing.
    graphics::Image blank(640, 480, common::ECF_GRAY8);
    blank.fill(90);
    CodeFrame g(blank);
    s->processFrame(&g.frame);
    EXPECT_TRUE(g.frame.getVisualization().lines.empty());
    EXPECT_EQ(s->sensorCommand("getNumberOfPossiblePoints", ""), "0");
}
