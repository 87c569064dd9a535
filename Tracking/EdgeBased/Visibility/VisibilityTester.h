#ifndef TRELVO_TRACKING_EDGEBASED_VISIBILITYTESTER_H
#define TRELVO_TRACKING_EDGEBASED_VISIBILITYTESTER_H

// Whether model points are visible from the camera: a ray from the camera
// centre to each point against the registered surface models, occluded by a
// hit before the point (within the tolerance). Runs of points are tested
// every stride-th point, the points between taking their neighbours' states.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Common/Math/Matrix.h"
#include "Tracking/EdgeBased/Model/SceneModel.h"

namespace trelvo {
namespace tracking {

class VisibilityTester {
public:
    enum EVISIBILITY_STATE : int32_t {
        EVS_VISIBLE = 0,
        EVS_VISIBLE_INTERPOLATED = 1,
        EVS_INVISIBLE = 2,
        EVS_INVISIBLE_INTERPOLATED = 3,
    };

    VisibilityTester() = default;
    virtual ~VisibilityTester() = default;

    void setTolerance(float value) { tolerance = value; }
    float getTolerance() const { return tolerance; }
    // origin = the translation of cameraToModel; rows 1 and 2 of rotation kept.
    void setPose(const math::FMatrix& rotation, const math::FMatrix& cameraToModel);

    void addSurfaceModel(const IntrusivePointer<scene::IModel>& model);
    bool removeSurfaceModel(const IntrusivePointer<scene::IModel>& model);

    bool isVisible(const float* point) const;
    // states[i] = 1 visible, 0 occluded; returns the visible count.
    int32_t testRun(const float* points, int32_t n, int32_t stride, int32_t* states, int32_t* testCount) const;
    int32_t testRunWithStates(const float* points, const float* points2D, int32_t n, int32_t stride, int32_t* states,
                              int32_t* testCount,
                              std::vector<std::pair<const float*, EVISIBILITY_STATE>>* out) const;

    const float* getOrigin() const { return origin; }
    size_t getModelCount() const { return models.size(); }
    size_t getIntersectableCount() const { return intersectables.size(); }

private:
    struct ByAddress {
        bool operator()(const IntrusivePointer<scene::IModel>& a, const IntrusivePointer<scene::IModel>& b) const {
            return std::less<const scene::IModel*>()(a.get(), b.get());
        }
    };

    float origin[3] = {0.f, 0.f, 0.f};
    float axisY[3] = {0.f, 1.f, 0.f};
    float axisZ[3] = {0.f, 0.f, 1.f};
    float viewPoint[3] = {0.f, 0.f, -1.f};
    std::set<IntrusivePointer<scene::IModel>, ByAddress> models;
    std::map<const scene::IModel*, scene::IIntersectable*> intersectables;
    float tolerance = 1.00001f;
};

}  // namespace tracking
}  // namespace trelvo

#endif
