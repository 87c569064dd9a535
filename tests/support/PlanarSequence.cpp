/*
 * Turns a frame number into a pose, a homography, corner positions or a rendered picture of a flat
 * textured target moving along a fixed path. It all starts at picturePose(), which computes the
 * pose from the frame number alone: homography() projects the target plane with it, and corners(),
 * the view tests and render() build on that homography. The variants counted from the bottom
 * mirror the rows of these results. Since render() also seeds its noise from the frame number,
 * frames can be asked for in any order. The two free functions at the end measure an estimated
 * result against this ground truth in pixels.
 */
#include "tests/support/PlanarSequence.h"

#include <algorithm>
#include <cmath>

#include "Common/Math/FloatArray.h"
#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace testsupport {

namespace {

const double kPi = 3.14159265358979323846;

// Rotation about x by a, then y by b, then z by c (row-major 3x3).
void eulerRotation(double a, double b, double c, double* R)
{
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    const double Rx[9] = {1, 0, 0, 0, ca, -sa, 0, sa, ca};
    const double Ry[9] = {cb, 0, sb, 0, 1, 0, -sb, 0, cb};
    const double Rz[9] = {cc, -sc, 0, sc, cc, 0, 0, 0, 1};
    double t[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            t[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k)
                t[3 * i + j] += Ry[3 * i + k] * Rx[3 * k + j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k)
                R[3 * i + j] += Rz[3 * i + k] * t[3 * k + j];
        }
}

// Deterministic Gaussian noise (Box-Muller on a 64-bit LCG).
struct Noise {
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    double uniform()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits plus a half, divided by 2^53, stay above zero, so the logarithm in
        // gauss() is finite.
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    }
    double gauss() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * kPi * uniform()); }
};

}  // namespace

// A focal length of 0 scales with the width, so 320 pixels across give 250, and a negative centre
// becomes the middle pixel position, 319.5 for a width of 640. The background has a seed derived
// from the reference's, and its values end up between 40 and 125.
PlanarSequence::PlanarSequence(const PlanarSequenceOptions& options)
    : m_options(options),
      m_camera(options.focal > 0.f ? options.focal : 500.f * options.width / 640.f,
               options.focal > 0.f ? options.focal : 500.f * options.width / 640.f,
               options.centerX >= 0.f ? options.centerX : (options.width - 1) / 2.f,
               options.centerY >= 0.f ? options.centerY : (options.height - 1) / 2.f, options.width, options.height),
      m_reference(makeSyntheticTexture(options.referenceWidth, options.referenceHeight, options.seed)),
      m_background(syntheticTexturePixels(options.width, options.height, options.seed * 7919u + 13u))
{
    // A darker, lower-contrast background keeps the target the dominant texture.
    for (uint8_t& p : m_background)
        p = static_cast<uint8_t>(40 + p / 3);
}

void PlanarSequence::pose(int k, float* out) const
{
    // The path is laid out in picture terms (rows from the top); the tracking
    // frame counts them from the bottom of both pictures: y mirrored on both
    // sides of the pose.
    picturePose(k, out);
    // Negates row 1 and then column 1, which is the product S * P * S with S = diag(1, -1, 1, 1).
    // Element 5 is negated twice and keeps its sign, and the result is still a proper rotation.
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = -out[4 + i];
        out[4 * i + 1] = -out[4 * i + 1];
    }
}

void PlanarSequence::picturePose(int k, float* out) const
{
    const double t = static_cast<double>(k);
    // Smooth wandering: tilts up to ~30 degrees, depth 380 to 620 mm.
    const double a = 0.35 * std::sin(t * 0.021) + 0.15 * std::sin(t * 0.053 + 1.0);
    const double b = 0.30 * std::sin(t * 0.017 + 0.5);
    const double c = 0.25 * std::sin(t * 0.011 + 2.0);
    double R[9];
    eulerRotation(a, b, c, R);
    double x = 40.0 * std::sin(t * 0.013);
    double y = 30.0 * std::sin(t * 0.019 + 0.7);
    // Negative because the camera looks along -z: the value runs from -620 to -380.
    const double z = -(500.0 + 120.0 * std::sin(t * 0.009 + 0.3));
    const int a0 = m_options.awayBegin, a1 = m_options.awayEnd;
    // The ramps take 15 frames on either side of the away range. With [170, 200), s is 0 at frame
    // 155, 1 from 170 to 200, and 1/15 at frame 214. An empty range leaves the path undisturbed.
    if (a1 > a0 && k >= a0 - 15 && k < a1 + 15) {
        // Slides out to the right, stays away, slides back.
        double s;
        if (k < a0)
            s = (k - (a0 - 15)) / 15.0;
        else if (k < a1)
            s = 1.0;
        else
            s = 1.0 - (k - a1) / 15.0;
        // The shift grows with depth, so on screen it is always 1.6 focal lengths: 800 pixels at a
        // focal length of 500, wherever the wandering has put the target.
        x += s * 1.6 * (-z);
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[4 * i + j] = static_cast<float>(R[3 * i + j]);
    }
    out[3] = static_cast<float>(x);
    out[7] = static_cast<float>(y);
    out[11] = static_cast<float>(z);
    out[12] = out[13] = out[14] = 0.f;
    out[15] = 1.f;
}

