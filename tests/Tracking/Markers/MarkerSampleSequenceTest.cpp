// The marker sequence shipped for the sample program: its frames are the
// renderer's, and the MARKER keyword tracks every one of them.
// TRELVO_WRITE_MARKER_SAMPLE=<folder> writes the frames as PNG files.
#include "Common/Types/Frame.h"
#include "Common/Images/ImageIO.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/support/MarkerSampleSequence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace trelvo;
namespace ts = trelvo::testsupport;

namespace {

// The index f counts from 0 and the file names from 1: f = 0 gives frame_001.png.
std::string frameName(int f)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%03d.png", f + 1);
    return name;
}

}  // namespace

TEST(MarkerSampleSequence, ShippedFramesAreRenderedAndTrack)
{
    const std::vector<graphics::Image> rendered = ts::renderMarkerSampleSequence();
    // Writing is optional and happens before the comparison. The checks below still read the
    // shipped folder, so new files take part only once they are placed there.
    if (const char* out = std::getenv("TRELVO_WRITE_MARKER_SAMPLE")) {
        for (int f = 0; f < ts::MARKER_SAMPLE_FRAMES; ++f)
            ASSERT_TRUE(ImageIO::saveImage(rendered[static_cast<size_t>(f)],
                                           Path::fromUTF8(out).joinUTF8(frameName(f).c_str())));
    }
    // One manager processes all frames in order, so its tracking state carries over from each
    // frame to the next, as in a running program.
    tracking::TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString("MARKER ID=3 SIZE=60")));
    MobileCamera camera;
    camera.setDefault();
    manager.setCamera(camera);
    const Path folder = Path::fromUTF8(TRELVO_EXAMPLES_DATA_DIR "/markers/images");
    for (int f = 0; f < ts::MARKER_SAMPLE_FRAMES; ++f) {
        SCOPED_TRACE(f);
        std::unique_ptr<graphics::Image> shipped(
            ImageIO::loadImage(folder.joinUTF8(frameName(f).c_str()), common::ECF_GRAY8));
        ASSERT_TRUE(shipped);
        // PNG keeps grey as RGBA; reading it back as grey may move a value by a few steps.
        const graphics::Image& r = rendered[static_cast<size_t>(f)];
        ASSERT_EQ(r.getWidth(), shipped->getWidth());
        ASSERT_EQ(r.getHeight(), shipped->getHeight());
        int differing = 0;
        for (int y = 0; y < r.getHeight(); ++y) {
            // The rendered rows run from the top. A shipped image stored bottom-up is read from
            // its last row backwards, so both loops compare the same picture row.
            const int row = shipped->isOriginUpperLeft() ? y : r.getHeight() - 1 - y;
            for (int x = 0; x < r.getWidth(); ++x)
                differing += std::abs(r.getData()[y * r.getStride() + x] -
                                      shipped->getData()[row * shipped->getStride() + x]) > 3;
        }
        EXPECT_EQ(0, differing);

        Frame frame;
        // The frame takes over the image here and shipped becomes null, so every comparison with
        // it has to come earlier.
        frame.setTrackingImage(shipped.release());
        manager.processFrame(&frame);
        // Coordinate systems count from 1. If the frame has no entry for it, at() throws and the
        // test fails there.
        const TrackingValues& v = frame.getTrackingValues().at(1);
        const ts::MarkerPose truth = ts::markerSamplePose(f);
        EXPECT_GT(v.quality, 0.5f);
        EXPECT_NEAR(truth.t[0], v.translation.x, 3.0f);
        EXPECT_NEAR(truth.t[1], v.translation.y, 3.0f);
        EXPECT_NEAR(truth.t[2], v.translation.z, 6.0f);
        // Releases the image handed over above before the next iteration creates its own frame.
        frame.release();
    }
}
