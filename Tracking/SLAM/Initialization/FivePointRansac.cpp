/*
 * Estimates the relative pose of two views from matched points: a five-point solver inside RANSAC
 * finds the essential matrix, which is then split into rotation and translation. Each round in run
 * passes one sample through member buffers from copySample to extractCandidates; each step reads
 * what earlier ones wrote, so their order is fixed. countInliers also fills inlierFlags, which
 * recoverPose relies on when it chooses among four poses. Matrices are row-major, E satisfies
 * current^T E reference = 0, and R and t take reference coordinates to the current view.
 */
#include "Tracking/SLAM/Initialization/FivePointRansac.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <Eigen/Core>

#include "Common/Math/CubicPolynomial.h"
#include "Common/Math/EigenvalueDecomposition.h"
#include "Common/Math/RandomUtils.h"
#include "Common/Math/Ray.h"
#include "Common/Math/SVD.h"

namespace trelvo {
namespace tracking {

using math::FCubicPolynomial;

namespace {

const int kSampleSize = 5;
const int kMaxRedraws = 100;

// out must not overlap a or b, which are still read while it is written.
void multiply3(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

void transpose3(const float* a, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[c * 3 + r] = a[r * 3 + c];
}

float determinant3(const float* a)
{
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
           a[2] * (a[3] * a[7] - a[4] * a[6]);
}

// A fixed rotation of R^4 (row-major 4 x 4), the product of two Householder
// reflections with generic vectors, so that no entry of it is zero.
const float* genericBasisRotation()
{
    // Computed once, on the first call, in double precision. Two reflections make an orthogonal
    // matrix with determinant 1, so mixing with it keeps an orthonormal basis orthonormal.
    static const std::array<float, 16> rotation = [] {
        const double a[4] = {0.3, -0.7, 0.5, 0.4};
        const double b[4] = {0.6, 0.2, -0.3, 0.7};
        double ha[16], hb[16];
        for (const auto& [v, h] : {std::pair<const double*, double*>{a, ha}, {b, hb}}) {
            double norm = 0.0;
            for (int i = 0; i < 4; ++i)
                norm += v[i] * v[i];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    h[r * 4 + c] = (r == c ? 1.0 : 0.0) - 2.0 * v[r] * v[c] / norm;
        }
        std::array<float, 16> out{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += ha[r * 4 + k] * hb[k * 4 + c];
                out[static_cast<size_t>(r * 4 + c)] = static_cast<float>(sum);
            }
        return out;
    }();
    return rotation.data();
}

}  // namespace

// Forms K^-T E K^-1 with the same K on both sides, so both images must share their intrinsics; fx
// and fy must not be zero.
void essentialToFundamental(float fx, float fy, float cx, float cy, const float* E, float* F)
{
    // K^-1 = [1/fx 0 -cx/fx; 0 1/fy -cy/fy; 0 0 1].
    const float kinv[9] = {1.f / fx, 0.f, -cx / fx, 0.f, 1.f / fy, -cy / fy, 0.f, 0.f, 1.f};
    float kinvT[9];
    transpose3(kinv, kinvT);
    float tmp[9];
    multiply3(kinvT, E, tmp);
    multiply3(tmp, kinv, F);
}

// Sum of the squared distances of the two points from their epipolar lines: one pixel off in both
// images gives 2. The scale of F cancels, since d^2 and the squared line norms grow by the same
// factor.
float symmetricEpipolarError(const float* F, const float* current, const float* reference)
{
    float lineRef[3];
    float lineCur[3];
    for (int i = 0; i < 3; ++i) {
        lineRef[i] = F[i] * current[0] + F[3 + i] * current[1] + F[6 + i] * current[2];
        lineCur[i] = F[i * 3] * reference[0] + F[i * 3 + 1] * reference[1] + F[i * 3 + 2] * reference[2];
    }
    const float d = current[0] * lineCur[0] + current[1] * lineCur[1] + current[2] * lineCur[2];
    return d * d *
           (1.f / (lineRef[0] * lineRef[0] + lineRef[1] * lineRef[1]) +
            1.f / (lineCur[0] * lineCur[0] + lineCur[1] * lineCur[1]));
}

FivePointRansac::FivePointRansac()
    : fx(0.f),
      fy(0.f),
      cx(0.f),
      cy(0.f),
      reference(nullptr),
      current(nullptr),
      count(0),
      design(new float[81]),
      nullSpace(new float[36]),
      constraints(new float[200]),
      action(new float[100]),
      candidates(new float[90]),
      threshold(0.f)
{
    std::memset(sampleReference, 0, sizeof(sampleReference));
    std::memset(sampleCurrent, 0, sizeof(sampleCurrent));
}

FivePointRansac::~FivePointRansac()
{
    delete[] design;
    delete[] nullSpace;
    delete[] constraints;
    delete[] action;
    delete[] candidates;
}

// Keeps only the two pointers, so the arrays must stay alive through run. Points are interleaved
// x, y in normalised coordinates, (pixel - centre) / focal; a negative n counts as no points.
void FivePointRansac::setData(const float* referencePoints, const float* currentPoints, int32_t n, float focalX,
                              float focalY, float centreX, float centreY, float inlierThreshold)
{
    reference = referencePoints;
    current = currentPoints;
    count = n > 0 ? n : 0;
    fx = focalX;
    fy = focalY;
    cx = centreX;
    cy = centreY;
    threshold = inlierThreshold;
    inlierFlags.assign(static_cast<size_t>(count), 0);
}

void FivePointRansac::copySample(const int* indices)
{
    for (int i = 0; i < kSampleSize; ++i) {
        sampleReference[2 * i] = reference[2 * indices[i]];
        sampleReference[2 * i + 1] = reference[2 * indices[i] + 1];
        sampleCurrent[2 * i] = current[2 * indices[i]];
        sampleCurrent[2 * i + 1] = current[2 * indices[i] + 1];
    }
}

// Each match gives one row of current^T E reference = 0 in the nine entries of E. Five rows leave
// four free dimensions; rows 5 to 8 stay zero and just make the matrix square.
void FivePointRansac::computeNullSpace()
{
    std::memset(design, 0, 81 * sizeof(float));
    for (int i = 0; i < kSampleSize; ++i) {
        const float xr = sampleReference[2 * i];
        const float yr = sampleReference[2 * i + 1];
        const float xc = sampleCurrent[2 * i];
        const float yc = sampleCurrent[2 * i + 1];
        float* row = design + i * 9;
        row[0] = xc * xr;
        row[1] = xc * yr;
        row[2] = xc;
        row[3] = yc * xr;
        row[4] = yc * yr;
        row[5] = yc;
        row[6] = xr;
        row[7] = yr;
        row[8] = 1.f;
    }
    math::FSVD svd(design, 9, 9);
    // Right singular vectors of the four smallest singular values (columns 5
    // to 8 of V), turned by a fixed rotation of the null space: the singular
    // vectors of structured motions (sideways with yaw) have zeros in places
    // that leave the elimination below without a pivot; a generic basis of
    // the same space has none.
    const float* mix = genericBasisRotation();
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 9; ++j) {
            float sum = 0.f;
            for (int l = 0; l < 4; ++l)
                sum += mix[k * 4 + l] * svd.V[j * svd.vCols + 5 + l];
            nullSpace[k * 9 + j] = sum;
        }
}

// Writes ten cubic equations in x, y and z that make E essential: det E = 0 and the nine entries
// of A E = 0, with A as below. Columns 0 to 9 hold the cubic monomials, 10 to 19 the lower ones,
// ending in x, y, z, 1.
void FivePointRansac::buildConstraints()
{
    // E = x X + y Y + z Z + W, each entry a linear polynomial.
    FCubicPolynomial e[9];
    // W can keep the fixed factor 1 because E is only defined up to scale.
    for (int k = 0; k < 9; ++k) {
        e[k][16] = nullSpace[k];
        e[k][17] = nullSpace[9 + k];
        e[k][18] = nullSpace[18 + k];
        e[k][19] = nullSpace[27 + k];
    }
    auto mulLin = FCubicPolynomial::multiplyLinear;
    auto mulQuadLin = FCubicPolynomial::multiplyQuadraticLinear;

    FCubicPolynomial rows[10];
    rows[0] = mulQuadLin(mulLin(e[4], e[8]) - mulLin(e[5], e[7]), e[0]) -
              mulQuadLin(mulLin(e[3], e[8]) - mulLin(e[5], e[6]), e[1]) +
              mulQuadLin(mulLin(e[3], e[7]) - mulLin(e[4], e[6]), e[2]);

    // A = E E^T - trace(E E^T) / 2 I, quadratic.
    FCubicPolynomial a[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i * 3 + j] = mulLin(e[i * 3], e[j * 3]) + mulLin(e[i * 3 + 1], e[j * 3 + 1]) +
                           mulLin(e[i * 3 + 2], e[j * 3 + 2]);
    const FCubicPolynomial halfTrace = 0.5f * (a[0] + a[4] + a[8]);
    a[0] -= halfTrace;
    a[4] -= halfTrace;
    a[8] -= halfTrace;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rows[1 + i * 3 + j] = mulQuadLin(a[i * 3], e[j]) + mulQuadLin(a[i * 3 + 1], e[3 + j]) +
                                  mulQuadLin(a[i * 3 + 2], e[6 + j]);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 20; ++c)
            constraints[r * 20 + c] = rows[r][c];
}

// Gauss-Jordan elimination to [I | B]: row i then expresses cubic monomial i as minus row i of B
// times the ten lower monomials, the form buildActionMatrix depends on.
void FivePointRansac::eliminate()
{
    float* m = constraints;
    for (int i = 0; i < 10; ++i) {
        // Rows are equations: take the one whose entry in column i is the
        // largest against the row's own size (scaled partial pivoting).
        int best = i;
        float bestRatio = -1.f;
        for (int k = i; k < 10; ++k) {
            float size = 0.f;
            for (int c = i; c < 20; ++c)
                size = std::max(size, std::fabs(m[k * 20 + c]));
            // A lead of 10 in a row reaching 1000 scores 0.01 and loses to a lead of 1 in a row
            // reaching 2, which scores 0.5.
            const float ratio = size > 0.f ? std::fabs(m[k * 20 + i]) / size : 0.f;
            if (ratio > bestRatio) {
                bestRatio = ratio;
                best = k;
            }
        }
        if (best != i)
            for (int c = 0; c < 20; ++c)
                std::swap(m[i * 20 + c], m[best * 20 + c]);
        // Copied first, because the loop overwrites the pivot itself at c = i.
        const float pivot = m[i * 20 + i];
        for (int c = 0; c < 20; ++c)
            m[i * 20 + c] /= pivot;
        // Subtracting the multiple keeps the rows below at their scale (no
        // division by a small entry of theirs).
        for (int k = i + 1; k < 10; ++k) {
            const float lead = m[k * 20 + i];
            if (lead == 0.f)
                continue;
            for (int c = 0; c < 20; ++c)
                m[k * 20 + c] -= lead * m[i * 20 + c];
        }
    }
    // Going backwards from the last column, row j already has zeros in the other cubic columns
    // when it is used, so subtracting it refills none that was cleared before.
    for (int j = 9; j >= 1; --j)
        for (int r = 0; r < j; ++r) {
            const float factor = m[r * 20 + j];
            for (int c = 0; c < 20; ++c)
                m[r * 20 + c] -= factor * m[j * 20 + c];
        }
}

void FivePointRansac::buildActionMatrix()
{
    // Multiplication by x on (x^2, xy, y^2, xz, yz, z^2, x, y, z, 1).
    std::memset(action, 0, 100 * sizeof(float));
    // Times x, the six quadratics become the cubic columns 0, 1, 2, 4, 5 and 7, for example x * xz
    // = x^2 z in column 4; their eliminated rows give these products in the basis.
    const int cubicRows[6] = {0, 1, 2, 4, 5, 7};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c)
            action[r * 10 + c] = -constraints[cubicRows[r] * 20 + 10 + c];
    // The other four products are basis members themselves: x * x is entry 0, x * y entry 1, x * z
    // entry 3 and x * 1 entry 6.
    action[6 * 10 + 0] = 1.f;
    action[7 * 10 + 1] = 1.f;
    action[8 * 10 + 3] = 1.f;
    action[9 * 10 + 6] = 1.f;
}

