#ifndef TRELVO_TRACKING_EDGEBASED_EDGECOSTFUNCTIONS_H
#define TRELVO_TRACKING_EDGEBASED_EDGECOSTFUNCTIONS_H

// The pose cost functions of edge snapping and the loop that minimises them.
// Each evaluation re-matches the correspondences for the current pose
// through a correspondence cost estimator and reweights them.

#include <cstdint>
#include <memory>

#include "Tracking/EdgeBased/Snapping/CorrespondenceCostEstimators.h"
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"
#include "Tracking/EdgeBased/Snapping/WeightFunctions.h"

namespace trelvo {
namespace tracking {

template <class Update>
class ICostFunction {
public:
    virtual ~ICostFunction() = default;
    virtual float cost() = 0;
    virtual void computeUpdate(Update& update) = 0;
    virtual void applyUpdate(Update& update) = 0;
    // A new zero update owned by the caller.
    virtual Update* createUpdate() const = 0;
};

template <class Estimator, class Update>
class ICostFunctionWithCorrespondences : public ICostFunction<Update> {
public:
    ICostFunctionWithCorrespondences() : weightFunction(new RobustWeightFunction()) {}
    virtual void setCostEstimator(Estimator* newEstimator) { estimator = newEstimator; }
    Estimator* getCostEstimator() const { return estimator; }
    // Takes ownership.
    void setWeightFunction(IWeightFunction* function) { weightFunction.reset(function); }
    IWeightFunction* getWeightFunction() const { return weightFunction.get(); }

protected:
    std::unique_ptr<IWeightFunction> weightFunction;
    Estimator* estimator = nullptr;
};

// Shared state of the three pose cost functions.
class EdgePoseCostFunction : public ICostFunctionWithCorrespondences<CorrespondenceCostEstimator, PoseUpdate> {
public:
    EdgePoseCostFunction();
    float cost() override;
    // pose <- update * pose.
    void applyUpdate(PoseUpdate& update) override;
    PoseUpdate* createUpdate() const override { return new PoseUpdate(); }

    void setPose(const float* pose);
    void getPose(float* pose) const;
    int32_t getRowCount() const { return rows; }

protected:
    float pose[16];
    const float* residuals = nullptr;
    const float* weights = nullptr;
    const float* matchedModel = nullptr;
    const float* matchedImage = nullptr;
    int32_t rows = 0;
};

// Six degrees of freedom on point rows (model point, image point, 2D residual).
class PoseEstimation2d3dCompositionalCostFunction : public EdgePoseCostFunction {
public:
    void computeUpdate(PoseUpdate& update) override;
};

// Translation and one rotation about a fixed axis (unit, camera coordinates).
class PoseEstimation2d3dCompositionalCostFunction4DoF : public EdgePoseCostFunction {
public:
    void computeUpdate(PoseUpdate& update) override;
    void setRotationAxis(const float* axis) { this->axis = axis; }

private:
    const float* axis = nullptr;
};

// Signed distances of image points to projected 3D lines.
class PoseEstimation2dPointTo3dLineCostFunction : public EdgePoseCostFunction {
public:
    void computeUpdate(PoseUpdate& update) override;
    // Translation and rotation about the camera's y axis only.
    void setFourDoF(int32_t flag) { fourDoF = flag; }
    int32_t getFourDoF() const { return fourDoF; }

private:
    int32_t fourDoF = 0;
};

template <class CostFunction>
class CostFunctionOptimizer : public CostFunction {
public:
    // Returns the final cost; a last step that raised the cost is undone.
    float optimize(uint32_t maxIterations, float minRelativeDecrease, float minUpdateNorm) {
        iterations = 0;
        float best = this->cost();
        PoseUpdate u;
        float c = best;
        for (uint32_t i = 0; i < maxIterations; ++i) {
            ++iterations;
            this->computeUpdate(u);
            this->applyUpdate(u);
            c = this->cost();
            const bool stop = (minRelativeDecrease > 0.f && best - c < minRelativeDecrease * best) ||
                              (minUpdateNorm > 0.f && u.squaredNorm() < minUpdateNorm);
            if (stop) {
                if (best < c) {
                    u.negate();
                    this->applyUpdate(u);
                    return best;
                }
                return c;
            }
            best = c;
        }
        return best;
    }
    int32_t getIterations() const { return iterations; }

private:
    int32_t iterations = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
