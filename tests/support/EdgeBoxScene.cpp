/*
 * Projects a box, given by its size and a row-major 4 x 4 camera-from-model pose, into a grey
 * picture, and answers questions about the same geometry. The corner numbering of EdgeBox::corner
 * ties everything together: the face and edge tables index into it, and drawing, export and
 * visibility tests all read those tables. Both public render calls end in renderEdgeBoxScene,
 * which paints floor, visible faces, blur and noise in that order. Visibility comes from faceSeen
 * both when drawing and in edgeBoxEdgeSeen, so the two agree on which faces show.
 */
#include "tests/support/EdgeBoxScene.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace trelvo {
namespace testsupport {

namespace {

// Faces as corner indices, counter-clockwise seen from outside, with their
// outward normals.
struct Face {
    int c[4];
    float n[3];
};
// The corner order matters to writeEdgeBoxObj, which turns it into triangle winding. Each face's
// corners share the index bit of its axis: the first face, x negative, holds 0, 4, 6 and 2, the
// indices with bit 0 clear.
const Face FACES[6] = {
    {{0, 4, 6, 2}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}},  {{0, 1, 5, 4}, {0, -1, 0}},
    {{2, 6, 7, 3}, {0, 1, 0}},  {{0, 2, 3, 1}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}},
};

// Applies rotation and translation, for points. out must not overlap p, since p is still read
// after out[0] is written.
void transform(const float* pose, const float* p, float* out) {
    for (int r = 0; r < 3; ++r) out[r] = pose[4 * r] * p[0] + pose[4 * r + 1] * p[1] + pose[4 * r + 2] * p[2] + pose[4 * r + 3];
}

// Leaves the translation out, as directions such as normals need.
void rotate(const float* pose, const float* n, float* out) {
    for (int r = 0; r < 3; ++r) out[r] = pose[4 * r] * n[0] + pose[4 * r + 1] * n[1] + pose[4 * r + 2] * n[2];
}

// The camera sits at the origin of its own coordinates, so a face shows when its outward normal
// points against the vector from camera to face centre. At edgeBoxPose the default front face
// gives 20 - 400 * 0.742 = -277 and is seen; the back face gives 20 + 297 = 317 and is not.
bool faceSeen(const EdgeBox& box, const float* pose, int f) {
    float centre[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        float p[3];
        box.corner(FACES[f].c[k], p);
        for (int i = 0; i < 3; ++i) centre[i] += p[i] / 4.f;
    }
    float c[3], n[3];
    transform(pose, centre, c);
    rotate(pose, FACES[f].n, n);
    return n[0] * c[0] + n[1] * c[1] + n[2] * c[2] < 0.f;
}

// Rodrigues' formula, row-major, angle in radians. The axis is normalised here, so it may have any
// length but zero, which would divide by zero.
void axisAngle(const float* axis, float angle, float* R) {
    const double l = std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] + double(axis[2]) * axis[2]);
    const double x = axis[0] / l, y = axis[1] / l, z = axis[2] / l;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double m[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
                         t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
    for (int i = 0; i < 9; ++i) R[i] = float(m[i]);
}

}  // namespace

// Four edges along x, then four along y, then four along z; the two corners of an edge differ in
// exactly one index bit.
const BoxEdge EDGE_BOX_EDGES[12] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                    {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// For the default size, corner 5 (bits 0 and 2) is (50, -30, 20).
void EdgeBox::corner(int i, float* out) const {
    out[0] = (i & 1) ? size[0] / 2 : -size[0] / 2;
    out[1] = (i & 2) ? size[1] / 2 : -size[1] / 2;
    out[2] = (i & 4) ? size[2] / 2 : -size[2] / 2;
}

// The principal point is the middle of the pixel centres: (0 + 639) / 2 = 319.5 and (0 + 479) / 2
// = 239.5.
MobileCamera edgeBoxCamera() { return MobileCamera(500.f, 500.f, 319.5f, 239.5f, 640, 480); }

void edgeBoxPose(float* pose) {
    float Rx[9], Ry[9];
    const float ax[3] = {1, 0, 0}, ay[3] = {0, 1, 0};
    // The product Rx * Ry turns the box about its own y axis first and then tilts it towards the
    // camera; swapping the factors gives another view.
    axisAngle(ax, 25.f * float(M_PI) / 180.f, Rx);
    axisAngle(ay, -35.f * float(M_PI) / 180.f, Ry);
    std::memset(pose, 0, 16 * sizeof(float));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float v = 0;
            for (int k = 0; k < 3; ++k) v += Rx[3 * r + k] * Ry[3 * k + c];
            pose[4 * r + c] = v;
        }
    pose[3] = 0.f;
    pose[7] = 0.f;
    // Negative because the camera looks along -z: the box centre lies 400 mm in front of it.
    pose[11] = -400.f;
    pose[15] = 1.f;
}