void PlanarSequence::homography(int k, float* H) const
{
    float P[16];
    picturePose(k, P);
    // Reference pixels per millimetre: 320 pixels over 200 mm give 1.6.
    const float sx = m_options.referenceWidth / m_options.targetWidth;
    const float sy = m_options.referenceHeight / m_options.targetHeight;
    const float rcx = (m_options.referenceWidth - 1) / 2.f, rcy = (m_options.referenceHeight - 1) / 2.f;
    // Reference pixel -> object plane (X, Y, 1).
    const float Ainv[9] = {1.f / sx, 0.f, -rcx / sx, 0.f, 1.f / sy, -rcy / sy, 0.f, 0.f, 1.f};
    // Points of the target have Z = 0, so the third rotation column drops out and the translation
    // takes its place.
    const float RT[9] = {P[0], P[1], P[3], P[4], P[5], P[7], P[8], P[9], P[11]};
    // The camera's focal lengths are stored negated (it looks along -z).
    const float K[9] = {m_camera.fx, 0.f, m_camera.cx, 0.f, m_camera.fy, m_camera.cy, 0.f, 0.f, 1.f};
    float KRT[9];
    math::multiply3x3(K, RT, KRT);
    math::multiply3x3(KRT, Ainv, H);
    // H[8] comes last, so the divisor stays unchanged until every other element is done. Before
    // this step the third row yields negative depths; the division makes them positive for points
    // in front of the camera.
    for (int i = 0; i < 9; ++i)
        H[i] /= H[8];
}

void PlanarSequence::corners(int k, float* out) const
{
    float H[9];
    homography(k, H);
    const float w = static_cast<float>(m_options.referenceWidth), h = static_cast<float>(m_options.referenceHeight);
    // Integer coordinates are pixel centres, so the outer edges lie half a pixel further out: -0.5
    // and 319.5 for a width of 320.
    const float c[8] = {w - 0.5f, h - 0.5f, -0.5f, h - 0.5f, -0.5f, -0.5f, w - 0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) {
        const float x = c[2 * i], y = c[2 * i + 1];
        const float Z = H[6] * x + H[7] * y + H[8];
        out[2 * i] = (H[0] * x + H[1] * y + H[2]) / Z;
        out[2 * i + 1] = (H[3] * x + H[4] * y + H[5]) / Z;
    }
}

void PlanarSequence::homographyFromBottom(int k, float* H) const
{
    float T[9];
    homography(k, T);
    // Each flip maps y to height - 1 - y and is its own inverse, so the same form serves to undo
    // the reference's flip on the right and to apply the camera's on the left.
    const float Fc[9] = {1.f, 0.f, 0.f, 0.f, -1.f, m_options.height - 1.f, 0.f, 0.f, 1.f};
    const float Fr[9] = {1.f, 0.f, 0.f, 0.f, -1.f, m_options.referenceHeight - 1.f, 0.f, 0.f, 1.f};
    float t[9];
    math::multiply3x3(Fc, T, t);
    math::multiply3x3(t, Fr, H);
    for (int i = 0; i < 9; ++i)
        H[i] /= H[8];
}

void PlanarSequence::cornersFromBottom(int k, float* out) const
{
    float c[8];
    corners(k, c);
    for (int i = 0; i < 4; ++i) {
        // Reading the corners backwards starts with the top-right one, which is (w/2, h/2) once y
        // points up.
        out[2 * i] = c[2 * (3 - i)];
        out[2 * i + 1] = m_options.height - 1.f - c[2 * (3 - i) + 1];
    }
}

bool PlanarSequence::targetInView(int k) const
{
    float c[8];
    corners(k, c);
    // The target projects to a convex quadrilateral, so four corners inside the frame put all of
    // it inside.
    for (int i = 0; i < 4; ++i)
        if (c[2 * i] < 0.f || c[2 * i] > m_options.width - 1 || c[2 * i + 1] < 0.f || c[2 * i + 1] > m_options.height - 1)
            return false;
    return true;
}

bool PlanarSequence::targetTouchesView(int k) const
{
    float c[8];
    corners(k, c);
    // Compares the bounding box of the four corners with the frame, not the quadrilateral itself.
    float minX = c[0], maxX = c[0], minY = c[1], maxY = c[1];
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, c[2 * i]);
        maxX = std::max(maxX, c[2 * i]);
        minY = std::min(minY, c[2 * i + 1]);
        maxY = std::max(maxY, c[2 * i + 1]);
    }
    return maxX >= 0.f && minX <= m_options.width - 1 && maxY >= 0.f && minY <= m_options.height - 1;
}

