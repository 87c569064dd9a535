// Square-marker detection on synthetic frames (640 x 480 and 1280 x 720; 0,
// 1, 4 and 16 markers of 30 to 200 px; perspective, blur, noise, lighting
// change), paired in one run with OpenCV's ArUco detector (6 x 6 dictionary,
// corner refinement off and on) and AprilTag 3 (tag36h11), one thread each.
// Every system gets its own markers at the same poses in otherwise equal
// frames. Counters: detection rate, false positives per frame, mean corner
// error (px); the time is per frame.
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Markers/MarkerCodeMasks.h"
#include "Tracking/Markers/MarkerSensor.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifdef TRELVO_BENCH_WITH_ARUCO
#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#endif
#ifdef TRELVO_BENCH_WITH_APRILTAG
extern "C" {
#include <apriltag.h>
#include <tag36h11.h>
}
#endif

using namespace trelvo;
namespace ts = trelvo::testsupport;

namespace {

// Scores and times marker systems on rendered frames that are cached per system, size and marker
// count. placements() draws the poses from a seed that does not depend on the system, frames()
// renders them with that system's cells and stores the true corners, and the benchmarks first send
// the frames through the detector once for Score, then time repeated detection. The slot number is
// the common identity: it is mapped to an ID for drawing, and detections are mapped back to it
// before scoring. Corners are compared with rows counted from the top, so y values pointing up are
// flipped first.
const int FRAMES = 6;
// OurDetector configures this many IDs, so it must not be smaller than the largest count in
// frameSizes(); a marker in a higher slot would be unknown to the sensor.
const int MAX_MARKERS = 16;
// In pixels. The scene is rendered with it and our sensor's camera is set to it, so the two must
// stay equal.
const float FOCAL = 800.0f;
// The configuration text in OurDetector and the 50 mm half side in detect() repeat this size as
// literals and have to follow a change.
const float SIZE_MM = 100.0f;

enum class Kind { Ours, Aruco, AprilTag };

// Spreads the slots over the IDs 1 to 512. As 53 and 512 have no common factor, different slots
// below 512 get different IDs: slot 0 gives 1, slot 1 gives 54, and slot 10 gives 1 + 530 % 512 =
// 19.
int ourId(int slot)
{
    return 1 + (slot * 53) % 512;
}

struct TruthMarker {
    int slot;
    std::array<ts::ImagePoint, 4> corners;  // x, row from the top
};

struct SceneFrame {
    graphics::Image image;  // top row first
    std::vector<TruthMarker> markers;
};

struct PlacedMarker {
    int slot;
    ts::MarkerPose pose;
};

// Poses shared by the three systems' frames.
std::vector<std::vector<PlacedMarker>> placements(int w, int h, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<std::vector<PlacedMarker>> frames;
    // The markers are laid out on a square grid, one per cell: 4 use 2 x 2 cells and 16 use 4 x 4.
    // A count above 16 would run past the last row.
    const int cols = count <= 1 ? 1 : count <= 4 ? 2 : 4;
    const int rows = cols;
    const float cellW = static_cast<float>(w) / cols, cellH = static_cast<float>(h) / rows;
    // The factor keeps neighbours apart: a square seen face on has a diagonal of 0.62 x 1.41 =
    // 0.88 of the shorter cell side, so it fits at any rotation. For 16 markers in 640 x 480 the
    // cell is 160 x 120 and the limit 74.4 pixels.
    const float maxPx = std::min(200.0f, 0.62f * std::min(cellW, cellH));
    for (int f = 0; f < FRAMES; ++f) {
        std::vector<PlacedMarker> frame;
        for (int k = 0; k < count; ++k) {
            const float px = 30.0f + (maxPx - 30.0f) * u(rng);
            // Pinhole relation between size and depth: a 100 mm marker that should appear 50
            // pixels wide stands at 800 x 100 / 50 = 1600 mm.
            const float distance = FOCAL * SIZE_MM / px;
            // Offset of the cell's centre from the image centre in pixels. Marker 5 of 16 at 640 x
            // 480 is in column 1, which gives 1.5 x 160 - 320 = -80.
            const float cx = (static_cast<float>(k % cols) + 0.5f) * cellW - 0.5f * w;
            const float cy = (static_cast<float>(k / cols) + 0.5f) * cellH - 0.5f * h;
            // The pixel offset is turned into millimetres at the marker's depth, so -80 pixels at
            // 1600 mm become -160 mm. The last two angles are drawn between -25 and 25, the one
            // before them between 0 and 360.
            frame.push_back({k, ts::facingPose(distance, cx * distance / FOCAL, cy * distance / FOCAL, 360.0f * u(rng),
                                               50.0f * (u(rng) - 0.5f), 50.0f * (u(rng) - 0.5f))});
        }
        frames.push_back(frame);
    }
    return frames;
}

#ifdef TRELVO_BENCH_WITH_ARUCO
cv::Ptr<cv::aruco::Dictionary> arucoDictionary()
{
    static cv::Ptr<cv::aruco::Dictionary> d = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_6X6_250);
    return d;
}

