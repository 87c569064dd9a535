// The RGB-D face sensor end to end on depth frames the engine renders of a
// head (an ellipsoid with a nose) turning in front of the depth camera: pose
// estimation by a test-written forest, model generation on the CPU device,
// ICP tracking of the model, and the OBJ export read back by the engine.
#include "Tracking/Face/RGBDFaceSensor.h"

#include "Common/Types/Frame.h"
#include "Tracking/Face/FaceReconstructingModelGenerator.h"
#include "Tracking/Face/HeadReconstructor.h"
#include "Tracking/Face/body/HeadModelStore.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Face/gpu/MappedResources.h"
#include "engine/IEngineDevice.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/vela.h"
#include "platform/egl/EglContext.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/FaceForestFiles.h"
#include "tests/support/HeadDepthRenderer.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::face;
namespace ts = trelvo::testsupport;

namespace {

const float RADIUS = 90.0f;  // millimetres

struct Pose {
    float centre[3];  // x right, y down, depth (mm)
    float yaw;        // degrees
};

class ScriptedDetector : public IFaceDetector {
public:
    void detect(Frame*, std::vector<Face>& out) override { out.insert(out.end(), faces.begin(), faces.end()); }
    std::vector<Face> faces;
};

Face faceAround(const float* centre, float grow = 1.25f)
{
    const float u = 319.5f + 1.0f + 525.0f * centre[0] / centre[2];
    const float v = 239.5f + 1.0f + 525.0f * centre[1] / centre[2];
    const float r = grow * 525.0f * RADIUS / (centre[2] - RADIUS);
    Face f;
    f.bounds = Face::Bounds{(u - r) / 640.0f, (v - r) / 480.0f, 2.0f * r / 640.0f, 2.0f * r / 480.0f};
    f.hasBounds = true;
    return f;
}

// Distance (mm) of a point in the depth camera's frame (x right, y down,
// depth) to the rendered head at a pose: the ellipsoid and the nose sphere.
float distanceToHead(const Eigen::Vector3f& p, const Pose& pose)
{
    const Eigen::Vector3f c(pose.centre[0], pose.centre[1], pose.centre[2]);
    const Eigen::Vector3f q = p - c;
    const Eigen::Vector3f axes(RADIUS, RADIUS * ts::HeadDepthRenderer::headHeightFactor(), RADIUS);
    const float f = q.cwiseQuotient(axes).norm();
    const float ellipsoid = f > 0 ? std::fabs(f - 1.0f) * q.norm() / f : RADIUS;
    float nose[3];
    ts::HeadDepthRenderer::noseOffset(RADIUS, pose.yaw, nose);
    const float toNose = std::fabs((q - Eigen::Vector3f(nose[0], nose[1], nose[2])).norm() -
                                   ts::HeadDepthRenderer::noseRadius(RADIUS));
    return std::min(ellipsoid, toNose);
}

// The head's motion from pose a to pose b as a rotation and translation of
// points in the forest's pose frame (x right, y up, -depth), mm.
void headMotion(const Pose& a, const Pose& b, Eigen::Matrix3f& R, Eigen::Vector3f& t)
{
    // The nose offset turns with x' = x cos + z sin, z' = -x sin + z cos in
    // (x right, y down, depth); in (x, y up, -depth) that is a turn about y by -yaw.
    const float d = 3.14159265f / 180.0f;
    R = Eigen::AngleAxisf(-(b.yaw - a.yaw) * d, Eigen::Vector3f::UnitY()).toRotationMatrix();
    const Eigen::Vector3f ca(a.centre[0], -a.centre[1], -a.centre[2]);
    const Eigen::Vector3f cb(b.centre[0], -b.centre[1], -b.centre[2]);
    t = cb - R * ca;
}

float rotationAngleDegrees(const Eigen::Matrix3f& R)
{
    const float c = std::max(-1.0f, std::min(1.0f, (R.trace() - 1.0f) / 2.0f));
    return std::acos(c) * 180.0f / 3.14159265f;
}

class RenderedHeadReconstruction : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("TRELVO_FACE_BACKEND");
        {
            ts::HeadDepthRenderer renderer;
            if (!renderer.init())
                GTEST_SKIP() << "no OpenGL pbuffer on the surfaceless EGL display";
            for (const Pose& p : path())
                frames.push_back(renderer.render(p.centre, RADIUS, p.yaw));
        }
        platform::egl::PbufferRequest request;
        request.width = 640;
        request.height = 480;
        request.alphaBits = 8;
        request.depthBits = 24;
        ASSERT_TRUE(context.create(request));

