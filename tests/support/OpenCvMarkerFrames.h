#ifndef TRELVO_TESTS_SUPPORT_OPENCVMARKERFRAMES_H
#define TRELVO_TESTS_SUPPORT_OPENCVMARKERFRAMES_H

// Camera frames of one printed square marker made with OpenCV alone: a flat
// print (black square of the marker's side, white margin) warped by
// warpPerspective onto a background photo at a known pose, then blurred and
// given sensor noise, reproducible from a seed. Our ID markers and OpenCV's
// ArUco markers are printed at the same physical size and placed at the same
// poses. Only built where OpenCV is installed.

#include <cstdint>
#include <string>

#include "Common/Images/Image.h"

namespace trelvo {
namespace testsupport {

// Print of our ID marker (cells from the code rules) or of ArUco's
// DICT_6X6_250 marker: 8-bit grey, rows from the top as the print is seen,
// the marker's black square covering [margin, margin + side) pixels.
graphics::Image idMarkerPrint(int id, int sidePixels, int marginPixels);
graphics::Image arucoMarkerPrint(int id, int sidePixels, int marginPixels);

struct MarkerShot {
    float sidePx = 60.f;      // marker side in the image when seen face on
    float tiltDeg = -1.f;     // out-of-plane angle; negative: random up to 40
    float blurSigma = 0.f;    // Gaussian blur of the optics (pixels)
    float noiseSigma = 2.f;   // additive Gaussian noise (grey levels)
    float gain = 1.f;         // brightness gain
};

struct MarkerFrame {
    graphics::Image image;  // 8-bit grey, rows from the top
    // Outer corners of the black square in the frame (x, y from the top) in
    // print order: top-left, top-right, bottom-right, bottom-left.
    float corners[8];
    // Marker pose in the OpenCV camera (x right, y down, z forward): origin
    // at the marker's centre, x along the print's rows, y down the print.
    double R[9];
    double t[3];
};

class MarkerPrintScene {
public:
    // background: a picture file; the marker is sideMM wide; the camera is
    // 640 x 480 with the given focal length.
    MarkerPrintScene(const std::string& backgroundFile, float sideMM = 100.f, float focal = 800.f);
    bool valid() const { return ok; }
    float sideMM() const { return side; }
    float focal() const { return f; }

    // The print's black square spans [margin, margin + side) of the print.
    MarkerFrame render(const graphics::Image& print, int printSide, int printMargin, const MarkerShot& shot,
                       uint32_t seed) const;

private:
    bool ok = false;
    graphics::Image background;  // 1280 x 960 grey
    float side = 100.f, f = 800.f;
};

}  // namespace testsupport
}  // namespace trelvo

#endif
