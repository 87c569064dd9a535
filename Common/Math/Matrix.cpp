/*
 * Owning float vectors and row-major matrices, with arithmetic, reshaping, conversion to Eigen and
 * inversion. Storage goes through the two allocate methods; a failed request is logged and leaves
 * an empty object, and later loops and copies then do nothing because they run on the size
 * actually obtained. Small matrices keep their elements inside the object and larger ones on the
 * heap, so copying, moving and releasing must tell the two apart. Inversion has closed forms for
 * 3x3 and 4x4 and otherwise goes through the singular value decomposition. Operand shapes are not
 * checked here and must agree.
 */
#include "Common/Math/Matrix.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <new>
#include <utility>

#include "Common/Math/FloatArray.h"
#include "Common/System/Logging.h"
#include "Common/Math/SVD.h"
#include "TrelvoVisionLib/VisionCpu.h"

namespace trelvo {
namespace math {

namespace {

// Requests of 2^30 elements or more are refused.
const uint64_t kMaxElements = uint64_t(1) << 30;

// Null stands for an empty request as well as a refused or failed one, so callers look at n to
// tell them apart.
float* allocateFloats(uint64_t n) {
    if (n == 0) return nullptr;
    if (n >= kMaxElements) return nullptr;
    // The trailing parentheses zero the elements, which the accumulating matrix product relies on;
    // nothrow turns a failure into null instead of an exception.
    return new (std::nothrow) float[n]();
}

// n = 0 with a null pointer is fine, as neither loop runs. This covers the filling constructors
// after a failed allocation.
void fillFloats(float* data, uint64_t n, float value) {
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
    // The old pointer is overwritten, not freed, so a caller that already owns a block has to
    // delete it first.
    data = nullptr;
    size = 0;
    if (n <= 0) return;
    data = allocateFloats(uint64_t(n));
    if (!data) {
        logError("Could not allocate a vector of %d elements", n);
        return;
    }
    // Set after the allocation has succeeded. A null data therefore goes with size 0, and loops
    // bounded by size need no null test.
    size = n;
}

Vector<float>::Vector() : data(nullptr), size(0) {}

Vector<float>::Vector(int n) { allocate(n); }

Vector<float>::Vector(int n, float value) {
    allocate(n);
    // Uses size, not n: after a failed or non-positive request it is 0 and nothing is filled.
    fillFloats(data, size, value);
}

Vector<float>::Vector(const Vector& other) {
    allocate(other.size);
    if (size) std::memcpy(data, other.data, sizeof(float) * size);
}

Vector<float>::Vector(Vector&& other) noexcept : data(other.data), size(other.size) {
    // Emptying the source leaves one owner; otherwise both destructors would delete the same
    // block.
    other.data = nullptr;
    other.size = 0;
}

Vector<float>::~Vector() { delete[] data; }

Vector<float>& Vector<float>::operator=(const Vector& other) {
    if (this == &other) return *this;
    // Equal sizes reuse the present block. If the new allocation fails, size is 0 and the copy
    // below is skipped.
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
    // The same size keeps the elements. Any other size discards them and starts from zeros, unlike
    // FMatrix::resize, which keeps the common part.
    if (n == size) return;
    delete[] data;
    allocate(n);
}

// Runs over this vector's size, so other must hold at least that many elements.
float Vector<float>::dot(const Vector& other) const { return math::dot(data, other.data, size); }

float Vector<float>::squaredNorm() const { return math::dot(data, data, size); }

float Vector<float>::norm() const { return std::sqrt(squaredNorm()); }

Vector<float> Vector<float>::operator+(const Vector& other) const {
    // The loops are bounded by r.size and not by size, so a failed allocation returns an empty
    // vector without writing through null.
    Vector r(size);
    const float* a = data;
    const float* b = other.data;
    int i = 0;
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
    // Empty when the allocation failed. Both operands must have at least three elements, of which
    // the first three are used.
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
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass for an empty
    // matrix, whereas 2^32 is refused by allocateFloats.
    const uint64_t n = uint64_t(r) * uint64_t(c);
    // Small shapes use the buffer inside the object and avoid the heap. The whole buffer is
    // cleared, so either way the elements start at zero. A previous heap block is not freed here;
    // callers release or save it first.
    if (n != 0 && n <= kInlineElements) {
        data = inlineData;
        std::memset(inlineData, 0, sizeof(inlineData));
    } else {
        data = allocateFloats(n);
    }
    // Only a non-empty request can fail. A shape such as 0 x 5 keeps its dimensions with null
    // data, while a failure ends as 0 x 0.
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

void FMatrix::release() {
    // The inline buffer is part of the object and did not come from new[], so it must not be
    // deleted. rows and cols stay as they were until allocate or takeFrom sets them.
    if (data != inlineData) delete[] data;
    data = nullptr;
}

// Expects this object to own no heap block, either because it is under construction or because
// release has just run.
void FMatrix::takeFrom(FMatrix& other) {
    // Inline elements have to be copied: taking the pointer would leave data aimed at the other
    // object's buffer. A heap block just changes owner.
    if (other.data == other.inlineData) {
        data = inlineData;
        std::memcpy(inlineData, other.inlineData, sizeof(inlineData));
    } else {
        data = other.data;
    }
    rows = other.rows;
    cols = other.cols;
    cursor = 0;
    // The source becomes an empty 0 x 0 matrix, so its destructor has nothing to delete.
    other.data = nullptr;
    other.rows = 0;
    other.cols = 0;
    other.cursor = 0;
}

FMatrix::FMatrix() : data(nullptr), rows(0), cols(0), cursor(0) {}

FMatrix::FMatrix(uint32_t r, uint32_t c) { allocate(r, c); }

FMatrix::FMatrix(uint32_t r, uint32_t c, float value) {
    allocate(r, c);
    // Takes the stored shape, not the arguments, which gives 0 elements after a failed allocation.
    fillFloats(data, uint64_t(rows) * cols, value);
}

FMatrix::FMatrix(const FMatrix& other) {
    allocate(other.rows, other.cols);
    // Equal shapes: both keep their elements inside or both on the heap.
    if (data == inlineData)
        std::memcpy(inlineData, other.inlineData, sizeof(inlineData));
    else if (data)
        std::memcpy(data, other.data, sizeof(float) * rows * cols);
}

FMatrix::FMatrix(FMatrix&& other) noexcept { takeFrom(other); }

FMatrix::~FMatrix() { release(); }

FMatrix& FMatrix::operator=(const FMatrix& other) {
    if (this == &other) return *this;
    // With an equal shape the storage is reused, and both sides hold their elements in the same
    // kind of place. After a failed allocation data is null and neither copy runs.
    if (rows != other.rows || cols != other.cols) {
        release();
        allocate(other.rows, other.cols);
    }
    if (data == inlineData)
        std::memcpy(inlineData, other.inlineData, sizeof(inlineData));
    else if (data)
        std::memcpy(data, other.data, sizeof(float) * rows * cols);
    cursor = 0;
    return *this;
}

FMatrix& FMatrix::operator=(FMatrix&& other) noexcept {
    // Moving onto itself must be skipped, as release would free the very elements about to be
    // taken.
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

// Keeps the top left part common to both shapes and zeroes the rest. Going from 2 x 3 to 3 x 2
// keeps columns 0 and 1 of both rows and adds a zero row.
void FMatrix::resize(uint32_t r, uint32_t c) {
    if (r != rows || c != cols) {
        // Inline elements are set aside first: the new shape may reuse that storage.
        float saved[kInlineElements];
        // allocate replaces the pointer without freeing it, so the old block has to be remembered
        // here, both for the copy and for the delete.
        float* old = data;
        if (old == inlineData) {
            std::memcpy(saved, inlineData, sizeof(saved));
            old = saved;
        }
        const uint32_t oldRows = rows, oldCols = cols;
        allocate(r, c);
        // old is null if the matrix was empty, and data is null if the new shape is empty or could
        // not be allocated.
        if (data && old) {
            const uint32_t keepRows = oldRows < rows ? oldRows : rows;
            const uint32_t keepCols = oldCols < cols ? oldCols : cols;
            // Copied row by row because the row stride changes: old row i starts at i * oldCols,
            // the new one at i * cols.
            for (uint32_t i = 0; i < keepRows; ++i)
                std::memcpy(data + i * cols, old + i * oldCols, sizeof(float) * keepCols);
        }
        // Frees the old heap block, or null, but not the stack copy of inline elements. This also
        // happens after a failed allocation, so the old elements are gone then.
        if (old != saved) delete[] old;
    }
    cursor = 0;
}

void FMatrix::resizeWithDiagonal(uint32_t r, uint32_t c, float value) {
    // Measured before resize changes the shape. Growing 2 x 2 to 4 x 4 gives k0 = 2 and k1 = 4, so
    // (2, 2) and (3, 3) receive value and the old diagonal stays. When shrinking, the loop does
    // not run.
    const uint32_t k0 = rows < cols ? rows : cols;
    resize(r, c);
    const uint32_t k1 = rows < cols ? rows : cols;
    for (uint32_t k = k0; k < k1; ++k) data[k * cols + k] = value;
}

void FMatrix::setFromArray(const float* rowMajor) {
    // rowMajor must hold rows * cols floats.
    if (data) std::memcpy(data, rowMajor, sizeof(float) * rows * cols);
}

void FMatrix::setZero() {
    if (data) std::memset(data, 0, sizeof(float) * rows * cols);
}

void FMatrix::setDiagonal(float value) {
    setZero();
    // The shorter side bounds the diagonal, so rectangular shapes work too.
    const uint32_t k1 = rows < cols ? rows : cols;
    for (uint32_t k = 0; k < k1; ++k) data[k * cols + k] = value;
}

FMatrix& FMatrix::operator+=(const FMatrix& other) {
    // The count comes from this matrix, so other needs at least as many elements; passing the
    // matrix itself simply doubles it.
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
    // If the copy cannot be allocated, r is 0 x 0 and the addition runs over no elements.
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
    // Counted from the result, so a failed allocation leaves the loops with nothing to do.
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
    // The new matrix starts at zero, as the accumulation below requires. b must have as many rows
    // as this matrix has columns.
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
            // Walks one row of B and one row of the result, both contiguous in memory, instead of
            // striding down a column of B for each element.
            for (uint32_t j = 0; j < nc; ++j) out[j] = out[j] + f * br[j];
        }
    }
    return r;
}

Vector<float> FMatrix::operator*(const Vector<float>& x) const {
    Vector<float> r(static_cast<int>(rows));
    if (!r.data) return r;
    // x must have at least cols elements, since dot takes its length from the matrix.
    for (uint32_t i = 0; i < rows; ++i) r.data[i] = math::dot(data + i * cols, x.data, int(cols));
    return r;
}

FMatrix FMatrix::transposed() const {
    FMatrix r(cols, rows);
    if (!r.data) return r;
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j) r.data[j * rows + i] = data[i * cols + j];
    return r;
}

// Product of the transpose with the matrix itself. Just the pairs i >= c are summed and each is
// stored twice, which makes the result exactly symmetric: 3 columns take 6 sums for 9 elements.
FMatrix FMatrix::transposeTimesSelf() const {
    FMatrix r(cols, cols);
    if (!r.data) return r;
    for (uint32_t c = 0; c < cols; ++c) {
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
    // Both bounds are inclusive: rows 1 to 2 and columns 0 to 2 give a 2 x 3 block. They must lie
    // inside the matrix.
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

// Overwrites the elements under b with (row, col) as its top left corner; the whole block has to
// fit, as the shape is not adjusted.
void FMatrix::setBlock(uint32_t row, uint32_t col, const Eigen::MatrixXf& b) {
    for (Eigen::Index i = 0; i < b.rows(); ++i)
        for (Eigen::Index j = 0; j < b.cols(); ++j) data[(row + uint32_t(i)) * cols + col + uint32_t(j)] = b(i, j);
}

Eigen::MatrixXf FMatrix::toEigen() const {
    // MatrixXf stores by columns and this class by rows, so the elements are moved one at a time
    // by index and not as one memory block.
    Eigen::MatrixXf m(rows, cols);
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j) m(i, j) = data[i * cols + j];
    return m;
}

namespace {

// Cofactors and the determinant (rule of Sarrus) in double precision; out may be m.
bool inverse3x3(const float* m, float* out, bool checkDeterminant) {
    // All nine elements are read before the first write, which is what allows out to be m.
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[3], e = m[4], f = m[5];
    const double g = m[6], h = m[7], i = m[8];
    const double det = a * e * i + b * f * g + c * d * h - c * e * g - b * d * i - a * f * h;
    // The negated comparison refuses a NaN determinant too, and out is still untouched at this
    // point. With the check off, a zero determinant leads to non-finite elements.
    if (checkDeterminant && !(std::fabs(det) > 1e-9)) return false;
    const double inv = 1.0 / det;
    out[0] = float((e * i - f * h) * inv);
    out[1] = float((c * h - b * i) * inv);
    out[2] = float((b * f - c * e) * inv);
    out[3] = float((f * g - d * i) * inv);
    out[4] = float((a * i - c * g) * inv);
    out[5] = float((c * d - a * f) * inv);
    out[6] = float((d * h - e * g) * inv);
    out[7] = float((b * g - a * h) * inv);
    out[8] = float((a * e - b * d) * inv);
    return true;
}

// ((p0 + p1) + p2) + p3.
inline float sumLeftToRight(__m128 p) {
    // Adds lane by lane in scalar steps. A horizontal add would form (p0 + p1) + (p2 + p3), which
    // can round differently.
    __m128 s = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    s = _mm_add_ss(s, _mm_movehl_ps(p, p));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3))));
}

