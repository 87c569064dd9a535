/*
 * Generates a sequence of six-value pose offsets and applies the current one to a pose. After
 * setting step sizes and counts, the caller runs reset, then alternates next, which writes
 * variation by the chosen scheme, with applyVariation, which only reads it. The grid schemes count
 * like an odometer over the six degrees of freedom; the random ones draw fresh values and stop at
 * maxVariations. Offsets are in steps times step size, with translation at indices 0 to 2 and
 * rotation at 3 to 5, and the coordinate system decides which axes they refer to.
 */
#include "Tracking/EdgeBased/Pose/PoseVariationSampler.h"

#include <cmath>
#include <cstring>

#include "Common/Math/RandomUtils.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"

namespace trelvo {
namespace tracking {

namespace {

// Order in which the uniform grid turns its indices, fastest first; 4 comes before 3.
const int UNIFORM_ORDER[6] = {0, 1, 2, 4, 3, 5};

void normalize3(float* v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.f)
        for (int i = 0; i < 3; ++i) v[i] /= l;
}

// out = exp(t, r) * pose.
void leftApply(const float* t, const float* r, const float* pose, float* out) {
    // out must not overlap pose, because multiplyPoses still reads its inputs while writing.
    // Callers that update in place go through a temporary.
    float m[16];
    PoseUpdate(t[0], t[1], t[2], r[0], r[1], r[2]).toMatrix(m);
    multiplyPoses(m, pose, out);
}

}  // namespace

EVariationType stringToVariationType(const std::string& name) {
    // The position in this table is cast to the enum, so its order has to match the enum values.
    static const char* const names[] = {"uniform", "random", "central", "spiral", "randomgrid", "spiral_random",
                                        "randomgauss"};
    const std::string lower = common::toLower(name);
    for (int i = 0; i < 7; ++i)
        if (lower == names[i]) return static_cast<EVariationType>(i);
    // An empty name picks the spiral without a message; only a non-empty unknown name is logged.
    if (!name.empty()) logError("Unknown variation type string %s. Use 'spiral' pose variation. ", name.c_str());
    return EVT_SPIRAL;
}

EVariationCoS stringToVariationCoS(const std::string& name) {
    const std::string lower = common::toLower(name);
    if (lower == "camera") return EVC_CAMERA;
    if (lower == "world") return EVC_WORLD;
    if (lower == "yr_world_rest_camera") return EVC_YR_WORLD_REST_CAMERA;
    if (!name.empty()) logError("Variation CoS '%s' unknown. Default to EVC_CAMERA.\n", name.c_str());
    return EVC_CAMERA;
}

PoseVariationSampler::PoseVariationSampler(int32_t variationType) : type(variationType) {}

void PoseVariationSampler::setStepSizes(const float* sizes) { std::memcpy(stepSizes, sizes, sizeof(stepSizes)); }

void PoseVariationSampler::setStepCounts(const int32_t* counts) {
    for (int d = 0; d < DOF; ++d) {
        stepCounts[d] = float(counts[d]);
        // Number of steps on both sides together: a count of 6 gives a span of 12, so counters run
        // over 13 values from 0 to 12.
        spans[d] = 2 * static_cast<int32_t>(std::floor(stepCounts[d] + 0.5f));
    }
}

float PoseVariationSampler::uniform01() const { return float(sharedRandom()) / float(SHARED_RANDOM_MAX); }

// Must run after a change of step sizes or counts, since the grid start, shell limits and sigmas
// are derived from them here. The random generators are not reseeded.
void PoseVariationSampler::reset() {
    produced = 0;
    lastChanged = -1;
    for (int d = 0; d < DOF; ++d) {
        variation[d] = 0.f;
        counters[d] = 0;
        shellStart[d] = 0;
        // The first spiral shell covers counters 0 to 2 of each degree of freedom that varies.
        shellLimit[d] = spans[d] > 0 ? 2 : 0;
        grid[d] = -stepCounts[d];
        // The full range equals three deviations; Gaussian draws beyond it are not cut off.
        sigma[d] = stepCounts[d] * stepSizes[d] / 3.f;
        hasCachedNormal[d] = false;
    }
    // One step before the first corner: the first call yields it.
    grid[0] = -stepCounts[0] - 1.f;
    nextToWiden = 5;
    for (int d = DOF - 1; d >= 0; --d)
        if (spans[d] > 0) {
            // The fastest varying counter starts one short, so the first call lands on counter 0
            // everywhere. If no count is set, no counter is moved back, and the central and spiral
            // schemes end at once.
            counters[d] = -1;
            break;
        }
}

bool PoseVariationSampler::next() {
    if (limitActive && produced >= maxVariations) return false;
    switch (type) {
    case EVT_UNIFORM: return nextUniform();
    case EVT_RANDOM: return nextRandom(0);
    case EVT_RANDOMGRID: return nextRandom(1);
    case EVT_RANDOMGAUSS: return nextRandom(2);
    case EVT_CENTRAL: return nextCentral();
    case EVT_SPIRAL_RANDOM: return nextSpiralRandom();
    default: return nextSpiral();
    }
}

// Advances the first index in UNIFORM_ORDER that still has room and sends the faster ones back to
// their lower end. Counts of 1 for indices 0 and 1 alone give nine poses, from (-1, -1) through
// (0, -1) and (1, -1) to (1, 1).
bool PoseVariationSampler::nextUniform() {
    for (int i = 0; i < DOF; ++i) {
        const int d = UNIFORM_ORDER[i];
        if (grid[d] < stepCounts[d]) {
            grid[d] += 1.f;
            for (int j = 0; j < i; ++j) grid[UNIFORM_ORDER[j]] = -stepCounts[UNIFORM_ORDER[j]];
            for (int k = 0; k < DOF; ++k) variation[k] = grid[k] * stepSizes[k];
            lastChanged = d;
            ++produced;
            return true;
        }
    }
    return false;
}

// Polar method: each accepted pair of uniform numbers yields two normal values, and the second is
// kept for the next call with the same d.
float PoseVariationSampler::gaussian(int d) {
    if (hasCachedNormal[d]) {
        hasCachedNormal[d] = false;
        return cachedNormal[d];
    }
    double x1, x2, s;
    do {
        x1 = 2.0 * (double(twister()) / 4294967297.0) - 1.0;
        x2 = 2.0 * (double(twister()) / 4294967297.0) - 1.0;
        // Pairs outside the unit circle would distort the distribution, and s = 0 would break the
        // logarithm and the division.
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    cachedNormal[d] = float(x2 * f);
    hasCachedNormal[d] = true;
    return float(x1 * f);
}

bool PoseVariationSampler::nextRandom(int kind) {
    if (produced >= maxVariations) return false;
    for (int d = 0; d < DOF; ++d) {
        const float R = stepCounts[d];
        // A degree of freedom without steps keeps the 0 that reset gave it.
        if (R == 0.f) continue;
        if (kind == 2) {
            variation[d] = sigma[d] * gaussian(d);
        } else {
            // For kind 0 the draw is spread evenly over -R to R: u = 0.75 with R = 6 gives 9 - 6 =
            // 3 steps.
            const float u = uniform01();
            variation[d] = kind == 0 ? stepSizes[d] * (u * 2.f * R - R) : stepSizes[d] * std::ceil(u * (2.f * R + 1.f) - R);
        }
    }
    ++produced;
    return true;
}

// Index 5 turns fastest. A counter past its span returns to 0 and carries to the next lower index;
// when index 0 overflows as well, the sequence is over.
bool PoseVariationSampler::nextCentral() {
    ++produced;
    for (int d = DOF - 1; d >= 0; --d) {
        ++counters[d];
        if (counters[d] > spans[d]) {
            counters[d] = 0;
            variation[d] = 0.f;
            continue;
        }
        variation[d] = stepSizes[d] * float(outward(counters[d]));
        lastChanged = d;
        return true;
    }
    return false;
}

// Opens the next shell by giving one degree of freedom two more counter values, taking turns from
// index 5 downwards. That index is limited to its two new values while the others restart from 0,
// so no earlier combination comes up again. Two indices with span 4 yield 9 poses, then 2 * 3 = 6,
// then 2 * 5 = 10, which makes all 25.
bool PoseVariationSampler::widenSpiral() {
    int d = nextToWiden;
    for (int looked = 0; looked < DOF; ++looked) {
        if (shellLimit[d] < spans[d]) {
            shellLimit[d] += 2;
            shellStart[d] = shellLimit[d] - 1;
            nextToWiden = d > 0 ? d - 1 : DOF - 1;
            for (int o = 0; o < DOF; ++o) {
                if (o == d) continue;
                counters[o] = 0;
                shellStart[o] = 0;
                variation[o] = 0.f;
            }
            counters[d] = shellStart[d];
            variation[d] = stepSizes[d] * float(outward(counters[d]));
            lastChanged = d;
            return true;
        }
        d = d > 0 ? d - 1 : DOF - 1;
    }
    return false;
}

bool PoseVariationSampler::nextSpiral() {
    ++produced;
    for (int d = DOF - 1; d >= 0; --d) {
        ++counters[d];
        if (counters[d] > shellLimit[d]) {
            // Wraps to the shell's start, not to 0, so that the index widened last stays on its
            // new values.
            counters[d] = shellStart[d];
            variation[d] = stepSizes[d] * float(outward(counters[d]));
            continue;
        }
        variation[d] = stepSizes[d] * float(outward(counters[d]));
        lastChanged = d;
        return true;
    }
    return widenSpiral();
}

bool PoseVariationSampler::nextSpiralRandom() {
    // The parity of produced picks the scheme, so the first pose after reset comes from the
    // spiral.
    if (produced % 2 == 0) return nextSpiral();
    if (produced >= maxVariations) return false;
    for (int d = 0; d < DOF; ++d) {
        const float R = stepCounts[d];
        if (R == 0.f) continue;
        const float h = R / 2.f;
        const float c = uniform01() * R - h;
        // Pushes the draw away from the centre into the outer half of the range. With R = 6 and u
        // = 0.25, h is 3, c is -1.5 and the result is -4.5 steps.
        variation[d] = stepSizes[d] * (c < 0.f ? c - h : c + h);
    }
    ++produced;
    return true;
}

void PoseVariationSampler::applyCamera(const float* pose, const float* v, float* out) const {
    // The third column of the pose is the model's z axis seen from the camera; the local frame is
    // built around it.
    float a[3] = {pose[2], pose[6], pose[10]};
    // With this axis along the viewing direction b would be the zero vector and define no frame,
    // so the pose is passed on unvaried.
    if (a[0] == 0.f && a[1] == 0.f) {
        std::memcpy(out, pose, 16 * sizeof(float));
        return;
    }
    normalize3(a);
    float b[3] = {-a[1], a[0], 0.f};
    // c is a x b. For a = (0, -1, 0), b is (1, 0, 0) and c is (0, 0, 1), so v[0] shifts along
    // camera x, v[1] along -y and v[2] along z.
    float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float T[3] = {v[0] * b[0] + v[1] * a[0] + v[2] * c[0], v[0] * b[1] + v[1] * a[1] + v[2] * c[1],
                        v[0] * b[2] + v[1] * a[2] + v[2] * c[2]};
    const float r[3] = {v[4] * a[0], v[4] * a[1], v[4] * a[2]};
    // The shift and the turn about a go first, then the turns about b and c. Rotations do not
    // commute, so another order gives other poses.
    leftApply(T, r, pose, out);
    const float zero[3] = {0.f, 0.f, 0.f};
    float tmp[16];
    if (v[3] != 0.f) {
        normalize3(b);
        const float rx[3] = {v[3] * b[0], v[3] * b[1], v[3] * b[2]};
        leftApply(zero, rx, out, tmp);
        std::memcpy(out, tmp, sizeof(tmp));
    }
    if (v[5] != 0.f) {
        normalize3(c);
        const float rz[3] = {v[5] * c[0], v[5] * c[1], v[5] * c[2]};
        leftApply(zero, rz, out, tmp);
        std::memcpy(out, tmp, sizeof(tmp));
    }
}

void PoseVariationSampler::applyVariation(const float* pose, float* out) const {
    const float* v = variation;
    const bool zero = v[0] == 0.f && v[1] == 0.f && v[2] == 0.f && v[3] == 0.f && v[4] == 0.f && v[5] == 0.f;
    if (zero) {
        std::memcpy(out, pose, 16 * sizeof(float));
        return;
    }
    if (coordinateSystem == EVC_WORLD) {
        float M[16], changed[16];
        // Working on the inverse pose applies the offset in model coordinates; inverting again
        // restores the model-to-camera direction.
        invertRigidPose(pose, M);
        // Maps the offset's axes to the model's: its y becomes model z and its z becomes model -y.
        // The rotation below uses the same mapping.
        const float t[3] = {v[0], -v[2], v[1]};
        const float r[3] = {v[3], -v[5], v[4]};
        leftApply(t, r, M, changed);
        invertRigidPose(changed, out);
        return;
    }
    if (coordinateSystem == EVC_YR_WORLD_REST_CAMERA) {
        float q[16];
        if (v[4] != 0.f) {
            float inverse[16], turned[16];
            invertRigidPose(pose, inverse);
            const float t[3] = {0.f, 0.f, 0.f};
            // Turning about the model's own z axis leaves that axis and the model origin in place
            // for the camera, so applyCamera then builds the same frame as for the original pose.
            const float r[3] = {0.f, 0.f, v[4]};
            leftApply(t, r, inverse, turned);
            invertRigidPose(turned, q);
        } else {
            std::memcpy(q, pose, sizeof(q));
        }
        // Index 4 is cleared because its turn is already contained in q and would otherwise be
        // applied twice.
        const float rest[6] = {v[0], v[1], v[2], v[3], 0.f, v[5]};
        applyCamera(q, rest, out);
        return;
    }
    applyCamera(pose, v, out);
}

}  // namespace tracking
}  // namespace trelvo
