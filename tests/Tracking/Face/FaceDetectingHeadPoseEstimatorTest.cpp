// The face-detecting head-pose estimator and the 2D face sensor: where faces
// come from, how one face record becomes the pose of coordinate system 1, and
// the sensor's configuration flags.
#include "Tracking/Face/FaceDetectingHeadPoseEstimator.h"
#include "Tracking/Face/FaceTrackingSensor.h"

#include <trelvo/Rotation.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Types/Frame.h"
#include "Tracking/Configuration/TrackingConfigurationKeywords.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::face;

namespace {

// Faces are given as fractions of the image; with this 640 x 480 camera, a fraction of 0.5 becomes
// pixel 320 across and 240 down.
const MobileCamera CAMERA(500.0f, 500.0f, 319.5f, 239.5f, 640, 480);

// Stands in for a real detector by returning a fixed list and counting its calls through a
// borrowed pointer, so the counter must outlive the estimator that owns the detector.
class ListDetector : public IFaceDetector {
public:
    explicit ListDetector(std::vector<Face> faces, int* calls) : faces(std::move(faces)), calls(calls) {}
    void detect(Frame*, std::vector<Face>& out) override
    {
        ++*calls;
        // Appends to the list, leaving what the caller already has in it.
        out.insert(out.end(), faces.begin(), faces.end());
    }

private:
    std::vector<Face> faces;
    int* calls;
};

// Turns corner and size into the order setBounds takes: left, right, then the two vertical edges.
Face boundsFace(float x, float y, float w, float h)
{
    Face face;
    face.setBounds(x, x + w, y, y + h);
    return face;
}

void expectPose(const math::FMatrix& pose, const Vector3d& eulerDegrees, const float* translation)
{
    // The expected rotation goes through the library's own Euler conversion, so the check depends
    // on its axis order and not on a matrix written out by hand.
    Rotation r;
    r.setFromEulerAngleDegrees(eulerDegrees);
    float m[16];
    r.getRotationMatrix4x4(m);
    // The size is asserted first because the element checks below index up to row 3 and column 3.
    ASSERT_EQ(pose.rows, 4u);
    ASSERT_EQ(pose.cols, 4u);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(pose(row, col), m[row * 4 + col], 1e-6f) << row << "," << col;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(pose(i, 3), translation[i], 1e-3f) << i;
    EXPECT_EQ(pose(3, 0), 0.0f);
    EXPECT_EQ(pose(3, 1), 0.0f);
    EXPECT_EQ(pose(3, 2), 0.0f);
    EXPECT_EQ(pose(3, 3), 1.0f);
}

// 100 / width along the ray through the face centre.
void rayTranslation(float u, float v, float scale, float* out)
{
    float ray[3];
    CAMERA.imageToRay(ray, u, v);
    for (int i = 0; i < 3; ++i)
        out[i] = ray[i] * scale;
}

TEST(FaceDetectingHeadPoseEstimator, FaceRecordsBecomeThePoseOfCoordinateSystemOne)
{
    Face noBounds;
    Face rolled = boundsFace(0.375f, 0.375f, 0.25f, 0.25f);
    // Roll and pitch are taken over, as z and x angles, while yaw is dropped: the expected Euler
    // angles are (20, 0, 10).
    rolled.hasRollAngle = true;
    rolled.rollAngle = 10.0f;
    rolled.hasPitchAngle = true;
    rolled.pitchAngle = 20.0f;
    rolled.hasYawAngle = true;
    rolled.yawAngle = 45.0f;  // not used

    // A record without a rectangle gives neither a ray nor a size, and its pose is put at this
    // fixed place on the camera axis.
    float centre[3], secondPlace[3], minus500[3] = {0.0f, 0.0f, -500.0f};
    // Centre 0.375 + 0.25 / 2 = 0.5 gives pixel (320, 240), and the scale is 100 / 0.25 = 400. A
    // wider face is nearer: a width of 0.5 gives 200.
    rayTranslation(320.0f, 240.0f, 400.0f, centre);
    // x + w/2 = 0.25, y + h/2 = 0.25 (first row counted from the top): v = 0.75 H.
    rayTranslation(160.0f, 360.0f, 200.0f, secondPlace);

    // Each record that has a rectangle overwrites the pose of system 1, so the last one wins, but
    // a record without one stops the walk. Screen rotations 1 to 3 turn the pose about z by 360 -
    // 90 * n degrees, so 1 gives 270; the value 7 turns nothing. Angles of the face replace this
    // turn and are not added to it.
    struct Case {
        const char* name;
        std::vector<Face> faces;
        int screenRotation;
        Vector3d euler;
        const float* translation;
    } cases[] = {
        {"centred face", {boundsFace(0.375f, 0.375f, 0.25f, 0.25f)}, 0, Vector3d(0, 0, 0), centre},
        {"no rectangle", {noBounds}, 0, Vector3d(0, 0, 0), minus500},
        {"two faces: the second", {boundsFace(0.375f, 0.375f, 0.25f, 0.25f), boundsFace(0.0f, 0.0f, 0.5f, 0.5f)}, 0,
         Vector3d(0, 0, 0), secondPlace},
        {"no rectangle ends the list", {noBounds, boundsFace(0.375f, 0.375f, 0.25f, 0.25f)}, 0, Vector3d(0, 0, 0),
         minus500},
        {"screen rotation 1", {boundsFace(0.375f, 0.375f, 0.25f, 0.25f)}, 1, Vector3d(0, 0, 270), centre},
        {"screen rotation 2", {boundsFace(0.375f, 0.375f, 0.25f, 0.25f)}, 2, Vector3d(0, 0, 180), centre},
        {"screen rotation 3", {boundsFace(0.375f, 0.375f, 0.25f, 0.25f)}, 3, Vector3d(0, 0, 90), centre},
        {"screen rotation 7", {boundsFace(0.375f, 0.375f, 0.25f, 0.25f)}, 7, Vector3d(0, 0, 0), centre},
        {"angles of the face win", {rolled}, 2, Vector3d(20, 0, 10), centre},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        FaceDetectingHeadPoseEstimator estimator(true, std::unique_ptr<IFaceDetector>(new ListDetector(c.faces, &calls)));
        estimator.setCamera(CAMERA);
        Frame frame;
        frame.screenRotation = c.screenRotation;
        HeadPoses poses;
        // A stale entry under another key shows that the estimate empties the map before writing.
        poses[7] = math::FMatrix(4, 4);  // cleared by the estimate
        estimator.estimate(&frame, poses);
        // The frame delivers no faces, so the detector has to be asked, and once is enough.
        EXPECT_EQ(calls, 1);
        // Size and key are both checked before poses[1] is read, so that a missing entry is
        // reported as such and not as a wrong matrix.
        ASSERT_EQ(poses.size(), 1u);
        ASSERT_EQ(poses.count(1), 1u);
        expectPose(poses[1], c.euler, c.translation);
    }
}

TEST(FaceDetectingHeadPoseEstimator, NoPoseWithoutFacesOrBeforeTheCamera)
{
    // Both estimators below share this counter; it is read after the first one has run and before
    // the second.
    int calls = 0;
    FaceDetectingHeadPoseEstimator withFace(
        true, std::unique_ptr<IFaceDetector>(new ListDetector({boundsFace(0.4f, 0.4f, 0.2f, 0.2f)}, &calls)));
    Frame frame;
    HeadPoses poses;
    withFace.estimate(&frame, poses);
    EXPECT_TRUE(poses.empty());
    EXPECT_EQ(calls, 1);  // the detector runs before the camera check

    // With a camera but an empty face list there is nothing to place, and the map stays empty.
    FaceDetectingHeadPoseEstimator none(true, std::unique_ptr<IFaceDetector>(new ListDetector({}, &calls)));
    none.setCamera(CAMERA);
    none.estimate(&frame, poses);
    EXPECT_TRUE(poses.empty());
}

TEST(FaceDetectingHeadPoseEstimator, FacesOfTheFrameOrOfTheDetectorDrawnRedOrBlue)
{
    const Face detected = boundsFace(0.0f, 0.0f, 0.5f, 0.5f);
    // The two faces differ in place and size, so the resulting translation tells which source was
    // used.
    const Face delivered = boundsFace(0.375f, 0.375f, 0.25f, 0.25f);
    float deliveredPlace[3], detectedPlace[3];
    rayTranslation(320.0f, 240.0f, 400.0f, deliveredPlace);
    rayTranslation(160.0f, 360.0f, 200.0f, detectedPlace);
    // Delivered faces are used when the frame's flag and the estimator's setting are both on; then
    // the detector is not called at all. In the other two cases the detector supplies the face.
    // Red lines mark a delivered face, blue lines a detected one.
    struct Case {
        bool frameHasFaces;
        bool useRealTime;
        int detectorCalls;
        float red, blue;
        const float* translation;
    } cases[] = {
        {true, true, 0, 255, 0, deliveredPlace},
        {true, false, 1, 0, 255, detectedPlace},
        {false, true, 1, 0, 255, detectedPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frameHasFaces ? "frame faces" : "no frame faces") +
                     (c.useRealTime ? ", real-time on" : ", real-time off"));
        int calls = 0;
        FaceDetectingHeadPoseEstimator estimator(c.useRealTime,
                                                 std::unique_ptr<IFaceDetector>(new ListDetector({detected}, &calls)));
        estimator.setCamera(CAMERA);
        estimator.setShowDetectedFaces(true);
        Frame frame;
        // The face is put in the frame in each case, also where the frame's flag is off. That case
        // shows that the flag decides, not whether the list is empty.
        frame.detectedFaces.push_back(delivered);
        frame.realTimeFaceDetection = c.frameHasFaces;
        HeadPoses poses;
        estimator.estimate(&frame, poses);
        EXPECT_EQ(calls, c.detectorCalls);
        ASSERT_EQ(poses.count(1), 1u);
        expectPose(poses[1], Vector3d(0, 0, 0), c.translation);
        const auto& lines = frame.getVisualization().lines;
        // One face is drawn as four lines, one for each side of its rectangle. The assertion
        // guards the access to lines[0] below.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].red, c.red);
        EXPECT_EQ(lines[0].green, 0.0f);
        EXPECT_EQ(lines[0].blue, c.blue);
        EXPECT_EQ(lines[0].alpha, 255.0f);
    }

