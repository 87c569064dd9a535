/*
 * Builds one flat sheet image from several marker prints, then views it from chosen camera poses,
 * giving both the picture and the exact marker corners. The constructor fixes the mapping between
 * sheet pixels and millimetres (x0, y0, scale), which render inverts, so the two must change
 * together. Poses from lookAtSheet use a y-up camera looking along -z; projectCorners and render
 * both pass them through toOpenCv and use the same camera matrix, which keeps corner truth and
 * picture aligned. processSheetImage wraps a picture in a Frame for the code under test.
 */
#include "tests/support/OpenCvMarkerSheet.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "tests/support/OpenCvMarkerFrames.h"
#include "tests/support/OpenCvWarp.h"

namespace trelvo {
namespace testsupport {

namespace {

const double kPi = 3.14159265358979323846;
// A side of 240 is a multiple of 12, so each code cell of idMarkerPrint is exactly 20 pixels wide.
const int kPrintSide = 240, kPrintMargin = 40;

// Our camera looks along -z with y up; OpenCV's along +z with y down.
cv::Matx33d toOpenCv(const SheetPose& p, cv::Vec3d& t)
{
    // Multiplying from the left flips the camera's axes and leaves the sheet's alone. Two axes
    // change sign, so the determinant stays +1 and the result is still a rotation, as
    // cv::Rodrigues needs.
    const cv::Matx33d F(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const cv::Matx33d R(p.R);
    t = F * cv::Vec3d(p.t[0], p.t[1], p.t[2]);
    return F * R;
}

}  // namespace

SheetPose lookAtSheet(double cx, double cy, double distance, double tiltDeg, double azimuthDeg, double rollDeg)
{
    const double tilt = tiltDeg * kPi / 180.0, az = azimuthDeg * kPi / 180.0, roll = rollDeg * kPi / 180.0;
    const cv::Vec3d target(cx, cy, 0);
    // Unit vector from the target to the camera; tilt 0 gives (0, 0, 1), straight above the sheet.
    const cv::Vec3d back(std::sin(tilt) * std::cos(az), std::sin(tilt) * std::sin(az), std::cos(tilt));
    const cv::Vec3d centre = target + distance * back;
    // Camera axes in sheet coordinates: z points back from the target, x as
    // level as possible, then the roll about z.
    const cv::Vec3d z = back;
    // The cross product is (z[2], 0, -z[0]), so it has no component along the sheet's y. It
    // vanishes when the camera looks along that axis (tilt 90, azimuth 90), where the sheet's x
    // axis is taken instead.
    cv::Vec3d x0 = cv::Vec3d(0, 1, 0).cross(z);
    if (cv::norm(x0) < 1e-6)
        x0 = cv::Vec3d(1, 0, 0);
    x0 = cv::normalize(x0);
    // Beyond 90 degrees of tilt z[2] is negative and x would point left; the flip keeps it
    // pointing right.
    if (x0[0] < 0)
        x0 = -x0;
    const cv::Vec3d y0 = z.cross(x0);
    const cv::Vec3d x = std::cos(roll) * x0 + std::sin(roll) * y0;
    const cv::Vec3d y = z.cross(x);
    SheetPose p;
    // The camera axes become the rows of R, so R takes sheet coordinates to camera coordinates.
    for (int c = 0; c < 3; ++c) {
        p.R[c] = x[c];
        p.R[3 + c] = y[c];
        p.R[6 + c] = z[c];
    }
    // t = -R * centre puts the camera centre at the origin. The target then lands at (0, 0,
    // -distance), in front of a camera that looks along -z.
    for (int r = 0; r < 3; ++r)
        p.t[r] = -(p.R[3 * r] * centre[0] + p.R[3 * r + 1] * centre[1] + p.R[3 * r + 2] * centre[2]);
    return p;
}

math::FMatrix sheetPoseMatrix(const SheetPose& p)
{
    math::FMatrix m(4, 4);
    m.setDiagonal(1.f);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = static_cast<float>(p.R[3 * r + c]);
        m(r, 3) = static_cast<float>(p.t[r]);
    }
    return m;
}

void processSheetImage(const graphics::Image& image, const std::function<void(Frame*)>& step)
{
    // The frame lives only for this call, so step must not keep the pointer. The input stays
    // untouched because the origin flag is set on the clone, which is handed over by pointer and
    // not deleted here.
    Frame frame;
    graphics::Image* copy = new graphics::Image(image.clone());
    copy->setOriginIsUpperLeft(true);
    frame.setTrackingImage(copy);
    step(&frame);
    frame.release();
}

MarkerSheetScene::MarkerSheetScene(const std::string& backgroundFile, const std::vector<SheetMarker>& list,
                                   double sideMM, double focal)
    : markers(list), side(sideMM), f(focal)
{
    cv::Mat back = cv::imread(backgroundFile, cv::IMREAD_GRAYSCALE);
    // A missing picture or an empty marker list leaves the scene invalid, with no sheet to render.
    if (back.empty() || markers.empty())
        return;
    cv::Mat b;
    cv::resize(back, b, cv::Size(1280, 960), 0, 0, cv::INTER_AREA);
    background = matToImage(b);

    // Sheet extent: every print with its margin, plus a border.
    const double half = 0.5 * side * (kPrintSide + 2.0 * kPrintMargin) / kPrintSide * std::sqrt(2.0);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const SheetMarker& m : markers) {
        minX = std::min(minX, m.x - half);
        maxX = std::max(maxX, m.x + half);
        minY = std::min(minY, m.y - half);
        maxY = std::max(maxY, m.y + half);
    }
    scale = kPrintSide / side;  // sheet pixels per millimetre, as the prints
    // The sheet's top-left pixel is the smallest x and the largest y, since rows run down while y
    // runs up.
    x0 = minX;
    y0 = maxY;
    const int cols = static_cast<int>(std::ceil((maxX - minX) * scale)), rows = static_cast<int>(std::ceil((maxY - minY) * scale));
    // The same grey as the prints' paper, so the margins leave no visible edge on the sheet.
    cv::Mat canvas(rows, cols, CV_8UC1, cv::Scalar(230));
    for (const SheetMarker& m : markers) {
        const graphics::Image print = idMarkerPrint(m.id, kPrintSide, kPrintMargin);
        cv::Mat p = imageView(print).clone();
        // Print pixel -> sheet pixel: centre of the black square to the marker
        // centre, turned by turnDeg counter-clockwise as seen (y up on the sheet).
        const double c = (kPrintSide + 2.0 * kPrintMargin - 1) / 2.0;
        const double a = m.turnDeg * kPi / 180.0;
        const double u = (m.x - x0) * scale, v = (y0 - m.y) * scale;
        // Image rows go down, so a counter-clockwise turn on the sheet is
        // clockwise in pixel coordinates.
        const double ca = std::cos(a), sa = std::sin(a);
        // The translation sends print pixel (c, c) to (u, v). At 90 degrees a step right in the
        // print becomes (0, -1), a step up on the sheet, which is the counter-clockwise turn.
        cv::Matx23d A(ca, sa, u - ca * c - sa * c, -sa, ca, v + sa * c - ca * c);
        // The transparent border leaves pixels outside this print as they are, so markers drawn
        // earlier survive. Where prints overlap, the later one in the list wins.
        cv::warpAffine(p, canvas, cv::Mat(A), canvas.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    }
    sheet = matToImage(canvas);
    ok = true;
}

bool MarkerSheetScene::projectCorners(const SheetPose& pose, std::vector<float>& corners, double margin) const
{
    std::vector<cv::Point3d> model;
    for (const SheetMarker& m : markers) {
        const double a = m.turnDeg * kPi / 180.0, h = side / 2;
        // With y up this runs bottom-left, bottom-right, top-right, top-left, unlike MarkerFrame,
        // which starts at the top-left and goes the other way round.
        const double local[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (const auto& l : local)
            model.emplace_back(m.x + std::cos(a) * l[0] - std::sin(a) * l[1],
                               m.y + std::sin(a) * l[0] + std::cos(a) * l[1], 0.0);
    }
    cv::Vec3d t;
    const cv::Matx33d R = toOpenCv(pose, t);
    cv::Vec3d rvec;
    cv::Rodrigues(R, rvec);
    const cv::Matx33d K(f, 0, 319.5, 0, f, 239.5, 0, 0, 1);
    std::vector<cv::Point2d> image;
    cv::projectPoints(model, rvec, t, K, cv::noArray(), image);
    corners.clear();
    // One corner outside makes the result false, but the loop goes on, so corners is complete
    // either way.
    bool inside = true;
    for (const cv::Point2d& p : image) {
        corners.push_back(static_cast<float>(p.x));
        corners.push_back(static_cast<float>(p.y));
        inside = inside && p.x > margin && p.y > margin && p.x < 640 - margin && p.y < 480 - margin;
    }
    return inside;
}

bool MarkerSheetScene::markerInView(const SheetPose& pose, size_t marker, double margin) const
{
    std::vector<float> corners;
    // The return value covers the whole list, so it is ignored and only this marker's eight floats
    // are tested: marker 2 owns entries 16 to 23. The index must be below the number of markers.
    projectCorners(pose, corners, margin);
    for (size_t k = 8 * marker; k < 8 * marker + 8; k += 2)
        if (corners[k] <= margin || corners[k + 1] <= margin || corners[k] >= 640 - margin ||
            corners[k + 1] >= 480 - margin)
            return false;
    return true;
}

graphics::Image MarkerSheetScene::render(const SheetPose& pose, float blurSigma, float noiseSigma,
                                         uint32_t seed) const
{
    // Sheet pixel -> sheet point (z = 0) -> OpenCV camera -> frame pixel.
    cv::Vec3d t;
    // Needs a valid scene, because only a completed constructor fills sheet and background.
    const cv::Matx33d R = toOpenCv(pose, t);
    const cv::Matx33d K(f, 0, 319.5, 0, f, 239.5, 0, 0, 1);
    // Sheet points have z = 0, so the third column of R drops out and a 3 x 3 homography is
    // enough.
    const cv::Matx33d P(R(0, 0), R(0, 1), t[0], R(1, 0), R(1, 1), t[1], R(2, 0), R(2, 1), t[2]);
    const cv::Matx33d A(1.0 / scale, 0, x0, 0, -1.0 / scale, y0, 0, 0, 1);
    cv::Matx33d H = K * P * A;
    H *= 1.0 / H(2, 2);
    double h[9];
    for (int i = 0; i < 9; ++i)
        h[i] = H.val[i];
    // Face-on width of the sheet at the depth of its origin, used to choose the reduced copy. With
    // f = 800, 800 sheet pixels at 4 per mm and a depth of 500 mm it is 320.
    const double widthPx = f * sheet.getWidth() / scale / std::fabs(t[2]);
    return warpOntoBackground(sheet, h, background, widthPx, blurSigma, 1.f, noiseSigma, seed);
}

}  // namespace testsupport
}  // namespace trelvo
