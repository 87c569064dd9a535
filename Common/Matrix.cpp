/*
 * Holds float vectors and row-major matrices on the heap and does their arithmetic, block access,
 * Eigen conversion and inversion. Storage comes from allocate, which hands out zeroed memory or,
 * on failure, logs and leaves a null pointer with zero sizes. Arithmetic loops are bounded by the
 * size of the result, so one that could not be allocated comes back empty. Matching operand shapes
 * is the caller's duty. 3x3 and 4x4 matrices are inverted by cofactors; other shapes, and those
 * whose determinant inverse() rejects, go through the SVD in pseudoInverse.
 */
#include "Common/Matrix.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "Common/FloatArray.h"
#include "Common/Logging.h"
#include "Common/SVD.h"

namespace trelvo {
namespace math {

namespace {

// Requests of 2^30 elements or more are refused.
const uint64_t kMaxElements = uint64_t(1) << 30;

// Null means either that nothing was asked for or that the request failed, so callers look at n to
// tell the two apart. The trailing parentheses zero the memory, which the matrix product and a
// growing resize rely on.
float* allocateFloats(uint64_t n) {
    if (n == 0) return nullptr;
    if (n >= kMaxElements) return nullptr;
    return new (std::nothrow) float[n]();
}

void fillFloats(float* data, uint64_t n, float value) {
    // Four elements per pass, then the remainder: n = 10 takes two passes and leaves indices 8 and
    // 9 to the second loop.
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        data[i] = value;
        data[i + 1] = value;
        data[i + 2] = value;
        data[i + 3] = value;
    }
    for (; i < n; ++i) data[i] = value;
}

}  // namespace

// ---------------------------------------------------------------- Vector<float>

void Vector<float>::allocate(int n) {
    // The old pointer is overwritten, not freed, so a caller that owns a buffer deletes it first.
    // The size is set only after success; a failed or non-positive request leaves an empty vector.
    data = nullptr;
    size = 0;
    if (n <= 0) return;
    data = allocateFloats(uint64_t(n));
    if (!data) {
        logError("Could not allocate a vector of %d elements", n);
        return;
    }
    size = n;
}

Vector<float>::Vector() : data(nullptr), size(0) {}

Vector<float>::Vector(int n) { allocate(n); }

Vector<float>::Vector(int n, float value) {
    allocate(n);
    fillFloats(data, size, value);
}

Vector<float>::Vector(const Vector& other) {
    allocate(other.size);
    if (size) std::memcpy(data, other.data, sizeof(float) * size);
}

Vector<float>::Vector(Vector&& other) noexcept : data(other.data), size(other.size) {
    // The source must let go of the buffer, or both destructors would delete it.
    other.data = nullptr;
    other.size = 0;
}

Vector<float>::~Vector() { delete[] data; }

Vector<float>& Vector<float>::operator=(const Vector& other) {
    if (this == &other) return *this;
    // Equal sizes reuse the buffer. Otherwise the old values are gone before the new allocation,
    // so a failure leaves this vector empty rather than unchanged.
    if (size != other.size || !data) {
        delete[] data;
        allocate(other.size);
    }
    if (size) std::memcpy(data, other.data, sizeof(float) * size);
    return *this;
}

Vector<float>& Vector<float>::operator=(Vector&& other) noexcept {
    if (this != &other) {
        delete[] data;
        data = other.data;
        size = other.size;
        other.data = nullptr;
        other.size = 0;
    }
    return *this;
}

void Vector<float>::setZero() {
    if (size) std::memset(data, 0, sizeof(float) * size);
}

void Vector<float>::resize(int n) {
    // The same size keeps the values; a new size discards them and starts from zeros, unlike
    // FMatrix::resize, which keeps the overlap.
    if (n == size) return;
    delete[] data;
    allocate(n);
}

// Reads size elements from both vectors, so other must be at least as long as this one.
float Vector<float>::dot(const Vector& other) const { return math::dot(data, other.data, size); }

float Vector<float>::squaredNorm() const { return math::dot(data, data, size); }

float Vector<float>::norm() const { return std::sqrt(squaredNorm()); }

Vector<float> Vector<float>::operator+(const Vector& other) const {
    Vector r(size);
    const float* a = data;
    const float* b = other.data;
    int i = 0;
    // Bounded by r.size, which is 0 if r could not be allocated, so the null pointer is never
    // written.
    for (; i + 4 <= r.size; i += 4) {
        r.data[i] = a[i] + b[i];
        r.data[i + 1] = a[i + 1] + b[i + 1];
        r.data[i + 2] = a[i + 2] + b[i + 2];
        r.data[i + 3] = a[i + 3] + b[i + 3];
    }
    for (; i < r.size; ++i) r.data[i] = a[i] + b[i];
    return r;
}

Vector<float> Vector<float>::operator-(const Vector& other) const {
    Vector r(size);
    const float* a = data;
    const float* b = other.data;
    int i = 0;
    for (; i + 4 <= r.size; i += 4) {
        r.data[i] = a[i] - b[i];
        r.data[i + 1] = a[i + 1] - b[i + 1];
        r.data[i + 2] = a[i + 2] - b[i + 2];
        r.data[i + 3] = a[i + 3] - b[i + 3];
    }
    for (; i < r.size; ++i) r.data[i] = a[i] - b[i];
    return r;
}

Vector<float> Vector<float>::operator*(float factor) const {
    Vector r(size);
    const float* a = data;
    int i = 0;
    for (; i + 4 <= r.size; i += 4) {
        r.data[i] = a[i] * factor;
        r.data[i + 1] = a[i + 1] * factor;
        r.data[i + 2] = a[i + 2] * factor;
        r.data[i + 3] = a[i + 3] * factor;
    }
    for (; i < r.size; ++i) r.data[i] = a[i] * factor;
    return r;
}

Vector<float> Vector<float>::cwiseProduct(const Vector& other) const {
    Vector r(size);
    const float* a = data;
    const float* b = other.data;
    int i = 0;
    for (; i + 4 <= r.size; i += 4) {
        r.data[i] = a[i] * b[i];
        r.data[i + 1] = a[i + 1] * b[i + 1];
        r.data[i + 2] = a[i + 2] * b[i + 2];
        r.data[i + 3] = a[i + 3] * b[i + 3];
    }
    for (; i < r.size; ++i) r.data[i] = a[i] * b[i];
    return r;
}

Vector<float> Vector<float>::cross(const Vector& other) const {
    Vector r(3);
    // Only a failed allocation gets here. The operands themselves must each hold three elements.
    if (r.size != 3) return r;
    const float* a = data;
    const float* b = other.data;
    r.data[0] = a[1] * b[2] - a[2] * b[1];
    r.data[1] = a[2] * b[0] - a[0] * b[2];
    r.data[2] = a[0] * b[1] - a[1] * b[0];
    return r;
}

// ---------------------------------------------------------------- FMatrix

void FMatrix::allocate(uint32_t r, uint32_t c) {
    // The product is formed in 64 bits: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits
    // and pass for an empty matrix, but here it reaches the size limit and is refused.
    const uint64_t n = uint64_t(r) * uint64_t(c);
    data = allocateFloats(n);
    // An empty shape is no failure and keeps its dimensions, so a 0 x 5 matrix still reports 5
    // columns.
    if (n != 0 && !data) {
        logError("Could not allocate a %u x %u matrix", r, c);
        rows = 0;
        cols = 0;
    } else {
        rows = r;
        cols = c;
    }
    cursor = 0;
}

FMatrix::FMatrix() : data(nullptr), rows(0), cols(0), cursor(0) {}

FMatrix::FMatrix(uint32_t r, uint32_t c) { allocate(r, c); }

FMatrix::FMatrix(uint32_t r, uint32_t c, float value) {
    allocate(r, c);
    // Uses the stored dimensions, not r and c, because a failed allocation has set them to 0.
    fillFloats(data, uint64_t(rows) * cols, value);
}

FMatrix::FMatrix(const FMatrix& other) {
    allocate(other.rows, other.cols);
    if (data) std::memcpy(data, other.data, sizeof(float) * rows * cols);
}

FMatrix::FMatrix(FMatrix&& other) noexcept
    : data(other.data), rows(other.rows), cols(other.cols), cursor(0) {
    other.data = nullptr;
    other.rows = 0;
    other.cols = 0;
    other.cursor = 0;
}

FMatrix::~FMatrix() { delete[] data; }

FMatrix& FMatrix::operator=(const FMatrix& other) {
    if (this == &other) return *this;
    // Only the shape decides on reallocation; 2 x 6 and 3 x 4 hold equally many elements but still
    // get a new buffer.
    if (rows != other.rows || cols != other.cols) {
        delete[] data;
        allocate(other.rows, other.cols);
    }
    if (data) std::memcpy(data, other.data, sizeof(float) * rows * cols);
    cursor = 0;
    return *this;
}

FMatrix& FMatrix::operator=(FMatrix&& other) noexcept {
    if (this != &other) {
        delete[] data;
        data = other.data;
        rows = other.rows;
        cols = other.cols;
        cursor = 0;
        other.data = nullptr;
        other.rows = 0;
        other.cols = 0;
        other.cursor = 0;
    }
    return *this;
}

void FMatrix::resize(uint32_t r, uint32_t c) {
    if (r != rows || c != cols) {
        // The old buffer stays alive until its overlap with the new shape is copied. Rows are
        // copied one by one because the stride changes: going from 2 x 3 to 3 x 2, element (1, 0)
        // moves from index 3 to index 2, column 2 is dropped and row 2 is zero. If the allocation
        // fails, the old values are freed as well and the matrix ends up empty.
        float* old = data;
        const uint32_t oldRows = rows, oldCols = cols;
        allocate(r, c);
        if (data && old) {
            const uint32_t keepRows = oldRows < rows ? oldRows : rows;
            const uint32_t keepCols = oldCols < cols ? oldCols : cols;
            for (uint32_t i = 0; i < keepRows; ++i)
                std::memcpy(data + i * cols, old + i * oldCols, sizeof(float) * keepCols);
        }
        delete[] old;
    }
    cursor = 0;
}

void FMatrix::resizeWithDiagonal(uint32_t r, uint32_t c, float value) {
    // The old diagonal length is taken before resizing so that only diagonal elements beyond it
    // are written. Growing 2 x 2 to 4 x 4 sets (2, 2) and (3, 3) and leaves the old block alone;
    // shrinking sets nothing.
    const uint32_t k0 = rows < cols ? rows : cols;
    resize(r, c);
    const uint32_t k1 = rows < cols ? rows : cols;
    for (uint32_t k = k0; k < k1; ++k) data[k * cols + k] = value;
}

void FMatrix::setFromArray(const float* rowMajor) {
    // The source must hold rows * cols floats, without padding between rows.
    if (data) std::memcpy(data, rowMajor, sizeof(float) * rows * cols);
}

void FMatrix::setZero() {
    if (data) std::memset(data, 0, sizeof(float) * rows * cols);
}

void FMatrix::setDiagonal(float value) {
    setZero();
    const uint32_t k1 = rows < cols ? rows : cols;
    for (uint32_t k = 0; k < k1; ++k) data[k * cols + k] = value;
}

FMatrix& FMatrix::operator+=(const FMatrix& other) {
    // The count fits in 32 bits because allocate refuses 2^30 elements or more.
    const uint32_t n = rows * cols;
    const float* b = other.data;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        data[i] += b[i];
        data[i + 1] += b[i + 1];
        data[i + 2] += b[i + 2];
        data[i + 3] += b[i + 3];
    }
    for (; i < n; ++i) data[i] += b[i];
    return *this;
}

