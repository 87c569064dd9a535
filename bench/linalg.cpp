// Small dense linear algebra: the SVDs and inverses of FMatrix next to Eigen's
// JacobiSVD and inverse on the same matrices.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/SVD>

#include <string>
#include <vector>

#include "Common/Math/Matrix.h"
#include "Common/Math/Ray.h"
#include "Common/Math/SVD.h"
#include "TrelvoVisionLib/VisionCpu.h"

using trelvo::math::FMatrix;
using trelvo::math::FMatrixSVD;
using trelvo::math::FSVD;

namespace {

// Times FMatrix decompositions, inverses and plane intersections beside Eigen versions working on
// the same input. Inputs come from fixed seeds and are prepared before each timed loop, so a pair
// of benchmarks differs only in the work inside the loop. Every loop passes part of its result to
// DoNotOptimize, which keeps the compiler from dropping the computation.
const bool g_pathsListed = [] {
    // Runs during static initialisation, so the entry exists before main starts the benchmarks.
    // The bool only gives the lambda something to initialise.
    benchmark::AddCustomContext("simd_paths", std::string("4x4 inverse ") +
                                                  (trelvo::vision::cpuHasAvx2() ? "AVX" : "SSE2") +
                                                  ", 3x3 inverse scalar double");
    return true;
}();

// The same n and seed give the same matrix, which is what makes the paired benchmarks comparable;
// change a seed in both or in neither.
FMatrix randomMatrix(uint32_t n, unsigned seed) {
    FMatrix m(n, n);
    unsigned x = seed;
    for (uint32_t i = 0; i < n * n; ++i) {
        // A linear congruential step that relies on unsigned wrap-around. The low bits of such a
        // generator repeat quickly, so the next line drops eight of them and maps 16 bits to [-1,
        // 1): 0 gives -1 and 32768 gives 0.
        x = x * 1664525u + 1013904223u;
        m.data[i] = float((x >> 8) & 0xFFFF) / 32768.0f - 1.0f;
    }
    // Diagonally weighted so that every matrix is well conditioned.
    for (uint32_t i = 0; i < n; ++i) m.data[i * n + i] += float(n);
    return m;
}

void BM_FSVD(benchmark::State& state) {
    const FMatrix a = randomMatrix(uint32_t(state.range(0)), 7);
    for (auto _ : state) {
        FSVD svd(a.data, int(a.rows), int(a.cols));
        benchmark::DoNotOptimize(svd.V[0]);
    }
}

void BM_FMatrixSVD(benchmark::State& state) {
    const FMatrix a = randomMatrix(uint32_t(state.range(0)), 7);
    for (auto _ : state) {
        FMatrixSVD svd(a);
        benchmark::DoNotOptimize(svd.V.data[0]);
    }
}

void BM_EigenJacobiSVD(benchmark::State& state) {
    // Converted outside the loop, so the cost of toEigen is not in the figure.
    const Eigen::MatrixXf a = randomMatrix(uint32_t(state.range(0)), 7).toEigen();
    for (auto _ : state) {
        Eigen::JacobiSVD<Eigen::MatrixXf> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
        benchmark::DoNotOptimize(svd.matrixV()(0, 0));
    }
}

// With the size known at compile time Eigen needs no heap storage for the matrices, which
// separates the decomposition's cost from the allocations of the dynamic version.
template <int N>
void BM_EigenJacobiSVDFixed(benchmark::State& state) {
    const Eigen::Matrix<float, N, N> a = randomMatrix(N, 7).toEigen();
    for (auto _ : state) {
        Eigen::JacobiSVD<Eigen::Matrix<float, N, N>> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
        benchmark::DoNotOptimize(svd.matrixV()(0, 0));
    }
}

// inverse() of shapes other than 3x3 and 4x4 is the SVD pseudo-inverse.
void BM_FMatrixInverse(benchmark::State& state) {
    const FMatrix a = randomMatrix(uint32_t(state.range(0)), 11);
    for (auto _ : state) {
        FMatrix inv = a.inverse();
        benchmark::DoNotOptimize(inv.data[0]);
    }
}

void BM_EigenInverse(benchmark::State& state) {
    const Eigen::MatrixXf a = randomMatrix(uint32_t(state.range(0)), 11).toEigen();
    for (auto _ : state) {
        // For a dynamic size Eigen inverts through an LU decomposition, not an SVD, so this is the
        // cheaper algorithm and not a like-for-like one.
        Eigen::MatrixXf inv = a.inverse();
        benchmark::DoNotOptimize(inv(0, 0));
    }
}

// The SVD-based pseudo-inverse in Eigen, the like-for-like comparison.
void BM_EigenPseudoInverse(benchmark::State& state) {
    const Eigen::MatrixXf a = randomMatrix(uint32_t(state.range(0)), 11).toEigen();
    for (auto _ : state) {
        Eigen::JacobiSVD<Eigen::MatrixXf> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
        Eigen::VectorXf s = svd.singularValues();
        // Turns the singular values into their reciprocals in place. Values up to 1e-9 become 0,
        // so a singular direction is left out instead of blowing up the result; 4 becomes 0.25.
        for (Eigen::Index i = 0; i < s.size(); ++i) s(i) = s(i) > 1e-9f ? 1.0f / s(i) : 0.0f;
        Eigen::MatrixXf inv = svd.matrixV() * s.asDiagonal() * svd.matrixU().transpose();
        benchmark::DoNotOptimize(inv(0, 0));
    }
}

void BM_FMatrixInverse4x4(benchmark::State& state) {
    const FMatrix a = randomMatrix(4, 13);
    for (auto _ : state) {
        FMatrix inv = a.inverse();
        benchmark::DoNotOptimize(inv.data[0]);
    }
}

void BM_FMatrixInvert4x4InPlace(benchmark::State& state) {
    const FMatrix a = randomMatrix(4, 13);
    FMatrix m(a);
    for (auto _ : state) {
        // Each pass inverts the previous result, so m alternates between the inverse and, up to
        // rounding, the original matrix. This keeps a copy out of the timed work.
        m.invert();
        benchmark::DoNotOptimize(m.data[0]);
    }
}

void BM_FMatrixInverse3x3(benchmark::State& state) {
    const FMatrix a = randomMatrix(3, 17);
    for (auto _ : state) {
        FMatrix inv = a.inverse();
        benchmark::DoNotOptimize(inv.data[0]);
    }
}

void BM_EigenInverse3x3(benchmark::State& state) {
    const Eigen::Matrix3f a = randomMatrix(3, 17).toEigen();
    for (auto _ : state) {
        Eigen::Matrix3f inv = a.inverse();
        benchmark::DoNotOptimize(inv(0, 0));
    }
}

void BM_EigenInverse4x4(benchmark::State& state) {
    const Eigen::Matrix4f a = randomMatrix(4, 13).toEigen();
    for (auto _ : state) {
        Eigen::Matrix4f inv = a.inverse();
        benchmark::DoNotOptimize(inv(0, 0));
    }
}

// Back-projection of 10k normalised points onto the plane z = 0.
const int kPoints = 10000;

std::vector<float> normalizedPoints() {
    std::vector<float> p(2 * kPoints);
    for (int i = 0; i < kPoints; ++i) {
        // Pairs are stored as x, y on a 100 x 100 grid, with x from -0.2 to 0.196 and y from -0.15
        // to 0.147. Point 257 is column 57 of row 2: (0.028, -0.144).
        p[2 * i] = float(i % 100) * 0.004f - 0.2f;
        p[2 * i + 1] = float(i / 100) * 0.003f - 0.15f;
    }
    return p;
}

// Row-major 3 x 4 pose: a rotation about x with cosine 0.8 and sine 0.6, and the translation in
// elements 3, 7 and 11. The left part must stay a true rotation, because its transpose is used as
// its inverse below.
const float kPose[12] = {1, 0, 0, -0.5f, 0, 0.8f, -0.6f, 1.2f, 0, 0.6f, 0.8f, -4.4f};

// Solves R * c + t = 0 for the centre c, which gives (0.5, 1.68, 4.24) for this pose.
Eigen::Vector3f poseCentre() {
    Eigen::Matrix3f r;
    r << kPose[0], kPose[1], kPose[2], kPose[4], kPose[5], kPose[6], kPose[8], kPose[9], kPose[10];
    return -(r.transpose() * Eigen::Vector3f(kPose[3], kPose[7], kPose[11]));
}

void BM_IntersectPlaneZ0_10k(benchmark::State& state) {
    const std::vector<float> pts = normalizedPoints();
    const Eigen::Vector3f c = poseCentre();
    std::vector<float> out(2 * kPoints);
    for (auto _ : state) {
        // One iteration covers all 10000 points, so the reported time is per batch and not per
        // point.
        for (int i = 0; i < kPoints; ++i) trelvo::math::intersectPlaneZ0(&pts[2 * i], kPose, c, &out[2 * i]);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_EigenPlaneZ0_10k(benchmark::State& state) {
    const std::vector<float> pts = normalizedPoints();
    const Eigen::Vector3f c = poseCentre();
    Eigen::Matrix3f r;
    r << kPose[0], kPose[1], kPose[2], kPose[4], kPose[5], kPose[6], kPose[8], kPose[9], kPose[10];
    const Eigen::Matrix3f rt = r.transpose();
    std::vector<float> out(2 * kPoints);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            const Eigen::Vector3f d = (rt * Eigen::Vector3f(pts[2 * i], pts[2 * i + 1], 1.0f)).normalized();
            // Picks s so that the z of c + s * d is 0. Before normalising, d.z is 0.8 - 0.6 * y,
            // about 0.71 to 0.89 on this grid, so the division never meets zero; a new pose or
            // grid has to keep that true.
            const float s = -c.z() / d.z();
            out[2 * i] = c.x() + s * d.x();
            out[2 * i + 1] = c.y() + s * d.y();
        }
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_IntersectPlaneZ0_10k);
BENCHMARK(BM_EigenPlaneZ0_10k);
BENCHMARK(BM_FSVD)->Arg(6)->Arg(9);
BENCHMARK(BM_FMatrixSVD)->Arg(6)->Arg(9);
BENCHMARK(BM_EigenJacobiSVD)->Arg(6)->Arg(9);
BENCHMARK_TEMPLATE(BM_EigenJacobiSVDFixed, 6);
BENCHMARK_TEMPLATE(BM_EigenJacobiSVDFixed, 9);
// Sizes 3 and 4 would leave the pseudo-inverse path of inverse(), so they have benchmarks of their
// own below.
BENCHMARK(BM_FMatrixInverse)->Arg(6)->Arg(9);
BENCHMARK(BM_EigenInverse)->Arg(6)->Arg(9);
BENCHMARK(BM_EigenPseudoInverse)->Arg(6)->Arg(9);
BENCHMARK(BM_FMatrixInverse4x4);
BENCHMARK(BM_EigenInverse4x4);
BENCHMARK(BM_FMatrixInvert4x4InPlace);
BENCHMARK(BM_FMatrixInverse3x3);
BENCHMARK(BM_EigenInverse3x3);
