/*
 * Checks how InitialMapInserter turns hand-made keyframes and points into an ObservationGraph.
 * Helpers build the input, the inserter writes it, and the tests read the graph back through its
 * frame and reference indices. Pinned are the order of the references, which observations are
 * dropped, who wins a repeated point id, and that insertLocked shows a concurrent reader no
 * half-written graph.
 */
#include "Tracking/SLAM/Initialization/InitialMapInserter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Common/Camera/CameraModel.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"

namespace trelvo {
namespace tracking {
namespace {

// A pinhole model that cannot normalise pixels left of the image.
class LeftBlindModel : public PinholeCameraModel
{
public:
    explicit LeftBlindModel(const PinholeCameraModel& model) : PinholeCameraModel(model) {}
    bool imageToNormalized(const Eigen::Vector2f& pixel, Eigen::Vector2f& normalized) const override
    {
        // The sign test comes first, so a pixel at x = -3 fails without the base model running and
        // `normalized` stays untouched.
        return pixel.x() >= 0.f && PinholeCameraModel::imageToNormalized(pixel, normalized);
    }
    // Needed so that a copy made through ICameraModel keeps the blind side; the inherited clone
    // knows nothing of this class.
    ICameraModel* clone() const override { return new LeftBlindModel(*this); }
};

MobileCamera leftBlindCamera()
{
    MobileCamera camera(300.f, 300.f, 160.f, 120.f, 320, 240);
    // The cast is unchecked and relies on the camera starting out with a pinhole model.
    camera.setCameraModel(LeftBlindModel(*static_cast<PinholeCameraModel*>(camera.getCameraModel())));
    return camera;
}

InitialMapPoint point(float x, float y, float z, int id)
{
    InitialMapPoint p;
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.id = id;
    return p;
}

InitialKeyframe keyframe(float tz, double timestamp, std::vector<InitialObservation> observations)
{
    // Only the z translation is set; the rest of the pose keeps its defaults. Index 14 is 3 * 4 +
    // 2, so column 3 and row 2, which the first test reads back as getFramePose(f)(2, 3).
    InitialKeyframe k;
    k.pose[14] = tz;  // column-major: the translation is the last column
    k.timestamp = timestamp;
    k.observations = std::move(observations);
    return k;
}

int observationOf(const ObservationGraph& g, int frame, int reference) { return g.findObservation(frame, reference); }

TEST(InitialMapInserter, WritesReferencesFramesAndNormalisedObservations)
{
    ObservationGraph graph;
    const MobileCamera camera = leftBlindCamera();
    const std::vector<InitialMapPoint> points = {point(1, 2, -10, 0), point(-1, 0, -12, 1), point(0, 0, -9, 2)};
    const std::vector<InitialKeyframe> keyframes = {
        keyframe(0.f, 1.5, {{{190.f, 150.f}, 0, 0}, {{100.f, 120.f}, 2, 1}}),
        keyframe(-5.f, 2.5, {}),  // no observations: still a frame node
        keyframe(-7.f, 3.5, {{{-3.f, 100.f}, 0, 0}, {{10.f, 10.f}, 1, 7}, {{200.f, 60.f}, 1, 1}}),
    };
    std::vector<int> frames = {42};  // appended to
    InitialMapInserter().insert(camera, keyframes, points, graph, frames);

    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], 42);
    EXPECT_EQ(graph.getNumberOfFrames(), 3);
    EXPECT_EQ(graph.getNumberOfReferences(), 3);  // point 2 is observed by nobody and stays
    for (int k = 0; k < 3; ++k) {
        // frames[0] is still the 42 put in beforehand, so keyframe k is found at k + 1.
        const int f = frames[static_cast<size_t>(k + 1)];
        ASSERT_TRUE(graph.isValidFrameIndex(f));
        EXPECT_DOUBLE_EQ(graph.getFrameTimestamp(f), keyframes[static_cast<size_t>(k)].timestamp);
        EXPECT_FLOAT_EQ(static_cast<float>(graph.getFramePose(f)(2, 3)), keyframes[static_cast<size_t>(k)].pose[14]);
        EXPECT_EQ(graph.getFrameCamera(f).getWidth(), 320u);
    }
    EXPECT_EQ(graph.getObservationCount(frames[1]), 2);
    EXPECT_EQ(graph.getObservationCount(frames[2]), 0);
    // Frame 3: the pixel left of the image and the unknown id 7 are dropped.
    EXPECT_EQ(graph.getObservationCount(frames[3]), 1);

