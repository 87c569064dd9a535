/*
 * Turns each configured reference picture into a flat feature map and, frame by frame, detects or
 * tracks it to fill poses and qualities. readConfiguration builds the targets and may queue jobs
 * for a background worker; processFrame steps the targets and installs finished results at its
 * end. The worker shares only the job queue, the results, the abort flag and its own extractor
 * with the rest, under jobMutex and resultMutex. targets and generation have no lock, so the calls
 * that use them must not overlap. The generation number carried by a job tells whether its result
 * still fits the target of that index.
 */
#include "Tracking/Planar/Robust2DSensor.h"

#include <algorithm>

#include <trelvo/ISensorsComponent.h>

#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Configuration/SensorParameterParser.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/SLAM/Map/FeatureMapSaving.h"

// The number is the same as the sensorType set in the constructor.
TRELVO_REGISTER_SENSOR(26, Robust2DSensor, new ::trelvo::tracking::Robust2DSensor())

namespace trelvo {
namespace tracking {

namespace {

// Shared by both feature extractors and the multi-target tracker, so that reference and camera
// features carry the same kind of descriptor.
const int32_t kDescriptorType = 3;
const int32_t kCapacity = 2000;

// Reference pixel (x, y) lies at (sx x + ox, sy y + oy, 0) on the plane: the
// origin at the picture's centre, millimetres.
void planeMapping(const Robust2DSensor::TargetSpecificInformation& target, float& sx, float& sy, float& ox,
                  float& oy)
{
    // Pixel centres are mapped, hence the width less one. 100 pixels over 200 mm give sx = 2 and
    // ox = -99: pixel 0 lies at -99 and pixel 99 at 99, each half a pixel inside the picture's
    // edge.
    sx = target.widthMM / static_cast<float>(target.widthPixels);
    sy = target.heightMM / static_cast<float>(target.heightPixels);
    ox = sx * -(static_cast<float>(target.widthPixels) - 1.0f) / 2.0f;
    oy = sy * -(static_cast<float>(target.heightPixels) - 1.0f) / 2.0f;
}

}  // namespace

// Joined here, while the derived object still exists, because run uses its sensor member.
Robust2DSensor::InitDetectionThread::~InitDetectionThread() { join(); }

// Takes jobs in order of COS index until the queue is empty or an abort is asked for. jobMutex is
// held while the queue is examined and released during the extraction, so new jobs can be queued
// meanwhile.
void Robust2DSensor::InitDetectionThread::run()
{
    if (!sensor)
        return;
    Robust2DSensor& s = *sensor;
    s.jobMutex.lock();
    while (!s.initJobs.empty() && !s.abortInit.load()) {
        std::map<unsigned int, InitDetectionJob>::iterator first = s.initJobs.begin();
        const unsigned int cos = first->first;
        // A copy, since the entry is erased before the lock is released and a new job for the same
        // COS may take its place.
        const InitDetectionJob job = first->second;
        s.initJobs.erase(first);
        s.jobMutex.unlock();

        FeatureContainer<Feature2D> container(s.initFeatureExtractor->getDescriptorType(), kCapacity);
        if (job.optimize)
            s.initFeatureExtractor->selectRepresentativeFeatures(job.image, container, job.requestedFeatures,
                                                                 &s.abortInit);
        else
            s.initFeatureExtractor->extractMultiViewFeatures(job.image, container, job.requestedFeatures, 0, 0.f,
                                                             nullptr, false);
        // An aborted extraction may have stopped early, so its features are dropped. Otherwise the
        // result overwrites one for the same COS that has not been installed yet.
        if (!s.abortInit.load()) {
            s.resultMutex.lock();
            InitDetectionResult& result = s.initResults[cos];
            result.features.swap(container.features);
            result.capacity = container.capacity;
            result.descriptorType = container.descriptorType;
            result.generation = job.generation;
            s.resultMutex.unlock();
        }
        s.jobMutex.lock();
    }
    // Cleared under the same lock that covered the test for an empty queue. Otherwise a job could
    // be queued in between, see an active worker and never be started.
    s.workerActive = false;
    s.jobMutex.unlock();
}

Robust2DSensor::Robust2DSensor()
    : maxObjectsToDetectPerFrame(5), maxObjectsToTrackInParallel(1), detectionCursor(0), asynchronousInitUsed(false),
      featureOrientationAssignment(0), initExtractorMode(0), initThread(new InitDetectionThread(this)), workerActive(false),
      abortInit(false)
{
    sensorType = 26;
}

// The worker is stopped first, because it uses the extractor, the mutexes and the maps of this
// object.
Robust2DSensor::~Robust2DSensor()
{
    stopInitThread();
    initThread.reset();
    targets.clear();
    multiTargetTracker.reset();
    initFeatureExtractor.reset();
}

// Ends the worker and discards the waiting jobs. The flag is raised before the queue is cleared,
// so that a running extraction can end early, and lowered only after the join; lowered sooner, the
// worker could miss it, left raised, it would stop the next run at once. Results already stored
// stay and are sorted out by their generation.
void Robust2DSensor::stopInitThread()
{
    if (!initThread)
        return;
    abortInit.store(true);
    jobMutex.lock();
    initJobs.clear();
    jobMutex.unlock();
    initThread->join();
    jobMutex.lock();
    workerActive = false;
    jobMutex.unlock();
    abortInit.store(false);
}

int Robust2DSensor::getRequiredSensors()
{
    return ISensorsComponent::SENSOR_GRAVITY | ISensorsComponent::SENSOR_ATTITUDE;
}

// The camera is also kept, because trackers made by a later readConfiguration are given this copy.
void Robust2DSensor::setCamera(const MobileCamera& c)
{
    camera = c;
    if (multiTargetTracker)
        multiTargetTracker->setCamera(c);
    for (TargetSpecificInformation& t : targets)
        t.tracker->setCamera(c);
}

// Rebuilds all targets from the configuration. It gives up at the first target that fails; those
// configured before it remain in targets.
bool Robust2DSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    SensorParameterParser parser(xml, xpath);
    maxObjectsToDetectPerFrame = parser.getMaxObjectsToDetectPerFrame(5);
    maxObjectsToTrackInParallel = parser.getMaxObjectsToTrackInParallel(1);
    int32_t mode = parser.getFeatureOrientationAssignment();
    if (mode == ORIENTATION_FAST) {
        logWarning("Feature orientation mode not supported.");
        mode = ORIENTATION_REGULAR;
    }
    featureOrientationAssignment = mode;

