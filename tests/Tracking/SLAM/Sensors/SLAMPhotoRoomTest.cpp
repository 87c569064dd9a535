// The SLAM sensor on a room corner ray cast in the test (photo-textured
// floor and walls, a poster), 400 frames of a sideways path with known poses,
// sigma 2 grey levels of noise, synchronous mapping and a fixed seed per draw.

#include <gtest/gtest.h>

#ifdef TRELVO_TEST_WITH_PHOTO_ROOM

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/PhotoRoomSlamRun.h"
#include "tests/support/ScratchDir.h"

using namespace trelvo::testsupport;

namespace {

// The local static is built on the first call and then shared by the tests of this process, so the
// frames are made once. Callers get a const reference and check scene.ready() before using it.
const PhotoRoomFrames& roomFrames()
{
    static const PhotoRoomFrames frames;
    return frames;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the two middle
// values: {1, 2, 3, 10} gives 2.5. An empty list gives 0.0, which would pass an upper bound, so
// callers must check separately that there were values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]));
}

// Runs the baseline start with seeds 1 to 10 and bounds both the median and the worst trajectory
// error. GTEST_SKIP and ASSERT_ return from this function alone, which is enough because the tests
// calling it do nothing else.
void checkTenDraws(const std::string& origin)
{
    const PhotoRoomFrames& frames = roomFrames();
    if (!frames.scene.ready())
        GTEST_SKIP() << frames.scene.error();
    std::vector<double> ates;
    for (int d = 1; d <= 10; ++d) {
        const PhotoRoomRunResult r = runPhotoRoomSlam(frames, baselineInitialization(origin), static_cast<uint32_t>(d));
        ASSERT_TRUE(r.configured);
        std::printf("[ photo room %s ] draw %d: first pose at %d, %.1f %% tracked, ATE %.2f mm, %d keyframes, "
                    "%d points, %.1f ms/frame\n",
                    origin.empty() ? "default" : origin.c_str(), d, r.firstTracked, 100.0 * r.trackedShare, r.ate,
                    r.keyframes, r.points, r.msPerFrame);
        EXPECT_GE(r.firstTracked, 0) << d;
        EXPECT_GT(r.trackedShare, 0.85) << d;
        // A negative error counts as a failed run. Left as it is, it would sort as the best draw;
        // as 1e9 it breaks the bound on the worst one.
        ates.push_back(r.ate >= 0.0 ? r.ate : 1e9);
    }
    const double worst = *std::max_element(ates.begin(), ates.end());
    std::printf("[ photo room %s ] median ATE %.2f mm, worst %.2f mm\n", origin.empty() ? "default" : origin.c_str(),
                median(ates), worst);
    EXPECT_LE(median(ates), 15.0);
    EXPECT_LE(worst, 30.0);
}

}  // namespace

// The map started from the poster: the reported pose is the poster's, as
// the planar sensors report it, without any alignment, over six draws.
TEST(SLAMPhotoRoomTest, PictureStartGivesThePostersPose)
{
    const PhotoRoomFrames& frames = roomFrames();
    if (!frames.scene.ready())
        GTEST_SKIP() << frames.scene.error();
    // The initialisation is prepared with this directory and every run below is given the same
    // path, so it has to outlive the loop.
    trelvo::testsupport::ScratchDir dir;
    const std::string init = pictureInitialization(frames.scene, dir.path);
    ASSERT_FALSE(init.empty());
    const Eigen::Matrix4d posterToWorld = frames.scene.posterToWorld();
    for (uint32_t draw : {1u, 2u, 3u, 4u, 5u, 6u}) {
        const PhotoRoomRunResult r = runPhotoRoomSlam(frames, init, draw, dir.path);
        ASSERT_TRUE(r.configured);
        std::vector<double> rotation, position;
        for (std::size_t i = 0; i < r.tracked.size(); ++i) {
            if (!r.tracked[i])
                continue;
            const Eigen::Matrix4d truth = frames.truth[i] * posterToWorld;  // poster -> camera
            const Eigen::Matrix4d& e = r.estimated[i];
            // The transpose of a rotation is its inverse, so the product is the rotation left
            // between estimate and truth, and its angle is the error.
            rotation.push_back(Eigen::AngleAxisd(e.topLeftCorner<3, 3>() * truth.topLeftCorner<3, 3>().transpose())
                                   .angle() * 180.0 / M_PI);
            const Eigen::Vector3d trueCentre = PhotoRoomScene::centre(truth);
            // Relative to the true distance from the poster: 10 mm off at 1000 mm gives 0.01,
            // against a bound of 0.02.
            position.push_back((PhotoRoomScene::centre(e) - trueCentre).norm() / trueCentre.norm());
        }
        std::printf("[ photo room picture ] draw %u: first pose at %d, %.1f %% tracked, rotation median %.3f max "
                    "%.3f deg, position median %.2f max %.2f %% of the distance\n",
                    draw, r.firstTracked, 100.0 * r.trackedShare, median(rotation),
                    rotation.empty() ? 0.0 : *std::max_element(rotation.begin(), rotation.end()),
                    100.0 * median(position),
                    position.empty() ? 0.0 : 100.0 * *std::max_element(position.begin(), position.end()));
        // Has to stop the test here: with no tracked frame both lists are empty, and the
        // max_element() results below could not be dereferenced.
        ASSERT_GE(r.firstTracked, 0);
        EXPECT_GT(r.trackedShare, 0.85);
        EXPECT_LT(median(rotation), 1.0);
        EXPECT_LT(median(position), 0.02);
        // Every frame, also after the map has grown by points of its own.
        EXPECT_LT(*std::max_element(rotation.begin(), rotation.end()), 1.0);
        EXPECT_LT(*std::max_element(position.begin(), position.end()), 0.02);
    }
}

TEST(SLAMPhotoRoomTest, TenNoiseDrawsWithTheDefaultOrigin) { checkTenDraws(""); }

TEST(SLAMPhotoRoomTest, TenNoiseDrawsWithTheFirstCameraOrigin) { checkTenDraws("FirstCamera"); }

#endif
