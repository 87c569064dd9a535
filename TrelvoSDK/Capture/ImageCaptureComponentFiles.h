#ifndef TRELVO_CAPTURE_IMAGECAPTURECOMPONENTFILES_H
#define TRELVO_CAPTURE_IMAGECAPTURECOMPONENTFILES_H

// Serves an image file, loaded in ECF_RGBA8, in one frame at construction
// and again on each initialize.

#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"

#include "Common/Images/Image.h"

#include <trelvo/Path.h>

namespace trelvo {
namespace capture {

class ImageCaptureComponentFiles : public ImageCaptureComponentBase {
public:
    explicit ImageCaptureComponentFiles(const Path& path);
    ~ImageCaptureComponentFiles() override;

    // Stores the camera and loads the file again; the load result.
    bool initialize(const Camera& camera) override;
    bool start() override { return true; }
    bool stop() override { return true; }
    void release() override;
    // When the frame becomes free its loaded image is freed.
    bool doneWithFrame(int frameIndex, int threadMask) override;
    // Whether the file decoded when the component was made.
    bool loadedAtConstruction() const { return m_loadedAtConstruction; }

private:
    bool loadAndDeliver();
    void freeSlot(int slot);

    Path m_path;
    graphics::Image* m_loadedImages[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
    ImageStruct* m_loadedStructs[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
    bool m_loadedAtConstruction = false;
};

}  // namespace capture
}  // namespace trelvo

#endif
