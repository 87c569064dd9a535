#ifndef TRELVO_TESTS_SUPPORT_PLANARSEQUENCE_H
#define TRELVO_TESTS_SUPPORT_PLANARSEQUENCE_H

// Synthetic camera sequences of a textured planar reference image seen along
// a known path of poses: a textured background, pixel noise, a stretch of
// blurred frames, a lighting change, and a stretch where the target leaves
// the view and comes back. Frames are rendered on demand and are the same
// for the same options.

#include <cstdint>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/Camera/MobileCamera.h"

namespace trelvo {
namespace testsupport {

struct PlanarSequenceOptions {
    int frameCount = 300;
    int width = 640;
    int height = 480;
    int referenceWidth = 320;
    int referenceHeight = 240;
    // Physical size of the target (millimetres).
    float targetWidth = 200.f;
    float targetHeight = 150.f;
    // Camera: focal length in pixels (0: 500 at 640 pixels across, scaled)
    // and principal point (negative: the image centre).
    float focal = 0.f;
    float centerX = -1.f;
    float centerY = -1.f;
    uint32_t seed = 7;
    float noiseSigma = 2.f;
    // Frames [blurBegin, blurEnd) are box-blurred (3 x 3).
    int blurBegin = 60;
    int blurEnd = 75;
    // From lightingFrame on: pixel * gain + offset.
    int lightingFrame = 100;
    float lightingGain = 0.75f;
    float lightingOffset = 20.f;
    // Frames [awayBegin, awayEnd): the target is outside the view.
    int awayBegin = 170;
    int awayEnd = 200;
};

class PlanarSequence {
public:
    explicit PlanarSequence(const PlanarSequenceOptions& options = PlanarSequenceOptions());

    const PlanarSequenceOptions& options() const { return m_options; }
    const MobileCamera& camera() const { return m_camera; }
    const graphics::Image& reference() const { return m_reference; }
    int size() const { return m_options.frameCount; }

    // Model -> camera pose of frame k in the tracking frame (row-major 4x4;
    // camera x right, y up, looking along -z; the target's y towards the top
    // row of the reference).
    void pose(int k, float* out) const;
    // Reference pixels -> camera pixels of frame k (both upright, rows from the top).
    void homography(int k, float* H) const;
    // The reference's outer corners in frame k, in the tracker's order
    // (bottom-right, bottom-left, top-left, top-right).
    void corners(int k, float* out) const;
    // The same two with the rows of both pictures counted from the bottom, as
    // the tracking frame's camera model and poses see them; the corners of the
    // target's (x, y) = (w/2, h/2), (-w/2, h/2), (-w/2, -h/2), (w/2, -h/2).
    void homographyFromBottom(int k, float* H) const;
    void cornersFromBottom(int k, float* out) const;
    // Whether the whole target lies inside frame k.
    bool targetInView(int k) const;
    // Whether any part of the target lies inside frame k.
    bool targetTouchesView(int k) const;

    // 8-bit grey frame k.
    graphics::Image render(int k) const;

private:
    // The same pose with rows counted from the top of both pictures.
    void picturePose(int k, float* out) const;

    PlanarSequenceOptions m_options;
    MobileCamera m_camera;
    graphics::Image m_reference;
    std::vector<uint8_t> m_background;
};

// Largest distance between two corner sets of four points.
double maxCornerError(const float* a, const float* b);
// The target's corners projected with a row-major 3 x 4 model -> camera pose
// against those of frame k (rows from the bottom); -1 when a corner does not
// project.
double poseCornerError(const PlanarSequence& sequence, int k, const float* pose12);

}  // namespace testsupport
}  // namespace trelvo

#endif
