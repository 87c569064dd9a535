#ifndef TRELVO_CAPTURE_IMAGECAPTURECOMPONENTMEMORY_H
#define TRELVO_CAPTURE_IMAGECAPTURECOMPONENTMEMORY_H

// Serves an image handed over in memory, optionally with a depth image, in
// one frame as soon as it is constructed (and again on each resume).

#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"

#include "Common/Images/Image.h"

namespace trelvo {
namespace capture {

class ImageCaptureComponentMemory : public ImageCaptureComponentBase {
public:
    // With copy the component keeps its own copy of the pixels; without it
    // the caller's buffers are used in place and must outlive the component.
    ImageCaptureComponentMemory(const ImageStruct& image, bool copy, const ImageStruct* depthImage);
    ~ImageCaptureComponentMemory() override;

    // Delivers the image once more (without the depth image); always false.
    bool resume() override;
    // Frees own pixels and detaches the image from all frames.
    void release() override;

    // The image the frames point to.
    const ImageStruct& getImage() const { return m_image; }

private:
    bool copyImage(const ImageStruct& image, const ImageStruct* depthImage);
    void freeOwnedPixels();
    void deliver();

    ImageStruct m_image;
    graphics::Image* m_depthImage;
    graphics::Image* m_uvImage;
    bool m_ownsPixels;
};

}  // namespace capture
}  // namespace trelvo

#endif