    // Drawing is off by default.
    int calls = 0;
    FaceDetectingHeadPoseEstimator quiet(true, std::unique_ptr<IFaceDetector>(new ListDetector({detected}, &calls)));
    quiet.setCamera(CAMERA);
    Frame frame;
    HeadPoses poses;
    quiet.estimate(&frame, poses);
    EXPECT_EQ(poses.size(), 1u);
    EXPECT_TRUE(frame.getVisualization().lines.empty());
}

TEST(FaceDetectingHeadPoseEstimator, WithoutADetectorOnlyDeliveredFacesCountAndOneLineIsLogged)
{
    // With real-time detection off and no detector there is no source left, although the frame
    // carries a face and has its flag set.
    FaceDetectingHeadPoseEstimator estimator(false, std::unique_ptr<IFaceDetector>());
    estimator.setCamera(CAMERA);
    Frame frame;
    frame.detectedFaces.push_back(boundsFace(0.4f, 0.4f, 0.2f, 0.2f));
    frame.realTimeFaceDetection = true;
    HeadPoses poses;
    // Two estimates are made inside one capture, and the log is compared as a whole, so a second
    // message would fail the test.
    const std::string log = codetest::capturedLog([&] {
        estimator.estimate(&frame, poses);
        estimator.estimate(&frame, poses);
    });
    EXPECT_TRUE(poses.empty());
    EXPECT_EQ(log, "ERROR: No face detector is available: faces are only found when the camera delivers them\n");

    // With real-time detection on, the delivered face is enough and the missing detector does not
    // matter.
    FaceDetectingHeadPoseEstimator realTime(true, std::unique_ptr<IFaceDetector>());
    realTime.setCamera(CAMERA);
    realTime.estimate(&frame, poses);
    EXPECT_EQ(poses.size(), 1u);
}

