#ifndef TRELVO_TRACKING_IMAGEPOINTTRACKER_H
#define TRELVO_TRACKING_IMAGEPOINTTRACKER_H

// Point tracks over a sequence of grey images. Tracks are keyed by their
// identity and ordered by y, then x, both compared as unsigned 32-bit numbers.

#include <trelvo/Vectors.h>

#include <cstdint>
#include <map>

namespace trelvo {
namespace graphics {
class Image;
}
namespace tracking {

struct ImagePointTrackKeyLess {
    bool operator()(const Vector2di& a, const Vector2di& b) const
    {
        const uint32_t ay = static_cast<uint32_t>(a.y);
        const uint32_t by = static_cast<uint32_t>(b.y);
        if (ay != by)
            return ay < by;
        return static_cast<uint32_t>(a.x) < static_cast<uint32_t>(b.x);
    }
};

// The current image position of one track (pixels).
struct ImagePointTrack {
    float x;
    float y;

    ImagePointTrack() : x(0.0f), y(0.0f) {}
    ImagePointTrack(float x, float y) : x(x), y(y) {}
};

typedef std::map<Vector2di, ImagePointTrack, ImagePointTrackKeyLess> ImagePointTrackMap;

class ImagePointTracker {
public:
    ImagePointTracker(int maxPoints, float threshold);
    virtual ~ImagePointTracker();

    // Tracks the current points into an 8-bit grey image, drops the lost ones
    // and detects new ones up to the maximum. A null image changes nothing.
    virtual void trackImage(const graphics::Image* grayImage);
    const ImagePointTrackMap& getTracks() const { return tracks; }

    int getMaxPoints() const { return maxPoints; }
    float getThreshold() const { return threshold; }

protected:
    ImagePointTrackMap tracks;

private:
    ImagePointTracker(const ImagePointTracker&) = delete;
    ImagePointTracker& operator=(const ImagePointTracker&) = delete;

    int maxPoints;
    float threshold;
};

}  // namespace tracking
}  // namespace trelvo

#endif
