/*
 * Turns residuals into per-residual weights in two stages. The compute methods pick an order
 * statistic of the data as the scale, then hand the deviations to the virtual weightsFromScale,
 * where each kind applies its own curve around the cut-off from cutOff. The robust kinds therefore
 * share rank selection and centring and differ only in that last step. The selection runs on a
 * scratch buffer held by the instance, so one instance must not compute on two threads at once.
 */
#include "Tracking/EdgeBased/Snapping/WeightFunctions.h"

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

const float SCALE_EPSILON = 1.1920929e-7f;

// Zero-based rank into the sorted values; an even count gives the upper middle. With count 10 the
// rank is 5; a fraction of 0.5 makes it 2, and a fraction of 3 gives 15, clamped to 9. Needs count
// > 0.
int32_t selectionRank(int32_t count, float fraction, bool scaled) {
    int32_t k = count / 2;
    if (scaled) {
        k = int32_t(float(k) * fraction);
        k = std::min(k, count - 1);
        k = std::max(k, 0);
    }
    return k;
}

// nth_element reorders its range, so it works on a copy and the caller's values keep their pairing
// with the weights.
float kthSmallest(std::vector<float>& work, const float* values, int32_t count, int32_t k) {
    work.assign(values, values + count);
    std::nth_element(work.begin(), work.begin() + k, work.end());
    return work[size_t(k)];
}

// A vanishing cut-off gives 0 instead of a division by zero; the Tukey and Cauchy formulas then
// yield 1 for the deviations they are applied to.
float inverseSquare(float c) { return c < SCALE_EPSILON ? 0.0f : 1.0f / (c * c); }

}  // namespace

void RobustWeightFunction::computeWeights(int32_t numParameters, int32_t count, float* residuals, float* weights) {
    if (count <= 0) return;
    // Fewer residuals than parameters give no usable spread, so all count equally.
    if (count < numParameters) {
        std::fill(weights, weights + count, 1.0f);
        return;
    }
    const bool scaledRank = medianCutOff != 1.0f;
    // The centring pass uses the plain median; medianCutOff then applies only to the second
    // selection, on the deviations.
    int32_t k = selectionRank(count, medianCutOff, scaledRank && !useMedianAbsoluteDeviation);
    float s = kthSmallest(m_work, residuals, count, k);
    if (useMedianAbsoluteDeviation) {
        // Residuals 1, 2, 3, 4, 10 have median 3 and become 2, 1, 0, 1, 7, whose median 1 is the
        // scale.
        for (int32_t i = 0; i < count; ++i) residuals[i] = std::fabs(residuals[i] - s);
        k = selectionRank(count, medianCutOff, scaledRank);
        s = kthSmallest(m_work, residuals, count, k);
    }
    weightsFromScale(residuals, count, s, numParameters, weights);
}

void RobustWeightFunction::computeMagnitudeWeights(int32_t numParameters, int32_t count, const float* magnitudes,
                                                   float* weights) {
    if (count <= 0) return;
    if (count < numParameters) {
        std::fill(weights, weights + count, 1.0f);
        return;
    }
    const int32_t k = selectionRank(count, medianCutOff, medianCutOff != 1.0f);
    const float s = kthSmallest(m_work, magnitudes, count, k);
    weightsFromScale(magnitudes, count, s, numParameters, weights);
}

float RobustWeightFunction::cutOff(float scale, int32_t count, int32_t numParameters, float constant) const {
    float c = scale;
    // The small-sample factor shrinks towards 1 as residuals outnumber parameters: 105 residuals
    // and 5 parameters give 1 + 5/100 = 1.05. The strict comparison also keeps the divisor above
    // zero.
    if (useMedianAbsoluteDeviation && numParameters < count)
        c = scale * (1.0f + 5.0f / float(count - numParameters)) * constant;
    if (maxCutOff > 0.0f && c > maxCutOff) c = maxCutOff;
    return c;
}

void RobustWeightFunction::weightsFromScale(const float* d, int32_t count, float scale, int32_t numParameters,
                                            float* weights) {
    const float c = cutOff(scale, count, numParameters, TUKEY_CONSTANT);
    const float q = inverseSquare(c);
    for (int32_t i = 0; i < count; ++i) {
        if (d[i] <= c) {
            const float t = 1.0f - d[i] * d[i] * q;
            weights[i] = t * t;
        } else {
            weights[i] = 0.0f;
        }
    }
}

void HuberWeightFunction::weightsFromScale(const float* d, int32_t count, float scale, int32_t numParameters,
                                           float* weights) {
    const float c = cutOff(scale, count, numParameters, HUBER_CONSTANT);
    // Full weight up to the cut-off, then falling as c / d: a deviation of twice the cut-off gets
    // 0.5. The division is reached only for d above c.
    for (int32_t i = 0; i < count; ++i) weights[i] = d[i] <= c ? 1.0f : c / d[i];
}

void CauchyWeightFunction::weightsFromScale(const float* d, int32_t count, float scale, int32_t numParameters,
                                            float* weights) {
    const float c = cutOff(scale, count, numParameters, CAUCHY_CONSTANT);
    const float q = inverseSquare(c);
    for (int32_t i = 0; i < count; ++i) weights[i] = 1.0f / (1.0f + d[i] * d[i] * q);
}

void L2WeightFunction::computeWeights(int32_t, int32_t count, float*, float* weights) {
    if (count > 0) std::fill(weights, weights + count, 1.0f);
}

void L2WeightFunction::computeMagnitudeWeights(int32_t, int32_t count, const float*, float* weights) {
    if (count > 0) std::fill(weights, weights + count, 1.0f);
}

}  // namespace tracking
}  // namespace trelvo
