/*
 * Follows points through successive frames with preallocated 8 x 8 template slots, of which the
 * first numPoints are in use. Two maps link keys and slot indices in both directions, and adding
 * or removing a point must keep them in step with the slot array. For each frame, every point
 * starts from its last position plus a shared motion. It is then searched by difference, checked
 * for a true minimum and accepted by correlation. Survivors supply the shared motion for the next
 * frame, while a lost point's slot is filled by the last one.
 */
#include "Tracking/SLAM/PointTracking/PointTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "TrelvoVisionLib/VisionImage.h"
#include "TrelvoVisionLib/VisionPatch.h"

namespace trelvo {
namespace tracking {

namespace {

// The literal margins 4 and 5 in the bounds tests below assume this size and must change with it.
const int32_t kPatchSize = 8;
const int32_t kMaxRadius = 5;

// A grey view of the image with its width as the row stride.
vision::ImageU8 grayView(const graphics::const_Image& image)
{
    // The view borrows the image's pixels, so it must not outlive the image. The cast is needed
    // because the view's pointer is not const.
    vision::ImageU8 view;
    view.data = const_cast<uint8_t*>(image.getData());
    view.width = image.getWidth();
    view.height = image.getHeight();
    view.stride = image.getWidth();
    return view;
}

}  // namespace

TrackedPatch::TrackedPatch()
    : patch(kPatchSize, kPatchSize, common::ECF_GRAY8),
      x(0),
      y(0),
      templateSum(0),
      templateMean(0.f),
      templateEnergy(0.f),
      count(kPatchSize * kPatchSize),
      halfSize(kPatchSize / 2),
      inverseCount(1.f / static_cast<float>(kPatchSize * kPatchSize)),
      minCorrelation(0.55f),
      windowSum(0)
{
}

void TrackedPatch::setTemplate(const graphics::const_Image& image, int32_t px, int32_t py)
{
    x = px;
    y = py;
    const int32_t width = image.getWidth();
    // Top-left pixel of the block, with the width as stride: px = py = 10 in an image 100 wide
    // gives offset 6 * 100 + 6 = 606.
    const uint8_t* source = image.getData() + (py - halfSize) * width + (px - halfSize);
    uint8_t* target = patch.getData();
    int32_t squares = 0;
    for (int32_t row = 0; row < kPatchSize; ++row)
        for (int32_t col = 0; col < kPatchSize; ++col) {
            const uint8_t value = source[row * width + col];
            target[row * kPatchSize + col] = value;
            // At most 64 * 255 * 255 = 4161600, which fits an int32 and is still exact as a float.
            squares += value * value;
        }
    vision::ImageU8 view = grayView(patch);
    uint32_t sum = 0;
    vision::imageSum(&sum, &view);
    templateSum = static_cast<int32_t>(sum);
    // The first search therefore starts from equal template and window sums; each later one starts
    // from the sum of the last match.
    windowSum = templateSum;
    templateMean = static_cast<float>(templateSum) * inverseCount;
    // Sum of squared deviations from the mean, computed as sum(t * t) - sum(t) * mean. With 32
    // pixels of 10 and 32 of 20 this is 16000 - 960 * 15 = 1600, and for a flat template it is 0.
    templateEnergy = static_cast<float>(squares) - static_cast<float>(templateSum) * templateMean;
}

// Reads windowSum instead of summing the window again, so the member must already belong to the
// window at (px, py). Bounds are not tested here; track() guarantees them through its radius.
float TrackedPatch::correlationAt(const graphics::const_Image& image, int32_t px, int32_t py) const
{
    const int32_t width = image.getWidth();
    const uint8_t* window = image.getData() + (py - halfSize) * width + (px - halfSize);
    const uint8_t* templ = patch.getData();
    int32_t cross = 0;
    int32_t energy = 0;
    for (int32_t row = 0; row < kPatchSize; ++row)
        for (int32_t col = 0; col < kPatchSize; ++col) {
            const int32_t value = window[row * width + col];
            cross += templ[row * kPatchSize + col] * value;
            energy += value * value;
        }
    const float s = static_cast<float>(windowSum);
    // Equals the sum of (t - mean t) * (w - mean w), so one pass over the pixels is enough.
    const float numerator = static_cast<float>(cross) - templateMean * s;
    const float denominator = std::sqrt(templateEnergy * (static_cast<float>(energy) - s * s * inverseCount));
    const float result = numerator / denominator;
    // A flat template or window gives 0 / 0; rounding must not make it a hit.
    return std::isfinite(result) ? result : -1.f;
}

bool TrackedPatch::isLocalMinimum(const vision::ImageU8& image, const vision::ImageU8& templ, int32_t cx,
                                  int32_t cy, int32_t radius, int32_t bestX, int32_t bestY, int32_t bestScore) const
{
    // Positions inside the square were already covered by the search, so a best window in its
    // interior passes without further work. With cx = 20, radius 5 and bestX = 25, only the column
    // at 26 is probed. An equal score does not refute the match.
    for (int32_t oy = -1; oy <= 1; ++oy)
        for (int32_t ox = -1; ox <= 1; ++ox) {
            int32_t qx = bestX + ox;
            int32_t qy = bestY + oy;
            if (std::abs(qx - cx) <= radius && std::abs(qy - cy) <= radius)
                continue;
            // Radius 0 gives the difference at the position itself, with
            // the same brightness offset as the search; a neighbour outside
            // the image cannot refute the match.
            int32_t sum = windowSum;
            // windowSum still holds the previous match here, because track() stores the new sum
            // only after this test.
            int32_t score = 0;
            if (vision::searchPatch(&image, &templ, templateSum, 0, &qx, &qy, &sum, &score) == 0 && score < bestScore)
                return false;
        }
    return true;
}

bool TrackedPatch::track(const graphics::const_Image& image, int32_t& px, int32_t& py)
{
    const int32_t width = image.getWidth();
    const int32_t height = image.getHeight();
    int32_t radius = kMaxRadius;
    // Shrinks the radius until every window of the search fits the image: px = 7 allows radius 3,
    // whose leftmost window starts at column 0. On the right and bottom one pixel more is kept
    // free. A prediction that leaves no radius counts as lost.
    radius = std::min(radius, px - 4);
    radius = std::min(radius, py - 4);
    radius = std::min(radius, width - px - 5);
    radius = std::min(radius, height - py - 5);
    if (radius <= 0 || !image.getData())
        return false;

    vision::ImageU8 imageView = grayView(image);
    vision::ImageU8 patchView = grayView(patch);
    int32_t bestX = px;
    int32_t bestY = py;
    int32_t sum = windowSum;
    int32_t score = 0;
    if (vision::searchPatch(&imageView, &patchView, templateSum, radius, &bestX, &bestY, &sum, &score) != 0)
        return false;
    // A best window on the edge of the search square that is not a local
    // minimum of the difference means the point moved beyond the radius.
    if (!isLocalMinimum(imageView, patchView, px, py, radius, bestX, bestY, score))
        return false;
    // Must precede correlationAt(), which takes the window's sum from this member.
    windowSum = sum;
    const float correlation = correlationAt(image, bestX, bestY);
    px = bestX;
    py = bestY;
    x = bestX;
    y = bestY;
    return correlation > minCorrelation;
}

PointTracker::PointTracker() : numPoints(0), minCorrelation(0.55f)
{
    // All slots exist from the start, and removal only swaps pointers, so the destructor can
    // delete all of them whatever numPoints is.
    for (int32_t i = 0; i < MAX_POINTS; ++i)
        slots[i] = new TrackedPatch();
}

PointTracker::~PointTracker()
{
    for (int32_t i = 0; i < MAX_POINTS; ++i)
        delete slots[i];
}

bool PointTracker::addPoint(const graphics::const_Image& image, int32_t x, int32_t y, const TrackedPointKey& key)
{
    if (numPoints >= MAX_POINTS || slotOfKey.count(key) != 0 || !image.getData())
        return false;
    // The block ends at x + 3, so in an image 640 wide x = 636 is the last column accepted,
    // covering 632 to 639.
    if (x < 4 || y < 4 || x > image.getWidth() - 4 || y > image.getHeight() - 4)
        return false;
    slotOfKey[key] = numPoints;
    // removeAt() leaves the old entry of a point it moved out of the last slot, and emplace()
    // would keep that stale key, so it is erased first.
    keyOfSlot.erase(numPoints);
    keyOfSlot.emplace(numPoints, key);
    slots[numPoints]->setTemplate(image, x, y);
    ++numPoints;
    return true;
}

std::set<TrackedPointKey> PointTracker::track(const graphics::const_Image& image, int32_t& dx, int32_t& dy)
{
    std::set<TrackedPointKey> lost;
    int32_t sumX = 0;
    int32_t sumY = 0;
    int32_t i = 0;
    while (i < numPoints) {
        TrackedPatch& slot = *slots[i];
        // Copied for every frame so that a changed threshold also applies to points already held.
        slot.minCorrelation = minCorrelation;
        const int32_t x0 = slot.x;
        const int32_t y0 = slot.y;
        int32_t x = x0 + dx;
        int32_t y = y0 + dy;
        if (slot.track(image, x, y)) {
            sumX += x - x0;
            sumY += y - y0;
            ++i;
        } else {
            // i stays put because removeAt() moves the last, not yet tracked point into this slot.
            lost.insert(removeAt(i));
        }
    }
    // Only survivors remain, and the sums hold only their motion, so this is the right divisor.
    const int32_t n = numPoints;
    if (n <= 5) {
        dx = 0;
        dy = 0;
    } else {
        const float qx = static_cast<float>(sumX) / static_cast<float>(n);
        const float qy = static_cast<float>(sumY) / static_cast<float>(n);
        // Rounds half away from zero, since the cast truncates: -1.6 becomes -2.1 and then -2,
        // where adding 0.5 would give -1.
        dx = static_cast<int32_t>(qx < 0.f ? qx - 0.5f : qx + 0.5f);
        dy = static_cast<int32_t>(qy < 0.f ? qy - 0.5f : qy + 0.5f);
    }
    return lost;
}

void PointTracker::removeTrack(const TrackedPointKey& key)
{
    auto found = slotOfKey.find(key);
    if (found != slotOfKey.end())
        removeAt(found->second);
}

TrackedPointKey PointTracker::removeAt(int32_t slot)
{
    // An unused slot removes nothing and names the empty key.
    if (slot < 0 || slot >= numPoints)
        return TrackedPointKey::fromValue(0);
    const TrackedPointKey key = keyOfSlot.at(slot);
    const int32_t last = numPoints - 1;
    keyOfSlot.erase(slot);
    slotOfKey.erase(key);
    if (slot != last) {
        std::swap(slots[slot], slots[last]);
        // The entry under last remains in keyOfSlot, but no lookup reaches it once numPoints
        // drops.
        const TrackedPointKey moved = keyOfSlot.at(last);
        keyOfSlot.erase(slot);
        keyOfSlot.emplace(slot, moved);
        slotOfKey[moved] = slot;
    }
    --numPoints;
    return key;
}

std::map<TrackedPointKey, Vector2di> PointTracker::getTracks() const
{
    std::map<TrackedPointKey, Vector2di> tracks;
    for (const auto& entry : slotOfKey) {
        const TrackedPatch& slot = *slots[entry.second];
        tracks.emplace(entry.first, Vector2di(slot.x, slot.y));
    }
    return tracks;
}

Vector2di PointTracker::getPosition(const TrackedPointKey& key) const
{
    auto found = slotOfKey.find(key);
    if (found == slotOfKey.end())
        return Vector2di(0, 0);
    const TrackedPatch& slot = *slots[found->second];
    return Vector2di(slot.x, slot.y);
}

void PointTracker::clear()
{
    // The slots keep their old templates; addPoint() overwrites them on reuse.
    numPoints = 0;
    slotOfKey.clear();
    keyOfSlot.clear();
}

}  // namespace tracking
}  // namespace trelvo
