// Camera calibration from still views of an ID marker: the sensor's commands,
// and the calibration of a camera on frames OpenCV draws (a marker print
// warped by warpPerspective under a known camera), paired with OpenCV's
// calibrateCamera on the same corner observations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Common/Camera/CameraCalibration.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Calibration/MarkerbasedCameraCalibrationSensor.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingManager.h"

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/OpenCvMarkerFrames.h"
#include "tests/support/OpenCvWarp.h"
#endif

using namespace trelvo;
using namespace trelvo::tracking;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Drives the calibration sensor from outside, by XML configuration, frames and text commands, and
// checks its answers, log and files. load() turns a configuration text into a sensor and keeps the
// result and the log; the tests go on from there. The frame tests draw a marker print under a
// known camera, pass the pictures to the sensor in FrameHolder objects and read the outcome from
// the collector and the calibrated camera. OpenCV counts rows from the top and the sensor from the
// bottom, so values are flipped wherever the two meet.
const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor[1]";

// The first argument goes into the sensor's own Parameters, the second into those of its
// SensorCOS. Both are inserted as they are, so they may contain whole elements. The Connections
// part lets the same text configure a TrackingManager.
std::string calibrationDocument(const std::string& parameters, const std::string& nested)
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"CameraCalibration\">"
           "<SensorID>Calibration</SensorID><Parameters>" +
           parameters + "</Parameters><SensorCOS><SensorCosID>Marker</SensorCosID><Parameters>" + nested +
           "</Parameters></SensorCOS></Sensor></Sensors><Connections><COS><Name>COS1</Name>"
           "<Fuser Type=\"BestQualityFuser\"/><SensorSource><SensorID>Calibration</SensorID>"
           "<SensorCosID>Marker</SensorCosID></SensorSource></COS></Connections></TrackingData>";
}

const std::string MARKER_3 = "<TrackingConfiguration>MARKER ID=3 SIZE=100</TrackingConfiguration>";

// Members are destroyed in reverse order, so the sensor goes before the document it was configured
// from.
struct Loaded {
    std::unique_ptr<xml::IXml> xml;
    std::unique_ptr<MarkerbasedCameraCalibrationSensor> sensor;
    bool result = false;
    std::string log;
};

// A failed ASSERT only leaves this function, with result still false, so callers have to look at
// result before they use the sensor. A rejected configuration is no test failure here: it is kept
// in result and log for the caller to judge.
void load(Loaded& l, const std::string& text)
{
    l.xml.reset(xml::createXml(true));
    ASSERT_TRUE(l.xml->loadFromMemory(text.data(), static_cast<int>(text.size()), false));
    l.sensor.reset(new MarkerbasedCameraCalibrationSensor());
    const int level = getLogLevel();
    // Lets the messages reach stderr for the capture. The level is global, so the old one is put
    // back afterwards.
    setGlobalLogLevel(1);
    CaptureStderr();
    l.result = l.sensor->readConfiguration(*l.xml, SENSOR_PATH, Path());
    l.log = GetCapturedStderr();
    setGlobalLogLevel(level);
}

// The process id keeps test runs in parallel apart. Nothing is created: a name with slashes, such
// as no/such/folder/c.txt, gives a path in a folder that does not exist.
std::string tempFile(const std::string& name)
{
    return ::testing::TempDir() + "h50a_sensor_" + std::to_string(getpid()) + "_" + name;
}

// Opens for reading only, so the check itself cannot create the file.
bool exists(const std::string& file)
{
    std::ifstream in(file);
    return static_cast<bool>(in);
}

}  // namespace

TEST(MarkerbasedCameraCalibrationSensor, IsMadeByTheFactoryAsTypeTwelve)
{
    std::unique_ptr<ISensor> s(createSensor("CameraCalibration", ""));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(12, s->getSensorType());
    EXPECT_NE(nullptr, dynamic_cast<MarkerbasedCameraCalibrationSensor*>(s.get()));
}

