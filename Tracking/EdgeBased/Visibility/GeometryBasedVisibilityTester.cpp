/*
 * Decides which points are hidden by a set of surface models, delegating the ray work to an
 * optional tester. The model set and depth bias live here and outlast any tester, so changes are
 * forwarded to the current one and replayed to a new one. The method controls whether a tester
 * exists and how densely testPoints samples. Without a tester every point is reported visible.
 */
#include "Tracking/EdgeBased/Visibility/GeometryBasedVisibilityTester.h"

#include <vector>

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"

namespace trelvo {
namespace tracking {

EVisibilityTestMethod stringToVisibilityTestMethod(const std::string& name) {
    const std::string lower = common::toLower(name);
    if (lower == "off") return EVTM_OFF;
    if (lower == "ray") return EVTM_RAY;
    if (lower == "ray_fast") return EVTM_RAY_FAST;
    // Logs the name as given, not the lower-cased copy.
    logError("Unknown visibility test method: '%s'. Returning 'EVTM_OFF'.", name.c_str());
    return EVTM_OFF;
}

// Any value other than the two ray methods reads as "off".
const char* visibilityTestMethodToString(int32_t method) {
    if (method == EVTM_RAY) return "ray";
    if (method == EVTM_RAY_FAST) return "ray_fast";
    return "off";
}

GeometryBasedVisibilityTester::~GeometryBasedVisibilityTester() {
    // Models are taken out while the tester still exists, so it is told of each removal before it
    // is destroyed.
    removeAllSurfaceModels();
    tester.reset();
}

void GeometryBasedVisibilityTester::setMethod(int32_t newMethod) {
    if (newMethod == method) return;
    if (newMethod == EVTM_OFF) {
        tester.reset();
        method = EVTM_OFF;
        return;
    }
    if (newMethod == EVTM_RAY || newMethod == EVTM_RAY_FAST) {
        // Switching between the two ray methods keeps the tester with its models and pose, since
        // they differ only in the rate used by testPoints. Coming from off, a new tester replaces
        // any installed by hand.
        if (method != EVTM_RAY && method != EVTM_RAY_FAST) setVisibilityTester(new VisibilityTester());
        method = newMethod;
        return;
    }
    logError("Visibility test method '%i' undefined. Deactivating visibility test.", newMethod);
    tester.reset();
    method = EVTM_OFF;
}

void GeometryBasedVisibilityTester::setVisibilityTester(VisibilityTester* newTester) {
    // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
    // dangling pointer. A null argument simply drops the tester.
    if (newTester == tester.get()) return;
    tester.reset(newTester);
    if (!tester) return;
    tester->setTolerance(depthBias);
    for (const auto& model : models) tester->addSurfaceModel(model);
}

void GeometryBasedVisibilityTester::setDepthBias(float bias) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(bias > 0.f)) return;
    depthBias = bias;
    if (tester) tester->setTolerance(bias);
}

void GeometryBasedVisibilityTester::setPose(const math::FMatrix& pose, const math::FMatrix& cameraToModel) {
    // Unlike the bias and the models, the pose is not stored, so a tester installed later needs
    // this call again.
    if (tester) tester->setPose(pose, cameraToModel);
}

bool GeometryBasedVisibilityTester::addSurfaceModel(const IntrusivePointer<scene::IModel>& model) {
    if (!model) return false;
    // The set compares addresses, so adding the same model twice returns false and the tester is
    // told only once.
    if (!models.insert(model).second) return false;
    if (tester) tester->addSurfaceModel(model);
    return true;
}

bool GeometryBasedVisibilityTester::removeSurfaceModel(const IntrusivePointer<scene::IModel>& model) {
    auto it = models.find(model);
    if (it == models.end()) return false;
    // Keeps the model alive past the erase. The argument may itself refer to the set's element, as
    // in removeAllSurfaceModels, and must not be used afterwards.
    const IntrusivePointer<scene::IModel> held = *it;
    models.erase(it);
    if (tester) tester->removeSurfaceModel(held);
    return true;
}

void GeometryBasedVisibilityTester::removeAllSurfaceModels() {
    while (!models.empty()) removeSurfaceModel(*models.begin());
}

// A null model leaves the set empty and returns false.
bool GeometryBasedVisibilityTester::setSurfaceModel(const IntrusivePointer<scene::IModel>& model) {
    removeAllSurfaceModels();
    return addSurfaceModel(model);
}

int32_t GeometryBasedVisibilityTester::testPoints(const float* points3D, const float* points2D, int32_t count,
                                                  int32_t* visible, int32_t* testsDone, int32_t debugFlags,
                                                  VisualizationLines* lines) {
    // Bit 0x20 has no effect on its own; drawing needs 0x10 and a lines target.
    const bool draw = lines && (debugFlags & 0x10);
    const bool byState = (debugFlags & 0x20) != 0;
    if (!tester) {
        for (int32_t i = 0; i < count; ++i) {
            visible[i] = 1;
            if (draw) {
                if (byState)
                    lines->addPoint(points2D[2 * i], points2D[2 * i + 1], 255, 255, 255, 255);
                else
                    lines->addPoint(points2D[2 * i], points2D[2 * i + 1], 0, 255, 0, 255);
            }
        }
        return count;
    }
    // The configured rate applies to ray_fast only; plain ray passes 1 whatever setTestRate was
    // given.
    const int32_t rate = method == EVTM_RAY_FAST ? testRate : 1;
    int32_t tests = 0;
    int32_t result;
    // States are collected only when they will be drawn. The 2D points go along because each entry
    // carries a pointer to the position to draw, and entries with a null pointer are skipped.
    if (draw && byState) {
        std::vector<std::pair<const float*, VisibilityTester::EVISIBILITY_STATE>> states;
        result = tester->testRunWithStates(points3D, points2D, count, rate, visible, &tests, &states);
        for (const auto& entry : states) {
            if (!entry.first) continue;
            switch (entry.second) {
            case VisibilityTester::EVS_VISIBLE: lines->addPoint(entry.first[0], entry.first[1], 0, 255, 0, 255); break;
            case VisibilityTester::EVS_VISIBLE_INTERPOLATED:
                lines->addPoint(entry.first[0], entry.first[1], 255, 255, 255, 255);
                break;
            case VisibilityTester::EVS_INVISIBLE: lines->addPoint(entry.first[0], entry.first[1], 0, 0, 255, 255); break;
            default: lines->addPoint(entry.first[0], entry.first[1], 255, 0, 0, 255); break;
            }
        }
    } else {
        result = tester->testRun(points3D, count, rate, visible, &tests);
        // Here only the final flag is known, so interpolated points look the same as tested ones.
        if (draw)
            for (int32_t i = 0; i < count; ++i) {
                if (visible[i])
                    lines->addPoint(points2D[2 * i], points2D[2 * i + 1], 0, 255, 0, 255);
                else
                    lines->addPoint(points2D[2 * i], points2D[2 * i + 1], 0, 0, 255, 255);
            }
    }
    if (testsDone) *testsDone = tests;
    return result;
}

}  // namespace tracking
}  // namespace trelvo
