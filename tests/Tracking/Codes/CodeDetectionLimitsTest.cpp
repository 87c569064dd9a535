// Detection limits of the CODE configuration on camera-like frames made by
// zint and OpenCV (tests/support/CodeSceneFrames.h): a few frames per
// degradation level, the decode counts that must not drop, and never a
// wrong text.
#include "Tracking/Codes/BarCodeSensorSource.h"
#include "Tracking/Configuration/TrackingConfigurationPresets.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/CodeSceneFrames.h"
#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
#include "tests/support/OpenCvPlanarFrames.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::codetest;
namespace ts = trelvo::testsupport;

namespace {

const int FRAMES = 4;
// EAN-13 labels on photos read of 24 (all 24 today).
const int LEAST_PHOTO_READS = 22;

std::unique_ptr<BarCodeSensorSource> codeSensor(bool orientedSearch)
{
    LoadedXml doc(PRESET_CODE);
    std::unique_ptr<BarCodeSensorSource> s(new BarCodeSensorSource());
    s->readConfiguration(*doc.xml, "/TrackingData/Sensors/Sensor[1]", Path());
    s->setOrientedSearch(orientedSearch);
    return s;
}

ts::CodeDegradation level(const char* factor, float value, unsigned seed)
{
    for (const ts::CodeLevel& l : ts::codeSweepLevels())
        if (l.factor == factor && l.value == value)
            return ts::jitteredLevel(l, seed);
    ADD_FAILURE() << "no level " << factor << " " << value;
    return ts::CodeDegradation();
}

struct Counts {
    int read = 0;
    int wrong = 0;
};

Counts decodeFrames(BarCodeSensorSource& sensor, ts::SceneCode kind, const char* factor, float value)
{
    Counts c;
    for (unsigned i = 0; i < FRAMES; ++i) {
        const unsigned seed = 90001u + i * 7u + static_cast<unsigned>(value * 10.0f);
        ts::CodeSceneFrame f;
        EXPECT_TRUE(ts::makeCodeSceneFrame(kind, level(factor, value, seed), seed, f));
        sensor.processImage(f.image, nullptr);
        if (!sensor.isFound())
            continue;
        if (sensor.getResultText() == f.format + "::" + f.content)
            ++c.read;
        else
            ADD_FAILURE() << "wrong text " << sensor.getResultText() << " for " << f.format << "::" << f.content
                          << " (" << factor << " " << value << ", seed " << seed << ")",
                ++c.wrong;
    }
    return c;
}


// Four photos of opencv-doc as 640 x 480 grey frames (none without it).
std::vector<graphics::Image> photos()
{
    std::vector<graphics::Image> out;
#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        return out;
    for (const char* name : {"home.jpg", "baboon.jpg", "building.jpg", "fruits.jpg"}) {
        const cv::Mat photo = cv::imread(dir + "/" + name, cv::IMREAD_GRAYSCALE);
        if (photo.empty())
            continue;
        cv::Mat frame;
        cv::resize(photo, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
        graphics::Image image(frame.data, 640, 480, static_cast<int>(frame.step), common::ECF_GRAY8, 0);
        image.setOriginIsUpperLeft(true);
        out.push_back(image);
    }
#endif
    return out;
}

}  // namespace

// EAN-13 labels on real photos at every angle of the circle (and tilted,
// blurred, noised): read at the rate of the synthetic clutter, never a
// wrong text; the photos alone give nothing.
TEST(CodeDetectionLimits, Ean13OnPhotosAtEveryAngle)
{
    const std::vector<graphics::Image> backgrounds = photos();
    if (backgrounds.size() < 4)
        GTEST_SKIP() << "opencv-doc's sample photos are not installed";
    std::unique_ptr<BarCodeSensorSource> sensor = codeSensor(true);
    const int frames = 24;
    int read = 0;
    for (int i = 0; i < frames; ++i) {
        ts::CodeDegradation d;
        d.angleDeg = 7.5f + 15.0f * static_cast<float>(i);
        d.modulePx = 1.75f + 0.25f * static_cast<float>(i % 4);
        d.tiltDeg = 5.0f * static_cast<float>(i % 5);
        d.blurSigma = 0.25f * static_cast<float>(i % 4);
        d.noiseSigma = 2.0f + static_cast<float>(i % 3) * 2.0f;
        ts::CodeSceneFrame f;
        ASSERT_TRUE(ts::makeCodePhotoFrame(ts::SceneCode::Ean13, d, backgrounds[static_cast<size_t>(i) % 4],
                                           31000u + static_cast<unsigned>(i), f));
        sensor->processImage(f.image, nullptr);
        if (!sensor->isFound())
            continue;
        EXPECT_EQ(sensor->getResultText(), "EAN_13::" + f.content) << "angle " << d.angleDeg;
        read += sensor->getResultText() == "EAN_13::" + f.content;
    }
    EXPECT_GE(read, LEAST_PHOTO_READS) << "of " << frames;
    for (size_t k = 0; k < backgrounds.size(); ++k)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            sensor->processImage(ts::finishedPhoto(backgrounds[k], 0.5f * static_cast<float>(seed - 1), 3.0f, seed),
                                 nullptr);
            EXPECT_FALSE(sensor->isFound()) << sensor->getResultText() << " (photo " << k << ")";
        }
}

