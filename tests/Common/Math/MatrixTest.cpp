/*
 * Tests the matrix, vector, SVD and pose code by comparing results with hand-worked numbers, with
 * Eigen, or with a plain scalar version. Small builders turn literal lists or a seeded generator
 * into row-major matrices, and the checking helpers read the same raw data back. The SVD tests
 * rebuild U, s and V into a matrix and compare it with the input, so they don't depend on the
 * signs chosen for the singular vectors. The inverse tests cover both the closed forms and the
 * pseudo-inverse that replaces them near a zero determinant. One piece of state is shared between
 * tests, the CPU extension switch, and the test that changes it turns it back on at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <Eigen/Dense>

#include "Common/Math/Matrix.h"
#include "Common/Camera/PoseMatrix.h"
#include "Common/Math/SVD.h"
#include "TrelvoVisionLib/VisionCpu.h"

using trelvo::math::FMatrix;
using trelvo::math::FMatrixSVD;
using trelvo::math::FSVD;
using FloatVector = trelvo::math::Vector<float>;

namespace {

// The list is read row by row and must hold at least rows * cols values, since only its pointer is
// handed on.
FMatrix make(uint32_t rows, uint32_t cols, const std::vector<float>& values) {
    FMatrix m(rows, cols);
    m.setFromArray(values.data());
    return m;
}

std::vector<float> elements(const FMatrix& m) { return std::vector<float>(m.data, m.data + m.rows * m.cols); }

// A failed ASSERT leaves only this helper, not the calling test. The size checks come first
// because the loop indexes both the matrix and want by rows * cols.
void expectNear(const FMatrix& m, uint32_t rows, uint32_t cols, const std::vector<float>& want, float tol) {
    ASSERT_EQ(m.rows, rows);
    ASSERT_EQ(m.cols, cols);
    for (uint32_t i = 0; i < rows * cols; ++i) EXPECT_NEAR(m.data[i], want[i], tol) << "element " << i;
}

// U diag(s) transpose(V) over the first min(m, n) values.
FMatrix reconstruct(const float* u, const float* s, const float* v, int m, int n) {
    // U is stored thin, m x k, while V is the full n x n, hence the different strides k and n
    // below. For a 2 x 5 input k is 2, so a third singular value and the last three columns of V
    // take no part.
    const int k = std::min(m, n);
    FMatrix a(static_cast<uint32_t>(m), static_cast<uint32_t>(n));
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double sum = 0;
            for (int l = 0; l < k; ++l) sum += double(u[i * k + l]) * s[l] * v[j * n + l];
            a.data[i * n + j] = float(sum);
        }
    return a;
}

// Both matrices must have the same shape: the count comes from a alone.
float maxAbsDiff(const FMatrix& a, const FMatrix& b) {
    float d = 0;
    for (uint32_t i = 0; i < a.rows * a.cols; ++i) d = std::max(d, std::fabs(a.data[i] - b.data[i]));
    return d;
}

// Columns of a (rows x cols, row-major) are orthonormal.
void expectOrthonormalColumns(const float* a, int rows, int cols, float tol) {
    // The dot product is symmetric, so starting c2 at c1 covers each pair once, along with each
    // column's product with itself, which must be 1.
    for (int c1 = 0; c1 < cols; ++c1)
        for (int c2 = c1; c2 < cols; ++c2) {
            double dot = 0;
            for (int r = 0; r < rows; ++r) dot += double(a[r * cols + c1]) * a[r * cols + c2];
            EXPECT_NEAR(dot, c1 == c2 ? 1.0 : 0.0, tol) << "columns " << c1 << ", " << c2;
        }
}

FMatrix randomMatrix(uint32_t rows, uint32_t cols, unsigned seed) {
    FMatrix m(rows, cols);
    unsigned x = seed;
    for (uint32_t i = 0; i < rows * cols; ++i) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same matrix on each run.
        // Bits 8 to 23 are then mapped to [-1, 1): 0 becomes -1, 32768 becomes 0 and 65535 becomes
        // just under 1.
        x = x * 1664525u + 1013904223u;
        m.data[i] = float((x >> 8) & 0xFFFF) / 32768.0f - 1.0f;
    }
    return m;
}

}  // namespace

TEST(FMatrixTest, ConstructionFillsAndCopiesDeeply) {
    FMatrix zero(2, 3);
    EXPECT_EQ(elements(zero), std::vector<float>(6, 0.0f));
    FMatrix filled(3, 3, 2.5f);
    EXPECT_EQ(elements(filled), std::vector<float>(9, 2.5f));

    FMatrix copy(filled);
    // Writing to the copy must leave the source at 2.5, which fails if the two share storage.
    copy(1, 1) = 7;
    EXPECT_EQ(filled(1, 1), 2.5f);

    FMatrix target(1, 1);
    // Assignment has to put the cursor back to 0, since a position in the old elements means
    // nothing in the new ones.
    target.cursor = 5;
    target = copy;
    EXPECT_EQ(target.rows, 3u);
    EXPECT_EQ(target(1, 1), 7.0f);
    EXPECT_EQ(target.cursor, 0);

    FMatrix& self = target;
    // Self-assignment: releasing or clearing the target before reading the source would lose the
    // 7.
    target = self;
    EXPECT_EQ(target(1, 1), 7.0f);
}

TEST(FMatrixTest, ResizeKeepsOverlapAndGrowsIdentity) {
    FMatrix m = make(2, 2, {1, 2, 3, 4});
    m.cursor = 3;
    // Growing changes the row stride from 2 to 3, so the 3 at index 2 must move to index 3. New
    // cells are zero, on the diagonal too.
    m.resize(3, 3);
    EXPECT_EQ(elements(m), (std::vector<float>{1, 2, 0, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(m.cursor, 0);
    m.resize(1, 2);
    EXPECT_EQ(elements(m), (std::vector<float>{1, 2}));

    FMatrix id(3, 3);
    id.setDiagonal(1);
    // Unlike resize, this puts the given value on the new part of the diagonal, so a 3 x 3
    // identity grows into a 4 x 4 one.
    id.resizeWithDiagonal(4, 4, 1);
    FMatrix id4(4, 4);
    id4.setDiagonal(1);
    EXPECT_EQ(elements(id), elements(id4));

    FMatrix rect(2, 3);
    // On a 2 x 3 matrix the diagonal ends after min(rows, cols) = 2 cells, at indices 0 and 4.
    rect.setDiagonal(5);
    EXPECT_EQ(elements(rect), (std::vector<float>{5, 0, 0, 0, 5, 0}));
}

TEST(FMatrixTest, ArithmeticProductsAndBlocks) {
    const FMatrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
    const FMatrix b = make(3, 2, {7, 8, 9, 10, 11, 12});
    // The first cell is 1*7 + 2*9 + 3*11 = 58. Whole numbers this small are exact in float, so
    // these checks can ask for equality without a tolerance.
    EXPECT_EQ(elements(a * b), (std::vector<float>{58, 64, 139, 154}));
    EXPECT_EQ(elements(a.transposed()), (std::vector<float>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(elements(a.transposeTimesSelf()), elements(a.transposed() * a));
    EXPECT_EQ(elements(a + a), elements(a * 2.0f));
    EXPECT_EQ(elements(a - a), std::vector<float>(6, 0.0f));
    FMatrix c(a);
    c += a;
    c -= a;
    EXPECT_EQ(elements(c), elements(a));

    FloatVector x(3);
    x[0] = 1;
    x[1] = -1;
    x[2] = 2;
    // Row by row: 1 - 2 + 6 = 5 and 4 - 5 + 12 = 11.
    const FloatVector y = a * x;
    ASSERT_EQ(y.size, 2);
    EXPECT_EQ(y[0], 5.0f);
    EXPECT_EQ(y[1], 11.0f);

    const FMatrix m3 = make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The arguments are first row, last row, first column, last column, with both ends included:
    // rows 1 to 2 of column 0 give a 2 x 1 block.
    const FMatrix block = m3.getBlock(1, 2, 0, 0);
    EXPECT_EQ(block.rows, 2u);
    EXPECT_EQ(block.cols, 1u);
    EXPECT_EQ(elements(block), (std::vector<float>{4, 7}));
    const FloatVector col = m3.getColumn(2);
    EXPECT_EQ(std::vector<float>(col.data, col.data + col.size), (std::vector<float>{3, 6, 9}));
}

TEST(FMatrixTest, EigenInterchange) {
    const FMatrix a = make(2, 3, {1, 2, 3, 4, 5, 6});
    // MatrixXf stores its elements by column and FMatrix by row, so the conversion must reorder
    // them. A raw memory copy would put 2 at (1, 0) instead of 4.
    const Eigen::MatrixXf e = a.toEigen();
    ASSERT_EQ(e.rows(), 2);
    ASSERT_EQ(e.cols(), 3);
    EXPECT_EQ(e(1, 0), 4.0f);
    EXPECT_EQ(e(0, 2), 3.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.data()) % 16, 0u);

    FMatrix target(3, 4);
    Eigen::MatrixXf b(2, 2);
    b << 1, 2, 3, 4;
    // The block's top left corner goes to row 1, column 2, so its values land at indices 6, 7, 10
    // and 11, and the other cells keep their zeros.
    target.setBlock(1, 2, b);
    EXPECT_EQ(elements(target), (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4}));
}

TEST(FMatrixTest, ClosedFormInverses) {
    struct Case {
        uint32_t n;
        std::vector<float> a;
        std::vector<float> inv;
    };
    // The second matrix has determinant -24 + 40 - 15 = 1, so its inverse is the adjugate in whole
    // numbers. The last one turns by 90 degrees, scales z by 2 and moves by (1, 2, 3), which shows
    // a wrong order of rotation and translation.
    const Case cases[] = {
        {3, {2, 0, 0, 0, 4, 0, 0, 0, 8}, {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f}},
        {3, {1, 2, 3, 0, 1, 4, 5, 6, 0}, {-24, 18, 5, 20, -15, -4, -5, 4, 1}},
        {4, {1, 0, 0, 5, 0, 1, 0, -2, 0, 0, 1, 3, 0, 0, 0, 1}, {1, 0, 0, -5, 0, 1, 0, 2, 0, 0, 1, -3, 0, 0, 0, 1}},
        {4, {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1}, {0, 1, 0, -2, -1, 0, 0, 1, 0, 0, 0.5f, -1.5f, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const FMatrix a = make(c.n, c.n, c.a);
        expectNear(a.inverse(), c.n, c.n, c.inv, 1e-5f);
        FMatrix b(a);
        b.invert();
        expectNear(b, c.n, c.n, c.inv, 1e-5f);
    }
}

// The 4x4 closed form, cofactor by cofactor in scalar floats: the vector
// inverse must give exactly these bits.
std::vector<float> plainInverse4x4(const std::vector<float>& m) {
    // The order of the six products matters: each float addition rounds, so summing them in
    // another order can change the last bits.
    auto det3 = [](float a, float b, float c, float d, float e, float f, float g, float h, float i) {
        return a * e * i + b * f * g + c * d * h - c * e * g - b * d * i - a * f * h;
    };
    float cof[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float v[9];
            int k = 0;
            // Skipping row r and column c leaves nine elements, which fill v in row-major order as
            // det3 expects.
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    if (i != r && j != c) v[k++] = m[i * 4 + j];
            const float d = det3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            cof[r * 4 + c] = (r + c) % 2 ? -d : d;
        }
    // Expansion along the first row reuses cofactors already worked out.
    const float det = m[0] * cof[0] + m[1] * cof[1] + m[2] * cof[2] + m[3] * cof[3];
    // One reciprocal is multiplied into each cofactor. Dividing each by det would round once
    // instead of twice and could differ in the last bit.
    const float inv = 1.0f / det;
    std::vector<float> out(16);
    // The swapped indices transpose the cofactors, which turns them into the adjugate.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = cof[c * 4 + r] * inv;
    return out;
}

TEST(FMatrixTest, InverseOf4x4EqualsThePlainCofactorFormBitForBit) {
    unsigned x = 99;
    for (int trial = 0; trial < 1000; ++trial) {
        // Half the trials with the AVX path forbidden (SSE2).
        trelvo::vision::allowCpuExtensions(trial % 2 == 0);
        std::vector<float> a(16);
        // x is not reset between trials, so the sequence runs on. Each element is a whole number
        // from -1000 to 1000 divided by 1 to 64, which gives mixed magnitudes and values that are
        // not exact in float.
        for (float& v : a) {
            x = x * 1664525u + 1013904223u;
            v = float(int(x >> 8) % 2001 - 1000) / float(1 + (x & 63));
        }
        const std::vector<float> want = plainInverse4x4(a);
        const FMatrix m = make(4, 4, a);
        const FMatrix inv = m.inverse();
        FMatrix inPlace(m);
        inPlace.invert();
        // Comparing bytes is stricter than ==: it also tells 0 from -0.
        for (int i = 0; i < 16; ++i) {
            // The pseudo-inverse takes over below |det| 1e-9; these matrices are far from it.
            ASSERT_EQ(std::memcmp(&inv.data[i], &want[i], sizeof(float)), 0) << "trial " << trial << " element " << i;
            ASSERT_EQ(std::memcmp(&inPlace.data[i], &want[i], sizeof(float)), 0) << "trial " << trial << " element " << i;
        }
    }
    // The switch stays in force after this test, so the tests that follow need it back on.
    trelvo::vision::allowCpuExtensions(true);
}

// Matrices of up to 16 elements live inside the object: copies, moves and
// reshapes across that limit keep every element.
TEST(FMatrixTest, ElementsSurviveCopiesMovesAndReshapesAcrossStorageKinds) {
    FMatrix small = make(2, 2, {1, 2, 3, 4});
    FMatrix grown(small);
    // 25 elements exceed the limit of 16, so the overlap has to be carried to another block of
    // memory as well as to a new stride.
    grown.resize(5, 5);  // inside the object -> heap
    EXPECT_EQ(grown(1, 1), 4.0f);
    EXPECT_EQ(grown(4, 4), 0.0f);
    FMatrix shrunk(grown);
    shrunk.resize(3, 3);  // heap -> inside
    EXPECT_EQ(elements(shrunk), (std::vector<float>{1, 2, 0, 3, 4, 0, 0, 0, 0}));
    // Rows must move last to first here. With stride 3 the second row starts at index 3 and with
    // stride 4 at index 4, so moving the 3 first would overwrite the 4 that still has to go to
    // index 5.
    shrunk.resize(4, 4);  // inside -> inside, rows move within the same storage
    EXPECT_EQ(elements(shrunk), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    shrunk.resize(1, 2);
    EXPECT_EQ(elements(shrunk), (std::vector<float>{1, 2}));

    // These four elements are stored in the source object itself, so a move can't just take over
    // its pointer: they have to be copied into the new object. The source is still left empty,
    // with a null pointer.
    FMatrix moved(std::move(small));
    EXPECT_EQ(elements(moved), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(small.data, nullptr);
    EXPECT_EQ(small.rows, 0u);
    FMatrix target(6, 6, 1.0f);
    // The target must give up its block of 36 elements and go over to its own inner storage.
    target = std::move(moved);  // heap -> inside
    EXPECT_EQ(elements(target), (std::vector<float>{1, 2, 3, 4}));
    // Now the reverse: the target takes a 5 x 5 matrix while its data pointer refers to inner
    // storage.
    target = std::move(grown);  // inside -> heap
    EXPECT_EQ(target.rows, 5u);
    EXPECT_EQ(target(1, 0), 3.0f);
    FMatrix& self = target;
    // Moving an object into itself must not empty it, though a move normally clears its source.
    target = std::move(self);
    EXPECT_EQ(target(1, 0), 3.0f);
    FMatrix copy(2, 2);
    copy = target;  // inside -> heap by copy
    EXPECT_EQ(copy.rows, 5u);
    EXPECT_EQ(copy(1, 1), 4.0f);
    copy = make(4, 4, std::vector<float>(16, 7.0f));
    EXPECT_EQ(copy(3, 3), 7.0f);

    // A growing list moves its pose matrices.
    std::vector<FMatrix> poses;
    // Each matrix has exactly 16 elements, the largest size kept inside the object. When the
    // vector reallocates, the matrices change address, so a data pointer copied as it stands would
    // refer to the old, freed buffer.
    for (int i = 0; i < 40; ++i) {
        poses.emplace_back(4, 4);
        poses.back().setDiagonal(float(i));
    }
    // Read back only after the last growth, so the early matrices have been through several
    // relocations.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(poses[i](2, 2), float(i));
        EXPECT_EQ(poses[i](0, 1), 0.0f);
    }
}

TEST(FMatrixTest, NearSingularInverseFallsBackToPseudoInverse) {
    // det = 1e-12: inverse() uses the pseudo-inverse, invert() divides.
    const FMatrix a = make(3, 3, {1, 0, 0, 0, 2, 0, 0, 0, 0.5e-12f});
    // The tiny third value is treated as zero and its inverse becomes 0, whereas dividing would
    // give 2e12, as invert() does below.
    const FMatrix pinv = a.inverse();
    expectNear(pinv, 3, 3, {1, 0, 0, 0, 0.5f, 0, 0, 0, 0}, 1e-6f);

    FMatrix direct(a);
    direct.invert();
    EXPECT_FLOAT_EQ(direct(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(direct(2, 2), 2e12f);

    // A singular 4x4 pose-like matrix: inverse() stays finite.
    const FMatrix s4 = make(4, 4, {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
    // The second row is twice the first, so the determinant is 0 and plain division would give
    // infinities or NaN.
    const FMatrix p4 = s4.inverse();
    for (float v : elements(p4)) EXPECT_TRUE(std::isfinite(v));
    // Moore-Penrose: A A+ A = A.
    EXPECT_LT(maxAbsDiff(s4 * p4 * s4, s4), 1e-4f);
}

TEST(FMatrixTest, PseudoInverseOfOtherShapes) {
    // diag(2, 0, 0, 0, 4): zero singular values stay zero.
    FMatrix d(5, 5);
    // The constructor fills with zeros, so only the two nonzero values need setting.
    d(0, 0) = 2;
    d(4, 4) = 4;
    std::vector<float> want(25, 0.0f);
    want[0] = 0.5f;
    want[24] = 0.25f;
    expectNear(d.inverse(), 5, 5, want, 1e-6f);
    FMatrix d2(d);
    // At this size invert() gives the pseudo-inverse as well, unlike the 3 x 3 case, where it
    // divides by a tiny determinant.
    d2.invert();
    expectNear(d2, 5, 5, want, 1e-6f);

    // A tall full-rank matrix: (A^T A)^-1 A^T; a wide one: its transpose's.
    const FMatrix tall = make(3, 2, {1, 2, 3, 4, 5, 6});
    const Eigen::MatrixXf t = tall.toEigen();
    // The normal equations work because the two columns are independent: A^T A is {35, 44, 44, 56}
    // with determinant 24.
    const Eigen::MatrixXf ref = (t.transpose() * t).inverse() * t.transpose();
    const FMatrix pt = tall.inverse();
    ASSERT_EQ(pt.rows, 2u);
    ASSERT_EQ(pt.cols, 3u);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(pt(i, j), ref(i, j), 1e-4f);
    const FMatrix pw = tall.transposed().inverse();
    ASSERT_EQ(pw.rows, 3u);
    ASSERT_EQ(pw.cols, 2u);
    // The pseudo-inverse of a transpose is the transpose of the pseudo-inverse, so the same
    // reference serves with its indices swapped.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(pw(i, j), ref(j, i), 1e-4f);
}

TEST(SVDTest, DiagonalGivesSortedValuesAndSignedPermutations) {
    const FMatrix a = make(3, 3, {1, 0, 0, 0, 3, 0, 0, 0, 2});
    const FMatrixSVD svd(a);
    ASSERT_EQ(svd.s.size, 3);
    // The diagonal 1, 3, 2 must come out sorted as 3, 2, 1, which forces U and V to permute the
    // axes.
    EXPECT_EQ(svd.s[0], 3.0f);
    EXPECT_EQ(svd.s[1], 2.0f);
    EXPECT_EQ(svd.s[2], 1.0f);
    for (const FMatrix* f : {&svd.U, &svd.V}) {
        for (uint32_t c = 0; c < 3; ++c) {
            int nonZero = 0;
            for (uint32_t r = 0; r < 3; ++r) {
                const float v = (*f)(r, c);
                EXPECT_TRUE(v == 0.0f || std::fabs(v) == 1.0f) << v;
                // The comparison adds 0 or 1, so this counts the nonzero entries in a column.
                // Exactly one of them, equal to 1 or -1, makes it a signed unit axis.
                nonZero += v != 0.0f;
            }
            EXPECT_EQ(nonZero, 1);
        }
    }
    EXPECT_EQ(maxAbsDiff(svd.U * svd.getSigma() * svd.V.transposed(), a), 0.0f);
}

TEST(SVDTest, BothFormsDecomposeEveryShape) {
    struct Case {
        uint32_t m, n;
        unsigned seed;
    };
    // Square, tall, wide, single-row and single-column inputs. The seeds differ, so no two cases
    // start from the same sequence.
    const Case cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 3, 4}, {6, 6, 5}, {9, 9, 6},
                          {12, 5, 7}, {2, 5, 8}, {8, 9, 9}, {3, 1, 10}, {1, 4, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " x " << c.n);
        const FMatrix a = randomMatrix(c.m, c.n, c.seed);
        const int m = int(c.m), n = int(c.n), k = std::min(m, n);

        const FMatrixSVD svd(a);
        // There can be one more singular value than U has columns: 2 x 5 gives 3 values but k = 2,
        // and 8 x 9 gives 9 but k = 8. Code that walks s must not use its size to index U.
        ASSERT_EQ(svd.s.size, std::min(m + 1, n));
        ASSERT_EQ(svd.U.rows, c.m);
        ASSERT_EQ(svd.U.cols, uint32_t(k));
        ASSERT_EQ(svd.V.rows, c.n);
        ASSERT_EQ(svd.V.cols, c.n);
        EXPECT_LT(maxAbsDiff(reconstruct(svd.U.data, svd.s.data, svd.V.data, m, n), a), 2e-5f);
        expectOrthonormalColumns(svd.V.data, n, n, 2e-5f);
        expectOrthonormalColumns(svd.U.data, m, k, 2e-5f);
        for (int i = 0; i + 1 < svd.s.size; ++i) EXPECT_GE(svd.s[i], svd.s[i + 1]);
        for (int i = 0; i < svd.s.size; ++i) EXPECT_GE(svd.s[i], 0.0f);

        // The second form takes a raw row-major array and exposes plain pointers and sizes. Its
        // singular values must agree with those of the first form, so the two can stand in for
        // each other.
        const FSVD f(a.data, m, n);
        ASSERT_EQ(f.sSize, std::min(m + 1, n));
        EXPECT_EQ(f.uRows, m);
        EXPECT_EQ(f.uCols, k);
        EXPECT_EQ(f.vRows, n);
        EXPECT_EQ(f.vCols, n);
        EXPECT_LT(maxAbsDiff(reconstruct(f.U, f.s, f.V, m, n), a), 2e-5f);
        expectOrthonormalColumns(f.V, n, n, 2e-5f);
        for (int i = 0; i < f.sSize; ++i) EXPECT_NEAR(f.s[i], svd.s[i], 1e-5f);
    }
}

TEST(SVDTest, NullSpaceOfRankDeficientSystems) {
    // Rank 3 (row 3 = row 0 + row 1) and a wide rank-deficient system, where
    // rotations reach past the columns of U.
    struct Case {
        uint32_t m, n;
        std::vector<float> a;
        int nullity;
    };
    // Nullity is columns minus rank: the 3 x 5 system has its second row twice the first, so rank
    // 2 and nullity 3; the 4 x 6 one has two zero rows, so rank 2 and nullity 4.
    const Case cases[] = {
        {4, 4, {1, 2, 0, 1, 0, 1, 3, 2, 2, 0, 1, 1, 1, 3, 3, 3}, 1},
        {3, 5, {1, 2, 3, 4, 5, 2, 4, 6, 8, 10, 0, 1, 0, 1, 0}, 3},
        {4, 6, {1, 0, 2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " x " << c.n);
        const FMatrix a = make(c.m, c.n, c.a);
        const FMatrixSVD svd(a);
        const FSVD f(a.data, int(c.m), int(c.n));
        EXPECT_NEAR(svd.s[svd.s.size - 1], 0.0f, 1e-5f);
        expectOrthonormalColumns(svd.V.data, int(c.n), int(c.n), 2e-5f);
        expectOrthonormalColumns(f.V, int(c.n), int(c.n), 2e-5f);
        EXPECT_LT(maxAbsDiff(reconstruct(svd.U.data, svd.s.data, svd.V.data, int(c.m), int(c.n)), a), 2e-5f);
        EXPECT_LT(maxAbsDiff(reconstruct(f.U, f.s, f.V, int(c.m), int(c.n)), a), 2e-5f);
        // The last nullity columns of V are mapped to zero.
        for (int j = int(c.n) - c.nullity; j < int(c.n); ++j) {
            const FloatVector nv = svd.V.getColumn(uint32_t(j));
            const FloatVector image = a * nv;
            EXPECT_LT(image.norm(), 1e-5f) << "column " << j;
        }
    }
}

TEST(SVDTest, HomographyNullVector) {
    // Four point pairs under H = [2 0 1; 0 3 -1; 0 0 1]: the 8 x 9 system's
    // last column of V is H up to scale.
    const float h[9] = {2, 0, 1, 0, 3, -1, 0, 0, 1};
    const float pts[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 2}};
    std::vector<float> sys;
    for (const auto& p : pts) {
        const float x = p[0], y = p[1];
        const float w = h[6] * x + h[7] * y + h[8];
        // The point (1, 1) gives w = 1, u = 3 and v = 2. The first row below times h is then 2 + 0
        // + 1 - 3 = 0, and the second 0 + 3 - 1 - 2 = 0.
        const float u = (h[0] * x + h[1] * y + h[2]) / w, v = (h[3] * x + h[4] * y + h[5]) / w;
        const float r1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, -u};
        const float r2[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, -v};
        sys.insert(sys.end(), r1, r1 + 9);
        sys.insert(sys.end(), r2, r2 + 9);
    }
    // No three of the four points lie on a line, so the eight rows are independent and the null
    // space has a single direction.
    const FSVD f(sys.data(), 8, 9);
    ASSERT_EQ(f.sSize, 9);
    // V holds H only up to length and sign. Since h[8] is 1, dividing by the matching element, the
    // last of column 8, removes both.
    const float scale = f.V[8 * 9 + 8];
    ASSERT_NE(scale, 0.0f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(f.V[i * 9 + 8] / scale, h[i], 1e-4f) << i;
}

TEST(VectorFloatTest, ArithmeticAndSizes) {
    FloatVector a(5);
    FloatVector b(5, 2.0f);
    for (int i = 0; i < 5; ++i) a[i] = float(i + 1);
    EXPECT_EQ(a.dot(b), 30.0f);
    EXPECT_EQ(a.squaredNorm(), 55.0f);
    EXPECT_FLOAT_EQ(a.norm(), std::sqrt(55.0f));
    const FloatVector sum = a + b, diff = a - b, scaled = a * 3.0f, prod = a.cwiseProduct(b);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sum[i], a[i] + 2);
        EXPECT_EQ(diff[i], a[i] - 2);
        EXPECT_EQ(scaled[i], a[i] * 3);
        EXPECT_EQ(prod[i], a[i] * 2);
    }

    // Elements are added strictly in order: 2^24 + 1 + 1 + ... stays 2^24.
    FloatVector big(9, 1.0f), ones(9, 1.0f);
    big[0] = 16777216.0f;
    // 2^24 + 1 has no float of its own and rounds back to 2^24 at each step. Adding the ones up in
    // separate lanes first would let them count and give a larger sum.
    EXPECT_EQ(big.dot(ones), 16777216.0f);

    FloatVector x(3), y(3);
    x[0] = 1;
    y[1] = 1;
    const FloatVector z = x.cross(y);
    EXPECT_EQ(std::vector<float>(z.data, z.data + 3), (std::vector<float>{0, 0, 1}));

    FloatVector c(2, 4.0f);
    // Assignment takes over the size as well, here from 2 to 5.
    c = a;
    EXPECT_EQ(c.size, 5);
    EXPECT_EQ(c[4], 5.0f);
    // Resizing to the current size keeps the elements, but a change of size clears them, even when
    // shrinking. FMatrix::resize differs: it keeps the overlap.
    c.resize(5);
    EXPECT_EQ(c[4], 5.0f);
    c.resize(3);
    EXPECT_EQ(std::vector<float>(c.data, c.data + 3), std::vector<float>(3, 0.0f));
    a.setZero();
    EXPECT_EQ(a.squaredNorm(), 0.0f);
}

TEST(VectorFloatTest, ImpossibleSizesGiveEmptyObjects) {
    // Capture has to begin before the constructors, which print the error, and end before the
    // checks.
    testing::internal::CaptureStderr();
    FloatVector v(1 << 30);
    // 65536 * 65536 is 2^32, which wraps to 0 in 32-bit arithmetic, so a size check on the wrapped
    // product would let this through.
    FMatrix m(1u << 16, 1u << 16);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(m.rows, 0u);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_NE(err.find("ERROR: "), std::string::npos);
}

namespace {

trelvo::TrackingValues trackingPose(trelvo::ETRACKING_STATE state) {
    trelvo::TrackingValues tv;
    tv.state = state;
    // Three different nonzero values, so a swapped axis or a lost sign shows up in the results.
    tv.translation = trelvo::Vector3d(1, 2, 3);
    tv.rotation = trelvo::Rotation(0.3f, -0.2f, 0.5f);
    return tv;
}

}  // namespace

TEST(PoseMatrixTest, MatrixRoundTripAndMirror) {
    const trelvo::TrackingValues tv = trackingPose(trelvo::ETS_TRACKING);
    FMatrix m;
    // m starts without a size and must come back as 4 x 4, with the rotation in the upper left 3 x
    // 3, row by row, and the translation in the last column.
    trelvo::math::trackingValuesToMatrix(m, tv);
    ASSERT_EQ(m.rows, 4u);
    EXPECT_EQ(m(0, 3), 1.0f);
    EXPECT_EQ(m(1, 3), 2.0f);
    EXPECT_EQ(m(2, 3), 3.0f);
    EXPECT_EQ(m(0, 1), tv.rotation.m[1]);
    EXPECT_EQ(m(2, 0), tv.rotation.m[6]);
    EXPECT_EQ(std::vector<float>(m.data + 12, m.data + 16), (std::vector<float>{0, 0, 0, 1}));

    trelvo::TrackingValues back;
    trelvo::math::matrixToPose(back, m);
    EXPECT_TRUE(back.rotation.isEqual(tv.rotation));
    EXPECT_EQ(back.translation.z, 3.0f);

    // S M S with S = diag(-1, 1, 1, 1), and twice gives M back.
    FMatrix mirrored, twice;
    // Multiplying by S on both sides negates row 0 and column 0, except (0, 0), which changes sign
    // twice. The x translation goes from 1 to -1. As S times S is the identity, a second mirroring
    // undoes the first.
    trelvo::math::mirrorPoseX(mirrored, m);
    const FMatrix s = make(4, 4, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_LT(maxAbsDiff(mirrored, s * m * s), 1e-5f);
    trelvo::math::mirrorPoseX(twice, mirrored);
    EXPECT_LT(maxAbsDiff(twice, m), 1e-5f);
}

TEST(PoseMatrixTest, ScreenRotation) {
    struct Case {
        trelvo::ETRACKING_STATE state;
        int kind;
        bool turned;
        trelvo::Vector3d translation;
    };
    // Kinds 1 and 3 are quarter turns in opposite directions about z and kind 2 a half turn, so z
    // stays 3. Kind 7 behaves like 0: it reports success and leaves the translation alone. The
    // lost and not tracking states are never turned.
    const Case cases[] = {
        {trelvo::ETS_TRACKING, 0, true, {1, 2, 3}},    {trelvo::ETS_TRACKING, 1, true, {-2, 1, 3}},
        {trelvo::ETS_FOUND, 2, true, {-1, -2, 3}},     {trelvo::ETS_EXTRAPOLATED, 3, true, {2, -1, 3}},
        {trelvo::ETS_TRACKING, 7, true, {1, 2, 3}},    {trelvo::ETS_LOST, 2, false, {1, 2, 3}},
        {trelvo::ETS_NOT_TRACKING, 1, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " kind " << c.kind);
        const trelvo::TrackingValues tv = trackingPose(c.state);
        // Filled with 9 to show that a refused call leaves the output matrix untouched.
        FMatrix out(4, 4, 9.0f);
        EXPECT_EQ(trelvo::math::rotateMatrixForScreen(tv, out, c.kind), c.turned);
        if (!c.turned) {
            EXPECT_EQ(elements(out), std::vector<float>(16, 9.0f));
        }

        trelvo::TrackingValues res;
        // Unlike the matrix form, this one fills its result even when no turn applies: state,
        // translation and rotation are passed through.
        trelvo::math::rotatePoseForScreen(res, tv, c.kind);
        EXPECT_EQ(res.state, c.state);
        EXPECT_NEAR(res.translation.x, c.translation.x, 1e-6f);
        EXPECT_NEAR(res.translation.y, c.translation.y, 1e-6f);
        EXPECT_NEAR(res.translation.z, c.translation.z, 1e-6f);
        if (c.kind == 0 || !c.turned) {
            EXPECT_TRUE(res.rotation.isEqual(tv.rotation));
        }
        // Rows change rather than columns because the turn is multiplied from the left, the same
        // side on which it acts on the translation.
        if (c.kind == 2 && c.turned) {
            // The rotation's first two rows change sign.
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(res.rotation.m[i], -tv.rotation.m[i], 1e-6f);
            for (int i = 6; i < 9; ++i) EXPECT_NEAR(res.rotation.m[i], tv.rotation.m[i], 1e-6f);
        }
    }
}
