#include "CrossSensorScene.h"

#ifdef TRELVO_TESTS_WITH_OPENCV

#include "tests/support/MarkerCodes.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace crosssensor {

namespace {

const double kPi = 3.14159265358979323846;
// Board picture resolution and extent (millimetres on the board).
const double kPixelsPerMM = 2.0;
const double kBoardLeft = -170.0, kBoardRight = 160.0, kBoardBottom = -150.0, kBoardTop = 100.0;
// The whitening mask of ID marker prints (bit k = cell k = 6 row + column, 1 dark).
const uint64_t kIdMask = 0xbf01af9f1ULL;

void multiply(const double* a, const double* b, double* out)
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::copy(r, r + 9, out);
}

// A picture with structure at several scales, for machines without the photo.
cv::Mat drawnPicture(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC1, cv::Scalar(200));
    cv::RNG rng(12345);
    for (int i = 0; i < 160; ++i) {
        const cv::Point c(rng.uniform(0, width), rng.uniform(0, height));
        const int r = rng.uniform(4, width / 8);
        const int shade = rng.uniform(0, 256);
        switch (i % 3) {
        case 0:
            cv::circle(picture, c, r, cv::Scalar(shade), cv::FILLED, cv::LINE_AA);
            break;
        case 1:
            cv::rectangle(picture, c, c + cv::Point(r, r / 2 + 3), cv::Scalar(shade), cv::FILLED, cv::LINE_AA);
            break;
        default:
            cv::line(picture, c, c + cv::Point(rng.uniform(-r, r), rng.uniform(-r, r)), cv::Scalar(shade),
                     rng.uniform(1, 5), cv::LINE_AA);
        }
    }
    cv::putText(picture, "Trelvo 38", cv::Point(width / 10, height / 2), cv::FONT_HERSHEY_SIMPLEX, width / 160.0,
                cv::Scalar(20), std::max(2, width / 120), cv::LINE_AA);
    return picture;
}

// The print of an ID marker, side = 12 modules: a black frame two modules
// wide, a white ring one module wide, 6 x 6 code cells. Read row by row from
// the top-left corner the cells give the word from bit 35 down to bit 0 (bit k
// in row 5 - k / 6 from the top, column 5 - k % 6 from the left): so printed,
// the marker's x axis points right and its y axis up.
cv::Mat idMarkerPrint(int id, int module)
{
    const uint64_t cells = testsupport::idMarkerCells(id, kIdMask);
    cv::Mat print(12 * module, 12 * module, CV_8UC1, cv::Scalar(20));
    cv::rectangle(print, cv::Rect(2 * module, 2 * module, 8 * module, 8 * module), cv::Scalar(235), cv::FILLED);
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 6; ++column) {
            const bool dark = (cells >> (35 - (6 * row + column))) & 1u;
            cv::rectangle(print, cv::Rect((3 + column) * module, (3 + row) * module, module, module),
                          cv::Scalar(dark ? 20 : 235), cv::FILLED);
        }
    return print;
}

// Board millimetres -> board picture pixel (x, row from the top).
cv::Point2d toBoardPixel(double x, double y)
{
    return cv::Point2d((x - kBoardLeft) * kPixelsPerMM - 0.5, (kBoardTop - y) * kPixelsPerMM - 0.5);
}

// A picture marker's print, side = 12 modules: the black frame two modules
// wide, the white ring one module wide, the picture in the middle six, its top
// row at the top.
cv::Mat pictureMarkerPrint(const cv::Mat& picture, int module)
{
    cv::Mat print(12 * module, 12 * module, CV_8UC1, cv::Scalar(20));
    cv::rectangle(print, cv::Rect(2 * module, 2 * module, 8 * module, 8 * module), cv::Scalar(235), cv::FILLED);
    cv::Mat inside;
    cv::resize(picture, inside, cv::Size(6 * module, 6 * module), 0, 0, cv::INTER_AREA);
    inside.copyTo(print(cv::Rect(3 * module, 3 * module, 6 * module, 6 * module)));
    return print;
}

}  // namespace