FMatrix& FMatrix::operator-=(const FMatrix& other) {
    const uint32_t n = rows * cols;
    const float* b = other.data;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        data[i] -= b[i];
        data[i + 1] -= b[i + 1];
        data[i + 2] -= b[i + 2];
        data[i + 3] -= b[i + 3];
    }
    for (; i < n; ++i) data[i] -= b[i];
    return *this;
}

FMatrix FMatrix::operator+(const FMatrix& other) const {
    FMatrix r(*this);
    r += other;
    return r;
}

FMatrix FMatrix::operator-(const FMatrix& other) const {
    FMatrix r(*this);
    r -= other;
    return r;
}

FMatrix FMatrix::operator*(float factor) const {
    FMatrix r(rows, cols);
    const uint32_t n = r.rows * r.cols;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        r.data[i] = data[i] * factor;
        r.data[i + 1] = data[i + 1] * factor;
        r.data[i + 2] = data[i + 2] * factor;
        r.data[i + 3] = data[i + 3] * factor;
    }
    for (; i < n; ++i) r.data[i] = data[i] * factor;
    return r;
}

FMatrix FMatrix::operator*(const FMatrix& b) const {
    // Needs cols equal to b.rows. The sums build up in place, starting from the zeros that
    // allocate leaves in r.
    FMatrix r(rows, b.cols);
    if (!r.data) return r;
    const uint32_t k = cols, nc = b.cols;
    // Row i of the result gains A(i, kk) * row kk of B for kk = 0, 1, ...:
    // every element still sums its products from kk = 0 upwards.
    for (uint32_t i = 0; i < rows; ++i) {
        float* out = r.data + i * nc;
        const float* a = data + i * k;
        for (uint32_t kk = 0; kk < k; ++kk) {
            const float f = a[kk];
            const float* br = b.data + kk * nc;
            for (uint32_t j = 0; j < nc; ++j) out[j] = out[j] + f * br[j];
        }
    }
    return r;
}

