/*
 * Maintains the patch cache and settings that a locating pass works from. A new observation is
 * checked against the graph and the image borders, and its pixels are then copied into the one
 * entry kept for its reference, so a later observation of that reference overwrites the earlier
 * one. Settings that the warper, pose optimiser or scale table also need go through setters that
 * update them together. The level queues hold raw pointers to cache entries, which ties their
 * lifetime to the cache.
 */
#include "Tracking/SLAM/PointTracking/MultiPointLocator.h"

#include <cstring>

namespace trelvo {
namespace tracking {

// These defaults differ from those in Settings: a locator built directly has maxPoints 1000 and
// minCorrelation 0.8, one built from default Settings 500 and 0.7.
MultiPointLocator::MultiPointLocator()
    : graph(nullptr), maxPoints(1000), minCoarsePoints(50), numLevels(4), refinementIterations(10), searchRadius(5),
      minCorrelation(0.8f), maxViewAngle(70.f), maxReprojectionFactor(1.7f), numQueued(0),
      scaleTable(new PyramidScaleTable(4, 1.5f))
{
    levelQueues.resize(static_cast<std::size_t>(numLevels));
    warper.setSearchRadius(searchRadius);
}

// Inside a destructor the virtual call resolves to this class's clearPatches, not to an override.
MultiPointLocator::~MultiPointLocator() { clearPatches(); }

// maxViewAngle and maxReprojectionFactor are not part of Settings and keep their constructor
// values. The camera model is cloned, but the graph is kept as a plain pointer and must outlive
// its use here.
std::unique_ptr<MultiPointLocator> createMultiPointLocator(const MultiPointLocator::Settings& settings)
{
    std::unique_ptr<MultiPointLocator> locator(new MultiPointLocator());
    locator->setSearchRadius(settings.searchRadius);
    locator->setPyramid(settings.numLevels, settings.scaleFactor);
    locator->refinementIterations = settings.refinementIterations;
    locator->minCoarsePoints = settings.minCoarsePoints;
    locator->maxPoints = settings.maxPoints;
    locator->minCorrelation = settings.minCorrelation;
    locator->setGraph(settings.graph);
    locator->setCamera(settings.cameraModel);
    return locator;
}

void MultiPointLocator::setSearchRadius(int radius)
{
    searchRadius = radius;
    warper.setSearchRadius(radius);
}

// Entries read their levelScale from the table when they are inserted, so set the pyramid before
// adding patches.
void MultiPointLocator::setPyramid(int levels, float factor)
{
    warper.setPyramid(levels, factor);
    numLevels = levels;
    levelQueues.assign(static_cast<std::size_t>(levels > 0 ? levels : 0), {});
    scaleTable.reset(new PyramidScaleTable(levels, factor));
}

void MultiPointLocator::setGraph(const SharedObservationGraph* newGraph)
{
    graph = newGraph;
    poseOptimizer.setGraph(newGraph);
}

// Null is ignored and leaves the previous camera in place.
void MultiPointLocator::setCamera(const ICameraModel* model)
{
    if (!model)
        return;
    cameraModel.reset(model->clone());
    warper.setCamera(model);
    poseOptimizer.setCamera(model);
}

// --- Patch cache -----------------------------------------------------------------------

void MultiPointLocator::referenceAdded(int observation, const graphics::const_Image& level, int levelIndex, int x,
                                       int y, int patchWidth, int patchHeight)
{
    addPatch(observation, imageView(level), levelIndex, x, y, patchWidth, patchHeight);
}

void MultiPointLocator::referenceAddedWithPyramid(int observation,
                                                  const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                                  int levelIndex, int x, int y, int patchWidth, int patchHeight)
{
    addPatch(observation, std::shared_ptr<const graphics::ImagePyramid>(pyramid), levelIndex, x, y, patchWidth,
             patchHeight);
}

bool MultiPointLocator::addPatch(int observation, const std::shared_ptr<const graphics::ImagePyramid>& pyramid,
                                 int level, int x, int y, int width, int height)
{
    const graphics::const_Image* image = pyramid ? pyramid->getLevel(level) : nullptr;
    if (!image)
        return false;
    PatchTrackingInfo* entry = insertEntry(observation, imageView(*image), level, x, y, width, height);
    if (!entry)
        return false;
    // Sharing ownership keeps the pixels behind sourceImage valid for as long as the entry refers
    // to them.
    entry->sourcePyramid = pyramid;
    return true;
}

bool MultiPointLocator::addPatch(int observation, const vision::ImageU8& levelImage, int level, int x, int y,
                                 int width, int height)
{
    PatchTrackingInfo* entry = insertEntry(observation, levelImage, level, x, y, width, height);
    if (!entry)
        return false;
    // The entry may be a reused one that still holds the pyramid of an earlier observation; it no
    // longer matches the new image.
    entry->sourcePyramid.reset();
    return true;
}

MultiPointLocator::PatchTrackingInfo* MultiPointLocator::insertEntry(int observation,
                                                                     const vision::ImageU8& image, int level, int x,
                                                                     int y, int w, int h)
{
    if (!graph || !image.data || w <= 0 || h <= 0)
        return nullptr;
    // Held until the return, so the observation cannot change between the validity check and the
    // reads below. A caller holding the write lock must not come here.
    auto lock = graph->lockForReading();
    const ObservationGraph& g = lock.graph();
    if (observation < 0 || !g.isValidObservation(observation))
        return nullptr;
    // The whole patch must lie inside the image. For w = 9 and an image width of 100, x may run
    // from 4 to 95, and at 95 the patch covers columns 91 to 99.
    if (x < w / 2 || x > image.width - w / 2 - 1 || y < h / 2 || y > image.height - h / 2 - 1)
        return nullptr;
    const ReferenceKey key = g.getObservationReference(observation);
    // emplace leaves an existing entry in place and returns it, so its fields are overwritten
    // below and its buffer can be reused.
    auto inserted = patches.emplace(key, PatchTrackingInfo());
    PatchTrackingInfo& entry = inserted.first->second;
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    try {
        // The buffer grows but never shrinks here, so its size can exceed w x h; width, height and
        // stride give the valid part.
        if (entry.patch.data.size() < bytes)
            entry.patch.data.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        // Removes the entry when memory runs out, even one that existed before, so no entry stays
        // without a complete patch.
        patches.erase(inserted.first);
        return nullptr;
    }
    entry.patch.width = w;
    entry.patch.height = h;
    entry.patch.stride = w;
    const int x0 = x - w / 2;
    const int y0 = y - h / 2;
    // Rows are copied one by one because the image stride can differ from w, while the patch is
    // stored without gaps.
    for (int r = 0; r < h; ++r)
        std::memcpy(entry.patch.data.data() + static_cast<std::size_t>(r) * w,
                    image.data + static_cast<std::ptrdiff_t>(y0 + r) * image.stride + x0, static_cast<std::size_t>(w));
    entry.sourceFrame = g.getObservationFrame(observation);
    entry.observationIndex = observation;
    entry.reference = key;
    entry.sourceImage = image;
    entry.centre[0] = x;
    entry.centre[1] = y;
    entry.levelScale = scaleTable->scale(level);
    entry.size[0] = w;
    entry.size[1] = h;
    entry.pixelCount = w * h;
    entry.patchSum = PatchWarper::rectangleSum(image, entry.centre, entry.size);
    entry.patch.templateSum = entry.patchSum;
    entry.patch.windowSum = entry.patchSum;
    // Map nodes do not move, so this pointer stays valid while other entries come and go, until
    // this one is erased.
    return &entry;
}

void MultiPointLocator::removeReference(const ReferenceKey& key) { patches.erase(key); }

void MultiPointLocator::removeFrame(int frameIndex)
{
    // erase returns the next iterator; incrementing the erased one would be undefined.
    for (auto it = patches.begin(); it != patches.end();) {
        if (it->second.sourceFrame.index == frameIndex)
            it = patches.erase(it);
        else
            ++it;
    }
}

void MultiPointLocator::clearPatches()
{
    // The queues are emptied first because they point into the entries that are about to be
    // destroyed.
    for (auto& queue : levelQueues)
        queue.clear();
    numQueued = 0;
    patches.clear();
}

// Offers every cached reference as a candidate, in key order, instead of a selection made by the
// caller.
int MultiPointLocator::locateAll(int keyframe, const graphics::ImagePyramid& pyramid, float* pose,
                                 std::vector<LocatedPoint>& points, int& candidateCount)
{
    std::vector<ReferenceKey> candidates;
    candidates.reserve(patches.size());
    for (const auto& entry : patches)
        candidates.push_back(entry.first);
    return locate(keyframe, candidates, pyramid, pose, points, candidateCount);
}

}  // namespace tracking
}  // namespace trelvo