    targets.clear();
    // Used on the calling thread only; the worker has an extractor of its own, so the two can
    // extract at the same time.
    FeatureExtractor extractor(kDescriptorType, mode);
    // The worker uses the extractor (and switches its mode while it extracts):
    // it stops before the extractor goes, and the mode is read from our copy.
    if (!initFeatureExtractor || initExtractorMode != mode) {
        // With an unchanged mode the worker keeps running, and results for the old targets are
        // told apart by their generation.
        stopInitThread();
        initFeatureExtractor.reset(new FeatureExtractor(kDescriptorType, mode));
        initExtractorMode = mode;
    }
    multiTargetTracker.reset(new MultiTargetTracker(kDescriptorType, mode));
    multiTargetTracker->setCamera(camera);
    for (const std::string& cosPath : parser.getSensorCOSPaths()) {
        if (configureTarget(xml, cosPath, extractor) != 0)
            return false;
    }
    return true;
}

// Builds one target: tracker, reference picture, features and aligner. Returns 0, or -1 when the
// picture cannot be loaded, in which case neither a name nor a target has been added.
int Robust2DSensor::configureTarget(xml::IXml& xml, const std::string& cosPath, FeatureExtractor& extractor)
{
    SensorCOSParameterParser parser(xml, cosPath);
    TargetSpecificInformation target;
    target.numExtensibleFeatures = parser.getNumExtensibleFeatures(kDefaultExtensibleFeatures);
    target.minMatches = parser.getMinMatches(kDefaultMinMatches);
    target.tracker.reset(new SLAMNavigationTracker(extractor.getDescriptorType(), parser.getMinTriangulationAngle(6.0f),
                                                   parser.getInlierThreshold(9.0f)));
    target.tracker->setCamera(camera);
    FeatureMap3D features(target.tracker->getFeatureContainer().descriptorType, kCapacity);

    float widthMM = 0.0f, heightMM = 0.0f;
    std::unique_ptr<graphics::Image> reference(parser.loadReferenceImage(basePath, widthMM, heightMM));
    if (!reference || !reference->getData()) {
        logError("Error Robust2DSensor: Reference image not found!");
        return -1;
    }
    // Rows from the bottom, as the camera pictures are tracked.
    graphics::Image grey;
    grey.convertToGray(*reference, true);
    const int32_t cosIndex = static_cast<int32_t>(cosNames.size()) + 1;
    cosNames[cosIndex] = parser.getSensorCosID();
    // From here on, results of jobs queued earlier for this index no longer match and are
    // discarded.
    ++generation[cosIndex];

    const bool optimize = parser.getOptimizeReferenceImageFeatures();
    const bool async = parser.getInitializeAsynchronously();
    if (async) {
        asynchronousInitUsed = true;
        // The target can be detected right away with these features; with optimize set, the
        // worker's selection replaces them later. The job may finish before the target is in
        // targets, which does no harm, as results are only looked up at the end of processFrame.
        extractor.extractMultiViewFeatures(grey, features, kReferenceFeatures, 0, 0.0f, nullptr, false);
        if (optimize)
            addInitDetectionJob(static_cast<unsigned int>(cosIndex), grey, kReferenceFeatures, true);
    } else if (optimize) {
        FeatureContainer<Feature2D> selected(features.descriptorType, kCapacity);
        extractor.selectRepresentativeFeatures(grey, selected, kReferenceFeatures, nullptr);
        features = selected;
    } else {
        extractor.extractMultiViewFeatures(grey, features, kReferenceFeatures, 0, 0.0f, nullptr, false);
    }

    target.cosIndex = cosIndex;
    target.widthMM = widthMM;
    target.heightMM = heightMM;
    target.widthPixels = grey.getWidth();
    target.heightPixels = grey.getHeight();
    float sx, sy, ox, oy;
    // Needs the four sizes set above. The aligner gets the same mapping that
    // installReferenceFeatures uses, so a map point leads back to the reference pixel it came
    // from.
    planeMapping(target, sx, sy, ox, oy);
    target.aligner.setReference(grey, sx, sy, ox, oy);
    targets.push_back(std::move(target));
    // target has been moved from, so the stored element is used.
    installReferenceFeatures(features, targets.back());
    return 0;
}

// Replaces the target's reference features and keeps the points added while tracking. Their ids
// are remembered for the next replacement. Used for the first set as well as for a result of the
// worker.
void Robust2DSensor::installReferenceFeatures(const FeatureMap3D& features, TargetSpecificInformation& target)
{
    FeatureMap3D& map = target.tracker->getFeatureContainer();
    for (const MapFeatureID& id : target.referenceFeatureIds)
        map.features.erase(id);
    target.referenceFeatureIds.clear();
    // Room for the new reference features on top of the extensible ones: 500 and 480 give 980. If
    // the map is full all the same, the remaining features are left out.
    map.setCapacity(target.numExtensibleFeatures + features.size());
    float sx, sy, ox, oy;
    planeMapping(target, sx, sy, ox, oy);
    for (const auto& entry : features) {
        FeatureMap3D::iterator added = map.add();
        if (added == map.end())
            return;
        Feature3D& f = added->second;
        // Copies the whole feature, after which the pixel position is replaced by millimetres on
        // the plane.
        f = entry.second;
        f.x = sx * entry.second.x + ox;
        f.y = sy * entry.second.y + oy;
        f.z = 0.0f;
        // Along the viewing direction of a camera in front of the picture.
        f.setNormal(Vector3d(0.0f, 0.0f, -1.0f));
        target.referenceFeatureIds.insert(added->first);
    }
}

bool Robust2DSensor::addInitDetectionJob(unsigned int cosIndex, const graphics::Image& image, int requestedFeatures,
                                         bool optimize)
{
    if (!initThread)
        return false;
    InitDetectionJob job;
    job.image = image;
    job.generation = generation[static_cast<int>(cosIndex)];
    job.requestedFeatures = requestedFeatures;
    job.optimize = optimize;
    jobMutex.lock();
    // A job still waiting for this COS is replaced; one already being worked on runs to its end.
    initJobs[cosIndex] = job;
    const bool needStart = !workerActive;
    // Set before the thread is started, so that only one caller starts it.
    workerActive = true;
    jobMutex.unlock();
    if (!needStart)
        return true;
    // The previous run may have cleared workerActive without having quite returned, so it is
    // waited for before the thread is used again.
    initThread->join();
    const bool started = initThread->start();
    if (!started) {
        jobMutex.lock();
        // The job stays queued; with the flag down, the next call tries to start the thread again.
        workerActive = false;
        jobMutex.unlock();
    }
    return started;
}

// The results are not installed by this; that happens in the next processFrame.
void Robust2DSensor::waitForInitJobs()
{
    if (initThread)
        initThread->join();
}

// Steps one target: tracks or detects it, corrects the pose and lets its map grow by features on
// the picture. A target that fails returns early, and the next frame treats it as untracked.
void Robust2DSensor::processTarget(TargetSpecificInformation& target, const TrackedFeatureMap& features)
{
    stepped.push_back(target.cosIndex);
    SLAMNavigationTracker& tracker = *target.tracker;
    const int n = target.tracked ? tracker.track(features, target.pose) : tracker.detect(features, target.pose);
    // More than minMatches are needed: with the default of 15, at least 16.
    target.tracked = n > target.minMatches;
    if (!target.tracked)
        return;
    // The tracked features are whole pixels of their level, and the corners
    // behind them (found in the reference, or in an earlier frame and placed
    // with that frame's pose) are not exactly the map points: the pose
    // follows where the map points are seen.
    if (correctCorrespondences(target))
        tracker.refinePose(target.pose);
    // Collected before the map grows, so the correspondences added below are not among them.
    // processFrame hands the set to clearTargets in the next frame.
    const TrackedFeatureIDs used = tracker.getCorrespondenceFeatureIds();
    correspondenceFeatureIds.insert(used.begin(), used.end());

    // Lower corner, then width and height: a picture of 200 x 100 mm gives -100, -50, 200, 100.
    const float rectangle[4] = {-target.widthMM / 2.0f, -target.heightMM / 2.0f, target.widthMM, target.heightMM};
    TrackedFeatureMap onPlane;
    for (const auto& entry : features) {
        if (isOnPlaneRectangle(camera, entry.second.x, entry.second.y, target.pose, rectangle))
            onPlane.emplace(entry.first, entry.second);
    }
    const LevelRatios ratios = tracker.computeMatchedRatios(onPlane);
    LevelFlags grow = {0, 0, 0, 0};
    // Only levels with too few matches take on new points: a ratio of 0.2 lets the level grow, 0.3
    // does not.
    for (size_t l = 0; l < grow.size(); ++l)
        grow[l] = ratios[l] < kGrowthRatio ? 1 : 0;
    addPlaneCorrespondences(camera, onPlane, target.pose, grow, tracker.getCorrespondences(),
                            tracker.getFeatureContainer());
}

bool Robust2DSensor::correctCorrespondences(TargetSpecificInformation& target)
{
    if (target.aligner.empty() || !multiTargetTracker)
        return false;
    const std::shared_ptr<graphics::ImagePyramid> pyramid = multiTargetTracker->getCurrentPyramid();
    if (!pyramid)
        return false;
    bool moved = false;
    for (TrackedCorrespondence& c : target.tracker->getCorrespondences().mutableItems()) {
        // Measured from the tracked feature; a point not found in this frame
        // keeps its last correction.
        float dx = 0.0f, dy = 0.0f;
        // The current correction is taken off first, so that offsets do not add up over the
        // frames. An image x of 100.4 with a correction of 0.4 is measured from 100 again, and the
        // new offset replaces the 0.4.
        if (target.aligner.align(*pyramid, camera, target.pose, c.getX(), c.getY(),
                                 c.getImageX() - c.getCorrectionX(), c.getImageY() - c.getCorrectionY(),
                                 c.getLevel(), dx, dy)) {
            c.setCorrection(dx, dy);
            moved = true;
        }
    }
    return moved;
}

// Installs the worker's finished features. If the worker holds the lock the frame does not wait
// for it; the results stay for a later frame. Entries that are outdated or have no target are
// erased too, so the loop always ends.
void Robust2DSensor::installInitResults(const TrackedFeatureMap& features)
{
    if (!resultMutex.tryLock())
        return;
    while (!initResults.empty()) {
        std::map<unsigned int, InitDetectionResult>::iterator it = initResults.begin();
        const int cos = static_cast<int>(it->first);
        if (it->second.generation == generation[cos]) {
            for (TargetSpecificInformation& target : targets) {
                if (target.cosIndex != cos)
                    continue;
                FeatureContainer<Feature2D> container(it->second.descriptorType, 0);
                container.features.swap(it->second.features);
                container.capacity = it->second.capacity;
                installReferenceFeatures(FeatureMap3D(container), target);
                // The map has just changed under a tracked target, so its matches are counted
                // afresh. The pose reported for this frame was stored before and stays as it is.
                if (target.tracked)
                    target.tracked = target.tracker->update(features, target.pose) > target.minMatches;
                break;
            }
        }
        initResults.erase(it);
    }
    resultMutex.unlock();
}

void Robust2DSensor::processFrame(Frame* frame)
{
    if (!frame || !multiTargetTracker)
        return;
    stepped.clear();
    multiTargetTracker->processFrame(frame);
    // Uses the ids gathered in the previous frame, so it must come before the set is cleared and
    // filled again.
    multiTargetTracker->clearTargets(correspondenceFeatureIds);
    const TrackedFeatureMap& features = multiTargetTracker->getTrackedFeatures();
    poses.clear();
    qualities.clear();
    correspondenceFeatureIds.clear();

    // Split before anything is stepped, so a target detected in this frame is not tracked a second
    // time in it.
    std::vector<size_t> trackedTargets, untracked;
    for (size_t i = 0; i < targets.size(); ++i)
        (targets[i].tracked ? trackedTargets : untracked).push_back(i);

    const int32_t budget = std::min(static_cast<int32_t>(untracked.size()), maxObjectsToDetectPerFrame);
    for (int32_t k = 0; k < budget; ++k) {
        // poses holds only the targets newly detected in this frame at this point. With the
        // default of one target in parallel, a tracked target stops all detection.
        if (static_cast<int32_t>(trackedTargets.size() + poses.size()) >= maxObjectsToTrackInParallel)
            break;
        // The cursor survives from frame to frame, so that all untracked targets get their turn
        // even when the budget is smaller than their number. With three of them and the cursor at
        // 0 the order is 1, 2, 0. The wrap also keeps it in range when the list has become
        // shorter.
        ++detectionCursor;
        if (detectionCursor >= static_cast<int32_t>(untracked.size()))
            detectionCursor = 0;
        TargetSpecificInformation& target = targets[untracked[static_cast<size_t>(detectionCursor)]];
        processTarget(target, features);
        if (target.tracked) {
            poses[target.cosIndex] = target.pose;
            qualities[target.cosIndex] = 1.0f;
        }
    }
    for (size_t i : trackedTargets) {
        TargetSpecificInformation& target = targets[i];
        processTarget(target, features);
        // A target lost in this frame gets no entry in poses or qualities.
        if (target.tracked) {
            poses[target.cosIndex] = target.pose;
            qualities[target.cosIndex] = 1.0f;
        }
    }
    // Comes last, so that the reference features are not exchanged while the targets are being
    // stepped.
    if (asynchronousInitUsed)
        installInitResults(features);
}

// Handles saveMap: anywhere in the command by passing on the maps of all targets, tracked or not.
// The answer is a single space for every command.
std::string Robust2DSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    if (command.find("saveMap:") != std::string::npos) {
        std::vector<const FeatureMap3D*> maps;
        for (const TargetSpecificInformation& target : targets)
            maps.push_back(&target.tracker->getFeatureContainer());
        saveFeatureMapsWithConfiguration(command, parameter, maps, featureOrientationAssignment,
                                         Vector3d(0.0f, 0.0f, 0.0f));
    }
    return " ";
}

}  // namespace tracking
}  // namespace trelvo
