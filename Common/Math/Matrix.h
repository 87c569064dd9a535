#ifndef TRELVO_COMMON_MATRIX_H
#define TRELVO_COMMON_MATRIX_H

#include <cstdint>

#include <Eigen/Core>

namespace trelvo {
namespace math {

template <typename T>
class Vector;

// Heap-allocated float vector of run-time length. Two-operand operations run
// over the size of the left operand; callers pass operands of equal size.
// Element loops are unrolled by four and add strictly left to right.
template <>
class Vector<float> {
public:
    float* data;
    int size;

    Vector();
    explicit Vector(int size);
    Vector(int size, float value);
    Vector(const Vector& other);
    Vector(Vector&& other) noexcept;
    ~Vector();

    Vector& operator=(const Vector& other);
    Vector& operator=(Vector&& other) noexcept;

    float& operator[](int i) { return data[i]; }
    const float& operator[](int i) const { return data[i]; }
    float& operator()(int i) { return data[i]; }
    const float& operator()(int i) const { return data[i]; }

    void setZero();
    // A different size drops the elements and gives n zeros.
    void resize(int n);

    float dot(const Vector& other) const;
    float norm() const;
    float squaredNorm() const;

    Vector operator+(const Vector& other) const;
    Vector operator-(const Vector& other) const;
    Vector operator*(float factor) const;
    Vector cwiseProduct(const Vector& other) const;
    // Both vectors have 3 elements.
    Vector cross(const Vector& other) const;

private:
    void allocate(int n);
};

typedef Vector<float> FVector;

// Small dense float matrix stored row by row: element (r, c) at r * cols + c.
// Operand shapes are the caller's business and are not checked. Matrices of
// up to 16 elements (poses, intrinsics) keep them inside the object, larger
// ones on the heap; data points at them either way (null when empty).
class FMatrix {
public:
    float* data;
    uint32_t rows;
    uint32_t cols;
    // Position for callers that fill the matrix element by element; every
    // operation that produces or reshapes a matrix sets it to 0.
    int cursor;

    FMatrix();
    FMatrix(uint32_t rows, uint32_t cols);
    FMatrix(uint32_t rows, uint32_t cols, float value);
    FMatrix(const FMatrix& other);
    FMatrix(FMatrix&& other) noexcept;
    ~FMatrix();

    FMatrix& operator=(const FMatrix& other);
    FMatrix& operator=(FMatrix&& other) noexcept;

    float& operator()(uint32_t r, uint32_t c) { return data[r * cols + c]; }
    const float& operator()(uint32_t r, uint32_t c) const { return data[r * cols + c]; }

    // Keeps the overlapping elements, new ones are 0.
    void resize(uint32_t rows, uint32_t cols);
    // resize, then the diagonal elements that are new get value.
    void resizeWithDiagonal(uint32_t rows, uint32_t cols, float value);
    void setFromArray(const float* rowMajor);
    void setZero();
    // Zeroes, then value on the first min(rows, cols) diagonal elements.
    void setDiagonal(float value);

    FMatrix& operator+=(const FMatrix& other);
    FMatrix& operator-=(const FMatrix& other);
    FMatrix operator+(const FMatrix& other) const;
    FMatrix operator-(const FMatrix& other) const;
    FMatrix operator*(float factor) const;
    FMatrix operator*(const FMatrix& other) const;
    Vector<float> operator*(const Vector<float>& x) const;

    FMatrix transposed() const;
    // transpose(A) * A.
    FMatrix transposeTimesSelf() const;
    // Inclusive row and column ranges.
    FMatrix getBlock(uint32_t firstRow, uint32_t lastRow, uint32_t firstCol, uint32_t lastCol) const;
    Vector<float> getColumn(uint32_t col) const;
    // Copies b with its top-left element at (row, col).
    void setBlock(uint32_t row, uint32_t col, const Eigen::MatrixXf& b);
    Eigen::MatrixXf toEigen() const;

    // In place: closed form for 3x3 and 4x4 (no determinant test), the
    // pseudo-inverse for every other shape.
    void invert();
    // Closed form for 3x3 and 4x4 when |det| > 1e-9, otherwise the
    // pseudo-inverse with singular values up to 1e-9 treated as 0.
    FMatrix inverse() const;

private:
    static const uint32_t kInlineElements = 16;

    void allocate(uint32_t rows, uint32_t cols);
    void release();
    // Takes other's elements (copied when they live inside it) and leaves it empty.
    void takeFrom(FMatrix& other);
    FMatrix pseudoInverse(float threshold) const;

    float inlineData[kInlineElements];
};

}  // namespace math
}  // namespace trelvo

#endif