Vector<float> FMatrix::operator*(const Vector<float>& x) const {
    Vector<float> r(static_cast<int>(rows));
    if (!r.data) return r;
    for (uint32_t i = 0; i < rows; ++i) r.data[i] = math::dot(data + i * cols, x.data, int(cols));
    return r;
}

FMatrix FMatrix::transposed() const {
    FMatrix r(cols, rows);
    if (!r.data) return r;
    // Element (i, j) goes to (j, i) with the new stride: in a 2 x 3 matrix, (0, 2) moves from
    // index 2 to index 4.
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j) r.data[j * rows + i] = data[i * cols + j];
    return r;
}

FMatrix FMatrix::transposeTimesSelf() const {
    FMatrix r(cols, cols);
    if (!r.data) return r;
    for (uint32_t c = 0; c < cols; ++c) {
        // The product is symmetric, so each pair of columns is multiplied once, from the diagonal
        // on, and stored on both sides.
        for (uint32_t i = c; i < cols; ++i) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < rows; ++k) sum = sum + data[k * cols + c] * data[k * cols + i];
            r.data[c * cols + i] = sum;
            r.data[i * cols + c] = sum;
        }
    }
    return r;
}

FMatrix FMatrix::getBlock(uint32_t firstRow, uint32_t lastRow, uint32_t firstCol, uint32_t lastCol) const {
    // Both last indices are inclusive: rows 1 to 2 and columns 0 to 1 give a 2 x 2 block. The
    // range must lie inside the matrix, with no last index below its first.
    FMatrix r(lastRow - firstRow + 1, lastCol - firstCol + 1);
    if (!r.data) return r;
    for (uint32_t i = 0; i < r.rows; ++i)
        std::memcpy(r.data + i * r.cols, data + (firstRow + i) * cols + firstCol, sizeof(float) * r.cols);
    return r;
}