TEST(MarkerbasedCameraCalibrationSensor, ReadsThePixelMotionAndTheNestedConfiguration)
{
    Loaded a;
    load(a, calibrationDocument("", MARKER_3));
    EXPECT_TRUE(a.result);
    // Without the XML element the limits are 2 for the corner motion and 30 for the difference
    // between samples.
    EXPECT_FLOAT_EQ(2.f, a.sensor->getCollector().getMaxCornerMotion());
    EXPECT_FLOAT_EQ(30.f, a.sensor->getCollector().getMinSampleDifference());

    Loaded b;
    load(b, calibrationDocument("<MaximumToleratedPixelMotion>3</MaximumToleratedPixelMotion>", MARKER_3));
    EXPECT_TRUE(b.result);
    EXPECT_FLOAT_EQ(3.f, b.sensor->getCollector().getMaxCornerMotion());

    Loaded c;
    // Neither a known keyword nor an existing file, so reading has to fail, and the message has to
    // name the full XML path of the element.
    load(c, calibrationDocument("", "<TrackingConfiguration>NoSuchKeywordOrFile.xml</TrackingConfiguration>"));
    EXPECT_FALSE(c.result);
    EXPECT_NE(std::string::npos,
              c.log.find("ERROR: Parsing error: /TrackingData/Sensors/Sensor[1]/SensorCOS[1]/Parameters/"
                         "TrackingConfiguration does not reference a valid tracking configuration"))
        << c.log;
    // Without a nested sensor frames change nothing.
    Frame frame;
    // After a failed configuration the sensor must still accept a frame and answer commands.
    c.sensor->processFrame(&frame);
    // The number of views kept, then the residual, which is -1 as long as there is no calibration.
    EXPECT_EQ("0 -1", c.sensor->sensorCommand("calibrationProgress", ""));
}

