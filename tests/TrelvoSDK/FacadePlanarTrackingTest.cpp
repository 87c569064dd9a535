// The facade tracks a synthetic planar sequence through
// setTrackingConfiguration, setImage and render.

#include "FacadeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Text/StringUtils.h"
#include "tests/support/PlanarSequence.h"

namespace trelvo {
namespace facadetest {
namespace {

// Builds a tracking configuration with the reference picture embedded as base64, along with its
// size in pixels and millimetres. The physical size sets the scale, so the translations compared
// below come out in millimetres. Poster is its only coordinate system, read back as number 1.
std::string configuration(const testsupport::PlanarSequence& seq)
{
    const graphics::Image& ref = seq.reference();
    // Rows are copied one by one at their visible width, because the configuration has no field
    // for a stride and padding bytes would shift the picture.
    std::string raw;
    for (int y = 0; y < ref.getHeight(); ++y)
        raw.append(reinterpret_cast<const char*>(ref.getData() + y * ref.getStride()),
                   static_cast<size_t>(ref.getWidth()));
    std::string b64;
    common::base64Encode(raw, b64);
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"FeatureBasedSensorSource\" "
           "Subtype=\"Fast\"><SensorID>Planar</SensorID><Parameters/><SensorCOS><SensorCosID>Poster</SensorCosID>"
           "<Parameters><ReferenceImage Type=\"base64Binary\" WidthPX=\"" +
           std::to_string(ref.getWidth()) + "\" HeightPX=\"" + std::to_string(ref.getHeight()) +
           "\" BytesPerPixel=\"1\" WidthMM=\"" + std::to_string(seq.options().targetWidth) + "\" HeightMM=\"" +
           std::to_string(seq.options().targetHeight) + "\">" + b64 +
           "</ReferenceImage></Parameters></SensorCOS></Sensor></Sensors><Connections><COS><Name>Poster</Name>"
           "<Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource><SensorID>Planar</SensorID><SensorCosID>"
           "Poster</SensorCosID></SensorSource></COS></Connections></TrackingData>";
}

TEST(FacadePlanarTracking, TracksTheSequence)
{
    testsupport::PlanarSequenceOptions o;
    o.frameCount = 120;
    o.blurBegin = 20;
    o.blurEnd = 25;
    o.lightingFrame = 40;
    o.awayBegin = 70;
    o.awayEnd = 85;
    const testsupport::PlanarSequence seq(o);
    TestSDK sdk;
    sdk.setCameraParameters(Vector2di(o.width, o.height), Vector2d(seq.camera().calibFx, seq.camera().calibFy),
                            Vector2d(seq.camera().cx, seq.camera().cy), Vector4d(0, 0, 0, 0));
    ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String(configuration(seq)), false));
    std::vector<double> errors;
    int firstFound = -1, awayPoses = 0, tracked = 0;
    for (int k = 0; k < seq.size(); ++k) {
        const graphics::Image frame = seq.render(k);
        // ImageStruct takes a non-const pointer, hence the cast. The pixels belong to frame, which
        // lives until the end of this pass and so outlasts render(). Timestamps run at 30 frames a
        // second from 1.0, so k = 15 gives 1.5.
        sdk.setImage(ImageStruct(const_cast<unsigned char*>(frame.getData()), o.width, o.height,
                                 common::ECF_GRAY8, true, 1.0 + k / 30.0, nullptr, frame.getStride()),
                     true);
        sdk.render();
        const TrackingValues v = sdk.getTrackingValues(1);
        if (!v.isTrackingState())
            continue;
        ++tracked;
        if (firstFound < 0)
            firstFound = k;
        // A pose while no part of the target touches the view cannot come from the picture, so it
        // counts as a false one.
        if (!seq.targetTouchesView(k))
            ++awayPoses;
        // A partly visible target counts as tracked, but its error is not measured.
        if (!seq.targetInView(k))
            continue;
        float truth[16];
        seq.pose(k, truth);
        // The translation is the last column of a row-major 4 x 4 matrix: elements 3, 7 and 11.
        const double dt = std::sqrt(std::pow(v.translation.x - truth[3], 2) + std::pow(v.translation.y - truth[7], 2) +
                                    std::pow(v.translation.z - truth[11], 2));
        errors.push_back(dt);
    }
    // The median below indexes this vector, so an empty one must stop the test. It also rules out
    // firstFound still being -1, which would pass its own check.
    ASSERT_FALSE(errors.empty());
    std::sort(errors.begin(), errors.end());
    EXPECT_LE(firstFound, 1);
    EXPECT_EQ(awayPoses, 0);
    // Up to 39 of the 120 frames may go without a pose, which covers the stretch away from the
    // target and some frames to find it again.
    EXPECT_GT(tracked, 80);
    // Millimetres at a distance of about half a metre.
    EXPECT_LT(errors[errors.size() / 2], 3.0);
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
