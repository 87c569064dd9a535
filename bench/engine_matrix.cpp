// CMatrix4 multiply, inverse and point transform, next to Eigen's Matrix4f
// doing the same work on the same data.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <vector>

#include "engine/core/CMatrix4.h"

using vela::core::CMatrix4;
using vela::core::vector3df;

namespace {

// Size of the matrix set. The benchmarks walk it in a circle, so the operands change between
// iterations.
const int kCount = 256;

// Well-conditioned affine matrices from a fixed seed.
std::vector<CMatrix4> makeMatrices() {
  std::vector<CMatrix4> out;
  unsigned s = 12345;
  // Linear congruential generator that relies on unsigned wrap-around. Bits 8 to 23 are scaled to
  // the range 0 to 1, both ends included; the first draw from this seed is 56342 / 65535, about
  // 0.86.
  auto next = [&s]() {
    s = s * 1103515245u + 12345u;
    return static_cast<float>((s >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int i = 0; i < kCount; ++i) {
    CMatrix4 m;
    m.setRotationDegrees(vector3df(next() * 360, next() * 360, next() * 360));
    CMatrix4 sc;
    // Scales lie between 0.5 and 1.5, so the determinant is at least 0.125 and the inverse
    // benchmarks never meet a singular matrix.
    sc.setScale(vector3df(0.5f + next(), 0.5f + next(), 0.5f + next()));
    m = m * sc;
    // Set after the product, so the scale does not affect the offsets, which stay between 0 and
    // 10.
    m.setTranslation(vector3df(next() * 10, next() * 10, next() * 10));
    out.push_back(m);
  }
  return out;
}

std::vector<Eigen::Matrix4f> toEigen(const std::vector<CMatrix4>& in) {
  std::vector<Eigen::Matrix4f> out;
  // The Map merely views the 16 floats, and push_back makes the copy. The callers pass a temporary
  // vector, so the result must not refer to it.
  for (const CMatrix4& m : in) out.push_back(Eigen::Map<const Eigen::Matrix4f>(m.pointer()));  // column-major
  return out;
}

void BM_Vela_Multiply(benchmark::State& state) {
  const std::vector<CMatrix4> m = makeMatrices();
  CMatrix4 acc;
  int i = 0;
  for (auto _ : state) {
    // Neighbours are paired, and the last matrix, 255, is multiplied by matrix 0.
    acc = m[i] * m[(i + 1) % kCount];
    benchmark::DoNotOptimize(acc);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Vela_Multiply);

void BM_Eigen_Multiply(benchmark::State& state) {
  const std::vector<Eigen::Matrix4f> m = toEigen(makeMatrices());
  Eigen::Matrix4f acc;
  int i = 0;
  for (auto _ : state) {
    // noalias writes the product straight into acc without a temporary, which is valid because acc
    // is not one of the operands.
    acc.noalias() = m[i] * m[(i + 1) % kCount];
    benchmark::DoNotOptimize(acc);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Eigen_Multiply);

void BM_Vela_Inverse(benchmark::State& state) {
  const std::vector<CMatrix4> m = makeMatrices();
  CMatrix4 inv;
  int i = 0;
  for (auto _ : state) {
    // The success flag is consumed along with the result, so the compiler cannot discard the work
    // behind either.
    bool ok = m[i].getInverse(inv);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(inv);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Vela_Inverse);

void BM_Eigen_Inverse(benchmark::State& state) {
  const std::vector<Eigen::Matrix4f> m = toEigen(makeMatrices());
  Eigen::Matrix4f inv;
  int i = 0;
  for (auto _ : state) {
    // Eigen's inverse does no singularity check here, whereas getInverse also returns a success
    // flag.
    inv = m[i].inverse();
    benchmark::DoNotOptimize(inv);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Eigen_Inverse);

void BM_Vela_TransformVect(benchmark::State& state) {
  const std::vector<CMatrix4> m = makeMatrices();
  std::vector<vector3df> pts(1024);
  for (size_t k = 0; k < pts.size(); ++k) pts[k] = vector3df(k * 0.5f, k * 0.25f, -1.0f * k);
  int i = 0;
  for (auto _ : state) {
    const CMatrix4& t = m[i];
    // Points are overwritten, so an iteration starts from the previous one's results. The Eigen
    // version chains in the same way.
    for (vector3df& p : pts) t.transformVect(p);
    benchmark::DoNotOptimize(pts.data());
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_Vela_TransformVect);

void BM_Eigen_TransformVect(benchmark::State& state) {
  const std::vector<Eigen::Matrix4f> m = toEigen(makeMatrices());
  std::vector<Eigen::Vector3f> pts(1024);
  for (size_t k = 0; k < pts.size(); ++k) pts[k] = Eigen::Vector3f(k * 0.5f, k * 0.25f, -1.0f * k);
  int i = 0;
  for (auto _ : state) {
    const Eigen::Matrix4f& t = m[i];
    // Applies the upper 3 x 4 part with no division by w. Eigen evaluates the product into a
    // temporary first, so p can stand on both sides.
    for (Eigen::Vector3f& p : pts) p = t.topLeftCorner<3, 3>() * p + t.topRightCorner<3, 1>();
    benchmark::DoNotOptimize(pts.data());
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_Eigen_TransformVect);

}  // namespace
