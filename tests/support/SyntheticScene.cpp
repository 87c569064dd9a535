/*
 * Generates 2D-3D point matches for a known pose, then disturbs poses and measures how far two of
 * them differ. Poses are row-major 4x4 arrays with the translation at indices 3, 7 and 11.
 * makeScene first builds model points with their exact pixels, then spoils the pixels in shuffled
 * order and derives the normalised points from them. One generator feeds each step, so adding or
 * reordering a draw changes whatever follows for the same seed.
 */
#include "tests/support/SyntheticScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trelvo {
namespace testsupport {

namespace {

// Rodrigues' formula. The axis may have any length except zero, as it is divided by its norm
// first. A quarter turn about (0, 0, 1) has c = 0 and s = t = 1, giving the rows (0, -1, 0), (1,
// 0, 0), (0, 0, 1).
void axisAngleToMatrix(double ax, double ay, double az, double angle, float* r) {
    const double n = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= n;
    ay /= n;
    az /= n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double m[9] = {t * ax * ax + c,      t * ax * ay - s * az, t * ax * az + s * ay,
                         t * ax * ay + s * az, t * ay * ay + c,      t * ay * az - s * ax,
                         t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c};
    for (int i = 0; i < 9; ++i) r[i] = float(m[i]);
}

// Independent Gaussians favour no direction, so the axis is uniform over the sphere. It is not of
// unit length: callers divide by its norm, hence near-zero draws are rejected.
void randomAxis(std::mt19937& rng, double* axis) {
    std::normal_distribution<double> g(0.0, 1.0);
    do {
        axis[0] = g(rng);
        axis[1] = g(rng);
        axis[2] = g(rng);
    } while (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] < 1e-6);
}

void setRotation(float* pose, const float* r) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) pose[4 * i + j] = r[3 * i + j];
}

}  // namespace

MobileCamera makeTestCamera() { return MobileCamera(500.f, 500.f, 319.5f, 239.5f, 640, 480); }

void randomSmallRotation(std::mt19937& rng, float angle, float* r) {
    double axis[3];
    randomAxis(rng, axis);
    axisAngleToMatrix(axis[0], axis[1], axis[2], angle, r);
}

void randomRotation(std::mt19937& rng, float* pose) {
    // Uniform quaternion.
    std::normal_distribution<double> g(0.0, 1.0);
    double q[4];
    double n = 0.0;
    do {
        n = 0.0;
        for (double& v : q) {
            v = g(rng);
            n += v * v;
        }
    } while (n < 1e-6);
    n = std::sqrt(n);
    const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    float r[9];
    for (int i = 0; i < 9; ++i) r[i] = float(m[i]);
    setRotation(pose, r);
}

bool projectNormalized(const float* pose, const float* X, float* xy) {
    const double x = double(pose[0]) * X[0] + double(pose[1]) * X[1] + double(pose[2]) * X[2] + pose[3];
    const double y = double(pose[4]) * X[0] + double(pose[5]) * X[1] + double(pose[6]) * X[2] + pose[7];
    const double z = double(pose[8]) * X[0] + double(pose[9]) * X[1] + double(pose[10]) * X[2] + pose[11];
    // The negated test also refuses a NaN depth, and xy stays untouched on failure. The camera
    // point (1, 2, -4) gives (-0.25, -0.5).
    if (!(z < 0.0)) return false;
    xy[0] = float(x / z);
    xy[1] = float(y / z);
    return true;
}