Vector<float> FMatrix::getColumn(uint32_t col) const {
    Vector<float> r(static_cast<int>(rows));
    for (int i = 0; i < r.size; ++i) r.data[i] = data[uint32_t(i) * cols + col];
    return r;
}

void FMatrix::setBlock(uint32_t row, uint32_t col, const Eigen::MatrixXf& b) {
    // Copied by index, since Eigen stores MatrixXf column by column by default. The block must fit
    // at (row, col); this matrix does not grow for it.
    for (Eigen::Index i = 0; i < b.rows(); ++i)
        for (Eigen::Index j = 0; j < b.cols(); ++j) data[(row + uint32_t(i)) * cols + col + uint32_t(j)] = b(i, j);
}

Eigen::MatrixXf FMatrix::toEigen() const {
    Eigen::MatrixXf m(rows, cols);
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j) m(i, j) = data[i * cols + j];
    return m;
}

// Cofactors and the determinant (rule of Sarrus) in double precision.
bool FMatrix::inverse3x3(FMatrix& out, bool checkDeterminant) const {
    const float* m = data;
    // All nine elements are copied to locals before out is touched, so out may be this matrix.
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[3], e = m[4], f = m[5];
    const double g = m[6], h = m[7], i = m[8];
    const double det = a * e * i + b * f * g + c * d * h - c * e * g - b * d * i - a * f * h;
    // Written as a negated comparison so that a NaN determinant is rejected too. On false, out is
    // unchanged.
    if (checkDeterminant && !(std::fabs(det) > 1e-9)) return false;
    const double inv = 1.0 / det;
    if (out.rows != 3 || out.cols != 3) out.resize(3, 3);
    if (!out.data) return true;
    float* o = out.data;
    o[0] = float((e * i - f * h) * inv);
    o[1] = float((c * h - b * i) * inv);
    o[2] = float((b * f - c * e) * inv);
    o[3] = float((f * g - d * i) * inv);
    o[4] = float((a * i - c * g) * inv);
    o[5] = float((c * d - a * f) * inv);
    o[6] = float((d * h - e * g) * inv);
    o[7] = float((b * g - a * h) * inv);
    o[8] = float((a * e - b * d) * inv);
    out.cursor = 0;
    return true;
}

