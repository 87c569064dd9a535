#ifndef TRELVO_TRACKING_CODES_TEXTQUAD_H
#define TRELVO_TRACKING_CODES_TEXTQUAD_H

// A quadrilateral that may hold a text label, and one OCR reading of it.

#include <string>

namespace trelvo {
namespace tracking {

struct TextPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct TextQuad {
    TextPoint corners[4];
    float aspectRatio = 0.0f;
    float area = 0.0f;

    // Corner j of the result is corner (j + k) mod 4 of this quad.
    TextQuad rotated(int k) const;
};

struct OCRResult {
    std::string text;
    int confidence = 0;  // tesseract's mean word confidence, 0 .. 100
    TextQuad quad;       // in the corner order that gave the text
};

}  // namespace tracking
}  // namespace trelvo

#endif
