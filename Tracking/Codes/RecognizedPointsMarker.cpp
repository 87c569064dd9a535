/*
 * Turns each reported point into six segments, a ten-pixel square with both diagonals, after
 * adding the crop offset and flipping the row. The crop box must be set before points arrive, and
 * attaching a new target leaves it unchanged.
 */
#include "Tracking/Codes/RecognizedPointsMarker.h"

#include "Common/Types/Frame.h"
#include "Common/Types/VisualizationLines.h"

namespace trelvo {

RecognizedPointsMarker::RecognizedPointsMarker()
    : lines(nullptr), imageHeight(0), cropLeft(0), cropTop(0), cropWidth(0), cropHeight(0), count(0)
{
}

void RecognizedPointsMarker::setFrame(Frame* frame)
{
    if (frame && frame->isTrackable())
        setLines(&frame->getVisualization(), frame->getTrackingImage()->getHeight());
    else
        setLines(nullptr, 0);
}

void RecognizedPointsMarker::setLines(VisualizationLines* target, int height)
{
    lines = target;
    imageHeight = height;
    count = 0;
}

void RecognizedPointsMarker::setCropBox(int left, int top, int width, int height)
{
    cropLeft = left;
    cropTop = top;
    cropWidth = width;
    cropHeight = height;
}

void RecognizedPointsMarker::foundPossibleResultPoint(float px, float py)
{
    // Counts ahead of the null check, so the counter also runs with no line list attached.
    ++count;
    if (!lines)
        return;
    const float x = static_cast<float>(cropLeft + static_cast<int>(px));
    // With imageHeight 480, cropTop 100 and py 20 the box is centred on y = 360.
    const float y = static_cast<float>(imageHeight - cropTop - static_cast<int>(py));
    const float x0 = x - 5.0f;
    const float y0 = y - 5.0f;
    const float x1 = x0 + 10.0f;
    const float y1 = y0 + 10.0f;
    const float segments[6][4] = {{x0, y0, x1, y1}, {x0, y1, x1, y0}, {x0, y0, x1, y0},
                                  {x1, y0, x1, y1}, {x0, y1, x1, y1}, {x0, y0, x0, y1}};
    for (const auto& s : segments)
        lines->addLine(s[0], s[1], s[2], s[3], 16.0f, 177.0f, 255.0f, 255.0f, 0, 0.0f);
}

}  // namespace trelvo
