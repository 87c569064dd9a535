#ifndef TRELVO_TRACKING_SLAM_SLAMINITIALIZER_H
#define TRELVO_TRACKING_SLAM_SLAMINITIALIZER_H

// What starts a SLAM map: an initializer is given one frame at a time and,
// once it can, returns the initial keyframes (poses, pictures, observations)
// and the initial 3D points. Poses are world-to-camera 4 x 4 matrices stored
// column by column; observation positions are level-0 pixels of the grey
// picture (origin lower-left, as the frame's grey image).

#include <cstdint>
#include <memory>
#include <vector>

namespace trelvo {

class Frame;

namespace graphics {
class const_Image;
}

namespace tracking {

// An owned 8-bit grey picture (rows of `stride` bytes, first row at the bottom).
struct InitialKeyframeImage {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

    // A packed copy (stride = width) of an 8-bit grey picture; empty for any
    // other format or an image without pixels.
    static std::shared_ptr<InitialKeyframeImage> copyOf(const graphics::const_Image& image);
};

struct InitialObservation {
    float position[2];
    int32_t level;
    int32_t pointId;
};

struct alignas(16) InitialMapPoint {
    float position[3];
    int32_t id;
};

struct alignas(16) InitialKeyframe {
    InitialKeyframe();

    float pose[16];
    std::shared_ptr<InitialKeyframeImage> image;
    std::vector<InitialObservation> observations;
    int32_t frameNumber;
    double timestamp;
};

class SlamInitializer
{
public:
    struct RegionOfInterest {
        int32_t x;
        int32_t y;  // from the bottom edge of the image
        int32_t width;
        int32_t height;
    };

    SlamInitializer();
    virtual ~SlamInitializer();

    virtual bool isUsable();
    // Stored as given; only the initializers that detect on the whole
    // picture (baseline, RGB-D) restrict their detection to it.
    virtual void setRegionOfInterest(const RegionOfInterest& region);
    virtual void clearRegionOfInterest();
    // True when keyframes and points hold the complete initial map.
    virtual bool initialize(int32_t frameNumber, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                            std::vector<InitialMapPoint>& points) = 0;

    bool isRegionOfInterestEnabled() const { return m_regionOfInterestEnabled; }
    const RegionOfInterest& regionOfInterest() const { return m_regionOfInterest; }

private:
    bool m_regionOfInterestEnabled;
    RegionOfInterest m_regionOfInterest;
};

// Column-major 16 floats <-> the row-major 4 x 4 layout of FMatrix.
void transposePose4x4(const float* in, float* out);

}  // namespace tracking
}  // namespace trelvo

#endif
