#ifndef TRELVO_TRACKING_MARKERS_CONTOURTRACER_H
#define TRELVO_TRACKING_MARKERS_CONTOURTRACER_H

// Walks the boundary pixels of a boundary image (0 and 255) into contours.
// Visited pixels are overwritten with a one-byte label instead of keeping a
// separate visited map.

#include "Common/Images/Image.h"

#include <memory>
#include <vector>

namespace trelvo {
namespace graphics {

struct ContourPoint {
    int x;
    int y;
};

// Boundary pixels in tracing order.
class Contour {
public:
    int size() const { return static_cast<int>(points.size()); }
    void addPoint(int x, int y) { points.push_back({x, y}); }
    const ContourPoint& operator[](int i) const { return points[static_cast<size_t>(i)]; }
    // False when empty; true when the first and last point are at most maxGap apart.
    bool isClosed(float maxGap) const;

    std::vector<ContourPoint> points;
};

class ContourTracer {
public:
    // Contours shorter than this are dropped.
    static const int MIN_CONTOUR_POINTS = 36;

    // Forgets the contours (their storage is kept for the next trace).
    void reset();
    // Appends the contours of the image; the image is overwritten with labels.
    void trace(Image& boundaryImage);
    int count() const { return static_cast<int>(used); }
    const Contour& contour(int i) const { return *contours[static_cast<size_t>(i)]; }

private:
    // The first `used` entries are this trace's contours.
    std::vector<std::unique_ptr<Contour>> contours;
    size_t used = 0;
    std::vector<ContourPoint> points;  // the contour being followed
};

}  // namespace graphics
}  // namespace trelvo

#endif