// At a solution the basis vector is an eigenvector of the action matrix with eigenvalue x, so its
// entries 6 to 9 are x, y, z, 1 up to scale. Dividing by w removes the scale; w = 0 leaves NaN
// entries, which gain no inliers.
void FivePointRansac::extractCandidates()
{
    math::FEigenvalueDecomposition eigen(action, 10);
    const float* v = eigen.getEigenvectors();
    for (int col = 0; col < 10; ++col) {
        const float w = v[9 * 10 + col];
        const float x = v[6 * 10 + col] / w;
        const float y = v[7 * 10 + col] / w;
        const float z = v[8 * 10 + col] / w;
        float* e = candidates + col * 9;
        float norm = 0.f;
        for (int k = 0; k < 9; ++k) {
            e[k] = x * nullSpace[k] + y * nullSpace[9 + k] + z * nullSpace[18 + k] + nullSpace[27 + k];
            norm += e[k] * e[k];
        }
        norm = std::sqrt(norm);
        for (int k = 0; k < 9; ++k)
            e[k] /= norm;
    }
}

// Overwrites inlierFlags for all points, so the flags belong to the last matrix tested. Points are
// taken to pixels first, hence threshold is in squared pixels.
int32_t FivePointRansac::countInliers(const float* E)
{
    float F[9];
    essentialToFundamental(fx, fy, cx, cy, E, F);
    int32_t inliers = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float cur[3] = {fx * current[2 * i] + cx, fy * current[2 * i + 1] + cy, 1.f};
        const float ref[3] = {fx * reference[2 * i] + cx, fy * reference[2 * i + 1] + cy, 1.f};
        // NaN errors fail the comparison.
        const bool inlier = symmetricEpipolarError(F, cur, ref) < threshold;
        inlierFlags[static_cast<size_t>(i)] = inlier ? 1 : 0;
        inliers += inlier ? 1 : 0;
    }
    return inliers;
}

