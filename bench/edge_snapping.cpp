// Edge snapping at 640 x 480 on a box frame drawn by OpenCV: control-point
// sampling with the visibility test, the edge search over 300 control points
// with each matching method (OpenCV's Sobel image plus the same scan along
// the search lines as the peer), a whole snap, and the visibility test's ray
// queries against Embree's occlusion queries on 1k, 10k and 100k-triangle
// spheres (same rays; the counter "disagree" counts different decisions).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <embree3/rtcore.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Common/Files/FileReader.h"
#include "Common/Math/RandomUtils.h"
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"
#include "Tracking/EdgeBased/Visibility/RayIntersection.h"
#include "Tracking/EdgeBased/Visibility/VisibilityTester.h"
#include "tests/support/EdgeBoxScene.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// The shared input of the edge benchmarks: line model, surface model, the pose the frame is drawn
// at (truth) and a disturbed pose to begin from (start).
struct BoxBench {
    EdgeBox box;
    MobileCamera camera = edgeBoxCamera();
    float truth[16];
    float start[16];
    graphics::Image frame;
    std::string lines, obj;

    BoxBench() {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/trelvo-bench-edges-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        lines = std::string(dir) + "/box.txt";
        obj = std::string(dir) + "/box.obj";
        writeEdgeBoxLines(box, lines);
        writeEdgeBoxObj(box, obj);
        // Has to come first: both the disturbed pose and the rendered frame below are made from
        // truth.
        edgeBoxPose(truth);
        const float axis[3] = {0.3f, 1, 0}, offset[3] = {3, -2, 2};
        perturbEdgeBoxPose(truth, axis, 3.f, offset, start);
        frame = renderEdgeBox(box, truth, camera);
    }
    // Reads the OBJ file again on each call, so the file must stay in place after construction.
    IntrusivePointer<scene::IModel> surface() const {
        scene::ObjModelLoader loader(true);
        return loader.load(createArchiveFileReader(Path::fromUTF8(obj.c_str())));
    }
    // Gives a sampler what the benchmarks have in common, with visibility decided by ray queries.
    // The number of control points is left to the caller.
    void setUp(ControlPointSampler& sampler) const {
        sampler.setCamera(camera);
        sampler.getLineModel().loadText(Path::fromUTF8(lines.c_str()));
        sampler.setSurfaceModel(surface());
        sampler.getVisibilityTester().setMethod(EVTM_RAY);
    }
};

const BoxBench& bench() {
    // Built on first use and shared from then on, so the model files are written and the frame is
    // rendered once per process.
    static const BoxBench b;
    return b;
}

void BM_ControlPointSamplingWithVisibility(benchmark::State& state) {
    const BoxBench& b = bench();
    ControlPointSampler sampler;
    b.setUp(sampler);
    sampler.setNumDesiredControlPoints(int32_t(state.range(0)));
    float inverse[16];
    invertRigidPose(b.truth, inverse);
    // Seeded once before the loop: a run repeats the same random sequence as a whole, while its
    // passes draw successive parts of it.
    seedSharedRandom(1);
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sampleWithStoredSettings(b.truth, inverse, 480.f, 15.f));
    // Both counts describe the last pass, read after the timing has ended.
    state.counters["visible"] = sampler.getVisibleCount();
    state.SetItemsProcessed(state.iterations() * sampler.getSampledCount());
}
BENCHMARK(BM_ControlPointSamplingWithVisibility)->Arg(80)->Arg(300);

ControlPointSet& searchPoints() {
    // Sampled once at the disturbed start pose, not at truth, so the search has to bridge an
    // offset to the drawn edges. The lambda returns the set by value, so it outlives the local
    // sampler. Each matching method and the OpenCV peer search this same set.
    static ControlPointSet points = [] {
        const BoxBench& b = bench();
        ControlPointSampler sampler;
        b.setUp(sampler);
        sampler.setNumDesiredControlPoints(300);
        float inverse[16];
        invertRigidPose(b.start, inverse);
        seedSharedRandom(1);
        sampler.sampleWithStoredSettings(b.start, inverse, 480.f, 15.f);
        return sampler.getControlPoints();
    }();
    return points;
}

