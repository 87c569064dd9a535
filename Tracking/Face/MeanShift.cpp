/*
 * Turns a cloud of weighted 3D votes into cluster centres with a score for each. setData stores
 * the votes and fixes N; run then seeds, shifts, merges, perturbs and scores in that order,
 * working on the same centres, valid and scores members throughout. shiftOf is the step shared by
 * both convergence passes. The getters return pointers into these members, so the next run
 * overwrites what they point to.
 */
#include "Tracking/Face/MeanShift.h"

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace tracking {
namespace face {

namespace {

float squaredDistance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

float squaredLength(const float* v)
{
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

}  // namespace

// N starts at 0, so run does nothing and the getters return null until setData brings enough
// votes. Distances are compared squared, without square roots: a mergeDistance of 5 is stored as
// 25 and gives a perturbation of up to 2 * 25 = 50 per axis.
MeanShift::MeanShift(const MeanShiftParameters& p)
    : N(0),
      inverseBandwidthSquared(1.0f / (p.bandwidth * p.bandwidth)),
      K(p.clusterCount > 0 ? p.clusterCount : 0),
      mergeSquared(p.mergeDistance * p.mergeDistance),
      convergenceSquared(p.convergenceDistance * p.convergenceDistance),
      maxIterations(p.maxIterations),
      refineSquared(4.0f),
      perturbation(2.0f * p.mergeDistance * p.mergeDistance)
{
    valid.assign(static_cast<size_t>(K), 0);
    scores.assign(static_cast<size_t>(K), 0.0f);
}

MeanShift::~MeanShift() {}

void MeanShift::setData(const FaceTrackingMatrix<float>& v, const std::vector<float>& w)
{
    if (&v != &votes)
        votes = v;
    if (&w != &weights)
        weights = w;
    // N follows the votes alone; weights needs at least N entries, or the at() in shiftOf throws.
    N = votes.rows();
}

const FaceTrackingMatrix<float>* MeanShift::getCentres() const
{
    // Depends on the vote count, not on whether run has been called, so run must come between
    // setData and reading.
    return hasResult() ? &centres : nullptr;
}

const float* MeanShift::getScores() const
{
    return hasResult() ? scores.data() : nullptr;
}

const unsigned char* MeanShift::getValid() const
{
    return hasResult() ? valid.data() : nullptr;
}

void MeanShift::shiftOf(int k, float* shift) const
{
    const float* c = centres.row(static_cast<size_t>(k));
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    for (size_t j = 0; j < N; ++j) {
        const float* v = votes.row(j);
        // Gaussian kernel times vote weight: at a distance of one bandwidth the kernel is
        // exp(-0.5), about 0.61, at three bandwidths about 0.011.
        const float w = std::exp(-0.5f * squaredDistance(v, c) * inverseBandwidthSquared) * weights.at(j);
        sum[0] += w * v[0];
        sum[1] += w * v[1];
        sum[2] += w * v[2];
        total += w;
    }
    if (!(total > 0.0f)) {
        // No vote within reach of the kernel: the cluster stays where it is.
        shift[0] = shift[1] = shift[2] = 0.0f;
        return;
    }
    for (int i = 0; i < 3; ++i)
        shift[i] = sum[i] / total - c[i];
}

void MeanShift::run(const float* previousCentre, bool first)
{
    if (!hasResult())
        return;
    std::fill(valid.begin(), valid.end(), 0);
    std::fill(scores.begin(), scores.end(), 0.0f);

    // Seeding: every vote is drawn with probability K / N, pass after pass.
    centres.clear();
    const float p = static_cast<float>(K) / static_cast<float>(N);
    std::vector<unsigned char> available(N, 1);
    int chosen = 0;
    // Drawn votes are marked, so no vote seeds two clusters; with N at least 10 K enough remain
    // for the loop to end. For K = 10 and N = 200, p is 0.05 and a full pass picks about 10 votes.
    while (chosen < K) {
        for (size_t j = 0; j < N && chosen < K; ++j) {
            const double u = random();
            if (u <= p && available[j]) {
                centres.appendRow(votes.row(j), 3);
                available[j] = 0;
                ++chosen;
            }
        }
    }
    // Replaces one random seed, so the count stays K and the old centre competes with fresh ones.
    if (!first) {
        float* c0 = centres.row(0);
        c0[0] = previousCentre[0];
        c0[1] = previousCentre[1];
        c0[2] = previousCentre[2];
    }

    // Convergence.
    for (int k = 0; k < K; ++k) {
        float shift[3] = {1000.0f, 0.0f, 0.0f};
        float* c = centres.row(static_cast<size_t>(k));
        for (int step = 0; squaredLength(shift) > convergenceSquared && step < maxIterations; ++step) {
            shiftOf(k, shift);
            c[0] += shift[0];
            c[1] += shift[1];
            c[2] += shift[2];
        }
    }

    // Merging of modes closer than the merge distance.
    std::vector<unsigned char> open(static_cast<size_t>(K), 1);
    std::vector<float> distances(static_cast<size_t>(K));
    for (int k = 0; k < K; ++k) {
        if (!open[static_cast<size_t>(k)])
            continue;
        float* ck = centres.row(static_cast<size_t>(k));
        // Distances are taken before ck moves, so the averaging below does not change which
        // centres are absorbed. j = k is included: at distance 0 it averages the centre with
        // itself and closes it. Later partners weigh more: 0 merged with 2 and then with 4 gives
        // 1, then 2.5.
        for (int j = 0; j < K; ++j)
            distances[static_cast<size_t>(j)] = squaredDistance(ck, centres.row(static_cast<size_t>(j)));
        for (int j = 0; j < K; ++j) {
            if (distances[static_cast<size_t>(j)] < mergeSquared) {
                const float* cj = centres.row(static_cast<size_t>(j));
                for (int i = 0; i < 3; ++i)
                    ck[i] = (cj[i] + ck[i]) / 2.0f;
                open[static_cast<size_t>(j)] = 0;
            }
        }
        valid[static_cast<size_t>(k)] = 1;
    }

    // Refinement: perturb each valid mode and let it converge again.
    for (int k = 0; k < K; ++k) {
        if (!valid[static_cast<size_t>(k)])
            continue;
        float* c = centres.row(static_cast<size_t>(k));
        for (int i = 0; i < 3; ++i)
            c[i] += static_cast<float>(2.0 * random() - 1.0) * perturbation;
        float shift[3];
        int step = 0;
        do {
            shiftOf(k, shift);
            c[0] += shift[0];
            c[1] += shift[1];
            c[2] += shift[2];
            ++step;
        } while (!(squaredLength(shift) < refineSquared) && step < maxIterations);
    }

    // Assignment of every vote to its nearest valid cluster.
    for (size_t j = 0; j < N; ++j) {
        const float* v = votes.row(j);
        int best = 0;
        float bestDistance = 0.0f;
        for (int k = 0; k < K; ++k) {
            const float d = valid[static_cast<size_t>(k)]
                                ? 0.01f * squaredDistance(v, centres.row(static_cast<size_t>(k)))
                                : 999999.0f;
            if (k == 0 || d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        scores[static_cast<size_t>(best)] += 1.0f;
    }
    // Scores become unweighted shares of the votes: 30 of 200 votes give 0.15.
    for (int k = 0; k < K; ++k)
        scores[static_cast<size_t>(k)] /= static_cast<float>(N);
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo
