/*
 * Sets up the start state of a markerless initializer and hands it the feature extractor, target
 * matcher and camera model it owns. The setters may be called again; a new one replaces the object
 * held before.
 */
#include "Tracking/SLAM/MarkerlessSlamInitializer.h"

#include "Common/Types/Frame.h"

namespace trelvo {
namespace tracking {

MarkerlessSlamInitializer::MarkerlessSlamInitializer()
    : m_lastDetectionTime(-1.0), m_provisionalOutput(false), m_featuresPerDetection(300), m_similarityThreshold(0.9f),
      m_minimumTrackedFrames(5), m_tracking(false), m_trackedFrames(0), m_pose{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
      m_poseMatrix(4, 4), m_alignZAxisWithGravity(false)
{
    m_poseMatrix.setDiagonal(1.f);
}

MarkerlessSlamInitializer::~MarkerlessSlamInitializer() = default;

void MarkerlessSlamInitializer::setDetector(std::unique_ptr<FeatureExtractor> extractor)
{
    // The feature container is made for one descriptor type, so each new extractor gets a new
    // container. A null extractor leaves the previous container in place.
    m_extractor = std::move(extractor);
    if (m_extractor)
        m_features = std::make_unique<FeatureContainer<Feature2D>>(m_extractor->getDescriptorType(), 2000);
}

void MarkerlessSlamInitializer::setTargetMatcher(std::unique_ptr<PlanarTargetMatcher> matcher)
{
    m_matcher = std::move(matcher);
}

// Keeps its own clone, so the caller's model need not outlive this call.
void MarkerlessSlamInitializer::setCameraModel(const ICameraModel& model) { m_cameraModel.reset(model.clone()); }

bool MarkerlessSlamInitializer::initialize(int32_t, Frame*, std::vector<InitialKeyframe>&, std::vector<InitialMapPoint>&)
{
    return false;
}

bool MarkerlessSlamInitializer::updatePose(Frame&) { return false; }
bool MarkerlessSlamInitializer::detect(Frame&, const graphics::const_Image&) { return false; }
bool MarkerlessSlamInitializer::cornersInsideImage() const { return false; }

}  // namespace tracking
}  // namespace trelvo