void BM_EdgeSearch(benchmark::State& state) {
    const BoxBench& b = bench();
    const ControlPointSet& points = searchPoints();
    EdgeCorrespondenceSearch search;
    search.setCamera(b.camera);
    search.setMatchingMethod(int32_t(state.range(0)));
    int32_t found = 0;
    // The 10.f and 0.26f here are the gradient and angle limits that the peer below rebuilds as
    // minM and cMin; change them together.
    for (auto _ : state) benchmark::DoNotOptimize(found = search.searchEdges(b.frame, points, 10.f, 0.26f, 1));
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(BM_EdgeSearch)->DenseRange(0, 2)->ArgName("method");

// The peer: OpenCV's 3x3 Sobel over the frame, then the same magnitude and
// angle scan along each clipped search line (best sample per point).
void BM_EdgeSearchOpenCvSobel(benchmark::State& state) {
    const BoxBench& b = bench();
    const ControlPointSet& points = searchPoints();
    const int w = b.frame.getWidth(), h = b.frame.getHeight();
    // Wraps the frame's pixels without copying. The constructor wants a non-const pointer, but
    // Sobel only reads from it, so the shared frame stays unchanged.
    const cv::Mat grey(h, w, CV_8UC1, const_cast<unsigned char*>(b.frame.getData()), size_t(b.frame.getStride()));
    cv::Mat gx, gy;
    // Limits are squared to avoid a root per sample. A step of 10 grey levels gives a 3x3 Sobel
    // response of 4 * 10 = 40, hence 16 * 10 * 10 = 1600. For the angle, cos(0.26) is about 0.966
    // and its square about 0.934.
    const float cosA = std::cos(0.26f), cMin = cosA * cosA, minM = 16.f * 10.f * 10.f;
    int found = 0;
    for (auto _ : state) {
        cv::Sobel(grey, gx, CV_32F, 1, 0, 3);
        cv::Sobel(grey, gy, CV_32F, 0, 1, 3);
        found = 0;
        for (int32_t i = 0; i < points.size(); ++i) {
            if (!points.visible[size_t(i)]) continue;
            const float* p = &points.points2D[2 * size_t(i)];
            const float* n = &points.normals[2 * size_t(i)];
            const float r = points.searchRanges[size_t(i)];
            const int steps = int(r);
            float best = 0.f;
            for (int k = 1; k <= steps; ++k) {
                // Spreads the samples evenly and symmetrically about the point, leaving out both
                // ends. With r = 15 there are 15 steps, t runs from -0.4375 to 0.4375, and samples
                // reach about 6.6 pixels to each side. A range below 1 gives no samples.
                const float t = float(k) / float(steps + 1) - 0.5f;
                const int x = int(p[0] + t * r * n[0] + 0.5f), yUp = int(p[1] + t * r * n[1] + 0.5f);
                // Leaves out the outermost pixels, where Sobel has to make up neighbours beyond
                // the image; it also keeps the row and column below in range.
                if (x < 1 || yUp < 1 || x > w - 2 || yUp > h - 2) continue;
                // Points have y pointing up while image rows count down: with h = 480, yUp = 1 is
                // row 478. The vertical gradient changes sign for the same reason.
                const int row = h - 1 - yUp;
                const float ux = gx.at<float>(row, x), uy = -gy.at<float>(row, x);
                const float m = ux * ux + uy * uy;
                // Also rules out m = 0 before the division by m.
                if (m <= minM) continue;
                const float d = ux * n[0] + uy * n[1];
                // The squared cosine between gradient and normal, for a normal of length 1;
                // squaring lets dark-to-light and light-to-dark edges count alike. With n = (1,
                // 0), a gradient of (40, 40) gives 1600 / 3200 = 0.5 and is rejected, while (60,
                // 0) gives 1 and scores 3600.
                const float c2 = d * d / m;
                if (c2 > cMin && c2 * m > best) best = c2 * m;
            }
            found += best > 0.f;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(BM_EdgeSearchOpenCvSobel);

void BM_Snap(benchmark::State& state) {
    const BoxBench& b = bench();
    EdgeBasedSnapping snapping;
    snapping.setCamera(b.camera);
    snapping.setNormalLength(15.f);
    snapping.setConvergenceThreshold(0.05f);
    snapping.setRefinementConvergenceThreshold(0.05f);
    // Sets up the sampler inside the snapper, so snap works on the same models as the sampling
    // benchmark.
    b.setUp(snapping.getControlPointSampler());
    snapping.getControlPointSampler().setNumDesiredControlPoints(200);
    double rotation = 0, translation = 0;
    for (auto _ : state) {
        // Seed and pose are both reset on each pass: snap writes its result into pose, and without
        // the reset later passes would start from an already refined pose and do less work.
        seedSharedRandom(1);
        math::FMatrix pose(4, 4);
        pose.setFromArray(b.start);
        snapping.snap(b.frame, pose, false);
        rotation = poseRotationErrorDegrees(pose.data, b.truth);
        translation = poseTranslationError(pose.data, b.truth);
    }
    // The pass count and both errors against truth come from the last snap.
    state.counters["passes"] = snapping.getIterationCount();
    state.counters["err_deg"] = rotation;
    state.counters["err_mm"] = translation;
}
BENCHMARK(BM_Snap)->Unit(benchmark::kMillisecond);

// --- ray queries of the visibility test ------------------------------------

struct Sphere {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
};

// Splits the wanted count into rings and segments of nearly equal number, two triangles per cell.
// Rounding down makes the result smaller: 1000 gives 22 rings of 22 segments, so 968 triangles.
Sphere sphere(int triangles) {
    const int rings = std::max(2, int(std::sqrt(triangles / 2.0)));
    const int segments = std::max(3, triangles / (2 * rings));
    Sphere s;
    // There is one more row of vertices than rings. The first and last rows collapse onto the
    // poles, where the vertices share one position, so one triangle of each cell there has no
    // area.
    for (int r = 0; r <= rings; ++r) {
        const float theta = float(M_PI) * float(r) / float(rings);
        for (int k = 0; k < segments; ++k) {
            const float phi = 2.f * float(M_PI) * float(k) / float(segments);
            s.vertices.insert(s.vertices.end(), {100.f * std::sin(theta) * std::cos(phi),
                                                 100.f * std::sin(theta) * std::sin(phi), 100.f * std::cos(theta)});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            // The modulo joins the last cell of a ring to its first vertex, so no seam stays open.
            // With 22 segments, r = 1 and k = 21 give a = 43, b = 22, c = 65 and d = 44.
            const uint32_t a = uint32_t(r * segments + k), b = uint32_t(r * segments + (k + 1) % segments);
            const uint32_t c = a + uint32_t(segments), d = b + uint32_t(segments);
            // Both triangles wind counter-clockwise seen from outside, so their normals point
            // outwards.
            s.indices.insert(s.indices.end(), {a, c, b, b, c, d});
        }
    return s;
}

struct RayScene {
    // Declared before the other members, since the constructor builds it first and derives the
    // octree's vertices from it. The Embree peer reads these same arrays.
    Sphere mesh;
    IntrusivePointer<scene::IModel> octree;
    std::vector<float> points;  // on the sphere, seen from the camera at (0, 0, 400)
    float origin[3] = {0.f, 0.f, 400.f};

    explicit RayScene(int triangles) : mesh(sphere(triangles)) {
        std::vector<Eigen::Vector3f> v;
        for (size_t i = 0; i < mesh.vertices.size(); i += 3)
            v.emplace_back(mesh.vertices[i], mesh.vertices[i + 1], mesh.vertices[i + 2]);
        IntrusivePointer<scene::MeshBuffer3D> buffer(new scene::MeshBuffer3D(v, mesh.indices));
        buffer->recalculateBoundingBox();
        IntrusivePointer<scene::TriangleMesh> triangleMesh(new scene::TriangleMesh(buffer));
        triangleMesh->recalculateBoundingBox();
        IntrusivePointer<scene::OctreeModel> model(new scene::OctreeModel(256));
        model->setMesh(IntrusivePointer<scene::IMesh>(triangleMesh.get()));
        octree = IntrusivePointer<scene::IModel>(model.get());
        // The fixed seed gives the same 4096 points whenever a scene is built, so both ray
        // benchmarks ask the same questions.
        std::mt19937 rng(4);
        // Three independent normal values scaled to one length give directions spread evenly over
        // the sphere; values drawn evenly from a cube would crowd towards its corners.
        std::normal_distribution<float> g(0.f, 1.f);
        for (int i = 0; i < 4096; ++i) {
            float p[3] = {g(rng), g(rng), g(rng)};
            const float l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // Just outside the faceted surface: hidden exactly when the near
            // side lies in between.
            for (float& c : p) c = 100.5f * c / l;
            points.insert(points.end(), p, p + 3);
        }
    }
};

const RayScene& rayScene(int triangles) {
    static std::vector<std::unique_ptr<RayScene>> scenes;
    for (const auto& s : scenes)
        if (int(s->mesh.indices.size() / 3) / 1000 == triangles / 1000) return *s;
    scenes.emplace_back(new RayScene(triangles));
    return *scenes.back();
}

// The visibility test as the edge sampler sets it up, camera at the origin.
void setUpTester(VisibilityTester& tester, const RayScene& s) {
    // The same factor as in the Embree peer's tfar; if they differ, the two sides test rays of
    // different lengths.
    tester.setTolerance(1.0001f);
    tester.addSurfaceModel(s.octree);
    math::FMatrix rotation(4, 4), cameraToModel(4, 4);
    rotation.setDiagonal(1.f);
    cameraToModel.setDiagonal(1.f);
    // Row 2, column 3 is the z translation, which puts the camera at (0, 0, 400). Only z is
    // carried over, so an origin with another x or y would need those entries as well.
    cameraToModel(2, 3) = s.origin[2];
    tester.setPose(rotation, cameraToModel);
}

// A separate, untimed run of our test, there to be compared with Embree's decisions.
std::vector<uint8_t> ourDecisions(const RayScene& s) {
    VisibilityTester tester;
    setUpTester(tester, s);
    std::vector<uint8_t> out(s.points.size() / 3);
    for (size_t i = 0; i < out.size(); ++i) out[i] = tester.isVisible(&s.points[3 * i]) ? 1 : 0;
    return out;
}

void BM_VisibilityRays(benchmark::State& state) {
    const RayScene& s = rayScene(int(state.range(0)));
    VisibilityTester tester;
    setUpTester(tester, s);
    const size_t n = s.points.size() / 3;
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (size_t i = 0; i < n; ++i) visible += tester.isVisible(&s.points[3 * i]) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    // Reports the count actually built, 968 when 1000 was asked for.
    state.counters["triangles"] = double(s.mesh.indices.size() / 3);
    state.counters["visible"] = visible;
    // Takes the rays of one pass; the flag multiplies them by the iterations and divides by the
    // time.
    state.counters["rays_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VisibilityRays)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_VisibilityRaysEmbree(benchmark::State& state) {
    const RayScene& s = rayScene(int(state.range(0)));
    // Limits Embree to one thread.
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates and owns this buffer, as it does the index buffer; the mesh is copied in
    // with a stride of three floats per vertex.
    float* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                           3 * sizeof(float), s.mesh.vertices.size() / 3));
    std::copy(s.mesh.vertices.begin(), s.mesh.vertices.end(), v);
    uint32_t* idx = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), s.mesh.indices.size() / 3));
    std::copy(s.mesh.indices.begin(), s.mesh.indices.end(), idx);
    // The order matters: the geometry is committed after its buffers are filled, and the scene
    // after the geometry is attached. Committing the scene builds the search structure the queries
    // rely on, and here it stays outside the timing.
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // The scene holds its own reference after attaching, so ours can go now.
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    const size_t n = s.points.size() / 3;
    std::vector<uint8_t> decisions(n);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            // Filled anew for each query because rtcOccluded1 overwrites tfar on a hit.
            RTCRay ray;
            ray.org_x = s.origin[0];
            ray.org_y = s.origin[1];
            ray.org_z = s.origin[2];
            // The direction is left at full length, so t = 1 is the tested point itself and tfar,
            // about 0.9999, ends the ray just short of it.
            ray.dir_x = s.points[3 * i] - s.origin[0];
            ray.dir_y = s.points[3 * i + 1] - s.origin[1];
            ray.dir_z = s.points[3 * i + 2] - s.origin[2];
            ray.tnear = 1e-6f;
            ray.tfar = 1.f / 1.0001f;
            ray.mask = ~0u;
            ray.flags = 0;
            ray.time = 0.f;
            rtcOccluded1(scene, &context, &ray);
            // Embree marks an occluded ray by setting tfar to minus infinity; an untouched tfar
            // means the point is visible.
            decisions[i] = std::isinf(ray.tfar) && ray.tfar < 0.f ? 0 : 1;
        }
        benchmark::DoNotOptimize(decisions.data());
    }
    const std::vector<uint8_t> ours = ourDecisions(s);
    int disagree = 0, visible = 0;
    for (size_t i = 0; i < n; ++i) {
        // Adds 1 for each point on which the two tests differ; decisions still holds the last
        // timed pass.
        disagree += ours[i] != decisions[i];
        visible += decisions[i];
    }
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    state.counters["triangles"] = double(s.mesh.indices.size() / 3);
    state.counters["visible"] = visible;
    state.counters["disagree"] = disagree;
    state.counters["rays_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VisibilityRaysEmbree)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
