#ifndef TRELVO_TRACKING_MOTIONPREDICTORBASE_H
#define TRELVO_TRACKING_MOTIONPREDICTORBASE_H

namespace trelvo {
namespace tracking {

// Smooths a stream of fixed-dimension float vectors and predicts ahead.
class MotionPredictorBase {
public:
    explicit MotionPredictorBase(int dimension) : dimension(dimension < 0 ? 0 : dimension) {}
    virtual ~MotionPredictorBase() {}

    virtual void reset() = 0;
    // values: getDimension() floats.
    virtual void update(const float* values) = 0;
    // out: getDimension() floats, the prediction k steps ahead.
    virtual void predict(int k, float* out) const = 0;

    int getDimension() const { return dimension; }

protected:
    const int dimension;

private:
    MotionPredictorBase(const MotionPredictorBase&) = delete;
    MotionPredictorBase& operator=(const MotionPredictorBase&) = delete;
};

}  // namespace tracking
}  // namespace trelvo

#endif
