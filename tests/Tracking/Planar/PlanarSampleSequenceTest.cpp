// The planar sequence shipped for the sample program (examples/data/planar):
// its frames are the generator's, and its configuration tracks them.
// TRELVO_WRITE_PLANAR_SAMPLE=<folder> writes the reference and the frames as
// PNG files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Common/Images/ImageIO.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/PlanarSequence.h"

using namespace trelvo;
namespace ts = trelvo::testsupport;

namespace {

// Renders a short synthetic sequence and checks it two ways: pixel by pixel against the PNG files
// in the planar examples folder, and by tracking it with the configuration stored beside them. The
// same options drive both the optional export and the comparison, so a change that alters the
// pictures means writing the files again. One manager takes the frames in order with rising
// timestamps, and it receives the freshly rendered pictures rather than the loaded ones.
constexpr int kSampleFrames = 8;

ts::PlanarSequenceOptions sampleOptions()
{
    ts::PlanarSequenceOptions o;
    o.frameCount = kSampleFrames;
    o.width = 320;
    o.height = 240;
    o.referenceWidth = 160;
    o.referenceHeight = 120;
    o.focal = 306.1f;  // the default camera
    o.centerX = 160.f;
    o.centerY = 120.f;
    o.seed = 19;
    o.noiseSigma = 0.f;  // small files
    o.blurBegin = o.blurEnd = 0;
    // Frame 1000 lies far past the last index, 7, so an event set to begin here falls outside the
    // sequence.
    o.lightingFrame = 1000;
    o.awayBegin = o.awayEnd = 1000;
    return o;
}

std::string frameName(int f)
{
    char name[32];
    // File numbers start at one: index 0 gives frame_001.png and index 7 gives frame_008.png.
    std::snprintf(name, sizeof name, "frame_%03d.png", f + 1);
    return name;
}

}  // namespace

TEST(PlanarSampleSequence, ShippedFramesAreRenderedAndTrack)
{
    const ts::PlanarSequence seq(sampleOptions());
    const Path folder = Path::fromUTF8(TRELVO_EXAMPLES_DATA_DIR "/planar");
    if (const char* out = std::getenv("TRELVO_WRITE_PLANAR_SAMPLE")) {
        const Path target = Path::fromUTF8(out);
        graphics::Image ref = seq.reference().clone();
        ref.setOriginIsUpperLeft(true);
        ASSERT_TRUE(ImageIO::saveImage(ref, target.joinUTF8("reference.png")));
        for (int f = 0; f < kSampleFrames; ++f) {
            graphics::Image frame = seq.render(f);
            frame.setOriginIsUpperLeft(true);
            ASSERT_TRUE(ImageIO::saveImage(frame, target.joinUTF8(("images/" + frameName(f)).c_str())));
        }
    }
    tracking::TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString(folder.joinUTF8("planar.xml"))));
    MobileCamera camera;
    camera.setDefault();
    manager.setCamera(camera);
    for (int f = 0; f < kSampleFrames; ++f) {
        SCOPED_TRACE(f);
        std::unique_ptr<graphics::Image> shipped(
            ImageIO::loadImage(folder.joinUTF8(("images/" + frameName(f)).c_str()), common::ECF_GRAY8));
        ASSERT_TRUE(shipped);
        const graphics::Image rendered = seq.render(f);
        int differing = 0;
        for (int y = 0; y < rendered.getHeight(); ++y) {
            // A picture stored bottom row first is read mirrored: of 240 rows, y = 0 then takes
            // row 239. Differences of up to 3 grey levels are let through.
            const int row = shipped->isOriginUpperLeft() ? y : rendered.getHeight() - 1 - y;
            for (int x = 0; x < rendered.getWidth(); ++x)
                differing += std::abs(rendered.getData()[y * rendered.getStride() + x] -
                                      shipped->getData()[row * shipped->getStride() + x]) > 3;
        }
        EXPECT_EQ(0, differing);
        ts::PictureFrame frame(rendered, 200.0 + 0.05 * f);
        manager.processFrame(&frame.frame);
        const auto& values = frame.frame.getTrackingValues();
        ASSERT_EQ(values.count(1), 1u);
        const TrackingValues& v = values.at(1);
        EXPECT_TRUE(v.isTrackingState());
        float truth[16];
        seq.pose(f, truth);
        EXPECT_NEAR(v.translation.x, truth[3], 3.f);
        EXPECT_NEAR(v.translation.y, truth[7], 3.f);
        // Depth is harder to recover from a single view than sideways position, hence 8 here
        // against 3 for x and y.
        EXPECT_NEAR(v.translation.z, truth[11], 8.f);
    }
}
