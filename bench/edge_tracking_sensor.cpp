// The edge-based tracking sensor's frame step at 640 x 480 on a box orbit
// drawn by OpenCV (the box of the edge-snapping benchmark, its 3D-lines file
// and OBJ surface), paired with ViSP's model-based edge tracker on the same
// frames: the same box as a .cao model, moving-edge sample step 4 pixels, the
// same start pose and intrinsics. Counters: mean rotation error (degrees) and
// translation error (millimetres) per frame against the drawn pose.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <Eigen/Geometry>

#include <visp3/core/vpCameraParameters.h>
#include <visp3/core/vpHomogeneousMatrix.h>
#include <visp3/core/vpImage.h>
#include <visp3/mbt/vpMbEdgeTracker.h>

#include "Common/Math/RandomUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/EdgeBoxScene.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// One pass of the orbit. The loops of both benchmarks wrap their frame index at this count, so the
// 300 iterations they register make exactly 5 passes.
const int FRAMES = 60;

// Holds the inputs both benchmarks share: model files on disk, the camera, the start pose and the
// drawn frames. poses[k] is the pose frames[k] was drawn with, so the two vectors must stay the
// same length and in the same order.
struct Orbit {
    EdgeBox box;
    MobileCamera camera = edgeBoxCamera();
    std::string dir;
    // Poses are 4 x 4 matrices in row-major order: element (r, c) sits at 4 * r + c, and the
    // translation at 3, 7 and 11.
    float truth[16];
    float start[16];
    std::vector<std::vector<float>> poses;
    std::vector<graphics::Image> frames;

    Orbit() {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char d[] = "/tmp/trelvo-bench-edgesensor-XXXXXX";
        if (!mkdtemp(d)) std::abort();
        dir = d;
        writeEdgeBoxLines(box, dir + "/box.txt");
        writeEdgeBoxObj(box, dir + "/box.obj");
        writeCao(dir + "/box.cao");
        edgeBoxPose(truth);
        const float axis[3] = {0.4f, 1, 0.2f}, offset[3] = {1.2f, -1.f, 1.2f};
        // The start pose is deliberately off the truth, while frame 0 is drawn at t = 0 with no
        // turn or shift. A tracker therefore has to pull in this offset on its first frame.
        perturbEdgeBoxPose(truth, axis, 1.f, offset, start);
        // k = 29 and k = 30 both give t = 29, and k = 59 and k = 0 both give t = 0, so neither the
        // turning point nor the wrap to the next pass makes a jump.
        for (int k = 0; k < FRAMES; ++k) {
            // Out and back, so that a loop over the frames moves smoothly.
            const int t = k < FRAMES / 2 ? k : FRAMES - 1 - k;
            // The second column of the rotation is the model's y axis seen in camera coordinates,
            // so the box turns about its own y axis.
            const float turnAxis[3] = {truth[1], truth[5], truth[9]};
            const float shift[3] = {0.05f * float(t), -0.02f * float(t), 0.08f * float(t)};
            std::vector<float> pose(16);
            perturbEdgeBoxPose(truth, turnAxis, 0.4f * float(t), shift, pose.data());
            poses.push_back(pose);
            frames.push_back(renderEdgeBox(box, pose.data(), camera));
        }
    }

    // The six faces as quads, counter-clockwise seen from outside.
    void writeCao(const std::string& path) const {
        std::ofstream out(path);
        // The .cao text is read by position: version, point count and points, then the counts of
        // lines, of faces made from lines and of faces made from points. The two zeros after the
        // faces are the cylinder and circle counts.
        out << "V1\n8\n";
        for (int i = 0; i < 8; ++i) {
            float p[3];
            box.corner(i, p);
            out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        }
        out << "0\n0\n6\n";
        const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        for (const auto& f : faces) {
            float a[3], b[3], c[3];
            box.corner(f[0], a);
            box.corner(f[1], b);
            box.corner(f[2], c);
            const Eigen::Vector3f A(a[0], a[1], a[2]), B(b[0], b[1], b[2]), C(c[0], c[1], c[2]);
            // The normal of the first three corners is compared with the direction from the model
            // origin to A. This tells outside from inside as long as the origin lies within the
            // box. A face that fails is written backwards, so 0 2 6 4 would become 4 6 2 0.
            const bool outward = ((B - A).cross(C - A)).dot(A) > 0.f;
            out << "4";
            for (int k = 0; k < 4; ++k) out << ' ' << f[outward ? k : 3 - k];
            out << '\n';
        }
        out << "0\n0\n";
    }
};

Orbit& orbit() {
    // Built on the first call and kept until exit, so whichever benchmark runs first pays for the
    // drawing, before its timed loop.
    static Orbit o;
    return o;
}

void reportErrors(benchmark::State& state, double degrees, double millimetres, long frames) {
    // A run that counted no frames reports 0 instead of dividing by zero.
    state.counters["deg"] = frames ? degrees / double(frames) : 0.0;
    state.counters["mm"] = frames ? millimetres / double(frames) : 0.0;
    state.SetItemsProcessed(frames);
}

