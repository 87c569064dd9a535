/*
 * Draws frames by painting planes over each other in a float image: first the tiled ground, then
 * an optional print on it, then the box faces turned towards the camera, with blur, noise and
 * rounding to 8 bits last. The constructor loads the photos once and render() reuses them for any
 * pose. Each plane goes through planeHomography(), which joins pose, plane and texture size into
 * one matrix for cv::warpPerspective. Poses are row-major 4 x 4 world-to-camera matrices, as
 * lookAtPose() writes them. Without the photos, render() returns an empty image, so callers should
 * test ok() first.
 */
#include "tests/support/PhotoBoxScene.h"

#include <cmath>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>

namespace trelvo {
namespace testsupport {

namespace {

// Faces as corner indices (EdgeBox numbering), counter-clockwise seen from
// outside, with their outward normals.
struct Face {
    // The order matters beyond the outline: render() puts the texture origin at c[0], runs its
    // columns towards c[1] and its rows towards c[3]. c[2] only enters the face centre.
    int c[4];
    double n[3];
};
const Face FACES[6] = {
    {{0, 4, 6, 2}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}},  {{0, 1, 5, 4}, {0, -1, 0}},
    {{2, 6, 7, 3}, {0, 1, 0}},  {{0, 2, 3, 1}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}},
};

// Only building.jpg is probed, so a folder counts as found even if the photos asked for are
// absent; the constructor checks those by loading them. An empty result means no folder matched.
std::string sampleDirectory() {
    const char* candidates[] = {"/usr/share/doc/opencv-doc/examples/data", "/usr/share/opencv4/samples/data"};
    for (const char* dir : candidates) {
        struct stat st;
        if (::stat((std::string(dir) + "/building.jpg").c_str(), &st) == 0) return dir;
    }
    return std::string();
}

const int WIDTH = 640, HEIGHT = 480;
const double FOCAL = 600.0, CX = 319.5, CY = 239.5;

cv::Matx33d rotationOf(const float* pose) {
    cv::Matx33d R;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R(r, c) = pose[4 * r + c];
    return R;
}

cv::Vec3d translationOf(const float* pose) { return cv::Vec3d(pose[3], pose[7], pose[11]); }

// Camera point to homogeneous pixel (column, row from the top): the camera
// looks along -z with y up.
const cv::Matx33d PIXELS(FOCAL, 0, -CX, 0, -FOCAL, -(HEIGHT - 1 - CY), 0, 0, -1);

// The homography from texture pixels (texW x texH, centres at integers) to
// image pixels for the plane point origin + a * e1 + b * e2, a and b in [0, 1]
// across the texture.
cv::Matx33d planeHomography(const float* pose, const cv::Vec3d& origin, const cv::Vec3d& e1, const cv::Vec3d& e2,
                            int texW, int texH) {
    // A plane point is c0 + a * c1 + b * c2 in camera coordinates, so these three vectors as
    // columns of M take (a, b, 1) straight to the camera frame. The edges are only rotated, as
    // they are directions; the origin also gets the translation.
    const cv::Matx33d R = rotationOf(pose);
    const cv::Vec3d c0 = R * origin + translationOf(pose), c1 = R * e1, c2 = R * e2;
    cv::Matx33d M;
    for (int r = 0; r < 3; ++r) {
        M(r, 0) = c1[r];
        M(r, 1) = c2[r];
        M(r, 2) = c0[r];
    }
    // Shifts by half a texel so that integer coordinates are texel centres: with texW = 400,
    // column 0 gives a = 0.5 / 400 = 0.00125 and column 399 gives 0.99875.
    const cv::Matx33d S(1.0 / texW, 0, 0.5 / texW, 0, 1.0 / texH, 0.5 / texH, 0, 0, 1);
    return PIXELS * M * S;
}

}  // namespace

// Held through a shared_ptr, so copies of a scene share these images: setting a print on one copy
// changes the print image of the others, while its centre and size stay separate in each copy.
struct PhotoBoxScene::Mats {
    cv::Mat ground;  // CV_32F
    cv::Mat face;    // CV_32F
    cv::Mat ones;    // CV_32F, the face's coverage
    cv::Mat print;   // CV_32F, empty without a ground print
    cv::Mat printOnes;
};

