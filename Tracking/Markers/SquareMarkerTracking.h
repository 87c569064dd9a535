#ifndef TRELVO_TRACKING_MARKERS_SQUAREMARKERTRACKING_H
#define TRELVO_TRACKING_MARKERS_SQUAREMARKERTRACKING_H

// Detection engine of the marker sensor: decides whether a candidate quad is
// the outer or inner border of a marker's black frame, identifies it by its
// ID code or by picture matching, records its corners per marker key, refines
// them on the grey image and estimates each marker's pose.

#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Common/Camera/MobileCamera.h"
#include "Tracking/Markers/MarkerDefinition.h"
#include "Tracking/Markers/PictureMatching.h"
#include "Tracking/Markers/QuadExtractor.h"

#include <map>
#include <memory>
#include <vector>

namespace trelvo {
namespace tracking {

class HomographyPoseEstimator;

// One corner of an identified quad; groups of four in model-corner order
// (-s, -s), (-s, s), (s, s), (s, -s), s = 1/2 (outer) or 1/3 (inner).
struct MarkerCornerObservation {
    int key;
    float imageX;
    float imageY;
    float modelX;
    float modelY;
};

class SquareMarkerTracking {
public:
    SquareMarkerTracking();
    ~SquareMarkerTracking();

    SquareMarkerTracking(const SquareMarkerTracking&) = delete;
    SquareMarkerTracking& operator=(const SquareMarkerTracking&) = delete;

    void setCamera(const MobileCamera& camera);
    const MobileCamera& getCamera() const { return camera; }
    void setMarkers(const std::vector<MarkerDefinition>& definitions);

    // Empties both corner lists and both score maps.
    void beginFrame();
    // The threshold of the binary image of the pass.
    void setPassThreshold(int t) { passThreshold = static_cast<float>(t); }
    // True when the quad was identified and its corners recorded.
    bool identifyQuad(const graphics::Quad& quad, const graphics::const_Image& grey,
                      const graphics::const_Image& binary);
    // Sub-pixel refit of every recorded quad.
    void refineCorners(const graphics::QuadExtractor& extractor, const graphics::const_Image& grey);
    // Pose (model in millimetres -> camera) from the key's corner observations.
    bool estimatePose(int key, float widthMM, float heightMM, math::FMatrix& pose);
    // Signed area of the only outer quad of the pass when it belongs to key, else 0.
    float markerArea(int key) const;

    const std::vector<MarkerCornerObservation>& outerCornerList() const { return outerCorners; }
    const std::vector<MarkerCornerObservation>& innerCornerList() const { return innerCorners; }
    int getRotation() const { return rotation; }

private:
    // Homography of the quad onto the model square +-s; false when it cannot be estimated.
    bool setModel(const graphics::Quad& quad, float s);
    bool frameIsDark(const graphics::const_Image& binary);
    int matchPictureMarkers(const graphics::const_Image& grey, const graphics::const_Image& binary, bool framed,
                            bool outer);
    const MarkerDefinition* definitionOfCos(int cos) const;
    void record(int key, const graphics::Quad& quad, bool outer);

    std::unique_ptr<HomographyPoseEstimator> estimator;
    MobileCamera camera;
    int rotation;
    float idGridX[36];
    float idGridY[36];
    float projectedX[36];
    float projectedY[36];
    // Model -> image of the current quad.
    float modelToImage[9];
    std::vector<MarkerCornerObservation> outerCorners;
    std::vector<MarkerCornerObservation> innerCorners;
    graphics::Image greyPatch;
    std::unique_ptr<unsigned char[]> binaryPatch;
    PictureScores outerScores;
    PictureScores innerScores;
    std::vector<MarkerDefinition> definitions;
    std::map<int, int> keyToCos;
    TemplateMap templates;
    int pictureCount;
    int binaryPictureCount;
    float passThreshold = 120.f;
};

}  // namespace tracking
}  // namespace trelvo

#endif
