/*
 * Small dense linear algebra on caller-owned float arrays: products, fixed-size inverses, rigid
 * transforms and Cholesky solvers. Fixed-size routines mostly build their result in locals and
 * copy it out last, so input and output may be the same array, while the general product and the
 * scaling loop write straight to the output. The solvers share one pattern: factor A into L times
 * its transpose, substitute forward for y, then backward for x. Two factorizations serve them: the
 * packed one stops at a bad pivot, the full one carries on with zeros. Array sizes are not
 * checked, so the caller must supply enough elements.
 */
#include "Common/Math/FloatArray.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Common/System/Logging.h"

namespace trelvo {
namespace math {

namespace {

// Needs j <= i, since the upper triangle has no storage; (2, 1) maps to 2 * 3 / 2 + 1 = 4, the
// fifth element.
inline int packed(int i, int j) { return i * (i + 1) / 2 + j; }

}  // namespace

Vector3d crossVector3d(const Vector3d& a, const Vector3d& b) {
    return Vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The three locals let out be a or b: no component is stored until all the inputs have been read.
void cross3(const float* a, const float* b, float* out) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float dot(const float* a, const float* b, int n) {
    float sum = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // Each product joins the single running sum. Four separate partial sums would round
        // differently and change the last bits of the result.
        sum = sum + a[i] * b[i];
        sum = sum + a[i + 1] * b[i + 1];
        sum = sum + a[i + 2] * b[i + 2];
        sum = sum + a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i) sum = sum + a[i] * b[i];
    return sum;
}

float norm(const float* a, int n) { return std::sqrt(dot(a, a, n)); }

void normalize(float* a, int n) {
    // Taken once before the loop, because the divisions overwrite the elements it is computed
    // from.
    const float len = norm(a, n);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        a[i] /= len;
        a[i + 1] /= len;
        a[i + 2] /= len;
        a[i + 3] /= len;
    }
    for (; i < n; ++i) a[i] /= len;
}

// Row by row, so the entries of l needed for (i, j) already exist. Packed a = {4, 2, 5} gives l =
// {2, 1, 2}: sqrt(4), 2 / 2, then sqrt(5 - 1 * 1). Each a(i, j) is read before l(i, j) is written,
// so both may share storage.
int choleskyPacked(const float* a, float* l, int n) {
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            float sum = a[packed(i, j)];
            for (int k = 0; k < j; ++k) sum -= l[packed(i, k)] * l[packed(j, k)];
            if (i == j) {
                // Written as a negated test so that a NaN sum is rejected along with zero and
                // negative ones. On return 1, l holds the entries finished so far.
                if (!(sum > 0.0f)) return 1;
                l[packed(i, i)] = std::sqrt(sum);
            } else {
                l[packed(i, j)] = sum / l[packed(j, j)];
            }
        }
    }
    return 0;
}

