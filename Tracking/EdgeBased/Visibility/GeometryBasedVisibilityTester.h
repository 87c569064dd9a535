#ifndef TRELVO_TRACKING_EDGEBASED_GEOMETRYBASEDVISIBILITYTESTER_H
#define TRELVO_TRACKING_EDGEBASED_GEOMETRYBASEDVISIBILITYTESTER_H

// Which control points the object's own surface hides: the surface models
// are kept here, and a ray-based tester exists while a test method is on.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "Common/Math/Matrix.h"
#include "Common/Types/VisualizationLines.h"
#include "Tracking/EdgeBased/Model/SceneModel.h"
#include "Tracking/EdgeBased/Visibility/VisibilityTester.h"

namespace trelvo {
namespace tracking {

enum EVisibilityTestMethod : int32_t { EVTM_OFF = 0, EVTM_RAY = 1, EVTM_RAY_FAST = 2 };

// Lower-cased "off", "ray", "ray_fast"; anything else is reported and off.
EVisibilityTestMethod stringToVisibilityTestMethod(const std::string& name);
const char* visibilityTestMethodToString(int32_t method);

class GeometryBasedVisibilityTester {
public:
    struct ByAddress {
        bool operator()(const IntrusivePointer<scene::IModel>& a, const IntrusivePointer<scene::IModel>& b) const {
            return std::less<const scene::IModel*>()(a.get(), b.get());
        }
    };
    using ModelSet = std::set<IntrusivePointer<scene::IModel>, ByAddress>;

    GeometryBasedVisibilityTester() = default;
    virtual ~GeometryBasedVisibilityTester();

    void setMethod(int32_t method);
    int32_t getMethod() const { return method; }
    // Takes ownership; the tester receives the depth bias and every model.
    void setVisibilityTester(VisibilityTester* tester);
    VisibilityTester* getVisibilityTester() const { return tester.get(); }
    void setTestRate(int32_t rate) { testRate = rate < 1 ? 1 : rate; }
    int32_t getTestRate() const { return testRate; }
    // Values not above 0 are ignored.
    void setDepthBias(float bias);
    float getDepthBias() const { return depthBias; }
    void setPose(const math::FMatrix& pose, const math::FMatrix& cameraToModel);

    bool addSurfaceModel(const IntrusivePointer<scene::IModel>& model);
    bool removeSurfaceModel(const IntrusivePointer<scene::IModel>& model);
    void removeAllSurfaceModels();
    bool setSurfaceModel(const IntrusivePointer<scene::IModel>& model);
    const ModelSet& getSurfaceModels() const { return models; }

    // One flag per point (1 visible); the visible count. Debug flag 0x10
    // draws the points, 0x20 by their tested or interpolated state.
    int32_t testPoints(const float* points3D, const float* points2D, int32_t count, int32_t* visible,
                       int32_t* testsDone, int32_t debugFlags = 0, VisualizationLines* lines = nullptr);

private:
    std::unique_ptr<VisibilityTester> tester;
    int32_t method = EVTM_OFF;
    int32_t testRate = 4;
    float depthBias = 1.0001f;
    ModelSet models;
};

}  // namespace tracking
}  // namespace trelvo

#endif
