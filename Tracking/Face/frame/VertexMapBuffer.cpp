/*
 * Keeps one set of per-pixel maps in a GL vertex buffer that is used alternately by device kernels
 * and by OpenGL. A stage maps the buffers it needs, refreshes the member pointers with
 * takeMappedPointers, launches its kernels and unmaps, after which draw can use the result.
 * uploadFrame and preprocess build a mesh from a camera image, readModelDepth and readModelMask
 * fill maps from a rendered texture, and mergeDepth and initMask combine several sets. Sets used
 * together must have equal dimensions, because copies between them are sized by the set whose
 * method is called.
 */
#include "Tracking/Face/frame/VertexMapBuffer.h"

#include "Tracking/Face/body/SphereLaunchers.h"
#include "Tracking/Face/frame/FrameLaunchers.h"
#include "Tracking/Face/gpu/MappedResources.h"

namespace trelvo {
namespace tracking {
namespace face {

using gpu::backend;
using gpu::checkCudaError;
using gpu::MappedResources;

namespace {
void copyDevice(void* to, const void* from, size_t bytes)
{
    checkCudaError(backend().copy(to, from, bytes, gpu::DEVICE_TO_DEVICE));
}
}  // namespace

// Every handle starts at 0 or null so that releaseAll can tell, at whatever point construction
// fails, what was acquired.
VertexMapBuffer::VertexMapBuffer(uint16_t r, uint16_t c)
    : deviceRgb(nullptr),
      deviceRawDepth(nullptr),
      deviceFilteredDepth(nullptr),
      deviceDepthMap(nullptr),
      vertexBufferId(0),
      vertices(nullptr),
      normals(nullptr),
      attributes(nullptr),
      indexBufferId(0),
      indices(nullptr),
      vertexResource(nullptr),
      indexResource(nullptr),
      rows(r),
      columns(c)
{
    load(EGL_NO_DISPLAY);
    const size_t n = pixelCount();
    try {
        // Sizes are in bytes per pixel: 3 for colour, 2 for each depth image, 4 for the float
        // depth map.
        deviceRgb = gpu::allocateDevice<uint8_t>(n * 3, false);
        deviceRawDepth = gpu::allocateDevice<uint16_t>(n * 2, false);
        deviceFilteredDepth = gpu::allocateDevice<uint16_t>(n * 2, false);
        deviceDepthMap = gpu::allocateDevice<float>(n * 4, true);

        glGenBuffers(1, &vertexBufferId);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBufferId);
        // 40 bytes per pixel are 12 for the vertex, 12 for the normal and 16 for the attributes.
        // At 480 x 640 that is 307200 * 40 = 12288000 bytes.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * 40), nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // The buffer gets its storage before it is registered and mapped; CpuBackend::map rejects
        // a buffer of size 0.
        checkCudaError(backend().registerBuffer(&vertexResource, vertexBufferId, gpu::REGISTER_NONE));
        {
            MappedResources m({vertexResource});
            takeMappedPointers();
            // glBufferData with a null source leaves the contents undefined, so the maps are
            // zeroed before anything can draw or read them.
            checkCudaError(backend().fill(vertices, 0, n * 12));
            checkCudaError(backend().fill(normals, 0, n * 12));
            checkCudaError(backend().fill(attributes, 0, n * 16));
            m.unmap();
        }

        glGenBuffers(1, &indexBufferId);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferId);
        // One quad joins four neighbouring pixels, so there is one fewer per row and per column:
        // 479 * 639 quads of 16 bytes are 4897296 bytes.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes()), nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        checkCudaError(backend().registerBuffer(&indexResource, indexBufferId, gpu::REGISTER_WRITE_DISCARD));
        checkCudaError(backend().synchronize());
        {
            MappedResources m({indexResource});
            indices = gpu::mappedPointer<uint32_t>(indexResource);
            checkCudaError(backend().fill(indices, 0, indexBytes()));
            m.unmap();
        }
    } catch (...) {
        releaseAll();
        throw;
    }
    // The addresses were good only while the buffers were mapped. The same holds for the pointer
    // getters: use them inside a mapping.
    vertices = normals = attributes = nullptr;
    indices = nullptr;
}

VertexMapBuffer::~VertexMapBuffer() { releaseAll(); }

void VertexMapBuffer::releaseAll()
{
    gpu::releaseDevice(deviceRgb);
    gpu::releaseDevice(deviceRawDepth);
    gpu::releaseDevice(deviceFilteredDepth);
    gpu::releaseDevice(deviceDepthMap);
    gpu::deleteRegisteredBuffer(*this, GL_ARRAY_BUFFER, vertexBufferId, vertexResource);
    gpu::deleteRegisteredBuffer(*this, GL_ELEMENT_ARRAY_BUFFER, indexBufferId, indexResource);
    // Makes pixelCount 0, so the object describes no pixels once its memory is gone.
    rows = columns = 0;
}

// The vertex resource must be mapped at the time of the call, and the index resource too when
// withIndices is set. It is repeated after each mapping because the address may differ from one
// mapping to the next.
void VertexMapBuffer::takeMappedPointers(bool withIndices)
{
    char* base = gpu::mappedPointer<char>(vertexResource);
    const size_t n = pixelCount();
    vertices = reinterpret_cast<float*>(base);
    // Byte offsets are added to a char pointer before the cast. For 307200 pixels the normals
    // start at 3686400 and the attributes at 7372800; draw relies on the same offsets.
    normals = reinterpret_cast<float*>(base + n * 12);
    attributes = reinterpret_cast<float*>(base + n * 24);
    if (withIndices)
        indices = gpu::mappedPointer<uint32_t>(indexResource);
}

// The buffers must be unmapped here, as OpenGL does not allow drawing from a mapped buffer.
// Without attributes the colour array is left alone and the current GL colour applies.
void VertexMapBuffer::draw(bool withAttributes, bool asQuads)
{
    const size_t n = pixelCount();
    glBindBuffer(GL_ARRAY_BUFFER, vertexBufferId);
    // With a buffer bound to GL_ARRAY_BUFFER, the pointer arguments are byte offsets into it and
    // not addresses.
    glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(n * 12));
    if (withAttributes)
        glColorPointer(4, GL_FLOAT, 0, reinterpret_cast<const void*>(n * 24));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (withAttributes)
        glEnableClientState(GL_COLOR_ARRAY);
    if (asQuads) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferId);
        // Four indices per quad, so 4 * 639 * 479 = 1224324 for a full frame. The count stays the
        // same however many quads were trimmed.
        glDrawElements(GL_QUADS, static_cast<GLsizei>(4u * (columns - 1u) * (rows - 1u)), GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else {
        // Points need no indices, so every pixel is submitted, trimmed or not.
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));
    }
    if (withAttributes)
        glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Resets the GL buffers only; the colour and depth images in device memory keep their contents.