// A 6 x 6 code with a border one cell wide is 8 cells across, so drawing it 8 pixels wide gives
// one pixel per cell. In the result 1 stands for black.
std::vector<uint8_t> arucoCells(int id)
{
    cv::Mat img;
    cv::aruco::drawMarker(arucoDictionary(), id, 8, img, 1);
    std::vector<uint8_t> cells(64);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            cells[static_cast<size_t>(r * 8 + c)] = img.at<unsigned char>(r, c) < 128 ? 1 : 0;
    return cells;
}
#endif

#ifdef TRELVO_BENCH_WITH_APRILTAG
// Made once and used both to draw the tags and by the detector, and left alive because several
// cases need it.
apriltag_family_t* aprilFamily()
{
    static apriltag_family_t* f = tag36h11_create();
    return f;
}

std::vector<uint8_t> aprilCells(int id)
{
    image_u8_t* img = apriltag_to_image(aprilFamily(), id);
    // Drop the white outer ring: 8 x 8 cells with the black border.
    std::vector<uint8_t> cells(64);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            cells[static_cast<size_t>(r * 8 + c)] = img->buf[(r + 1) * img->stride + c + 1] < 128 ? 1 : 0;
    // apriltag_to_image hands over a new image, which the caller has to free.
    image_u8_destroy(img);
    return cells;
}
#endif

// Renders the frames of one case at the first request and returns the cached list afterwards. The
// reference stays valid, as map nodes do not move when other cases are added. A case with no
// markers still has FRAMES entries, so it is cached like the others.
const std::vector<SceneFrame>& frames(Kind kind, int w, int h, int count)
{
    static std::map<std::tuple<int, int, int, int>, std::vector<SceneFrame>> cache;
    std::vector<SceneFrame>& out = cache[std::make_tuple(static_cast<int>(kind), w, h, count)];
    if (!out.empty())
        return out;
    // The seed depends on the marker count but not on the system, which is what gives all systems
    // the same poses.
    const std::vector<std::vector<PlacedMarker>> poses = placements(w, h, count, 7u + static_cast<unsigned>(count));
    for (int f = 0; f < FRAMES; ++f) {
        ts::MarkerScene scene(w, h, FOCAL);
        for (const PlacedMarker& p : poses[static_cast<size_t>(f)]) {
            switch (kind) {
            case Kind::Ours:
                scene.addIdMarker(ts::idMarkerCells(ourId(p.slot), tracking::ID_MARKER_MASK), SIZE_MM, p.pose);
                break;
            case Kind::Aruco:
#ifdef TRELVO_BENCH_WITH_ARUCO
                scene.addCellGridMarker(arucoCells(p.slot), 8, SIZE_MM, p.pose, 1.0f);
#endif
                break;
            case Kind::AprilTag:
#ifdef TRELVO_BENCH_WITH_APRILTAG
                scene.addCellGridMarker(aprilCells(p.slot), 8, SIZE_MM, p.pose, 1.0f);
#endif
                break;
            }
        }
        ts::RenderOptions options;
        options.blurSigma = 0.7f;
        options.noiseSigma = 3.0f;
        options.lightGradient = 0.3f;
        // Differs from frame to frame but not between systems, so a system's frame n has the same
        // render options as its counterpart.
        options.seed = static_cast<unsigned>(f + 1);
        SceneFrame sf;
        sf.image = scene.render(options);
        for (int m = 0; m < scene.markerCount(); ++m) {
            // Only markers the scene calls fully visible become truth, so missing one that is cut
            // off does not lower a detector's rate.
            if (!scene.fullyVisible(m, 3.0f))
                continue;
            TruthMarker t;
            // Relies on the scene numbering its markers in the order in which they were added
            // above.
            t.slot = poses[static_cast<size_t>(f)][static_cast<size_t>(m)].slot;
            t.corners = scene.outerCorners(m);
            for (ts::ImagePoint& c : t.corners)
                c.y = static_cast<float>(h - 1) - c.y;
            sf.markers.push_back(t);
        }
        out.push_back(std::move(sf));
    }
    return out;
}

