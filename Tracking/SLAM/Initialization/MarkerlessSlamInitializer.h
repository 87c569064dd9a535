#ifndef TRELVO_TRACKING_SLAM_MARKERLESSSLAMINITIALIZER_H
#define TRELVO_TRACKING_SLAM_MARKERLESSSLAMINITIALIZER_H

// Initialisation type "image": the map starts from a known planar picture.
// The picture is detected, then tracked; once it has been tracked for the
// minimum number of frames with a good score and fully inside the image, the
// frame becomes the one keyframe and the features inside the picture become
// points on its plane z = 0.

#include <cstdint>
#include <memory>

#include "Common/Camera/CameraModel.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Planar/PlanarTargetMatcher.h"
#include "Tracking/SLAM/Initialization/SlamInitializer.h"

namespace trelvo {
namespace tracking {

class MarkerlessSlamInitializer : public SlamInitializer
{
public:
    MarkerlessSlamInitializer();
    ~MarkerlessSlamInitializer() override;

    bool initialize(int32_t frameNumber, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                    std::vector<InitialMapPoint>& points) override;

    // Takes ownership of both.
    void setDetector(std::unique_ptr<FeatureExtractor> extractor);
    void setTargetMatcher(std::unique_ptr<PlanarTargetMatcher> matcher);
    void setSimilarityThreshold(float threshold) { m_similarityThreshold = threshold; }
    void setFeaturesPerDetection(int32_t count) { m_featuresPerDetection = count; }
    // The pyramid the target builds from each frame (rows from the bottom).
    void setImagePyramid(const std::shared_ptr<graphics::ImagePyramid>& pyramid) { m_pyramid = pyramid; }
    void setCameraModel(const ICameraModel& model);
    void setAlignZAxisWithGravity(bool align) { m_alignZAxisWithGravity = align; }
    void setProvisionalOutput(bool provisional) { m_provisionalOutput = provisional; }
    void setMinimumTrackedFrames(int32_t frames) { m_minimumTrackedFrames = frames; }

    bool isTracking() const { return m_tracking; }
    int32_t trackedFrameCount() const { return m_trackedFrames; }
    // World-to-camera, row-major.
    const math::FMatrix& currentPose() const { return m_poseMatrix; }

private:
    bool updatePose(Frame& frame, const graphics::const_Image& grey);
    void detectFeatures(const graphics::const_Image& grey, double timestamp);
    void storePose(const math::FMatrix& pose);
    void alignWithGravity(const Vector3d& gravity);
    bool cornersInsideImage() const;

    std::unique_ptr<PlanarTargetMatcher> m_matcher;
    std::unique_ptr<FeatureExtractor> m_extractor;
    std::unique_ptr<FeatureContainer<Feature2D>> m_features;
    double m_lastDetectionTime;
    std::unique_ptr<ICameraModel> m_cameraModel;
    std::shared_ptr<graphics::ImagePyramid> m_pyramid;
    // Built from the frame when no shared pyramid was given.
    std::unique_ptr<graphics::ImagePyramid> m_ownPyramid;
    bool m_provisionalOutput;
    int32_t m_featuresPerDetection;
    float m_similarityThreshold;
    int32_t m_minimumTrackedFrames;
    bool m_tracking;
    int32_t m_trackedFrames;
    float m_pose[16];
    math::FMatrix m_poseMatrix;
    bool m_alignZAxisWithGravity;
};

}  // namespace tracking
}  // namespace trelvo

#endif