TEST(MarkerbasedCameraCalibrationSensor, AnswersBeforeCalibrationAndForwardsOtherCommands)
{
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString(calibrationDocument("", MARKER_3))));
    EXPECT_EQ(12, manager.getSensorType());
    const std::string file = tempFile("early.xml");
    struct Case {
        const char* command;
        std::string parameter;
        const char* answer;
    } cases[] = {
        {"calibrationProgress", "", "0 -1"},
        {"calibrationProgressEXT", "", "0 -1"},
        {"getCalibrationAsXML", "", ""},
        {"saveCalibrationToFile", file, "not saved."},
        {"saveCorrespondences", tempFile("no/such/folder/c.txt"), "not saved."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, manager.sensorCommand(c.command, c.parameter)) << c.command;
    // A refused save must not leave an empty file behind either.
    EXPECT_FALSE(exists(file));

    // A manager with the bare marker configuration serves as the reference: a forwarded command
    // must give the same answer in both, including one that means nothing.
    TrackingManager plain;
    ASSERT_TRUE(plain.setTrackingConfiguration(PathOrString("MARKER ID=3 SIZE=100")));
    EXPECT_EQ(plain.sensorCommand("getCosSize", "1"), manager.sensorCommand("getCosSize", "1"));
    EXPECT_EQ(plain.sensorCommand("nonsense", "x"), manager.sensorCommand("nonsense", "x"));
}

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
namespace {

// The true camera in OpenCV's frame (x right, y down, looking along +z).
const double FX = 700, FY = 680, CX = 330, CY = 230;
// The image middle is (320, 240), so the principal point lies 10 pixels off it in both directions,
// and FX differs from FY. Swapped axes or a missing row flip would therefore show in the results.
const int W = 640, H = 480;
// 480 print pixels stand for the marker's 100 mm, about 0.208 mm each; the margin surrounds the
// marker with 60 more.
const int PRINT_SIDE = 480, PRINT_MARGIN = 60;

// The print of ID marker 3 (100 mm) drawn at twice the size and averaged
// down, under the pose (rvec, tvec in mm) of the marker's centre; blur and
// noise of a camera.
graphics::Image drawView(const graphics::Image& print, const cv::Vec3d& rvec, const cv::Vec3d& tvec, uint32_t seed)
{
    cv::Matx33d R;
    cv::Rodrigues(rvec, R);
    // c0 is the pixel coordinate of the marker's centre: 60 + 479 / 2 = 299.5.
    const double s = 100.0 / PRINT_SIDE, c0 = PRINT_MARGIN + (PRINT_SIDE - 1) / 2.0;
    // Print pixels to millimetres on the marker plane: 299.5 becomes 0, and the first marker
    // pixel, 60, becomes -49.9, half a pixel inside the 50 mm edge.
    const cv::Matx33d A(s, 0, -c0 * s, 0, s, -c0 * s, 0, 0, 1);
    // Points on the marker have z = 0, so the third column of the rotation drops out and the
    // translation takes its place.
    const cv::Matx33d Rt(R(0, 0), R(0, 1), tvec[0], R(1, 0), R(1, 1), tvec[1], R(2, 0), R(2, 1), tvec[2]);
    // Twice the resolution: pixel centres map as 2 x + 0.5.
    const cv::Matx33d K2(2 * FX, 0, 2 * CX + 0.5, 0, 2 * FY, 2 * CY + 0.5, 0, 0, 1);
    // Maps print pixels forward to image pixels, the direction warpPerspective expects unless told
    // that the matrix is already inverted.
    const cv::Matx33d Hm = K2 * Rt * A;
    cv::Mat big, small;
    cv::warpPerspective(testsupport::imageView(print), big, cv::Mat(Hm), cv::Size(2 * W, 2 * H), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(120));
    cv::resize(big, small, cv::Size(W, H), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), 0.6);
    // Signed 16 bit, so that negative noise survives until it is added; the final conversion
    // clamps the sum to 0 to 255.
    cv::Mat noise(H, W, CV_16SC1);
    // Setting the generator's state makes the noise depend on the seed alone, so each picture can
    // be reproduced.
    cv::theRNG().state = seed;
    cv::randn(noise, 0, 2.0);
    cv::Mat out;
    small.convertTo(out, CV_16SC1);
    out += noise;
    out.convertTo(out, CV_8UC1);
    return testsupport::matToImage(out);
}

struct FrameHolder {
    Frame frame;
    explicit FrameHolder(const graphics::Image& img)
    {
        // The frame gets its own clone, so the image passed in may be a temporary. The copy is not
        // deleted here; the destructor's release() ends the frame's hold on it.
        graphics::Image* copy = new graphics::Image(img.clone());
        // OpenCV images start with the top row, and the frame has to be told so.
        copy->setOriginIsUpperLeft(true);
        frame.setTrackingImage(copy);
    }
    ~FrameHolder() { frame.release(); }
};

// One line of the saved file: the view, then in v the image x and y followed by the target x, y
// and z. The raw text is kept to check the number format.
struct Line {
    int view;
    float v[5];
    std::string text;
};

// A file that cannot be opened gives an empty list, which the caller notices by the number of
// lines.
std::vector<Line> readCorrespondences(const std::string& file)
{
    std::vector<Line> lines;
    std::ifstream in(file);
    std::string text;
    while (std::getline(in, text)) {
        Line l;
        l.text = text;
        std::istringstream s(text);
        s >> l.view >> l.v[0] >> l.v[1] >> l.v[2] >> l.v[3] >> l.v[4];
        lines.push_back(l);
    }
    return lines;
}

// The calibration configuration for marker 3, its tracker starting with the
// default camera: the intrinsics are unknown.
void loadWithDefaultCamera(Loaded& l)
{
    load(l, calibrationDocument("", MARKER_3));
    // After a failed load there may be no usable sensor to give a camera to; the caller checks
    // result again.
    if (!l.result)
        return;
    MobileCamera start;
    start.setDefault();
    // Has to match the size of the pictures drawView() makes.
    start.setResolution(W, H);
    l.sensor->setCamera(start);
}

}  // namespace