void perturbEdgeBoxPose(const float* pose, const float* axis, float angleDegrees, const float* offset, float* out) {
    float R[9];
    axisAngle(axis, angleDegrees * float(M_PI) / 180.f, R);
    // Built in a local array, so out may be the same array as pose.
    float result[16] = {0};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) result[4 * r + c] += R[3 * r + k] * pose[4 * k + c];
        result[4 * r + 3] = pose[4 * r + 3] + offset[r];
    }
    result[15] = 1.f;
    std::memcpy(out, result, sizeof(result));
}

namespace {

// Grey blocks of 12 mm on the plane below the box (model y = -size[1] / 2),
// 800 mm square; 35 where a pixel's ray misses it. Top row first.
cv::Mat renderFloor(const EdgeBox& box, const float* pose, const MobileCamera& camera, unsigned seed) {
    const int w = int(camera.getWidth()), h = int(camera.getHeight());
    const float f = std::fabs(camera.getFx()), cx = camera.getCx(), cy = camera.getCy();
    cv::Mat floor(h, w, CV_8UC1, cv::Scalar(35));
    // Camera centre and ray directions in model coordinates: R^T (d - t).
    float o[3];
    for (int i = 0; i < 3; ++i)
        o[i] = -(pose[i] * pose[3] + pose[4 + i] * pose[7] + pose[8 + i] * pose[11]);
    const float y0 = -0.5f * box.size[1];
    for (int row = 0; row < h; ++row) {
        // Rows count down from the top while camera y points up, hence the flip; it inverts the
        // projection used for the faces, which keeps floor and box aligned.
        const float d1 = (float(h - 1 - row) - cy) / f;
        for (int u = 0; u < w; ++u) {
            const float d0 = (float(u) - cx) / f;
            float d[3];
            // The camera-space ray is (d0, d1, -1), so s below is the depth in front of the
            // camera, and s <= 0 means the plane is met behind it.
            for (int i = 0; i < 3; ++i) d[i] = pose[i] * d0 + pose[4 + i] * d1 - pose[8 + i];
            if (std::fabs(d[1]) < 1e-9f) continue;
            const float s = (y0 - o[1]) / d[1];
            if (s <= 0.f) continue;
            const float x = o[0] + s * d[0], z = o[2] + s * d[2];
            if (std::fabs(x) > 400.f || std::fabs(z) > 400.f) continue;
            // The shift by 1000 keeps the block indices positive before they become unsigned: x =
            // -400 gives floor(-33.3) + 1000 = 966.
            const unsigned ix = unsigned(int(std::floor(x / 12.f)) + 1000), iz = unsigned(int(std::floor(z / 12.f)) + 1000);
            unsigned hash = ix * 73856093u ^ iz * 19349663u ^ seed * 83492791u;
            hash ^= hash >> 13;
            hash *= 0x5bd1e995u;
            hash ^= hash >> 15;
            // The grey depends only on block and seed, so a block keeps its shade from any pose;
            // the range is 50 to 149, always brighter than the 35 around the floor.
            floor.at<unsigned char>(row, u) = static_cast<unsigned char>(50 + hash % 100);
        }
    }
    return floor;
}

}  // namespace

graphics::Image renderEdgeBox(const EdgeBox& box, const float* pose, const MobileCamera& camera, float blurSigma,
                              float noiseSigma, unsigned seed, int supersampling) {
    return renderEdgeBoxScene(box, pose, camera, false, blurSigma, noiseSigma, seed, supersampling);
}

graphics::Image renderEdgeBoxOnFloor(const EdgeBox& box, const float* pose, const MobileCamera& camera,
                                     float blurSigma, unsigned textureSeed) {
    return renderEdgeBoxScene(box, pose, camera, true, blurSigma, 0.f, textureSeed);
}

