// Setting a SLAM target up from its coordinate system's configuration
// record: its settings, its reference picture and its initializer.

#include <cmath>

#include "Common/Images/ImageGeometry.h"
#include "Common/System/Logging.h"
#include "Tracking/Framework/TrackingHelpers.h"
#include "Tracking/Planar/PlanarTargetMatcher.h"
#include "Tracking/SLAM/Initialization/BaselineSlamInitializer.h"
#include "Tracking/SLAM/Initialization/InitialMapHandler.h"
#include "Tracking/SLAM/Initialization/MarkerlessSlamInitializer.h"
#include "Tracking/SLAM/Initialization/RGBDSlamInitializer.h"
#include "Tracking/SLAM/Sensors/SLAMConfiguration.h"
#include "Tracking/SLAM/Sensors/SLAMTarget.h"

namespace trelvo {
namespace tracking {

// Copies the configuration into the places where the target's parts read it. createInitializer
// takes its type, origin, picture and thresholds from the target and not from the record, so it
// has to run after this.
void SLAMConfiguration::applyToTarget(const SLAMCosConfiguration& cos, SLAMTarget& target)
{
    target.cosName = cos.name;
    SLAMTarget::InitializationState& init = target.initialization;
    init.initializationType = cos.initializationType;
    init.drawFeaturesDuringInitialization = cos.drawFeaturesDuringInitialization;
    init.initializationSimilarityThreshold = cos.initializationSimilarityThreshold;
    init.coordinateSystemOrigin = cos.coordinateSystemOrigin;
    init.mapPath = cos.mapPath;
    // Without a picture in the record, the target keeps the picture and size it already has.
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
    // The angle is given in degrees and stored as a cosine: 60 degrees becomes 0.5. The cosine
    // falls as the angle grows, so a stricter minimum angle is a smaller stored value.
    target.candidateGraph.cosMinTriangulationAngle =
        std::cos(cos.minTriangulationAngle * (static_cast<float>(M_PI) / 180.f));
    target.learningSimilarityThreshold = cos.learningSimilarityThreshold;
    target.maxNumberOfFeaturesToLearn = cos.maxNumberOfFeaturesToLearn;
    // Learning and refinement share one switch: the scheduler asks this context whether refinement
    // is enabled before it makes a target's mapping active.
    target.refinementContext.setRefinementEnabled(cos.learningEnabled);
}

// Returns false and leaves the record unchanged if one of the two paths is empty or the loader
// delivers no picture. On success the record shares ownership of the picture, which applyToTarget
// then passes on.
bool SLAMConfiguration::loadReferenceImage(xml::IXml& xml, SLAMCosConfiguration& cos) const
{
    if (cos.referenceImagePath.empty() || cos.referenceImageXPath.empty())
        return false;
    std::shared_ptr<graphics::Image> image(loadReferenceImageFromXml(xml, basePath, cos.referenceImageXPath));
    if (!image)
        return false;
    cos.referenceImage = image;
    // A size of 0 counts as not given and is replaced by the pixel count, that is one millimetre
    // per pixel: a 640 x 480 picture becomes 640 mm by 480 mm.
    if (cos.referenceImageWidthMM == 0.f)
        cos.referenceImageWidthMM = static_cast<float>(image->getWidth());
    if (cos.referenceImageHeightMM == 0.f)
        cos.referenceImageHeightMM = static_cast<float>(image->getHeight());
    return true;
}

namespace {

// An 8-bit grey copy with its first row at the top.
graphics::Image topDownGrey(const graphics::const_Image& source)
{
    graphics::Image grey;
    grey.convertToGray(source, false);
    // The data test keeps a picture without pixels away from the flip.
    if (!grey.isOriginUpperLeft() && grey.getData()) {
        graphics::flipVertically(grey);
    }
    return grey;
}

}  // namespace

// Chooses the initializer by the type name and stores it in the target together with the handler
// for the initial map. The types "map" and "extern" need none, and a name not listed here, such as
// the default "none", falls through all the tests and also leaves both members as they were.
void SLAMConfiguration::createInitializer(SLAMTarget& target, const MobileCamera& camera)
{
    SLAMTarget::InitializationState& init = target.initialization;
    const std::string& type = init.initializationType;
    if (type == "map" || type == "extern")
        return;
    if (type == "image") {
        createImageInitializer(target, camera);
        return;
    }
    if (type == "rgbd") {
        std::shared_ptr<RGBDSlamInitializer> rgbd = std::make_shared<RGBDSlamInitializer>();
        rgbd->setMinNumberOfPoints(50);
        // One camera serves for both arguments.
        rgbd->setCameras(camera, camera);
        const std::string& origin = init.coordinateSystemOrigin;
        // A name other than these three sets nothing, so the initializer keeps the origin it was
        // constructed with.
        if (origin == "dominantplane")
            rgbd->setCoordinateSystemOrigin(RGBDSlamInitializer::DOMINANT_PLANE);
        else if (origin == "depthimagecenter")
            rgbd->setCoordinateSystemOrigin(RGBDSlamInitializer::DEPTH_IMAGE_CENTER);
        else if (origin == "firstcamera")
            rgbd->setCoordinateSystemOrigin(RGBDSlamInitializer::FIRST_CAMERA);
        init.initializer = rgbd;
        init.initialMapListener.reset(new InitialMapWriter());
        return;
    }
    if (type == "baseline") {
        std::shared_ptr<BaselineSlamInitializer> baseline = std::make_shared<BaselineSlamInitializer>();
        baseline->setCamera(camera);
        baseline->setBaselineAngleThreshold(6.0f);
        baseline->setNumberOfExtensibleFeatures(500);
        baseline->setGravityAlignedFeatures(true);
        baseline->setReturnPoseDuringInitialization(false);
        if (init.drawFeaturesDuringInitialization)
            baseline->setDrawFeatures(true);
        // Here the origin is just on or off: every name other than "dominantplane", "firstcamera"
        // included, switches the plane origin off.
        if (init.coordinateSystemOrigin == "dominantplane")
            baseline->enableDominantPlaneOrigin();
        else
            baseline->disableDominantPlaneOrigin();
        init.initializer = baseline;
        init.initialMapListener.reset(new InitialMapWriter());
    }
}

// Builds the picture-based initializer in dependency order: pyramid, matcher with its reference,
// initializer, map handler and finally a new point tracker. The matcher and the extractor are
// handed over by move, so they must be fully set up before that.
void SLAMConfiguration::createImageInitializer(SLAMTarget& target, const MobileCamera& camera)
{
    SLAMTarget::InitializationState& init = target.initialization;
    const int width = static_cast<int>(camera.getWidth());
    const int height = static_cast<int>(camera.getHeight());
    init.initializerPyramid = std::make_shared<graphics::ImagePyramid>(width, height, 4, 1.5f, 0);

    std::unique_ptr<PlanarTargetMatcher> matcher(new PlanarTargetMatcher());
    matcher->setCamera(camera);
    // A missing picture is logged but does not end the setup; the initializer is then built around
    // a matcher that has no reference.
    if (init.referenceImage) {
        const graphics::Image grey = topDownGrey(*init.referenceImage);
        FeatureExtractor referenceExtractor(3, 0);
        referenceExtractor.setCamera(camera);
        // The size is passed on only if both sides are known. A width of 200 with a height of 0
        // goes in as 0 and 0, so the matcher never gets half a size.
        const bool sized = init.referenceImageWidthMM != 0.f && init.referenceImageHeightMM != 0.f;
        matcher->setReference(grey, sized ? init.referenceImageWidthMM : 0.f,
                              sized ? init.referenceImageHeightMM : 0.f, referenceExtractor, 200);
    } else {
        logError("No reference image for the image initialization of COS '%s'", target.cosName.c_str());
    }

    std::shared_ptr<MarkerlessSlamInitializer> initializer = std::make_shared<MarkerlessSlamInitializer>();
    std::unique_ptr<FeatureExtractor> extractor(new FeatureExtractor(3, 0));
    extractor->setCamera(camera);
    initializer->setDetector(std::move(extractor));
    initializer->setTargetMatcher(std::move(matcher));
    initializer->setSimilarityThreshold(init.initializationSimilarityThreshold);
    initializer->setFeaturesPerDetection(300);
    // The target and the initializer are given the same pyramid object, not two separate ones.
    initializer->setImagePyramid(init.initializerPyramid);
    if (const ICameraModel* model = camera.getCameraModel())
        initializer->setCameraModel(*model);
    initializer->setAlignZAxisWithGravity(target.status.alignZAxisWithGravity);
    init.initializer = initializer;

    // The handler gets a plain pointer to the target's own context. That context is declared
    // before the initialization state and so is destroyed after it, which keeps the pointer valid
    // for as long as the target owns the handler.
    init.initialMapListener.reset(new ImageInitialMapWriter(&target.refinementContext));

    // A fresh map-point tracker; the map keeps exactly one registered.
    std::unique_ptr<Slam3dPointTracker> tracker = target.trackingState.createPointTracker();
    tracker->setCamera(camera);
    // Comes after creation because it puts the target's configured values, such as the minimum
    // correlation, on a tracker built from the general settings. It must also precede the next
    // line, which gives the tracker away.
    target.configurePointTracker(*tracker);
    target.replacePointTracker(std::move(tracker));
}

}  // namespace tracking
}  // namespace trelvo