struct Detection {
    int slot;
    std::array<ts::ImagePoint, 4> corners;  // x, row from the top
};

// Adds up the results of the scoring pass over all frames; the rates are formed only in report(),
// so a frame with many markers weighs more than one with few.
struct Score {
    int truth = 0, found = 0, falsePositives = 0, corners = 0;
    double cornerError = 0.0;

    void add(const SceneFrame& f, const std::vector<Detection>& detections)
    {
        // Counted even when nothing was detected, so add() has to be called for every scored
        // frame.
        truth += static_cast<int>(f.markers.size());
        std::set<int> seen;
        for (const Detection& d : detections) {
            const TruthMarker* t = nullptr;
            for (const TruthMarker& m : f.markers)
                if (m.slot == d.slot)
                    t = &m;
            // A slot that is not in the frame and a repeated slot both count as false. With slots
            // 0 and 1 in the frame, the detections 1, 1 and 7 give one found and two false.
            if (!t || seen.count(d.slot)) {
                ++falsePositives;
                continue;
            }
            seen.insert(d.slot);
            ++found;
            // A detected corner is measured against the nearest true corner, so the systems may
            // list corners in any order or start at a different one.
            for (const ts::ImagePoint& c : d.corners) {
                double best = 1e9;
                for (const ts::ImagePoint& g : t->corners)
                    best = std::min(best, std::hypot(static_cast<double>(c.x - g.x), static_cast<double>(c.y - g.y)));
                cornerError += best;
                ++corners;
            }
        }
    }

    void report(benchmark::State& state, int frameCount) const
    {
        // Frames without markers have nothing to miss and get a rate of 1; false_pos is the figure
        // that matters for them. The corner error is 0 when no corner was compared.
        state.counters["detect_rate"] = truth ? static_cast<double>(found) / truth : 1.0;
        state.counters["false_pos"] = static_cast<double>(falsePositives) / frameCount;
        state.counters["corner_err_px"] = corners ? cornerError / corners : 0.0;
    }
};

// Our sensor, configured for the IDs of all slots.
struct OurDetector {
    std::unique_ptr<xml::IXml> xml;
    tracking::MarkerSensor sensor;

    OurDetector(bool robust, int w, int h)
    {
        // Slot s becomes the COS named Ms with the ID that frames() draws for it. The sensor
        // numbers the COS from 1, hence the tag - 1 in detect().
        std::string cos;
        for (int s = 0; s < MAX_MARKERS; ++s)
            cos += "<SensorCOS><SensorCosID>M" + std::to_string(s) +
                   "</SensorCosID><Parameters><MarkerParameters><Size>100</Size><MatrixID>" +
                   std::to_string(ourId(s)) + "</MatrixID></MarkerParameters></Parameters></SensorCOS>";
        // The first literal is wrapped in std::string because two plain literals cannot be joined
        // with +.
        const std::string text = std::string("<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\">"
                                             "<SensorID>M</SensorID><Parameters><MarkerTrackingParameters>"
                                             "<TrackingQuality>") +
                                 (robust ? "robust" : "fast") + "</TrackingQuality></MarkerTrackingParameters>"
                                 "</Parameters>" + cos + "</Sensor></Sensors></TrackingData>";
        xml.reset(xml::createXml(true));
        xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true);
        sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path());
        sensor.setCamera(MobileCamera(FOCAL, FOCAL, 0.5f * w, 0.5f * h, w, h));
    }

    std::vector<Detection> detect(Frame& frame, int h)
    {
        // Must come first, as the corners and poses read below are the results of this step.
        sensor.processFrame(&frame);
        std::vector<tracking::CalibrationCorner> corners;
        sensor.getMarkerCorners(corners);
        std::map<int, Detection> byCos;
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        for (const tracking::CalibrationCorner& c : corners) {
            // The outer corners of a 100 mm marker have x = -50 or 50 mm; the tolerance absorbs
            // rounding. Corners of the inner border lie closer to the centre and are dropped, as
            // are corners of a marker without a pose.
            if (!poses.count(c.tag) || std::fabs(std::fabs(c.x) - 50.0f) > 1e-3f)
                continue;
            Detection& d = byCos[c.tag];
            d.slot = c.tag - 1;
            // Numbers the corners around the square by the signs of x and y: (-,-) is 0, (-,+) is
            // 1, (+,+) is 2 and (+,-) is 3. Four corners of one marker thus fill four different
            // places.
            const int k = c.x < 0 ? (c.y < 0 ? 0 : 1) : (c.y > 0 ? 2 : 3);
            d.corners[static_cast<size_t>(k)] = {c.imageX, static_cast<float>(h - 1) - c.imageY};
        }
        std::vector<Detection> out;
        // The poses decide what counts as detected, and the map gives at most one detection per
        // tag.
        for (const std::map<int, math::FMatrix>::value_type& p : poses) {
            std::map<int, Detection>::iterator it = byCos.find(p.first);
            if (it != byCos.end()) {
                out.push_back(it->second);
            } else {
                Detection d;  // found by its inner border only: corners from the inner list are not compared
                d.slot = p.first - 1;
                out.push_back(d);
            }
        }
        return out;
    }
};

