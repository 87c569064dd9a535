/*
 * Estimates the 3 x 3 row-major homography that takes src points to dst points, both stored as x,
 * y pairs, and offers helpers to apply it, normalize it and convert between pixels and metric
 * units. Exactly four points go through a closed form that passes by way of the unit square; any
 * other count is solved as a homogeneous least-squares problem by SVD. For more than four points
 * the equations are first reduced to a 9 x 9 triangle, which keeps the SVD small.
 */
#include "Tracking/Features/Homography.h"

#include <cmath>
#include <vector>

#include "Common/Math/SVD.h"

namespace trelvo {
namespace tracking {

namespace {

// Projective map of the unit square's corners (0, 0), (1, 0), (1, 1), (0, 1)
// onto c0..c3; false when the reciprocal is NaN.
bool squareToQuad(const float* c, float* A) {
    const float x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3], x2 = c[4], y2 = c[5], x3 = c[6], y3 = c[7];
    // Both sums vanish for a parallelogram, which makes g and h zero and the map affine. The
    // corners (0, 0), (2, 0), (2, 1), (0, 1) give simply x scaled by 2.
    const float sx = x0 - x1 + x2 - x3;
    const float sy = y0 - y1 + y2 - y3;
    const float dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const float r = 1.0f / (dx1 * dy2 - dx2 * dy1);
    if (std::isnan(r)) return false;
    const float g = (sx * dy2 - dx2 * sy) * r;
    const float h = (dx1 * sy - sx * dy1) * r;
    A[0] = x1 - x0 + g * x1;
    A[1] = x3 - x0 + h * x3;
    A[2] = x0;
    A[3] = y1 - y0 + g * y1;
    A[4] = y3 - y0 + h * y3;
    A[5] = y0;
    A[6] = g;
    A[7] = h;
    A[8] = 1.0f;
    return true;
}

// Corners in the order p0, p3, p2, p1.
void cornerOrder(const float* p, float* c) {
    const int order[4] = {0, 3, 2, 1};
    for (int k = 0; k < 4; ++k) {
        c[2 * k] = p[2 * order[k]];
        c[2 * k + 1] = p[2 * order[k] + 1];
    }
}

// Sum of x[i] y[i] over [begin, end) in four running sums.
float dotRange(const float* x, const float* y, int begin, int end) {
    // The grouping of the sums determines the float rounding, so changing it can shift results in
    // the last digits.
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = begin;
    for (; i + 3 < end; i += 4) {
        s0 += x[i] * y[i];
        s1 += x[i + 1] * y[i + 1];
        s2 += x[i + 2] * y[i + 2];
        s3 += x[i + 3] * y[i + 3];
    }
    for (; i < end; ++i) s0 += x[i] * y[i];
    return (s0 + s1) + (s2 + s3);
}

// Householder QR of the rows x 9 row-major matrix: its first nine rows
// become the upper-triangular R. Works on a column-major copy so that the
// column loops run over contiguous memory.
void householderTriangularize(float* a, int rows) {
    // Element (i, j) sits at j * rows + i. At least nine rows are required, because R is read back
    // from the first nine.
    std::vector<float> cm(size_t(rows) * 9);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < 9; ++j) cm[size_t(j) * size_t(rows) + size_t(i)] = a[i * 9 + j];
    for (int k = 0; k < 9; ++k) {
        float* ck = &cm[size_t(k) * size_t(rows)];
        const float norm2 = dotRange(ck, ck, k, rows);
        const float norm = std::sqrt(norm2);
        if (norm == 0.0f) continue;
        // Takes the sign opposite to x's first entry so that xk - alpha adds magnitudes instead of
        // cancelling. For x = (3, 4), alpha is -5, v = (8, 4), vv = 80 and beta = 0.025; the
        // reflection subtracts v once and leaves (-5, 0).
        const float alpha = ck[k] > 0.0f ? -norm : norm;
        // v = x - alpha e1 (kept in column k), H = I - 2 v v^T / (v^T v).
        const float xk = ck[k];
        ck[k] = xk - alpha;
        const float vv = norm2 - xk * xk + ck[k] * ck[k];
        // Written as a negation so that NaN is caught too; the column gets its diagonal entry back
        // and is left unreflected.
        if (!(vv > 0.0f)) {
            ck[k] = xk;
            continue;
        }
        const float beta = 2.0f / vv;
        // Columns to the left are already zero below their diagonal, and rows above k hold
        // finished parts of R, so neither is touched.
        for (int j = k + 1; j < 9; ++j) {
            float* cj = &cm[size_t(j) * size_t(rows)];
            const float d = dotRange(ck, cj, k, rows) * beta;
            for (int i = k; i < rows; ++i) cj[i] -= d * ck[i];
        }
        // Column k itself becomes (alpha, 0, ..., 0).
        ck[k] = alpha;
        for (int i = k + 1; i < rows; ++i) ck[i] = 0.0f;
    }
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) a[i * 9 + j] = cm[size_t(j) * size_t(rows) + size_t(i)];
}

}  // namespace

bool computeHomography(const float* src, const float* dst, int32_t n, float* H, int32_t) {
    if (n == 4) return computeHomographyFourPoints(src, dst, H);
    return computeHomographyLeastSquares(src, dst, n, H);
}

