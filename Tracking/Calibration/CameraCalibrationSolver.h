#ifndef TRELVO_TRACKING_CALIBRATION_CAMERACALIBRATIONSOLVER_H
#define TRELVO_TRACKING_CALIBRATION_CAMERACALIBRATIONSOLVER_H

// Intrinsics (fx, fy, cx, cy; no skew, no distortion) of the tracking camera
// from several views of one planar target: a closed-form estimate from the
// views' homographies, then Gauss-Newton over the intrinsics and every view's
// pose on the summed squared reprojection error in pixels. Intrinsic matrices
// carry negative focal lengths (the camera looks along -z). Single precision.
//
// The target is the plane of the first two target coordinates; the model
// point of a view is (X, Y, 1), so each view's pose absorbs the unit offset.

#include "Common/Math/Matrix.h"

#include <vector>

namespace trelvo {
namespace tracking {

// One observation: pixel x, y and target point X, Y, Z.
struct CalibrationPoint {
    float x;
    float y;
    float X;
    float Y;
    float Z;
};

typedef std::vector<CalibrationPoint> CalibrationView;

class CameraParameterCostFunction {
public:
    struct Scene {
        math::FMatrix R = math::FMatrix(3, 3);
        math::FVector t = math::FVector(3);
        math::FMatrix modelPoints;  // 3 x n, columns (X, Y, 1)
        math::FMatrix imagePoints;  // 2 x n, columns (x, y)
        int n = 0;
    };

    // A flagged step changes nothing. Values: dfx, dfy, dcx, dcy, then per
    // scene the translation part u and the rotation vector w.
    struct Step {
        bool zero = true;
        std::vector<float> values;
    };

    CameraParameterCostFunction();

    // Starts over from K and copies of the scenes (whose R and t are the start).
    void setup(const math::FMatrix& K, const std::vector<Scene>& scenes);

    // Sum of squared residuals after the step, which is not kept; the
    // residuals go to the candidate vector.
    float cost(const Step& step);
    // Applies the step for good; the candidate residuals become current.
    void commit(const Step& step);
    // A and b at the current parameters and residuals.
    void assembleNormalEquations();
    // Gauss-Newton with up to three halvings of a step that does not lower
    // the cost; returns the final cost.
    float refine(int maxIterations);

    const math::FMatrix& getIntrinsicMatrix() const { return K; }
    const std::vector<Scene>& getScenes() const { return scenes; }
    int getParameterCount() const { return N; }
    int getResidualCount() const { return M; }
    // Iterations of the last refine, the stopping one included.
    int getIterations() const { return iterations; }
    // The halving of the last committed step: 1 full, 2 half, 4, 8.
    int getLastStepDivisor() const { return lastStepDivisor; }
    const math::FMatrix& getNormalMatrix() const { return A; }
    const math::FVector& getRightHandSide() const { return b; }

private:
    void applyStep(const Step& step, math::FMatrix& Kout, std::vector<Scene>& out) const;
    float project(const math::FMatrix& Kp, const std::vector<Scene>& sc, std::vector<float>& residuals) const;

    math::FMatrix K;
    std::vector<Scene> scenes;
    int N;
    int M;
    math::FMatrix A;
    math::FVector b;
    std::vector<float> candidateResiduals;
    std::vector<float> currentResiduals;
    Step step;
    int iterations;
    int lastStepDivisor;
};

class CameraCalibrationSolver {
public:
    CameraCalibrationSolver();

    void addScene(const CalibrationView& observations);
    // Sum of squared reprojection errors (square pixels) after refinement;
    // -1 when the closed-form start fails or with fewer than three scenes.
    float solve();
    // Refined K of the last successful solve; 0 x 0 before the first one.
    math::FMatrix getIntrinsicMatrix() const;
    // The closed-form K of the last initialisation (3 x 3 zero before).
    const math::FMatrix& getInitialIntrinsicMatrix() const { return K0; }
    float getLastResidual() const { return lastResidual; }
    int getPointCount() const;
    int getSceneCount() const { return static_cast<int>(scenes.size()); }
    const CameraParameterCostFunction& getRefinement() const { return refinement; }

private:
    bool initialize(std::vector<CameraParameterCostFunction::Scene>& start);

    float lastResidual;
    math::FMatrix K0;
    std::vector<CameraParameterCostFunction::Scene> scenes;
    CameraParameterCostFunction refinement;
    math::FMatrix solvedK;
};

}  // namespace tracking
}  // namespace trelvo

#endif
