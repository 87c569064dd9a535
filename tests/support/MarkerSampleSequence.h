#ifndef TRELVO_TESTS_SUPPORT_MARKERSAMPLESEQUENCE_H
#define TRELVO_TESTS_SUPPORT_MARKERSAMPLESEQUENCE_H

// The short marker sequence shipped in examples/data/markers: ID marker 3
// (60 mm) seen by the SDK's default camera (320 x 240, f = 306.1) while it
// moves and turns.

#include "Common/Images/Image.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <vector>

namespace trelvo {
namespace testsupport {

const int MARKER_SAMPLE_FRAMES = 5;

MarkerPose markerSamplePose(int frame);
// Frame images, top row first.
std::vector<graphics::Image> renderMarkerSampleSequence();

}  // namespace testsupport
}  // namespace trelvo

#endif
