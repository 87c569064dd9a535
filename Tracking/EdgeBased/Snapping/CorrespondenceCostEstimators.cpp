/*
 * Measures how well a pose fits image candidates: each model point is projected, one of its
 * candidates is chosen, and residuals, weights and matched rows are written for a solver. The base
 * class owns the result buffers, while the variants differ in the distance they minimise and in
 * the rows they write per point. Input arrays are used by pointer and must stay alive while costs
 * are computed. Data is set first, then computeCost runs, then computeWeights, which reads the
 * residuals and row count left by computeCost. Candidates are packed point after point, so the
 * loops walk them with a running cursor.
 */
#include "Tracking/EdgeBased/Snapping/CorrespondenceCostEstimators.h"

#include <cfloat>
#include <cmath>

#include "Tracking/EdgeBased/Snapping/PoseColumns.h"

namespace trelvo {
namespace tracking {

// Strides that are not positive fall back to 3 floats per model row and 2 per image row. The
// strides and the residual dimension must be set before the buffers are allocated, because they
// determine the sizes.
CorrespondenceCostEstimator::CorrespondenceCostEstimator(int32_t initialCapacity, int32_t dimension,
                                                         int32_t modelStride, int32_t imageStride, int32_t perPoint)
    : matchedModelStride(modelStride > 0 ? modelStride : 3),
      matchedImageStride(imageStride > 0 ? imageStride : 2),
      residualDimension(dimension),
      rowsPerPoint(perPoint) {
    allocateBuffers(initialCapacity);
}

CorrespondenceCostEstimator::~CorrespondenceCostEstimator() { freeBuffers(); }

// Capacity counts result rows, not points. All buffers are refilled with zeros, so earlier results
// are lost.
void CorrespondenceCostEstimator::allocateBuffers(int32_t newCapacity) {
    capacity = newCapacity > 0 ? newCapacity : 0;
    const size_t n = size_t(capacity);
    residuals.assign(n * size_t(residualDimension), 0.f);
    weights.assign(n * size_t(residualDimension), 0.f);
    // At least two floats per row, because computeWeights may keep the input lengths in the first
    // half and receive the weights in the second.
    weightInput.assign(n * size_t(residualDimension < 2 ? 2 : residualDimension), 0.f);
    matchedModel.assign(n * size_t(matchedModelStride), 0.f);
    matchedImage.assign(n * size_t(matchedImageStride), 0.f);
}

// Capacity drops to 0 together with the buffer sizes, so the next setData with points allocates
// again.
void CorrespondenceCostEstimator::freeBuffers() {
    capacity = 0;
    residuals.clear();
    weights.clear();
    weightInput.clear();
    matchedModel.clear();
    matchedImage.clear();
}

// Stores the pointers without copying the arrays, and treats a negative count as 0. The buffers
// only ever grow here, and growing discards the previous results.
void CorrespondenceCostEstimator::setData(const float* newPoints, const float* newCandidates, int32_t newCount) {
    points = newPoints;
    candidates = newCandidates;
    count = newCount < 0 ? 0 : newCount;
    const int32_t needed = count * rowsPerPoint;
    if (capacity < needed) {
        freeBuffers();
        // Twice the need, so that slowly rising counts do not reallocate each time: 100 points
        // with 2 rows each need 200 rows and get 400.
        allocateBuffers(2 * needed);
    }
}

void CorrespondenceCostEstimator::getData(const float*& outPoints, const float*& outCandidates,
                                          int32_t& outCount) const {
    outPoints = points;
    outCandidates = candidates;
    outCount = count;
}

// Hands out pointers into the estimator's own buffers. They become invalid when setData has to
// grow them, and the next computeCost overwrites their contents.
void CorrespondenceCostEstimator::getMatchedData(const float*& model, const float*& image,
                                                 const float*& residualRows) const {
    model = matchedModel.data();
    image = matchedImage.data();
    residualRows = residuals.data();
}

void CorrespondenceCostEstimator::getMatches(const float*& model, const float*& image,
                                             const float*& residualRows) const {
    getMatchedData(model, image, residualRows);
}

// The per-point array is kept by pointer, like the points, and must stay alive as long as it is
// used.
void CorrespondenceCostEstimator::setCandidateCounts(int32_t total, const int32_t* perPoint) {
    totalCandidates = total;
    perPointCounts = perPoint;
}

void CorrespondenceCostEstimator::getCandidateCounts(int32_t& total, const int32_t*& perPoint) const {
    total = totalCandidates;
    perPoint = perPointCounts;
}

// --- nearest candidate ---------------------------------------------------

CorrespondenceCostEstimatorSingle3dMultiple2d::CorrespondenceCostEstimatorSingle3dMultiple2d(
    int32_t initialCapacity, int32_t dimension, int32_t modelStride, int32_t imageStride, int32_t perPoint)
    : CorrespondenceCostEstimator(initialCapacity, dimension, modelStride, imageStride, perPoint) {}

// Picks the candidate nearest to the projected point and returns the mean squared distance. The
// residual points from the projection to the candidate: a projection at (1, 1) and a candidate at
// (4, 5) give (3, 4) and add 25 to the sum.
float CorrespondenceCostEstimatorSingle3dMultiple2d::computeCost(const float* pose, float** residualsOut) {
    double sum = 0.0;
    const float* cand = candidates;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = candidatesOf(i);
        float p[2];
        projectModelPoint(pose, i, p);
        float best = FLT_MAX;
        int32_t bestIndex = 0;
        for (int32_t j = 0; j < k; ++j) {
            const float dx = cand[2 * j] - p[0], dy = cand[2 * j + 1] - p[1];
            const float d = dx * dx + dy * dy;
            // The strict comparison keeps the first of several equally near candidates.
            if (d < best) {
                best = d;
                bestIndex = j;
            }
        }
        const float* chosen = cand + 2 * bestIndex;
        writePointMatch(i, i, chosen);
        residuals[2 * size_t(i)] = chosen[0] - p[0];
        residuals[2 * size_t(i) + 1] = chosen[1] - p[1];
        sum += k > 0 ? best : 0.f;
        // Moves on to the next point's candidates, two floats each; the order of the points must
        // therefore match the packing of the candidates.
        cand += 2 * k;
    }
    // computeWeights takes its row count from here, so it must follow computeCost.
    rows = count;
    if (residualsOut) *residualsOut = residuals.data();
    return count ? static_cast<float>(sum / count) : 0.f;
}

// Weights are computed from the length of each residual vector, not from its components, so x and
// y of one row share a weight and the direction of the residual is kept.
void CorrespondenceCostEstimatorSingle3dMultiple2d::computeWeights(IWeightFunction& weightFunction,
                                                                    float** weightsOut) {
    for (int32_t i = 0; i < rows; ++i) weightInput[size_t(i)] = rowLength(i);
    // Input and output share one buffer: the lengths fill the first rows entries, the weights the
    // next rows entries.
    weightFunction.computeMagnitudeWeights(6, rows, weightInput.data(), weightInput.data() + rows);
    for (int32_t i = 0; i < rows; ++i)
        weights[2 * size_t(i)] = weights[2 * size_t(i) + 1] = weightInput[size_t(rows + i)];
    if (weightsOut) *weightsOut = weights.data();
}

float CorrespondenceCostEstimatorSingle3dMultiple2d::rowLength(int32_t row) const {
    return std::hypot(residuals[2 * size_t(row)], residuals[2 * size_t(row) + 1]);
}

// --- point to edge line ("p2p") --------------------------------------------

CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine::CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine(
    int32_t initialCapacity)
    : CorrespondenceCostEstimatorSingle3dMultiple2d(initialCapacity, 2, 3, 2, 1) {}

// Measures the distance to the edge line through a candidate rather than to the candidate itself,
// so sliding along the edge costs nothing. Only the part of the offset along the candidate's
// gradient counts.
float CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine::computeCost(const float* pose, float** residualsOut) {
    double sum = 0.0;
    const float* cand = candidates;
    const Point2DQuality* grad = candidateQualities;
    // The pose is prepared once, outside the loop, because it is applied to every point.
    const PoseColumns toCamera(pose);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = candidatesOf(i);
        float c[3], p[2];
        toCamera.apply(points + pointStride * i, c);
        project(c, p);
        float best = FLT_MAX, bestD[2] = {0.f, 0.f};
        int32_t bestIndex = 0;
        for (int32_t j = 0; j < k; ++j) {
            const float gx = grad ? grad[j].gx : 0.f, gy = grad ? grad[j].gy : 0.f;
            const float g2 = gx * gx + gy * gy;
            // Dividing by the squared gradient length cancels the gradient's scale. For gradient
            // (2, 0) and offset (3, 4), e is 6 / 4 = 1.5, the displacement is (3, 0) and the
            // criterion is 9. A zero gradient gives a displacement of zero instead of a division
            // by zero.
            const float e = g2 > 0.f ? (gx * (cand[2 * j] - p[0]) + gy * (cand[2 * j + 1] - p[1])) / g2 : 0.f;
            const float d[2] = {e * gx, e * gy};
            const float criterion = d[0] * d[0] + d[1] * d[1];
            if (criterion < best) {
                best = criterion;
                bestIndex = j;
                bestD[0] = d[0];
                bestD[1] = d[1];
            }
        }
        writePointMatch(i, i, cand + 2 * bestIndex);
        residuals[2 * size_t(i)] = bestD[0];
        residuals[2 * size_t(i) + 1] = bestD[1];
        // A point without candidates adds nothing to the sum but still counts in the mean.
        if (k > 0) sum += best;
        cand += 2 * k;
        // Gradients advance by one entry per candidate, while the coordinate cursor advances by
        // two floats; both must move together to stay on the same point.
        if (grad) grad += k;
    }
    rows = count;
    if (residualsOut) *residualsOut = residuals.data();
    return count ? static_cast<float>(sum / count) : 0.f;
}