// The 3 x 3 determinant a e i + b f g + c d h - c e g - b d i - a f h, term
// by term from the left, in each of four lanes.
inline __m128 det3(__m128 a, __m128 b, __m128 c, __m128 d, __m128 e, __m128 f, __m128 g, __m128 h, __m128 i) {
    __m128 r = _mm_mul_ps(_mm_mul_ps(a, e), i);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(b, f), g));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(c, d), h));
    r = _mm_sub_ps(r, _mm_mul_ps(_mm_mul_ps(c, e), g));
    r = _mm_sub_ps(r, _mm_mul_ps(_mm_mul_ps(b, d), i));
    return _mm_sub_ps(r, _mm_mul_ps(_mm_mul_ps(a, f), h));
}

// The four cofactors of row r from the other three rows p, q, t (in order):
// lane c is the determinant of columns other than c, with the sign (-1)^(r + c).
inline __m128 cofactorRow(__m128 p, __m128 q, __m128 t, __m128 sign) {
    // Lane c takes the columns (1, 2, 3), (0, 2, 3), (0, 1, 3), (0, 1, 2).
#define TRELVO_COLUMNS(v) _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 1)), _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 2, 2)), \
                          _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 3, 3))
    // Each macro use expands to three arguments, so det3 receives the nine elements of a minor.
    // Lane 1, for example, gets elements 0, 2 and 3 of each row.
    const __m128 d = det3(TRELVO_COLUMNS(p), TRELVO_COLUMNS(q), TRELVO_COLUMNS(t));
