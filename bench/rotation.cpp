/*
 * Times the conversions of a Rotation to and from Euler angles, quaternions, axis-angle vectors
 * and 4 x 4 matrices, and the interpolation and angle between two rotations. Benchmarks that set a
 * rotation feed one constant input to a reused object. Those that read quaternions, angles or axes
 * walk a table built before the timed loop, since their work can depend on the orientation.
 * Results pass through DoNotOptimize, so the compiler cannot drop the calls.
 */
#include <trelvo/Rotation.h>

#include <benchmark/benchmark.h>

#include <vector>

using trelvo::Rotation;
using trelvo::Vector3d;
using trelvo::Vector4d;

namespace {

// A spread of orientations, including the half turns that take the
// non-trace branches of the matrix-to-quaternion conversion.
std::vector<Rotation> sampleRotations() {
    std::vector<Rotation> out;
    for (int i = 0; i < 64; ++i) {
        const float a = 0.1f * i, b = -0.07f * i, c = 0.05f * i + 0.3f;
        out.push_back(Rotation(a, b, c));
    }
    // The diagonal sums to -1, the lowest trace a rotation can have, as does that of halfX.
    const float halfZ[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    const float halfX[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    out.push_back(Rotation(halfZ));
    out.push_back(Rotation(halfX));
    return out;
}

void BM_EulerToMatrix(benchmark::State& state) {
    const Vector3d angles(0.3f, -0.2f, 1.1f);
    Rotation r;
    for (auto _ : state) {
        r.setFromEulerAngleRadians(angles);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_EulerToMatrix);

void BM_MatrixToEuler(benchmark::State& state) {
    const std::vector<Rotation> rs = sampleRotations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rs[i++ % rs.size()].getEulerAngleRadians());
    }
}
BENCHMARK(BM_MatrixToEuler);

void BM_QuaternionToMatrix(benchmark::State& state) {
    // The vector (1, 2, 3, 4) divided by the square root of 30, so it has unit length.
    const Vector4d q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    Rotation r;
    for (auto _ : state) {
        r.setFromQuaternion(q);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_QuaternionToMatrix);

void BM_MatrixToQuaternion(benchmark::State& state) {
    const std::vector<Rotation> rs = sampleRotations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rs[i++ % rs.size()].getQuaternion());
    }
}
BENCHMARK(BM_MatrixToQuaternion);

void BM_AxisAngleToMatrix(benchmark::State& state) {
    // The first three numbers have length 1, as 0.36 + 0.64 = 1.
    const Vector4d aa(0.0f, 0.6f, 0.8f, 0.75f);
    Rotation r;
    for (auto _ : state) {
        r.setFromAxisAngle(aa);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AxisAngleToMatrix);

void BM_MatrixToAxisAngle(benchmark::State& state) {
    const std::vector<Rotation> rs = sampleRotations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rs[i++ % rs.size()].getAxisAngle());
    }
}
BENCHMARK(BM_MatrixToAxisAngle);

void BM_MatrixToModelview(benchmark::State& state) {
    const Rotation r(0.3f, -0.2f, 1.1f);
    float m16[16];
    Rotation back;
    for (auto _ : state) {
        // One iteration is a round trip, so the time covers two conversions.
        r.getRotationMatrix4x4(m16);
        back.setFromModelviewMatrix(m16);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_MatrixToModelview);

void BM_Interpolate(benchmark::State& state) {
    const Rotation a(0.1f, 0.2f, 0.3f), b(-0.5f, 0.4f, 2.0f);
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.interpolateRotation(b, t));
        // Sweeps t in steps of 0.01 and starts over once it reaches 1.
        t = t < 1.0f ? t + 0.01f : 0.0f;
    }
}
BENCHMARK(BM_Interpolate);

void BM_AngleToRotation(benchmark::State& state) {
    const std::vector<Rotation> rs = sampleRotations();
    size_t i = 0;
    for (auto _ : state) {
        const Rotation& a = rs[i % rs.size()];
        // Pairs each entry with its neighbour; the last of the 66, index 65, is paired with entry
        // 0.
        const Rotation& b = rs[(i + 1) % rs.size()];
        benchmark::DoNotOptimize(a.getAngleToRotation(b));
        ++i;
    }
}
BENCHMARK(BM_AngleToRotation);

}  // namespace
