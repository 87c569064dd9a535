#ifndef TRELVO_TRACKING_SLAM_POINTTRACKER_H
#define TRELVO_TRACKING_SLAM_POINTTRACKER_H

// Follows up to 500 points of one pyramid level from frame to frame: each
// point keeps the 8 x 8 grey template cut where it was added and is searched
// within radius 5 of its predicted position; it survives while the best
// position is a true minimum of the difference (not one pushed against the
// edge of the search by a larger motion) and the zero-mean normalised
// cross-correlation there exceeds the minimum. Images are 8-bit grey whose
// row stride is their width. One thread at a time.

#include <cstdint>
#include <map>
#include <set>

#include <trelvo/Vectors.h>

#include "Common/Images/Image.h"
#include "TrelvoVisionLib/VisionImage.h"
#include "Tracking/Features/UniqueID.h"

namespace trelvo {
namespace tracking {

typedef UniqueID<UNIQUE_ID_TRACKED_POINT> TrackedPointKey;

// One point slot: the template, its statistics and the current position.
class TrackedPatch {
public:
    TrackedPatch();

    // Position (x, y) and the 8 x 8 block with top-left (x - 4, y - 4); the
    // caller keeps the block inside the image.
    void setTemplate(const graphics::const_Image& image, int32_t x, int32_t y);
    // ZNCC with the window at top-left (x - 4, y - 4) whose pixel sum is
    // windowSum; -1 for a flat template or window.
    float correlationAt(const graphics::const_Image& image, int32_t x, int32_t y) const;
    // Searches around the predicted (x, y); on a completed search (x, y) and
    // the slot's position become the best position. True when its
    // correlation exceeds minCorrelation.
    // A point whose best window lies on the edge of the search square and
    // has a lower difference just outside it moved beyond the radius: it
    // fails, (x, y) unchanged.
    bool track(const graphics::const_Image& image, int32_t& x, int32_t& y);
    // False when a neighbour of the best window (bestX, bestY) outside the
    // square of radius around (cx, cy), inside the image, differs less from
    // the template.
    bool isLocalMinimum(const vision::ImageU8& image, const vision::ImageU8& templ, int32_t cx, int32_t cy,
                        int32_t radius, int32_t bestX, int32_t bestY, int32_t bestScore) const;

    graphics::Image patch;
    int32_t x;
    int32_t y;
    int32_t templateSum;
    float templateMean;
    float templateEnergy;
    int32_t count;
    int32_t halfSize;
    float inverseCount;
    float minCorrelation;
    int32_t windowSum;
};

class PointTracker {
public:
    static constexpr int32_t MAX_POINTS = 500;

    PointTracker();
    ~PointTracker();
    PointTracker(const PointTracker&) = delete;
    PointTracker& operator=(const PointTracker&) = delete;

    void setMinCorrelation(float value) { minCorrelation = value; }

    // False, nothing changed, when 500 points are held, the key is held
    // already or the template (x - 4 .. x + 3, y - 4 .. y + 3) does not lie
    // inside the image.
    bool addPoint(const graphics::const_Image& image, int32_t x, int32_t y, const TrackedPointKey& key);
    // Tracks every point with the predicted motion (dx, dy) and removes the
    // lost ones, whose keys are returned. (dx, dy) become the rounded mean
    // motion of the survivors, or (0, 0) with 5 survivors or fewer.
    std::set<TrackedPointKey> track(const graphics::const_Image& image, int32_t& dx, int32_t& dy);
    // Nothing happens for a key that is not held.
    void removeTrack(const TrackedPointKey& key);
    // Moves the last point into the slot; returns the removed key (the empty
    // key for a slot not in use).
    TrackedPointKey removeAt(int32_t slot);
    std::map<TrackedPointKey, Vector2di> getTracks() const;
    // (0, 0) for a key that is not held.
    Vector2di getPosition(const TrackedPointKey& key) const;
    void clear();

    TrackedPatch* slots[MAX_POINTS];
    int32_t numPoints;
    std::map<TrackedPointKey, int32_t> slotOfKey;
    std::map<int32_t, TrackedPointKey> keyOfSlot;
    float minCorrelation;
};

}  // namespace tracking
}  // namespace trelvo

#endif