#undef TRELVO_COLUMNS
    // The mask carries just sign bits, so the exclusive or negates the chosen lanes and leaves the
    // others alone.
    return _mm_xor_ps(d, sign);
}

// The same with AVX: two rows of cofactors per pass.
__attribute__((target("avx"))) inline __m256 det3Avx(__m256 a, __m256 b, __m256 c, __m256 d, __m256 e, __m256 f,
                                                     __m256 g, __m256 h, __m256 i) {
    __m256 r = _mm256_mul_ps(_mm256_mul_ps(a, e), i);
    r = _mm256_add_ps(r, _mm256_mul_ps(_mm256_mul_ps(b, f), g));
    r = _mm256_add_ps(r, _mm256_mul_ps(_mm256_mul_ps(c, d), h));
    r = _mm256_sub_ps(r, _mm256_mul_ps(_mm256_mul_ps(c, e), g));
    r = _mm256_sub_ps(r, _mm256_mul_ps(_mm256_mul_ps(b, d), i));
    return _mm256_sub_ps(r, _mm256_mul_ps(_mm256_mul_ps(a, f), h));
}

// The 256-bit shuffle works within each 128-bit half, so the column patterns are those of the
// four-lane version, with one cofactor row in each half.
__attribute__((target("avx"))) inline __m256 cofactorRowsAvx(__m256 p, __m256 q, __m256 t, __m256 sign) {
#define TRELVO_COLUMNS(v) _mm256_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 1)), \
                          _mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 2, 2)), \
                          _mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 3, 3))
    const __m256 d = det3Avx(TRELVO_COLUMNS(p), TRELVO_COLUMNS(q), TRELVO_COLUMNS(t));
