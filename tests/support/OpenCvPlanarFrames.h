#ifndef TRELVO_TESTS_SUPPORT_OPENCVPLANARFRAMES_H
#define TRELVO_TESTS_SUPPORT_OPENCVPLANARFRAMES_H

// Camera frames of a planar poster made with OpenCV alone: a real photo
// warped by warpPerspective onto a background photo at a known pose, then
// blurred, dimmed and given sensor noise, reproducible from a seed. Tests and
// benchmarks judge the planar trackers on them against the ground truth.
// Only built where OpenCV is installed.

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Images/Image.h"

namespace trelvo {
namespace testsupport {

// Where the OpenCV sample pictures are installed (Debian's opencv-doc), or
// empty when they are missing.
std::string openCvSampleDirectory();

// One shot: the degradations of a frame.
struct PosterShot {
    float widthPx = 160.f;    // poster width in the image when seen face on
    float tiltDeg = -1.f;     // out-of-plane angle; negative: random up to 15
    float blurSigma = 0.f;    // Gaussian blur of the optics (pixels)
    float noiseSigma = 2.f;   // additive Gaussian sensor noise (grey levels)
    float gain = 1.f;         // brightness gain (dim light)
};

struct PosterFrame {
    graphics::Image image;  // 8-bit grey, rows from the top
    // Reference pixel -> frame pixel (row-major, x right, y down).
    double H[9];
    // The reference's outer pixel corners in the frame: bottom-right,
    // bottom-left, top-left, top-right (x, y each).
    float corners[8];
    // Poster pose in the OpenCV camera (x right, y down, z forward):
    // R row-major, t in millimetres; poster origin at its centre, x right,
    // y down along the reference's rows.
    double R[9];
    double t[3];
};

class PosterScene {
public:
    // poster / background: picture files; referenceWidth: the reference
    // image's width in pixels (the height keeps the aspect ratio). The poster
    // is widthMM wide; the camera is 640 x 480 with the given focal length.
    PosterScene(const std::string& posterFile, const std::string& backgroundFile, int referenceWidth,
                float widthMM = 320.f, float focal = 800.f);
    bool valid() const { return ok; }

    const graphics::Image& reference() const { return ref; }
    float widthMM() const { return wmm; }
    float heightMM() const { return hmm; }
    float focal() const { return f; }
    int width() const { return 640; }
    int height() const { return 480; }

    PosterFrame render(const PosterShot& shot, uint32_t seed) const;
    // The poster at the given pose (R row-major, t in millimetres, as in
    // PosterFrame); shot.widthPx and shot.tiltDeg are not used.
    PosterFrame renderAt(const double* R, const double* t, const PosterShot& shot, uint32_t seed) const;

private:
    PosterFrame draw(PosterFrame out, const PosterShot& shot, uint32_t seed) const;

    bool ok = false;
    graphics::Image ref;
    graphics::Image photo;                      // the poster photo, grey
    graphics::Image background;                 // 1280 x 960 grey
    float wmm = 0.f, hmm = 0.f, f = 800.f;
};

// Largest distance of the four corners from the truth (pixels).
float cornerError(const float* corners, const float* truth);

}  // namespace testsupport
}  // namespace trelvo

#endif