        // The forest votes for a point 12 cm in front of and 2 cm below the
        // head centre, where the generator expects the estimate.
        const float angles[3] = {0, 0, 0};
        const float shift[3] = {0.0f, 20.0f, -120.0f};
        folder.writeForest({ts::treeText(ts::sphereTree(24, RADIUS, angles, shift)),
                            ts::treeText(ts::sphereTree(24, RADIUS, angles, shift))},
                           24, 24);
        sensor.reset(new RGBDFaceSensor(detector));
        codetest::LoadedXml xml(codetest::sensorDocument(
            "RGBDFaceSensor",
            "<Parameters><NoseTipTrainedDataPath>" + folder.path + "</NoseTipTrainedDataPath></Parameters>"));
        ASSERT_TRUE(sensor->readConfiguration(*xml.xml, codetest::SENSOR_PATH, Path()));
    }
    void TearDown() override
    {
        sensor.reset();
        context.release();
    }

    // Frames 0-1: pose estimation; 2-15: generation while the head turns to
    // 12 degrees and back and moves; 16-27: tracking a further turn.
    static std::vector<Pose> path()
    {
        std::vector<Pose> p;
        for (int i = 0; i < 2; ++i)
            p.push_back(Pose{{0, 0, 800}, 0});
        const float yaws[] = {0, 0, 3, 6, 9, 12, 12, 9, 6, 3, 0, -3, -6, -3};
        for (int i = 0; i < 14; ++i)
            p.push_back(Pose{{2.0f * i, -1.0f * i, 800.0f + 2.0f * i}, yaws[i]});
        const float track[] = {-3, 0, 3, 6, 9, 12, 15, 12, 9, 6, 3, 0};
        for (int i = 0; i < 12; ++i)
            p.push_back(Pose{{26.0f - 3.0f * i, -13.0f + 2.0f * i, 826.0f - 3.0f * i}, track[i]});
        return p;
    }

    // Runs frame i; true with the pose of coordinate system 1.
    bool run(size_t i, math::FMatrix& pose)
    {
        const Pose p = path()[i];
        detector->faces = {faceAround(p.centre)};
        Frame frame;
        EXPECT_TRUE(frame.addConvertedImage(common::ECF_D16, 1, new graphics::Image(frames[i])));
        sensor->processFrame(&frame);
        frame.release();
        std::map<int, math::FMatrix> poses;
        sensor->getPoses(poses);
        if (poses.count(1) == 0)
            return false;
        pose = poses[1];
        return true;
    }

    HeadModelStore& model()
    {
        auto* g = dynamic_cast<FaceReconstructingModelGenerator*>(sensor->getGenerator());
        return g->getEngine()->getModel();
    }

    std::vector<graphics::Image> frames;
    platform::egl::PbufferContext context;
    ts::ForestFolder folder;
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    std::unique_ptr<RGBDFaceSensor> sensor;
};

