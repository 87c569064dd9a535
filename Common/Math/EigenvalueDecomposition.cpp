/*
 * Computes the eigenvalues and eigenvectors of a general real square matrix, entirely within the
 * constructor. The matrix is copied, brought to Hessenberg form by reflections, then reduced to
 * quasi-triangular Schur form by shifted QR sweeps. Both stages share the working matrix H and the
 * matrix V, which gathers the transformations and ends up with the eigenvectors in its columns.
 * The second stage needs the V built by the first, so their order is fixed. An iteration that does
 * not converge clears a flag and leaves NaN results instead of throwing.
 */
#include "Common/Math/EigenvalueDecomposition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trelvo {
namespace math {

namespace {

// Relative tolerance: decides when a subdiagonal element counts as zero, replaces a vanishing
// divisor once multiplied by norm, and sets the size at which vector entries are scaled down.
const float EPS = 6e-7f;

}  // namespace

// matrix must hold n * n floats in row-major order. It is only read, since the work is done on a
// copy owned by the object.
FEigenvalueDecomposition::FEigenvalueDecomposition(const float* matrix, int32_t n)
    : order(n), realParts(nullptr), imagParts(nullptr), eigenvectors(nullptr), hessenberg(nullptr),
      householder(nullptr), divisionReal(0.f), divisionImag(0.f), converged(true) {
    const size_t nn = size_t(n) * size_t(n);
    eigenvectors = new float[nn];
    realParts = new float[size_t(n)];
    imagParts = new float[size_t(n)];
    hessenberg = new float[nn];
    householder = new float[size_t(n)];
    std::copy(matrix, matrix + nn, hessenberg);
    std::fill(realParts, realParts + n, 0.f);
    std::fill(imagParts, imagParts + n, 0.f);
    std::fill(householder, householder + n, 0.f);
    reduceToHessenberg();
    reduceToRealSchur();
}

FEigenvalueDecomposition::~FEigenvalueDecomposition() {
    delete[] eigenvectors;
    delete[] realParts;
    delete[] imagParts;
    delete[] hessenberg;
    delete[] householder;
}

// Divides xr + i xi by yr + i yi, scaling by the larger part of the divisor so that its square is
// never formed. The quotient goes to divisionReal and divisionImag, which the next call
// overwrites, so read them at once. Example: (1 + 2i) / (3 + 4i) takes the second branch with r =
// 0.75 and d = 6.25, giving 0.44 + 0.08i.
void FEigenvalueDecomposition::complexDivide(float xr, float xi, float yr, float yi) {
    if (std::fabs(yi) < std::fabs(yr)) {
        const float r = yi / yr;
        const float d = yr + r * yi;
        divisionReal = (xr + r * xi) / d;
        divisionImag = (xi - r * xr) / d;
    } else {
        const float r = yr / yi;
        const float d = yi + r * yr;
        divisionReal = (r * xr + xi) / d;
        divisionImag = (r * xi - xr) / d;
    }
}

// Step m applies a Householder reflection that zeroes column m - 1 below row m. Example: entries
// (3, 4) there have scale 7 and g = -5/7, so the subdiagonal becomes -5.
void FEigenvalueDecomposition::reduceToHessenberg() {
    const int n = order;
    float* H = hessenberg;
    float* V = eigenvectors;
    float* ort = householder;
#define Hm(i, j) H[(i) * n + (j)]
#define Vm(i, j) V[(i) * n + (j)]
    for (int m = 1; m <= n - 2; ++m) {
        float scale = 0.f;
        for (int i = m; i <= n - 1; ++i) scale += std::fabs(Hm(i, m - 1));
        // Nothing to eliminate, and dividing by scale would fail.
        if (scale == 0.f) continue;
        float h = 0.f;
        for (int i = n - 1; i >= m; --i) {
            ort[i] = Hm(i, m - 1) / scale;
            h += ort[i] * ort[i];
        }
        float g = std::sqrt(h);
        // g takes the sign opposite to ort[m], so the subtraction below cannot cancel.
        if (ort[m] > 0.f) g = -g;
        // h becomes half the squared length of the reflection vector. It needs the old ort[m], so
        // it must come before the next line.
        h = h - ort[m] * g;
        ort[m] = ort[m] - g;
        // The reflection is applied from the left here and from the right below; both are needed
        // to keep the eigenvalues. Column m - 1 is left out, so its entries below row m still hold
        // the unscaled reflection vector for the later build of V.
        for (int j = m; j < n; ++j) {
            float f = 0.f;
            for (int i = n - 1; i >= m; --i) f += ort[i] * Hm(i, j);
            f = f / h;
            for (int i = m; i < n; ++i) Hm(i, j) -= f * ort[i];
        }
        for (int i = 0; i < n; ++i) {
            float f = 0.f;
            for (int j = n - 1; j >= m; --j) f += ort[j] * Hm(i, j);
            f = f / h;
            for (int j = m; j < n; ++j) Hm(i, j) -= f * ort[j];
        }
        ort[m] = scale * ort[m];
        Hm(m, m - 1) = scale * g;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) Vm(i, j) = i == j ? 1.f : 0.f;
    // Going backwards, V is still the identity outside rows and columns m and up, so only that
    // corner needs updating.
    for (int m = n - 2; m >= 1; --m) {
        if (Hm(m, m - 1) == 0.f) continue;
        for (int i = m + 1; i < n; ++i) ort[i] = Hm(i, m - 1);
        for (int j = m; j < n; ++j) {
            float g = 0.f;
            for (int i = m; i < n; ++i) g += ort[i] * Vm(i, j);
            // The product of the two divisors is -h in unscaled terms, hence the plus sign in the
            // update below. Dividing twice avoids forming that product, which could underflow.
            g = (g / ort[m]) / Hm(m, m - 1);
            for (int i = m; i < n; ++i) Vm(i, j) += g * ort[i];
        }
    }
}

// Works in three phases: QR sweeps split off eigenvalues from the bottom right, back-substitution
// finds the eigenvectors of the resulting triangular form inside H, and a final product with V
// turns them into eigenvectors of the input.
void FEigenvalueDecomposition::reduceToRealSchur() {
    const int nn = order;
    const int n1 = nn - 1;
    float* H = hessenberg;
    float* V = eigenvectors;
    // The Hm and Vm macros expect a local named n.
    const int n = nn;
    // Sum of the shifts subtracted from the active diagonal; it is added back when an eigenvalue
    // is stored.
    float exshift = 0.f;
    float p = 0.f, q = 0.f, r = 0.f, s = 0.f, z = 0.f, t, w, x, y;

    float norm = 0.f;
    // Entries below the subdiagonal are left out because they still hold reflection vectors.
    for (int i = 0; i < nn; ++i)
        for (int j = std::max(i - 1, 0); j < nn; ++j) norm += std::fabs(Hm(i, j));

    int last = n1;
    int iter = 0;
    while (last >= 0) {
        // Walks up from last to the first negligible subdiagonal element; rows l..last then form
        // the active block.
        int l = last;
        while (l > 0) {
            s = std::fabs(Hm(l - 1, l - 1)) + std::fabs(Hm(l, l));
            // A NaN ends the scan here, as if the block split at l.
            if (std::isnan(s)) break;
            if (s == 0.f) s = norm;
            // An exactly zero subdiagonal element always splits.
            if (Hm(l, l - 1) == 0.f || std::fabs(Hm(l, l - 1)) < EPS * s) break;
            --l;
        }

        if (l == last) {
            Hm(last, last) = Hm(last, last) + exshift;
            realParts[last] = Hm(last, last);
            imagParts[last] = 0.f;
            --last;
            iter = 0;
        } else if (l == last - 1) {
            // The trailing 2x2 block is solved directly, q being its discriminant. Example: [[2,
            // 1], [1, 2]] gives w = 1, p = 0, q = 1 and z = 1, so the roots are 3 and 1.
            w = Hm(last, last - 1) * Hm(last - 1, last);
            p = (Hm(last - 1, last - 1) - Hm(last, last)) * 0.5f;
            q = p * p + w;
            z = std::sqrt(std::fabs(q));
            Hm(last, last) = Hm(last, last) + exshift;
            Hm(last - 1, last - 1) = Hm(last - 1, last - 1) + exshift;
            x = Hm(last, last);
            if (q >= 0.f) {
                // Adding with matching signs avoids cancellation; the other root then follows from
                // w / z.
                z = p >= 0.f ? p + z : p - z;
                realParts[last - 1] = x + z;
                realParts[last] = z != 0.f ? x - w / z : x + z;
                imagParts[last - 1] = 0.f;
                imagParts[last] = 0.f;
                // Rotates the block to make it triangular, because back-substitution treats real
                // roots as separate columns. The subdiagonal element is nonzero here, as a zero
                // would have split the block, so s is positive.
                x = Hm(last, last - 1);
                s = std::fabs(x) + std::fabs(z);
                p = x / s;
                q = z / s;
                r = std::sqrt(p * p + q * q);
                p = p / r;
                q = q / r;
                for (int j = last - 1; j < nn; ++j) {
                    z = Hm(last - 1, j);
                    Hm(last - 1, j) = q * z + p * Hm(last, j);
                    Hm(last, j) = q * Hm(last, j) - p * z;
                }
                for (int i = 0; i <= last; ++i) {
                    z = Hm(i, last - 1);
                    Hm(i, last - 1) = q * z + p * Hm(i, last);
                    Hm(i, last) = q * Hm(i, last) - p * z;
                }
                for (int i = 0; i < nn; ++i) {
                    z = Vm(i, last - 1);
                    Vm(i, last - 1) = q * z + p * Vm(i, last);
                    Vm(i, last) = q * Vm(i, last) - p * z;
                }
            } else {
                realParts[last - 1] = x + p;
                realParts[last] = x + p;
                // The positive imaginary part must come first: back-substitution recognises the
                // lower row of a pair by its negative sign.
                imagParts[last - 1] = z;
                imagParts[last] = -z;
            }
            last -= 2;
            iter = 0;
        } else {
            if (iter > MAX_STEPS_PER_EIGENVALUE) {
                // Not converging: what is not found yet is unknown.
                const float nan = std::numeric_limits<float>::quiet_NaN();
                for (int i = 0; i <= last; ++i) realParts[i] = imagParts[i] = nan;
                // Eigenvalues after last stay valid, but no eigenvector has been finished yet.
                std::fill(V, V + size_t(nn) * size_t(nn), nan);
                converged = false;
                return;
            }
            // x, y and w describe the trailing 2x2 block, whose two roots serve as a double shift.
            // This keeps the arithmetic real even for complex roots.
            x = Hm(last, last);
            y = 0.f;
            w = 0.f;
            if (l < last) {
                y = Hm(last - 1, last - 1);
                w = Hm(last, last - 1) * Hm(last - 1, last);
            }
            // Exceptional shift to break a stalled iteration. Example: s = 4 gives x = y = 3 and w
            // = -7, so x * y - w = 16, which is s squared.
            if (iter == 10) {
                exshift += x;
                for (int i = 0; i <= last; ++i) Hm(i, i) -= x;
                s = std::fabs(Hm(last, last - 1)) + std::fabs(Hm(last - 1, last - 2));
                x = y = 0.75f * s;
                w = -0.4375f * s * s;
            }
            // A second attempt shifts by a real root of the trailing block, if it has one.
            if (iter == 30) {
                s = (y - x) / 2.f;
                s = s * s + w;
                if (s > 0.f) {
                    s = std::sqrt(s);
                    if (y < x) s = -s;
                    s = x - w / ((y - x) / 2.f + s);
                    for (int i = 0; i <= last; ++i) Hm(i, i) -= s;
                    exshift += s;
                    x = y = w = 0.964f;
                }
            }
            ++iter;

            // Looks for the lowest row where the sweep can start because the coupling above it is
            // negligible. The block has at least three rows here, so last - 2 is not below l.
            int m = last - 2;
            while (m >= l) {
                z = Hm(m, m);
                r = x - z;
                s = y - z;
                p = (r * s - w) / Hm(m + 1, m) + Hm(m, m + 1);
                q = Hm(m + 1, m + 1) - z - r - s;
                r = Hm(m + 2, m + 1);
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p = p / s;
                q = q / s;
                r = r / s;
                // Must precede the next test, which reads column m - 1 and would leave the matrix
                // at m = 0.
                if (m == l) break;
                if (std::fabs(Hm(m, m - 1)) * (std::fabs(q) + std::fabs(r)) <
                    EPS * (std::fabs(p) * (std::fabs(Hm(m - 1, m - 1)) + std::fabs(z) + std::fabs(Hm(m + 1, m + 1)))))
                    break;
                --m;
            }
            // Clears what lies below the subdiagonal, since the sweep reads these places as its
            // bulge.
            for (int i = m + 2; i <= last; ++i) {
                Hm(i, i - 2) = 0.f;
                if (i > m + 2) Hm(i, i - 3) = 0.f;
            }
            // Chases the bulge down the block with reflections over three rows, or two in the last
            // step.
            for (int k = m; k <= last - 1; ++k) {
                const bool notlast = (k != last - 1);
                if (k != m) {
                    p = Hm(k, k - 1);
                    q = Hm(k + 1, k - 1);
                    r = notlast ? Hm(k + 2, k - 1) : 0.f;
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x != 0.f) {
                        p = p / x;
                        q = q / x;
                        r = r / x;
                    }
                }
                if (x == 0.f) break;
                s = std::sqrt(p * p + q * q + r * r);
                // With the sign of p, the sum p + s cannot cancel.
                if (p < 0.f) s = -s;
                if (s != 0.f) {
                    if (k != m)
                        Hm(k, k - 1) = -s * x;
                    else if (l != m)
                        Hm(k, k - 1) = -Hm(k, k - 1);
                    // Factors the reflection into a column (x, y, z) and a row (1, q, r). Example:
                    // p = 0.6, q = 0.8, r = 0 gives s = 1, x = 1.6, y = 0.8 and q = 0.5, which
                    // maps (0.6, 0.8) to (-1, 0).
                    p = p + s;
                    x = p / s;
                    y = q / s;
                    z = r / s;
                    q = q / p;
                    r = r / p;
                    // Runs to the last column, not just to last, because the eigenvectors need the
                    // whole Schur form. The column update starts at row 0 for the same reason.
                    for (int j = k; j < nn; ++j) {
                        p = Hm(k, j) + q * Hm(k + 1, j);
                        if (notlast) {
                            p = p + r * Hm(k + 2, j);
                            Hm(k + 2, j) = Hm(k + 2, j) - p * z;
                        }
                        Hm(k, j) = Hm(k, j) - p * x;
                        Hm(k + 1, j) = Hm(k + 1, j) - p * y;
                    }
                    for (int i = 0; i <= std::min(last, k + 3); ++i) {
                        p = x * Hm(i, k) + y * Hm(i, k + 1);
                        if (notlast) {
                            p = p + z * Hm(i, k + 2);
                            Hm(i, k + 2) = Hm(i, k + 2) - p * r;
                        }
                        Hm(i, k) = Hm(i, k) - p;
                        Hm(i, k + 1) = Hm(i, k + 1) - p * q;
                    }
                    for (int i = 0; i < nn; ++i) {
                        p = x * Vm(i, k) + y * Vm(i, k + 1);
                        if (notlast) {
                            p = p + z * Vm(i, k + 2);
                            Vm(i, k + 2) = Vm(i, k + 2) - p * r;
                        }
                        Vm(i, k) = Vm(i, k) - p;
                        Vm(i, k + 1) = Vm(i, k + 1) - p * q;
                    }
                }
            }
        }
    }