    // References in point order at their positions.
    std::vector<int> refs;
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r))
        refs.push_back(r);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(graph.getReferencePosition(refs[1]), ObservationGraph::Position(-1, 0, -12));
    // The first keyframe saw id 1 at (100, 120) on level 2. The expected measurement comes from
    // the camera itself, so this pins which camera normalises, not fixed numbers.
    const int h = observationOf(graph, frames[1], refs[1]);
    ASSERT_GE(h, 0);
    float x, y;
    const float u = 100.f, v = 120.f;
    camera.imageToNormalized(&u, &v, &x, &y);
    EXPECT_FLOAT_EQ(static_cast<float>(graph.getObservationMeasurement(h).x()), x);
    EXPECT_FLOAT_EQ(static_cast<float>(graph.getObservationMeasurement(h).y()), y);
    EXPECT_EQ(graph.getObservationLevel(h), 2);
    // Of the third keyframe's three entries only the one for id 1 survives; id 0 sat at x = -3, so
    // refs[0] must have no link.
    EXPECT_GE(observationOf(graph, frames[3], refs[1]), 0);
    EXPECT_LT(observationOf(graph, frames[3], refs[0]), 0);
}

TEST(InitialMapInserter, ObservationsOfAnIdHeldByTwoPointsGoToTheFirst)
{
    ObservationGraph graph;
    const MobileCamera camera(300.f, 300.f, 160.f, 120.f, 320, 240);
    const std::vector<InitialMapPoint> points = {point(0, 0, -5, 3), point(1, 1, -5, 3), point(2, 2, -5, 4)};
    const std::vector<InitialKeyframe> keyframes = {keyframe(0.f, 1.0, {{{150.f, 100.f}, 0, 3}, {{50.f, 60.f}, 0, 4}})};
    std::vector<int> frames;
    InitialMapInserter().insert(camera, keyframes, points, graph, frames);
    std::vector<int> refs;
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r))
        refs.push_back(r);
    // Both holders of id 3 become references; only the lookup by id prefers the first.
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(graph.getObservationCount(refs[0]), 1);
    EXPECT_EQ(graph.getObservationCount(refs[1]), 0);
    EXPECT_EQ(graph.getObservationCount(refs[2]), 1);
}

TEST(InitialMapInserter, TheLockedFormHoldsTheWriteLockWhileReadersRun)
{
    SLAMRawMap map;
    const MobileCamera camera(300.f, 300.f, 160.f, 120.f, 320, 240);
    std::vector<InitialMapPoint> points;
    std::vector<InitialObservation> observations;
    for (int i = 0; i < 400; ++i) {
        points.push_back(point(0.01f * i, 0, -5, i));
        // i % 300 keeps x within 0 to 299, inside the 320 pixel wide image.
        observations.push_back({{static_cast<float>(i % 300), 100.f}, 0, i});
    }
    const std::vector<InitialKeyframe> keyframes = {keyframe(0.f, 1.0, observations), keyframe(-1.f, 2.0, observations)};

    // A reader that walks the graph meanwhile sees either nothing or all of it.
    std::atomic<bool> done(false);
    std::atomic<int> partial(0);
    std::thread reader([&] {
        while (!done) {
            // The lock lives to the end of the loop body, so both counts come from one hold; a
            // write between two separate holds could look partial.
            auto lock = map.lockForReading();
            const int frames = lock->getNumberOfFrames();
            const int refs = lock->getNumberOfReferences();
            if (!((frames == 0 && refs == 0) || (frames == 2 && refs == 400)))
                ++partial;
        }
    });
    std::vector<int> frames;
    InitialMapInserter().insertLocked(camera, keyframes, points, map, frames);
    // Must come before the join, or the reader loops for ever. Put no ASSERT between the thread's
    // start and the join: its early return would destroy a joinable thread and end the program.
    done = true;
    reader.join();
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(map.graph().getObservationCount(frames[1]), 400);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
