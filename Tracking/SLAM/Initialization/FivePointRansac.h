#ifndef TRELVO_TRACKING_SLAM_FIVEPOINTRANSAC_H
#define TRELVO_TRACKING_SLAM_FIVEPOINTRANSAC_H

// Essential matrix of two calibrated views by RANSAC over minimal samples of
// five correspondences, each solved by the Groebner-basis five-point method
// (ten cubic constraints, Gauss-Jordan elimination of a 10 x 20 matrix,
// eigenvectors of the 10 x 10 action matrix). Candidates are scored by the
// symmetric epipolar distance in pixels; the best one is split into R and t
// by a cheirality vote. Points are normalised image coordinates (x, y) of a
// camera looking along -z, stored as x0, y0, x1, y1, ...; x_cur^T E x_ref = 0
// and X_cur = R X_ref + t. Matrices are row-major 3 x 3 float arrays.

#include <cstdint>
#include <vector>

namespace trelvo {
namespace tracking {

// F = K^-T E K^-1 with K = [fx 0 cx; 0 fy cy; 0 0 1].
void essentialToFundamental(float fx, float fy, float cx, float cy, const float* E, float* F);

// Squared distances of the pixels (homogeneous, third coordinate 1) to each
// other's epipolar lines, summed: d^2 (1 / |l_ref|^2 + 1 / |l_cur|^2).
float symmetricEpipolarError(const float* F, const float* current, const float* reference);

class FivePointRansac {
public:
    FivePointRansac();
    ~FivePointRansac();
    FivePointRansac(const FivePointRansac&) = delete;
    FivePointRansac& operator=(const FivePointRansac&) = delete;

    // The arrays are kept, not copied; threshold in squared pixels.
    void setData(const float* reference, const float* current, int32_t n, float fx, float fy, float cx, float cy,
                 float threshold);
    // True with E, R and t of the best sample; false (outputs untouched) when
    // no candidate of any sample had an inlier.
    bool run(int32_t iterations, float* E, float* R, float* t);

    // Sets the flag of every pair within the threshold under E; returns their number.
    int32_t countInliers(const float* E);
    const std::vector<uint8_t>& getInlierFlags() const { return inlierFlags; }

private:
    void copySample(const int* indices);
    void computeNullSpace();
    void buildConstraints();
    void eliminate();
    void buildActionMatrix();
    // Ten unit-norm candidates into candidates.
    void extractCandidates();
    void recoverPose(const float* E, float* R, float* t) const;
    int32_t countPointsInFront(const float* R, const float* t) const;

    float fx;
    float fy;
    float cx;
    float cy;
    const float* reference;
    const float* current;
    int32_t count;
    float sampleReference[10];
    float sampleCurrent[10];
    float* design;         // 9 x 9
    float* nullSpace;      // 4 x 9: X, Y, Z, W
    float* constraints;    // 10 x 20
    float* action;         // 10 x 10
    float* candidates;     // 10 x 9
    float threshold;
    std::vector<uint8_t> inlierFlags;
};

// Returns false at once for n below 4; otherwise zeroes E, R and t and
// returns the result of the RANSAC.
bool estimateEssentialMatrix(float fx, float fy, float cx, float cy, int32_t n, const float* reference,
                             const float* current, float threshold, int32_t iterations, float* E, float* R, float* t);

}  // namespace tracking
}  // namespace trelvo

#endif