// Composes H = B * inverse(A), where A maps the unit square to the source quad and B maps it to
// the destination quad. Both quads are reordered in the same way, which keeps point k of one
// paired with point k of the other.
bool computeHomographyFourPoints(const float* src, const float* dst, float* H) {
    float cs[8], cd[8], A[9], B[9];
    cornerOrder(src, cs);
    cornerOrder(dst, cd);
    if (!squareToQuad(cs, A) || !squareToQuad(cd, B)) return false;
    // Adjugate of A.
    float adj[9];
    adj[0] = A[4] * A[8] - A[5] * A[7];
    adj[1] = A[2] * A[7] - A[1] * A[8];
    adj[2] = A[1] * A[5] - A[2] * A[4];
    adj[3] = A[5] * A[6] - A[3] * A[8];
    adj[4] = A[0] * A[8] - A[2] * A[6];
    adj[5] = A[2] * A[3] - A[0] * A[5];
    adj[6] = A[3] * A[7] - A[4] * A[6];
    adj[7] = A[1] * A[6] - A[0] * A[7];
    adj[8] = A[0] * A[4] - A[1] * A[3];
    // Expands the determinant along A's first row, reusing the cofactors in the adjugate's first
    // column.
    const float invDet = 1.0f / (A[0] * adj[0] + A[1] * adj[3] + A[2] * adj[6]);
    if (std::isnan(invDet)) return false;
    // Collected apart from H so that a failure leaves the caller's matrix untouched.
    float R[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s += B[3 * i + k] * adj[3 * k + j];
            R[3 * i + j] = s * invDet;
            if (std::isnan(R[3 * i + j])) return false;
        }
    for (int i = 0; i < 9; ++i) H[i] = R[i];
    return true;
}

// Each point pair contributes two rows of A h = 0, obtained by multiplying x = (h0 X + h1 Y + h2)
// / (h6 X + h7 Y + h8), and likewise y, by the denominator. With no points H is filled with zeros
// and the answer is still true.
bool computeHomographyLeastSquares(const float* src, const float* dst, int32_t n, float* H) {
    if (n <= 0) {
        for (int i = 0; i < 9; ++i) H[i] = 0.0f;
        return true;
    }
    std::vector<float> a(size_t(n) * 18);
    for (int32_t i = 0; i < n; ++i) {
        const float X = src[2 * i], Y = src[2 * i + 1], x = dst[2 * i], y = dst[2 * i + 1];
        float* r0 = &a[size_t(i) * 18];
        float* r1 = r0 + 9;
        r0[0] = X;
        r0[1] = Y;
        r0[2] = 1.0f;
        r0[3] = r0[4] = r0[5] = 0.0f;
        r0[6] = -x * X;
        r0[7] = -x * Y;
        r0[8] = -x;
        r1[0] = r1[1] = r1[2] = 0.0f;
        r1[3] = X;
        r1[4] = Y;
        r1[5] = 1.0f;
        r1[6] = -y * X;
        r1[7] = -y * Y;
        r1[8] = -y;
    }
    int rows = 2 * n;
    // Five points give 10 rows and are reduced; four points passed here directly give 8 and go to
    // the SVD as they are.
    if (rows > 9) {
        // The right singular vectors of A are those of its triangular factor
        // R (A = QR): decompose the 9 x 9 R instead of the tall A.
        householderTriangularize(a.data(), rows);
        rows = 9;
    }
    math::FSVD svd(a.data(), rows, 9);
    if (!svd.V) {
        for (int i = 0; i < 9; ++i) H[i] = 0.0f;
        return true;
    }
    // Takes the last column of V as the solution. It has unit length and an arbitrary sign, so
    // H[8] is generally not 1 until normalizeHomography() is applied.
    for (int i = 0; i < 9; ++i) H[i] = svd.V[i * 9 + 8];
    return true;
}

// A point whose denominator is zero comes out with infinite or NaN coordinates.
void applyHomography(float x, float y, float* outX, float* outY, const float* H) {
    const float inv = 1.0f / (H[6] * x + H[7] * y + H[8]);
    const float u = (H[0] * x + H[1] * y + H[2]) * inv;
    const float v = (H[3] * x + H[4] * y + H[5]) * inv;
    *outX = u;
    *outY = v;
}

// H[8] must not be zero. It is set to 1 explicitly because multiplying by the rounded reciprocal
// may miss 1 slightly.
void normalizeHomography(float* H) {
    const float inv = 1.0f / H[8];
    for (int i = 0; i < 9; ++i) H[i] *= inv;
    H[8] = 1.0f;
}

// Pixel centres lie on whole numbers, so a width of 640 spans 0 to 639 and has its centre at
// 319.5.
Vector2d imageCenter(float width, float height) { return Vector2d((width - 1.0f) / 2.0f, (height - 1.0f) / 2.0f); }

Vector2d pixelsPerUnit(float widthPixels, float heightPixels, float metricWidth, float metricHeight) {
    return Vector2d(widthPixels / metricWidth, heightPixels / metricHeight);
}

Vector2d unitsPerPixel(float widthPixels, float heightPixels, float metricWidth, float metricHeight) {
    return Vector2d(metricWidth / widthPixels, metricHeight / heightPixels);
}

Vector2d metricOrigin(float widthPixels, float heightPixels, float metricWidth, float metricHeight) {
    return Vector2d(metricWidth / widthPixels * (-(widthPixels - 1.0f) / 2.0f),
                    metricHeight / heightPixels * (-(heightPixels - 1.0f) / 2.0f));
}

}  // namespace tracking
}  // namespace trelvo