graphics::Image renderEdgeBoxScene(const EdgeBox& box, const float* pose, const MobileCamera& camera, bool floor,
                                   float blurSigma, float noiseSigma, unsigned seed, int supersampling) {
    const int w = int(camera.getWidth()), h = int(camera.getHeight());
    // Drawn supersampled without anti-aliasing, then averaged down.
    const int ss = supersampling > 0 ? supersampling : 1;
    cv::Mat big(h * ss, w * ss, CV_8UC1, cv::Scalar(35));
    // Nearest-neighbour enlargement makes each floor pixel a uniform ss x ss block, which the
    // averaging below returns unchanged where no face covers it. The floor has to come before the
    // faces, which paint over it.
    if (floor) cv::resize(renderFloor(box, pose, camera, seed), big, big.size(), 0, 0, cv::INTER_NEAREST);
    const float f = std::fabs(camera.getFx()), cx = camera.getCx(), cy = camera.getCy();
    float light[3] = {0.4f, 0.6f, 1.f};
    const float ll = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    for (float& v : light) v /= ll;
    for (int fi = 0; fi < 6; ++fi) {
        // The visible faces of a convex box never hide one another, so they need no depth sorting.
        if (!faceSeen(box, pose, fi)) continue;
        cv::Point pts[4];
        for (int k = 0; k < 4; ++k) {
            float p[3], c[3];
            box.corner(FACES[fi].c[k], p);
            transform(pose, p, c);
            // Every corner of a drawn face must lie in front of the camera (c[2] < 0), as there is
            // no clipping against it.
            const float u = cx + f * c[0] / -c[2];
            const float vUp = cy + f * c[1] / -c[2];
            const float row = float(h - 1) - vUp;
            // Pixel centres are at whole numbers, so the half-pixel shifts map a pixel to the
            // middle of its subpixels: u = 10 with ss = 4 gives 41.5, the centre of 40 to 43.
            const float X = (u + 0.5f) * float(ss) - 0.5f, Y = (row + 0.5f) * float(ss) - 0.5f;
            // Fixed point with 4 fractional bits, matching the shift of 4 passed to
            // fillConvexPoly; 41.5 becomes 664.
            pts[k] = cv::Point(int(std::lround(X * 16.f)), int(std::lround(Y * 16.f)));
        }
        float n[3];
        rotate(pose, FACES[fi].n, n);
        // Normal and light are both in camera coordinates, so the shading changes as the box
        // turns. At edgeBoxPose the front, right and top faces get greys of about 112, 167 and
        // 203, which leaves contrast at their shared edges.
        const float lambert = std::max(0.f, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
        cv::fillConvexPoly(big, pts, 4, cv::Scalar(70.0 + 170.0 * lambert), cv::LINE_8, 4);
    }
    cv::Mat img;
    cv::resize(big, img, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    if (blurSigma > 0.f) cv::GaussianBlur(img, img, cv::Size(0, 0), blurSigma);
    if (noiseSigma > 0.f) {
        // Noise follows the blur, so it stays independent from pixel to pixel, and the fresh
        // generator repeats it exactly for the same seed.
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(0.f, noiseSigma);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v = float(img.at<unsigned char>(y, x)) + noise(rng);
                img.at<unsigned char>(y, x) = static_cast<unsigned char>(std::min(255.f, std::max(0.f, v)));
            }
    }
    graphics::Image out(img.data, w, h, int32_t(img.step), common::ECF_GRAY8, 0);
    out.setOriginIsUpperLeft(true);
    return out;
}

void writeEdgeBoxLines(const EdgeBox& box, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "# trelvo 3D lines version 0.1\n";
    for (const BoxEdge& e : EDGE_BOX_EDGES) {
        float a[3], b[3];
        box.corner(e.a, a);
        box.corner(e.b, b);
        out << a[0] << ' ' << a[1] << ' ' << a[2] << ' ' << b[0] << ' ' << b[1] << ' ' << b[2] << '\n';
    }
}

void writeEdgeBoxObj(const EdgeBox& box, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 8; ++i) {
        float p[3];
        box.corner(i, p);
        out << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    for (const Face& f : FACES) {
        // OBJ indices start at 1. Both triangles share the diagonal from the first to the third
        // corner and keep the face's winding: 0, 4, 6, 2 becomes "f 1 5 7" and "f 1 7 3".
        out << "f " << f.c[0] + 1 << ' ' << f.c[1] + 1 << ' ' << f.c[2] + 1 << '\n';
        out << "f " << f.c[0] + 1 << ' ' << f.c[2] + 1 << ' ' << f.c[3] + 1 << '\n';
    }
}

// An edge borders two faces and one visible face is enough, so outline edges count as seen. edge
// must be 0 to 11; it is not checked.
bool edgeBoxEdgeSeen(const EdgeBox& box, const float* pose, int edge) {
    const BoxEdge& e = EDGE_BOX_EDGES[edge];
    for (int fi = 0; fi < 6; ++fi) {
        int hits = 0;
        for (int k = 0; k < 4; ++k) hits += (FACES[fi].c[k] == e.a || FACES[fi].c[k] == e.b) ? 1 : 0;
        if (hits == 2 && faceSeen(box, pose, fi)) return true;
    }
    return false;
}

double poseRotationErrorDegrees(const float* a, const float* b) {
    double trace = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) trace += double(a[4 * r + c]) * b[4 * r + c];
    // The summed products are the trace of a's transpose times b, which is 1 + 2 cos(angle): equal
    // rotations give 3 and 0 degrees, a quarter turn gives 1 and 90. Clamping keeps rounding from
    // pushing acos out of its domain and returning NaN.
    const double cosine = std::max(-1.0, std::min(1.0, (trace - 1.0) / 2.0));
    return std::acos(cosine) * 180.0 / M_PI;
}

// Distance between the translation columns (entries 3, 7 and 11), in the poses' own unit and
// regardless of rotation.
double poseTranslationError(const float* a, const float* b) {
    const double dx = a[3] - b[3], dy = a[7] - b[7], dz = a[11] - b[11];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace testsupport
}  // namespace trelvo
