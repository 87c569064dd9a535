// Ray queries on a 20k-triangle sphere: nearest hits and visibility tests of
// surface points, through the octree model next to the plain triangle model
// (every triangle tested), on the same rays with the same answers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Common/Math/Matrix.h"
#include "Tracking/EdgeBased/Visibility/RayIntersection.h"
#include "Tracking/EdgeBased/Visibility/VisibilityTester.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::scene;
using V = Eigen::Vector3f;

namespace {

// Builds a unit sphere from rings + 1 rows of segments vertices. Each pole is a full row of
// practically coincident vertices, so the triangles there have next to no area. 100 x 100 gives
// 10100 vertices and 20000 triangles.
IntrusivePointer<IMesh> sphereMesh(int rings, int segments) {
    std::vector<V> v;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r) {
        const float theta = float(M_PI) * float(r) / float(rings);
        for (int s = 0; s < segments; ++s) {
            const float phi = 2.f * float(M_PI) * float(s) / float(segments);
            v.emplace_back(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The modulo closes the ring: with 100 segments, s = 99 takes its right neighbour from
            // s = 0 of the same row. c and d lie one row further on.
            const uint32_t a = uint32_t(r * segments + s), b = uint32_t(r * segments + (s + 1) % segments);
            const uint32_t c = a + uint32_t(segments), d = b + uint32_t(segments);
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    IntrusivePointer<MeshBuffer3D> buffer(new MeshBuffer3D(v, idx));
    buffer->recalculateBoundingBox();
    IntrusivePointer<TriangleMesh> mesh(new TriangleMesh(buffer));
    mesh->recalculateBoundingBox();
    // The reference count lives in the object, so a second pointer made from the raw one shares
    // ownership and the mesh outlives the local pointer.
    return IntrusivePointer<IMesh>(mesh.get());
}

// Both models are set to one mesh, and the rays and points come from a fixed seed, so differences
// in time come from the search alone.
struct Fixture {
    IntrusivePointer<IModel> triangles;
    IntrusivePointer<IModel> octree;
    std::vector<Ray3> rays;
    std::vector<float> points;
    V eye{0.f, 0.f, 4.f};

    Fixture() {
        IntrusivePointer<IMesh> mesh = sphereMesh(100, 100);
        IntrusivePointer<TriangleModel> t(new TriangleModel());
        t->setMesh(mesh);
        IntrusivePointer<OctreeModel> o(new OctreeModel(64));
        o->setMesh(mesh);
        triangles = IntrusivePointer<IModel>(t.get());
        octree = IntrusivePointer<IModel>(o.get());
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        for (int i = 0; i < 1000; ++i) {
            // The targets lie on the plane z = -2. Seen from z = 4 the sphere covers a radius of
            // about 1.55 there, while the corners of the square reach 1.70, so only rays towards
            // the corners miss.
            const V target(1.2f * u(rng), 1.2f * u(rng), -2.f);
            rays.emplace_back(eye, target - eye);
            const V p = V(u(rng), u(rng), u(rng)).normalized();  // a surface point
            points.insert(points.end(), {p.x(), p.y(), p.z()});
        }
    }
};

// Built on first use and then shared. The benchmarks first call it before their timed loop, so the
// construction is not measured.
const Fixture& fixture() {
    static Fixture f;
    return f;
}

// The count restarts in every iteration, so the counter is the hits of one pass over the 1000 rays
// and should agree between the two models.
void nearestHits(benchmark::State& state, const IntrusivePointer<IModel>& model) {
    IIntersectable* walk = getAsIntersectable(model);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Ray3& ray : fixture().rays) {
            IntersectWithRay q(ray, 0);
            walk->intersect(q);
            hits += q.hitCount;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

void visibility(benchmark::State& state, const IntrusivePointer<IModel>& model) {
    VisibilityTester tester;
    tester.addSurfaceModel(model);
    math::FMatrix rotation(3, 3), cameraToModel(4, 4);
    rotation.setDiagonal(1.f);
    cameraToModel.setDiagonal(1.f);
    // Index 11 is the z translation of the row-major matrix, which puts the unrotated camera at
    // the eye. A point of the unit sphere faces it when its z exceeds 1/4.
    cameraToModel.data[11] = fixture().eye.z();
    tester.setPose(rotation, cameraToModel);
    std::vector<int32_t> states(1000);
    int32_t visible = 0;
    for (auto _ : state) {
        // The count 1000 must match the points made in Fixture and the size of states.
        visible = tester.testRun(fixture().points.data(), 1000, 1, states.data(), nullptr);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}

void BM_NearestHit_Octree(benchmark::State& state) { nearestHits(state, fixture().octree); }
void BM_NearestHit_AllTriangles(benchmark::State& state) { nearestHits(state, fixture().triangles); }
void BM_Visibility_Octree(benchmark::State& state) { visibility(state, fixture().octree); }
void BM_Visibility_AllTriangles(benchmark::State& state) { visibility(state, fixture().triangles); }

}  // namespace

BENCHMARK(BM_NearestHit_Octree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestHit_AllTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Visibility_Octree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Visibility_AllTriangles)->Unit(benchmark::kMillisecond);
