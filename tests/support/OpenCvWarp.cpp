/*
 * Places a flat picture in a pinhole view and draws it as a degraded camera frame. A caller gets R
 * from randomRotation, passes it to placeInView for the translation, homography and corners, and
 * gives a homography to warpOntoBackground. Pixel coordinates refer to pixel centres throughout,
 * which is where the half-pixel offsets come from. The canvas is twice the frame size and is
 * averaged down at the end to smooth edges.
 */
#include "tests/support/OpenCvWarp.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace trelvo {
namespace testsupport {

namespace {

// out must not overlap a or b, since it is written while they are still being read.
void multiply(const double* a, const double* b, double* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

}  // namespace

graphics::Image matToImage(const cv::Mat& m)
{
    graphics::Image img(m.cols, m.rows, common::ECF_GRAY8);
    // Copied row by row because the two strides may differ. One byte is taken per column, so m
    // must be 8-bit with a single channel.
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(img.getData() + y * img.getStride(), m.ptr<uint8_t>(y), static_cast<size_t>(m.cols));
    return img;
}

cv::Mat imageView(const graphics::const_Image& img)
{
    // A view, not a copy: img must outlive it. The cast removes const, so clone the result before
    // drawing into it.
    return cv::Mat(img.getHeight(), img.getWidth(), CV_8UC1, const_cast<unsigned char*>(img.getData()),
                   static_cast<size_t>(img.getStride()));
}

void randomRotation(double tiltDeg, double axisU, double rollU, double* R)
{
    const double pi = 3.14159265358979323846;
    const double tilt = tiltDeg * pi / 180.0, axis = 2.0 * pi * axisU, roll = pi * (2.0 * rollU - 1.0);
    const double ax = std::cos(axis), ay = std::sin(axis);
    const double c = std::cos(tilt), s = std::sin(tilt);
    // Rotation about the in-plane axis (ax, ay, 0). The roll applied first leaves the normal
    // alone, so R[8] is cos(tilt): 0.866 for 30 degrees.
    const double Rt[9] = {c + ax * ax * (1 - c), ax * ay * (1 - c),     ay * s,
                          ax * ay * (1 - c),     c + ay * ay * (1 - c), -ax * s,
                          -ay * s,               ax * s,                c};
    const double cr = std::cos(roll), sr = std::sin(roll);
    const double Rr[9] = {cr, -sr, 0, sr, cr, 0, 0, 0, 1};
    multiply(Rt, Rr, R);
}

void placeInView(std::mt19937& rng, double focal, double z, const double* R, const double* A, const double* box,
                 double margin, double* H, double* t, float* corners)
{
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    const double W = 640.0, Hh = 480.0, cx = (W - 1) / 2, cy = (Hh - 1) / 2;
    const double K[9] = {focal, 0, cx, 0, focal, cy, 0, 0, 1};
    // The first attempt may use the whole view, and each miss shrinks the range by 7 percent, to
    // about 48 percent after ten. If all 80 attempts miss, the last placement is kept, so the
    // corners can then break the margin.
    double spread = 1.0;
    for (int attempt = 0; attempt < 80; ++attempt) {
        const double u = cx + spread * (u01(rng) - 0.5) * W, v = cy + spread * (u01(rng) - 0.5) * Hh;
        // Back-projects the chosen pixel at depth z: 100 pixels right of the centre at z = 1600
        // and f = 800 is 200 mm.
        t[0] = z * (u - cx) / focal;
        t[1] = z * (v - cy) / focal;
        t[2] = z;
        const double P[9] = {R[0], R[1], t[0], R[3], R[4], t[1], R[6], R[7], t[2]};
        double KP[9];
        multiply(K, P, KP);
        multiply(KP, A, H);
        bool inside = true;
        for (int i = 0; i < 4; ++i) {
            const double x = box[2 * i], y = box[2 * i + 1];
            const double w = H[6] * x + H[7] * y + H[8];
            corners[2 * i] = static_cast<float>((H[0] * x + H[1] * y + H[2]) / w);
            corners[2 * i + 1] = static_cast<float>((H[3] * x + H[4] * y + H[5]) / w);
            inside = inside && corners[2 * i] > margin && corners[2 * i] < W - margin &&
                     corners[2 * i + 1] > margin && corners[2 * i + 1] < Hh - margin;
        }
        if (inside)
            break;
        spread *= 0.93;
    }
    // The corners are ratios and so do not change with this scaling. H[8] comes last, after the
    // other elements have used it.
    for (int i = 0; i < 9; ++i)
        H[i] /= H[8];
}

graphics::Image warpOntoBackground(const graphics::const_Image& picture, const double* H,
                                   const graphics::const_Image& background, double widthPx, float blurSigma,
                                   float gain, float noiseSigma, uint32_t seed)
{
    cv::Mat src = imageView(picture);
    // Halves only while at least two source pixels per canvas pixel remain. A 1600 wide picture
    // shown 160 wide is reduced to 800 and stops there, because 400 is below 640.
    while (src.cols / 2 >= 4.0 * widthPx && src.cols >= 32) {
        cv::Mat next;
        cv::pyrDown(src, next);
        src = next;
    }
    // Measured from the real sizes, since pyrDown rounds odd sizes up and the ratio is then not an
    // exact power of two.
    const double kx = static_cast<double>(picture.getWidth()) / src.cols;
    const double ky = static_cast<double>(picture.getHeight()) / src.rows;
    // Reduced copy pixel -> picture pixel -> frame pixel -> canvas pixel.
    const double S[9] = {kx, 0, 0.5 * kx - 0.5, 0, ky, 0.5 * ky - 0.5, 0, 0, 1};
    // Frame pixel 0 covers canvas pixels 0 and 1, whose common centre is 0.5.
    const double M2[9] = {2, 0, 0.5, 0, 2, 0.5, 0, 0, 1};
    double T[9], Hc[9];
    multiply(M2, H, T);
    multiply(T, S, Hc);
    // Cloned so that the shared background stays unchanged for the next frame; the transparent
    // border keeps it visible around the picture.
    cv::Mat canvas = imageView(background).clone();
    cv::warpPerspective(src, canvas, cv::Mat(3, 3, CV_64F, Hc), canvas.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    cv::Mat small, frame;
    cv::resize(canvas, small, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    // Floating point avoids rounding and clipping between the steps. Noise comes last, so it is
    // neither smoothed by the blur nor scaled by the gain.
    small.convertTo(frame, CV_32F);
    if (blurSigma > 0.f)
        cv::GaussianBlur(frame, frame, cv::Size(0, 0), blurSigma);
    frame *= gain;
    if (noiseSigma > 0.f) {
        cv::Mat noise(frame.size(), CV_32F);
        cv::RNG rng(static_cast<uint64>(seed) * 7919u + 17u);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
        frame += noise;
    }
    cv::Mat grey;
    // The conversion rounds and saturates: grey 230 at gain 1.2 would be 276 and becomes 255.
    frame.convertTo(grey, CV_8U);
    return matToImage(grey);
}

}  // namespace testsupport
}  // namespace trelvo
