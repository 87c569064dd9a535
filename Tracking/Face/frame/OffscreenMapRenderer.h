#ifndef TRELVO_TRACKING_FACE_FRAME_OFFSCREENMAPRENDERER_H
#define TRELVO_TRACKING_FACE_FRAME_OFFSCREENMAPRENDERER_H

// The three map sets of the reconstruction (current frame, model, mask) and
// the off-screen frame buffer whose 640 x 480 RGBA float colour texture the
// device reads back: meshes drawn into it come back as maps in the rotated
// order (camera pixel (x, y) at (639 - x, 479 - y)).

#include "Tracking/Face/ImageRegion.h"
#include "Tracking/Face/frame/VertexMapBuffer.h"
#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"

#include <memory>

namespace trelvo {
namespace tracking {
namespace face {

class OffscreenMapRenderer : public OpenGLExtensionLoader {
public:
    OffscreenMapRenderer(uint16_t rows, uint16_t columns);
    ~OffscreenMapRenderer();

    OffscreenMapRenderer(const OffscreenMapRenderer&) = delete;
    OffscreenMapRenderer& operator=(const OffscreenMapRenderer&) = delete;

    // Host colour (3 bytes per pixel; null: grey) and depth images.
    void preprocessDepth(const uint8_t* rgb, const uint16_t* depth, const ImageRegion& region);
    void renderFrameMesh(const ImageRegion& region);
    void renderFrameMeshForModel(const ImageRegion& region);
    void clearAll();

    VertexMapBuffer& getCurrentMaps() { return *currentMaps; }
    VertexMapBuffer& getModelMaps() { return *modelMaps; }
    VertexMapBuffer& getMaskMaps() { return *maskMaps; }
    GLuint getFramebufferId() const { return framebufferId; }
    GLuint getColourTextureId() const { return colourTextureId; }
    GLuint getDepthTextureId() const { return depthTextureId; }
    gpu::GraphicsResource* getColourTextureResource() const { return colourTextureResource; }

private:
    void drawCurrentFrame();
    void releaseAll();

    std::unique_ptr<VertexMapBuffer> currentMaps;
    std::unique_ptr<VertexMapBuffer> modelMaps;
    std::unique_ptr<VertexMapBuffer> maskMaps;
    GLuint framebufferId;
    GLuint colourTextureId;
    GLuint depthTextureId;
    gpu::GraphicsResource* colourTextureResource;
    bool mapTransformAllocated;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
