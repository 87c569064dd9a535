/*
 * Checks that a tracked correspondence keeps its position, image point, level, weight and two ids
 * when it is copied and read through the general interface.
 */
#include "Tracking/SLAM/PointTracking/TrackedCorrespondence.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using trelvo::tracking::ICorrespondence;
using trelvo::tracking::TrackedCorrespondence;

namespace {
void expectNineValues(const ICorrespondence& c, const TrackedCorrespondence::TrackedPointID& track,
                      const TrackedCorrespondence::FeatureID& feature)
{
    EXPECT_EQ(c.getX(), 1.5f);
    EXPECT_EQ(c.getY(), -2.0f);
    EXPECT_EQ(c.getZ(), 3.25f);
    EXPECT_EQ(c.getImageX(), 100.5f);
    EXPECT_EQ(c.getImageY(), 200.75f);
    EXPECT_EQ(c.getLevel(), 2);
    EXPECT_EQ(c.getWeight(), 0.01f);
    // The ids are not read through the interface here, so the object is cast back; the reference
    // cast throws if a copy had lost its real type.
    const auto& t = dynamic_cast<const TrackedCorrespondence&>(c);
    EXPECT_EQ(t.getTrackedPointID(), track);
    EXPECT_EQ(t.getFeatureID(), feature);
}
}  // namespace

TEST(TrackedCorrespondence, CopiesGiveTheNineValuesThroughTheInterface)
{
    const TrackedCorrespondence::TrackedPointID track;
    const TrackedCorrespondence::FeatureID feature;
    // Distinct ids are needed, otherwise swapped ids would go unnoticed.
    ASSERT_NE(track.getValue(), feature.getValue());
    const TrackedCorrespondence original(1.5f, -2.0f, 3.25f, 100.5f, 200.75f, 2, 0.01f, track, feature);
    expectNineValues(original, track, feature);

    const TrackedCorrespondence copy(original);
    expectNineValues(copy, track, feature);

    // Held and destroyed through the interface, as pose solvers do.
    std::vector<std::unique_ptr<ICorrespondence>> list;
    // The list destroys the object through an ICorrespondence pointer, which requires a virtual
    // destructor there.
    list.push_back(std::make_unique<TrackedCorrespondence>(copy));
    expectNineValues(*list.front(), track, feature);
}
