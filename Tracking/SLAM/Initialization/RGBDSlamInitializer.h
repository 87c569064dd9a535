#ifndef TRELVO_TRACKING_SLAM_RGBDSLAMINITIALIZER_H
#define TRELVO_TRACKING_SLAM_RGBDSLAMINITIALIZER_H

// Initialisation type "rgbd": the map starts from one frame with a 16-bit
// depth image. Features of the grey picture with a depth become points in
// front of the camera; the origin is then the first camera, or a fitted
// plane (of all points, or of the depth around the image centre) becomes
// z = 0.

#include <cstdint>
#include <memory>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Tracking/SLAM/Initialization/SlamInitializer.h"

namespace trelvo {
namespace tracking {

class RGBDSlamInitializer : public SlamInitializer
{
public:
    enum Origin : int32_t { DOMINANT_PLANE = 0, FIRST_CAMERA = 1, DEPTH_IMAGE_CENTER = 2 };

    // Features detected per attempt.
    static constexpr int32_t kDetectedFeatures = 500;

    RGBDSlamInitializer();
    ~RGBDSlamInitializer() override;

    bool initialize(int32_t frameNumber, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                    std::vector<InitialMapPoint>& points) override;

    void setCameras(const MobileCamera& colourCamera, const MobileCamera& depthCamera);
    void setMinNumberOfPoints(int32_t count) { m_minNumberOfPoints = count; }
    void setCoordinateSystemOrigin(int32_t origin) { m_origin = origin; }
    int32_t coordinateSystemOrigin() const { return m_origin; }
    // "dominantplane", "firstcamera", "depthimagecenter" (any case); -1 for others.
    static int32_t originFromName(const std::string& name);

private:
    MobileCamera m_colourCamera;
    MobileCamera m_depthCamera;
    bool m_camerasSet;
    int32_t m_minNumberOfPoints;
    std::unique_ptr<graphics::Image> m_lastGrey;
    int32_t m_origin;
};

}  // namespace tracking
}  // namespace trelvo

#endif