// Scores the frames once, then times the same detector on them. The frames are built beforehand,
// so copying images is not part of the measured loop.
void runOurs(benchmark::State& state, bool robust)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int count = static_cast<int>(state.range(2));
    const std::vector<SceneFrame>& f = frames(Kind::Ours, w, h, count);
    OurDetector detector(robust, w, h);
    std::vector<std::unique_ptr<Frame>> trelvoFrames;
    for (const SceneFrame& s : f) {
        trelvoFrames.emplace_back(new Frame());
        trelvoFrames.back()->setTrackingImage(new graphics::Image(s.image));
    }
    Score score;
    for (size_t i = 0; i < f.size(); ++i) {
        std::vector<Detection> d = detector.detect(*trelvoFrames[i], h);
        // Inner-border-only detections count as found but carry no corners.
        std::vector<Detection> withCorners;
        for (const Detection& x : d) {
            if (x.corners[0].x == 0.0f && x.corners[2].x == 0.0f) {
                bool present = false;
                for (const TruthMarker& m : f[i].markers)
                    present = present || m.slot == x.slot;
                if (present)
                    ++score.found;
                else
                    ++score.falsePositives;
            } else {
                withCorners.push_back(x);
            }
        }
        // Called even when the list is empty, because this is where the frame's true markers are
        // counted.
        score.add(f[i], withCorners);
    }
    size_t i = 0;
    for (auto _ : state) {
        // Only the sensor's step is timed; reading corners and poses out is not. The index walks
        // through the six frames and starts again at 0, so the time is an average over them.
        detector.sensor.processFrame(trelvoFrames[i].get());
        i = (i + 1) % trelvoFrames.size();
    }
    score.report(state, FRAMES);
    // Released after the loop, since each frame is processed many times.
    for (std::unique_ptr<Frame>& fr : trelvoFrames)
        fr->release();
}

void BM_Trelvo_Fast(benchmark::State& state)
{
    runOurs(state, false);
}
void BM_Trelvo_Robust(benchmark::State& state)
{
    runOurs(state, true);
}

#ifdef TRELVO_BENCH_WITH_ARUCO
void runAruco(benchmark::State& state, bool refine)
{
    // Holds OpenCV to one thread, as for the other systems.
    cv::setNumThreads(1);
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<SceneFrame>& f = frames(Kind::Aruco, w, h, static_cast<int>(state.range(2)));
    cv::Ptr<cv::aruco::DetectorParameters> params = cv::aruco::DetectorParameters::create();
    params->cornerRefinementMethod = refine ? cv::aruco::CORNER_REFINE_SUBPIX : cv::aruco::CORNER_REFINE_NONE;
    std::vector<cv::Mat> mats;
    // These are headers over the cached pixels, without a copy. The constructor wants a non-const
    // pointer, hence the cast, and the stride carries any padding at the end of a row.
    for (const SceneFrame& s : f)
        mats.emplace_back(h, w, CV_8UC1, const_cast<unsigned char*>(s.image.getData()),
                          static_cast<size_t>(s.image.getStride()));
    Score score;
    for (size_t i = 0; i < f.size(); ++i) {
        std::vector<int> ids;
        std::vector<std::vector<cv::Point2f>> corners;
        cv::aruco::detectMarkers(mats[i], arucoDictionary(), corners, ids, params);
        std::vector<Detection> d;
        for (size_t k = 0; k < ids.size(); ++k) {
            Detection x;
            // The markers were drawn with the slot as their ID, so no conversion is needed; the
            // same holds for AprilTag.
            x.slot = ids[k];
            for (int c = 0; c < 4; ++c)
                x.corners[static_cast<size_t>(c)] = {corners[k][static_cast<size_t>(c)].x, corners[k][static_cast<size_t>(c)].y};
            d.push_back(x);
        }
        score.add(f[i], d);
    }
    size_t i = 0;
    std::vector<int> ids;
    std::vector<std::vector<cv::Point2f>> corners;
    for (auto _ : state) {
        cv::aruco::detectMarkers(mats[i], arucoDictionary(), corners, ids, params);
        // Makes the result count as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(ids.data());
        i = (i + 1) % mats.size();
    }
    score.report(state, FRAMES);
}