// Column by column, reading just the lower triangle of a. Entries of l above the diagonal are not
// written, so a caller that wants zeros there clears them beforehand.
void choleskyFull(const float* a, int n, float* l) {
    for (int j = 0; j < n; ++j) {
        float sum = a[j * n + j];
        for (int k = 0; k < j; ++k) sum -= l[j * n + k] * l[j * n + k];
        // A NaN sum fails the comparison too and gives a zero pivot.
        const float d = sum > 0.0f ? std::sqrt(sum) : 0.0f;
        l[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            // Without this branch a zero pivot would divide by zero and spread non-finite values
            // into the later columns.
            if (d == 0.0f) {
                l[i * n + j] = 0.0f;
                continue;
            }
            float s = a[i * n + j];
            for (int k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = s / d;
        }
    }
}

void scaleArray(int n, int m, const float* in, float factor, float* out) {
    const long count = long(n) * long(m);
    long i = 0;
    for (; i + 4 <= count; i += 4) {
        out[i] = factor * in[i];
        out[i + 1] = factor * in[i + 1];
        out[i + 2] = factor * in[i + 2];
        out[i + 3] = factor * in[i + 3];
    }
    for (; i < count; ++i) out[i] = factor * in[i];
}

void multiply3x3Vector(const float* m, const float* v, float* out) {
    const float x = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    const float y = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
    const float z = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void multiply3x3(const float* a, const float* b, float* out) {
    // The product is finished here before the copy, so out may be a or b.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, r, sizeof(r));
}

void setIdentity(int n, float* out) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out[i * n + j] = i == j ? 1.0f : 0.0f;
}

float determinant3x3(const float* m) {
    return m[0] * m[4] * m[8] + m[1] * m[5] * m[6] + m[2] * m[3] * m[7] - m[2] * m[4] * m[6] -
           m[1] * m[3] * m[8] - m[0] * m[5] * m[7];
}

void invert3x3(const float* m, float* out) {
    const float det = determinant3x3(m);
    // The cofactors are stored already transposed, r[1] being the cofactor of m[3]. Copying at the
    // end allows out to be m.
    float r[9];
    r[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    r[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    r[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    r[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    r[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    r[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    r[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    r[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    r[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    std::memcpy(out, r, sizeof(r));
}

void multiplyMatrices(const float* a, const float* b, float* out, int r, int k, int c) {
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            // Each element goes to out as soon as it is summed, so out must not overlap a or b.
            // With k = 0 the result is all zeros.
            float sum = 0.0f;
            for (int l = 0; l < k; ++l) sum = sum + a[i * k + l] * b[l * c + j];
            out[i * c + j] = sum;
        }
    }
}

void composeRigid(const float* a, const float* b, float* out) {
    float r[16];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float sum = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j];
            // The implied fourth row of b is 0 0 0 1, so the translation of a enters in column 3
            // alone. out needs room for 16 floats although the inputs have 12.
            r[i * 4 + j] = j == 3 ? sum + a[i * 4 + 3] : sum;
        }
    }
    r[12] = 0.0f;
    r[13] = 0.0f;
    r[14] = 0.0f;
    r[15] = 1.0f;
    std::memcpy(out, r, sizeof(r));
}

void invertRotationTranslation(const float* r, const Vector3d& t, float* rOut, float* tOut) {
    float rt[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rt[i * 3 + j] = r[j * 3 + i];
    float nt[3];
    for (int i = 0; i < 3; ++i) nt[i] = -(rt[i * 3] * t.x + rt[i * 3 + 1] * t.y + rt[i * 3 + 2] * t.z);
    std::memcpy(rOut, rt, sizeof(rt));
    std::memcpy(tOut, nt, sizeof(nt));
}

void invertRigid3x4(const float* t, float* out) {
    float r[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[i * 4 + j] = t[j * 4 + i];
        // Column i of the rotation times the translation, negated. With an identity rotation a
        // translation of (1, 2, 3) becomes (-1, -2, -3).
        r[i * 4 + 3] = -(t[i] * t[3] + t[4 + i] * t[7] + t[8 + i] * t[11]);
    }
    std::memcpy(out, r, sizeof(r));
}

void invertIntrinsicMatrix(const float* k, float* out) {
    const float fx = k[0], cx = k[2], fy = k[4], cy = k[5];
    // Undoes u = fx x + cx: with fx = 500 and cx = 320 the first row is 0.002, 0, -0.64.
    const float r[9] = {1.0f / fx, 0.0f, -cx / fx, 0.0f, 1.0f / fy, -cy / fy, 0.0f, 0.0f, 1.0f};
    std::memcpy(out, r, sizeof(r));
}

void solveLinearSystem(int n, const float* a, const float* b, float* x) {
    if (n <= 0) return;
    float stackL[64];
    float stackY[8];
    float* l = stackL;
    float* y = stackY;
    float* heap = nullptr;
    // Up to 8 unknowns fit the stack buffers (8 * 8 for l, 8 for y); larger systems take one heap
    // block with y behind l, so n = 10 needs 110 floats and y starts at 100.
    if (n > 8) {
        heap = new (std::nothrow) float[size_t(n) * size_t(n) + size_t(n)];
        if (!heap) {
            logError("Could not allocate a linear system of %d unknowns", n);
            // x keeps its previous contents on this path.
            return;
        }
        l = heap;
        y = heap + size_t(n) * size_t(n);
    }
    std::memset(l, 0, sizeof(float) * size_t(n) * size_t(n));
    choleskyFull(a, n, l);
    // Forward substitution, L y = b. b is read completely before x is first written, so the two
    // may be the same array.
    for (int i = 0; i < n; ++i) {
        float s = b[i];
        for (int j = 0; j < i; ++j) s -= l[i * n + j] * y[j];
        const float d = l[i * n + i];
        y[i] = d != 0.0f ? s / d : 0.0f;
    }
    // Backward substitution with the transpose of L, hence l[j * n + i] walks down column i. Going
    // from the last row up means that each x[j] used is already solved.
    for (int i = n - 1; i >= 0; --i) {
        float s = y[i];
        for (int j = i + 1; j < n; ++j) s -= l[j * n + i] * x[j];
        const float d = l[i * n + i];
        x[i] = d != 0.0f ? s / d : 0.0f;
    }
    // heap is still null when the stack buffers were used, and deleting null does nothing.
    delete[] heap;
}

namespace {

template <int N>
int solveNormalEquations(float* x, const float* a, const float* b) {
    // N is a compile-time constant, so all working storage is on the stack and no allocation can
    // fail.
    float l[N * (N + 1) / 2];
    if (choleskyPacked(a, l, N) != 0) return -1;
    float y[N];
    for (int i = 0; i < N; ++i) {
        float s = b[i];
        for (int j = 0; j < i; ++j) s -= l[packed(i, j)] * y[j];
        y[i] = s / l[packed(i, i)];
    }
    // The first writes to x happen here, after the factorization has succeeded. That is why a
    // failed solve leaves x as it was.
    for (int i = N - 1; i >= 0; --i) {
        float s = y[i];
        for (int j = i + 1; j < N; ++j) s -= l[packed(j, i)] * x[j];
        x[i] = s / l[packed(i, i)];
    }
    return 0;
}

}  // namespace

int solveNormalEquations4(float* x, const float* a, const float* b) { return solveNormalEquations<4>(x, a, b); }

int solveNormalEquations6(float* x, const float* a, const float* b) { return solveNormalEquations<6>(x, a, b); }

int solveNormalEquations8(float* x, const float* a, const float* b) { return solveNormalEquations<8>(x, a, b); }

// Uses the same instantiation as solveNormalEquations8, so the two give identical results.
int choleskySolve8(float* x, const float* a, const float* b) { return solveNormalEquations<8>(x, a, b); }

}  // namespace math
}  // namespace trelvo
