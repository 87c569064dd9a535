#ifndef TRELVO_TRACKING_MARKERS_QUADEXTRACTOR_H
#define TRELVO_TRACKING_MARKERS_QUADEXTRACTOR_H

// Finds the four corners of a marker contour by recursive splitting, fits a
// line to each side and intersects neighbouring sides; optionally refits the
// sides on the grey image with sub-pixel edge positions.

#include "Common/Images/Image.h"
#include "Tracking/Markers/ContourTracer.h"

#include <vector>

namespace trelvo {
namespace graphics {

struct QuadPoint {
    float x;
    float y;
};

// Four corners, S <= 0 orientation (see extractQuads).
typedef std::vector<QuadPoint> Quad;

// A unit direction and a point on the line.
struct FittedLine {
    float dx;
    float dy;
    float px;
    float py;
};

// Principal axis of points first .. last - 1 (with last <= first: first .. end,
// then 0 .. last - 1).
FittedLine fitLine(const QuadPoint* points, int count, int first, int last);
// The same fit over contour points first .. last inclusive (wrapping when
// last < first), refitted twice with weights exp(-d) for points within 1 px
// of the line. Points all farther than 1 px keep the fit before.
FittedLine fitContourLine(const Contour& contour, int first, int last);
// Intersection of the lines through (p, p + direction); non-finite when parallel.
QuadPoint intersectLines(const FittedLine& a, const FittedLine& b);

class QuadExtractor {
public:
    // vertexThreshold: squared distance in pixels from a chord above which a
    // contour point becomes a vertex.
    explicit QuadExtractor(int vertexThreshold);

    // None or one quad. fitEdges intersects fitted side lines; otherwise the
    // corners are the four vertex points. Quads with a non-finite corner are dropped.
    std::vector<Quad> extractQuads(const Contour& contour, bool fitEdges);
    // Sub-pixel refit of the four sides on an ECF_GRAY8 image (rows counted as
    // sampleBilinear counts them); the input when any side or corner fails.
    Quad refineQuad(const Quad& quad, const const_Image& grey) const;

    void setEdgeRefinementMode(int mode) { edgeRefinementMode = mode; }
    int getEdgeRefinementMode() const { return edgeRefinementMode; }

private:
    bool splitAt(int first, int last, int* vertices, int& count) const;

    const Contour* contour;
    int vertexThreshold;
    int edgeRefinementMode;
};

}  // namespace graphics

namespace tracking {

// Index of the first value of largest magnitude; -1 for no values or all 0.
int findMaxAbsIndex(const float* values, int count);

}  // namespace tracking
}  // namespace trelvo

#endif
