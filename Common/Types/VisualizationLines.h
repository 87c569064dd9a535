#ifndef TRELVO_COMMON_VISUALIZATIONLINES_H
#define TRELVO_COMMON_VISUALIZATIONLINES_H

#include <trelvo/Vectors.h>

#include <cstdint>
#include <vector>

namespace trelvo {

// Debug drawings a sensor leaves on a frame: coloured line segments and points
// in image pixels. Colours are on a 0..255 scale. Not locked: the tracking side
// fills it while it holds the frame; the renderer copies it afterwards.
class VisualizationLines {
public:
    struct Line {
        Vector3d start;
        Vector3d end;
        float red;
        float green;
        float blue;
        float alpha;
        // 0: plain; 1: the renderer gives the end vertex the texture
        // coordinate min(2D length / 1024, 1).
        int32_t style;
    };

    struct Point {
        Vector3d position;  // z is 0
        float red;
        float green;
        float blue;
        float alpha;
    };

    std::vector<Line> lines;
    std::vector<Point> points;

    // A line from (x1, y1, z) to (x2, y2, z).
    void addLine(float x1, float y1, float x2, float y2, float red, float green, float blue, float alpha,
                 int32_t style, float z);
    // A point at (x, y, 0).
    void addPoint(float x, float y, float red, float green, float blue, float alpha);
    // Empties both lists; their capacity stays.
    void clear();
};

}  // namespace trelvo

#endif