Scene::Scene(const std::string& photo) : photoUsed(false)
{
    // OpenCV's own worker threads stay out of the test processes.
    cv::setNumThreads(0);
    posterSpot = {-60.0, 0.0, 200.0, 160.0};
    markerSpot = {105.0, 0.0, 84.0, 84.0};
    pictureSpot = {105.0, -95.0, 84.0, 84.0};

    const int bw = static_cast<int>((kBoardRight - kBoardLeft) * kPixelsPerMM);
    const int bh = static_cast<int>((kBoardTop - kBoardBottom) * kPixelsPerMM);
    board = cv::Mat(bh, bw, CV_8UC1, cv::Scalar(235));

    cv::Mat picture;
    if (!photo.empty())
        picture = cv::imread(photo, cv::IMREAD_GRAYSCALE);
    photoUsed = !picture.empty();
    if (!photoUsed)
        picture = drawnPicture(800, 640);
    const int pw = static_cast<int>(posterSpot.width * kPixelsPerMM);
    const int ph = static_cast<int>(posterSpot.height * kPixelsPerMM);
    cv::Mat onBoard;
    cv::resize(picture, onBoard, cv::Size(pw, ph), 0, 0, cv::INTER_AREA);
    const cv::Point2d p0 = toBoardPixel(posterSpot.centerX - posterSpot.width / 2, posterSpot.centerY + posterSpot.height / 2);
    onBoard.copyTo(board(cv::Rect(static_cast<int>(p0.x + 0.5), static_cast<int>(p0.y + 0.5), pw, ph)));
    // The reference image a user would give: the picture at a modest size.
    cv::resize(picture, posterPicture, cv::Size(320, 256), 0, 0, cv::INTER_AREA);

    const int module = static_cast<int>(markerSpot.width * kPixelsPerMM / 12.0);
    const cv::Mat print = idMarkerPrint(kMarkerId, module);
    const cv::Point2d m0 = toBoardPixel(markerSpot.centerX - markerSpot.width / 2, markerSpot.centerY + markerSpot.height / 2);
    print.copyTo(board(cv::Rect(static_cast<int>(m0.x + 0.5), static_cast<int>(m0.y + 0.5), print.cols, print.rows)));

    // The picture marker's picture: letters and shapes that differ in all four turns.
    markerPicture = cv::Mat(96, 96, CV_8UC1, cv::Scalar(230));
    cv::putText(markerPicture, "T", cv::Point(8, 60), cv::FONT_HERSHEY_DUPLEX, 2.0, cv::Scalar(20), 5, cv::LINE_AA);
    cv::circle(markerPicture, cv::Point(70, 24), 14, cv::Scalar(60), cv::FILLED, cv::LINE_AA);
    cv::rectangle(markerPicture, cv::Rect(56, 64, 30, 22), cv::Scalar(120), cv::FILLED);
    const cv::Mat picturePrint = pictureMarkerPrint(markerPicture, module);
    const cv::Point2d q0 = toBoardPixel(pictureSpot.centerX - pictureSpot.width / 2, pictureSpot.centerY + pictureSpot.height / 2);
    picturePrint.copyTo(
        board(cv::Rect(static_cast<int>(q0.x + 0.5), static_cast<int>(q0.y + 0.5), picturePrint.cols, picturePrint.rows)));

    // A soft, low-contrast background texture.
    cv::Mat noise(2 * kHeight, 2 * kWidth, CV_8UC1);
    cv::RNG rng(99);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, background, cv::Size(0, 0), 6.0);
    cv::normalize(background, background, 70, 150, cv::NORM_MINMAX);
}