PhotoBoxScene::PhotoBoxScene(const std::string& groundPhoto, const std::string& facePhoto, float groundTileMM)
    : tile(groundTileMM), mats(std::make_shared<Mats>()) {
    // The size is set before any early return, so box() is usable even when the photos are
    // missing.
    theBox.size[0] = 200.f;
    theBox.size[1] = 150.f;
    theBox.size[2] = 100.f;
    const std::string dir = sampleDirectory();
    if (dir.empty()) return;
    cv::Mat g = cv::imread(dir + "/" + groundPhoto, cv::IMREAD_GRAYSCALE);
    cv::Mat f = cv::imread(dir + "/" + facePhoto, cv::IMREAD_GRAYSCALE);
    if (g.empty() || f.empty()) return;
    g.convertTo(mats->ground, CV_32F);
    cv::Mat fs;
    cv::resize(f, fs, cv::Size(400, 300), 0, 0, cv::INTER_AREA);
    // A print of moderate contrast around mid grey.
    fs.convertTo(mats->face, CV_32F, 0.4, 0.6 * 128.0);
    // Must match the size of the face image, because both are warped with the same homography and
    // combined pixel by pixel.
    mats->ones = cv::Mat(mats->face.size(), CV_32F, cv::Scalar(1.0));
    valid = true;
}

void PhotoBoxScene::setGroundPrint(const graphics::Image& print, float centreX, float centreZ, float sizeMM) {
    // The view only wraps the caller's pixels, with their stride; convertTo() below makes the
    // scene's own float copy, so the print need not outlive this call.
    const cv::Mat view(int(print.getHeight()), int(print.getWidth()), CV_8UC1, const_cast<uint8_t*>(print.getData()),
                       size_t(print.getStride()));
    view.convertTo(mats->print, CV_32F);
    mats->printOnes = cv::Mat(mats->print.size(), CV_32F, cv::Scalar(1.0));
    printCentre[0] = centreX;
    printCentre[1] = centreZ;
    // Used for both sides in render(), so a print that is not square is stretched to a square.
    // Zero or less turns the print off.
    printSize = sizeMM;
}

MobileCamera PhotoBoxScene::camera() const {
    return MobileCamera(float(FOCAL), float(FOCAL), float(CX), float(CY), WIDTH, HEIGHT);
}

void PhotoBoxScene::lookAtPose(float azimuthDegrees, float elevationDegrees, float distance, const float* target,
                               float* pose) {
    const double az = azimuthDegrees * M_PI / 180.0, el = elevationDegrees * M_PI / 180.0;
    const cv::Vec3d t(target[0], target[1], target[2]);
    // Unit vector from the target to the camera. Azimuth 0 and elevation 0 give (0, 0, 1): the
    // camera sits on the +z side and its axes match the world's.
    const cv::Vec3d back(std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az));
    const cv::Vec3d position = t + double(distance) * back;
    const cv::Vec3d z = cv::normalize(back);
    // Built from world up, which keeps the image level. At an elevation of 90 or -90 degrees up
    // and back are parallel and the product has no usable direction, so keep away from those
    // angles.
    const cv::Vec3d x = cv::normalize(cv::Vec3d(0, 1, 0).cross(z));
    const cv::Vec3d y = z.cross(x);
    std::memset(pose, 0, 16 * sizeof(float));
    const cv::Vec3d axes[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) pose[4 * r + c] = float(axes[r][c]);
        // The translation is -R * position, one row at a time, which puts the camera centre at the
        // camera frame's origin.
        pose[4 * r + 3] = float(-axes[r].dot(position));
    }
    pose[15] = 1.f;
}

void PhotoBoxScene::orbitPose(int k, int n, float* pose, float startDegrees, float sweepDegrees, float distance,
                              float elevationDegrees) const {
    const float target[3] = {0.f, 0.f, 0.f};
    // Both ends of the sweep are included: start 20, sweep 120 and n = 5 give 20, 50, 80, 110 and
    // 140 degrees. With n = 1 the divisor is 1, which avoids a division by zero.
    const float azimuth = startDegrees + sweepDegrees * float(k) / float(n > 1 ? n - 1 : 1);
    lookAtPose(azimuth, elevationDegrees, distance, target, pose);
}

