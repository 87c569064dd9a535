#ifndef TRELVO_TRACKING_SLAM_P3PSOLVER_H
#define TRELVO_TRACKING_SLAM_P3PSOLVER_H

// Perspective-three-point: the up to four poses that see three known points
// along three unit bearing vectors (direct parametrisation through an
// intermediate camera and world frame and a quartic in cos(theta), solved
// by Ferrari's method). A solution maps world to camera: X_cam = R X + t.

namespace trelvo {
namespace tracking {

class P3PSolver {
public:
    P3PSolver();

    // bearings: f1, f2, f3 (unit, camera frame); points: P1, P2, P3.
    // 0 when solutions were written, -1 for a degenerate configuration,
    // unusable roots or no finite solution; on -1 the previous solutions stay.
    // Solutions that came out non-finite are marked invalid.
    int computePoses(const float* bearings, const float* points);

    // Solution k (1..4) as [R | t] row by row (3 x 4). false, out untouched,
    // for another k or an invalid solution.
    bool getSolution(int k, float* out) const;
    bool isSolutionValid(int k) const { return k >= 1 && k <= 4 && m_valid[k - 1]; }

    // Real parts of the four roots of a x^4 + b x^3 + c x^2 + d x + e, in
    // the order (+w, +), (+w, -), (-w, +), (-w, -).
    static void solveQuartic(float a, float b, float c, float d, float e, float* roots);

private:
    float m_rotations[4][9];
    float m_translations[4][3];
    bool m_valid[4];
};

}  // namespace tracking
}  // namespace trelvo

#endif
