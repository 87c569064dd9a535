#include <cstring>

#include "vqa/VqaDebug.h"
#include "vqa/VqaStages.h"

#define VQA_MODULE "../cdet"

namespace vqa {

namespace {

inline bool flagOf(const uint8_t* flags, int32_t x) { return (flags[x >> 3] >> (x & 7)) & 1; }
inline void setFlag(uint8_t* flags, int32_t x, bool on)
{
    if (on)
        flags[x >> 3] = uint8_t(flags[x >> 3] | (1 << (x & 7)));
    else
        flags[x >> 3] = uint8_t(flags[x >> 3] & ~(1 << (x & 7)));
}

struct Products {
    int16_t xx, xy, yy;
};

inline Products productsAt(const uint8_t* const rows[6], int32_t r, int32_t x)
{
    const uint8_t* a = rows[r - 1];
    const uint8_t* m = rows[r];
    const uint8_t* b = rows[r + 1];
    const int16_t gx = int16_t(-a[x - 1] + a[x + 1] - 2 * m[x - 1] + 2 * m[x + 1] - b[x - 1] + b[x + 1]);
    const int16_t gy = int16_t(-a[x - 1] - 2 * a[x] - a[x + 1] + b[x - 1] + 2 * b[x] + b[x + 1]);
    const int16_t sx = int16_t(gx >> 3), sy = int16_t(gy >> 3);
    return Products{int16_t(sx * sx), int16_t(sx * sy), int16_t(sy * sy)};
}

// Response of the tensor centred at (x, r) from the products of rows r-1..r+1.
inline uint16_t response(const Products p[3][3])
{
    static const int32_t w[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    int32_t sxx = 0, sxy = 0, syy = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            sxx += w[i][j] * p[i][j].xx;
            sxy += w[i][j] * p[i][j].xy;
            syy += w[i][j] * p[i][j].yy;
        }
    sxx >>= 4;
    sxy >>= 4;
    syy >>= 4;
    const int32_t det = int32_t(uint32_t(sxx) * uint32_t(syy) - uint32_t(sxy) * uint32_t(sxy));
    const uint16_t tr = uint16_t(sxx + syy);
    if (tr != 0 && det > 0) return uint16_t(det / int32_t(tr));
    return 0;
}

}  // namespace

int32_t detectCornersRow(const uint8_t* const rows[6], int32_t width, int32_t T, uint16_t row, uint16_t level,
                         uint8_t* flags, CornerCandidate* cands, int32_t capacity)
{
    int32_t W = width < 8 ? 0 : (width & ~7);
    if (W > 2048) W = 2048;
    if (W < 8) return 0;
    setFlag(flags, 0, false);
    setFlag(flags, 1, false);
    setFlag(flags, W - 2, false);
    setFlag(flags, W - 1, false);
    const uint16_t t = uint16_t(T);
    uint16_t pA = 0, pB = 0;
    bool flagB = false;
    int32_t count = 0;
    auto emit = [&](uint16_t score, int32_t column) {
        // A level with more candidates than the working array keeps the first ones.
        if (count >= capacity) return;
        cands[count++] = CornerCandidate{score, uint16_t(column), level, row};
    };
    // Products of the three columns x-1..x+1 at rows 1..4, shifted along.
    Products p[4][3];
    for (int r = 0; r < 4; ++r) {
        p[r][0] = productsAt(rows, r + 1, 1);
        p[r][1] = productsAt(rows, r + 1, 2);
    }
    for (int32_t x = 2; x <= W - 3; ++x) {
        VQA_CHECK(x - 1 <= 8190, "x=%d not in [1,_maxTop*8-1]=[%d,%d]", x - 1, 1, 8191);
        for (int r = 0; r < 4; ++r) p[r][2] = productsAt(rows, r + 1, x + 1);
        const uint16_t A = response(&p[0]);
        const uint16_t B = response(&p[1]);
        if (pA > A && pA > B && pA > pB && pA >= t && flagOf(flags, x - 1)) emit(pA, x - 1);
        if (A < pA || A <= B || A <= pB || A < t)
            setFlag(flags, x, false);
        else if (x == W - 3 && flagOf(flags, x))
            emit(A, x);
        setFlag(flags, x - 1, pB >= A && pB > B && pB >= pA && pB >= t && flagB);
        flagB = B >= A && B >= pB && B >= pA && B >= t;
        if (x == W - 3) setFlag(flags, x, flagB);
        pA = A;
        pB = B;
        for (int r = 0; r < 4; ++r) {
            p[r][0] = p[r][1];
            p[r][1] = p[r][2];
        }
    }
    return count;
}

namespace {

// Gradient products of one row at columns 1 to W - 2.
void productRow(const uint8_t* above, const uint8_t* at, const uint8_t* below, int32_t W, int16_t* xx, int16_t* xy,
                int16_t* yy)
{
    for (int32_t x = 1; x <= W - 2; ++x) {
        const int16_t gx = int16_t(-above[x - 1] + above[x + 1] - 2 * at[x - 1] + 2 * at[x + 1] - below[x - 1] +
                                   below[x + 1]);
        const int16_t gy = int16_t(-above[x - 1] - 2 * above[x] - above[x + 1] + below[x - 1] + 2 * below[x] +
                                   below[x + 1]);
        const int16_t sx = int16_t(gx >> 3), sy = int16_t(gy >> 3);
        xx[x] = int16_t(sx * sx);
        xy[x] = int16_t(sx * sy);
        yy[x] = int16_t(sy * sy);
    }
}

// A row's gradient products and their horizontal 1 2 1 sums (columns 2 to
// W - 3); the tensors' 3 x 3 weights are these sums weighted 1 2 1 down.
struct ProductRows {
    int16_t xx[2048], xy[2048], yy[2048];
    int32_t hxx[2048], hxy[2048], hyy[2048];
};

void horizontalSums(ProductRows& p, int32_t W)
{
    for (int32_t x = 2; x <= W - 3; ++x) {
        p.hxx[x] = p.xx[x - 1] + 2 * p.xx[x] + p.xx[x + 1];
        p.hxy[x] = p.xy[x - 1] + 2 * p.xy[x] + p.xy[x + 1];
        p.hyy[x] = p.yy[x - 1] + 2 * p.yy[x] + p.yy[x + 1];
    }
}

// Responses at columns 2 to W - 3 of the tensors centred on the middle row.
void responseRow(const ProductRows& a, const ProductRows& m, const ProductRows& b, int32_t W, uint16_t* R)
{
    int32_t det[2048], tr[2048];
    for (int32_t x = 2; x <= W - 3; ++x) {
        const int32_t sxx = (a.hxx[x] + 2 * m.hxx[x] + b.hxx[x]) >> 4;
        const int32_t sxy = (a.hxy[x] + 2 * m.hxy[x] + b.hxy[x]) >> 4;
        const int32_t syy = (a.hyy[x] + 2 * m.hyy[x] + b.hyy[x]) >> 4;
        det[x] = int32_t(uint32_t(sxx) * uint32_t(syy) - uint32_t(sxy) * uint32_t(sxy));
        tr[x] = uint16_t(sxx + syy);
    }
    // 0 < det < 2^31 and 0 < tr < 2^16: a quotient that is not an integer lies
    // at least 2^-16 from one, far beyond the double's rounding error, so the
    // truncated double quotient is the integer quotient.
    for (int32_t x = 2; x <= W - 3; ++x) {
        const bool positive = tr[x] != 0 && det[x] > 0;
        const double q = double(positive ? det[x] : 0) / double(positive ? tr[x] : 1);
        R[x] = uint16_t(int32_t(q));
    }
}

}  // namespace

// The same passes as detectCornersRow, with every product and response
// computed once: each picture row's products serve three tensors, each
// tensor row's responses two passes.
int32_t detectCorners(const tPic* V, int32_t T, int32_t level, CornerCandidate* cands, int32_t capacity)
{
    // One byte per column here (the row passes keep one bit per column).
    uint8_t flags[2048];
    std::memset(flags, 1, sizeof(flags));
    if (V->Dy <= 5) return 0;
    int32_t W = V->Dx < 8 ? 0 : (V->Dx & ~7);
    if (W > 2048) W = 2048;
    if (W < 8) return 0;
    ProductRows products[3];
    uint16_t responses[2][2048];
    auto row = [V](int32_t y) { return V->Pel + ptrdiff_t(y) * V->S; };
    auto products_of = [&](int32_t y) -> ProductRows& {
        ProductRows& p = products[y % 3];
        productRow(row(y - 1), row(y), row(y + 1), W, p.xx, p.xy, p.yy);
        horizontalSums(p, W);
        return p;
    };
    products_of(1);
    products_of(2);
    products_of(3);
    responseRow(products[1], products[2], products[0], W, responses[0]);  // row 2
    const uint16_t t = uint16_t(T);
    int32_t total = 0;
    for (int32_t y = 4; y + 1 < V->Dy; ++y) {
        // Tensor rows y - 2 (A) and y - 1 (B).
        products_of(y);
        const uint16_t* Ar = responses[y % 2];
        uint16_t* Br = responses[(y + 1) % 2];
        responseRow(products[(y - 2) % 3], products[(y - 1) % 3], products[y % 3], W, Br);
        flags[0] = flags[1] = flags[W - 2] = flags[W - 1] = 0;
        const uint16_t tag = uint16_t(y - 2), lv = uint16_t(level);
        uint16_t pA = 0, pB = 0;
        bool flagB = false;
        auto emit = [&](uint16_t score, int32_t column) {
            if (total >= capacity) return;
            cands[total++] = CornerCandidate{score, uint16_t(column), lv, tag};
        };
        for (int32_t x = 2; x <= W - 3; ++x) {
            const uint16_t A = Ar[x], B = Br[x];
            if (pA > A && pA > B && pA > pB && pA >= t && flags[x - 1]) emit(pA, x - 1);
            if (A < pA || A <= B || A <= pB || A < t)
                flags[x] = 0;
            else if (x == W - 3 && flags[x])
                emit(A, x);
            flags[x - 1] = pB >= A && pB > B && pB >= pA && pB >= t && flagB;
            flagB = B >= A && B >= pB && B >= pA && B >= t;
            if (x == W - 3) flags[x] = flagB;
            pA = A;
            pB = B;
        }
    }
    return total;
}

}  // namespace vqa
