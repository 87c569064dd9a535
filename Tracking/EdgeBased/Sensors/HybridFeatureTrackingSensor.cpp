/*
 * Runs one feature tracker, either the natural-feature or the SLAM sensor, beside an edge tracker
 * and starts it from the edge tracker's result. The wrapper passes configuration, camera and image
 * buffers on to the inner sensor and keeps its own copies or references, so that it can build a
 * new inner sensor later. At the handover the natural-feature tracker receives a feature map made
 * from the current view, while SLAM receives an initializer and processes the frame at once. A
 * repeated SLAM start goes through a restart, which needs the configuration stored beforehand.
 */
#include "Tracking/EdgeBased/Sensors/HybridFeatureTrackingSensor.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Framework/SensorTypes.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"
#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"
#include "Tracking/SLAM/Sensors/SLAMSensor.h"
#include "Tracking/SLAM/Initialization/SlamInitializer.h"

namespace trelvo {
namespace tracking {

namespace {

const int32_t kNatural = 15;
const int32_t kSlam = 21;

// A shared handle that holds one intrusive reference of the buffers.
std::shared_ptr<ImageBuffers> sharedBuffers(ImageBuffers* buffers)
{
    if (!buffers) return nullptr;
    // However many copies of the shared pointer exist, they hold this one reference together; the
    // deleter gives it back instead of deleting the object.
    buffers->addReference();
    return std::shared_ptr<ImageBuffers>(buffers, [](ImageBuffers* b) { b->release(); });
}

}  // namespace

using FeatureTrackingSensor = ParallelEdgeAndFeatureTrackingSensor::FeatureTrackingSensor;

// Never returns null: an unknown type is logged and gets a SLAM sensor. The caller owns the
// result.
ISensor* FeatureTrackingSensor::create(int32_t type)
{
    if (type == kNatural) return new NaturalFeature3DSensor();
    if (type != kSlam)
        logError("Cannot create a feature tracking sensor of type '%s'. Using default.",
                 sensorTypeToString(type).c_str());
    return new SLAMSensor();
}

// Takes ownership of the sensor, which must not be null because its type is read here. That type
// steers all later branches and restarts.
FeatureTrackingSensor::FeatureTrackingSensor(ISensor* innerSensor)
    : inner(innerSensor), innerType(innerSensor->getSensorType()), imageBuffers(nullptr), drawFeatures(false),
      isFreshInstance(true)
{
}

FeatureTrackingSensor::~FeatureTrackingSensor()
{
    // The inner sensor goes first, while the wrapper's reference still keeps the image buffers
    // alive.
    inner.reset();
    configurationXml.reset();
    if (imageBuffers) imageBuffers->release();
}

bool FeatureTrackingSensor::initialize(int32_t type, xml::IXml& xml, const std::string& sensorXpath,
                                       const Path& base, ImageBuffers* buffers, bool draw)
{
    (void)type;
    // Configuration is read first, so a failure leaves buffers and drawing unchanged.
    if (!readConfiguration(xml, sensorXpath, base)) return false;
    // Either tracker tracks the targets its configuration names (for the
    // natural-feature tracker one SensorCOS with a Map each, the first of
    // which takes the edge tracker's maps); without any it has nothing to start.
    configuredTargets = inner->getNumberOfCoordinateSystems() > 0;
    if (!configuredTargets && innerType == kNatural)
        logWarning("Natural feature tracker: no SensorCOS defined in XML config, only the edge tracker runs");
    setImageBuffers(buffers);
    setDrawFeatures(draw);
    return true;
}

// Takes over the XML document, since restart() has to read it again for each new inner sensor.
void FeatureTrackingSensor::keepConfiguration(std::unique_ptr<xml::IXml> xml, const std::string& sensorXpath,
                                              const Path& base)
{
    configurationXml = std::move(xml);
    xpath = sensorXpath;
    basePath = base;
}

bool FeatureTrackingSensor::readConfiguration(xml::IXml& xml, const std::string& sensorXpath, const Path& base)
{
    // The SLAM sensor reads its own subtree: "/Sensor" becomes "/Sensor/Parameters/SLAM".
    if (innerType == kSlam) return inner->readConfiguration(xml, sensorXpath + "/Parameters/SLAM", base);
    return inner->readConfiguration(xml, sensorXpath, base);
}

void FeatureTrackingSensor::setCamera(const MobileCamera& newCamera)
{
    camera = newCamera;
    inner->setCamera(camera);
}

void FeatureTrackingSensor::setImageBuffers(ImageBuffers* buffers)
{
    // The new reference is taken before the old one is released because both may be the same
    // object, as in restart(). With a count of 1 it goes to 2 and back to 1; the reverse order
    // would reach 0 and destroy the buffers still in use.
    if (buffers) buffers->addReference();
    if (imageBuffers) imageBuffers->release();
    imageBuffers = buffers;
    if (innerType == kNatural)
        dynamic_cast<NaturalFeature3DSensor&>(*inner).setTrackerImage(imageBuffers);
    else if (innerType == kSlam)
        dynamic_cast<SLAMSensor&>(*inner).setImageBuffers(sharedBuffers(imageBuffers));
}

void FeatureTrackingSensor::setDrawFeatures(bool on)
{
    drawFeatures = on;
    sensorCommand("drawFeatures", on ? "true" : "false");
}

void FeatureTrackingSensor::setTargetFeatures(const EdgeBasedTrackingSensor::FeatureMap& featureMap, int cosIndex)
{
    if (innerType != kNatural) {
        logError("setReferenceFeatureMap(): Invalid sensor type.");
        return;
    }
    dynamic_cast<NaturalFeature3DSensor&>(*inner).setTargetFeatures(featureMap, cosIndex);
}

bool FeatureTrackingSensor::restart()
{
    inner.reset(create(innerType));
    // Without a stored configuration the restart fails, and the new inner sensor stays
    // unconfigured.
    if (!configurationXml) return false;
    // The fresh sensor reads its targets with the camera it will track with.
    if (camera.getWidth() != 0 && camera.getHeight() != 0) inner->setCamera(camera);
    if (!initialize(innerType, *configurationXml, xpath, basePath, imageBuffers, drawFeatures)) return false;
    setCamera(camera);
    setImageBuffers(imageBuffers);
    sensorCommand("drawFeatures", drawFeatures ? "true" : "false");
    return true;
}

bool FeatureTrackingSensor::initializeFromEdgeTracker(Frame* frame, const ParallelEdgeAndFeatureTrackingSensor& hybrid,
                                                      EdgeBasedTrackingSensor& edgeTracker)
{
    if (innerType == kNatural) {
        const std::string answer = edgeTracker.sensorCommand("createMapFromCurrentView", "");
        const std::string lower = common::toLower(answer);
        if (lower == "true") {
            if (edgeTracker.getFeatureMap()) {
                setTargetFeatures(*edgeTracker.getFeatureMap(), 1);
                // The map was made at the edge pose of this frame: the target
                // starts there instead of waiting for a detection.
                math::FMatrix edgePose(4, 4);
                if (edgeTracker.getPose(1, edgePose))
                    dynamic_cast<NaturalFeature3DSensor&>(*inner).startTargetAt(1, edgePose, frame);
            }
            if (!hybrid.enableAutoInitAfterFirstSnap) edgeTracker.disablePoseVariation();
            return true;
        }
        if (lower == "false") {
            logError("Edge based tracker failed to create a feature map from current view.");
            return false;
        }
        logError("Unknown response from edge based tracker to 'createMapFromCurrentView':'%s'", answer.c_str());
        return false;
    }
    if (innerType == kSlam) {
        std::shared_ptr<SlamInitializer> initializer = edgeTracker.createSlamInitializer(&edgeTracker);
        if (!initializer) return false;
        // The first start uses the sensor as constructed. The flag is then cleared, so every later
        // start replaces the inner sensor first.
        if (!isFreshInstance && !restart()) return false;
        isFreshInstance = false;
        // The pointer is fetched after the possible restart, which destroys the previous inner
        // sensor.
        SLAMSensor* slam = dynamic_cast<SLAMSensor*>(inner.get());
        if (!slam) return false;
        // The initializer must be in place before the frame is processed, so that this frame can
        // already use it.
        slam->setExternalInitializer(initializer);
        slam->processFrame(frame);
        return true;
    }
    logError("Unknown sensor type.");
    return false;
}

}  // namespace tracking
}  // namespace trelvo