    // For a zero matrix V is still the identity, and the divisors based on norm would be zero.
    if (norm == 0.f) return;

    // Each solution overwrites its own column of H. Going from right to left keeps the columns
    // still to be read intact.
    for (last = n1; last >= 0; --last) {
        p = realParts[last];
        q = imagParts[last];
        if (q == 0.f) {
            int l = last;
            Hm(last, last) = 1.f;
            for (int i = last - 1; i >= 0; --i) {
                w = Hm(i, i) - p;
                r = 0.f;
                for (int j = l; j <= last; ++j) r = r + Hm(i, j) * Hm(j, last);
                // Lower row of a complex pair: its values are saved and solved together with the
                // row above. l stays put, so that row's sum leaves out the unknown.
                if (imagParts[i] < 0.f) {
                    z = w;
                    s = r;
                } else {
                    l = i;
                    if (imagParts[i] == 0.f) {
                        // A repeated eigenvalue can make w zero; a tiny divisor keeps the result
                        // finite.
                        Hm(i, last) = w != 0.f ? -r / w : -r / (EPS * norm);
                    } else {
                        x = Hm(i, i + 1);
                        y = Hm(i + 1, i);
                        q = (realParts[i] - p) * (realParts[i] - p) + imagParts[i] * imagParts[i];
                        t = (x * s - z * r) / q;
                        Hm(i, last) = t;
                        Hm(i + 1, last) = std::fabs(x) > std::fabs(z) ? (-r - w * t) / x : (-s - y * t) / z;
                    }
                    t = std::fabs(Hm(i, last));
                    // Rescales once t exceeds about 1291, to prevent overflow. An eigenvector may
                    // have any nonzero length.
                    if ((EPS * t) * t > 1.f)
                        for (int j = i; j <= last; ++j) Hm(j, last) = Hm(j, last) / t;
                }
            }
        } else if (q < 0.f) {
            int l = last - 1;
            if (std::fabs(Hm(last, last - 1)) > std::fabs(Hm(last - 1, last))) {
                Hm(last - 1, last - 1) = q / Hm(last, last - 1);
                Hm(last - 1, last) = -(Hm(last, last) - p) / Hm(last, last - 1);
            } else {
                complexDivide(0.f, -Hm(last - 1, last), Hm(last - 1, last - 1) - p, q);
                Hm(last - 1, last - 1) = divisionReal;
                Hm(last - 1, last) = divisionImag;
            }
            // Fixes the vector's last component at i. The zero also lets the final product stop at
            // k = j for column last - 1.
            Hm(last, last - 1) = 0.f;
            Hm(last, last) = 1.f;
            for (int i = last - 2; i >= 0; --i) {
                float ra = 0.f, sa = 0.f;
                for (int j = l; j <= last; ++j) {
                    ra = ra + Hm(i, j) * Hm(j, last - 1);
                    sa = sa + Hm(i, j) * Hm(j, last);
                }
                w = Hm(i, i) - p;
                if (imagParts[i] < 0.f) {
                    z = w;
                    r = ra;
                    s = sa;
                } else {
                    l = i;
                    if (imagParts[i] == 0.f) {
                        complexDivide(-ra, -sa, w, q);
                        Hm(i, last - 1) = divisionReal;
                        Hm(i, last) = divisionImag;
                    } else {
                        x = Hm(i, i + 1);
                        y = Hm(i + 1, i);
                        float vr = (realParts[i] - p) * (realParts[i] - p) + imagParts[i] * imagParts[i] - q * q;
                        const float vi = (realParts[i] - p) * 2.f * q;
                        if (vr == 0.f && vi == 0.f)
                            vr = EPS * norm *
                                 (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(z));
                        complexDivide(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi);
                        Hm(i, last - 1) = divisionReal;
                        Hm(i, last) = divisionImag;
                        // Uses the row with the larger coefficient to find the second unknown.
                        if (std::fabs(x) > (std::fabs(z) + std::fabs(q))) {
                            Hm(i + 1, last - 1) = (-ra - w * Hm(i, last - 1) + q * Hm(i, last)) / x;
                            Hm(i + 1, last) = (-sa - w * Hm(i, last) - q * Hm(i, last - 1)) / x;
                        } else {
                            complexDivide(-r - y * Hm(i, last - 1), -s - y * Hm(i, last), z, q);
                            Hm(i + 1, last - 1) = divisionReal;
                            Hm(i + 1, last) = divisionImag;
                        }
                    }
                    // Both columns share one factor, or the ratio of real to imaginary parts would
                    // change.
                    t = std::max(std::fabs(Hm(i, last - 1)), std::fabs(Hm(i, last)));
                    if ((EPS * t) * t > 1.f)
                        for (int j = i; j <= last; ++j) {
                            Hm(j, last - 1) = Hm(j, last - 1) / t;
                            Hm(j, last) = Hm(j, last) / t;
                        }
                }
            }
        }
    }

    // Column j of V is replaced using columns 0..j, so j must descend to keep the lower ones
    // unchanged. The resulting vectors are not normalised.
    for (int j = nn - 1; j >= 0; --j)
        for (int i = 0; i < nn; ++i) {
            z = 0.f;
            for (int k = 0; k <= j; ++k) z = z + Vm(i, k) * Hm(k, j);
            Vm(i, j) = z;
        }
#undef Hm
#undef Vm
}

}  // namespace math
}  // namespace trelvo