// Goes backwards from each frame pixel to the reference, so that no pixel is left unfilled, and
// works in floats until the end. The order is texture, blur, lighting, noise: noise added last is
// neither smoothed by the blur nor scaled by the gain.
graphics::Image PlanarSequence::render(int k) const
{
    const int W = m_options.width, Hh = m_options.height;
    const int rw = m_options.referenceWidth, rh = m_options.referenceHeight;
    float H[9], Hi[9];
    homography(k, H);
    math::invert3x3(H, Hi);
    std::vector<float> frame(static_cast<std::size_t>(W) * Hh);
    const unsigned char* ref = m_reference.getData();
    const int rs = m_reference.getStride();
    for (int y = 0; y < Hh; ++y)
        for (int x = 0; x < W; ++x) {
            const float Z = Hi[6] * x + Hi[7] * y + Hi[8];
            const float u = (Hi[0] * x + Hi[1] * y + Hi[2]) / Z;
            const float v = (Hi[3] * x + Hi[4] * y + Hi[5]) / Z;
            float value = m_background[static_cast<std::size_t>(y) * W + x];
            if (u >= -0.5f && v >= -0.5f && u <= rw - 0.5f && v <= rh - 0.5f) {
                // Positions in the outer half pixel take the edge value. The base index stops at
                // size - 2 so that the right and lower neighbours exist: u = 319 gives iu = 318
                // and au = 1. This needs a reference of at least 2 x 2 pixels.
                const float cu = std::min(std::max(u, 0.f), rw - 1.f), cv = std::min(std::max(v, 0.f), rh - 1.f);
                const int iu = std::min(static_cast<int>(cu), rw - 2), iv = std::min(static_cast<int>(cv), rh - 2);
                const float au = cu - iu, av = cv - iv;
                const unsigned char* p = ref + static_cast<std::ptrdiff_t>(iv) * rs + iu;
                const float top = p[0] + au * (p[1] - p[0]);
                const float bottom = p[rs] + au * (p[rs + 1] - p[rs]);
                value = top + av * (bottom - top);
            }
            frame[static_cast<std::size_t>(y) * W + x] = value;
        }
    if (k >= m_options.blurBegin && k < m_options.blurEnd) {
        std::vector<float> blurred(frame.size());
        for (int y = 0; y < Hh; ++y)
            for (int x = 0; x < W; ++x) {
                float s = 0.f;
                // Counts the neighbours inside the frame, so borders do not darken: a corner pixel
                // averages 4 values and an edge pixel 6.
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= W || yy >= Hh)
                            continue;
                        s += frame[static_cast<std::size_t>(yy) * W + xx];
                        ++n;
                    }
                blurred[static_cast<std::size_t>(y) * W + x] = s / n;
            }
        frame.swap(blurred);
    }
    // The lighting change has no end frame. With the default gain and offset, 200 becomes 170.
    const bool relit = k >= m_options.lightingFrame;
    Noise noise(static_cast<uint64_t>(m_options.seed) * 1000003ULL + static_cast<uint64_t>(k));
    graphics::Image image(W, Hh, common::ECF_GRAY8);
    unsigned char* out = image.getData();
    const int os = image.getStride();
    for (int y = 0; y < Hh; ++y)
        for (int x = 0; x < W; ++x) {
            float v = frame[static_cast<std::size_t>(y) * W + x];
            if (relit)
                v = v * m_options.lightingGain + m_options.lightingOffset;
            if (m_options.noiseSigma > 0.f)
                v += static_cast<float>(noise.gauss()) * m_options.noiseSigma;
            // Adding 0.5 before the truncating cast rounds to nearest, and the clamp afterwards
            // keeps the cast in range: 254.7 becomes 255.2, then 255.
            v = std::min(255.f, std::max(0.f, v + 0.5f));
            out[static_cast<std::ptrdiff_t>(y) * os + x] = static_cast<unsigned char>(v);
        }
    return image;
}

// Compares point i with point i, so both sets must list their corners in the same order.
double maxCornerError(const float* a, const float* b)
{
    double worst = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double dx = a[2 * i] - b[2 * i], dy = a[2 * i + 1] - b[2 * i + 1];
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy));
    }
    return worst;
}

double poseCornerError(const PlanarSequence& sequence, int k, const float* pose12)
{
    const PlanarSequenceOptions& o = sequence.options();
    // The corners follow the order of cornersFromBottom(), which the comparison below relies on.
    const float X[4] = {o.targetWidth / 2, -o.targetWidth / 2, -o.targetWidth / 2, o.targetWidth / 2};
    const float Y[4] = {o.targetHeight / 2, o.targetHeight / 2, -o.targetHeight / 2, -o.targetHeight / 2};
    const float Z = 0.f;
    float c[8], g[8];
    for (int i = 0; i < 4; ++i) {
        if (!sequence.camera().projectWithPose(&c[2 * i], &c[2 * i + 1], &X[i], &Y[i], &Z, pose12))
            return -1.0;
    }
    sequence.cornersFromBottom(k, g);
    return maxCornerError(c, g);
}

}  // namespace testsupport
}  // namespace trelvo