namespace {

inline float det3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * e * i + b * f * g + c * d * h - c * e * g - b * d * i - a * f * h;
}

}  // namespace

// The 16 cofactors by 3x3 determinants, the determinant along the first row.
bool FMatrix::inverse4x4(FMatrix& out, bool checkDeterminant) const {
    const float* m = data;
    // The first row's cofactors come first because they suffice for the determinant; a rejected
    // matrix skips the other twelve.
    const float c00 = det3(m[5], m[6], m[7], m[9], m[10], m[11], m[13], m[14], m[15]);
    const float c01 = -det3(m[4], m[6], m[7], m[8], m[10], m[11], m[12], m[14], m[15]);
    const float c02 = det3(m[4], m[5], m[7], m[8], m[9], m[11], m[12], m[13], m[15]);
    const float c03 = -det3(m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]);
    const float det = m[0] * c00 + m[1] * c01 + m[2] * c02 + m[3] * c03;
    if (checkDeterminant && !(std::fabs(det) > 1e-9f)) return false;
    const float c10 = -det3(m[1], m[2], m[3], m[9], m[10], m[11], m[13], m[14], m[15]);
    const float c11 = det3(m[0], m[2], m[3], m[8], m[10], m[11], m[12], m[14], m[15]);
    const float c12 = -det3(m[0], m[1], m[3], m[8], m[9], m[11], m[12], m[13], m[15]);
    const float c13 = det3(m[0], m[1], m[2], m[8], m[9], m[10], m[12], m[13], m[14]);
    const float c20 = det3(m[1], m[2], m[3], m[5], m[6], m[7], m[13], m[14], m[15]);
    const float c21 = -det3(m[0], m[2], m[3], m[4], m[6], m[7], m[12], m[14], m[15]);
    const float c22 = det3(m[0], m[1], m[3], m[4], m[5], m[7], m[12], m[13], m[15]);
    const float c23 = -det3(m[0], m[1], m[2], m[4], m[5], m[6], m[12], m[13], m[14]);
    const float c30 = -det3(m[1], m[2], m[3], m[5], m[6], m[7], m[9], m[10], m[11]);
    const float c31 = det3(m[0], m[2], m[3], m[4], m[6], m[7], m[8], m[10], m[11]);
    const float c32 = -det3(m[0], m[1], m[3], m[4], m[5], m[7], m[8], m[9], m[11]);
    const float c33 = det3(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
    const float inv = 1.0f / det;
    // Transposed cofactors: element (r, c) is cofactor (c, r).
    const float r[16] = {c00 * inv, c10 * inv, c20 * inv, c30 * inv, c01 * inv, c11 * inv, c21 * inv, c31 * inv,
                         c02 * inv, c12 * inv, c22 * inv, c32 * inv, c03 * inv, c13 * inv, c23 * inv, c33 * inv};
    if (out.rows != 4 || out.cols != 4) out.resize(4, 4);
    if (!out.data) return true;
    // Every read of m is done by now, so out may be this matrix here as well.
    std::memcpy(out.data, r, sizeof(r));
    out.cursor = 0;
    return true;
}

