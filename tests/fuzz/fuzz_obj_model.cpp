// OBJ surface models from arbitrary text: strict and converting reading, as a
// plain triangle model and as an octree model, then a walk over the result.
#include <cstddef>
#include <cstdint>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"

using namespace trelvo::tracking::scene;

namespace {

// Touches every triangle the walk reaches.
class TouchingIntersector : public IIntersector {
public:
    // Reads a vertex through every index of the buffer. Adding up the coordinates makes each read
    // contribute to a result.
    bool visitMeshBuffer(MeshBuffer3D& buffer) override {
        const uint32_t* idx = buffer.getIndices();
        for (uint32_t i = 0; i < buffer.getIndexCount(); ++i) sum += buffer.getVertices()[idx[i]].x();
        return true;
    }
    // Handles a node's own triangles first, then its children. Entry c of the index data belongs
    // to mesh chunk c, so both lists are walked with the same position; a node without index data
    // goes straight to its children.
    bool visitOctreeNode(OctreeNode& node) override {
        if (const Octree::IndexData* data = node.getIndexData()) {
            for (size_t c = 0; c < data->size(); ++c)
                for (uint32_t index : (*data)[c].indices) sum += (*node.getMeshChunks())[c]->getVertices()[index].y();
        }
        // Each of the eight child slots may be empty. Existing children call back into this
        // visitor, so the recursion goes down the tree.
        for (int i = 0; i < 8; ++i)
            if (node.getChild(i) && intersectsBox(node.getChild(i)->getBoundingBox())) node.getChild(i)->intersect(*this);
        return true;
    }
    // Accepts every box, so no branch is pruned and the walk covers the whole octree.
    bool intersectsBox(const BoundingBox&) override { return true; }
    float sum = 0.f;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    trelvo::setGlobalLogLevel(2);
    // The first byte holds three independent options and the model text starts at the second. A
    // value of 5 sets the loader's flag and the last createMesh flag, and leaves the middle one
    // off.
    const uint8_t flags = data[0];
    auto reader = trelvo::createMemoryReader(data + 1, size - 1);
    ObjModelLoader loader((flags & 1) != 0);
    trelvo::IntrusivePointer<IModel> model = loader.createMesh(reader, (flags & 2) != 0, (flags & 4) != 0);
    if (!model) return 0;
    TouchingIntersector walk;
    // The reported type decides the cast, so it has to agree with the class that createMesh really
    // built.
    if (model->getType() == TriangleModelType)
        static_cast<TriangleModel*>(model.get())->intersect(walk);
    else
        static_cast<OctreeModel*>(model.get())->intersect(walk);
    return 0;
}
