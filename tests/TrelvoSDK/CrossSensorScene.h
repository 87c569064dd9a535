#ifndef TRELVO_TESTS_TRELVOSDK_CROSSSENSORSCENE_H
#define TRELVO_TESTS_TRELVOSDK_CROSSSENSORSCENE_H

// Frames made with OpenCV, independently of the trackers: a board carrying a
// photo (the poster), an ID marker print and a picture marker print moves
// along a known path in front
// of a pinhole camera, and every frame is OpenCV's warpPerspective of the
// board picture (2 x supersampled, then area-averaged) over a textured
// background, with a little noise.
//
// The tracking frame: millimetres, right-handed, the camera looks along -z
// with x to the right and y up in the picture; a target's frame has its origin
// at the target's centre, x to the right and y towards the top of its print,
// z out of its face. Image points of the camera model count rows from the
// bottom of the picture; the frames are stored top row first.

#ifdef TRELVO_TESTS_WITH_OPENCV

#include <opencv2/core.hpp>

#include <array>
#include <string>

namespace trelvo {
namespace crosssensor {

struct Pose {
    double R[9];  // row-major, target -> camera
    double t[3];  // millimetres
};

struct Target {
    double centerX, centerY;  // on the board, millimetres
    double width, height;     // millimetres
};

class Scene {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr double kFocal = 600.0;
    static constexpr double kCx = 324.0;
    static constexpr double kCy = 239.5;  // rows from the bottom
    static constexpr int kMarkerId = 7;

    // photo: any picture OpenCV reads; empty or unreadable: a picture drawn here.
    explicit Scene(const std::string& photo);

    bool usesPhoto() const { return photoUsed; }
    // The poster's picture as the reference image (grey, top row first).
    const cv::Mat& poster() const { return posterPicture; }
    const Target& posterTarget() const { return posterSpot; }
    const Target& markerTarget() const { return markerSpot; }
    // A picture marker below the ID marker, and its picture (grey, top row first).
    const Target& pictureTarget() const { return pictureSpot; }
    const cv::Mat& pictureMarkerPicture() const { return markerPicture; }

    // Board pose of frame k of n (a smooth path: distance 480 to 720 mm,
    // tilts up to about 25 degrees, a roll of up to 20 degrees; from 55 % to
    // 73 % of the path the board slides out of the view to the right, stays
    // away and comes back).
    Pose boardPose(int k, int n) const;
    // Lighting of frame k of n: from 30 % to 45 % of the path the scene is at half brightness.
    static double gain(int k, int n) { return k >= 3 * n / 10 && k < 45 * n / 100 ? 0.5 : 1.0; }
    // A target's pose on that board.
    static Pose targetPose(const Pose& board, const Target& target);
    // 8-bit grey frame, top row first.
    cv::Mat render(const Pose& board, unsigned noiseSeed, double gain = 1.0) const;

    // Camera-model image point (x, row from the bottom) of a point in a target's frame.
    static cv::Point2d project(const Pose& pose, double x, double y, double z = 0.0);
    // The same point with its row counted from the top.
    static cv::Point2d projectTopDown(const Pose& pose, double x, double y, double z = 0.0);

private:
    cv::Mat board;  // grey board picture, top row first
    cv::Mat background;
    cv::Mat posterPicture;
    Target posterSpot;
    Target markerSpot;
    Target pictureSpot;
    cv::Mat markerPicture;
    bool photoUsed;
};

// Angle in degrees between two rotations.
double rotationErrorDegrees(const double* a, const double* b);

}  // namespace crosssensor
}  // namespace trelvo

#endif
#endif