// --- bidirectional ("p2p_bdir") ---------------------------------------------

CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir::CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir(
    int32_t initialCapacity)
    : CorrespondenceCostEstimatorSingle3dMultiple2d(initialCapacity, 2, 3, 2, 2) {}

// Combines two displacements per candidate: one along the candidate's gradient and one along the
// normal of the projected model line. Both must be small for a candidate to win, so its position
// and edge direction both matter. Every point writes two rows.
float CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir::computeCost(const float* pose,
                                                                             float** residualsOut) {
    double sum = 0.0;
    const float* cand = candidates;
    const Point2DQuality* grad = candidateQualities;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = candidatesOf(i);
        float p[2];
        projectModelPoint(pose, i, p);
        float n[2] = {0.f, 0.f};
        if (pointQualities) {
            float a[3], b[3];
            transform(pose, pointQualities[i].start, a);
            transform(pose, pointQualities[i].end, b);
            // The perspective division is done only when both end points have a non-zero depth;
            // otherwise the undivided x and y are used.
            if (a[2] != 0.f && b[2] != 0.f) {
                a[0] /= a[2];
                a[1] /= a[2];
                b[0] /= b[2];
                b[1] /= b[2];
            }
            // The segment's direction turned by 90 degrees. It is not of unit length; the division
            // by n2 below makes up for that. Without point qualities it stays zero and the normal
            // part vanishes.
            n[0] = a[1] - b[1];
            n[1] = -(a[0] - b[0]);
        }
        const float n2 = n[0] * n[0] + n[1] * n[1];
        float best = FLT_MAX, bestG[2] = {0.f, 0.f}, bestN[2] = {0.f, 0.f};
        int32_t bestIndex = 0;
        for (int32_t j = 0; j < k; ++j) {
            const float dx = cand[2 * j] - p[0], dy = cand[2 * j + 1] - p[1];
            const float gx = grad ? grad[j].gx : 0.f, gy = grad ? grad[j].gy : 0.f;
            const float g2 = gx * gx + gy * gy;
            const float eg = g2 > 0.f ? (gx * dx + gy * dy) / g2 : 0.f;
            const float en = n2 > 0.f ? (n[0] * dx + n[1] * dy) / n2 : 0.f;
            const float dg[2] = {eg * gx, eg * gy}, dn[2] = {en * n[0], en * n[1]};
            // Sum of both squared lengths. With offset (3, 4), gradient (2, 0) and a horizontal
            // model line the parts are (3, 0) and (0, 4), giving 9 + 16 = 25.
            const float criterion = dg[0] * dg[0] + dg[1] * dg[1] + dn[0] * dn[0] + dn[1] * dn[1];
            if (criterion < best) {
                best = criterion;
                bestIndex = j;
                bestG[0] = dg[0];
                bestG[1] = dg[1];
                bestN[0] = dn[0];
                bestN[1] = dn[1];
            }
        }
        writePointMatch(i, i, cand + 2 * bestIndex);
        // The same match is written twice, because the row for the gradient displacement lies
        // count rows after the row for the normal displacement. computeWeights relies on this
        // layout.
        writePointMatch(i + count, i, cand + 2 * bestIndex);
        residuals[2 * size_t(i)] = bestN[0];
        residuals[2 * size_t(i) + 1] = bestN[1];
        residuals[2 * size_t(i + count)] = bestG[0];
        residuals[2 * size_t(i + count) + 1] = bestG[1];
        if (k > 0) sum += best;
        cand += 2 * k;
        if (grad) grad += k;
    }
    rows = 2 * count;
    if (residualsOut) *residualsOut = residuals.data();
    // The mean is taken over rows, not points: a single point with criterion 25 costs 12.5.
    return count ? static_cast<float>(sum / (2.0 * count)) : 0.f;
}

