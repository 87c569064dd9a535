// Markerless 2D sensor: the frame step and the background preparation of
// reference features.

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "Common/Types/Frame.h"
#include "Tracking/Features/ContrastStretch.h"
#include "Tracking/Planar/Markerless2DSensor.h"
#include "Tracking/Planar/UprightGrey.h"

namespace trelvo {
namespace tracking {

namespace {

// How many times the configured number of camera features a dim picture asks for.
const int32_t kDimPictureFeatureFactor = 2;

}  // namespace

int Markerless2DSensor::countTrackedPatterns() const
{
    int n = 0;
    for (const auto& s : trackingState)
        n += s.second ? 1 : 0;
    return n;
}

void Markerless2DSensor::installInitResults()
{
    if (!resultMutex.tryLock())
        return;
    while (!initResults.empty()) {
        std::map<unsigned int, InitDetectionResult>::iterator it = initResults.begin();
        const int cos = static_cast<int>(it->first);
        std::map<int, Markerless2DTracker*>::iterator t = trackers.find(cos);
        if (t != trackers.end() && it->second.generation == generation[cos]) {
            FeatureContainer<Feature2D> container(it->second.descriptorType, 0);
            container.features.swap(it->second.features);
            container.capacity = it->second.capacity;
            t->second->setReferenceFeatures(container);
        }
        initResults.erase(it);
    }
    resultMutex.unlock();
}

void Markerless2DSensor::processFrame(Frame* frame)
{
    if (asynchronousInitUsed && awaitBackgroundFeatures) {
        waitForInitJobs();
        awaitBackgroundFeatures = false;
    }
    if (asynchronousInitUsed)
        installInitResults();
    if (!frame || !frame->isRenderable())
        return;
    graphics::Image* stored = frame->getGrayImage();
    if (!stored || !stored->getData())
        return;
    const graphics::Image* grey = &uprightGrey(*stored, uprightImage);
    const int W = grey->getWidth();
    const int H = grey->getHeight();
    roiPixels[0] = static_cast<int32_t>(regionOfInterest[0] * W + 0.5f);
    roiPixels[1] = static_cast<int32_t>(regionOfInterest[1] * H + 0.5f);
    roiPixels[2] = static_cast<int32_t>(regionOfInterest[2] * W + 0.5f);
    roiPixels[3] = static_cast<int32_t>(regionOfInterest[3] * H + 0.5f);

    poses.clear();
    qualities.clear();
    features.clear();

    const int n = static_cast<int>(trackers.size());
    for (int c = 1; c <= n; ++c)
        if (trackingState[c])
            processPattern(c, *grey);
    if (countTrackedPatterns() >= maxObjectsToTrackInParallel)
        return;

    // Corners are found on a stretched copy of a dim picture; the template
    // trackers correlate, which a linear change of the grey levels leaves alone.
    // The stretch raises the sensor noise with the picture, and corners of
    // noise take a share of the requested number from every target: a dim
    // picture asks for more of them, so that a small target keeps its own.
    const bool dim = normaliseDimPicture(*grey, stretchedImage);
    pyramid.build(dim ? stretchedImage : *grey);
    if (frame->sensorValues.hasGravity())
        featureExtractor->setGravity(uprightFeatureGravity(frame->sensorValues.gravity));
    const int32_t requested = numberOfRequestedCameraImageFeatures * (dim ? kDimPictureFeatureFactor : 1);
    featureExtractor->extractFeaturesPerLevel(pyramid, features, requested, nullptr, 1.f, 1);
    ++cameraExtractions;
    const float x0 = static_cast<float>(roiPixels[0]), y0 = static_cast<float>(roiPixels[1]);
    const float x1 = static_cast<float>(roiPixels[0] + roiPixels[2]);
    const float y1 = static_cast<float>(roiPixels[1] + roiPixels[3]);
    std::vector<Feature2D>& list = features.features;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Feature2D& f) { return !(f.x >= x0 && f.x <= x1 && f.y >= y0 && f.y <= y1); }),
               list.end());

    // (key, COS): smallest key first, then smallest COS.
    using Candidate = std::pair<int32_t, int32_t>;
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap;
    if (classifier) {
        const LearningModeDetector::Ranking ranking = classifier->detect(features);
        for (std::size_t i = 0; i < ranking.size() && static_cast<int>(heap.size()) < maxObjectsToDetectPerFrame;
             ++i) {
            std::map<std::string, int>::const_iterator it = cosByName.find(ranking[i].first);
            if (it == cosByName.end())
                continue;
            if (!trackingState[it->second])
                heap.push(Candidate(static_cast<int32_t>(i), it->second));
        }
    } else {
        int pushed = 0, exhausted = 0;
        for (int c = 1; c <= n; ++c) {
            if (trackingState[c])
                continue;
            heap.push(Candidate(detectionFailures[c], c));
            ++pushed;
            if (detectionFailures[c] >= 5)
                ++exhausted;
        }
        (void)pushed;
        if (exhausted == n - countTrackedPatterns())
            for (int c = 1; c <= n; ++c)
                detectionFailures[c] = 0;
    }
    int attempts = 0;
    while (!heap.empty() && attempts < maxObjectsToDetectPerFrame &&
           countTrackedPatterns() < maxObjectsToTrackInParallel) {
        const Candidate next = heap.top();
        heap.pop();
        ++attempts;
        if (!processPattern(next.second, *grey))
            ++detectionFailures[next.second];
    }
}

