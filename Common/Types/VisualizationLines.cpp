/*
 * Collects coloured lines and points in two lists, in call order, until clear() empties them.
 */
#include "Common/Types/VisualizationLines.h"

namespace trelvo {

void VisualizationLines::addLine(float x1, float y1, float x2, float y2, float red, float green, float blue,
                                 float alpha, int32_t style, float z)
{
    // The colour and style fields have no defaults: a field added to the struct must be set here
    // too, or it holds an indeterminate value.
    Line line;
    line.start = Vector3d(x1, y1, z);
    line.end = Vector3d(x2, y2, z);
    line.red = red;
    line.green = green;
    line.blue = blue;
    line.alpha = alpha;
    line.style = style;
    lines.push_back(line);
}

void VisualizationLines::addPoint(float x, float y, float red, float green, float blue, float alpha)
{
    Point point;
    point.position = Vector3d(x, y, 0.0f);
    point.red = red;
    point.green = green;
    point.blue = blue;
    point.alpha = alpha;
    points.push_back(point);
}

void VisualizationLines::clear()
{
    lines.clear();
    points.clear();
}

}  // namespace trelvo
