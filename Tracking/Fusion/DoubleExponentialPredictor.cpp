/*
 * Follows a stream of vectors with a smoothed level and a per-step trend, and extends that line
 * for predictions. update() picks its formula by how many values came since the last reset(): the
 * first sets the level, the second the trend, later ones blend. predict() only reads this state,
 * so it can be called repeatedly between updates.
 */
#include "Tracking/Fusion/DoubleExponentialPredictor.h"

#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

// Scales v to unit length; a zero-length (or non-finite) vector is kept.
void normaliseInPlace(float* v, int n)
{
    float squared = 0.0f;
    for (int i = 0; i < n; ++i)
        squared += v[i] * v[i];
    const float length = std::sqrt(squared);
    // The negated test also catches NaN, for which length > 0.0f is false.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    const float s = 1.0f / length;
    for (int i = 0; i < n; ++i)
        v[i] *= s;
}

}  // namespace

DoubleExponentialPredictor::DoubleExponentialPredictor(int dimension, float alpha, float beta, bool normalise)
    : MotionPredictorBase(dimension),
      alpha(alpha),
      beta(beta),
      normalise(normalise),
      count(0),
      level(new float[this->dimension > 0 ? this->dimension : 1]()),
      trend(new float[this->dimension > 0 ? this->dimension : 1]()),
      previousLevel(new float[this->dimension > 0 ? this->dimension : 1]())
{
}

DoubleExponentialPredictor::~DoubleExponentialPredictor()
{
    delete[] level;
    delete[] trend;
    delete[] previousLevel;
}

void DoubleExponentialPredictor::reset()
{
    // Level and trend stay until the next update() overwrites both in its count == 0 branch.
    count = 0;
}

void DoubleExponentialPredictor::update(const float* v)
{
    if (!v)
        return;
    for (int i = 0; i < dimension; ++i) {
        if (count == 0) {
            level[i] = v[i];
            trend[i] = 0.0f;
        } else if (count == 1) {
            trend[i] = v[i] - level[i];
            level[i] = v[i];
        } else {
            // With alpha and beta 0.5, no normalising and inputs 10, 12, 16, the level goes 10,
            // 12, 15 and the trend 0, 2, 2.5; predict(2) then gives 20.
            previousLevel[i] = level[i];
            level[i] = (trend[i] + level[i]) * (1.0f - alpha) + v[i] * alpha;
            trend[i] = (level[i] - previousLevel[i]) * beta + (1.0f - beta) * trend[i];
        }
    }
    if (normalise)
        normaliseInPlace(level, dimension);
    ++count;
}

void DoubleExponentialPredictor::predict(int k, float* out) const
{
    if (!out)
        return;
    const float steps = static_cast<float>(k);
    for (int i = 0; i < dimension; ++i)
        out[i] = steps * trend[i] + level[i];
    if (normalise)
        normaliseInPlace(out, dimension);
}

}  // namespace tracking
}  // namespace trelvo