// Triangulates the flagged matches for one pose. As current = R reference + t, the current
// camera's centre in reference coordinates is -R^T t and its rays turn by R^T; matches whose rays
// yield no point are left out.
int32_t FivePointRansac::countPointsInFront(const float* R, const float* t) const
{
    float Rt[9];
    transpose3(R, Rt);
    const Eigen::Vector3f origin2(-(Rt[0] * t[0] + Rt[1] * t[1] + Rt[2] * t[2]),
                                  -(Rt[3] * t[0] + Rt[4] * t[1] + Rt[5] * t[2]),
                                  -(Rt[6] * t[0] + Rt[7] * t[1] + Rt[8] * t[2]));
    int32_t inFront = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!inlierFlags[static_cast<size_t>(i)])
            continue;
        const Eigen::Vector3f d1 = Eigen::Vector3f(reference[2 * i], reference[2 * i + 1], 1.f).normalized();
        const float xc = current[2 * i];
        const float yc = current[2 * i + 1];
        const Eigen::Vector3f d2 =
            Eigen::Vector3f(Rt[0] * xc + Rt[1] * yc + Rt[2], Rt[3] * xc + Rt[4] * yc + Rt[5],
                            Rt[6] * xc + Rt[7] * yc + Rt[8])
                .normalized();
        math::Ray3f rays[2] = {math::Ray3f(Eigen::Vector3f::Zero(), d1), math::Ray3f(origin2, d2)};
        Eigen::Vector3f point = Eigen::Vector3f::Zero();
        if (!math::intersectRays(rays, 2, point))
            continue;
        const Eigen::Vector3f toPoint1 = point.normalized();
        const Eigen::Vector3f toPoint2 = (point - origin2).normalized();
        if (toPoint1.dot(d1) < 0.f && toPoint2.dot(d2) < 0.f)
            ++inFront;
    }
    return inFront;
}

