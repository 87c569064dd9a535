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

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 1e9;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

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
    std::vector<double> errors, early, late;
    int firstFound = -1, refound = -1, posesAway = 0;
    for (int k = 0; k < seq.size(); ++k) {
        ts::PictureFrame f(seq.render(k), 1.0 + k / 30.0);
        manager.processFrame(&f.frame);
        const auto& values = f.frame.getTrackingValues();
        auto it = values.find(1);
        const bool tracked = it != values.end() && it->second.isTrackingState();
        if (!tracked)
            continue;
        if (!seq.targetTouchesView(k))
            ++posesAway;
        if (firstFound < 0)
            firstFound = k;
        if (refound < 0 && k >= o.awayEnd)
            refound = k;
        if (!seq.targetInView(k))
            continue;
        float R[9];
        it->second.rotation.getRotationMatrix(R);
        const float pose[12] = {R[0], R[1], R[2], it->second.translation.x, R[3], R[4], R[5],
                                it->second.translation.y, R[6], R[7], R[8], it->second.translation.z};
        const double e = ts::poseCornerError(seq, k, pose);
        ASSERT_GE(e, 0.0) << k;
        errors.push_back(e);
        (k < seq.size() / 2 ? early : late).push_back(e);
    }
    const double median = percentile(errors, 0.5), p95 = percentile(errors, 0.95);
    std::printf("planar sequence through the manager: corner error median %.3f px, 95th percentile %.3f px, "
                "%zu of %d frames in view and tracked\n",
                median, p95, errors.size(), seq.size());
    EXPECT_EQ(firstFound, 0);
    int back = o.awayEnd;
    while (back < seq.size() && !seq.targetInView(back))
        ++back;
    EXPECT_GE(refound, o.awayEnd);
    EXPECT_LE(refound, back + 3);
    EXPECT_EQ(posesAway, 0);
    EXPECT_GT(errors.size(), static_cast<size_t>(0.75 * seq.size()));
    EXPECT_LT(median, 1.0);
    EXPECT_LT(p95, 3.0);
    EXPECT_LT(percentile(late, 0.5), percentile(early, 0.5) + 0.5);
}
