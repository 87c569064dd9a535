/*
 * Renders a poster photo into camera frames, either at a seeded random pose (render) or at a given
 * one (renderAt), with the homography and corners as ground truth. Both work in pixels of the
 * reduced reference image and then call draw, which needs H already filled in and extends it to
 * the full photo. The constructor sets ok last, so a scene is valid only when its three images are
 * ready.
 */
#include "tests/support/OpenCvPlanarFrames.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <sys/stat.h>

#include "tests/support/OpenCvWarp.h"

namespace trelvo {
namespace testsupport {

std::string openCvSampleDirectory()
{
    const char* candidates[] = {"/usr/share/doc/opencv-doc/examples/data", "/usr/share/opencv4/samples/data"};
    for (const char* dir : candidates) {
        struct stat st;
        // Only graf1.png is looked for, and the first directory that has it wins; the other sample
        // pictures are not checked.
        if (::stat((std::string(dir) + "/graf1.png").c_str(), &st) == 0)
            return dir;
    }
    return std::string();
}

PosterScene::PosterScene(const std::string& posterFile, const std::string& backgroundFile, int referenceWidth,
                         float widthMM, float focal)
    : f(focal)
{
    cv::Mat poster = cv::imread(posterFile, cv::IMREAD_GRAYSCALE);
    cv::Mat back = cv::imread(backgroundFile, cv::IMREAD_GRAYSCALE);
    if (poster.empty() || back.empty() || referenceWidth < 8)
        return;
    const int refH = static_cast<int>(std::lround(referenceWidth * static_cast<double>(poster.rows) / poster.cols));
    cv::Mat r;
    cv::resize(poster, r, cv::Size(referenceWidth, refH), 0, 0, cv::INTER_AREA);
    ref = matToImage(r);
    wmm = widthMM;
    // Taken from the rounded height rather than the photo's, so a reference pixel covers the same
    // length in mm across and down.
    hmm = widthMM * static_cast<float>(refH) / static_cast<float>(referenceWidth);
    photo = matToImage(poster);
    cv::Mat b;
    cv::resize(back, b, cv::Size(1280, 960), 0, 0, cv::INTER_AREA);
    background = matToImage(b);
    ok = true;
}

PosterFrame PosterScene::render(const PosterShot& shot, uint32_t seed) const
{
    PosterFrame out;
    // An invalid scene returns an empty image and leaves H, corners, R and t unset.
    if (!ok)
        return out;
    // Unsigned arithmetic wraps, so every seed is usable. A fixed tilt skips one draw, so the same
    // seed then gives another roll and position than with a random tilt.
    std::mt19937 rng(seed * 2654435761u + 12345u);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    const double tilt = shot.tiltDeg >= 0.f ? shot.tiltDeg : 15.0 * u01(rng);
    randomRotation(tilt, u01(rng), u01(rng), out.R);
    // Depth at which the face-on poster has the wanted width: 800 * 320 mm / 160 pixels = 1600 mm.
    const double z = f * wmm / shot.widthPx;
    const double rw = ref.getWidth(), rh = ref.getHeight();
    const double sx = wmm / rw, sy = hmm / rh;
    // Reference pixel to poster plane in mm, with the middle of the image at the origin; a width
    // of 320 puts the origin at column 159.5.
    const double A[9] = {sx, 0, -(rw - 1) / 2 * sx, 0, sy, -(rh - 1) / 2 * sy, 0, 0, 1};
    const double box[8] = {rw - 0.5, rh - 0.5, -0.5, rh - 0.5, -0.5, -0.5, rw - 0.5, -0.5};
    placeInView(rng, f, z, out.R, A, box, 12.0, out.H, out.t, out.corners);
    return draw(out, shot, seed);
}

PosterFrame PosterScene::renderAt(const double* R, const double* t, const PosterShot& shot, uint32_t seed) const
{
    PosterFrame out;
    if (!ok)
        return out;
    const double rw = ref.getWidth(), rh = ref.getHeight();
    const double sx = wmm / rw, sy = hmm / rh;
    const double A[9] = {sx, 0, -(rw - 1) / 2 * sx, 0, sy, -(rh - 1) / 2 * sy, 0, 0, 1};
    const double K[9] = {f, 0, (width() - 1) / 2.0, 0, f, (height() - 1) / 2.0, 0, 0, 1};
    // The poster lies in its own z = 0 plane, so only the first two columns of R and t take part.
    const double P[9] = {R[0], R[1], t[0], R[3], R[4], t[1], R[6], R[7], t[2]};
    double KP[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            KP[3 * r + c] = K[3 * r] * P[c] + K[3 * r + 1] * P[3 + c] + K[3 * r + 2] * P[6 + c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.H[3 * r + c] = KP[3 * r] * A[c] + KP[3 * r + 1] * A[3 + c] + KP[3 * r + 2] * A[6 + c];
    for (int i = 0; i < 9; ++i) {
        // H[8] is the last element divided, so the others still see the original divisor. If it is
        // zero, H stays unscaled.
        out.H[i] /= out.H[8] == 0.0 ? 1.0 : out.H[8];
        out.R[i] = R[i];
    }
    for (int i = 0; i < 3; ++i)
        out.t[i] = t[i];
    // The pose is taken as given, so these corners may fall outside the frame, whereas render
    // searches for a place where they fit.
    const double box[8] = {rw - 0.5, rh - 0.5, -0.5, rh - 0.5, -0.5, -0.5, rw - 0.5, -0.5};
    for (int i = 0; i < 4; ++i) {
        const double x = box[2 * i], y = box[2 * i + 1];
        const double w = out.H[6] * x + out.H[7] * y + out.H[8];
        out.corners[2 * i] = static_cast<float>((out.H[0] * x + out.H[1] * y + out.H[2]) / w);
        out.corners[2 * i + 1] = static_cast<float>((out.H[3] * x + out.H[4] * y + out.H[5]) / w);
    }
    PosterShot drawn = shot;
    // Length of the top edge in the frame, from top-left (entries 4, 5) to top-right (6, 7). It
    // replaces the caller's width when the reduced copy is chosen.
    drawn.widthPx = std::hypot(out.corners[6] - out.corners[4], out.corners[7] - out.corners[5]);
    return draw(out, drawn, seed);
}

PosterFrame PosterScene::draw(PosterFrame out, const PosterShot& shot, uint32_t seed) const
{
    const double rw = ref.getWidth(), rh = ref.getHeight();
    // The photo itself is drawn (its pixels map onto the reference's).
    const double kx = rw / photo.getWidth(), ky = rh / photo.getHeight();
    // Photo pixel to reference pixel, with the halves aligning the outer edges instead of the
    // first pixel centres. For 800 to 320 columns kx is 0.4, so column 0 maps to -0.3 and column
    // 799 to 319.3.
    const double S[9] = {kx, 0, 0.5 * kx - 0.5, 0, ky, 0.5 * ky - 0.5, 0, 0, 1};
    double Hp[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Hp[3 * r + c] = out.H[3 * r] * S[c] + out.H[3 * r + 1] * S[3 + c] + out.H[3 * r + 2] * S[6 + c];
    out.image = warpOntoBackground(photo, Hp, background, shot.widthPx, shot.blurSigma, shot.gain, shot.noiseSigma,
                                   seed);
    return out;
}

float cornerError(const float* corners, const float* truth)
{
    float worst = 0.f;
    // Corners are paired by index, so both arrays must list them in the same order. A corner off
    // by (3, 4) counts as 5.
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, std::hypot(corners[2 * i] - truth[2 * i], corners[2 * i + 1] - truth[2 * i + 1]));
    return worst;
}

}  // namespace testsupport
}  // namespace trelvo
