#ifndef TRELVO_TRACKING_FACE_FRAME_VERTEXMAPBUFFER_H
#define TRELVO_TRACKING_FACE_FRAME_VERTEXMAPBUFFER_H

// One set of per-pixel maps of the reconstruction inside an OpenGL vertex
// buffer the device writes: vertex map (3 floats per pixel) at byte 0, normal
// map (3 floats) at rows * columns * 12, attributes (4 floats) at
// rows * columns * 24; an index buffer of 4 indices per quad; and the colour,
// raw depth, filtered depth and depth map images in device memory. Vertex i
// of the mesh is pixel i of the maps.

#include "Tracking/Face/ImageRegion.h"
#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"

#include <cstdint>

namespace trelvo {
namespace tracking {
namespace face {

namespace gpu {
struct GraphicsResource;
}

class VertexMapBuffer : public OpenGLExtensionLoader {
public:
    VertexMapBuffer(uint16_t rows, uint16_t columns);
    ~VertexMapBuffer();

    VertexMapBuffer(const VertexMapBuffer&) = delete;
    VertexMapBuffer& operator=(const VertexMapBuffer&) = delete;

    void draw(bool withAttributes, bool asQuads);
    void clear();

    // Stages (each maps and unmaps what it uses).
    void uploadFrame(const uint8_t* rgb, const uint16_t* depth);
    void preprocess(const ImageRegion& region);
    void readModelDepth(gpu::GraphicsResource* texture, const ImageRegion& region);
    void copyColourTexture(gpu::GraphicsResource* texture);
    void readModelMask(VertexMapBuffer& modelMaps, const float* transform, gpu::GraphicsResource* texture,
                       const ImageRegion& region);
    void transformMaps(const float* transform, bool withNormals, const ImageRegion& region);
    void mergeDepth(VertexMapBuffer& currentMaps, VertexMapBuffer& maskMaps, const ImageRegion& region);
    void initMask(VertexMapBuffer& modelMaps);
    void detectHead(float radius, const ImageRegion& region);

    // Sets vertices, normals and attributes from the mapped vertex buffer (and
    // indices when the index buffer is mapped too).
    void takeMappedPointers(bool withIndices = false);

    float* getVertices() const { return vertices; }
    float* getNormals() const { return normals; }
    float* getAttributes() const { return attributes; }
    uint32_t* getIndices() const { return indices; }
    float* getDepthMap() const { return deviceDepthMap; }
    uint16_t* getFilteredDepth() const { return deviceFilteredDepth; }
    gpu::GraphicsResource* getVertexResource() const { return vertexResource; }
    gpu::GraphicsResource* getIndexResource() const { return indexResource; }
    GLuint getVertexBufferId() const { return vertexBufferId; }
    GLuint getIndexBufferId() const { return indexBufferId; }
    uint16_t getRows() const { return rows; }
    uint16_t getColumns() const { return columns; }
    size_t pixelCount() const { return static_cast<size_t>(rows) * columns; }
    size_t indexBytes() const { return 16u * (rows - 1u) * (columns - 1u); }

private:
    void releaseAll();

    uint8_t* deviceRgb;
    uint16_t* deviceRawDepth;
    uint16_t* deviceFilteredDepth;
    float* deviceDepthMap;
    GLuint vertexBufferId;
    float* vertices;
    float* normals;
    float* attributes;
    GLuint indexBufferId;
    uint32_t* indices;
    gpu::GraphicsResource* vertexResource;
    gpu::GraphicsResource* indexResource;
    uint16_t rows;
    uint16_t columns;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