#undef TRELVO_COLUMNS
    return _mm256_xor_ps(d, sign);
}

__attribute__((target("avx"))) bool inverse4x4Avx(const float* m, float* out, bool checkDeterminant) {
    // All four rows are in registers before anything is stored, so out may be m.
    const __m128 r0 = _mm_loadu_ps(m);
    const __m128 r1 = _mm_loadu_ps(m + 4);
    const __m128 r2 = _mm_loadu_ps(m + 8);
    const __m128 r3 = _mm_loadu_ps(m + 12);
    const int neg = int(0x80000000u);
    // Rows 0 and 1 (signs + - + - and - + - +), then rows 2 and 3.
    const __m256 sign = _mm256_castsi256_ps(_mm256_setr_epi32(0, neg, 0, neg, neg, 0, neg, 0));
    // The low half leaves out row 0 and uses rows 1, 2, 3; the high half leaves out row 1 and uses
    // rows 0, 2, 3.
    const __m256 c01 = cofactorRowsAvx(_mm256_setr_m128(r1, r0), _mm256_setr_m128(r2, r2), _mm256_setr_m128(r3, r3), sign);
    __m128 c0 = _mm256_castps256_ps128(c01);
    // Row 0 times its own cofactors is the determinant, so the check can refuse the matrix before
    // the second pass and before out is written.
    const float det = sumLeftToRight(_mm_mul_ps(r0, c0));
    if (checkDeterminant && !(std::fabs(det) > 1e-9f)) return false;
    // Low half: rows 0, 1, 3 for cofactor row 2. High half: rows 0, 1, 2 for cofactor row 3.
    const __m256 c23 = cofactorRowsAvx(_mm256_setr_m128(r0, r0), _mm256_setr_m128(r1, r1), _mm256_setr_m128(r3, r2), sign);
    __m128 c1 = _mm256_extractf128_ps(c01, 1);
    __m128 c2 = _mm256_castps256_ps128(c23);
    __m128 c3 = _mm256_extractf128_ps(c23, 1);
    // The inverse needs the transposed cofactors, so each register holds a finished row of it
    // apart from the scaling.
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 inv = _mm_set1_ps(1.0f / det);
    _mm_storeu_ps(out, _mm_mul_ps(c0, inv));
    _mm_storeu_ps(out + 4, _mm_mul_ps(c1, inv));
    _mm_storeu_ps(out + 8, _mm_mul_ps(c2, inv));
    _mm_storeu_ps(out + 12, _mm_mul_ps(c3, inv));
    return true;
}