// Splits E into two possible rotations, U W^T V^T and U W V^T, and a direction along U's third
// column. The sign is settled by countPointsInFront; the length cannot be, so t is a unit vector.
void FivePointRansac::recoverPose(const float* E, float* R, float* t) const
{
    math::FSVD svd(E, 3, 3);
    float U[9];
    float V[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            U[r * 3 + c] = svd.U[r * svd.uCols + c];
            V[r * 3 + c] = svd.V[r * svd.vCols + c];
        }
    const float tu[3] = {U[2], U[5], U[8]};
    const float tn[3] = {-tu[0], -tu[1], -tu[2]};
    const float W[9] = {0.f, -1.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f};
    float Wt[9];
    float Vt[9];
    transpose3(W, Wt);
    transpose3(V, Vt);
    float tmp[9];
    float Ra[9];
    float Rb[9];
    multiply3(U, Wt, tmp);
    multiply3(tmp, Vt, Ra);
    multiply3(U, W, tmp);
    multiply3(tmp, Vt, Rb);
    // U or V may contain a reflection. Negating a 3 x 3 matrix flips the sign of its determinant,
    // and E has no fixed sign, so this gives a proper rotation.
    for (float* m : {Ra, Rb})
        if (determinant3(m) < 0.f)
            for (int k = 0; k < 9; ++k)
                m[k] = -m[k];

    const int32_t aPos = countPointsInFront(Ra, tu);
    const int32_t aNeg = countPointsInFront(Ra, tn);
    const int32_t bPos = countPointsInFront(Rb, tu);
    const int32_t bNeg = countPointsInFront(Rb, tn);
    const float* chosenR = Rb;
    const float* chosenT = tn;
    // A tie goes to the later combination: counts 10, 10, 3, 2 fail aPos > aNeg and pick Ra with
    // tn, and four equal counts end at Rb with tn.
    if (aPos > aNeg && aPos > bPos && aPos > bNeg) {
        chosenR = Ra;
        chosenT = tu;
    } else if (aNeg > bPos && aNeg > bNeg) {
        chosenR = Ra;
        chosenT = tn;
    } else if (bPos > bNeg) {
        chosenR = Rb;
        chosenT = tu;
    }
    std::memcpy(R, chosenR, 9 * sizeof(float));
    std::memcpy(t, chosenT, 3 * sizeof(float));
}

