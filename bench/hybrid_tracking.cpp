// The hybrid edge-and-feature sensor's frame step at 640 x 480 on the edge
// box standing on a textured floor (frames drawn by OpenCV from known poses),
// with the edge tracker and the SLAM tracker one after the other and on two
// worker threads. Counters: mean rotation (deg) and translation (mm) error of
// the reported pose.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Common/Math/RandomUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"
#include "tests/Tracking/EdgeBased/HybridSensorTestSupport.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// Measures the hybrid sensor on a sequence of pictures that is rendered once and shared by both
// execution modes. FloorOrbit holds the known pose of each picture, the pictures themselves, the
// model files and a deliberately wrong start pose. The benchmark builds a new sensor from a
// configuration text, feeds it the pictures in a loop and compares each pose it reports with the
// known one for that picture.
const int FRAMES = 60;

struct FloorOrbit {
    EdgeBox box;
    MobileCamera camera = edgeBoxCamera();
    std::string dir;
    float truth[16];
    float start[16];
    std::vector<std::vector<float>> poses;
    std::vector<graphics::Image> frames;

    FloorOrbit()
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char d[] = "/tmp/trelvo-bench-hybrid-XXXXXX";
        if (!mkdtemp(d)) std::abort();
        dir = d;
        writeEdgeBoxLines(box, dir + "/box.txt");
        writeEdgeBoxObj(box, dir + "/box.obj");
        edgeBoxPose(truth);
        const float axis[3] = {0.4f, 1, 0.2f}, offset[3] = {1.2f, -1.f, 1.2f};
        perturbEdgeBoxPose(truth, axis, 1.f, offset, start);
        for (int k = 0; k < FRAMES; ++k) {
            // Out and back, so that a loop over the frames moves smoothly.
            const int t = k < FRAMES / 2 ? k : FRAMES - 1 - k;
            // Elements 1, 5 and 9 are the second column of a row-major 4 x 4 matrix, here the
            // model's y axis as the start rotation turns it.
            const float turnAxis[3] = {truth[1], truth[5], truth[9]};
            const float shift[3] = {0.05f * float(t), 0.f, 0.08f * float(t)};
            std::vector<float> pose(16);
            perturbEdgeBoxPose(truth, turnAxis, 0.3f * float(t), shift, pose.data());
            poses.push_back(pose);
            frames.push_back(renderEdgeBoxOnFloor(box, pose.data(), camera));
        }
    }
};

// Built on the first call, before the timed loop starts, and then reused, so rendering is not
// timed and both modes see identical pictures.
FloorOrbit& orbit()
{
    static FloorOrbit o;
    return o;
}

void BM_HybridFrameStep(benchmark::State& state)
{
    FloorOrbit& o = orbit();
    // The variable has to be set before the seeding call below, and it gets the same value for
    // both modes.
    setenv(RANDOM_SEED_VARIABLE, "11", 1);
    seedRandomFromClock();
    const bool parallel = state.range(0) != 0;
    const std::string text = hybridConfiguration(
        std::string("<Execution>") + (parallel ? "parallel" : "sequential") + "</Execution>",
        hybridEdgeTrackerSection(dummyPoseConfiguration(o.start)) + hybridSlamSection());
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    xml->loadFromMemory(text.data(), int(text.size()), true);
    ParallelEdgeAndFeatureTrackingSensor sensor;
    sensor.setCamera(o.camera);
    if (!sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path::fromUTF8(o.dir.c_str()))) {
        state.SkipWithError("configuration");
        return;
    }
    sensor.setCamera(o.camera);
    std::vector<std::unique_ptr<PictureFrame>> frames;
    for (int k = 0; k < FRAMES; ++k) frames.emplace_back(new PictureFrame(o.frames[size_t(k)], 1.0 + k));
    double degrees = 0.0, millimetres = 0.0, t = 1.0;
    long count = 0, featureFrames = 0;
    int k = 0;
    for (auto _ : state) {
        PictureFrame& f = *frames[size_t(k)];
        // Pictures repeat after 60 steps but time must keep rising: step 61 shows picture 0 again
        // with timestamp 61, replacing the one given at construction.
        f.captured.timestamp = t;
        t += 1.0;
        sensor.processFrame(&f.frame);
        featureFrames += sensor.lastDecisions.featureRan ? 1 : 0;
        math::FMatrix pose;
        // A step without a pose adds nothing to the error sums or to count, so the means cover
        // reported poses only.
        if (sensor.getPose(1, pose)) {
            degrees += poseRotationErrorDegrees(pose.data, o.poses[size_t(k)].data());
            millimetres += poseTranslationError(pose.data, o.poses[size_t(k)].data());
            ++count;
        }
        k = (k + 1) % FRAMES;
    }
    // With no pose at all the counter is 0 instead of a division by zero; check the item count
    // before reading it as a perfect result.
    state.counters["deg"] = count ? degrees / double(count) : 0.0;
    state.counters["mm"] = count ? millimetres / double(count) : 0.0;
    state.counters["featureFrames"] = double(featureFrames);
    state.SetItemsProcessed(count);
}
// The fixed count makes both modes average over the same steps: 200 is three full loops of 60 and
// then 20 more pictures.
BENCHMARK(BM_HybridFrameStep)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