// The 16 cofactors by 3x3 determinants, the determinant along the first row,
// each element cofactor x (1 / determinant); four cofactors at a time, with
// the scalar operation order in every lane. out may be m.
bool inverse4x4Sse2(const float* m, float* out, bool checkDeterminant) {
    const __m128 r0 = _mm_loadu_ps(m);
    const __m128 r1 = _mm_loadu_ps(m + 4);
    const __m128 r2 = _mm_loadu_ps(m + 8);
    const __m128 r3 = _mm_loadu_ps(m + 12);
    // Sign patterns of the cofactor rows: + - + - for rows 0 and 2, - + - + for rows 1 and 3.
    const __m128 even = _mm_castsi128_ps(_mm_setr_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
    const __m128 odd = _mm_castsi128_ps(_mm_setr_epi32(int(0x80000000u), 0, int(0x80000000u), 0));
    __m128 c0 = cofactorRow(r1, r2, r3, even);
    const float det = sumLeftToRight(_mm_mul_ps(r0, c0));
    // Comes before the other three cofactor rows, so a refused matrix costs one row of work and
    // leaves out unchanged.
    if (checkDeterminant && !(std::fabs(det) > 1e-9f)) return false;
    __m128 c1 = cofactorRow(r0, r2, r3, odd);
    __m128 c2 = cofactorRow(r0, r1, r3, even);
    __m128 c3 = cofactorRow(r0, r1, r2, odd);
    // Transposed cofactors: element (r, c) is cofactor (c, r).
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 inv = _mm_set1_ps(1.0f / det);
    _mm_storeu_ps(out, _mm_mul_ps(c0, inv));
    _mm_storeu_ps(out + 4, _mm_mul_ps(c1, inv));
    _mm_storeu_ps(out + 8, _mm_mul_ps(c2, inv));
    _mm_storeu_ps(out + 12, _mm_mul_ps(c3, inv));
    return true;
}

bool inverse4x4(const float* m, float* out, bool checkDeterminant) {
    // The wide path needs AVX, which a processor with AVX2 also has. Both paths do the same
    // operations in the same order, so a change to one belongs in the other as well.
    return vision::cpuHasAvx2() ? inverse4x4Avx(m, out, checkDeterminant) : inverse4x4Sse2(m, out, checkDeterminant);
}

}  // namespace

