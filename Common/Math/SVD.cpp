/*
 * Singular value decomposition A = U * diag(s) * transpose(V) of row-major float matrices, with
 * the values in descending order. decomposeSVD picks the norm function, decompose supplies working
 * memory and pads wide input to a square, and svdCore does the numerical work. The core overwrites
 * its input, so FMatrixSVD and FSVD each pass a copy and keep the results in their own storage. An
 * m x n input needs room for min(m + 1, n) values, min(m, n) columns of U and a square V of side
 * n.
 */
#include "Common/Math/SVD.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Common/System/Logging.h"

namespace trelvo {
namespace math {

namespace {

struct HypotStd {
    float operator()(float a, float b) const { return std::hypot(a, b); }
};

struct HypotPlain {
    float operator()(float a, float b) const { return std::sqrt(a * a + b * b); }
};

// Relative tolerance for dropping an element: beside diagonal values 3 and 2, a superdiagonal
// element of up to 3e-7 counts as 0.
const float kEps = 6e-8f;
// Limit on the passes for all values together, not for each one. NaN elements fail every
// convergence comparison, so the loop needs this limit to end.
const int kMaxPasses = 1000;

// Householder bidiagonalisation, accumulation of U and V, then implicit-shift
// QR sweeps on the bidiagonal. Needs m >= n >= 1. a is m x n and is
// overwritten; s has n values, u is m x n, v is n x n; e has n and work m
// elements. All arrays row-major.
template <class Hypot>
void svdCore(float* a, int m, int n, float* s, float* u, float* v, float* e, float* work, Hypot hyp) {
    const int nu = n;
#define A_(i, j) a[(i) * n + (j)]
#define U_(i, j) u[(i) * nu + (j)]
#define V_(i, j) v[(i) * n + (j)]
    std::fill(e, e + n, 0.0f);
    std::fill(work, work + m, 0.0f);
    std::fill(u, u + m * nu, 0.0f);
    std::fill(v, v + n * n, 0.0f);

    const int nct = std::min(m - 1, n);
    const int nrt = std::max(0, std::min(n - 2, m));
    const int steps = std::max(nct, nrt);
    for (int k = 0; k < steps; ++k) {
        if (k < nct) {
            // Column k below the diagonal to zero.
            float sk = 0.0f;
            for (int i = k; i < m; ++i) sk = hyp(sk, A_(i, k));
            if (sk != 0.0f) {
                // Giving sk the sign of the pivot makes the scaled pivot positive or zero, so
                // adding 1 cannot cancel. The column then holds the reflector, whose first element
                // is half its squared length; that is why the updates divide by A_(k, k) alone.
                // Column (3, 4) gives sk = 5, the reflector (1.6, 0.8) and the diagonal value -5.
                if (A_(k, k) < 0.0f) sk = -sk;
                for (int i = k; i < m; ++i) A_(i, k) /= sk;
                A_(k, k) += 1.0f;
            }
            s[k] = -sk;
        }
        for (int j = k + 1; j < n; ++j) {
            if (k < nct && s[k] != 0.0f) {
                float t = 0.0f;
                for (int i = k; i < m; ++i) t += A_(i, k) * A_(i, j);
                t = -t / A_(k, k);
                for (int i = k; i < m; ++i) A_(i, j) += t * A_(i, k);
            }
            // Row k is gathered in e after the column reflection has changed it; the step below
            // turns it into the right-hand reflector.
            e[j] = A_(k, j);
        }
        if (k < nct)
            for (int i = k; i < m; ++i) U_(i, k) = A_(i, k);
        if (k < nrt) {
            // Row k right of the superdiagonal to zero.
            float ek = 0.0f;
            for (int i = k + 1; i < n; ++i) ek = hyp(ek, e[i]);
            if (ek != 0.0f) {
                if (e[k + 1] < 0.0f) ek = -ek;
                for (int i = k + 1; i < n; ++i) e[i] /= ek;
                e[k + 1] += 1.0f;
            }
            ek = -ek;
            e[k] = ek;
            if (k + 1 < m && ek != 0.0f) {
                // work becomes the trailing block times the reflector, summed column by column;
                // the second loop then subtracts its multiples from each column.
                for (int i = k + 1; i < m; ++i) work[i] = 0.0f;
                for (int j = k + 1; j < n; ++j)
                    for (int i = k + 1; i < m; ++i) work[i] += e[j] * A_(i, j);
                for (int j = k + 1; j < n; ++j) {
                    const float t = -e[j] / e[k + 1];
                    for (int i = k + 1; i < m; ++i) A_(i, j) += t * work[i];
                }
            }
            // V keeps the reflector until the accumulation below, because e is refilled by the
            // next k.
            for (int i = k + 1; i < n; ++i) V_(i, k) = e[i];
        }
    }

    int p = std::min(n, m + 1);
    // With m == n the last column has nothing below its diagonal and gets no reflection, so its
    // diagonal value is still in A. The last superdiagonal element is fetched the same way two
    // lines down.
    if (nct < n) s[nct] = A_(nct, nct);
    if (m < p) s[p - 1] = 0.0f;
    if (nrt + 1 < p) e[nrt] = A_(nrt, p - 1);
    e[p - 1] = 0.0f;

    for (int j = nct; j < nu; ++j) {
        for (int i = 0; i < m; ++i) U_(i, j) = 0.0f;
        U_(j, j) = 1.0f;
    }
    // Applying the reflectors from last to first means that each one meets only columns already
    // built, which are zero above their own diagonal, so rows from k down suffice.
    for (int k = nct - 1; k >= 0; --k) {
        if (s[k] != 0.0f) {
            for (int j = k + 1; j < nu; ++j) {
                float t = 0.0f;
                for (int i = k; i < m; ++i) t += U_(i, k) * U_(i, j);
                t = -t / U_(k, k);
                for (int i = k; i < m; ++i) U_(i, j) += t * U_(i, k);
            }
            // Reflecting the unit vector k gives that vector minus the reflector, so column k is
            // formed by negating and adding 1 instead of running the general update.
            for (int i = k; i < m; ++i) U_(i, k) = -U_(i, k);
            U_(k, k) = 1.0f + U_(k, k);
            for (int i = 0; i < k; ++i) U_(i, k) = 0.0f;
        } else {
            for (int i = 0; i < m; ++i) U_(i, k) = 0.0f;
            U_(k, k) = 1.0f;
        }
    }

    // The same backward accumulation, one row lower, since right-hand reflector k starts at row k
    // + 1. Column k holds that reflector and may become a unit vector only after the columns to
    // its right have used it.
    for (int k = n - 1; k >= 0; --k) {
        if (k < nrt && e[k] != 0.0f) {
            for (int j = k + 1; j < nu; ++j) {
                float t = 0.0f;
                for (int i = k + 1; i < n; ++i) t += V_(i, k) * V_(i, j);
                t = -t / V_(k + 1, k);
                for (int i = k + 1; i < n; ++i) V_(i, j) += t * V_(i, k);
            }
        }
        for (int i = 0; i < n; ++i) V_(i, k) = 0.0f;
        V_(k, k) = 1.0f;
    }

    // p shrinks as values converge; pp keeps the last index of the full range for the sorting in
    // case 4.
    const int pp = p - 1;
    int passes = 0;
    while (p > 0 && passes < kMaxPasses) {
        ++passes;
        int k;
        int kase;
        // kase 1: s[p-1] negligible; 2: s[k] negligible; 3: QR step on
        // s[k..p-1]; 4: e[p-2] negligible, s[p-1] has converged.
        for (k = p - 2; k >= 0; --k) {
            if (std::fabs(e[k]) <= kEps * (std::fabs(s[k]) + std::fabs(s[k + 1]))) {
                e[k] = 0.0f;
                break;
            }
        }
        if (k == p - 2) {
            kase = 4;
        } else {
            int ks;
            for (ks = p - 1; ks > k; --ks) {
                // The element above s[k + 1] is left out: it has just been set to 0, or, with k at
                // -1, would be e[-1].
                const float t = std::fabs(e[ks]) + (ks != k + 1 ? std::fabs(e[ks - 1]) : 0.0f);
                if (std::fabs(s[ks]) <= kEps * t) {
                    s[ks] = 0.0f;
                    break;
                }
            }
            if (ks == k) {
                kase = 3;
            } else if (ks == p - 1) {
                kase = 1;
            } else {
                kase = 2;
                k = ks;
            }
        }
        // From here k is the first index of the block to work on. In case 2 the zero value is
        // therefore s[k - 1].
        ++k;

        switch (kase) {
            case 1: {
                // With s[p - 1] at 0, e[p - 2] is the only element left in the last column.
                // Rotating that column against each earlier one moves it up and out of the block;
                // these are column operations, so only V changes.
                float f = e[p - 2];
                e[p - 2] = 0.0f;
                for (int j = p - 2; j >= k; --j) {
                    float t = hyp(s[j], f);
                    const float cs = s[j] / t;
                    const float sn = f / t;
                    s[j] = t;
                    if (j != k) {
                        f = -sn * e[j - 1];
                        e[j - 1] = cs * e[j - 1];
                    }
                    for (int i = 0; i < n; ++i) {
                        t = cs * V_(i, j) + sn * V_(i, p - 1);
                        V_(i, p - 1) = -sn * V_(i, j) + cs * V_(i, p - 1);
                        V_(i, j) = t;
                    }
                }
                break;
            }
            case 2: {
                // Row k - 1 has a zero diagonal, and its remaining element e[k - 1] is pushed
                // right until it leaves the block. These are row rotations, so only U changes.
                // Afterwards the matrix splits at k.
                float f = e[k - 1];
                e[k - 1] = 0.0f;
                for (int j = k; j < p; ++j) {
                    float t = hyp(s[j], f);
                    const float cs = s[j] / t;
                    const float sn = f / t;
                    s[j] = t;
                    f = -sn * e[j];
                    e[j] = cs * e[j];
                    for (int i = 0; i < m; ++i) {
                        t = cs * U_(i, j) + sn * U_(i, k - 1);
                        U_(i, k - 1) = -sn * U_(i, j) + cs * U_(i, k - 1);
                        U_(i, j) = t;
                    }
                }
                break;
            }
            case 3: {
                // Dividing by the largest magnitude keeps the products below from overflowing or
                // vanishing. Only the ratio of f to g matters for the first rotation, so the scale
                // need not be undone.
                const float scale = std::max(
                    std::max(std::max(std::max(std::fabs(s[p - 1]), std::fabs(s[p - 2])), std::fabs(e[p - 2])),
                             std::fabs(s[k])),
                    std::fabs(e[k]));
                const float sp = s[p - 1] / scale;
                const float spm1 = s[p - 2] / scale;
                const float epm1 = e[p - 2] / scale;
                const float sk = s[k] / scale;
                const float ek = e[k] / scale;
                const float b = ((spm1 + sp) * (spm1 - sp) + epm1 * epm1) * 0.5f;
                const float c = (sp * epm1) * (sp * epm1);
                float shift = 0.0f;
                if (b != 0.0f || c != 0.0f) {
                    float r = std::sqrt(b * b + c);
                    // r takes the sign of b so that b + r cannot cancel. In scaled units sp * sp -
                    // shift is then the eigenvalue nearest sp * sp of the trailing 2 x 2 block of
                    // B * transpose(B), B being the bidiagonal block; shifting by it speeds up the
                    // convergence of e[p - 2].
                    if (b < 0.0f) r = -r;
                    shift = c / (b + r);
                }
                float f = (sk + sp) * (sk - sp) + shift;
                float g = sk * ek;
                // Each turn does a column rotation, recorded in V, that leaves an unwanted element
                // below the diagonal, then a row rotation, recorded in U, that removes it but
                // creates one right of the superdiagonal. g carries that element to the next j
                // until it drops off the end.
                for (int j = k; j < p - 1; ++j) {
                    float t = hyp(f, g);
                    float cs = f / t;
                    float sn = g / t;
                    // For j == k, f and g come from the shift and are not matrix elements, so
                    // there is nothing to store.
                    if (j != k) e[j - 1] = t;
                    f = cs * s[j] + sn * e[j];
                    e[j] = cs * e[j] - sn * s[j];
                    g = sn * s[j + 1];
                    s[j + 1] = cs * s[j + 1];
                    for (int i = 0; i < n; ++i) {
                        t = cs * V_(i, j) + sn * V_(i, j + 1);
                        V_(i, j + 1) = -sn * V_(i, j) + cs * V_(i, j + 1);
                        V_(i, j) = t;
                    }
                    t = hyp(f, g);
                    cs = f / t;
                    sn = g / t;
                    s[j] = t;
                    f = cs * e[j] + sn * s[j + 1];
                    s[j + 1] = -sn * e[j] + cs * s[j + 1];
                    g = sn * e[j + 1];
                    e[j + 1] = cs * e[j + 1];
                    if (j < m - 1) {
                        for (int i = 0; i < m; ++i) {
                            t = cs * U_(i, j) + sn * U_(i, j + 1);
                            U_(i, j + 1) = -sn * U_(i, j) + cs * U_(i, j + 1);
                            U_(i, j) = t;
                        }
                    }
                }
                e[p - 2] = f;
                break;
            }
            case 4: {
                // Non-negative value, then into descending place.
                if (s[k] <= 0.0f) {
                    s[k] = s[k] < 0.0f ? -s[k] : 0.0f;
                    // Negating the column of V along with the value leaves the product U * diag(s)
                    // * transpose(V) unchanged.
                    for (int i = 0; i <= pp; ++i) V_(i, k) = -V_(i, k);
                }
                // The values behind k are already sorted, so this is one insertion step, with the
                // columns of U and V moving along. Values converging as 5, 2, 7 from the back end
                // up as 7, 5, 2.
                while (k < pp) {
                    if (s[k] >= s[k + 1]) break;
                    std::swap(s[k], s[k + 1]);
                    if (k < n - 1)
                        for (int i = 0; i < n; ++i) std::swap(V_(i, k), V_(i, k + 1));
                    if (k < m - 1)
                        for (int i = 0; i < m; ++i) std::swap(U_(i, k), U_(i, k + 1));
                    ++k;
                }
                --p;
                break;
            }
        }
    }
#undef A_
#undef U_
#undef V_
}

// Working memory: on the stack for the usual small systems.
class Scratch {
public:
    // Up to 1024 floats fit in the object. Padded input needs 2 * n * n + 3 * n, so it stays on
    // the stack up to 21 columns (945 floats). A failed heap allocation shows as a null get().
    explicit Scratch(size_t n) : ptr_(n <= kStack ? stack_ : new (std::nothrow) float[n]) {}
    ~Scratch() {
        if (ptr_ != stack_) delete[] ptr_;
    }
    float* get() const { return ptr_; }

private:
    static const size_t kStack = 1024;
    float stack_[kStack];
    float* ptr_;
};

template <class Hypot>
bool decompose(float* a, int m, int n, float* s, float* u, float* v, Hypot hyp) {
    if (m <= 0 || n <= 0) return true;
    if (m >= n) {
        Scratch scratch(size_t(n) + size_t(m));
        float* e = scratch.get();
        if (!e) return false;
        svdCore(a, m, n, s, u, v, e, e + n, hyp);
        return true;
    }
    // Fewer rows than columns: decompose with zero rows added up to a square
    // matrix, so that every rotation has its column of U. The extra singular
    // values are 0; U is the upper-left m x m block of the square U.
    const size_t nn = size_t(n) * size_t(n);
    // One block split into the padded matrix and the square U, n * n each, then s, e and work with
    // n elements each.
    Scratch scratch(2 * nn + 3 * size_t(n));
    float* pa = scratch.get();
    if (!pa) return false;
    float* pu = pa + nn;
    float* ps = pu + nn;
    float* e = ps + n;
    float* work = e + n;
    std::memcpy(pa, a, sizeof(float) * size_t(m) * size_t(n));
    std::fill(pa + size_t(m) * size_t(n), pa + nn, 0.0f);
    svdCore(pa, n, n, ps, pu, v, e, work, hyp);
    // m < n here, so m + 1 values exist in ps and fit in the caller's min(m + 1, n).
    std::memcpy(s, ps, sizeof(float) * size_t(m + 1));
    // Copied row by row because the rows are n apart in the square U and m apart in the result.
    for (int i = 0; i < m; ++i) std::memcpy(u + size_t(i) * m, pu + size_t(i) * n, sizeof(float) * size_t(m));
    return true;
}

}  // namespace

// a is overwritten when m >= n and only read otherwise. A dimension of 0 or less returns true and
// writes nothing. std::hypot avoids overflow in the squares, which the plain square root does not.
bool decomposeSVD(float* a, int m, int n, float* s, float* u, float* v, bool useHypot) {
    const bool ok = useHypot ? decompose(a, m, n, s, u, v, HypotStd()) : decompose(a, m, n, s, u, v, HypotPlain());
    if (!ok) logError("Could not allocate the working memory of a %d x %d decomposition", m, n);
    return ok;
}

// ---------------------------------------------------------------- FMatrixSVD

FMatrixSVD::FMatrixSVD(const FMatrix& a)
    : m(int(a.rows)),
      n(int(a.cols)),
      s(std::min(m + 1, n)),
      U(a.rows, uint32_t(std::min(m, n))),
      V(a.cols, a.cols) {
    if (m <= 0 || n <= 0) return;
    if (s.size != std::min(m + 1, n) || !U.data || !V.data) return;
    FMatrix work(a);
    if (!work.data) return;
    decomposeSVD(work.data, m, n, s.data, U.data, V.data, false);
}

FMatrix FMatrixSVD::getSigma() const {
    FMatrix r(uint32_t(s.size), uint32_t(s.size));
    // The side is the number of values, not the shape of the input: a 2 x 5 matrix gives a 3 x 3
    // result.
    if (r.data)
        for (int i = 0; i < s.size; ++i) r.data[i * s.size + i] = s.data[i];
    return r;
}

// ---------------------------------------------------------------- FSVD

FSVD::FSVD(const float* a, int rows, int columns)
    : sSize(0), uRows(0), uCols(0), vRows(0), vCols(0), m(rows), n(columns), s(nullptr), U(nullptr), V(nullptr) {
    compute(a);
}

FSVD::FSVD(const FMatrix& a)
    : sSize(0), uRows(0), uCols(0), vRows(0), vCols(0), m(int(a.rows)), n(int(a.cols)), s(nullptr), U(nullptr),
      V(nullptr) {
    compute(a.data);
}

void FSVD::compute(const float* a) {
    if (m <= 0 || n <= 0 || !a) return;
    sSize = std::min(m + 1, n);
    uRows = m;
    uCols = std::min(m, n);
    vRows = n;
    vCols = n;
    // The empty parentheses zero the arrays, so they hold zeros if the decomposition below cannot
    // get its working memory.
    s = new (std::nothrow) float[size_t(sSize)]();
    U = new (std::nothrow) float[size_t(uRows) * size_t(uCols)]();
    V = new (std::nothrow) float[size_t(vRows) * size_t(vCols)]();
    float* work = new (std::nothrow) float[size_t(m) * size_t(n)];
    if (!s || !U || !V || !work) {
        logError("Could not allocate a %d x %d decomposition", m, n);
        delete[] work;
        delete[] s;
        delete[] U;
        delete[] V;
        // Null pointers together with zero sizes keep the object consistent and let the destructor
        // run without freeing anything twice; m and n keep the input's shape.
        s = U = V = nullptr;
        sSize = uRows = uCols = vRows = vCols = 0;
        return;
    }
    std::memcpy(work, a, sizeof(float) * size_t(m) * size_t(n));
    decomposeSVD(work, m, n, s, U, V, true);
    delete[] work;
}

FSVD::~FSVD() {
    delete[] s;
    delete[] U;
    delete[] V;
}

}  // namespace math
}  // namespace trelvo
