/*
 * Keeps a set of image features alive from frame to frame. Each frame step prepares the grey image
 * and pyramid, follows the held features, drops the lost ones, masks the occupied and excluded
 * areas and detects new features in what remains. Features, ages and keypoint tracks share one id
 * and have to be added and removed together. A detection mask and excluded regions are set before
 * the frame step that uses them, and that step consumes them. Descriptor refresh and removal by
 * mask are separate calls that work on the state the last step left.
 */
#include "Tracking/SLAM/PointTracking/MultiTargetTracker.h"

#include <algorithm>
#include <cstring>

#include "Common/Math/RandomUtils.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"

namespace trelvo {
namespace tracking {

namespace {

// About one aged feature in twenty gets a fresh descriptor per frame.
const int kRefreshBelow = 1638;

// (2/3)^l, the level scale of a level-0 position.
const float kLevelToImage[MultiTargetTracker::kLevels] = {1.0f, 0.6666667f, 0.44444445f, 0.2962963f};

// Rounds to the nearest pixel for non-negative positions: 100 on level 1 is 66.67 and gives 67.
// The level must lie within the table, which blockBox checks before calling.
int32_t roundToLevel(float v, int32_t level) { return static_cast<int32_t>(v * kLevelToImage[level] + 0.5f); }

}  // namespace

// Starts with buffers of its own, so imageBuffers is set before another component shares any. The
// reference taken here is given back by setCurrentImage or the destructor.
MultiTargetTracker::MultiTargetTracker(int32_t descriptorType, int32_t orientationMode)
    : extractor(descriptorType, orientationMode), detected(descriptorType, kDetectionCapacity),
      keypointTracker(kLevels), imageBuffers(new ImageBuffers()), exclusionMargin(0.0f), maskPrepared(false),
      featureBudget(kDefaultFeatureBudget)
{
    imageBuffers->addReference();
}

MultiTargetTracker::~MultiTargetTracker()
{
    maskPyramid.reset();
    excludedRegions.clear();
    if (imageBuffers)
        imageBuffers->release();
}

// A negative budget becomes 0; cast directly to the unsigned field it would turn into a huge one.
void MultiTargetTracker::setOption(int32_t budget) { featureBudget = static_cast<uint32_t>(std::max(budget, 0)); }

void MultiTargetTracker::setThreshold(float threshold) { keypointTracker.threshold = threshold; }

void MultiTargetTracker::setCamera(const MobileCamera& camera) { extractor.setCamera(camera); }

// Null and the buffers already held are ignored, so imageBuffers never becomes null here. The new
// reference is taken before the old one is released.
void MultiTargetTracker::setCurrentImage(ImageBuffers* buffers)
{
    if (!buffers || buffers == imageBuffers)
        return;
    buffers->addReference();
    if (imageBuffers)
        imageBuffers->release();
    imageBuffers = buffers;
}

ImageBuffers* MultiTargetTracker::getCurrentImage()
{
    imageBuffers->addReference();
    return imageBuffers;
}

void MultiTargetTracker::setExtensibleFeatures(const std::vector<Quadrilateral>& regions, float margin)
{
    excludedRegions = regions;
    exclusionMargin = margin;
}

bool MultiTargetTracker::prepareImage(Frame& frame)
{
    graphics::Image* grey = frame.getGrayImage();
    if (!grey || !grey->getData()) {
        logError("ERROR in MultiTargetTracker: Grayscale image could not be created.");
        return false;
    }
    const int w = grey->getWidth();
    const int h = grey->getHeight();
    imageBuffers->ensureSize(w, h, ImageBuffers::GREY_IMAGE | ImageBuffers::PYRAMID);
    bool ok = true;
    // A failure here does not stop the pyramid update below; either one makes the result false.
    if (!imageBuffers->updateImage(frame, *grey)) {
        logError("ERROR in MultiTargetTracker: Grayscale image could not be created.");
        ok = false;
    }
    if (!imageBuffers->updatePyramid(&frame)) {
        logError("ERROR in MultiTargetTracker: Image pyramid could not be created.");
        ok = false;
    }
    const graphics::const_Image* base = maskPyramid ? maskPyramid->getLevel(0) : nullptr;
    // The masks are rebuilt only when the image size changes, so otherwise they keep their
    // contents between frames. Level count and scale follow the image pyramid so that the masks
    // match it level by level.
    if (!base || base->getWidth() != w || base->getHeight() != h) {
        std::shared_ptr<graphics::ImagePyramid> pyramid = imageBuffers->getPyramid();
        const int32_t levels = pyramid ? pyramid->getNumberOfLevels() : kLevels;
        const float scale = pyramid ? pyramid->getScaleFactor() : 1.5f;
        maskPyramid.reset(new graphics::ImagePyramid(w, h, levels, scale, graphics::ImagePyramid::BUILD_DOWNSCALE));
    }
    return ok;
}

// Clears all three holders of an id. Ids that are not held are harmless to the two maps.
void MultiTargetTracker::removeFeatures(const TrackedFeatureIDs& ids)
{
    for (const TrackedFeatureID& id : ids) {
        keypointTracker.removeKeypoint(id);
        trackedFeatures.erase(id);
        featureAges.erase(id);
    }
}

bool MultiTargetTracker::addFeature(const Feature2D& feature, TrackedFeatureID& id)
{
    std::shared_ptr<graphics::ImagePyramid> pyramid = imageBuffers ? imageBuffers->getPyramid() : nullptr;
    if (!pyramid || feature.level < 0 || feature.level >= kLevels)
        return false;
    return follow(*pyramid, feature, &id);
}

// The keypoint tracker is asked first, so a refusal leaves both maps untouched. Age 0 keeps
// clearTargets from refreshing the descriptor until a frame step has aged the feature.
bool MultiTargetTracker::follow(const graphics::ImagePyramid& pyramid, const Feature2D& feature, TrackedFeatureID* id)
{
    const TrackedFeatureID key;
    TrackedKeypoint keypoint;
    keypoint.x = feature.x;
    keypoint.y = feature.y;
    keypoint.level = feature.level;
    if (!keypointTracker.addKeypoint(pyramid, keypoint, key))
        return false;
    trackedFeatures.emplace(key, feature);
    featureAges[key] = 0;
    if (id)
        *id = key;
    return true;
}

// Zeroes a box of kBlockedBox pixels, measured on the given level, around a level-0 position. For
// x = 100 on level 1 the columns 63 to 70 are cleared.
void MultiTargetTracker::blockBox(int32_t level, float x, float y)
{
    if (!maskPyramid || level < 0 || level >= maskPyramid->getNumberOfLevels() || level >= kLevels)
        return;
    graphics::Image* mask = maskPyramid->getLevel(level);
    if (!mask || !mask->getData())
        return;
    const int32_t left = std::max(roundToLevel(x, level) - kBlockedBox / 2, 0);
    const int32_t top = std::max(roundToLevel(y, level) - kBlockedBox / 2, 0);
    // Computed from the uncut left edge, so a box at the border is cut off and not shifted: x = 2
    // on level 0 gives columns 0 to 5.
    const int32_t right = std::min(roundToLevel(x, level) - kBlockedBox / 2 + kBlockedBox, mask->getWidth());
    const int32_t bottom = std::min(roundToLevel(y, level) - kBlockedBox / 2 + kBlockedBox, mask->getHeight());
    for (int32_t r = top; r < bottom; ++r) {
        // A box entirely outside the mask has right <= left, and the negative width would become a
        // huge size in memset.
        if (right > left)
            std::memset(mask->getData() + static_cast<size_t>(r) * mask->getStride() + left, 0,
                        static_cast<size_t>(right - left));
    }
}

// Splits the budget over the levels and reduces each share by what is held there. A share of 100
// with 40 held asks for 80, with 99 held for 51, with 100 held for none.
std::map<int32_t, int32_t> MultiTargetTracker::detectionCounts() const
{
    std::map<int32_t, int32_t> counts =
        FeatureExtractor::distributeFeatureCount(static_cast<int32_t>(featureBudget), kLevels, 1);
    for (auto& entry : counts) {
        const int32_t held = keypointTracker.getNumTrackedPoints(entry.first);
        entry.second = wantedCount(entry.second, held);
    }
    return counts;
}

void MultiTargetTracker::processFrame(Frame* frame)
{
    if (!frame)
        return;
    if (!prepareImage(*frame)) {
        // Nothing is tracked into a picture that was not made for this frame.
        excludedRegions.clear();
        maskPrepared = false;
        return;
    }
    std::shared_ptr<graphics::ImagePyramid> pyramid = imageBuffers->getPyramid();
    if (!pyramid)
        return;

    // Lost features go before the masks are drawn and the counts taken, so they neither block an
    // area nor reduce what is detected.
    removeFeatures(keypointTracker.trackAll(*pyramid));

    const int32_t maskLevels = maskPyramid->getNumberOfLevels();
    // 255 marks free pixels and 0 blocked ones. Masks drawn by buildDetectionMask are kept and
    // added to; otherwise the boxes of the last frame are wiped here.
    if (!maskPrepared) {
        for (int32_t l = 0; l < maskLevels; ++l) {
            graphics::Image* level = maskPyramid->getLevel(l);
            if (level && level->getData())
                std::memset(level->getData(), 255, static_cast<size_t>(level->getStride()) * level->getHeight());
        }
    }
    maskPrepared = false;
    if (!excludedRegions.empty())
        maskPyramid->fillQuads(excludedRegions, 0, -1, exclusionMargin);
    excludedRegions.clear();

    for (auto& entry : trackedFeatures) {
        TrackedKeypoint track;
        if (keypointTracker.findTrack(entry.first, track)) {
            entry.second.x = track.x;
            entry.second.y = track.y;
        }
        // Blocks only the feature's own level, so a new feature may still be found at the same
        // place on another level.
        blockBox(entry.second.level, entry.second.x, entry.second.y);
        ++featureAges[entry.first];
    }

    const std::map<int32_t, int32_t> counts = detectionCounts();
    if (frame->sensorValues.hasGravity())
        extractor.setGravity(frame->sensorValues.gravity);
    extractor.detectAndDescribe(*pyramid, detected, counts, maskPyramid.get(), 1.0f);

    // Runs after the ageing loop, so new features end this frame with age 0.
    for (const Feature2D& f : detected)
        follow(*pyramid, f, nullptr);
}

// Only features with a positive age are considered. A refreshed one returns to age 0 and has to
// pass through another frame step before it can be drawn again.
void MultiTargetTracker::clearTargets(const TrackedFeatureIDs& leaveAlone)
{
    std::shared_ptr<graphics::ImagePyramid> pyramid = imageBuffers->getPyramid();
    for (auto& entry : trackedFeatures) {
        int32_t& age = featureAges[entry.first];
        if (age <= 0)
            continue;
        // Drawn before leaveAlone is looked up, so protected features use up a random number as
        // well.
        const int draw = sharedRandom();
        if (draw >= kRefreshBelow || leaveAlone.count(entry.first))
            continue;
        if (pyramid)
            extractor.computeDescriptor(*pyramid, entry.second);
        age = 0;
    }
}

void MultiTargetTracker::buildDetectionMask(const std::vector<Vector2d>& points, Frame* frame)
{
    // The frame is used only when no masks exist yet; otherwise the present masks are redrawn at
    // their current size.
    if (!maskPyramid && frame)
        prepareImage(*frame);
    if (!maskPyramid)
        return;
    for (int32_t l = 0; l < maskPyramid->getNumberOfLevels(); ++l) {
        graphics::Image* level = maskPyramid->getLevel(l);
        if (level && level->getData())
            std::memset(level->getData(), 255, static_cast<size_t>(level->getStride()) * level->getHeight());
    }
    for (const Vector2d& p : points) {
        // Unlike the boxes of held features, these are blocked on all levels the masks and the
        // scale table share.
        for (int32_t l = 0; l < std::min(maskPyramid->getNumberOfLevels(), kLevels); ++l)
            blockBox(l, p.x, p.y);
    }
    // Tells the next processFrame to keep these masks instead of resetting them.
    maskPrepared = true;
}

void MultiTargetTracker::trackAndUpdateTargets()
{
    if (!maskPyramid)
        return;
    // The keypoint tracker has already dropped these tracks, so only the two maps remain to be
    // cleaned. The outcome depends on what the masks hold: after processFrame they also contain
    // the boxes around the followed features themselves.
    const std::set<TrackedPointKey> removed = keypointTracker.removeMaskedTracks(*maskPyramid);
    for (const TrackedPointKey& id : removed) {
        trackedFeatures.erase(id);
        featureAges.erase(id);
    }
}

}  // namespace tracking
}  // namespace trelvo
