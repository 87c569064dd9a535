#ifndef TRELVO_TRACKING_EDGEBASED_POSEVARIATIONSAMPLER_H
#define TRELVO_TRACKING_EDGEBASED_POSEVARIATIONSAMPLER_H

// Pose variations around a starting pose for initialisation: six degrees of
// freedom (X, Y, Z in millimetres; XRotation, Compass, ZRotation in radians)
// generated in one of seven patterns and applied in one of three frames.

#include <cstdint>
#include <random>
#include <string>

namespace trelvo {
namespace tracking {

enum EVariationType : int32_t {
    EVT_UNIFORM = 0,
    EVT_RANDOM = 1,
    EVT_CENTRAL = 2,
    EVT_SPIRAL = 3,
    EVT_RANDOMGRID = 4,
    EVT_SPIRAL_RANDOM = 5,
    EVT_RANDOMGAUSS = 6,
};

enum EVariationCoS : int32_t { EVC_CAMERA = 0, EVC_WORLD = 1, EVC_YR_WORLD_REST_CAMERA = 2 };

// Case-insensitive; unknown names give "spiral" (reported unless empty).
EVariationType stringToVariationType(const std::string& name);
// Case-insensitive; unknown names give EVC_CAMERA (reported unless empty).
EVariationCoS stringToVariationCoS(const std::string& name);

class PoseVariationSampler {
public:
    static const int DOF = 6;

    explicit PoseVariationSampler(int32_t type = EVT_SPIRAL);

    void setStepSizes(const float* sizes);
    void setStepCounts(const int32_t* counts);
    void setMaxNumVariations(int32_t n) { maxVariations = n; }
    void setLimitActive(bool active) { limitActive = active; }
    int32_t getNumVariations() const { return produced; }
    void setType(int32_t newType) { type = newType; }
    int32_t getType() const { return type; }
    void setCoordinateSystem(int32_t cos) { coordinateSystem = cos; }
    int32_t getCoordinateSystem() const { return coordinateSystem; }

    void reset();
    bool next();
    const float* getVariation() const { return variation; }
    // out = the current variation applied to the model-to-camera pose
    // (row-major 16 floats).
    void applyVariation(const float* pose, float* out) const;

private:
    // a(k): 0, -1, 1, -2, 2, ...
    static int32_t outward(int32_t k) { return (k % 2) ? -(k + 1) / 2 : k / 2; }
    bool nextUniform();
    bool nextRandom(int kind);
    bool nextCentral();
    bool nextSpiral();
    bool widenSpiral();
    bool nextSpiralRandom();
    float gaussian(int dof);
    float uniform01() const;
    void applyCamera(const float* pose, const float* v, float* out) const;

    float variation[DOF] = {0, 0, 0, 0, 0, 0};
    float stepSizes[DOF] = {0, 0, 0, 0, 0, 0};
    float stepCounts[DOF] = {0, 0, 0, 0, 0, 0};
    int32_t spans[DOF] = {0, 0, 0, 0, 0, 0};
    float grid[DOF] = {0, 0, 0, 0, 0, 0};
    int32_t counters[DOF] = {0, 0, 0, 0, 0, 0};
    int32_t shellStart[DOF] = {0, 0, 0, 0, 0, 0};
    int32_t shellLimit[DOF] = {0, 0, 0, 0, 0, 0};
    int32_t nextToWiden = 5;
    int32_t maxVariations = 1000;
    int32_t produced = 0;
    bool limitActive = false;
    int32_t lastChanged = -1;
    int32_t type;
    int32_t coordinateSystem = EVC_CAMERA;
    float sigma[DOF] = {0, 0, 0, 0, 0, 0};
    float cachedNormal[DOF] = {0, 0, 0, 0, 0, 0};
    bool hasCachedNormal[DOF] = {false, false, false, false, false, false};
    std::mt19937 twister{5489u};
};

}  // namespace tracking
}  // namespace trelvo

#endif
