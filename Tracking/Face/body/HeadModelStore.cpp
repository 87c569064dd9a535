/*
 * Keeps the head model in device memory and turns it into a mesh for drawing or export.
 * calibrateSphere estimates the radius and, on its first call, allocates the model's arrays and
 * buffers, so it has to come before createFromSphere and update. Those two write the cells and
 * finish with generateMesh, which refills the OpenGL buffers that draw reads. Buffers are mapped
 * just for the device work and unmapped before OpenGL uses them again. Export goes another way:
 * buildMesh computes the vertices in scratch memory, copies them to the host and hands them to
 * buildHeadMesh.
 */
#include "Tracking/Face/body/HeadModelStore.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Tracking/Face/body/SphereLaunchers.h"
#include "Tracking/Face/frame/FrameLaunchers.h"
#include "Tracking/Face/frame/VertexMapBuffer.h"
#include "Tracking/Face/gpu/MappedResources.h"

#include <ctime>
#include <cstring>

namespace trelvo {
namespace tracking {
namespace face {

using gpu::backend;
using gpu::checkCudaError;
using gpu::MappedResources;

namespace {
// Pixels of a 640 x 480 frame, 307200; the calibration arrays on device and host all have this
// length.
const int PIXELS = 640 * 480;

}  // namespace

// Allocates no arrays or buffers yet; the null bumpA is what isAllocated tests. A scale below 1 is
// raised to 1, so the grid has at least 180 x 360 cells.
SphereBumpModel::SphereBumpModel(int scale)
    : bumpA(nullptr),
      bumpB(nullptr),
      counts(nullptr),
      vertexBufferId(0),
      indexBufferId(0),
      vertexResource(nullptr),
      indexResource(nullptr),
      vertices(nullptr),
      normals(nullptr),
      attributesA(nullptr),
      attributesB(nullptr),
      indices(nullptr),
      radius(0.0f),
      calibrated(false),
      s(scale < 1 ? 1 : scale)
{
    load(EGL_NO_DISPLAY);
}

SphereBumpModel::~SphereBumpModel() { releaseAll(); }

// Serves the destructor and a failed allocate, so it has to cope with a partly built model. The
// vertices, normals, attribute and index pointers point into mapped buffers and own nothing; they
// are just dropped.
void SphereBumpModel::releaseAll()
{
    gpu::releaseDevice(bumpA);
    gpu::releaseDevice(bumpB);
    gpu::releaseDevice(counts);
    gpu::deleteRegisteredBuffer(*this, GL_ARRAY_BUFFER, vertexBufferId, vertexResource);
    vertices = normals = attributesA = attributesB = nullptr;
    gpu::deleteRegisteredBuffer(*this, GL_ELEMENT_ARRAY_BUFFER, indexBufferId, indexResource);
    indices = nullptr;
    hostBumpA.clear();
    hostBumpB.clear();
    hostCounts.clear();
}

// Splits the one vertex buffer into four consecutive blocks: positions (12 N bytes), normals (12
// N), colour set A (16 N) and colour set B (16 N), 56 N in total. For N = 64800 they start at
// bytes 0, 777600, 1555200 and 2592000. Both resources must be mapped when this is called, and the
// pointers hold only until they are unmapped. A change of layout must also be made in allocate and
// draw.
void SphereBumpModel::takeMappedPointers()
{
    char* base = gpu::mappedPointer<char>(vertexResource);
    const size_t N = cells();
    vertices = reinterpret_cast<float*>(base);
    normals = reinterpret_cast<float*>(base + 12 * N);
    attributesA = reinterpret_cast<float*>(base + 24 * N);
    attributesB = reinterpret_cast<float*>(base + 40 * N);
    indices = gpu::mappedPointer<uint32_t>(indexResource);
}

// Does nothing when the arrays exist already. Needs a current OpenGL context for creating the
// buffers.
void SphereBumpModel::allocate()
{
    if (isAllocated())
        return;
    const size_t N = cells();
    try {
        // Sizes are in bytes: three floats per cell for bumpA and bumpB, one int per cell for
        // counts.
        bumpA = gpu::allocateDevice<float>(12 * N, true);
        bumpB = gpu::allocateDevice<float>(12 * N, true);
        counts = gpu::allocateDevice<int>(4 * N, true);
        hostBumpA.assign(3 * N, 0.0f);
        hostBumpB.assign(3 * N, 0.0f);
        hostCounts.assign(N, 0);

        glGenBuffers(1, &vertexBufferId);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBufferId);
        // The storage is created before the buffer is registered, since the registration refers to
        // this storage. The 56 N bytes are the sum of the four blocks that takeMappedPointers lays
        // out.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(56 * N), nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        checkCudaError(backend().registerBuffer(&vertexResource, vertexBufferId, gpu::REGISTER_WRITE_DISCARD));

        glGenBuffers(1, &indexBufferId);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferId);
        // Four bytes for each index: scale 1 has 4 * 179 * 359 = 257044 indices, or 1028176 bytes.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(4 * indexCount()), nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        checkCudaError(backend().registerBuffer(&indexResource, indexBufferId, gpu::REGISTER_WRITE_DISCARD));

