/*
 * Turns a depth image into a mesh, rasterises that mesh off screen and reads the picture back into
 * one of three map sets. preprocessDepth must come first, because both render methods draw
 * whatever mesh the current set holds. They share drawCurrentFrame and differ in where the
 * read-back goes: into the current set itself, or into the model set, from which the mask set is
 * then started. An OpenGL context has to be current for construction, use and destruction.
 */
#include "Tracking/Face/frame/OffscreenMapRenderer.h"

#include "Common/System/Logging.h"
#include "Tracking/Face/frame/FrameLaunchers.h"
#include "Tracking/Face/gpu/GpuRuntime.h"

#include <cstdio>

#ifndef GL_COMPARE_R_TO_TEXTURE
// The same enum is called GL_COMPARE_REF_TO_TEXTURE in newer headers, so the older name may be
// undefined.
#define GL_COMPARE_R_TO_TEXTURE 0x884E
#endif

namespace trelvo {
namespace tracking {
namespace face {

using gpu::backend;
using gpu::checkCudaError;

namespace {
// Applies to whichever texture is bound. Nearest filtering keeps texel values unblended, and
// having no mipmap filter lets a texture with level 0 alone count as complete.
void textureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}
}  // namespace

OffscreenMapRenderer::OffscreenMapRenderer(uint16_t rows, uint16_t columns)
    : framebufferId(0), colourTextureId(0), depthTextureId(0), colourTextureResource(nullptr),
      mapTransformAllocated(false)
{
    // Comes before the first GL call, since entry points such as glGenFramebuffers are members
    // that have to be loaded.
    load(EGL_NO_DISPLAY);
    try {
        currentMaps.reset(new VertexMapBuffer(rows, columns));
        modelMaps.reset(new VertexMapBuffer(rows, columns));
        maskMaps.reset(new VertexMapBuffer(rows, columns));
        cuda::allocMapTransform();
        mapTransformAllocated = true;

        glGenTextures(1, &colourTextureId);
        glBindTexture(GL_TEXTURE_2D, colourTextureId);
        textureParameters();
        // The size is fixed at 640 x 480 whatever rows and columns are, so the map sets have to be
        // built with 480 rows and 640 columns to match it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 640, 480, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);

        glGenTextures(1, &depthTextureId);
        glBindTexture(GL_TEXTURE_2D, depthTextureId);
        textureParameters();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 640, 480, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);

        glGenFramebuffers(1, &framebufferId);
        glBindFramebuffer(GL_FRAMEBUFFER, framebufferId);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTextureId, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTextureId, 0);
        // An incomplete framebuffer is reported but does not stop construction.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE && getLogLevel() <= 1) {
            std::fputs("ERROR: Unable to set up Framebuffer Object", stderr);
            std::fputs("\n", stderr);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        // Registration follows glTexImage2D, so the texture already has its final size and format.
        checkCudaError(backend().registerImage(&colourTextureResource, colourTextureId, GL_TEXTURE_2D));
    } catch (...) {
        // The destructor does not run when a constructor throws, so whatever was made so far is
        // released here.
        releaseAll();
        throw;
    }
}

OffscreenMapRenderer::~OffscreenMapRenderer() { releaseAll(); }

// Undoes any stage of construction: handles start at 0 or null and are reset after release, so a
// second run finds nothing left to free.
void OffscreenMapRenderer::releaseAll()
{
    currentMaps.reset();
    modelMaps.reset();
    maskMaps.reset();
    if (mapTransformAllocated)
        cuda::freeMapTransform();
    mapTransformAllocated = false;
    // The resource refers to the texture, so it is unregistered before the texture is deleted.
    if (colourTextureResource)
        backend().unregister(colourTextureResource);
    colourTextureResource = nullptr;
    if (framebufferId && glDeleteFramebuffers)
        glDeleteFramebuffers(1, &framebufferId);
    framebufferId = 0;
    if (colourTextureId)
        glDeleteTextures(1, &colourTextureId);
    if (depthTextureId)
        glDeleteTextures(1, &depthTextureId);
    colourTextureId = depthTextureId = 0;
}

void OffscreenMapRenderer::preprocessDepth(const uint8_t* rgb, const uint16_t* depth, const ImageRegion& region)
{
    currentMaps->uploadFrame(rgb, depth);
    currentMaps->preprocess(region);
}

// Only the modelview matrix is reset. The projection is the one the caller left set, and it
// decides which pixel each vertex lands on.
void OffscreenMapRenderer::drawCurrentFrame()
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferId);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTextureId, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, 640, 480);
    currentMaps->draw(true, true);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Replaces the current maps with their own rendering, so the values uploaded by preprocessDepth
// are gone afterwards.
void OffscreenMapRenderer::renderFrameMesh(const ImageRegion& region)
{
    drawCurrentFrame();
    currentMaps->readModelDepth(colourTextureResource, region);
}

void OffscreenMapRenderer::renderFrameMeshForModel(const ImageRegion& region)
{
    drawCurrentFrame();
    modelMaps->readModelDepth(colourTextureResource, region);
    // Has to follow the read-back, because the mask is derived from the model's new depth map.
    maskMaps->initMask(*modelMaps);
}

void OffscreenMapRenderer::clearAll()
{
    currentMaps->clear();
    modelMaps->clear();
    maskMaps->clear();
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
