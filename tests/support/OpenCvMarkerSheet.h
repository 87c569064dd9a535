#ifndef TRELVO_TESTS_SUPPORT_OPENCVMARKERSHEET_H
#define TRELVO_TESTS_SUPPORT_OPENCVMARKERSHEET_H

// Camera frames of a flat sheet carrying several ID markers at known places,
// made with OpenCV alone: the prints are placed on the sheet by warpAffine,
// the sheet is warped by warpPerspective onto a background photo under a
// known camera pose, and corner truth comes from cv::projectPoints. Only
// built where OpenCV is installed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Common/Types/Frame.h"

namespace trelvo {
namespace testsupport {

struct SheetMarker {
    int id;
    double x, y;       // centre on the sheet (mm), sheet frame: x right, y up
    double turnDeg;    // turn about the sheet normal
};

// A camera pose in our convention (looks along -z, y up): sheet -> camera,
// R row-major and t in millimetres.
struct SheetPose {
    double R[9];
    double t[3];
};

// A camera at distance mm from the sheet point (cx, cy, 0), tilted by tiltDeg
// from the normal towards azimuth azimuthDeg, rolled by rollDeg about its axis.
SheetPose lookAtSheet(double cx, double cy, double distance, double tiltDeg, double azimuthDeg, double rollDeg);

// The pose as a 4 x 4 [R t; 0 0 0 1].
math::FMatrix sheetPoseMatrix(const SheetPose& pose);

// Runs step on a frame whose tracking image is a copy of the rendered picture.
void processSheetImage(const graphics::Image& image, const std::function<void(Frame*)>& step);

class MarkerSheetScene {
public:
    // Markers of sideMM; a 640 x 480 camera with focal length focal and
    // principal point (319.5, 239.5).
    MarkerSheetScene(const std::string& backgroundFile, const std::vector<SheetMarker>& markers, double sideMM,
                     double focal);
    bool valid() const { return ok; }

    // Outer corners of every marker in the frame (cv::projectPoints), 8 floats
    // per marker; false when a corner falls outside the frame minus margin.
    bool projectCorners(const SheetPose& pose, std::vector<float>& corners, double margin) const;
    // Of a single marker (index into the list); false when outside.
    bool markerInView(const SheetPose& pose, size_t marker, double margin) const;
    graphics::Image render(const SheetPose& pose, float blurSigma, float noiseSigma, uint32_t seed) const;

private:
    bool ok = false;
    graphics::Image background;
    graphics::Image sheet;
    std::vector<SheetMarker> markers;
    double side, f;
    double x0 = 0, y0 = 0, scale = 1;  // sheet pixel (col, row) -> (x0 + col / s, y0 - row / s)
};

}  // namespace testsupport
}  // namespace trelvo

#endif
