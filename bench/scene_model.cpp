// Loading a 100k-triangle OBJ surface model and building its octree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"

using namespace trelvo::tracking::scene;

namespace {

const int kRings = 250;     // 250 x 200 quads = 100k triangles
const int kSegments = 200;

// A closed-ish sphere grid of (kRings + 1) x kSegments vertices.
void makeSphere(std::vector<Eigen::Vector3f>& vertices, std::vector<uint32_t>& indices) {
    // Both poles are included, which gives 251 rings. Each pole is a ring of 200 vertices at
    // practically one point, so one triangle of every quad next to it has almost no area, yet it
    // counts towards the 100k.
    for (int r = 0; r <= kRings; ++r) {
        const float theta = 3.14159265f * r / kRings;
        for (int s = 0; s < kSegments; ++s) {
            const float phi = 6.2831853f * s / kSegments;
            vertices.emplace_back(100.f * std::sin(theta) * std::cos(phi), 100.f * std::sin(theta) * std::sin(phi),
                                  100.f * std::cos(theta));
        }
    }
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            // The modulo closes the seam: for r = 1 and s = 199, a is 399 and b is 200, the first
            // vertex of the same ring, with c = 599 and d = 400 one ring further.
            const uint32_t a = r * kSegments + s, b = r * kSegments + (s + 1) % kSegments;
            const uint32_t c = a + kSegments, d = b + kSegments;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

const std::string& sphereObjText() {
    // Built once and shared by both load benchmarks, so that writing the text is never timed.
    static const std::string text = [] {
        std::vector<Eigen::Vector3f> vertices;
        std::vector<uint32_t> indices;
        makeSphere(vertices, indices);
        std::string out;
        char line[128];
        for (const auto& v : vertices) {
            std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", v.x(), v.y(), v.z());
            out += line;
        }
        for (size_t i = 0; i < indices.size(); i += 3) {
            // OBJ counts vertices from 1, hence the + 1 on each index.
            std::snprintf(line, sizeof line, "f %u %u %u\n", indices[i] + 1, indices[i + 1] + 1, indices[i + 2] + 1);
            out += line;
        }
        return out;
    }();
    return text;
}

// Both variants parse the same text, so the difference between their times is the cost of asking
// for an octree.
void loadObj(benchmark::State& state, bool asOctree) {
    trelvo::setGlobalLogLevel(2);
    const std::string& text = sphereObjText();
    for (auto _ : state) {
        // A new reader in each iteration starts again at the beginning of the text.
        auto reader = trelvo::createMemoryReader(text.data(), text.size());
        ObjModelLoader loader(asOctree);
        trelvo::IntrusivePointer<IModel> model = loader.load(reader);
        if (!model) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["triangles"] = 2.0 * kRings * kSegments;
}

void BM_LoadObjTriangleModel(benchmark::State& state) { loadObj(state, false); }
void BM_LoadObjOctreeModel(benchmark::State& state) { loadObj(state, true); }

void BM_BuildOctree(benchmark::State& state) {
    std::vector<Eigen::Vector3f> vertices;
    std::vector<uint32_t> indices;
    makeSphere(vertices, indices);
    // The mesh and its bounding boxes are prepared once and reused, so an iteration times only the
    // making, filling and destruction of the model.
    trelvo::IntrusivePointer<MeshBuffer3D> buffer(new MeshBuffer3D(vertices, indices));
    buffer->recalculateBoundingBox();
    trelvo::IntrusivePointer<TriangleMesh> mesh(new TriangleMesh(buffer));
    mesh->recalculateBoundingBox();
    uint32_t nodes = 0;
    for (auto _ : state) {
        // The benchmark's argument, 256 or 64, goes to the model's constructor, and the nodes
        // counter shows how the tree's size responds to it.
        OctreeModel model(static_cast<int32_t>(state.range(0)));
        model.setMesh(trelvo::IntrusivePointer<IMesh>(mesh));
        nodes = model.getOctree()->getNodeCount();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = nodes;
}

}  // namespace

BENCHMARK(BM_LoadObjTriangleModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjOctreeModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOctree)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond);