// Weighs both displacements of a point on their own, then gives the product to both of its rows. A
// poor fit in either direction thus lowers the whole point: weights of 0.5 and 0.8 give 0.4 for
// all four components.
void CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir::computeWeights(IWeightFunction& weightFunction,
                                                                                float** weightsOut) {
    const int32_t lengths = 2 * count;
    for (int32_t i = 0; i < lengths; ++i) weightInput[size_t(i)] = rowLength(i);
    weightFunction.computeMagnitudeWeights(6, lengths, weightInput.data(), weightInput.data() + lengths);
    for (int32_t i = 0; i < count; ++i) {
        const size_t a = 2 * size_t(i), b = 2 * size_t(i + count);
        const float w = weightInput[size_t(lengths + i)] * weightInput[size_t(lengths + count + i)];
        weights[a] = weights[a + 1] = weights[b] = weights[b + 1] = w;
    }
    if (weightsOut) *weightsOut = weights.data();
}

// --- point to 3D line ("p23dl_*") -------------------------------------------

CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane::CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane(
    int32_t initialCapacity, int32_t modeIndex)
    : CorrespondenceCostEstimatorSingle3dMultiple2d(initialCapacity, 1, 7, 2, 2), mode(modeIndex) {}

// The base call comes first because it may raise capacity, which sizes the additional buffers.
void CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane::setData(const float* newPoints,
                                                                            const float* newCandidates,
                                                                            int32_t newCount) {
    CorrespondenceCostEstimator::setData(newPoints, newCandidates, newCount);
    // Room for one line per row of capacity; there can be no more lines than points, so
    // computeCost needs no bounds check when it adds one.
    if (line2D.size() < 3 * size_t(capacity)) {
        line2D.resize(3 * size_t(capacity));
        plane.resize(4 * size_t(capacity));
    }
    if (secondModel.size() < 7 * size_t(capacity)) {
        secondModel.resize(7 * size_t(capacity));
        secondImage.resize(2 * size_t(capacity));
        secondResidual.resize(size_t(capacity));
        secondInput.resize(size_t(capacity));
    }
}