// V diag(s') transpose(U), s' = 1/s where |s| > threshold, else 0. A matrix
// with fewer rows than columns is handled through its transpose.
FMatrix FMatrix::pseudoInverse(float threshold) const {
    // The pseudo-inverse of a transpose is the transpose of the pseudo-inverse: 2 x 3 is solved as
    // 3 x 2, and the 2 x 3 result is turned back to 3 x 2. Below this line rows >= cols holds, so
    // U has n columns and s has n values.
    if (rows < cols) return transposed().pseudoInverse(threshold).transposed();
    FMatrix r(cols, rows);
    if (!r.data) return r;
    FMatrixSVD svd(*this);
    const uint32_t n = cols, m = rows;
    // Without factors of the expected size the result is the zero matrix of cols x rows.
    if (svd.V.rows != n || svd.U.rows != m || svd.s.size < int(n)) return r;
    float sinv[64];
    Vector<float> sinvHeap;
    float* si = sinv;
    if (n > 64) {
        sinvHeap.resize(int(n));
        si = sinvHeap.data;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const float s = svd.s.data[k];
        // The strict comparison keeps an exact zero from being divided by even at threshold 0:
        // values 4 and 0 become 0.25 and 0.
        si[k] = std::fabs(s) > threshold ? 1.0f / s : 0.0f;
    }
    FMatrix vs(n, n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < n; ++k) vs.data[i * n + k] = svd.V.data[i * n + k] * si[k];
    // r(i, j) = sum_k vs(i, k) U(j, k)
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < m; ++j) r.data[i * m + j] = math::dot(vs.data + i * n, svd.U.data + j * n, int(n));
    return r;
}

void FMatrix::invert() {
    // Here the determinant goes unchecked, so a 3x3 or 4x4 matrix with determinant 0 ends up with
    // infinities or NaN, where inverse() would fall back to the pseudo-inverse. Other shapes
    // change from rows x cols to cols x rows.
    if (rows == 3 && cols == 3) {
        FMatrix r(3, 3);
        inverse3x3(r, false);
        *this = std::move(r);
    } else if (rows == 4 && cols == 4) {
        FMatrix r(4, 4);
        inverse4x4(r, false);
        *this = std::move(r);
    } else {
        *this = pseudoInverse(0.0f);
    }
    cursor = 0;
}

FMatrix FMatrix::inverse() const {
    FMatrix r;
    if (rows == 3 && cols == 3) {
        if (inverse3x3(r, true)) return r;
    } else if (rows == 4 && cols == 4) {
        if (inverse4x4(r, true)) return r;
    }
    // Also reached when the determinant is too small, which need not mean singular: a 3x3 diagonal
    // of 0.0005 has determinant 1.25e-10 and is rejected above, yet its singular values pass this
    // threshold and give a diagonal of about 2000.
    return pseudoInverse(1e-9f);
}

}  // namespace math
}  // namespace trelvo