void BM_EdgeSensorFrameStep(benchmark::State& state) {
    Orbit& o = orbit();
    setenv(RANDOM_SEED_VARIABLE, "11", 1);
    seedRandomFromClock();
    // The file names are relative. They match what Orbit wrote into its directory, which is passed
    // to readConfiguration below. EdgeSampling has to stay equal to setSampleStep in
    // BM_VispEdgeTracker for the comparison to be even.
    const std::string text =
        "<TrackingData><Sensors><Sensor Type=\"EdgeBasedTrackingSensor\"><SensorID>E</SensorID><Parameters>"
        "<TriangleMesh>box.obj</TriangleMesh><EdgeAlignment><LineModel>box.txt</LineModel><VisibilityTest>"
        "<Enabled>true</Enabled></VisibilityTest></EdgeAlignment><EdgeBasedTracking>1</EdgeBasedTracking>"
        "<EdgeTracking><EdgeSampling>4</EdgeSampling></EdgeTracking></Parameters></Sensor></Sensors></TrackingData>";
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    xml->loadFromMemory(text.data(), int(text.size()), true);
    EdgeBasedTrackingSensor sensor(3);
    if (!sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path::fromUTF8(o.dir.c_str()))) {
        state.SkipWithError("configuration");
        return;
    }
    sensor.setCamera(o.camera);
    math::FMatrix start(4, 4);
    start.setFromArray(o.start);
    sensor.setDefaultPose(start);
    std::vector<std::unique_ptr<PictureFrame>> frames;
    // The frames are wrapped before the loop, so this set-up is not part of the measured step.
    for (int k = 0; k < FRAMES; ++k) frames.emplace_back(new PictureFrame(o.frames[size_t(k)], 1.0 + k));
    double degrees = 0.0, millimetres = 0.0, t = 1.0;
    long count = 0;
    int k = 0;
    for (auto _ : state) {
        PictureFrame& f = *frames[size_t(k)];
        // The wrapped frames are used again on later passes, so their stamps are replaced by a
        // running clock. Iteration 61 gets 61.0, where the stored stamp of frame 0 would have
        // jumped back to 1.0.
        f.captured.timestamp = t;
        t += 1.0;
        sensor.processFrame(&f.frame);
        math::FMatrix pose;
        sensor.getPose(1, pose);
        degrees += poseRotationErrorDegrees(pose.data, o.poses[size_t(k)].data());
        millimetres += poseTranslationError(pose.data, o.poses[size_t(k)].data());
        ++count;
        k = (k + 1) % FRAMES;
    }
    reportErrors(state, degrees, millimetres, count);
}
// The fixed iteration count gives both trackers whole passes over the same frames, which keeps
// their mean errors comparable.
BENCHMARK(BM_EdgeSensorFrameStep)->Unit(benchmark::kMillisecond)->Iterations(300);

// Our pose (camera looks along -z, y up) in ViSP's camera frame (z forward,
// y down) and back.
vpHomogeneousMatrix toVisp(const float* pose) {
    vpHomogeneousMatrix m;
    const double flip[3] = {1.0, -1.0, -1.0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = flip[r] * double(pose[4 * r + c]);
    return m;
}

// The flip is its own inverse, so the same signs lead back. The bottom row is filled by hand
// because the loop covers three rows.
void fromVisp(const vpHomogeneousMatrix& m, float* pose) {
    const double flip[3] = {1.0, -1.0, -1.0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) pose[4 * r + c] = float(flip[r] * m[r][c]);
    pose[12] = pose[13] = pose[14] = 0.f;
    pose[15] = 1.f;
}

void BM_VispEdgeTracker(benchmark::State& state) {
    Orbit& o = orbit();
    const int w = int(o.camera.getWidth()), h = int(o.camera.getHeight());
    std::vector<vpImage<unsigned char>> images(FRAMES);
    for (int k = 0; k < FRAMES; ++k) {
        images[size_t(k)].resize(unsigned(h), unsigned(w));
        const graphics::Image& src = o.frames[size_t(k)];
        // Copied pixel by pixel because source rows are getStride() bytes apart, which need not
        // equal the width. vpImage takes height before width.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) images[size_t(k)][y][x] = src.getData()[y * src.getStride() + x];
    }
    vpMbEdgeTracker tracker;
    vpMe me;
    me.setMaskSize(5);
    me.setMaskNumber(180);
    me.setRange(8);
    me.setThreshold(10000);
    me.setMu1(0.5);
    me.setMu2(0.5);
    me.setSampleStep(4);
    tracker.setMovingEdge(me);
    const double f = std::fabs(o.camera.getFx());
    // The principal point's row is mirrored to match the downward y axis: with h = 480, a centre
    // of 200 becomes 279. The focal length enters as a magnitude, since the axis flip already
    // carries the sign.
    tracker.setCameraParameters(vpCameraParameters(f, f, o.camera.getCx(), double(h - 1) - o.camera.getCy()));
    tracker.setNearClippingDistance(1.0);
    tracker.setFarClippingDistance(5000.0);
    tracker.loadModel(o.dir + "/box.cao");
    // Needs the model and the camera parameters to be set already, so it comes last in the set-up.
    tracker.initFromPose(images[0], toVisp(o.start));
    double degrees = 0.0, millimetres = 0.0;
    long count = 0;
    int k = 0;
    for (auto _ : state) {
        tracker.track(images[size_t(k)]);
        vpHomogeneousMatrix cMo;
        tracker.getPose(cMo);
        float pose[16];
        fromVisp(cMo, pose);
        degrees += poseRotationErrorDegrees(pose, o.poses[size_t(k)].data());
        millimetres += poseTranslationError(pose, o.poses[size_t(k)].data());
        ++count;
        k = (k + 1) % FRAMES;
    }
    reportErrors(state, degrees, millimetres, count);
}
BENCHMARK(BM_VispEdgeTracker)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
