/*
 * Draws a square marker as a grey print and renders it as a camera frame with known corners and
 * pose. Both print functions use the same layout, so render handles either, given the side and
 * margin the print was made with. The constructor loads the background once. Each render call then
 * seeds its own generator, picks a rotation and a position, and leaves the warp and the
 * degradation to warpOntoBackground.
 */
#include "tests/support/OpenCvMarkerFrames.h"

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Tracking/Markers/MarkerCodeMasks.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/OpenCvWarp.h"

namespace trelvo {
namespace testsupport {

namespace {

const unsigned char kInk = 25, kPaper = 230;

}  // namespace

graphics::Image idMarkerPrint(int id, int sidePixels, int marginPixels)
{
    const uint64_t cells = idMarkerCells(id, tracking::ID_MARKER_MASK);
    const int n = sidePixels + 2 * marginPixels;
    cv::Mat print(n, n, CV_8UC1, cv::Scalar(kPaper));
    for (int v = 0; v < sidePixels; ++v)
        for (int u = 0; u < sidePixels; ++u) {
            // Model point, y up the print, in units of the side.
            const float x = (u + 0.5f) / sidePixels - 0.5f, y = 0.5f - (v + 0.5f) / sidePixels;
            const float a = std::max(std::fabs(x), std::fabs(y));
            bool dark;
            // a is the larger of the two axis distances, so its level lines are squares. For a
            // side of 240 pixels this gives a black border 40 wide, a white ring 20 wide and a
            // code field of 120.
            if (a > 1.f / 3.f) {
                dark = true;
            } else if (a > 0.25f) {
                dark = false;
            } else {
                // Columns count from the right and rows from the bottom, so bit 0 is the
                // bottom-right cell and bit 5 the bottom-left. The clamp covers x = -0.25 exactly,
                // which would give column 6.
                const int j = std::min(5, std::max(0, static_cast<int>(std::floor(3.f - 12.f * x))));
                const int i = std::min(5, std::max(0, static_cast<int>(std::floor(12.f * y + 3.f))));
                dark = (cells >> (6 * i + j)) & 1;
            }
            print.at<unsigned char>(v + marginPixels, u + marginPixels) = dark ? kInk : kPaper;
        }
    return matToImage(print);
}

graphics::Image arucoMarkerPrint(int id, int sidePixels, int marginPixels)
{
    cv::Mat marker;
    cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_6X6_250), id, sidePixels, marker, 1);
    const int n = sidePixels + 2 * marginPixels;
    cv::Mat print(n, n, CV_8UC1, cv::Scalar(kPaper));
    for (int v = 0; v < sidePixels; ++v)
        for (int u = 0; u < sidePixels; ++u)
            print.at<unsigned char>(v + marginPixels, u + marginPixels) =
                marker.at<unsigned char>(v, u) < 128 ? kInk : kPaper;
    return matToImage(print);
}

MarkerPrintScene::MarkerPrintScene(const std::string& backgroundFile, float sideMM, float focal)
    : side(sideMM), f(focal)
{
    cv::Mat back = cv::imread(backgroundFile, cv::IMREAD_GRAYSCALE);
    if (back.empty())
        return;
    cv::Mat b;
    cv::resize(back, b, cv::Size(1280, 960), 0, 0, cv::INTER_AREA);
    background = matToImage(b);
    ok = true;
}

MarkerFrame MarkerPrintScene::render(const graphics::Image& print, int printSide, int printMargin,
                                     const MarkerShot& shot, uint32_t seed) const
{
    MarkerFrame out;
    // Without a background only the empty image is returned; corners, R and t are not filled in,
    // so check valid() first.
    if (!ok)
        return out;
    std::mt19937 rng(seed * 2246822519u + 374761393u);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    const double tilt = shot.tiltDeg >= 0.f ? shot.tiltDeg : 40.0 * u01(rng);
    randomRotation(tilt, u01(rng), u01(rng), out.R);
    // Pinhole depth for the wanted size: f = 800, a 100 mm side and 60 pixels give 1333 mm.
    const double z = f * side / shot.sidePx;
    const double s = side / printSide, c0 = printMargin + (printSide - 1) / 2.0;
    const double A[9] = {s, 0, -c0 * s, 0, s, -c0 * s, 0, 0, 1};
    const double m0 = printMargin - 0.5, m1 = printMargin + printSide - 0.5;
    // Integer coordinates are pixel centres, so the square's outer edges lie half a pixel further
    // out: margin 40 and side 240 give 39.5 and 279.5.
    const double box[8] = {m0, m0, m1, m0, m1, m1, m0, m1};
    double H[9];
    placeInView(rng, f, z, out.R, A, box, 8.0, H, out.t, out.corners);
    // The width passed on is that of the whole print with its margins: 60 pixels of marker become
    // 80 for a 240 + 2 * 40 print.
    out.image = warpOntoBackground(print, H, background, shot.sidePx * (printSide + 2.0 * printMargin) / printSide,
                                   shot.blurSigma, shot.gain, shot.noiseSigma, seed);
    return out;
}

}  // namespace testsupport
}  // namespace trelvo
