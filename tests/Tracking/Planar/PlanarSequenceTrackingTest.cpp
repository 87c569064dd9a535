// The synthetic planar sequence tracked end to end through the tracking
// manager with a planar-target configuration: accuracy against the ground
// truth, detection from scratch and after the loss, no drift.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Tracking/Framework/TrackingManager.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/PlanarSequence.h"

using namespace trelvo;
namespace ts = trelvo::testsupport;

namespace {

// Runs the whole generated sequence through one manager and judges the recorded corner errors and
// detection frames. The configuration embeds the sequence's own reference picture with its
// physical size, so the poses come out in the scale of the ground truth. The connection has to
// name the sensor Planar, the ID that planarSensor writes, and the COS Target; runSequence then
// reads the result as COS 1.
std::string planarSequenceConfiguration(const ts::PlanarSequence& seq)
{
    const std::string cos = ts::planarCos(
        "Target", ts::embeddedReference(seq.reference(), "WidthMM=\"" + std::to_string(seq.options().targetWidth) +
                                                             "\" HeightMM=\"" +
                                                             std::to_string(seq.options().targetHeight) + "\""));
    const std::string connections =
        "<Connections><COS><Name>Target</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource>"
        "<SensorID>Planar</SensorID><SensorCosID>Target</SensorCosID></SensorSource></COS></Connections>";
    return ts::planarDocument(ts::planarSensor("", cos), connections);
}

}  // namespace

TEST(PlanarSequenceTracking, TracksThroughTheTrackingManager)
{
    const ts::PlanarSequence seq;
    const auto& o = seq.options();
    tracking::TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(planarSequenceConfiguration(seq).c_str()));
    manager.setCamera(seq.camera());
    const ts::SequenceRun run = ts::runSequence(manager, seq);
    ASSERT_TRUE(run.projected);
    const std::vector<double>& errors = run.errors;
    std::vector<double> early, late;
    // Splits by frame number rather than by position in the list, since frames without a usable
    // pose leave no entry.
    for (size_t i = 0; i < errors.size(); ++i)
        (run.errorFrames[i] < seq.size() / 2 ? early : late).push_back(errors[i]);
    const int firstFound = run.firstFound, refound = run.refound, posesAway = run.posesAway;
    const double median = ts::percentile(errors, 0.5), p95 = ts::percentile(errors, 0.95);
    std::printf("planar sequence through the manager: corner error median %.3f px, 95th percentile %.3f px, "
                "%zu of %d frames in view and tracked\n",
                median, p95, errors.size(), seq.size());
    EXPECT_EQ(firstFound, 0);
    // Finds the first frame from awayEnd on with the target in view. Were awayEnd 100 and that
    // frame 104, detection would have to return within frames 100 to 107; a refound still at -1
    // fails the lower bound.
    int back = o.awayEnd;
    while (back < seq.size() && !seq.targetInView(back))
        ++back;
    EXPECT_GE(refound, o.awayEnd);
    EXPECT_LE(refound, back + 3);
    EXPECT_EQ(posesAway, 0);
    EXPECT_GT(errors.size(), static_cast<size_t>(0.75 * seq.size()));
    EXPECT_LT(median, 1.0);
    EXPECT_LT(p95, 3.0);
    // Drift would raise the later errors, so their median may exceed the early one by less than
    // half a pixel.
    EXPECT_LT(ts::percentile(late, 0.5), ts::percentile(early, 0.5) + 0.5);
}
