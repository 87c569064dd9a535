/*
 * Decides whether points are hidden from a camera position by casting a ray at each registered
 * surface that can be intersected. The pose and the models are set first, and the queries then
 * only read them. A run of points tests some of them with isVisible and fills the gaps from the
 * nearest tested point.
 */
#include "Tracking/EdgeBased/Visibility/VisibilityTester.h"

#include <algorithm>
#include <cfloat>

#include "Common/System/Logging.h"
#include "Tracking/EdgeBased/Visibility/RayIntersection.h"

namespace trelvo {
namespace tracking {

// Each matrix is checked on its own, and one that is too small leaves its old values in place. The
// origin is set first because viewPoint is derived from it.
void VisibilityTester::setPose(const math::FMatrix& rotation, const math::FMatrix& cameraToModel) {
    if (cameraToModel.rows >= 3 && cameraToModel.cols >= 4)
        for (int i = 0; i < 3; ++i) origin[i] = cameraToModel.data[i * cameraToModel.cols + 3];
    if (rotation.rows >= 3 && rotation.cols >= 3) {
        for (int j = 0; j < 3; ++j) {
            axisY[j] = rotation.data[rotation.cols + j];
            axisZ[j] = rotation.data[2 * rotation.cols + j];
            viewPoint[j] = origin[j] - axisZ[j];
        }
    }
}

void VisibilityTester::addSurfaceModel(const IntrusivePointer<scene::IModel>& model) {
    if (!model) return;
    // The model is registered before the check, so one that cannot be intersected still counts in
    // getModelCount and can be removed, but takes no part in ray tests.
    models.insert(model);
    if (!scene::isIntersectable(model)) {
        logError("ERROR: VisibilityTester::addSurfaceModel(): Attempt to add a non-intersectable surface model.");
        return;
    }
    intersectables[model.get()] = scene::getAsIntersectable(model);
}

bool VisibilityTester::removeSurfaceModel(const IntrusivePointer<scene::IModel>& model) {
    // The raw pointer entry goes together with the model, so no later query reaches a removed
    // surface.
    intersectables.erase(model.get());
    return models.erase(model) > 0;
}

bool VisibilityTester::isVisible(const float* point) const {
    const Eigen::Vector3f o(origin[0], origin[1], origin[2]);
    // The direction is not normalised, so t = 1 is the point itself and t = 0.75 lies three
    // quarters of the way to it.
    const Eigen::Vector3f d(point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]);
    for (const auto& entry : intersectables) {
        if (!entry.second) continue;
        scene::OcclusionTestWithRay query(scene::Ray3(o, d), 0, 1.f / tolerance);
        // Only hits before the point decide.
        query.wantsNearestBeyondLimit = false;
        entry.second->intersect(query);
        const float t = query.nearestParameter;
        // A hit close to the point is taken as the point's own surface: with tolerance 1.00001, t
        // = 0.9 occludes but t = 0.999995 does not. A parameter of 0 or FLT_MAX does not occlude
        // either.
        if (t != 0.f && t != FLT_MAX && t * tolerance < 1.f) return false;
    }
    return true;
}

int32_t VisibilityTester::testRun(const float* points, int32_t n, int32_t stride, int32_t* states,
                                  int32_t* testCount) const {
    return testRunWithStates(points, nullptr, n, stride, states, testCount, nullptr);
}

int32_t VisibilityTester::testRunWithStates(const float* points, const float* points2D, int32_t n, int32_t stride,
                                            int32_t* states, int32_t* testCount,
                                            std::vector<std::pair<const float*, EVISIBILITY_STATE>>* out) const {
    if (testCount) *testCount = 0;
    if (n <= 0 || !points || !states) return 0;
    const int32_t s = std::max(stride, 1);
    // The kinds of the states only when asked for: no buffer per run.
    const size_t first = out ? out->size() : 0;
    // Entries are appended after those already in out, and sized up front because they are written
    // by index and not in order.
    if (out) out->resize(first + size_t(n), {nullptr, EVS_VISIBLE});
    auto kind = [&](int32_t i, EVISIBILITY_STATE k) {
        if (out) (*out)[first + size_t(i)] = {points2D ? points2D + 2 * size_t(i) : nullptr, k};
    };
    auto test = [&](int32_t i) {
        const bool visible = isVisible(points + 3 * size_t(i));
        states[i] = visible ? 1 : 0;
        kind(i, visible ? EVS_VISIBLE : EVS_INVISIBLE);
    };
    auto copy = [&](int32_t i, int32_t from) {
        states[i] = states[from];
        kind(i, states[from] ? EVS_VISIBLE_INTERPOLATED : EVS_INVISIBLE_INTERPOLATED);
    };
    test(0);
    int32_t tests = 1;
    int32_t e = 0;
    // Both ends of a gap are tested before it is filled, since copy reads their states. With n = 8
    // and stride 5, points 0, 5 and 7 are tested; 1 and 2 copy 0, 3 and 4 copy 5, and 6 copies 5.
    while (e < n - 1) {
        const int32_t g = std::min(e + s, n - 1);
        test(g);
        ++tests;
        const int32_t h = (e + g) / 2;
        for (int32_t i = e + 1; i <= h; ++i) copy(i, e);
        for (int32_t i = h + 1; i < g; ++i) copy(i, g);
        e = g;
    }
    int32_t visible = 0;
    for (int32_t i = 0; i < n; ++i) visible += states[i];
    if (testCount) *testCount = tests;
    return visible;
}

}  // namespace tracking
}  // namespace trelvo