TEST(MarkerbasedCameraCalibrationSensor, CalibratesTheCameraFromStillMarkerViews)
{
    Loaded l;
    loadWithDefaultCamera(l);
    ASSERT_TRUE(l.result);

    const graphics::Image print = testsupport::idMarkerPrint(3, PRINT_SIDE, PRINT_MARGIN);
    const double deg = 3.14159265358979 / 180.0;
    // The views are tilted in different directions, because a flat target seen at one and the same
    // tilt does not determine the focal lengths and the principal point.
    const struct {
        cv::Vec3d r, t;
    } views[] = {
        {cv::Vec3d(35 * deg, 0, 0), cv::Vec3d(0, 0, 420)},
        {cv::Vec3d(0, 35 * deg, 10 * deg), cv::Vec3d(-60, 20, 450)},
        {cv::Vec3d(-30 * deg, -20 * deg, -15 * deg), cv::Vec3d(50, -40, 400)},
        {cv::Vec3d(20 * deg, -35 * deg, 30 * deg), cv::Vec3d(40, 50, 470)},
        {cv::Vec3d(-25 * deg, 30 * deg, 45 * deg), cv::Vec3d(-50, -45, 430)},
    };
    std::vector<std::string> progress;
    int tracked = 0;
    uint32_t seed = 1;
    for (const auto& v : views) {
        // Each view is held for three frames: kept once.
        for (int f = 0; f < 3; ++f) {
            // The seed advances with each frame, so the three pictures of a view differ in noise,
            // as those of a real camera at rest do.
            FrameHolder frame(drawView(print, v.r, v.t, seed++));
            l.sensor->processFrame(&frame.frame);
            math::FMatrix pose;
            tracked += l.sensor->getPose(1, pose) ? 1 : 0;
        }
        // One entry per view, taken after its third frame: progress[0] belongs to the first view.
        progress.push_back(l.sensor->sensorCommand("calibrationProgress", ""));
    }
    // Five views of three frames each, with the marker found in all of them.
    EXPECT_EQ(15, tracked);
    const CameraCalibrationCollector& collector = l.sensor->getCollector();
    ASSERT_EQ(5, collector.getSampleCount());
    EXPECT_EQ("1 -1", progress[0]);
    EXPECT_EQ("2 -1", progress[1]);
    ASSERT_TRUE(l.sensor->isCalibrated());
    // The third view is the first with a calibration; the residual's digits are left open here.
    EXPECT_EQ("3 ", progress[2].substr(0, 2));
    // Written with the stream's default precision, so the sensor's answer has to format the
    // residual in the same way.
    std::ostringstream expected;
    expected << 5 << ' ' << collector.getResidual();
    EXPECT_EQ(expected.str(), progress[4]);
    EXPECT_GT(collector.getResidual(), 0.f);
    EXPECT_LT(collector.getResidual(), 1.f);

    // Our pixels count rows from the bottom: OpenCV's row cy is ours H - 1 - cy.
    const MobileCamera& cam = l.sensor->getCalibratedCamera();
    EXPECT_EQ(static_cast<uint32_t>(W), cam.getWidth());
    EXPECT_EQ(static_cast<uint32_t>(H), cam.getHeight());
    // The signs of the focal lengths depend on the axis convention and are dropped. The row is
    // flipped: a cy of 249 in the sensor's camera is 480 - 1 - 249 = 230 for OpenCV.
    const double ours[4] = {std::fabs(cam.getFx()), std::fabs(cam.getFy()), cam.getCx(), H - 1 - cam.getCy()};
    const double truth[4] = {FX, FY, CX, CY};

    // OpenCV on the same corner observations (mirrored back to y down, the
    // target mirrored with them so that the geometry stays a rigid one).
    const std::string file = tempFile("correspondences.txt");
    ASSERT_EQ("saved.", l.sensor->sensorCommand("saveCorrespondences", file));
    const std::vector<Line> lines = readCorrespondences(file);
    std::remove(file.c_str());
    // Eight corner points for each of the five views.
    ASSERT_EQ(5u * 8u, lines.size());
    std::vector<std::vector<cv::Point3f>> objects(5);
    std::vector<std::vector<cv::Point2f>> images(5);
    for (const Line& line : lines) {
        ASSERT_GE(line.view, 0);
        ASSERT_LT(line.view, 5);
        // Printing the parsed numbers again with ten digits must reproduce the line exactly, which
        // pins down the separators, the precision and the number of columns.
        std::ostringstream again;
        again.precision(10);
        again << line.view << ' ' << line.v[0] << ' ' << line.v[1] << ' ' << line.v[2] << ' ' << line.v[3] << ' '
              << line.v[4];
        EXPECT_EQ(again.str(), line.text);
        objects[static_cast<size_t>(line.view)].emplace_back(line.v[2], -line.v[3], line.v[4]);
        images[static_cast<size_t>(line.view)].emplace_back(line.v[0], H - 1 - line.v[1]);
    }
    // A rough start with focal length 600 and the image middle, used because of
    // CALIB_USE_INTRINSIC_GUESS. The pictures are drawn without lens distortion, so the other
    // flags keep the distortion at zero and leave the focal lengths, the principal point and the
    // poses as unknowns.
    cv::Mat K = (cv::Mat_<double>(3, 3) << 600, 0, W / 2.0, 0, 600, H / 2.0, 0, 0, 1), dist;
    std::vector<cv::Mat> rvecs, tvecs;
    cv::calibrateCamera(objects, images, cv::Size(W, H), K, dist, rvecs, tvecs,
                        cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K1 |
                            cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3);
    const double cvK[4] = {K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2), K.at<double>(1, 2)};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(::testing::Message() << "ours " << ours[i] << " OpenCV " << cvK[i] << " truth " << truth[i]);
        // Two percent of the true value: 14 pixels for FX, 4.6 for CY.
        EXPECT_NEAR(truth[i], ours[i], 0.02 * truth[i]) << i;
        // Measured against the truth, the sensor may be at most one pixel worse than OpenCV on the
        // same corners.
        EXPECT_LE(std::fabs(ours[i] - truth[i]), std::fabs(cvK[i] - truth[i]) + 1.0) << i;
    }
    // The same corners give the same principal point: ours, read with rows
    // counted from the bottom row's centre, is OpenCV's.
    EXPECT_NEAR(ours[2], cvK[2], 0.25);
    EXPECT_NEAR(ours[3], cvK[3], 0.25);
    // Only recorded in the test report, with no limit checked.
    RecordProperty("principal_point_vs_opencv_px",
                   std::to_string(std::hypot(ours[2] - cvK[2], ours[3] - cvK[3])));
    RecordProperty("principal_point_vs_truth_px", std::to_string(std::hypot(ours[2] - truth[2], ours[3] - truth[3])));

    // The result as calibration XML, as a file that reads back, and with the
    // intrinsics in the extended progress text.
    const std::string xmlText = l.sensor->sensorCommand("getCalibrationAsXML", "");
    EXPECT_NE(std::string::npos, xmlText.find("FocalLength")) << xmlText;
    const std::string calibrationFile = tempFile("calibration.xml");
    ASSERT_EQ("saved.", l.sensor->sensorCommand("saveCalibrationToFile", calibrationFile));
    MobileCamera back;
    ASSERT_TRUE(readCameraCalibrationXMLFile(Path::fromUTF8(calibrationFile.c_str()), &back));
    std::remove(calibrationFile.c_str());
    // Compared without sign because the file holds positive focal lengths. cy must come back
    // unflipped.
    EXPECT_NEAR(std::fabs(cam.getFx()), std::fabs(back.getFx()), 0.01);
    EXPECT_NEAR(cam.getCy(), back.getCy(), 0.01);
    CaptureStderr();
    EXPECT_EQ("not saved.", l.sensor->sensorCommand("saveCalibrationToFile", tempFile("no/such/dir/c.xml")));
    EXPECT_NE(std::string::npos, GetCapturedStderr().find("ERROR: "));
    std::istringstream ext(l.sensor->sensorCommand("calibrationProgressEXT", ""));
    // Start at zero, so an answer with too few numbers leaves zeros behind and fails the
    // comparisons below.
    int n = 0;
    float e = 0, fx = 0, fy = 0, cx = 0, cy = 0;
    ext >> n >> e >> fx >> fy >> cx >> cy;
    EXPECT_EQ(5, n);
    // The focal lengths as the calibration file writes them: positive.
    EXPECT_NEAR(ours[0], fx, 0.01);
    EXPECT_NEAR(ours[1], fy, 0.01);
    // Looks for the whole-number part only: an fx of 700.4 searches for "<X>700".
    EXPECT_NE(std::string::npos, xmlText.find("<X>" + std::to_string(static_cast<int>(fx)))) << xmlText;
    EXPECT_NEAR(cam.getCx(), cx, 0.01);
    EXPECT_NEAR(cam.getCy(), cy, 0.01);
}