TEST_F(RenderedHeadReconstruction, EstimatesGeneratesTracksAndExports)
{
    const std::vector<Pose> poses = path();
    math::FMatrix pose;
    // Pose estimation: the forest's point, 12 cm in front of the centre.
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(run(i, pose)) << i;
        EXPECT_NEAR(pose(0, 3), poses[i].centre[0], 10.0f);
        EXPECT_NEAR(-pose(2, 3), poses[i].centre[2] - 120.0f, 10.0f);
    }

    ASSERT_EQ(sensor->sensorCommand("startGeneratingModel", ""), "SUCCESS");
    std::vector<math::FMatrix> generated;
    for (size_t i = 2; i < 16; ++i) {
        ASSERT_TRUE(run(i, pose)) << "generation frame " << i;
        generated.push_back(pose);
    }
    EXPECT_EQ(sensor->sensorCommand("getState", ""), "generatingModel");

    // Generation follows the head: relative motion against the first model frame.
    auto check = [&](const math::FMatrix& first, const math::FMatrix& now, const Pose& a, const Pose& b,
                     float degrees, float mm, const char* phase, size_t i) {
        Eigen::Matrix4f P0, P1;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                P0(r, c) = first(r, c);
                P1(r, c) = now(r, c);
            }
        Eigen::Matrix3f R;
        Eigen::Vector3f t;
        headMotion(a, b, R, t);
        const Eigen::Matrix3f Rfound = P1.topLeftCorner<3, 3>() * P0.topLeftCorner<3, 3>().transpose();
        const Eigen::Vector3f predicted = R * P0.topRightCorner<3, 1>() + t;
        const float angleError = rotationAngleDegrees(Rfound * R.transpose());
        const float offset = (P1.topRightCorner<3, 1>() - predicted).norm();
        std::printf("%s %zu: rotation error %.2f deg, translation error %.2f mm\n", phase, i, angleError, offset);
        EXPECT_LT(angleError, degrees) << phase << " " << i;
        EXPECT_LT(offset, mm) << phase << " " << i;
    };
    for (size_t k = 1; k < generated.size(); ++k)
        check(generated[0], generated[k], poses[2], poses[2 + k], 1.5f, 2.0f, "generation", 2 + k);

    // The model's surface against the head as it was when the model was made.
    HeadModelStore& store = model();
    SphereBumpModel& m = store.model();
    m.copyToHost();
    std::vector<float> positions(3 * m.cells());
    {
        gpu::MappedResources mapped({m.vertexResource});
        const float* v = gpu::mappedPointer<float>(m.vertexResource);
        std::copy(v, v + positions.size(), positions.begin());
        mapped.unmap();
    }
    int seen = 0;
    double sum = 0.0;
    float worst = 0.0f;
    for (size_t i = 0; i < m.cells(); ++i) {
        if (m.hostCounts[i] <= 5)
            continue;
        // Model coordinates: metres, x left, y up, looking down -z.
        const Eigen::Vector3f p(-1000.0f * positions[3 * i], -1000.0f * positions[3 * i + 1],
                                -1000.0f * positions[3 * i + 2]);
        const float d = distanceToHead(p, poses[2]);
        sum += d;
        worst = std::max(worst, d);
        ++seen;
    }
    std::printf("model: %d cells seen more than 5 times, mean distance %.2f mm, worst %.2f mm\n", seen, sum / seen,
                worst);
    EXPECT_GT(seen, 3000);
    EXPECT_LT(sum / seen, 1.0);
    EXPECT_LT(worst, 4.0f);

    // The OBJ text, read back by the engine.
    const std::string obj = sensor->sensorCommand("saveModel", "string");
    ASSERT_FALSE(obj.empty());
    std::istringstream lines(obj);
    std::string line;
    int vertices = 0, faces = 0;
    std::set<int> used;
    while (std::getline(lines, line)) {
        if (line.rfind("v ", 0) == 0)
            ++vertices;
        if (line.rfind("f ", 0) == 0) {
            ++faces;
            std::istringstream f(line.substr(2));
            int a;
            while (f >> a)
                used.insert(a);
        }
    }
    EXPECT_NE(obj.find("# number of vertices " + std::to_string(vertices) + "\n"), std::string::npos);
    EXPECT_NE(obj.find("# number of faces " + std::to_string(faces) + "\n"), std::string::npos);
    const std::string objPath = folder.path + "head.obj";
    {
        std::ofstream out(objPath);
        out << obj;
    }
    vela::SDeviceCreationParameters params;
    params.DriverType = vela::video::EDT_NULL;
    vela::IEngineDevice* device = vela::createDeviceEx(params);
    ASSERT_NE(device, nullptr);
    vela::scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(objPath.c_str());
    ASSERT_NE(mesh, nullptr);
    unsigned loaded = 0;
    for (unsigned b = 0; b < mesh->getMesh(0)->getMeshBufferCount(); ++b)
        loaded += mesh->getMesh(0)->getMeshBuffer(b)->getVertexCount();
    std::printf("OBJ: %d vertices, %d faces, %zu used by faces, %u loaded\n", vertices, faces, used.size(), loaded);
    // The loader keeps the vertices that faces use; every face's vertex is one of the file's.
    EXPECT_EQ(loaded, used.size());
    EXPECT_GT(used.size(), 0.9 * vertices);
    EXPECT_LE(*used.rbegin(), vertices);
    EXPECT_GE(*used.begin(), 1) << "numbering from 1";
    device->drop();

    // The PLY file in the temporary folder.
    const std::string plyPath = sensor->sensorCommand("saveModel", "");
    ASSERT_FALSE(plyPath.empty());
    EXPECT_NE(plyPath.find("/head"), std::string::npos);
    std::ifstream ply(plyPath);
    std::getline(ply, line);
    EXPECT_EQ(line, "ply");
    std::remove(plyPath.c_str());

    // Tracking the model while the head turns further.
    ASSERT_EQ(sensor->sensorCommand("startTrackingModel", ""), "SUCCESS");
    std::vector<math::FMatrix> tracked;
    for (size_t i = 16; i < poses.size(); ++i) {
        ASSERT_TRUE(run(i, pose)) << "tracking frame " << i;
        tracked.push_back(pose);
    }
    EXPECT_EQ(sensor->sensorCommand("getState", ""), "trackingModel");
    for (size_t k = 1; k < tracked.size(); ++k)
        check(tracked[0], tracked[k], poses[16], poses[16 + k], 1.5f, 2.0f, "tracking", 16 + k);

    EXPECT_EQ(sensor->sensorCommand("reset", ""), "SUCCESS");
    EXPECT_EQ(sensor->sensorCommand("getState", ""), "estimatingPose");
    EXPECT_EQ(sensor->sensorCommand("saveModel", "string"), "") << "the model is gone after reset";
}

