#ifndef TRELVO_TRACKING_CODES_TEXTREGIONFINDER_H
#define TRELVO_TRACKING_CODES_TEXTREGIONFINDER_H

// Finds where a printed label is: convex four-cornered outlines of a grey
// image (the square-candidate chain of the marker sensor), their
// perspective-corrected aspect ratio and area, the one candidate nearest the
// picture's centre, and the per-frame search with its centre crop, fixed
// rectangle and threshold retries.

#include "Tracking/Codes/TextQuad.h"
#include "Tracking/Markers/ContourTracer.h"
#include "Tracking/Markers/QuadExtractor.h"

#include "Common/Images/Image.h"
#include "Common/Camera/MobileCamera.h"

#include <vector>

namespace trelvo {

class Frame;
class VisualizationLines;

namespace tracking {

struct TextRegionBounds {
    float ratioMin = 3.75f;
    float ratioMax = 6.25f;
    float ratioMinWide = 2.5f;
    float ratioMaxWide = 7.5f;
};

// x, y, width, height as fractions of the image.
struct FixedTextRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Smallest area of a selected region, in square pixels.
const float MIN_TEXT_REGION_AREA = 2000.0f;

// At most one candidate: of those with area >= 2000 and an aspect ratio (or
// its inverse) inside the bounds, the one whose centre is nearest (W/2, H/2).
std::vector<TextQuad> selectTextRegion(const std::vector<TextQuad>& candidates, int width, int height,
                                       const TextRegionBounds& bounds);

// Area of a quad as the two triangles (c3, c0, c1) and (c1, c2, c3).
float textQuadArea(const TextQuad& quad);

struct TextRegionSearch {
    std::vector<TextQuad> quads;      // in working-image pixels
    graphics::Image workingImage;     // 8-bit grey, rows bottom-up, owned
    int regionX = 0;                  // the working image's origin in the frame
    int regionY = 0;
    // With a fixed rectangle: the patch aspect for the reader (tolerance 0).
    bool reshapePatch = false;
    float patchRatio = 0.0f;
};

class TextRegionFinder {
public:
    TextRegionFinder();

    // Every convex quad of the image (8-bit grey), corner 0 nearest the origin.
    std::vector<TextQuad> detect(const graphics::const_Image& image);
    void setCamera(const MobileCamera& camera);
    const MobileCamera& getCamera() const { return camera; }

    // The frame step: a fixed rectangle, or up to four rounds of detection and
    // selection in the centre of the frame. fixedRect may be null.
    TextRegionSearch findTextRegions(Frame* frame, const TextRegionBounds& bounds, const FixedTextRect* fixedRect,
                                     bool drawRectangles);
    // The same on an 8-bit grey image of either row order; lines may be null.
    TextRegionSearch findTextRegions(const graphics::const_Image& grey, const TextRegionBounds& bounds,
                                     const FixedTextRect* fixedRect, VisualizationLines* lines);

    unsigned char getThreshold() const { return threshold; }
    void setThreshold(unsigned char value) { threshold = value; }

private:
    // Perspective-corrected side ratio |c0c3| / |c0c1|, 0 when degenerate.
    float aspectRatio(const TextQuad& quad) const;

    unsigned char threshold;
    graphics::QuadExtractor quadExtractor;
    graphics::Image binarised;
    graphics::Image boundary;
    graphics::ContourTracer contourTracer;
    MobileCamera camera;
};

}  // namespace tracking
}  // namespace trelvo

#endif
