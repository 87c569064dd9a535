// The SLAM sensor on rendered sequences of the plane-and-boxes scene with a
// known camera path: initialisation from ground truth, tracking accuracy,
// map growth, relocalisation after a blackout, synchronous mapping, and a
// saved map that a fresh sensor relocalises in.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/SLAM/SLAMSensor.h"
#include "tests/support/SlamSensorRun.h"
#include "tests/Tracking/SLAM/SlamMapFileFixtures.h"
#include "tests/support/ScratchDir.h"

namespace trelvo {
namespace tracking {
namespace {

using trelvo::testsupport::SlamSensorRun;

// The frames from 150 up to but not including 170 are blacked out, 20 in all, which leaves 130
// frames to find the map again and go on tracking.
TEST(SLAMSensorSceneTest, TracksGrowsAndRelocalisesAfterABlackout)
{
    SlamSensorRun run(300);
    // A scene that cannot be prepared skips the test, so a failure here points to the sensor and
    // not to the rendering.
    if (!run.scene.ready())
        GTEST_SKIP() << run.scene.error();
    ASSERT_TRUE(run.configure(false));
    const int blackoutStart = 150;
    const int blackoutEnd = 170;
    run.runFrames(0, 300, blackoutStart, blackoutEnd);
    const trelvo::testsupport::SlamRunStats stats = run.stats(blackoutStart, blackoutEnd);
    std::printf("[ SLAM run ] tracked %.1f %% of frames, ATE %.2f mm, max rotation error %.3f deg, max position "
                "error %.2f mm, %d keyframes, %d points (start %d), relocalised after %d frames\n",
                100.0 * stats.trackedShare, stats.ate, stats.maxRotationErrorDeg, stats.maxPositionError,
                stats.keyframes, stats.points, stats.initialPoints, stats.relocalisationDelay);
    EXPECT_GT(stats.trackedShare, 0.9);
    EXPECT_LT(stats.maxRotationErrorDeg, 1.0);
    // The position limits grow with the scene size, so they remain meaningful if the scene is
    // rescaled.
    EXPECT_LT(stats.maxPositionError, 0.02 * run.sceneSize());
    EXPECT_LT(stats.ate, 0.01 * run.sceneSize());
    EXPECT_GT(stats.keyframes, 2);
    EXPECT_GT(stats.points, stats.initialPoints);
    // The lower bound matters: a negative delay would otherwise satisfy the limit of 10 frames.
    EXPECT_GE(stats.relocalisationDelay, 0);
    EXPECT_LE(stats.relocalisationDelay, 10);
    // During the blackout nothing is reported.
    for (int i = blackoutStart; i < blackoutEnd; ++i)
        EXPECT_FALSE(run.tracked[static_cast<std::size_t>(i)]) << i;
}

TEST(SLAMSensorSceneTest, SynchronousMappingStartsNoThread)
{
    SlamSensorRun run(120);
    if (!run.scene.ready())
        GTEST_SKIP() << run.scene.error();
    ASSERT_TRUE(run.configure(true));
    // The pair -1, -1 stands for a run without a blackout.
    run.runFrames(0, 120, -1, -1);
    const SLAMTarget& target = *run.sensor->getTargets()[0];
    // Checked after the run, because a mapper thread would have been started by then.
    EXPECT_FALSE(target.mapper.isRunning());
    const trelvo::testsupport::SlamRunStats stats = run.stats(-1, -1);
    EXPECT_GT(stats.trackedShare, 0.9);
    EXPECT_LT(stats.maxRotationErrorDeg, 1.0);
    EXPECT_GE(stats.keyframes, 2);
}

TEST(SLAMSensorSceneTest, SavedMapRelocalisesInAFreshSensor)
{
    // Declared before both runs and so destroyed after them, which keeps the directory in place
    // while either sensor exists.
    trelvo::testsupport::ScratchDir dir;
    SlamSensorRun first(90);
    if (!first.scene.ready())
        GTEST_SKIP() << first.scene.error();
    ASSERT_TRUE(first.configure(false, dir.path));
    first.runFrames(0, 90, -1, -1);
    SLAMTarget& saved = *first.sensor->getTargets()[0];
    // The mapper works in the background in this mode. Without the pause it could change the map
    // between the save and the description taken below, and the comparison with the loaded map
    // would fail.
    saved.mapper.pause();
    EXPECT_EQ("", first.sensor->sensorCommand("saveMap", "scene.slam"));
    const int references = saved.trackingMap.graph().getNumberOfReferences();
    const std::string before = tracking::testsupport::describeTarget(saved);

    SlamSensorRun second(90);
    ASSERT_TRUE(second.configure(false, dir.path));
    EXPECT_EQ("", second.sensor->sensorCommand("loadMap", "scene.slam"));
    SLAMTarget& loaded = *second.sensor->getTargets()[0];
    EXPECT_EQ(references, loaded.trackingMap.graph().getNumberOfReferences());
    // Positions bit for bit, descriptors, signs and fixed flags.
    EXPECT_EQ(before, tracking::testsupport::describeTarget(loaded));
    // The loaded map comes without a camera pose, so the target must first find itself in it.
    EXPECT_TRUE(loaded.relocalizing);
    // The loaded map is found again within a few frames of the same path.
    second.runFrames(30, 60, -1, -1);
    int firstTracked = -1;
    for (int i = 30; i < 60 && firstTracked == -1; ++i)
        if (second.tracked[static_cast<std::size_t>(i)])
            firstTracked = i;
    ASSERT_NE(-1, firstTracked);
    EXPECT_LE(firstTracked - 30, 10);
    // The rotation is judged five frames after the first success. With that success at frame 40 or
    // earlier, the index is at most 45, within the frames that were run.
    EXPECT_LT(second.rotationErrorDeg[static_cast<std::size_t>(firstTracked + 5)], 1.0);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