// Works line by line: when the line index changes, the projected 2D line and a 3D plane through
// the model line are computed once and shared by the points that follow. Each point takes the
// candidate closest to the 2D line, and mode selects which residuals and weight inputs are
// written. Points that are skipped leave no gap, so a row number is not a point index.
float CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane::computeCost(const float* pose,
                                                                                float** residualsOut) {
    double sumRho = 0.0, sumEdge = 0.0;
    const float* cand = candidates;
    const Point2DQuality* grad = candidateQualities;
    int32_t previousLine = 0;
    bool lineValid = false;
    lineCount = 0;
    int32_t r = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = candidatesOf(i);
        // The cursors are advanced before any of the skips below; otherwise a skipped point would
        // shift the candidates of all points after it.
        const float* candHere = cand;
        const Point2DQuality* gradHere = grad;
        cand += 2 * k;
        if (grad) grad += k;
        const int32_t lineIndex = pointQualities ? pointQualities[i].lineIndex : 0;
        // Points of one line must be adjacent. If the line turns out unusable, lineValid stays
        // false and all its points are skipped until the index changes.
        if (i == 0 || lineIndex != previousLine) {
            previousLine = lineIndex;
            lineValid = false;
            // Without point qualities there are no line end points, so no point produces a row and
            // the cost is 0.
            if (!pointQualities) continue;
            float A[3], B[3];
            transform(pose, pointQualities[i].start, A);
            transform(pose, pointQualities[i].end, B);
            // The cross product is normal to the plane through the camera centre and the model
            // line. Crossing it with the line direction D gives N, which is perpendicular to the
            // line and lies in that viewing plane. For A = (0, 0, 2) and B = (1, 0, 2), N is (0,
            // 0, -2) before normalisation.
            const float AxB[3] = {A[1] * B[2] - A[2] * B[1], A[2] * B[0] - A[0] * B[2], A[0] * B[1] - A[1] * B[0]};
            const float D[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
            float N[3] = {AxB[1] * D[2] - AxB[2] * D[1], AxB[2] * D[0] - AxB[0] * D[2], AxB[0] * D[1] - AxB[1] * D[0]};
            const float nl = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
            float pa[2], pb[2];
            if (A[2] != 0.f && B[2] != 0.f) {
                pa[0] = A[0] / A[2];
                pa[1] = A[1] / A[2];
                pb[0] = B[0] / B[2];
                pb[1] = B[1] / B[2];
            } else {
                pa[0] = A[0];
                pa[1] = A[1];
                pb[0] = B[0];
                pb[1] = B[1];
            }
            const float dx = pb[0] - pa[0], dy = pb[1] - pa[1];
            const float dl = std::sqrt(dx * dx + dy * dy);
            // A line seen end-on has no 2D line: its points are skipped.
            if (!(dl > 0.f) || !(nl > 0.f)) continue;
            for (float& v : N) v /= nl;
            // Fixes the plane so that N * X + d = 0 holds on the model line. In the example N
            // becomes (0, 0, -1) and d = 2, the plane z = 2. The sign flip below keeps d from
            // being negative, so it is the plane's distance from the camera centre.
            float d = -(N[0] * A[0] + N[1] * A[1] + N[2] * A[2]);
            if (d < 0.f) {
                for (float& v : N) v = -v;
                d = -d;
            }
            float nx = -dy / dl, ny = dx / dl;
            float c = nx * pa[0] + ny * pa[1];
            // The 2D line gets the same sign rule: through (0, -1) and (1, -1) the normal (0, 1)
            // gives c = -1, so it is stored as (0, -1) with c = 1.
            if (c < 0.f) {
                nx = -nx;
                ny = -ny;
                c = -c;
            }
            float* l = &line2D[3 * size_t(lineCount)];
            l[0] = nx;
            l[1] = ny;
            l[2] = c;
            float* pl = &plane[4 * size_t(lineCount)];
            pl[0] = N[0];
            pl[1] = N[1];
            pl[2] = N[2];
            pl[3] = d;
            ++lineCount;
            lineValid = true;
        }
        // No usable line or no candidates: the point is left out of both the rows and the mean.
        if (!lineValid || k <= 0) continue;
        const float* l = &line2D[3 * size_t(lineCount - 1)];
        const float* pl = &plane[4 * size_t(lineCount - 1)];
        float best = FLT_MAX, bestRho = 0.f;
        int32_t bestIndex = 0;
        for (int32_t j = 0; j < k; ++j) {
            // Signed distance of the candidate from the unit-normal line. For the line (0, -1)
            // with c = 1, a candidate at (5, -1.5) gives 1 - 1.5 = -0.5. The position along the
            // line plays no part in the choice.
            const float rho = l[2] - (l[0] * candHere[2 * j] + l[1] * candHere[2 * j + 1]);
            if (rho * rho < best) {
                best = rho * rho;
                bestRho = rho;
                bestIndex = j;
            }
        }
        const float* chosen = candHere + 2 * bestIndex;
        const float gx = gradHere ? gradHere[bestIndex].gx : 0.f, gy = gradHere ? gradHere[bestIndex].gy : 0.f;
        float p[2];
        projectModelPoint(pose, i, p);
        // The candidate's own edge line (modes 4 and 5).
        float ge[2] = {gx, gy};
        // The edge line runs through the chosen candidate with its gradient as normal, in the same
        // form as the model line. The gradient is not normalised here, so distances to this line
        // scale with its length.
        float ce = gx * chosen[0] + gy * chosen[1];
        if (ce < 0.f) {
            ge[0] = -ge[0];
            ge[1] = -ge[1];
            ce = -ce;
        }
        const float rhoEdge = ge[0] * p[0] + ge[1] * p[1] - ce;
        // A model row holds 7 floats: the 2D line's normal and offset, then the 3D plane's normal
        // and offset.
        auto writeLineRow = [&](float* model) {
            model[0] = l[0];
            model[1] = l[1];
            model[2] = l[2];
            for (int j = 0; j < 4; ++j) model[3 + j] = pl[j];
        };
        auto writeEdgeRow = [&](float* model) {
            model[0] = ge[0];
            model[1] = ge[1];
            model[2] = ce;
            for (int j = 0; j < 4; ++j) model[3 + j] = pl[j];
        };
        float* model = &matchedModel[7 * size_t(r)];
        float* image = &matchedImage[2 * size_t(r)];
        // Two floats are reserved per row, but only the first is written; computeWeights reads
        // them with the same stride.
        float* input = &weightInput[2 * size_t(r)];
        // Mode 4 reverses the roles: the projected model point is measured against the candidate's
        // edge line, so the image part of the row holds the projection instead of the candidate.
        if (mode == 4) {
            writeEdgeRow(model);
            image[0] = p[0];
            image[1] = p[1];
            residuals[size_t(r)] = rhoEdge;
            input[0] = std::fabs(rhoEdge);
            sumEdge += double(rhoEdge) * rhoEdge;
        } else {
            writeLineRow(model);
            image[0] = chosen[0];
            image[1] = chosen[1];
            residuals[size_t(r)] = bestRho;
            sumRho += double(bestRho) * bestRho;
            const float nx = l[0], ny = l[1];
            if (mode == 1) {
                // With a unit gradient this is the distance to the model line measured along the
                // gradient: a distance of 0.5 and a product of 0.5 give 1. A gradient parallel to
                // the line falls back to the plain distance.
                const float ng = std::fabs(nx * gx + ny * gy);
                input[0] = ng != 0.f ? std::fabs(bestRho / ng) : std::fabs(bestRho);
            } else if (mode == 2) {
                // Length of the displacement along the (unit) line normal.
                input[0] = std::fabs(nx * (chosen[0] - p[0]) + ny * (chosen[1] - p[1]));
            } else if (mode == 3) {
                // Length of the displacement along the candidate gradient.
                const float g2 = gx * gx + gy * gy;
                const float e = g2 > 0.f ? (gx * (chosen[0] - p[0]) + gy * (chosen[1] - p[1])) / g2 : 0.f;
                // Equals the offset's length along the gradient, whatever the gradient's scale:
                // gradient (2, 0) and offset (3, 4) give 1.5 * 2 = 3.
                input[0] = std::fabs(e) * std::sqrt(g2);
            } else {
                input[0] = std::fabs(bestRho);
            }
            if (mode == 5) {
                // Mode 5 adds the edge line row of mode 4. These rows are parked in separate
                // buffers, because the number of first rows is known only after the loop.
                writeEdgeRow(&secondModel[7 * size_t(r)]);
                secondImage[2 * size_t(r)] = p[0];
                secondImage[2 * size_t(r) + 1] = p[1];
                secondResidual[size_t(r)] = rhoEdge;
                secondInput[size_t(r)] = std::fabs(rhoEdge);
                sumEdge += double(rhoEdge) * rhoEdge;
            }
        }
        ++r;
    }
    const int32_t pointsUsed = r;
    if (mode == 5) {
        // Appends the parked rows behind the first ones, so row i and row pointsUsed + i belong to
        // the same point.
        for (int32_t i = 0; i < pointsUsed; ++i) {
            const size_t row = size_t(pointsUsed + i);
            for (int j = 0; j < 7; ++j) matchedModel[7 * row + size_t(j)] = secondModel[7 * size_t(i) + size_t(j)];
            matchedImage[2 * row] = secondImage[2 * size_t(i)];
            matchedImage[2 * row + 1] = secondImage[2 * size_t(i) + 1];
            residuals[row] = secondResidual[size_t(i)];
            weightInput[2 * row] = secondInput[size_t(i)];
        }
        rows = 2 * pointsUsed;
    } else {
        rows = pointsUsed;
    }
    if (residualsOut) *residualsOut = residuals.data();
    // Averages are taken over the points that produced rows, which can be none; this return avoids
    // a division by zero.
    if (pointsUsed == 0) return 0.f;
    if (mode == 4) return static_cast<float>(sumEdge / pointsUsed);
    if (mode == 5) return static_cast<float>((sumRho + sumEdge) / (2.0 * pointsUsed));
    return static_cast<float>(sumRho / pointsUsed);
}

// Residuals have one component here, so the weight function can write straight into weights, one
// value per row.
void CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane::computeWeights(IWeightFunction& weightFunction,
                                                                                  float** weightsOut) {
    // secondResidual serves as scratch space. That is possible because computeCost has already
    // copied its values into the residual rows; they are gone after this call.
    std::vector<float>& input = secondResidual;
    if (input.size() < size_t(rows)) input.resize(size_t(rows));
    // Packs the lengths together, dropping the unused second float of each row.
    for (int32_t i = 0; i < rows; ++i) input[size_t(i)] = weightInput[2 * size_t(i)];
    weightFunction.computeMagnitudeWeights(6, rows, input.data(), weights.data());
    if (weightsOut) *weightsOut = weights.data();
}

}  // namespace tracking
}  // namespace trelvo
