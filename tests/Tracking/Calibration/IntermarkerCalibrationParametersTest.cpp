// Sample selection of the intermarker calibration: new views by direction
// and distance, the cap per pair, good markers along chains, the automatic
// trigger, and observations that must not take part.
#include "Tracking/Calibration/IntermarkerCalibrationParameters.h"
#include "tests/support/SyntheticMarkerObservations.h"

#include <gtest/gtest.h>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

const math::FMatrix M1 = ts::rigidPose(0, 0, 0, 1, 0, 0, 0);
const math::FMatrix M2 = ts::rigidPose(0, 0, 0, 1, 200, 0, 0);
const math::FMatrix M3 = ts::rigidPose(30, 0, 0, 1, 0, 150, 0);

// Views of k-th kind: the lower marker's origin appears in a different
// direction for every k (about 10 degrees apart).
math::FMatrix view(int k, float distance = 600.f)
{
    const float a = 72.f * k * 3.14159265f / 180.f;
    return ts::sheetCamera(100.f * std::cos(a), 100.f * std::sin(a), distance, 5.f, 0.f);
}

void configure(IntermarkerCalibrationParameters& p, const std::vector<int>& markers, bool trigger)
{
    p.setMinNumSamplesPerMarker(5);
    p.setMinViewAngleDifferenceInDegree(5.f);
    p.setMinViewDistanceDifferenceInMM(100000.f);
    p.setNumOptimizationIterations(15);
    p.setUseAutomaticTrigger(trigger);
    p.reset();
    p.addConfiguredMarker(markers[0]);
    p.setReferenceMarker(markers[0]);
    for (size_t i = 1; i < markers.size(); ++i)
        p.addConfiguredMarker(markers[i]);
}

}  // namespace

TEST(IntermarkerSampleSelection, TwoMarkersFinishWithTheFifthDistinctView)
{
    IntermarkerCalibrationParameters p;
    configure(p, {1, 2}, true);
    for (int k = 0; k < 5; ++k) {
        EXPECT_FALSE(p.isDone()) << k;
        p.addFrame({ts::observeMarker(2, view(k), M2), ts::observeMarker(1, view(k), M1)});
        // The same view again adds nothing.
        p.addFrame({ts::observeMarker(1, view(k), M1), ts::observeMarker(2, view(k), M2)});
        EXPECT_EQ(k + 1, p.pairCount(1, 2));
    }
    EXPECT_TRUE(p.isDone());
    EXPECT_EQ(5u, p.getGroups().size());
    EXPECT_EQ(5, p.getSolver().getFrameCount());
    math::FMatrix T;
    ASSERT_TRUE(p.getMarkerPose(2, T));
    EXPECT_NEAR(-200.f, T(0, 3), 0.05f);
}

TEST(IntermarkerSampleSelection, ViewDiversityByDirectionAndDistance)
{
    struct Case {
        float distanceThreshold;
        float distanceChange;
        int expectedCount;
    };
    const Case cases[] = {
        {100000.f, 300.f, 1},  // same direction, any distance: rejected
        {10.f, 9.f, 1},        // closer than the threshold
        {10.f, -9.f, 1},
        {10.f, 10.5f, 2},      // beyond the threshold: new
        {10.f, 200.f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distanceChange);
        IntermarkerCalibrationParameters p;
        configure(p, {1, 2}, false);
        p.setMinViewDistanceDifferenceInMM(c.distanceThreshold);
        p.addFrame({ts::observeMarker(1, view(0), M1), ts::observeMarker(2, view(0), M2)});
        // The camera moves along its ray to marker 1's origin: same direction, other distance.
        math::FMatrix moved = view(0);
        const float d = std::sqrt(moved(0, 3) * moved(0, 3) + moved(1, 3) * moved(1, 3) + moved(2, 3) * moved(2, 3));
        for (int r = 0; r < 3; ++r)
            moved(r, 3) *= (d + c.distanceChange) / d;
        p.addFrame({ts::observeMarker(1, moved, M1), ts::observeMarker(2, moved, M2)});
        EXPECT_EQ(c.expectedCount, p.pairCount(1, 2));
    }
}

TEST(IntermarkerSampleSelection, AChainMarkerIsGoodOnlyWhenEveryLinkHasEnoughViews)
{
    IntermarkerCalibrationParameters p;
    configure(p, {1, 2, 3}, false);
    // (2, 3) views count only once the pair is on marker 3's path to the reference.
    p.addFrame({ts::observeMarker(2, view(0), M2), ts::observeMarker(3, view(0), M3)});
    p.addFrame({ts::observeMarker(2, view(1), M2), ts::observeMarker(3, view(1), M3)});
    EXPECT_EQ(1, p.pairCount(2, 3));
    for (int k = 0; k < 4; ++k)
        p.addFrame({ts::observeMarker(1, view(k), M1), ts::observeMarker(2, view(k), M2)});
    for (int k = 1; k < 5; ++k)
        p.addFrame({ts::observeMarker(2, view(k), M2), ts::observeMarker(3, view(k), M3)});
    EXPECT_EQ(5, p.pairCount(2, 3));
    EXPECT_FALSE(p.isMarkerGood(3));
    EXPECT_FALSE(p.isMarkerGood(2));
    EXPECT_FALSE(p.isCalibrationReady());
    p.addFrame({ts::observeMarker(1, view(4), M1), ts::observeMarker(2, view(4), M2)});
    EXPECT_TRUE(p.isMarkerGood(2));
    EXPECT_TRUE(p.isMarkerGood(3));
    EXPECT_TRUE(p.isCalibrationReady());
    EXPECT_FALSE(p.isDone());
    p.finishCalibration();
    EXPECT_TRUE(p.isDone());
}

TEST(IntermarkerSampleSelection, APairIsAcceptedAtMostOnceMoreThanTheMinimumWhileOnThePath)
{
    IntermarkerCalibrationParameters p;
    configure(p, {1, 2}, false);
    for (int k = 0; k < 9; ++k)
        p.addFrame({ts::observeMarker(1, view(k % 5, 600.f + 200.f * (k / 5)), M1),
                    ts::observeMarker(2, view(k % 5, 600.f + 200.f * (k / 5)), M2)});
    p.setMinViewDistanceDifferenceInMM(10.f);
    for (int k = 0; k < 5; ++k)
        p.addFrame({ts::observeMarker(1, view(k, 1200.f + 50.f * k), M1),
                    ts::observeMarker(2, view(k, 1200.f + 50.f * k), M2)});
    EXPECT_EQ(6, p.pairCount(1, 2));
}

TEST(IntermarkerSampleSelection, UnconfiguredMarkersAndObservationsWithoutAPoseTakeNoPart)
{
    IntermarkerCalibrationParameters p;
    configure(p, {1, 2}, true);
    MarkerObservation noPose = ts::observeMarker(2, view(1), M2);
    noPose.pose = math::FMatrix(4, 4);
    p.addFrame({ts::observeMarker(1, view(0), M1), ts::observeMarker(9, view(0), M2)});
    p.addFrame({ts::observeMarker(1, view(1), M1), noPose});
    EXPECT_TRUE(p.getGroups().empty());
    EXPECT_EQ(0, p.getSolver().getFrameCount());
    EXPECT_EQ(0, p.pairCount(1, 9));
    EXPECT_FALSE(p.isDone());
    // With no marker configured the calibration counts as ready.
    IntermarkerCalibrationParameters empty;
    EXPECT_TRUE(empty.isCalibrationReady());
}