void BM_ArUco_NoRefine(benchmark::State& state)
{
    runAruco(state, false);
}
void BM_ArUco_SubpixRefine(benchmark::State& state)
{
    runAruco(state, true);
}
#endif

#ifdef TRELVO_BENCH_WITH_APRILTAG
void BM_AprilTag3(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<SceneFrame>& f = frames(Kind::AprilTag, w, h, static_cast<int>(state.range(2)));
    apriltag_detector_t* td = apriltag_detector_create();
    apriltag_detector_add_family(td, aprilFamily());
    td->nthreads = 1;
    std::vector<image_u8_t> images;
    // Wraps the cached pixels without copying them. The cached frames own the memory, so these
    // images must not be freed with image_u8_destroy.
    for (const SceneFrame& s : f)
        images.push_back(image_u8_t{w, h, s.image.getStride(), const_cast<uint8_t*>(s.image.getData())});
    Score score;
    for (size_t i = 0; i < f.size(); ++i) {
        zarray_t* detections = apriltag_detector_detect(td, &images[i]);
        std::vector<Detection> d;
        for (int k = 0; k < zarray_size(detections); ++k) {
            apriltag_detection_t* det;
            // The array holds pointers, and zarray_get copies one of them into det. What it points
            // to lives until apriltag_detections_destroy, so ID and corners are copied out before
            // that call.
            zarray_get(detections, k, &det);
            Detection x;
            x.slot = det->id;
            // AprilTag puts pixel centres at +0.5; ours (and OpenCV's) are at whole numbers.
            for (int c = 0; c < 4; ++c)
                x.corners[static_cast<size_t>(c)] = {static_cast<float>(det->p[c][0]) - 0.5f, static_cast<float>(det->p[c][1]) - 0.5f};
            d.push_back(x);
        }
        apriltag_detections_destroy(detections);
        score.add(f[i], d);
    }
    size_t i = 0;
    for (auto _ : state) {
        zarray_t* detections = apriltag_detector_detect(td, &images[i]);
        // Each detection call allocates its result, so it has to be freed inside the loop, and the
        // freeing is part of the measured time.
        apriltag_detections_destroy(detections);
        i = (i + 1) % images.size();
    }
    score.report(state, FRAMES);
    // Ends the detector only; the tag family is shared and stays for the next case.
    apriltag_detector_destroy(td);
}
#endif

// Gives 2 sizes x 4 counts = 8 cases per benchmark. The order of the arguments is fixed, as the
// benchmarks read width, height and count as range(0), range(1) and range(2).
void frameSizes(benchmark::internal::Benchmark* b)
{
    for (const std::pair<int, int>& size : {std::make_pair(640, 480), std::make_pair(1280, 720)})
        for (int count : {0, 1, 4, 16})
            b->Args({size.first, size.second, count});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Trelvo_Fast)->Apply(frameSizes);
BENCHMARK(BM_Trelvo_Robust)->Apply(frameSizes);
#ifdef TRELVO_BENCH_WITH_ARUCO
BENCHMARK(BM_ArUco_NoRefine)->Apply(frameSizes);
BENCHMARK(BM_ArUco_SubpixRefine)->Apply(frameSizes);
#endif
#ifdef TRELVO_BENCH_WITH_APRILTAG
BENCHMARK(BM_AprilTag3)->Apply(frameSizes);
#endif
