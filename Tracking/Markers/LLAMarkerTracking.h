#ifndef TRELVO_TRACKING_MARKERS_LLAMARKERTRACKING_H
#define TRELVO_TRACKING_MARKERS_LLAMARKERTRACKING_H

// Decoder and pose of geo-coded markers: reads the 9 x 9 code of a candidate
// quad through its homography and, for the first quad that decodes, the
// camera pose relative to the marker.

#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Common/Camera/MobileCamera.h"
#include "Tracking/Markers/QuadExtractor.h"

#include <map>
#include <memory>
#include <vector>

namespace trelvo {
namespace tracking {

class HomographyPoseEstimator;

class LLAMarkerTracking {
public:
    LLAMarkerTracking();
    ~LLAMarkerTracking();

    LLAMarkerTracking(const LLAMarkerTracking&) = delete;
    LLAMarkerTracking& operator=(const LLAMarkerTracking&) = delete;

    void setCamera(const MobileCamera& camera);
    const MobileCamera& getCamera() const { return camera; }

    // The first quad (diagonals of at least 14 px) that decodes gives the pose:
    // camera pose times a quarter turn about the marker's z axis per rotation.
    // The marker size is sizeByKey[1], else 1.
    bool track(const std::vector<graphics::Quad>& quads, const graphics::const_Image& binary,
               const std::map<int, float>& sizeByKey, math::FMatrix& pose, int& rotations);

    // Outcome of the last quad examined; accuracy -1 without a valid position.
    void getLLA(double& latitude, double& longitude, double& altitude, double& accuracy) const;

private:
    bool decode(const graphics::const_Image& binary);

    std::unique_ptr<HomographyPoseEstimator> estimator;
    MobileCamera camera;
    int rotations;
    float gridX[81], gridY[81], gridImageX[81], gridImageY[81];
    float frameX[16], frameY[16], frameImageX[16], frameImageY[16];
    double latitude;
    double longitude;
    double altitude;
    double accuracy;
};

}  // namespace tracking
}  // namespace trelvo

#endif
