/*
 * Builds a fresh one-marker scene for each frame, so frames share no state and differ by pose and
 * seed alone.
 */
#include "tests/support/MarkerSampleSequence.h"

#include "Tracking/Markers/MarkerCodeMasks.h"
#include "tests/support/MarkerCodes.h"

namespace trelvo {
namespace testsupport {

MarkerPose markerSamplePose(int frame)
{
    const float t = static_cast<float>(frame);
    // Frame 0 lies 260 mm away with roll 10; frame 4 lies 300 mm away at (20, -7) with roll 42 and
    // tilts -4 and 12.
    return facingPose(260.0f + 10.0f * t, -20.0f + 10.0f * t, 5.0f - 3.0f * t, 10.0f + 8.0f * t, 12.0f - 4.0f * t,
                      -8.0f + 5.0f * t);
}

std::vector<graphics::Image> renderMarkerSampleSequence()
{
    std::vector<graphics::Image> frames;
    for (int f = 0; f < MARKER_SAMPLE_FRAMES; ++f) {
        MarkerScene scene(320, 240, 306.1f);
        scene.addIdMarker(idMarkerCells(3, tracking::ID_MARKER_MASK), 60.0f, markerSamplePose(f));
        RenderOptions options;
        options.blurSigma = 0.6f;
        options.noiseSigma = 2.0f;
        options.lightGradient = 0.2f;
        options.seed = static_cast<unsigned>(f + 1);
        frames.push_back(scene.render(options));
    }
    return frames;
}

}  // namespace testsupport
}  // namespace trelvo
