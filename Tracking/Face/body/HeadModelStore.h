#ifndef TRELVO_TRACKING_FACE_BODY_HEADMODELSTORE_H
#define TRELVO_TRACKING_FACE_BODY_HEADMODELSTORE_H

// The head model: a sphere around the head centre sampled on a latitude-
// longitude grid of 180 s rows by 360 s columns. Each cell keeps the radius
// and angles of its best sample (bumpA), its colour (bumpB) and its weight
// (counts); the mesh made from the cells lives in OpenGL vertex and index
// buffers that the device writes.

#include "Tracking/Face/ImageRegion.h"
#include "Tracking/Face/body/HeadMeshExport.h"
#include "Tracking/GraphicsContext/OpenGLExtensionLoader.h"

#include <trelvo/Path.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

namespace gpu {
struct GraphicsResource;
}
class VertexMapBuffer;

class SphereBumpModel : public OpenGLExtensionLoader {
public:
    explicit SphereBumpModel(int scale);
    ~SphereBumpModel();

    SphereBumpModel(const SphereBumpModel&) = delete;
    SphereBumpModel& operator=(const SphereBumpModel&) = delete;

    // Device arrays, host copies and both buffers, all zeroed.
    void allocate();
    bool isAllocated() const { return bumpA != nullptr; }
    void zeroArrays(bool hostToo);
    void copyToHost();
    // Vertices, normals, colour sets and quad indices from the cells.
    void generateMesh();
    void draw(bool colourSetA);

    int scale() const { return s; }
    int rows() const { return 180 * s; }
    int columns() const { return 360 * s; }
    size_t cells() const { return static_cast<size_t>(rows()) * columns(); }
    size_t indexCount() const { return 4u * (rows() - 1u) * (columns() - 1u); }

    float* bumpA;
    float* bumpB;
    int* counts;
    std::vector<float> hostBumpA;
    std::vector<int> hostCounts;
    std::vector<float> hostBumpB;
    GLuint vertexBufferId;
    GLuint indexBufferId;
    gpu::GraphicsResource* vertexResource;
    gpu::GraphicsResource* indexResource;
    float* vertices;
    float* normals;
    float* attributesA;
    float* attributesB;
    uint32_t* indices;
    float radius;
    bool calibrated;

private:
    void takeMappedPointers();
    void releaseAll();
    int s;
};

class HeadModelStore {
public:
    explicit HeadModelStore(int scale);
    ~HeadModelStore();

    HeadModelStore(const HeadModelStore&) = delete;
    HeadModelStore& operator=(const HeadModelStore&) = delete;

    // The frame set's vertex map is taken from its mapped resource.
    void calibrateSphere(VertexMapBuffer& frame);
    void createFromSphere(VertexMapBuffer& frame);
    void update(VertexMapBuffer& modelMaps, VertexMapBuffer& maskMaps, const float* currentPose,
                const ImageRegion& region);
    void reset();
    void draw(bool colourSetA) { bumpModel->draw(colourSetA); }

    // PLY file "<temp folder><baseName><clock>.ply"; path set even when the
    // write fails (then false).
    bool saveMesh(Path& path, const std::string& baseName);
    void meshText(std::string& text);
    void buildMesh(HeadMesh& mesh, HeadMeshFormat format);

    float radius() const { return bumpModel->radius; }
    bool calibrated() const { return bumpModel->calibrated; }
    bool buffersAllocated() const { return allocated; }
    SphereBumpModel& model() { return *bumpModel; }
    const std::vector<float>& getCalibrationValues() const { return calibrationValues; }

private:
    void releaseAll();

    std::unique_ptr<SphereBumpModel> bumpModel;
    std::vector<float> calibrationValues;
    float* distances;
    int* keys;
    int* count;
    bool allocated;
    bool constantsAllocated;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