        // Clears the buffers through their mapping. With all indices zero every quad collapses to
        // one point, so a draw before the first generateMesh shows no surface.
        MappedResources m({vertexResource, indexResource});
        takeMappedPointers();
        checkCudaError(backend().fill(vertices, 0, 12 * N));
        checkCudaError(backend().fill(normals, 0, 12 * N));
        checkCudaError(backend().fill(attributesA, 0, 16 * N));
        checkCudaError(backend().fill(attributesB, 0, 16 * N));
        checkCudaError(backend().fill(indices, 0, 4 * indexCount()));
        m.unmap();
    } catch (...) {
        // Gives back whatever was made before the failure, then passes the exception on to the
        // caller.
        releaseAll();
        throw;
    }
}

// Filling with zero bytes yields 0.0f and 0. Callers that overwrite the host copies straight
// afterwards, as createFromSphere does, pass false.
void SphereBumpModel::zeroArrays(bool hostToo)
{
    const size_t N = cells();
    checkCudaError(backend().fill(bumpA, 0, 12 * N));
    checkCudaError(backend().fill(counts, 0, 4 * N));
    checkCudaError(backend().fill(bumpB, 0, 12 * N));
    if (hostToo) {
        std::fill(hostBumpA.begin(), hostBumpA.end(), 0.0f);
        std::fill(hostCounts.begin(), hostCounts.end(), 0);
        std::fill(hostBumpB.begin(), hostBumpB.end(), 0.0f);
    }
}

// The host vectors get their size in allocate, which therefore must have run before.
void SphereBumpModel::copyToHost()
{
    const size_t N = cells();
    checkCudaError(backend().copy(hostBumpA.data(), bumpA, 12 * N, gpu::DEVICE_TO_HOST));
    checkCudaError(backend().copy(hostBumpB.data(), bumpB, 12 * N, gpu::DEVICE_TO_HOST));
    checkCudaError(backend().copy(hostCounts.data(), counts, 4 * N, gpu::DEVICE_TO_HOST));
}

// The three launches depend on each other: normals and quad trimming both read the vertices that
// the first one writes. The former mesh is overwritten as a whole. Callers must have unmapped
// their own resources or at least not hold these two.
void SphereBumpModel::generateMesh()
{
    MappedResources m({vertexResource, indexResource});
    takeMappedPointers();
    cuda::launchVertexFromSphereBump(vertices, attributesA, attributesB, bumpA, bumpB, counts, rows(), columns(), s);
    // The region covers the whole grid. Its sizes are 16 bits wide, so 360 s has to stay below
    // 65536, which allows s up to 182.
    const ImageRegion all = {0, 0, static_cast<uint16_t>(columns()), static_cast<uint16_t>(rows())};
    cuda::launchNormal(normals, vertices, static_cast<uint16_t>(rows()), static_cast<uint16_t>(columns()), all, false);
    cuda::launchQuadTrim(vertices, indices, rows(), columns(), 0.02f);
    m.unmap();
    // The addresses are valid only while mapped, so they are cleared to keep later code from using
    // them.
    vertices = normals = attributesA = attributesB = nullptr;
    indices = nullptr;
}

// Draws the mesh of the last generateMesh with the caller's current matrices, and nothing before
// allocate. colourSetA selects which of the two colour blocks is used.
void SphereBumpModel::draw(bool colourSetA)
{
    if (!isAllocated())
        return;
    const size_t N = cells();
    glBindBuffer(GL_ARRAY_BUFFER, vertexBufferId);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // With a buffer bound to GL_ARRAY_BUFFER these pointer arguments are byte offsets into it, and
    // they must match the blocks of takeMappedPointers.
    glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(12 * N));
    glColorPointer(4, GL_FLOAT, 0, reinterpret_cast<const void*>((colourSetA ? 24 : 40) * N));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferId);
    // Submits the full index range; its length is fixed by the grid and does not depend on how
    // many quads were trimmed.
    glDrawElements(GL_QUADS, static_cast<GLsizei>(indexCount()), GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Creates the calibration arrays and the model constants, while the model's own buffers wait for
// the first calibrateSphere. On failure the handler must release everything itself, because the
// destructor does not run for an object whose constructor throws.
HeadModelStore::HeadModelStore(int scale)
    : bumpModel(new SphereBumpModel(scale)),
      calibrationValues(PIXELS, 0.0f),
      distances(nullptr),
      keys(nullptr),
      count(nullptr),
      allocated(false),
      constantsAllocated(false)
{
    try {
        distances = gpu::allocateDevice<float>(PIXELS * sizeof(float), true);
        keys = gpu::allocateDevice<int>(PIXELS * sizeof(int), true);
        count = gpu::allocateDevice<int>(sizeof(int), true);
        cuda::allocModelConstants();
        // Set only after the constants exist, so releaseAll does not free constants that were
        // never allocated.
        constantsAllocated = true;
    } catch (...) {
        releaseAll();
        throw;
    }
}

HeadModelStore::~HeadModelStore() { releaseAll(); }

void HeadModelStore::releaseAll()
{
    bumpModel.reset();
    calibrationValues.clear();
    gpu::releaseDevice(distances);
    gpu::releaseDevice(keys);
    gpu::releaseDevice(count);
    if (constantsAllocated)
        cuda::freeModelConstants();
    constantsAllocated = false;
}

// Collects distances from the frame on the device, sorts them and takes a value near the median as
// the radius, which a few outliers hardly move.
void HeadModelStore::calibrateSphere(VertexMapBuffer& frame)
{
    {
        MappedResources m({frame.getVertexResource()});
        frame.takeMappedPointers();
        // Bytes of 0xFF make every int key -1. The distances start at zero because the compaction
        // below keeps the non-zero ones.
        checkCudaError(backend().fill(keys, 0xFF, PIXELS * sizeof(int)));
        checkCudaError(backend().fill(distances, 0, PIXELS * sizeof(float)));
        checkCudaError(backend().fill(count, 0, sizeof(int)));
        cuda::launchCalibrateSphere(frame.getVertices(), distances, count, keys);
        // The launch has to be finished before its sample count is read back.
        checkCudaError(backend().synchronize());
        int samples = 0;
        checkCudaError(backend().copy(&samples, count, sizeof(int), gpu::DEVICE_TO_HOST));
        checkCudaError(backend().compactNonZeroAndSort(distances, PIXELS, samples));
        checkCudaError(backend().copy(calibrationValues.data(), distances, PIXELS * sizeof(float), gpu::DEVICE_TO_HOST));
        // The sample just above the middle, never past the last sample; without
        // samples there is no radius and the sphere is not calibrated by this frame.
        if (samples > 0) {
            // Five samples give index 3 and four give index 2; a single sample gives 1, which the
            // cap below brings back to 0.
            int index = static_cast<int>(samples * 0.5 + 0.5);
            if (index > samples - 1)
                index = samples - 1;
            bumpModel->radius = calibrationValues[static_cast<size_t>(index)];
            // A radius above 0.2 is still stored but does not mark the model as calibrated. This
            // function does not clear a mark set by an earlier frame.
            if (0.2f >= bumpModel->radius)
                bumpModel->calibrated = true;
        }
        m.unmap();
    }
    // Runs on the first call even when the frame had no samples, after the frame's resource has
    // been unmapped.
    if (!allocated) {
        bumpModel->allocate();
        allocated = true;
    }
}

// Starts the model afresh from one frame: old cells are cleared first, so nothing of an earlier
// head is left. The grid launch gets the calibrated radius plus 0.02, for example 0.14 for a
// radius of 0.12.
void HeadModelStore::createFromSphere(VertexMapBuffer& frame)
{
    MappedResources m({frame.getVertexResource()});
    frame.takeMappedPointers();
    bumpModel->zeroArrays(false);
    cuda::launchCreateBumpMapForSph(frame.getVertices(), frame.getAttributes(), bumpModel->bumpA, bumpModel->bumpB,
                                    bumpModel->counts, bumpModel->radius + 0.02f, 480, 640, bumpModel->scale());
    bumpModel->copyToHost();
    m.unmap();
    bumpModel->generateMesh();
}

// Works a further frame into the existing cells without clearing them. The host copies are not
// refreshed here; buildMesh fetches them when it needs them.
void HeadModelStore::update(VertexMapBuffer& modelMaps, VertexMapBuffer& maskMaps, const float* currentPose,
                            const ImageRegion& region)
{
    {
        MappedResources m({modelMaps.getVertexResource(), maskMaps.getVertexResource()});
        modelMaps.takeMappedPointers();
        maskMaps.takeMappedPointers();
        // launchUpdateBump takes no pose argument, so the pose has to be uploaded before it.
        cuda::uploadModelView(currentPose);
        cuda::launchUpdateBump(bumpModel->bumpA, bumpModel->bumpB, bumpModel->counts, modelMaps.getVertices(),
                               modelMaps.getNormals(), modelMaps.getAttributes(), maskMaps.getAttributes(),
                               bumpModel->radius + 0.02f, 480, 640, bumpModel->scale(), region);
        // The frame maps are released before generateMesh maps the model's own buffers.
        m.unmap();
    }
    bumpModel->generateMesh();
}

// Clears the cells on device and host but keeps the radius, the calibrated mark and the OpenGL
// buffers, so draw shows the old mesh until generateMesh runs again.
void HeadModelStore::reset()
{
    if (bumpModel->isAllocated())
        bumpModel->zeroArrays(true);
}

// Needs an allocated model, since copyToHost writes into vectors sized by allocate.
void HeadModelStore::buildMesh(HeadMesh& mesh, HeadMeshFormat format)
{
    // The mesh vertices are made again from the cells into device memory of
    // their own (the same values the vertex buffer holds), so that no OpenGL
    // buffer is mapped: the export may run on a thread without the context.
    SphereBumpModel& b = *bumpModel;
    const size_t N = b.cells();
    // Waits for device work still under way, so that the cells are complete when they are copied.
    checkCudaError(backend().synchronize());
    b.copyToHost();
    std::vector<float> positions(3 * N), normals(3 * N);
    // Owns the temporary device blocks and releases them on leaving the function, also when a
    // later step throws.
    struct Scratch {
        std::vector<void*> blocks;
        float* take(size_t bytes)
        {
            void* p = nullptr;
            checkCudaError(backend().allocate(&p, bytes));
            blocks.push_back(p);
            return static_cast<float*>(p);
        }
        ~Scratch()
        {
            for (void* p : blocks)
                backend().release(p);
        }
    } scratch;
    float* vertices = scratch.take(12 * N);
    float* setA = scratch.take(16 * N);
    float* setB = scratch.take(16 * N);
    float* temp = scratch.take(12 * N);
    cuda::launchVertexFromSphereBump(vertices, setA, setB, b.bumpA, b.bumpB, b.counts, b.rows(), b.columns(),
                                     b.scale());
    const ImageRegion all = {0, 0, static_cast<uint16_t>(b.columns()), static_cast<uint16_t>(b.rows())};
    // temp receives the normals; it is the last of the four scratch blocks.
    cuda::launchNormal(temp, vertices, static_cast<uint16_t>(b.rows()), static_cast<uint16_t>(b.columns()), all, false);
    checkCudaError(backend().copy(positions.data(), vertices, 12 * N, gpu::DEVICE_TO_HOST));
    checkCudaError(backend().copy(normals.data(), temp, 12 * N, gpu::DEVICE_TO_HOST));
    checkCudaError(backend().synchronize());
    float worldToLocal[16];
    cuda::downloadWorldToLocal(worldToLocal);
    buildHeadMesh(mesh, b.hostBumpA.data(), b.hostBumpB.data(), b.hostCounts.data(), positions.data(), normals.data(),
                  worldToLocal, b.scale(), format);
}

// The file name joins baseName and the value of clock(): "head" and 1234 give "head1234.ply".
bool HeadModelStore::saveMesh(Path& path, const std::string& baseName)
{
    HeadMesh mesh;
    buildMesh(mesh, HEAD_MESH_PLY);
    const std::string name = baseName + std::to_string(static_cast<long long>(std::clock())) + ".ply";
    path = common::getTempDirectory().joinUTF8(name.c_str());
    if (!writePlyFile(path, mesh)) {
        logError("Unable to print out mesh");
        return false;
    }
    return true;
}

void HeadModelStore::meshText(std::string& text)
{
    HeadMesh mesh;
    buildMesh(mesh, HEAD_MESH_OBJ);
    writeObjText(text, mesh);
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