// Levels where the plain row scans read little or nothing: steep angles,
// fine modules, blur and noise. `least` is what the sensor reads today, of
// FRAMES frames.
TEST(CodeDetectionLimits, LinearCodesAtEveryLevel)
{
    struct Case {
        ts::SceneCode kind;
        const char* factor;
        float value;
        int least;
    } cases[] = {
        {ts::SceneCode::Ean13, "angle", 30.0f, 4},    {ts::SceneCode::Ean13, "angle", 45.0f, 4},
        {ts::SceneCode::Ean13, "angle", 135.0f, 4},   {ts::SceneCode::Ean13, "module", 1.5f, 4},
        {ts::SceneCode::Ean13, "noise", 20.0f, 4},    {ts::SceneCode::Ean13, "tilt", 40.0f, 4},
        {ts::SceneCode::Ean8, "angle", 45.0f, 4},     {ts::SceneCode::Ean8, "angle", 120.0f, 4},
        {ts::SceneCode::Ean8, "noise", 20.0f, 4},     {ts::SceneCode::Ean8, "blur", 1.0f, 4},
        {ts::SceneCode::UpcA, "angle", 60.0f, 4},     {ts::SceneCode::UpcA, "module", 1.5f, 4},
        {ts::SceneCode::UpcA, "blur", 1.0f, 4},       {ts::SceneCode::Code128, "angle", 45.0f, 4},
        {ts::SceneCode::Code128, "angle", 150.0f, 4}, {ts::SceneCode::Code128, "noise", 15.0f, 4},
        {ts::SceneCode::Itf14, "angle", 30.0f, 4},    {ts::SceneCode::Itf14, "angle", 135.0f, 4},
        {ts::SceneCode::Itf14, "blur", 1.0f, 4},
        {ts::SceneCode::Ean13, "module", 1.0f, 2},    {ts::SceneCode::UpcA, "noise", 25.0f, 4},
        {ts::SceneCode::Code128, "tilt", 50.0f, 2},   {ts::SceneCode::Itf14, "tilt", 50.0f, 2},
        {ts::SceneCode::Ean8, "angle", 75.0f, 4},
    };
    std::unique_ptr<BarCodeSensorSource> sensor = codeSensor(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ts::sceneCodeName(c.kind)) + " " + c.factor + " " + std::to_string(c.value));
        const Counts n = decodeFrames(*sensor, c.kind, c.factor, c.value);
        EXPECT_GE(n.read, c.least);
        EXPECT_EQ(n.wrong, 0);
    }
}

// QR codes go through the plain steps only: the oriented search neither
// loses nor changes them.
TEST(CodeDetectionLimits, QrCodesAsBefore)
{
    std::unique_ptr<BarCodeSensorSource> withSearch = codeSensor(true);
    std::unique_ptr<BarCodeSensorSource> plain = codeSensor(false);
    const struct {
        const char* factor;
        float value;
    } levels[] = {{"angle", 45.0f}, {"module", 2.5f}, {"tilt", 40.0f}, {"blur", 0.5f}, {"noise", 15.0f}};
    for (const auto& l : levels) {
        SCOPED_TRACE(std::string(l.factor) + " " + std::to_string(l.value));
        const Counts a = decodeFrames(*withSearch, ts::SceneCode::Qr, l.factor, l.value);
        const Counts b = decodeFrames(*plain, ts::SceneCode::Qr, l.factor, l.value);
        EXPECT_EQ(a.read, b.read);
        EXPECT_GE(a.read, 2);
        EXPECT_EQ(a.wrong, 0);
    }
}