// Runs all iterations without an early stop. When it returns false, as with fewer than five points
// or no iterations, E, R and t are not written.
bool FivePointRansac::run(int32_t iterations, float* E, float* R, float* t)
{
    if (count < kSampleSize)
        return false;
    int32_t bestCount = 0;
    float bestE[9] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    // A draw that runs out of redraws keeps the earlier indices, all in range.
    int indices[kSampleSize] = {0, 1, 2, 3, 4};
    for (int32_t iteration = 0; iteration < iterations; ++iteration) {
        sampleDistinctIndices(count, kSampleSize, indices, kMaxRedraws);
        copySample(indices);
        computeNullSpace();
        buildConstraints();
        eliminate();
        buildActionMatrix();
        extractCandidates();
        int32_t sampleBest = -1;
        int32_t sampleCount = 0;
        for (int c = 0; c < 10; ++c) {
            const int32_t inliers = countInliers(candidates + c * 9);
            // The strict comparison keeps the first of equal candidates and never admits one
            // without inliers.
            if (inliers > sampleCount) {
                sampleCount = inliers;
                sampleBest = c;
            }
        }
        if (sampleBest >= 0 && sampleCount > bestCount) {
            bestCount = sampleCount;
            // Copied because the next sample overwrites candidates.
            std::memcpy(bestE, candidates + sampleBest * 9, sizeof(bestE));
        }
    }
    // No candidate with an inlier: the zero matrix has no pose.
    if (bestCount == 0)
        return false;
    // The flags still describe the last candidate of the last sample; recoverPose needs those of
    // bestE.
    countInliers(bestE);
    recoverPose(bestE, R, t);
    std::memcpy(E, bestE, sizeof(bestE));
    return true;
}

// Below 4 points the outputs stay as they were. Otherwise they are zeroed first, so a later
// failure, such as run refusing 4 points, leaves zeros.
bool estimateEssentialMatrix(float fx, float fy, float cx, float cy, int32_t n, const float* reference,
                             const float* current, float threshold, int32_t iterations, float* E, float* R, float* t)
{
    if (n < 4)
        return false;
    std::memset(E, 0, 9 * sizeof(float));
    std::memset(R, 0, 9 * sizeof(float));
    std::memset(t, 0, 3 * sizeof(float));
    FivePointRansac ransac;
    ransac.setData(reference, current, n, fx, fy, cx, cy, threshold);
    return ransac.run(iterations, E, R, t);
}

}  // namespace tracking
}  // namespace trelvo