// V diag(s') transpose(U), s' = 1/s where |s| > threshold, else 0. A matrix
// with fewer rows than columns is handled through its transpose.
FMatrix FMatrix::pseudoInverse(float threshold) const {
    // The pseudo-inverse of the transpose is the transpose of the pseudo-inverse. The recursion
    // goes one level deep, because the transposed matrix has more rows than columns, and the code
    // below can count on rows >= cols.
    if (rows < cols) return transposed().pseudoInverse(threshold).transposed();
    FMatrix r(cols, rows);
    if (!r.data) return r;
    FMatrixSVD svd(*this);
    const uint32_t n = cols, m = rows;
    // When the decomposition lacks the expected shapes, the result is the zero matrix of cols x
    // rows that r started as.
    if (svd.V.rows != n || svd.U.rows != m || svd.s.size < int(n)) return r;
    float sinv[64];
    Vector<float> sinvHeap;
    float* si = sinv;
    // Up to 64 singular values are inverted in the stack buffer; beyond that a heap vector takes
    // over, and it lives until the method returns.
    if (n > 64) {
        sinvHeap.resize(int(n));
        si = sinvHeap.data;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const float s = svd.s.data[k];
        // Leaves out directions the matrix maps to nearly nothing. With threshold 1e-9, singular
        // values 4 and 0 become 0.25 and 0, where a plain reciprocal of the second would be
        // infinite.
        si[k] = std::fabs(s) > threshold ? 1.0f / s : 0.0f;
    }
    // Scaling the columns of V once up front makes each result element a single dot product of
    // length n.
    FMatrix vs(n, n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < n; ++k) vs.data[i * n + k] = svd.V.data[i * n + k] * si[k];
    // r(i, j) = sum_k vs(i, k) U(j, k)
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < m; ++j) r.data[i * m + j] = math::dot(vs.data + i * n, svd.U.data + j * n, int(n));
    return r;
}

// Replaces the matrix by its inverse. The closed forms run without the determinant check, so a
// singular 3x3 or 4x4 gives non-finite elements here, whereas inverse() switches to the
// pseudo-inverse. A rectangular matrix ends up with its dimensions swapped.
void FMatrix::invert() {
    if (rows == 3 && cols == 3) {
        // Source and destination are the same array, which the closed forms permit.
        if (data) inverse3x3(data, data, false);
    } else if (rows == 4 && cols == 4) {
        if (data) inverse4x4(data, data, false);
    } else {
        *this = pseudoInverse(0.0f);
    }
    cursor = 0;
}

FMatrix FMatrix::inverse() const {
    // One named result, so that it is built in place of the caller's matrix.
    FMatrix r;
    if ((rows == 3 && cols == 3) || (rows == 4 && cols == 4)) {
        // Every element is written below, or r is replaced.
        r.data = r.inlineData;
        // The shape is set by hand because allocate, with its clearing of the buffer, is bypassed.
        r.rows = rows;
        r.cols = cols;
        // A refused determinant leaves the elements of r unwritten, so r must not be returned as
        // it stands; control falls through to the assignment below.
        if (rows == 3 ? inverse3x3(data, r.data, true) : inverse4x4(data, r.data, true)) return r;
    }
    // Reached by other shapes and by 3x3 or 4x4 matrices whose determinant is within 1e-9 of zero.
    // The move assignment replaces the shape and elements prepared above.
    r = pseudoInverse(1e-9f);
    return r;
}

}  // namespace math
}  // namespace trelvo