graphics::Image PhotoBoxScene::render(const float* pose, float blurSigma, float noiseSigma, unsigned seed) const {
    cv::Mat img(HEIGHT, WIDTH, CV_32F, cv::Scalar(0));
    if (!valid) return graphics::Image();
    const cv::Size size(WIDTH, HEIGHT);
    // The ground plane below the box, the photo tiled (mirrored) over it.
    {
        const cv::Mat& g = mats->ground;
        const double y0 = -0.5 * theBox.size[1];
        // The tile's depth follows the photo's aspect ratio: a 1200 mm tile of a 4:3 photo is 900
        // mm deep.
        const double s = tile, sv = tile * double(g.rows) / double(g.cols);
        const cv::Matx33d H = planeHomography(pose, cv::Vec3d(-0.5 * s, y0, -0.5 * sv), cv::Vec3d(s, 0, 0),
                                              cv::Vec3d(0, 0, sv), g.cols, g.rows);
        cv::warpPerspective(g, img, cv::Mat(H), size, cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
    }
    if (!mats->print.empty() && printSize > 0.f) {
        const double s = printSize, y0 = -0.5 * theBox.size[1];
        const cv::Matx33d H =
            planeHomography(pose, cv::Vec3d(printCentre[0] - 0.5 * s, y0, printCentre[1] - 0.5 * s), cv::Vec3d(s, 0, 0),
                            cv::Vec3d(0, 0, s), mats->print.cols, mats->print.rows);
        cv::Mat warped, coverage;
        cv::warpPerspective(mats->print, warped, cv::Mat(H), size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        // Warping an image of ones with the same matrix yields the print's share of each pixel. At
        // an outline pixel with coverage 0.3, the sum below keeps 0.7 of the ground and adds a
        // print value already scaled by 0.3.
        cv::warpPerspective(mats->printOnes, coverage, cv::Mat(H), size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        img = img.mul(1.0 - coverage) + warped;
    }
    // The visible faces, shaded by a light fixed to the box.
    const cv::Matx33d R = rotationOf(pose);
    const cv::Vec3d t = translationOf(pose);
    cv::Vec3d light(0.4, 0.6, 1.0);
    light = cv::normalize(light);
    for (const Face& face : FACES) {
        cv::Vec3d corners[4];
        cv::Vec3d centre(0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            float p[3];
            theBox.corner(face.c[k], p);
            corners[k] = cv::Vec3d(p[0], p[1], p[2]);
            centre += 0.25 * corners[k];
        }
        const cv::Vec3d n(face.n[0], face.n[1], face.n[2]);
        const cv::Vec3d camCentre = R * centre + t, camNormal = R * n;
        // The camera is the origin here, so camCentre is also the viewing direction; a face is
        // seen only if its normal points against it. Edge-on faces (zero) are dropped too, as
        // their homography cannot be inverted. The box is convex, so the faces left do not hide
        // each other and need no depth sorting.
        if (camCentre.dot(camNormal) >= 0.0) continue;
        // Uses the normal in box coordinates, so a face keeps its brightness from every pose:
        // about 0.90 for +z, 0.72 for +y, 0.63 for +x and 0.45 for the three turned from the
        // light.
        const double shade = 0.45 + 0.55 * std::max(0.0, n.dot(light));
        const cv::Matx33d H =
            planeHomography(pose, corners[0], corners[1] - corners[0], corners[3] - corners[0], mats->face.cols,
                            mats->face.rows);
        cv::Mat warped, coverage;
        cv::warpPerspective(mats->face, warped, cv::Mat(H), size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        cv::warpPerspective(mats->ones, coverage, cv::Mat(H), size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        // img = img * (1 - m) + shade * face (the warped face is already
        // weighted by its coverage at the outline).
        img = img.mul(1.0 - coverage) + shade * warped;
    }
    // Blur comes before noise; the other way round it would smooth the noise and lower its sigma.
    // The zero size lets OpenCV derive the kernel from sigma.
    if (blurSigma > 0.f) cv::GaussianBlur(img, img, cv::Size(0, 0), blurSigma);
    if (noiseSigma > 0.f) {
        cv::Mat noise(img.size(), CV_32F);
        // The product wraps as unsigned arithmetic, so any seed is valid, and the same seed
        // repeats the same noise.
        cv::RNG rng(seed * 2654435761u + 7u);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, double(noiseSigma));
        img += noise;
    }
    cv::Mat out;
    // Rounds and saturates, so noise that pushes a pixel below 0 or above 255 does not wrap
    // around.
    img.convertTo(out, CV_8U);
    graphics::Image image(out.data, WIDTH, HEIGHT, int32_t(out.step), common::ECF_GRAY8, 0);
    image.setOriginIsUpperLeft(true);
    return image;
}

void writePhotoBoxFiles(const PhotoBoxScene& scene, const std::string& linesPath, const std::string& objPath) {
    writeEdgeBoxLines(scene.box(), linesPath);
    writeEdgeBoxObj(scene.box(), objPath);
}

}  // namespace testsupport
}  // namespace trelvo