bool Markerless2DSensor::processPattern(int c, const graphics::Image& image)
{
    std::map<int, Markerless2DTracker*>::iterator it = trackers.find(c);
    if (it == trackers.end())
        return false;
    Markerless2DTracker* tracker = it->second;
    math::FMatrix pose(4, 4, 0.f);
    const bool success =
        trackingState[c] ? tracker->track(image, pose) : tracker->detectAndTrack(image, features, pose);
    if (!success) {
        trackingState[c] = false;
        return false;
    }
    const float quality = tracker->getSimilarity();
    const int W = image.getWidth(), H = image.getHeight();
    const bool restrictedX = roiPixels[2] != W;
    const bool restrictedY = roiPixels[3] != H;
    if (restrictedX || restrictedY) {
        // The pattern's origin must project into the region: each restricted
        // direction on its own; a point at depth 0 is outside. The pose's
        // rows count from the bottom, the region's from the top.
        float p[3];
        for (int r = 0; r < 3; ++r)
            p[r] = cameraMatrix(r, 0) * pose(0, 3) + cameraMatrix(r, 1) * pose(1, 3) + cameraMatrix(r, 2) * pose(2, 3);
        bool inside = false;
        if (p[2] != 0.f) {
            const float fu = p[0] / p[2], fv = static_cast<float>(H - 1) - p[1] / p[2];
            if (std::isfinite(fu) && std::isfinite(fv) && std::fabs(fu) < 1e9f && std::fabs(fv) < 1e9f) {
                const int u = static_cast<int>(fu), v = static_cast<int>(fv);
                inside = (!restrictedX || (u >= roiPixels[0] && u <= roiPixels[0] + roiPixels[2])) &&
                         (!restrictedY || (v >= roiPixels[1] && v <= roiPixels[1] + roiPixels[3]));
            }
        }
        if (!inside) {
            trackingState[c] = false;
            return false;
        }
    }
    poses[c] = pose;
    qualities[c] = quality;
    trackingState[c] = true;
    detectionFailures[c] = 0;
    return true;
}

void Markerless2DSensor::addSmallScaleFeatures(FeatureExtractor& extractor, const graphics::const_Image& image,
                                               FeatureContainer<Feature2D>& container)
{
    // Posters seen smaller than the reference's coarsest pyramid level
    // (reduced by 1.5^3) match the reductions by 1.5^4, 1.5^5, ... while
    // those stay at least 40 pixels on their shorter side.
    extractor.extractReducedScaleFeatures(image, container, 80, 4, 40);
}

void Markerless2DSensor::waitForInitJobs()
{
    if (initThread)
        initThread->join();
}

Markerless2DSensor::InitDetectionThread::~InitDetectionThread()
{
    join();
}

void Markerless2DSensor::InitDetectionThread::run()
{
    if (!sensor)
        return;
    Markerless2DSensor& s = *sensor;
    s.jobMutex.lock();
    while (!s.initJobs.empty()) {
        std::map<unsigned int, InitDetectionJob>::iterator first = s.initJobs.begin();
        const unsigned int cos = first->first;
        const InitDetectionJob job = first->second;
        s.initJobs.erase(first);
        s.jobMutex.unlock();

        FeatureContainer<Feature2D> container(s.initFeatureExtractor->getDescriptorType(), 2000);
        if (job.optimize)
            s.initFeatureExtractor->selectRepresentativeFeatures(job.image, container, job.requestedFeatures,
                                                                 &s.abortInit);
        else
            s.initFeatureExtractor->extractMultiViewFeatures(job.image, container, job.requestedFeatures, 0, 0.f,
                                                             nullptr, false);
        addSmallScaleFeatures(*s.initFeatureExtractor, job.image, container);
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
    // Decided under the queue lock: a job queued after this restarts the worker.
    s.workerActive = false;
    s.jobMutex.unlock();
}

}  // namespace tracking
}  // namespace trelvo
