// Markerless 2D sensor: construction, configuration and the camera.

#include <algorithm>
#include <cmath>

#include <trelvo/ISensorsComponent.h>

#include "Common/Images/ImageGeometry.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/Planar/Markerless2DSensor.h"
#include "Tracking/Planar/UprightGrey.h"

#include "Common/Math/RandomUtils.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Configuration/SensorParameterParser.h"

// Turns the XML configuration into a working sensor and can do so repeatedly: the previous worker
// and trackers are stopped and freed, defaults restored, sensor-wide parameters read, then one
// tracker is built per SensorCOS. Pattern setup borrows the member features as scratch space, the
// same container the frame step fills with camera corners. Slow extraction can go to a worker
// thread through initJobs, guarded by jobMutex; its results return through initResults and are
// accepted by generation number. The camera is stored, so it may be set before or after
// configuration.
TRELVO_REGISTER_SENSOR(25, Markerless2DSensor, new ::trelvo::tracking::Markerless2DSensor())

namespace trelvo {
namespace tracking {

namespace {

const char* const kSimilarityRangeWarning =
    "<SimilarityThreshold> parameter out of required range [-1.0,1.0]. SimilarityThreshold is set to the default "
    "value.";

// A missing parameter and an empty one both come back as an empty string; callers that must tell
// them apart ask has() first.
std::string valueOf(const std::map<std::string, std::string>& values, const char* name)
{
    std::map<std::string, std::string>::const_iterator it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

bool has(const std::map<std::string, std::string>& values, const char* name)
{
    return values.find(name) != values.end();
}

// atof gives 0 for text that does not start with a number, so such text cannot be told from a real
// 0 here.
float toFloat(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

// Unreadable or missing numbers become 0. Callers rely on this: they treat values below 1 as not
// given and put their default in place.
int toInt(const std::string& text)
{
    int v = 0;
    return common::stringToInt(text, v) ? v : 0;
}

// Template cells across a reference image; two float grids of this size
// squared per tracker stage.
const int kLargestTrackingDiameter = 1024;
// Far more features than an image yields; keeps the counts derived from the
// request within int.
const int kLargestFeatureCount = 100000;

// A requested feature count: at least 50, at most the largest.
int boundedFeatureCount(int requested, const char* name)
{
    // The upper limit is tested first and logged, while a request below 50 is raised silently: 20
    // gives 50, 300 stays 300, 200000 gives 100000 with a warning.
    if (requested > kLargestFeatureCount) {
        logWarning("%s %d is above the largest, %d: using %d.", name, requested, kLargestFeatureCount,
                   kLargestFeatureCount);
        return kLargestFeatureCount;
    }
    return std::max(50, requested);
}

bool equalsNoCase(const std::string& text, const char* word)
{
    return common::compareNoCase(text, word) == 0;
}

}  // namespace

// The worker object is created here but started only by addInitDetectionJob(), so a sensor without
// background jobs runs no thread. The extractors stay null until readConfiguration() creates them.
Markerless2DSensor::Markerless2DSensor()
    : maxObjectsToTrackInParallel(1), maxObjectsToDetectPerFrame(5), similarityThreshold(0.7f),
      regionOfInterest{0.f, 0.f, 1.f, 1.f}, iterationsFast(5), featureOrientationAssignment(0), cameraMatrix(3, 3),
      pyramid(1, 1, 4, 1.5f, 1), features(3, 2000), homographyEstimator(400), numberOfRequestedCameraImageFeatures(0),
      asynchronousInitUsed(false), awaitBackgroundFeatures(false), jobMutex(false), workerActive(false), resultMutex(false), abortInit(false),
      roiPixels{0, 0, 0, 0}, cameraExtractions(0)
{
    initThread.reset(new InitDetectionThread(this));
    sensorType = 25;
}

// The worker uses the queue, the mutexes and the extractor of this object, so it must have ended
// before the members are destroyed.
Markerless2DSensor::~Markerless2DSensor()
{
    unload();
}

// Ends the worker before freeing what it uses. The order matters: the abort flag makes it discard
// the result in hand, the emptied queue gives it no further job, and join() then waits for the
// current one at most. Calling this twice is harmless because the pointers are reset and the
// tracker map is cleared. Afterwards initThread is null until resetDefaults() makes a new one.
void Markerless2DSensor::unload()
{
    if (initThread) {
        abortInit.store(true);
        jobMutex.lock();
        initJobs.clear();
        jobMutex.unlock();
        initThread->join();
        initThread.reset();
        // No lock is needed here, since the worker has been joined.
        workerActive = false;
    }
    // The map holds plain pointers that this class owns, so they are deleted by hand.
    for (auto& t : trackers)
        delete t.second;
    trackers.clear();
    featureExtractor.reset();
    initFeatureExtractor.reset();
    classifier.reset();
}

// Must follow unload(): abortInit may be cleared only once the old worker has ended, or that
// worker would store a result it was told to drop. It must also be cleared before new jobs are
// queued, or their results would be thrown away.
void Markerless2DSensor::resetDefaults()
{
    maxObjectsToTrackInParallel = 1;
    similarityThreshold = 0.7f;
    iterationsFast = 5;
    featureOrientationAssignment = 0;
    regionOfInterest[0] = regionOfInterest[1] = 0.f;
    regionOfInterest[2] = regionOfInterest[3] = 1.f;
    classifier.reset();
    numberOfRequestedCameraImageFeatures = 0;
    asynchronousInitUsed = false;
    unsigned int seed = 0;
    awaitBackgroundFeatures = getFixedRandomSeed(seed);
    abortInit.store(false);
    initThread.reset(new InitDetectionThread(this));
    sensorType = 25;
}

// Returns false when there is no pattern, when there are too many, or when one pattern fails; the
// first failing pattern ends the loop. The previous setup is gone by then, so a failed call does
// not fall back to it.
bool Markerless2DSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath)
{
    Sensor::readConfiguration(xml, xpath, basePath);
    unload();
    resetDefaults();

    const int count = xml.getInt(("count(" + xpath + "/SensorCOS)").c_str());
    if (count == 0) {
        logError("\nError: Tracking data does not contain any pattern.\n");
        return false;
    }
    if (count > kMaxPatterns) {
        logError("\nError: More than 1000 pattern are not supported. Please reduce the amount of patterns in your "
                 "configuration.\n");
        return false;
    }

    std::map<std::string, std::string> values;
    const std::vector<std::string> names = {"SimilarityThreshold",
                                            "IterationsFast",
                                            "ForceClassificationForDetection",
                                            "ClassificationData",
                                            "ClassificationData/@Type",
                                            "RegionOfInterest",
                                            "RegionOfInterest/@X",
                                            "RegionOfInterest/@Y",
                                            "RegionOfInterest/@Width",
                                            "RegionOfInterest/@Height",
                                            "NumberOfRequestedCameraImageFeatures"};
    xml.getValues((xpath + "/Parameters").c_str(), names, values);

    SensorParameterParser parser(xml, xpath);
    maxObjectsToDetectPerFrame = parser.getMaxObjectsToDetectPerFrame(5);
    maxObjectsToTrackInParallel = parser.getMaxObjectsToTrackInParallel(1);

    if (has(values, "SimilarityThreshold")) {
        const float v = toFloat(valueOf(values, "SimilarityThreshold"));
        // Written as a test for the valid range, so that a NaN, which fails both comparisons, also
        // ends in the warning and leaves the default.
        if (v >= -1.f && v <= 1.f)
            similarityThreshold = v;
        else
            logWarning("%s", kSimilarityRangeWarning);
    }
    iterationsFast = toInt(valueOf(values, "IterationsFast"));
    if (iterationsFast <= 0)
        iterationsFast = 5;
    featureOrientationAssignment = parser.getFeatureOrientationAssignment();

    // Classifier: forced, or for 20 patterns and more unless forbidden, or
    // whenever classification data is given.
    const std::string forceText = valueOf(values, "ForceClassificationForDetection");
    // Any other text, or none, sets neither flag and leaves the choice to the pattern count: 19
    // patterns without data get no classifier, 20 do.
    const bool force = equalsNoCase(forceText, "true");
    const bool forbid = equalsNoCase(forceText, "false");
    const std::string data = valueOf(values, "ClassificationData");
    const bool hasData = !data.empty();
    int32_t descriptorType = 3;
    if (force || (!forbid && count >= 20) || hasData) {
        classifier.reset(new LearningModeDetector(5, -1, 3, 1.f));
        classifier->startLearningMode();
        if (hasData) {
            int32_t loaded = 0;
            // With this type the data stands in the XML itself; otherwise the text is a file name
            // relative to basePath.
            if (valueOf(values, "ClassificationData/@Type") == "base64Binary")
                loaded = classifier->loadClassificationData(xml, xpath + "/Parameters/ClassificationData/text()");
            else
                loaded = classifier->loadClassificationDataFromFile(basePath.joinUTF8(data.c_str()));
            // Loaded data dictates the descriptor type, because the features compared with it must
            // be of the same kind. The type therefore has to be settled before the extractors and
            // the feature container are created below.
            if (loaded != 0)
                descriptorType = classifier->getDescriptorType();
            else
                logWarning("The classifier data could not be loaded from the specified file. It is therefore "
                           "generated online.");
        }
    }

    // The region is taken only if all four attributes are present. Values are fractions of the
    // picture, and the size is cut to what remains beside the origin: X 0.7 with Width 0.5 gives a
    // width of 0.3, and X 1 gives a width of 0.
    if (has(values, "RegionOfInterest/@X") && has(values, "RegionOfInterest/@Y") &&
        has(values, "RegionOfInterest/@Width") && has(values, "RegionOfInterest/@Height")) {
        float x = std::min(1.f, std::max(0.f, toFloat(valueOf(values, "RegionOfInterest/@X"))));
        float y = std::min(1.f, std::max(0.f, toFloat(valueOf(values, "RegionOfInterest/@Y"))));
        float w = std::max(0.f, toFloat(valueOf(values, "RegionOfInterest/@Width")));
        float h = std::max(0.f, toFloat(valueOf(values, "RegionOfInterest/@Height")));
        if (x + w > 1.f)
            w = 1.f - x;
        if (y + h > 1.f)
            h = 1.f - y;
        regionOfInterest[0] = x;
        regionOfInterest[1] = y;
        regionOfInterest[2] = w;
        regionOfInterest[3] = h;
    } else if (has(values, "RegionOfInterest")) {
        logError("Please set all attributes for parameter node <RegionOfInterest>");
    }

    numberOfRequestedCameraImageFeatures = 316;
    if (has(values, "NumberOfRequestedCameraImageFeatures"))
        numberOfRequestedCameraImageFeatures = boundedFeatureCount(
            toInt(valueOf(values, "NumberOfRequestedCameraImageFeatures")), "NumberOfRequestedCameraImageFeatures");

    // Two extractors with the same settings: this one serves the calling thread, the other the
    // worker, so neither has to wait for the other. Sharing the descriptor type lets background
    // features replace those extracted here.
    featureExtractor.reset(new FeatureExtractor(descriptorType, featureOrientationAssignment));
    featureExtractor->setCamera(uprightFeatureCamera(camera));
    initFeatureExtractor.reset(new FeatureExtractor(descriptorType, featureOrientationAssignment));
    // The descriptor type belongs to the container, so a change of type needs a new one.
    if (features.descriptorType != descriptorType)
        features = FeatureContainer<Feature2D>(descriptorType, 2000);

    detectionFailures.clear();
    trackingState.clear();
    cosNames.clear();
    cosByName.clear();
    for (auto& t : trackers)
        delete t.second;
    trackers.clear();

    // XPath positions count from 1, as do the COS indices. configurePattern() numbers patterns by
    // the size of cosNames, which was just cleared, so i and the returned index agree, and the two
    // maps below can be keyed by i.
    for (int i = 1; i <= count; ++i) {
        const int index = configurePattern(xml, xpath + "/SensorCOS[" + std::to_string(i) + "]");
        if (index < 0) {
            logError("Problem in XML detected: coordinate system %i (name: %s) causes interruption of "
                     "initialization",
                     i, std::to_string(i).c_str());
            features.clear();
            features.setCapacity(2000);
            return false;
        }
        detectionFailures[i] = 0;
        trackingState[i] = false;
    }
    // Learning ends after the last pattern has been added and before processFrame() asks the
    // classifier for a ranking.
    if (classifier)
        classifier->stopLearningMode();
    // Drops the reference features of the last pattern, for which the container served as scratch
    // space.
    features.clear();
    features.setCapacity(2000);
    return true;
}

// Builds the tracker of one pattern: reads its parameters, loads the reference as an upright grey
// image, obtains features from a map, by extraction or through a background job, and hands both to
// the tracker. It needs the extractors and the classifier made by readConfiguration(), and
// overwrites the member features.
int Markerless2DSensor::configurePattern(xml::IXml& xml, const std::string& cosXPath)
{
    SensorCOSParameterParser cosParser(xml, cosXPath);
    const std::string name = cosParser.getSensorCosID();
    std::map<std::string, std::string> values;
    const std::vector<std::string> names = {"TrackingDiameter/@Coarse",
                                            "TrackingDiameter/@Fine",
                                            "SimilarityThreshold",
                                            "Map",
                                            "NumberOfRequestedReferenceImageFeatures",
                                            "OptimizeReferenceImageFeatures",
                                            "InitializeAsynchronously"};
    xml.getValues((cosXPath + "/Parameters").c_str(), names, values);
    int coarse = toInt(valueOf(values, "TrackingDiameter/@Coarse"));
    if (coarse < 1)
        coarse = 32;
    int fine = toInt(valueOf(values, "TrackingDiameter/@Fine"));
    if (fine < 1)
        fine = 64;
    if (coarse > kLargestTrackingDiameter || fine > kLargestTrackingDiameter) {
        logError("Error Markerless2DSensor: TrackingDiameter %d / %d is above the largest, %d.", coarse, fine,
                 kLargestTrackingDiameter);
        return -1;
    }
    // The pattern inherits the sensor-wide threshold, and an out-of-range value of its own leaves
    // that inherited one in force.
    float similarity = similarityThreshold;
    if (has(values, "SimilarityThreshold")) {
        const float v = toFloat(valueOf(values, "SimilarityThreshold"));
        if (v >= -1.f && v <= 1.f)
            similarity = v;
        else
            logWarning("%s", kSimilarityRangeWarning);
    }

    float widthMM = 0.f, heightMM = 0.f;
    std::unique_ptr<graphics::Image> loaded(cosParser.loadReferenceImage(basePath, widthMM, heightMM));
    if (!loaded || !loaded->getData()) {
        logError("Error Markerless2DSensor: Reference image not found!");
        return -1;
    }
    std::unique_ptr<graphics::Image> grey(new graphics::Image());
    grey->convertToGray(*loaded, false);
    loaded.reset();
    // From here on row 0 is the top row, for extraction as well as for the tracker's reference.
    if (!grey->isOriginUpperLeft())
        graphics::flipVertically(*grey);
    const int width = grey->getWidth();
    const int height = grey->getHeight();
    if (!grey->getData() || width <= 0 || height <= 0) {
        logError("Error Markerless2DSensor: Reference image not found!");
        return -1;
    }

    // Taken after the image checks, so an unusable image uses up no index. If two patterns share a
    // name, each keeps its own index, but cosByName leads to the later one.
    const int cosIndex = static_cast<int>(cosNames.size()) + 1;
    cosNames[cosIndex] = name;
    cosByName[name] = cosIndex;
    // The counter is not reset on reconfiguration. A result left over from an earlier setup thus
    // carries a lower number, and installInitResults() drops it: after a second configuration COS
    // 1 has generation 2, and a leftover tagged 1 does not match. It must be raised before
    // addInitDetectionJob() copies it into the job.
    ++generation[cosIndex];

    if (!(width == 40 && height == 40)) {
        const float rw = widthMM / static_cast<float>(width);
        const float rh = heightMM / static_cast<float>(height);
        // Compares millimetres per pixel in both directions. A 400 x 200 image given as 100 x 60
        // mm has 0.25 and 0.3, a difference of 20 percent, which is logged; setup continues all
        // the same.
        if (std::fabs(rw - rh) / rw > 0.1f)
            logError("Dimension of the template image has been determined as %f x %f, while the pixel dimension is "
                     "%d x %d. The aspect ratios differ too much for the tracker to work correctly. ",
                     widthMM, heightMM, width, height);
    }

    features.clear();
    bool featuresReady = false;
    if (has(values, "Map")) {
        const int kind =
            loadFeaturesFromTrackingConfiguration(features, xml, basePath, cosXPath + "/Parameters/Map/");
        if (kind != 0 && kind != featureExtractor->getDescriptorType()) {
            logError("Features loaded from file are not of required type.");
            features.clear();
        } else if (kind == 0) {
            features.clear();  // nothing half-loaded stays behind
        } else if (kind == featureExtractor->getDescriptorType() && !features.empty()) {
            // Features from a map are accepted for a 40 x 40 reference only, and the template
            // diameters are then fixed, overriding the configured ones.
            if (width == 40 && height == 40) {
                featuresReady = true;
                fine = 40;
                coarse = 32;
            } else {
                logError("The pattern size is inconsistent with the map. Size of %i x %i is necessary.", fine, fine);
                features.clear();
            }
        }
    }

    // One side of 60 pixels is enough: 200 x 50 is extracted from, while 59 x 59 depends on map
    // features and fails without them.
    if (width >= 60 || height >= 60) {
        int requested = 300;
        if (has(values, "NumberOfRequestedReferenceImageFeatures"))
            requested = boundedFeatureCount(toInt(valueOf(values, "NumberOfRequestedReferenceImageFeatures")),
                                            "NumberOfRequestedReferenceImageFeatures");
        const bool optimize = !equalsNoCase(valueOf(values, "OptimizeReferenceImageFeatures"), "false");
        if (equalsNoCase(valueOf(values, "InitializeAsynchronously"), "false")) {
            features.clear();
            if (optimize)
                featureExtractor->selectRepresentativeFeatures(*grey, features, requested, nullptr);
            else
                featureExtractor->extractMultiViewFeatures(*grey, features, requested, 0, 0.f, nullptr, false);
            addSmallScaleFeatures(*featureExtractor, *grey, features);
        } else {
            asynchronousInitUsed = true;
            if (optimize) {
                // A quick, unselected set lets the tracker detect from the first frame; the
                // worker's selected set replaces it later. Without optimization the tracker starts
                // with an empty set until the job is done.
                featureExtractor->extractMultiViewFeatures(*grey, features, requested, 0, 0.f, nullptr, false);
                addSmallScaleFeatures(*featureExtractor, *grey, features);
                addInitDetectionJob(static_cast<unsigned int>(cosIndex), *grey, requested, true);
            } else {
                addInitDetectionJob(static_cast<unsigned int>(cosIndex), *grey, requested, false);
            }
        }
    } else {
        if (width != fine || height != fine)
            logError("The pattern size is too small.");
        if (!featuresReady) {
            logError("Configuration does not contain the required information to configure a tracker.");
            return -1;
        }
    }

    // The trackers share the sensor's estimator and matcher by pointer, so they must not outlive
    // the sensor; unload() deletes them before those members go.
    std::unique_ptr<Markerless2DTracker> tracker(new Markerless2DTracker(
        &homographyEstimator, &featureMatcher, similarity, iterationsFast, 5, coarse, fine, cosIndex));
    tracker->setCamera(camera);
    tracker->setReference(*grey, widthMM, heightMM, features);
    if (classifier) {
        // Learned under the pattern's name, which processFrame() maps back to the index through
        // cosByName.
        if (classifier->hasPrecomputedData())
            classifier->learnFromPrecomputedData(name, -1.f);
        else
            classifier->learnFromFeatureSet(name, features, -1.f, 0.f);
    }
    trackers[cosIndex] = tracker.release();
    return cosIndex;
}

// Returns true if a worker is running or could be started. The job carries the current generation
// of its COS, so its result can be recognised as outdated later.
bool Markerless2DSensor::addInitDetectionJob(unsigned int cosIndex, const graphics::Image& image,
                                             int requestedFeatures, bool optimize)
{
    if (!initThread)
        return false;
    InitDetectionJob job;
    job.image = image;  // the pixel buffer is shared
    job.generation = generation[static_cast<int>(cosIndex)];
    job.requestedFeatures = requestedFeatures;
    job.optimize = optimize;
    jobMutex.lock();
    // A job still waiting for the same COS is overwritten, so only the newest one is run.
    initJobs[cosIndex] = job;
    // The worker ends only after finding the queue empty under this lock, so
    // either it takes the job or it has ended and is started again.
    const bool needStart = !workerActive;
    // Set while the lock is still held, so that a second caller does not start the worker too.
    workerActive = true;
    jobMutex.unlock();
    if (!needStart)
        return true;
    // The flag is cleared shortly before run() returns, so the old thread may still be on its way
    // out; it has to be finished before the same object is started again.
    initThread->join();  // a worker that ended by itself
    const bool started = initThread->start();
    if (!started) {
        jobMutex.lock();
        // The job stays queued. With the flag cleared, the next call tries to start the worker
        // again, which then takes this job as well.
        workerActive = false;
        jobMutex.unlock();
    }
    return started;
}

// Before the first configuration there are no trackers and no extractor; the stored camera is then
// applied when they are created. The intrinsic matrix serves processPattern() for projecting a
// pattern's origin into the region of interest.
void Markerless2DSensor::setCamera(const MobileCamera& camera_)
{
    camera = camera_;
    for (auto& t : trackers)
        t.second->setCamera(camera);
    if (featureExtractor)
        featureExtractor->setCamera(uprightFeatureCamera(camera));
    camera.getIntrinsicMatrix(cameraMatrix);
}

int Markerless2DSensor::getRequiredSensors()
{
    // Gravity is requested for orientation mode 2 only; processFrame() passes it to the extractor
    // when a frame carries it.
    return featureOrientationAssignment == 2 ? ISensorsComponent::SENSOR_GRAVITY : ISensorsComponent::SENSOR_NONE;
}

// The tracker remains owned by the sensor, and the pointer is no longer valid after the next
// readConfiguration(). An unknown index gives null.
const Markerless2DTracker* Markerless2DSensor::getTracker(int cos) const
{
    std::map<int, Markerless2DTracker*>::const_iterator it = trackers.find(cos);
    return it == trackers.end() ? nullptr : it->second;
}

int32_t Markerless2DSensor::getDetectionFailures(int cos) const
{
    std::map<int, int32_t>::const_iterator it = detectionFailures.find(cos);
    return it == detectionFailures.end() ? 0 : it->second;
}

bool Markerless2DSensor::isTracked(int cos) const
{
    // Looked up with find(), since operator[] would insert an entry for an unknown index and is
    // not available in a const method.
    std::map<int, bool>::const_iterator it = trackingState.find(cos);
    return it != trackingState.end() && it->second;
}

int32_t Markerless2DSensor::getGeneration(int cos) const
{
    std::map<int, int32_t>::const_iterator it = generation.find(cos);
    return it == generation.end() ? 0 : it->second;
}

// Writes x, y, width and height, so out needs room for four values. They stay 0 until
// processFrame() has received a usable picture.
void Markerless2DSensor::getRegionOfInterestPixels(int32_t* out) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = roiPixels[i];
}

}  // namespace tracking
}  // namespace trelvo
