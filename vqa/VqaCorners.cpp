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

int32_t detectCorners(const tPic* V, int32_t T, int32_t level, CornerCandidate* cands, int32_t capacity)
{
    uint8_t flags[1024];
    std::memset(flags, 255, sizeof(flags));
    if (V->Dy <= 5) return 0;
    int32_t total = 0;
    for (int32_t y = 4; y + 1 < V->Dy; ++y) {
        const uint8_t* rows[6];
        for (int k = 0; k < 6; ++k) rows[k] = V->Pel + ptrdiff_t(y - 4 + k) * V->S;
        total += detectCornersRow(rows, V->Dx, T, uint16_t(y - 2), uint16_t(level), flags, cands + total,
                                  capacity - total);
    }
    return total;
}

}  // namespace vqa