TEST_F(RenderedHeadReconstruction, PoseFromTheLargestFaceTheFirstOfEqualOnes)
{
    const Pose head = path()[0];
    const float wall[3] = {-250.0f, -150.0f, 800.0f};  // a place beside the head: no head there
    struct Case {
        const char* what;
        std::vector<Face> faces;
        bool pose;
    };
    const Case cases[] = {
        {"head face larger", {faceAround(wall, 0.5f), faceAround(head.centre)}, true},
        {"other face larger", {faceAround(head.centre, 0.5f), faceAround(wall, 1.5f)}, false},
        {"equal: the first (the head)", {faceAround(head.centre), faceAround(wall)}, true},
        {"equal: the first (beside it)", {faceAround(wall), faceAround(head.centre)}, false},
        {"no face", {}, false},
    };
    for (const Case& c : cases) {
        detector->faces = c.faces;
        Frame frame;
        ASSERT_TRUE(frame.addConvertedImage(common::ECF_D16, 1, new graphics::Image(frames[0])));
        sensor->processFrame(&frame);
        frame.release();
        std::map<int, math::FMatrix> poses;
        sensor->getPoses(poses);
        EXPECT_EQ(poses.count(1) == 1, c.pose) << c.what;
    }
}

TEST_F(RenderedHeadReconstruction, ADeviceFailureDuringGenerationReturnsToPoseEstimation)
{
    math::FMatrix pose;
    ASSERT_EQ(sensor->sensorCommand("startGeneratingModel", ""), "SUCCESS");
    for (size_t i = 2; i < 5; ++i)
        ASSERT_TRUE(run(i, pose)) << i;
    for (int call : {1, 30, 200}) {
        gpu::injectCpuFailure(call, 719);
        bool found = true;
        const std::string log = codetest::capturedLog([&] { found = run(5, pose); });
        gpu::injectCpuFailure(0, 0);
        EXPECT_FALSE(found) << call;
        EXPECT_NE(log.find("ERROR: CUDA error code=719\n"), std::string::npos) << call;
        EXPECT_EQ(sensor->sensorCommand("getState", ""), "estimatingPose") << call;
        EXPECT_EQ(sensor->sensorCommand("saveModel", "string"), "") << call;
        // The process runs on: estimation, and a new generation from scratch.
        EXPECT_TRUE(run(0, pose)) << call;
        ASSERT_EQ(sensor->sensorCommand("startGeneratingModel", ""), "SUCCESS");
        for (size_t i = 2; i < 9; ++i)
            ASSERT_TRUE(run(i, pose)) << call << " " << i;
        EXPECT_FALSE(sensor->sensorCommand("saveModel", "string").empty()) << call;
    }
}

TEST_F(RenderedHeadReconstruction, CommandsDuringFramesOnAnotherThread)
{
    ASSERT_EQ(sensor->sensorCommand("startGeneratingModel", ""), "SUCCESS");
    // The frames run on a thread of their own with the context, as on the
    // processing thread; the commands come from this one.
    ASSERT_TRUE(eglMakeCurrent(context.getDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    std::atomic<bool> done(false);
    int withPose = 0;
    std::thread frames([&] {
        if (!context.makeCurrent()) {
            done = true;
            return;
        }
        math::FMatrix pose;
        for (int round = 0; round < 3; ++round)
            for (size_t i = 2; i < 10; ++i)
                withPose += run(i, pose) ? 1 : 0;
        eglMakeCurrent(context.getDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        done = true;
    });
    int commands = 0;
    int exported = 0;
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    while (!done) {
        const std::string state = sensor->sensorCommand("getState", "");
        EXPECT_TRUE(state == "generatingModel" || state == "estimatingPose") << state;
        if (++commands % 50 == 0) {
            EXPECT_EQ(sensor->sensorCommand("reset", ""), "SUCCESS");
            EXPECT_EQ(sensor->sensorCommand("startGeneratingModel", ""), "SUCCESS");
        } else if (commands % 10 == 0) {
            // The export needs no OpenGL context on this thread.
            exported += sensor->sensorCommand("saveModel", "string").empty() ? 0 : 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    frames.join();
    const std::string log = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(level);
    EXPECT_EQ(log.find("CUDA error"), std::string::npos) << log;
    ASSERT_TRUE(context.makeCurrent());
    EXPECT_GT(exported, 0);
    EXPECT_GT(withPose, 0);
    EXPECT_GT(commands, 0);
}

}  // namespace