// The sensor of the configuration text, read; null when it failed.
std::unique_ptr<FaceTrackingSensor> readSensor(const std::string& document)
{
    std::unique_ptr<ISensor> sensor(createSensor("FaceTrackingSensor", ""));
    EXPECT_NE(sensor, nullptr);
    // This pointer borrows the object; the unique_ptr above still owns it and deletes it on the
    // early returns below.
    FaceTrackingSensor* face = dynamic_cast<FaceTrackingSensor*>(sensor.get());
    EXPECT_NE(face, nullptr);
    if (!face)
        return nullptr;
    codetest::LoadedXml xml(document);
    if (!face->readConfiguration(*xml.xml, codetest::SENSOR_PATH, Path()))
        return nullptr;
    // Ownership moves to the narrower pointer type. The first owner has to let go, or both would
    // delete the sensor.
    sensor.release();
    return std::unique_ptr<FaceTrackingSensor>(face);
}

// Wraps the inner elements in a complete sensor document, so that a case lists just the settings
// it is about.
std::string parameters(const std::string& inner)
{
    return codetest::sensorDocument("FaceTrackingSensor", "<Parameters>" + inner + "</Parameters>");
}

TEST(FaceTrackingSensor, FaceKeywordMakesSensor22WithOneCoordinateSystem)
{
    // The keyword stands for a whole configuration text, which is then read like any other.
    const std::string text = trackingConfigurationFromKeyword("FACE");
    ASSERT_FALSE(text.empty());
    std::unique_ptr<FaceTrackingSensor> sensor = readSensor(text);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->getSensorType(), 22);
    EXPECT_EQ(sensor->getSensorTypeName(), "FaceTrackingSensor");
    EXPECT_EQ(sensor->getSensorID(), "Face");
    EXPECT_EQ(sensor->getNumberOfCoordinateSystems(), 1);
    EXPECT_EQ(sensor->getCoordinateSystemName(1), "FaceTracker");
    EXPECT_FALSE(sensor->requiresGPUContext());
    EXPECT_EQ(sensor->sensorCommand("anything", ""), "sensorCommand not implemented");
    // The sensor hands out its estimator by a base type, so the cast also checks which estimator
    // was built.
    auto* estimator = dynamic_cast<FaceDetectingHeadPoseEstimator*>(sensor->getEstimator());
    ASSERT_NE(estimator, nullptr);
    // The keyword's text leaves delivered faces in use and drawing off, the same values as an
    // empty parameter block gives.
    EXPECT_TRUE(estimator->usesRealTimeFaceDetection());
    EXPECT_FALSE(estimator->showsDetectedFaces());

    // The same keyword goes through the manager, which must end up with the same sensor and the
    // same coordinate system name.
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration("FACE"));
    EXPECT_EQ(manager.getSensorType(), 22);
    EXPECT_EQ(manager.getSensorTypeName(), "FaceTrackingSensor");
    EXPECT_EQ(std::string(manager.getTrackingValues(1).cosName.c_str()), "FaceTracker");
}