void VertexMapBuffer::clear()
{
    const size_t n = pixelCount();
    {
        MappedResources m({vertexResource});
        takeMappedPointers();
        checkCudaError(backend().fill(vertices, 0, n * 12));
        checkCudaError(backend().fill(normals, 0, n * 12));
        checkCudaError(backend().fill(attributes, 0, n * 16));
        m.unmap();
    }
    MappedResources m({indexResource});
    indices = gpu::mappedPointer<uint32_t>(indexResource);
    // With all indices 0 each quad collapses onto vertex 0 and covers no area, so a cleared set
    // draws nothing as quads.
    checkCudaError(backend().fill(indices, 0, indexBytes()));
    m.unmap();
}

void VertexMapBuffer::uploadFrame(const uint8_t* rgb, const uint16_t* depth)
{
    const size_t n = pixelCount();
    // Without a colour image the frame is grey: black would read back as no point.
    if (rgb)
        checkCudaError(backend().copy(deviceRgb, rgb, n * 3, gpu::HOST_TO_DEVICE));
    else
        checkCudaError(backend().fill(deviceRgb, 128, n * 3));
    // Depth is required, unlike colour, and is read as n tightly packed 16-bit values.
    checkCudaError(backend().copy(deviceRawDepth, depth, n * 2, gpu::HOST_TO_DEVICE));
}

// Needs uploadFrame first. The filtered depth and the colour become depth map, vertices and
// attributes, and the vertices then decide the quads. Normals are not touched.
void VertexMapBuffer::preprocess(const ImageRegion& region)
{
    // Works on plain device memory, so it can run before the mapping. It takes width before
    // height, while the other launchers take rows first.
    cuda::launchBilateralFilter(deviceRawDepth, deviceFilteredDepth, columns, rows, region);
    MappedResources m({vertexResource, indexResource});
    takeMappedPointers(true);
    // Clears the whole vertex map, not just the region, so no points of an earlier frame survive
    // outside it.
    checkCudaError(backend().fill(vertices, 0, pixelCount() * 12));
    cuda::launchMapData2VBO(deviceRgb, deviceFilteredDepth, deviceDepthMap, vertices, attributes, rows, columns,
                            region);
    cuda::launchQuadTrimFrame(vertices, indices, rows, columns, 0.02f, region);
    m.unmap();
}