// Still pictures handed over once each look like a moving camera: only the
// first is used, and a warning says why (once for the run of them); the
// same picture handed over again is used.
TEST(MarkerbasedCameraCalibrationSensor, SaysWhyStillPicturesHandedOverOnceAreNotUsed)
{
    Loaded l;
    loadWithDefaultCamera(l);
    ASSERT_TRUE(l.result);
    const graphics::Image print = testsupport::idMarkerPrint(3, PRINT_SIDE, PRINT_MARGIN);
    const double deg = 3.14159265358979 / 180.0;
    const cv::Vec3d r[3] = {cv::Vec3d(35 * deg, 0, 0), cv::Vec3d(0, 35 * deg, 10 * deg),
                            cv::Vec3d(-30 * deg, -20 * deg, -15 * deg)};
    const cv::Vec3d t[3] = {cv::Vec3d(0, 0, 420), cv::Vec3d(-60, 20, 450), cv::Vec3d(50, -40, 400)};
    std::vector<graphics::Image> stills;
    for (int i = 0; i < 3; ++i)
        stills.push_back(drawView(print, r[i], t[i], static_cast<uint32_t>(i + 1)));
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    // One capture spans all three frames, so that repeated warnings can be counted.
    CaptureStderr();
    for (const graphics::Image& still : stills) {
        FrameHolder frame(still);
        l.sensor->processFrame(&frame.frame);
    }
    const std::string once = GetCapturedStderr();
    // The first picture has no predecessor to have moved from and is kept. The second and the
    // third each show the marker elsewhere than the picture before.
    EXPECT_EQ(1, l.sensor->getCollector().getSampleCount());
    const std::string reason = "Warning: Camera calibration: a view was not used: a corner moved ";
    const size_t at = once.find(reason);
    ASSERT_NE(std::string::npos, at) << once;
    // Searching on from just behind the first hit shows that the warning does not come a second
    // time.
    EXPECT_EQ(std::string::npos, once.find(reason, at + 1)) << once;
    EXPECT_NE(std::string::npos, once.find("(at most 2, MaximumToleratedPixelMotion)")) << once;
    CaptureStderr();
    // It has to be the last picture again, because motion is judged against the frame before: the
    // same picture twice has none.
    FrameHolder again(stills.back());
    l.sensor->processFrame(&again.frame);
    EXPECT_EQ("", GetCapturedStderr());
    setGlobalLogLevel(level);
    // The very first picture and the one just repeated.
    EXPECT_EQ(2, l.sensor->getCollector().getSampleCount());
}
#endif