TEST(FaceTrackingSensor, ConfigurationTextsAreComparedExactly)
{
    // Each setting leaves its default for one word: "false" turns real-time detection off and
    // "true" turns drawing on. Blanks around the word do not count, but case does, so "False" and
    // "TRUE" leave the defaults, as do "1" and an empty element.
    struct Case {
        const char* inner;
        bool realTime;
        bool show;
    } cases[] = {
        {"", true, false},
        {"<UseRealTimeFaceDetection></UseRealTimeFaceDetection>", true, false},
        {"<UseRealTimeFaceDetection>true</UseRealTimeFaceDetection>", true, false},
        {"<UseRealTimeFaceDetection>false</UseRealTimeFaceDetection>", false, false},
        {"<UseRealTimeFaceDetection>False</UseRealTimeFaceDetection>", true, false},
        {"<UseRealTimeFaceDetection> false </UseRealTimeFaceDetection>", false, false},
        {"<ShowDetectedFaces>true</ShowDetectedFaces>", true, true},
        {"<ShowDetectedFaces> true </ShowDetectedFaces>", true, true},
        {"<ShowDetectedFaces>TRUE</ShowDetectedFaces>", true, false},
        {"<ShowDetectedFaces>1</ShowDetectedFaces>", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        std::unique_ptr<FaceTrackingSensor> sensor = readSensor(parameters(c.inner));
        ASSERT_NE(sensor, nullptr);
        auto* estimator = dynamic_cast<FaceDetectingHeadPoseEstimator*>(sensor->getEstimator());
        ASSERT_NE(estimator, nullptr);
        EXPECT_EQ(estimator->usesRealTimeFaceDetection(), c.realTime);
        EXPECT_EQ(estimator->showsDetectedFaces(), c.show);
    }
}

TEST(FaceTrackingSensor, PublishesCoordinateSystemOneWhileAFaceIsThere)
{
    std::unique_ptr<FaceTrackingSensor> sensor = readSensor(trackingConfigurationFromKeyword("FACE"));
    ASSERT_NE(sensor, nullptr);
    // The sensor needs the camera before the first frame, since its estimator makes no pose
    // without one.
    sensor->setCamera(CAMERA);

    Frame frame;
    frame.realTimeFaceDetection = true;
    frame.detectedFaces = {boundsFace(0.375f, 0.375f, 0.25f, 0.25f), boundsFace(0.1f, 0.1f, 0.2f, 0.2f)};
    sensor->processFrame(&frame);
    math::FMatrix pose;
    ASSERT_TRUE(sensor->getPose(1, pose));
    float second[3];
    // The second face wins: its centre is at 0.1 + 0.2 / 2 = 0.2 in both directions. That gives u
    // = 0.2 * 640 = 128 and, counted from the other edge, v = 0.8 * 480 = 384. The scale is 100 /
    // 0.2 = 500.
    rayTranslation(0.2f * 640.0f, 0.8f * 480.0f, 500.0f, second);
    expectPose(pose, Vector3d(0, 0, 0), second);
    std::map<int, math::FMatrix> all;
    sensor->getPoses(all);
    // Two faces still make one pose, as both records are written to coordinate system 1.
    EXPECT_EQ(all.size(), 1u);
    ASSERT_EQ(sensor->getQualities()->size(), 1u);
    EXPECT_EQ(sensor->getQualities()->at(1), 1.0f);

    // A face without a rectangle is still a pose, far in front of the camera.
    frame.detectedFaces = {Face()};
    sensor->processFrame(&frame);
    ASSERT_TRUE(sensor->getPose(1, pose));
    const float front[3] = {0.0f, 0.0f, -500.0f};
    expectPose(pose, Vector3d(0, 0, 0), front);
    // Quality does not grade the estimate: it is 1 here as well, although the place is the fixed
    // one and not measured.
    EXPECT_EQ(sensor->getQualities()->at(1), 1.0f);

    // The face gone: pose and quality are cleared.
    frame.detectedFaces.clear();
    sensor->processFrame(&frame);
    // The pose of the previous frame is not held over; one frame without a face is enough to lose
    // it.
    EXPECT_FALSE(sensor->getPose(1, pose));
    EXPECT_TRUE(sensor->getQualities()->empty());
}

TEST(FaceTrackingSensor, TrackingManagerReportsTheFace)
{
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration("FACE"));
    Frame frame;
    frame.realTimeFaceDetection = true;
    frame.detectedFaces = {boundsFace(0.375f, 0.375f, 0.25f, 0.25f)};
    manager.processFrame(&frame);
    TrackingValues values = manager.getTrackingValues(1);
    EXPECT_TRUE(values.isTrackingState());
    EXPECT_EQ(values.quality, 1.0f);
    // This test sets no camera of its own, so it checks the sign of z and not an exact place. A
    // negative z lies in front of the camera.
    EXPECT_LT(values.translation.z, 0.0f);
    EXPECT_EQ(std::string(values.cosName.c_str()), "FaceTracker");
    EXPECT_EQ(manager.getCoordinateSystemName(1), "FaceTracker");

    frame.detectedFaces.clear();
    manager.processFrame(&frame);
    // The values are fetched again after the frame without a face. The sensor has dropped its
    // quality entry by then, and the manager reports 0 for it.
    values = manager.getTrackingValues(1);
    EXPECT_FALSE(values.isTrackingState());
    EXPECT_EQ(values.quality, 0.0f);
}

}  // namespace
