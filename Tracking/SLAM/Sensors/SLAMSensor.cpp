/*
 * Builds the SLAM targets from the XML configuration and hands sensor-wide settings on to them.
 * readConfiguration turns each configured COS into a target through createTarget, and applyCamera
 * then fits it to a camera, a default one as long as no real size is known. The targets stay
 * behind unique_ptr in one list, which setCamera, setExternalInitializer and setImageBuffers walk
 * from front to back. getPointCloud reads a map under its graph's read lock, while the registered
 * point vector is guarded by a mutex of its own.
 */
#include "Tracking/SLAM/Sensors/SLAMSensor.h"

#include <trelvo/ISensorsComponent.h>

#include <algorithm>

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"

// The number has to equal the sensorType set in the constructor. The macro stands outside the
// namespaces, so the class is named from the global scope.
TRELVO_REGISTER_SENSOR(21, SLAMSensor, new ::trelvo::tracking::SLAMSensor())

namespace trelvo {
namespace tracking {

namespace {

constexpr int kPyramidLevels = 4;
constexpr float kPyramidScale = 1.5f;

}  // namespace

SLAMSensor::SLAMSensor() : mapPointVector(nullptr)
{
    sensorType = 21;
    // Around a lost map tracking and relocalisation alternate; one missed
    // frame is not reported as a loss.
    autoConnectionKeepPoseFrames = 1;
    camera.setDefault();
    // A size of 0 marks that no camera has been set yet; cameraForTargets tests for exactly this.
    camera.width = 0;
    camera.height = 0;
}

SLAMSensor::~SLAMSensor()
{
    // Mapper threads stop before their maps go.
    for (const std::unique_ptr<SLAMTarget>& target : targets)
        target->mapper.shutdown();
    targets.clear();
}

SLAMTarget* SLAMSensor::findTarget(int cosId) const
{
    // The list keeps ownership, so the returned pointer is valid only while the target stays in
    // it. An unknown id gives null.
    for (const std::unique_ptr<SLAMTarget>& target : targets)
        if (target->cosId == cosId)
            return target.get();
    return nullptr;
}

bool SLAMSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    configuration.basePath = base;
    if (!configuration.validate(xml, xpath))
        return false;

    SLAMConfiguration::TrackingParameters limits;
    configuration.parseObjectLimits(xml, xpath, limits);
    configuration.maxObjectsToDetectPerFrame = limits.maxObjectsToDetectPerFrame;
    configuration.maxObjectsToTrackInParallel = limits.maxObjectsToTrackInParallel;
    configuration.cosPaths = limits.cosPaths;
    parameters.maxObjectsToDetectPerFrame = limits.maxObjectsToDetectPerFrame;
    parameters.maxObjectsToTrackInParallel = limits.maxObjectsToTrackInParallel;

