#ifndef TRELVO_TRACKING_MARKERS_MARKERDEFINITION_H
#define TRELVO_TRACKING_MARKERS_MARKERDEFINITION_H

// One configured marker (one coordinate system of a marker sensor).

#include "Tracking/Markers/MarkerTemplate.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {
namespace tracking {

struct MarkerDefinition {
    // MatrixID of an ID marker; -1, -2, ... for picture markers without one; 0 for neither.
    int key = 0;
    std::string cosName;
    // Square with the side given by Size; false: width and height from the reference image.
    bool sizeFromSizeElement = false;
    float widthMM = 0.0f;
    float heightMM = 0.0f;
    bool binary = false;
    float qualityThreshold = 0.0f;
    // File name or Base64 data; empty for an ID marker.
    std::string referenceImageText;
    // Type, WidthPX, HeightPX, Format and BytesPerPixel of an embedded image,
    // written back with it so that the written configuration loads again.
    std::vector<std::pair<std::string, std::string>> embeddedImageAttributes;
    // Shared between the sensor's definitions and the engine's copy.
    std::shared_ptr<MarkerTemplate> markerTemplate;

    bool isPicture() const { return !referenceImageText.empty(); }
};

}  // namespace tracking
}  // namespace trelvo

#endif
