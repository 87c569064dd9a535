#ifndef TRELVO_TESTS_SUPPORT_OPENCVWARP_H
#define TRELVO_TESTS_SUPPORT_OPENCVWARP_H

// The OpenCV steps shared by the planar and marker frame makers: a flat
// picture put at a pose in a 640 x 480 pinhole camera (x right, y down, z
// forward), warped onto a background and degraded. Only built where OpenCV
// is installed.

#include <opencv2/core.hpp>

#include <cstdint>
#include <random>

#include "Common/Images/Image.h"

namespace trelvo {
namespace testsupport {

graphics::Image matToImage(const cv::Mat& m);
cv::Mat imageView(const graphics::const_Image& img);

// R (row-major) = a tilt of tiltDeg about the in-plane axis at angle
// 2 pi axisU, after a roll of 2 pi rollU - pi about the normal.
void randomRotation(double tiltDeg, double axisU, double rollU, double* R);

// Picks the picture's position in the 640 x 480 view at depth z (mm) so that
// its four box corners (picture pixels) stay margin pixels inside, moving
// towards the centre when they do not. A maps picture pixels to the picture
// plane (mm). Writes H (picture pixel -> frame pixel, H[8] = 1), t and the
// corners' frame positions.
void placeInView(std::mt19937& rng, double focal, double z, const double* R, const double* A, const double* box,
                 double margin, double* H, double* t, float* corners);

// The picture drawn through H onto the background (1280 x 960, twice the
// frame size) from a copy reduced so that it is sampled at least twice per
// canvas pixel, averaged down to 640 x 480, then Gaussian blur (sigma),
// brightness gain and additive Gaussian noise (sigma, seeded). widthPx: the
// picture's width in the frame, for the choice of the reduced copy.
graphics::Image warpOntoBackground(const graphics::const_Image& picture, const double* H,
                                   const graphics::const_Image& background, double widthPx, float blurSigma,
                                   float gain, float noiseSigma, uint32_t seed);

}  // namespace testsupport
}  // namespace trelvo

#endif