TEST(CodeDetectionLimits, NothingReadWithoutACode)
{
    std::unique_ptr<BarCodeSensorSource> sensor = codeSensor(true);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        sensor->processImage(ts::makeCodeFreeScene(seed), nullptr);
        EXPECT_FALSE(sensor->isFound()) << sensor->getResultText() << " (seed " << seed << ")";
        math::FMatrix pose(4, 4);
        EXPECT_FALSE(sensor->getPose(1, pose));
    }
}

// A symbol at 45 degrees is out of reach of the plain steps; the oriented
// search reads it, gives coordinate system 1 its pose and reports the
// symbol's corners as the recognised points, inside the crop box.
TEST(CodeDetectionLimits, OrientedSearchReadsWhatThePlainStepsMiss)
{
    ts::CodeSceneFrame f;
    const unsigned seed = 4242;
    ASSERT_TRUE(ts::makeCodeSceneFrame(ts::SceneCode::Ean13, level("angle", 45.0f, seed), seed, f));
    std::unique_ptr<BarCodeSensorSource> plain = codeSensor(false);
    plain->processImage(f.image, nullptr);
    EXPECT_FALSE(plain->isFound());

    std::unique_ptr<BarCodeSensorSource> sensor = codeSensor(true);
    VisualizationLines lines;
    sensor->processImage(f.image, &lines);
    ASSERT_TRUE(sensor->isFound());
    EXPECT_EQ(sensor->getResultText(), "EAN_13::" + f.content);
    math::FMatrix pose(4, 4);
    EXPECT_TRUE(sensor->getPose(1, pose));
    EXPECT_EQ(sensor->sensorCommand("getNumberOfPossiblePoints", ""), "4");
    // Six lines per corner, bottom-up; the corners span the symbol around
    // the frame's centre.
    ASSERT_EQ(lines.lines.size(), 24u);
    float minX = 1e9f, maxX = -1e9f;
    for (const VisualizationLines::Line& l : lines.lines) {
        EXPECT_NEAR(l.start.x, 320.0f, 200.0f);
        EXPECT_NEAR(l.start.y, 240.0f, 200.0f);
        minX = std::min(minX, l.start.x);
        maxX = std::max(maxX, l.start.x);
    }
    EXPECT_GT(maxX - minX, 100.0f);
}

// Row scans misread these clean symbols as other valid ones (a UPC-A number
// in an EAN-13, another EAN-8); the reading along the bars gives the printed
// text, and a frame the search cannot confirm leaves a failure text.
TEST(CodeDetectionLimits, RowMisreadsGiveWayToTheAxisReading)
{
    const std::vector<ts::CodeLevel> levels = ts::codeSweepLevels();
    const struct {
        ts::SceneCode kind;
        size_t level;
        unsigned seed;
    } cases[] = {{ts::SceneCode::Ean13, 0, 5}, {ts::SceneCode::Ean13, 6, 56}, {ts::SceneCode::Ean8, 15, 411}};
    std::unique_ptr<BarCodeSensorSource> plain = codeSensor(false);
    std::unique_ptr<BarCodeSensorSource> sensor = codeSensor(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        ts::CodeSceneFrame f;
        ASSERT_TRUE(ts::makeCodeSceneFrame(c.kind, ts::jitteredLevel(levels[c.level], c.seed), c.seed, f));
        const std::string printed = f.format + "::" + f.content;
        plain->processImage(f.image, nullptr);
        EXPECT_TRUE(plain->isFound());
        EXPECT_NE(plain->getResultText(), printed);
        sensor->processImage(f.image, nullptr);
        EXPECT_TRUE(sensor->isFound());
        EXPECT_EQ(sensor->getResultText(), printed);
    }
}