SyntheticScene makeScene(uint32_t seed, const SceneOptions& o) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::normal_distribution<float> noise(0.f, 1.f);
    SyntheticScene s;
    s.camera = makeTestCamera();
    const MobileCamera& cam = s.camera;
    const float W = float(cam.getWidth()), H = float(cam.getHeight());
    std::fill(s.pose, s.pose + 16, 0.f);
    s.pose[15] = 1.f;
    const int n = std::max(o.numPoints, 0);
    s.model.resize(3 * size_t(n));
    s.pixels.resize(2 * size_t(n));
    s.normalized.resize(2 * size_t(n));
    s.inlier.assign(size_t(n), 1);

    if (o.planar) {
        // The target faces the camera (its +z towards the camera), tilted.
        float tilt[9];
        randomSmallRotation(rng, float(o.maxTiltDegrees * M_PI / 180.0) * unit(rng), tilt);
        float spin[9];
        double zAxis[3] = {0, 0, 1};
        axisAngleToMatrix(zAxis[0], zAxis[1], zAxis[2], 2.0 * M_PI * unit(rng), spin);
        float r[9];
        // tilt * spin turns the target about its own normal first and leans it afterwards, so the
        // normal ends no further from the viewing axis than the tilt angle.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double v = 0;
                for (int k = 0; k < 3; ++k) v += double(tilt[3 * i + k]) * spin[3 * k + j];
                r[3 * i + j] = float(v);
            }
        setRotation(s.pose, r);
        const float depth = 0.5f * (o.minDepth + o.maxDepth);
        s.pose[3] = 0.1f * depth * (unit(rng) - 0.5f);
        s.pose[7] = 0.1f * depth * (unit(rng) - 0.5f);
        s.pose[11] = -depth;
        for (int i = 0; i < n; ++i) {
            float* X = &s.model[3 * size_t(i)];
            float xy[2];
            float u = 0.f, v = 0.f;
            // Draws again until the point lies in front of the camera and normalizedToImage
            // accepts it, so the options must leave part of the plane in view.
            do {
                X[0] = o.planeHalfSize * (2.f * unit(rng) - 1.f);
                X[1] = o.planeHalfSize * (2.f * unit(rng) - 1.f);
                X[2] = 0.f;
            } while (!projectNormalized(s.pose, X, xy) || !cam.normalizedToImage(xy[0], xy[1], &u, &v));
            s.pixels[2 * size_t(i)] = u;
            s.pixels[2 * size_t(i) + 1] = v;
        }
    } else {
        randomRotation(rng, s.pose);
        // Camera-frame points through random pixels at random depths; model
        // points are R^T (p - t).
        const float t[3] = {unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f};
        s.pose[3] = t[0];
        s.pose[7] = t[1];
        s.pose[11] = t[2];
        for (int i = 0; i < n; ++i) {
            const float u = W * unit(rng) - 0.5f, v = H * unit(rng) - 0.5f;
            float x, y;
            cam.imageToNormalized(&u, &v, &x, &y);
            const float d = o.minDepth + (o.maxDepth - o.minDepth) * unit(rng);
            // Depth d means camera z = -d, so x and y are negated as well: x = 0.1 and d = 4 give
            // camera x = -0.4 and z = -4, and their quotient is 0.1 again.
            const double p[3] = {-double(x) * d - t[0], -double(y) * d - t[1], -double(d) - t[2]};
            float* X = &s.model[3 * size_t(i)];
            for (int j = 0; j < 3; ++j)
                X[j] = float(s.pose[j] * p[0] + s.pose[4 + j] * p[1] + s.pose[8 + j] * p[2]);
            float xy[2];
            // The model point was rounded to float, so its pixel is projected afresh to match the
            // stored value; the drawn pixel stands in if the point fails the depth test.
            float pu = u, pv = v;
            if (projectNormalized(s.pose, X, xy)) cam.normalizedToImage(xy[0], xy[1], &pu, &pv);
            s.pixels[2 * size_t(i)] = pu;
            s.pixels[2 * size_t(i) + 1] = pv;
        }
    }

    // lround rounds halves away from zero: a fraction of 0.25 of 10 points makes 3 outliers. They
    // are the first entries of the shuffled order, hence a random subset.
    const int outliers = int(std::lround(double(o.outlierFraction) * n));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int k = 0; k < n; ++k) {
        const int i = order[size_t(k)];
        float& u = s.pixels[2 * size_t(i)];
        float& v = s.pixels[2 * size_t(i) + 1];
        if (k < outliers) {
            s.inlier[size_t(i)] = 0;
            u = W * unit(rng) - 0.5f;
            v = H * unit(rng) - 0.5f;
        } else if (o.noisePixels > 0.f) {
            u += o.noisePixels * noise(rng);
            v += o.noisePixels * noise(rng);
        }
        // Done last, so that the normalised point carries the same noise or replacement as its
        // pixel.
        cam.imageToNormalized(&u, &v, &s.normalized[2 * size_t(i)], &s.normalized[2 * size_t(i) + 1]);
    }
    return s;
}

// Multiplies the rotation onto the pose from the left, so the translation turns too and moves even
// with a zero offset: 0.1 radians can shift t = (0, 0, -4) by about 0.4. The result is collected
// in a local array, so out may be the same array as pose.
void perturbPose(std::mt19937& rng, const float* pose, float angle, float offset, float* out) {
    float r[9];
    randomSmallRotation(rng, angle, r);
    double dir[3];
    randomAxis(rng, dir);
    const double n = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    float result[16];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += double(r[3 * i + k]) * pose[4 * k + j];
            result[4 * i + j] = float(v);
        }
        result[4 * i + 3] += float(offset * dir[i] / n);
    }
    result[12] = result[13] = result[14] = 0.f;
    result[15] = 1.f;
    std::memcpy(out, result, sizeof(result));
}

double rotationErrorDegrees(const float* a, const float* b) {
    // A = R_a^T R_b; angle = atan2(|vee(A - A^T)| / 2, (trace A - 1) / 2),
    // accurate for small angles as well.
    double A[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += double(a[4 * k + i]) * b[4 * k + j];
            A[3 * i + j] = v;
        }
    // For a turn by theta about z, A[3] - A[1] is 2 sin(theta) and the trace is 1 + 2 cos(theta),
    // so the two parts are sine and cosine. The result lies between 0 and 180 degrees.
    const double sx = A[7] - A[5], sy = A[2] - A[6], sz = A[3] - A[1];
    const double sinPart = 0.5 * std::sqrt(sx * sx + sy * sy + sz * sz);
    const double cosPart = 0.5 * (A[0] + A[4] + A[8] - 1.0);
    return std::atan2(sinPart, cosPart) * 180.0 / M_PI;
}

double translationError(const float* a, const float* b) {
    const double dx = a[3] - b[3], dy = a[7] - b[7], dz = a[11] - b[11];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double maxPoseDifference(const float* a, const float* b) {
    double m = 0;
    for (int i = 0; i < 12; ++i) m = std::max(m, std::fabs(double(a[i]) - b[i]));
    return m;
}

}  // namespace testsupport
}  // namespace trelvo
