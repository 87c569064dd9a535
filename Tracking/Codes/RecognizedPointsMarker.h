#ifndef TRELVO_TRACKING_CODES_RECOGNIZEDPOINTSMARKER_H
#define TRELVO_TRACKING_CODES_RECOGNIZEDPOINTSMARKER_H

// Draws the points the barcode decoder reports as small boxes into a debug
// line list, and counts them. Points come in crop-box pixels with rows
// top-down; the lines are drawn bottom-up in the whole image.

#include "Tracking/Codes/BarcodeDecoder.h"

namespace trelvo {

class Frame;
class VisualizationLines;

class RecognizedPointsMarker : public tracking::ResultPointCallback {
public:
    RecognizedPointsMarker();

    // Attaches the frame's debug lines (or detaches with null) and resets the counter.
    void setFrame(Frame* frame);
    // Attaches a line list of an image of the given height (or detaches with
    // null) and resets the counter.
    void setLines(VisualizationLines* lines, int imageHeight);
    void setCropBox(int left, int top, int width, int height);
    void foundPossibleResultPoint(float x, float y) override;
    int getPointCount() const { return count; }

private:
    VisualizationLines* lines;
    int imageHeight;
    int cropLeft;
    int cropTop;
    int cropWidth;
    int cropHeight;
    int count;
};

}  // namespace trelvo

#endif