// Overwrites all maps of this set from the rendered texture, which must not be bound to unfinished
// drawing by the caller.
void VertexMapBuffer::readModelDepth(gpu::GraphicsResource* texture, const ImageRegion& region)
{
    MappedResources m({texture, vertexResource, indexResource});
    takeMappedPointers(true);
    cuda::launchRead(deviceDepthMap, vertices, attributes, normals, texture, rows, columns, region);
    // The old indices belong to the previous vertices, so they are rebuilt from the ones just
    // read.
    cuda::launchQuadTrimFrame(vertices, indices, rows, columns, 0.02f, region);
    m.unmap();
}

// Replaces the attributes alone. The copy covers the whole texture at 16 bytes per texel, the size
// of one attribute, so texture and maps must have the same dimensions.
void VertexMapBuffer::copyColourTexture(gpu::GraphicsResource* texture)
{
    MappedResources m({texture, vertexResource});
    takeMappedPointers();
    cuda::copyTextureToBuffer(attributes, texture, rows, columns);
    m.unmap();
}

// Reads the texture into this set, then hands depth, vertices and normals on to modelMaps, whose
// attributes stay as they were. modelMaps must be a different object, since both vertex buffers
// are mapped at once.
void VertexMapBuffer::readModelMask(VertexMapBuffer& modelMaps, const float* transform,
                                    gpu::GraphicsResource* texture, const ImageRegion& region)
{
    // The transform is module-wide state, not a kernel argument, so it is uploaded before the
    // launch and replaces the one set by any earlier stage.
    cuda::uploadMapTransform(transform);
    MappedResources m({texture, modelMaps.vertexResource, vertexResource});
    modelMaps.takeMappedPointers();
    takeMappedPointers();
    cuda::launchReadVtxMask(deviceDepthMap, vertices, attributes, normals, texture, rows, columns, region);
    const size_t n = pixelCount();
    copyDevice(modelMaps.deviceDepthMap, deviceDepthMap, n * 4);
    copyDevice(modelMaps.vertices, vertices, n * 12);
    copyDevice(modelMaps.normals, normals, n * 12);
    m.unmap();
}

void VertexMapBuffer::transformMaps(const float* transform, bool withNormals, const ImageRegion& region)
{
    cuda::uploadMapTransform(transform);
    MappedResources m({vertexResource, indexResource});
    takeMappedPointers(true);
    if (withNormals)
        cuda::launchTransformVertexNormalMap(vertices, attributes, normals, rows, columns, region);
    else
        cuda::launchTransformVertexMap(vertices, attributes, rows, columns, region);
    m.unmap();
    checkCudaError(backend().synchronize());
}

// Called on the model set. Merges the current frame into this set's depth map and attributes, with
// the mask attributes taking part, then rebuilds the geometry. The three sets must be distinct
// objects.
void VertexMapBuffer::mergeDepth(VertexMapBuffer& currentMaps, VertexMapBuffer& maskMaps, const ImageRegion& region)
{
    MappedResources m({vertexResource, currentMaps.vertexResource, maskMaps.vertexResource});
    takeMappedPointers();
    currentMaps.takeMappedPointers();
    maskMaps.takeMappedPointers();
    cuda::launchMergeDepth(deviceDepthMap, attributes, currentMaps.deviceDepthMap, currentMaps.attributes,
                           maskMaps.attributes, rows, columns, region);
    const size_t n = pixelCount();
    // Vertices and normals are derived data: both are zeroed, then vertices are computed from the
    // merged depth and normals from those vertices, so this order matters.
    checkCudaError(backend().fill(vertices, 0, n * 12));
    checkCudaError(backend().fill(normals, 0, n * 12));
    cuda::launchVertexMapGL(vertices, deviceDepthMap, rows, columns, region);
    cuda::launchNormal(normals, vertices, rows, columns, region, true);
    // The mask set receives the new geometry but keeps its own depth map.
    copyDevice(maskMaps.vertices, vertices, n * 12);
    copyDevice(maskMaps.normals, normals, n * 12);
    m.unmap();
}

// Computes this set's attributes from the model's depth map and copies the model's depth, vertices
// and normals, so both sets start with the same geometry.
void VertexMapBuffer::initMask(VertexMapBuffer& modelMaps)
{
    MappedResources m({vertexResource, modelMaps.vertexResource});
    takeMappedPointers();
    modelMaps.takeMappedPointers();
    cuda::launchInitMask(attributes, modelMaps.deviceDepthMap, rows, columns);
    const size_t n = pixelCount();
    copyDevice(deviceDepthMap, modelMaps.deviceDepthMap, n * 4);
    copyDevice(vertices, modelMaps.vertices, n * 12);
    copyDevice(normals, modelMaps.normals, n * 12);
    m.unmap();
}

void VertexMapBuffer::detectHead(float radius, const ImageRegion& region)
{
    MappedResources m({vertexResource});
    takeMappedPointers();
    cuda::launchHeadDetector(vertices, attributes, deviceDepthMap, radius, rows, columns, region);
    m.unmap();
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