Pose Scene::boardPose(int k, int n) const
{
    const double s = static_cast<double>(k) / std::max(1, n - 1);
    const double roll = 20.0 * std::sin(2 * kPi * s) * kPi / 180.0;
    const double tiltX = 25.0 * std::sin(2 * kPi * 1.3 * s + 0.4) * kPi / 180.0;
    const double tiltY = 22.0 * std::sin(2 * kPi * 0.9 * s + 1.1) * kPi / 180.0;
    const double rz[9] = {std::cos(roll), -std::sin(roll), 0, std::sin(roll), std::cos(roll), 0, 0, 0, 1};
    const double rx[9] = {1, 0, 0, 0, std::cos(tiltX), -std::sin(tiltX), 0, std::sin(tiltX), std::cos(tiltX)};
    const double ry[9] = {std::cos(tiltY), 0, std::sin(tiltY), 0, 1, 0, -std::sin(tiltY), 0, std::cos(tiltY)};
    Pose p;
    multiply(rx, rz, p.R);
    multiply(ry, p.R, p.R);
    p.t[0] = 25.0 * std::sin(2 * kPi * 0.7 * s);
    // The board slides out to the right, stays away and comes back.
    if (s > 0.55 && s < 0.73) {
        const double away = s < 0.62 ? (s - 0.55) / 0.07 : s < 0.66 ? 1.0 : (0.73 - s) / 0.07;
        p.t[0] += 540.0 * away;
    }
    p.t[1] = -40.0 + 30.0 * std::sin(2 * kPi * 1.1 * s + 0.3);
    p.t[2] = -(600.0 + 120.0 * std::sin(2 * kPi * 0.8 * s + 0.6));
    return p;
}

Pose Scene::targetPose(const Pose& board, const Target& target)
{
    Pose p = board;
    for (int i = 0; i < 3; ++i)
        p.t[i] += board.R[3 * i] * target.centerX + board.R[3 * i + 1] * target.centerY;
    return p;
}

cv::Point2d Scene::project(const Pose& pose, double x, double y, double z)
{
    double c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = pose.R[3 * i] * x + pose.R[3 * i + 1] * y + pose.R[3 * i + 2] * z + pose.t[i];
    return cv::Point2d(kCx + kFocal * c[0] / -c[2], kCy + kFocal * c[1] / -c[2]);
}

cv::Point2d Scene::projectTopDown(const Pose& pose, double x, double y, double z)
{
    const cv::Point2d p = project(pose, x, y, z);
    return cv::Point2d(p.x, kHeight - 1 - p.y);
}

cv::Mat Scene::render(const Pose& pose, unsigned noiseSeed, double gain) const
{
    // Board picture pixel -> board millimetres (z = 0).
    const cv::Matx33d A(1.0 / kPixelsPerMM, 0, kBoardLeft + 0.5 / kPixelsPerMM, 0, -1.0 / kPixelsPerMM,
                        kBoardTop - 0.5 / kPixelsPerMM, 0, 0, 1);
    const cv::Matx33d M(pose.R[0], pose.R[1], pose.t[0], pose.R[3], pose.R[4], pose.t[1], pose.R[6], pose.R[7],
                        pose.t[2]);
    // Camera point -> twice-size pixel (x, row from the bottom), homogeneous.
    const double f2 = 2 * kFocal, cx2 = 2 * kCx + 0.5, cy2 = 2 * kCy + 0.5;
    const cv::Matx33d K(f2, 0, -cx2, 0, f2, -cy2, 0, 0, -1);
    // Rows from the bottom -> rows from the top of the twice-size frame.
    const cv::Matx33d F(1, 0, 0, 0, -1, 2 * kHeight - 1, 0, 0, 1);
    const cv::Matx33d G = F * K * M * A;
    cv::Mat big = background.clone();
    cv::warpPerspective(board, big, cv::Mat(G), big.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    cv::Mat frame;
    cv::resize(big, frame, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_AREA);
    cv::Mat noise(frame.size(), CV_16SC1);
    cv::RNG rng(noiseSeed);
    rng.fill(noise, cv::RNG::NORMAL, 0, 2.0);
    cv::Mat sum;
    frame.convertTo(sum, CV_16SC1, gain);
    sum += noise;
    sum.convertTo(frame, CV_8UC1);
    return frame;
}

double rotationErrorDegrees(const double* a, const double* b)
{
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += a[3 * k + i] * b[3 * k + i];
    const double c = std::max(-1.0, std::min(1.0, (trace - 1.0) / 2.0));
    return std::acos(c) * 180.0 / kPi;
}

}  // namespace crosssensor
}  // namespace trelvo

#endif