    if (limits.cosPaths.empty()) {
        logWarning("no COS defined in XML config");
        return true;
    }
    for (const std::string& cosPath : limits.cosPaths) {
        // Each COS starts from its own copy of the defaults, so settings parsed for one COS do not
        // leak into the next.
        SLAMCosConfiguration cos = configuration.defaults;
        if (!configuration.parse(xml, xpath, cosPath, cos))
            return false;
        // Both names mean the same start method here; createTarget compares with "image" only, so
        // the alias has to be replaced before the call.
        if (cos.initializationType == "markerless2d")
            cos.initializationType = "image";
        std::unique_ptr<SLAMTarget> target = createTarget(xml, cos);
        if (!target)
            return false;

        // The id is drawn after the target has been built, so a COS that fails to load uses none.
        // The two name tables must carry the same id, as poses are reported under it.
        target->cosId = parameters.nextId();
        cosNames[target->cosId] = target->cosName;
        autoConnectionNames[target->cosId] = target->cosName;
        applyCamera(*target, cameraForTargets());
        // Moving the unique_ptr leaves the target at its address. Other members use that address
        // as a key, so it must not change when the vector grows.
        targets.push_back(std::move(target));
    }
    return true;
}

std::unique_ptr<SLAMTarget> SLAMSensor::createTarget(xml::IXml& xml, SLAMCosConfiguration& cos)
{
    // Until the return the target belongs to this local pointer, so each early null return also
    // frees the half-built target.
    std::unique_ptr<SLAMTarget> target(new SLAMTarget());
    SLAMConfiguration::applyToTarget(cos, *target);
    target->createTrackers(0);
    if (Slam3dPointTracker* tracker = target->trackingState.getPointTracker())
        target->configurePointTracker(*tracker);

    if (cos.initializationType == "image") {
        if (!configuration.loadReferenceImage(xml, cos)) {
            logError("unable to load the reference image of COS '%s'", cos.name.c_str());
            return nullptr;
        }
        target->initialization.referenceImage = cos.referenceImage;
        target->initialization.referenceImageWidthMM = cos.referenceImageWidthMM;
        target->initialization.referenceImageHeightMM = cos.referenceImageHeightMM;
    }
    if (cos.initializationType == "map") {
        // Needs the camera for the pyramid; the map itself is camera-free.
        if (!loadTargetMap(*target, cos.mapPath)) {
            logError("unable to load the map of COS '%s'", cos.name.c_str());
            return nullptr;
        }
    }
    return target;
}

const MobileCamera& SLAMSensor::cameraForTargets()
{
    // The fallback is static because a reference to it is returned. It is built once, at the first
    // call that needs it.
    static const MobileCamera fallback = [] {
        MobileCamera c;
        c.setDefault();
        return c;
    }();
    // Both sides must be non-zero: a camera of 640 x 0 also leads to the fallback.
    if (camera.getWidth() != 0 && camera.getHeight() != 0)
        return camera;
    logWarning("using default camera");
    return fallback;
}

void SLAMSensor::applyCamera(SLAMTarget& target, const MobileCamera& targetCamera)
{
    // Without a camera model the mapper is not given a new one, but the pyramid and the
    // initializer are still rebuilt.
    if (const ICameraModel* model = targetCamera.getCameraModel())
        target.mapper.setCameraModel(*model);
    target.trackingState.setCamera(targetCamera);
    // The pyramid is sized to the camera image, so it has to be replaced whenever the camera
    // changes. It is in place before createInitializer receives the target.
    target.initialization.initializerPyramid = std::make_shared<graphics::ImagePyramid>(
        static_cast<int>(targetCamera.getWidth()), static_cast<int>(targetCamera.getHeight()), kPyramidLevels,
        kPyramidScale, graphics::ImagePyramid::BUILD_DOWNSCALE);
    SLAMConfiguration::createInitializer(target, targetCamera);
}

void SLAMSensor::setCamera(const MobileCamera& newCamera)
{
    // Stored first, so that targets configured later also get this camera through
    // cameraForTargets.
    camera = newCamera;
    for (const std::unique_ptr<SLAMTarget>& target : targets)
        applyCamera(*target, camera);
}

int SLAMSensor::getRequiredSensors()
{
    // One target that predicts motion from attitude is enough to request it for the whole sensor;
    // gravity is requested in either case.
    for (const std::unique_ptr<SLAMTarget>& target : targets)
        if (target->status.useAttitudeForMotionPrediction)
            return ISensorsComponent::SENSOR_GRAVITY | ISensorsComponent::SENSOR_ATTITUDE;
    return ISensorsComponent::SENSOR_GRAVITY;
}

void SLAMSensor::setExternalInitializer(const std::shared_ptr<SlamInitializer>& initializer)
{
    if (!initializer)
        return;
    for (const std::unique_ptr<SLAMTarget>& target : targets) {
        target->initialization.initializer = initializer;
        target->initialization.initializationType = "external";
        // A listener that is already there is kept; only a target without one gets a new writer.
        if (!target->initialization.initialMapListener)
            target->initialization.initialMapListener.reset(new InitialMapWriter());
        target->initialization.initializationFailed = false;
        target->initialization.failedInitializationFrames = 0;
        // The three flags change together: the target goes back to initialising and is neither
        // tracked nor relocalised meanwhile.
        target->initializing = true;
        target->tracking = false;
        target->relocalizing = false;
    }
}

void SLAMSensor::setImageBuffers(const std::shared_ptr<ImageBuffers> & buffers)
{
    std::shared_ptr<ImageBuffers> held = buffers;
    // The sensor keeps a share of the buffers because the trackers receive only a raw pointer.
    sharedImageBuffers = held;
    for (const std::unique_ptr<SLAMTarget>& target : targets)
        target->trackingState.setTrackerImage(held.get());
}

void SLAMSensor::setMapPointVector(std::vector<float>* points)
{
    // The command that fills the vector holds the same mutex while it writes. Once a call with
    // null has returned, the old vector is no longer written.
    std::lock_guard<std::mutex> lock(mapPointVectorMutex);
    mapPointVector = points;
}

// Splits the map points into those tracked at present and the rest. Both output vectors are
// appended to, not cleared, and an unknown id leaves them untouched.
void SLAMSensor::getPointCloud(std::vector<Vector3d>& trackedPoints, std::vector<Vector3d>& otherPoints, int cosId)
{
    SLAMTarget* target = findTarget(cosId);
    if (!target) {
        logError("requested COS not found");
        return;
    }
    std::vector<ReferenceID> tracked;
    tracked.reserve(target->trackedFeatures.size());
    for (const SLAMTracking::TrackedPoint& point : target->trackedFeatures)
        tracked.push_back(point.referenceId);
    // binary_search below needs sorted ids; it avoids a pass over all tracked points for each map
    // point.
    std::sort(tracked.begin(), tracked.end());
    SharedObservationGraph::ReadHandle lock = target->trackingMap.lockForReading();
    const ObservationGraph& graph = lock.graph();
    // Indices can have gaps after removals, so the graph is walked with its own iteration, which
    // ends at -1.
    for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
        const ObservationGraph::Position& p = graph.getReferencePosition(r);
        const Vector3d point(static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()));
        if (std::binary_search(tracked.begin(), tracked.end(), graph.getReferenceID(r)))
            trackedPoints.push_back(point);
        else
            otherPoints.push_back(point);
    }
}

}  // namespace tracking
}  // namespace trelvo
