#ifndef TRELVO_TRACKING_EDGEBASED_WEIGHTFUNCTIONS_H
#define TRELVO_TRACKING_EDGEBASED_WEIGHTFUNCTIONS_H

// Robust weights for iterative least squares: residuals in, one weight per
// residual out. The robust kinds take a scale from an order statistic of the
// residuals (by default the median absolute deviation from their median).

#include <cstdint>
#include <vector>

namespace trelvo {
namespace tracking {

class IWeightFunction {
public:
    // Rank of the scale statistic as a fraction of the median's rank.
    float medianCutOff = 1.0f;
    // Centre the residuals on their median before taking the scale.
    bool useMedianAbsoluteDeviation = true;
    // Upper bound on the cut-off; 0 for none.
    float maxCutOff = 0.0f;

    virtual ~IWeightFunction() = default;
    // A default-configured instance of the same kind, owned by the caller.
    virtual IWeightFunction* createNew() const = 0;
    // Writes count weights; the residual buffer may be overwritten with
    // absolute deviations.
    virtual void computeWeights(int32_t numParameters, int32_t count, float* residuals, float* weights) = 0;
    // Weights of residual magnitudes (distances, never negative). They are
    // deviations from zero already, so the scale is the selected magnitude
    // itself with no re-centring; the kind's constant applies as for the
    // median absolute deviation.
    virtual void computeMagnitudeWeights(int32_t numParameters, int32_t count, const float* magnitudes,
                                         float* weights) = 0;
};

// Tukey's biweight ("beaton_tukey"); the base of the Huber and Cauchy kinds.
class RobustWeightFunction : public IWeightFunction {
public:
    static constexpr float TUKEY_CONSTANT = 6.9461293f;  // 4.6851 x 1.4826

    IWeightFunction* createNew() const override { return new RobustWeightFunction(); }
    void computeWeights(int32_t numParameters, int32_t count, float* residuals, float* weights) override;
    void computeMagnitudeWeights(int32_t numParameters, int32_t count, const float* magnitudes,
                                 float* weights) override;
    // Weights of the deviations for the scale s.
    virtual void weightsFromScale(const float* deviations, int32_t count, float scale, int32_t numParameters,
                                  float* weights);

    // The cut-off for scale s and the kind's constant.
    float cutOff(float scale, int32_t count, int32_t numParameters, float constant) const;

private:
    std::vector<float> m_work;
};

class HuberWeightFunction : public RobustWeightFunction {
public:
    static constexpr float HUBER_CONSTANT = 1.994097f;  // 1.345 x 1.4826

    IWeightFunction* createNew() const override { return new HuberWeightFunction(); }
    void weightsFromScale(const float* deviations, int32_t count, float scale, int32_t numParameters,
                          float* weights) override;
};

class CauchyWeightFunction : public RobustWeightFunction {
public:
    static constexpr float CAUCHY_CONSTANT = 3.535853f;  // 2.3849 x 1.4826

    IWeightFunction* createNew() const override { return new CauchyWeightFunction(); }
    void weightsFromScale(const float* deviations, int32_t count, float scale, int32_t numParameters,
                          float* weights) override;
};

// Plain least squares ("no_weighting"): every weight 1.
class L2WeightFunction : public IWeightFunction {
public:
    IWeightFunction* createNew() const override { return new L2WeightFunction(); }
    void computeWeights(int32_t numParameters, int32_t count, float* residuals, float* weights) override;
    void computeMagnitudeWeights(int32_t numParameters, int32_t count, const float* magnitudes,
                                 float* weights) override;
};

}  // namespace tracking
}  // namespace trelvo

#endif
