// Setting a SLAM target up from its coordinate system's configuration
// record: its settings, its reference picture and its initializer.

#include <cmath>

#include "Common/System/Logging.h"
#include "Tracking/Framework/TrackingHelpers.h"
#include "Tracking/SLAM/SLAMConfiguration.h"
#include "Tracking/SLAM/SLAMTarget.h"

namespace trelvo {
namespace tracking {

// Fills the target from the record by plain copies, except that the picture is optional and the
// angle is converted. A picture loaded by loadReferenceImage reaches the target only if that call
// ran on the record first.
void SLAMConfiguration::applyToTarget(const SLAMCosConfiguration& cos, SLAMTarget& target)
{
    target.cosName = cos.name;
    SLAMTarget::InitializationState& init = target.initialization;
    init.initializationType = cos.initializationType;
    init.drawFeaturesDuringInitialization = cos.drawFeaturesDuringInitialization;
    init.initializationSimilarityThreshold = cos.initializationSimilarityThreshold;
    init.coordinateSystemOrigin = cos.coordinateSystemOrigin;
    init.mapPath = cos.mapPath;
    // A record without a picture leaves the target's picture and both sizes as they were.
    if (cos.referenceImage) {
        init.referenceImage = cos.referenceImage;
        init.referenceImageWidthMM = cos.referenceImageWidthMM;
        init.referenceImageHeightMM = cos.referenceImageHeightMM;
    }

    SLAMTrackingState& status = target.status;
    status.useAttitudeForMotionPrediction = cos.useAttitudeForMotionPrediction;
    status.alignZAxisWithGravity = cos.alignZAxisWithGravity;
    status.drawFeatures = cos.drawFeatures;
    status.maxNumberOfFeaturesToTrack = cos.maxNumberOfFeaturesToTrack;
    status.maxNumberOfFeaturesToRelocate = cos.maxNumberOfFeaturesToRelocate;
    status.trackingSimilarityThreshold = cos.trackingSimilarityThreshold;
    status.maximumReprojectionError = cos.maximumReprojectionError;

    target.learningEnabled = cos.learningEnabled;
    target.candidateGraph.minNumberOfObservations = cos.minNumberOfObservations;
    // The angle is given in degrees and stored as a cosine: 6 degrees become about 0.9945. A
    // larger angle has a smaller cosine, so comparisons against this value run the other way
    // round.
    target.candidateGraph.cosMinTriangulationAngle =
        std::cos(cos.minTriangulationAngle * (static_cast<float>(M_PI) / 180.f));
    target.learningSimilarityThreshold = cos.learningSimilarityThreshold;
    target.maxNumberOfFeaturesToLearn = cos.maxNumberOfFeaturesToLearn;
    target.refinementContext.setRefinementEnabled(cos.learningEnabled);
}

// Returns false, with the record unchanged, when either path is empty or no picture can be loaded.
// The XPath is what leads to the picture.
bool SLAMConfiguration::loadReferenceImage(xml::IXml& xml, SLAMCosConfiguration& cos) const
{
    if (cos.referenceImagePath.empty() || cos.referenceImageXPath.empty())
        return false;
    std::shared_ptr<graphics::Image> image(loadReferenceImageFromXml(xml, basePath, cos.referenceImageXPath));
    if (!image)
        return false;
    cos.referenceImage = image;
    // A size of zero counts as not given, and one pixel is then taken as one millimetre: a 640 x
    // 480 picture without sizes becomes 640 mm wide and 480 mm high.
    if (cos.referenceImageWidthMM == 0.f)
        cos.referenceImageWidthMM = static_cast<float>(image->getWidth());
    if (cos.referenceImageHeightMM == 0.f)
        cos.referenceImageHeightMM = static_cast<float>(image->getHeight());
    return true;
}

}  // namespace tracking
}  // namespace trelvo
