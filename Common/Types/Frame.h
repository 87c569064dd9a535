#ifndef TRELVO_COMMON_FRAME_H
#define TRELVO_COMMON_FRAME_H

// One captured camera frame on its way from a capture component through
// tracking to the renderer. Frames live in their component's ring of three
// and are never copied. They move between threads by hand-over; the frame
// itself locks only its cached grey image.

#include <trelvo/TrelvoTypes.h>

#include "Common/Types/Face.h"
#include "Common/Images/Image.h"
#include "Common/System/Mutex.h"
#include "Common/Types/VisualizationLines.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace trelvo {

struct ImageMetaData {
    bool isFocusing;  // the camera was focusing when the image was taken

    ImageMetaData() : isFocusing(false) {}
};

class Frame {
public:
    Frame();
    // Frees none of the images: owners call release() first.
    ~Frame();

    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // capturedImage's timestamp; 0 without a captured image.
    double getCapturedImageTimestamp() const;
    // A tracking image with pixel data exists.
    bool isTrackable() const;
    // A captured image with timestamp > 0 and a rendering image with pixel data exist.
    bool isRenderable() const;

    // A view of the rendering image (timestamp 0, userData = componentImage).
    // With flip, a rendering image stored bottom-up is first replaced by an
    // upper-left copy of its own, so pixels shared with the tracking image are
    // never rewritten; later calls see the flipped image. Call only when
    // isRenderable().
    ImageStruct getRenderingImageAsImageStruct(bool flip = false);

    // The 8-bit grey copy of the tracking image (origin lower-left), made at
    // most once per capture; owned by the frame, valid until the next refresh
    // or release(). Null when nothing was converted yet.
    graphics::Image* getGrayImage();

    bool hasConvertedImage(int32_t colorFormat, int32_t scale) const;
    graphics::Image* getConvertedImage(int32_t colorFormat, int32_t scale) const;
    // Stores the image (the frame owns it) when the key is absent; otherwise
    // returns false and the image stays with the caller.
    bool addConvertedImage(int32_t colorFormat, int32_t scale, graphics::Image* image);
    // Deletes the stored image and erases its key.
    bool removeConvertedImage(int32_t colorFormat, int32_t scale);

    // Frees the tracking, rendering, grey and converted images and clears the
    // tracking values; the captured image and the rest stay.
    void release();

    // Derived images, owned by the frame. A setter deletes the image it replaces.
    graphics::Image* getTrackingImage() const { return trackingImage; }
    void setTrackingImage(graphics::Image* image);
    graphics::Image* getRenderingImage() const { return renderingImage; }
    void setRenderingImage(graphics::Image* image);

    ImageStruct* getComponentImage() const { return componentImage; }
    void setComponentImage(ImageStruct* image) { componentImage = image; }

    VisualizationLines& getVisualization() { return visualization; }
    const VisualizationLines& getVisualization() const { return visualization; }

    std::map<int32_t, TrackingValues>& getTrackingValues() { return trackingValues; }
    const std::map<int32_t, TrackingValues>& getTrackingValues() const { return trackingValues; }

    int32_t index;
    ImageStruct* capturedImage;  // owned by the capture component

private:
    graphics::Image* trackingImage;
    graphics::Image* renderingImage;

public:
    SensorValues sensorValues;
    ImageMetaData metaData;

private:
    ImageStruct* componentImage;

public:
    int32_t screenRotation;     // an ESCREEN_ROTATION value
    int32_t capturedImageFlip;  // bit 0 flipped vertically, bit 1 mirrored horizontally

private:
    VisualizationLines visualization;

public:
    std::vector<Face> detectedFaces;
    bool realTimeFaceDetection;
    bool shouldUseForRenderingOnly;

private:
    std::map<int32_t, TrackingValues> trackingValues;
    graphics::Image* grayImage;
    double grayImageTimestamp;
    common::Mutex mutex;
    std::map<std::pair<int32_t, int32_t>, graphics::Image*> convertedImages;
    // Last buffer the rendering image was flipped into, reused while its size fits.
    graphics::Image flipBuffer;
};

}  // namespace trelvo

#endif
