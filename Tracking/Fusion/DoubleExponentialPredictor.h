#ifndef TRELVO_TRACKING_DOUBLEEXPONENTIALPREDICTOR_H
#define TRELVO_TRACKING_DOUBLEEXPONENTIALPREDICTOR_H

#include "Tracking/Fusion/MotionPredictorBase.h"

namespace trelvo {
namespace tracking {

// Holt's linear trend smoothing: a level and a trend per component.
// alpha weighs a new value against the level, beta a new level change
// against the trend. With normalise the level and every prediction are
// scaled to unit length (for quaternions); a zero-length vector is left as
// it is.
class DoubleExponentialPredictor : public MotionPredictorBase {
public:
    DoubleExponentialPredictor(int dimension, float alpha, float beta, bool normalise);
    ~DoubleExponentialPredictor() override;

    // The next value starts the smoothing afresh; the level stays readable.
    void reset() override;
    void update(const float* values) override;
    // k = 0 gives the current level.
    void predict(int k, float* out) const override;

    // getDimension() floats: zeros until the first update.
    const float* getLevel() const { return level; }
    const float* getTrend() const { return trend; }
    int getCount() const { return count; }
    float getAlpha() const { return alpha; }
    float getBeta() const { return beta; }
    bool isNormalising() const { return normalise; }

private:
    float alpha;
    float beta;
    bool normalise;
    int count;
    float* level;
    float* trend;
    float* previousLevel;
};

}  // namespace tracking
}  // namespace trelvo

#endif
