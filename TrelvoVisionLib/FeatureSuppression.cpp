// Non-maximum suppression of corner lists and the row-buffered FAST-9
// detector of the debug build.
#include <algorithm>
#include <cstring>

#include "TrelvoVisionLib/FeatureDetector.h"

namespace trelvo {
namespace vision {

namespace {

const char* const kModule = "FeatureDetector";

#define FS_CHECK(cond, code)                                     \
    do {                                                         \
        if (!(cond)) return detail::assertFailed(kModule, "false", code); \
    } while (0)

// The row table: entry r the index of the first corner of row r, or -1.
// False (after the report) when the rows are out of order.
bool buildRowTable(int32_t* table, const Corner* c, int32_t n, int32_t lastRow, bool checkOrder)
{
    // Rows without corners stay at -1, which localMaxima takes as nothing to compare there. For
    // corner rows 3, 3, 5 and lastRow 5 the table ends as -1, -1, -1, 0, -1, 2.
    for (int32_t r = 0; r <= lastRow; ++r) table[r] = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0 && c[i].y == c[i - 1].y) continue;
        if (c[i].y > lastRow || c[i].y < 0) {
            if (checkOrder) detail::assertFailed(kModule, "pCorners[i].y <= last_row", 0);
            return false;
        }
        table[c[i].y] = i;
    }
    return true;
}

// Calls keep(i) for every corner that no touching corner beats.
template <class Keep>
void localMaxima(const Corner* c, const int32_t* s, const int32_t* table, int32_t n, int32_t lastRow, Keep keep)
{
    // Start positions in the neighbouring rows, kept from one corner to the next. Since x only
    // grows within a row, they can move forward over corners left of x - 1 instead of rescanning
    // the row for each corner.
    int32_t above = 0, below = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = c[i].x, y = c[i].y, score = s[i];
        // Earlier neighbours win ties (>=) and later ones do not (>), so of two equal touching
        // corners the later one falls: with score 40 at x = 10 and x = 11, the one at 10 beats the
        // one at 11. Raw scores are compared, not survivors: in a row scoring 10, 20, 30 side by
        // side only 30 is kept, although the 20 that beats the 10 is itself suppressed.
        bool suppressed = (i > 0 && c[i - 1].y == y && c[i - 1].x == x - 1 && s[i - 1] >= score) ||
                          (i + 1 < n && c[i + 1].y == y && c[i + 1].x == x + 1 && s[i + 1] > score);
        if (!suppressed && y > 0 && table[y - 1] >= 0) {
            if (above < table[y - 1] || c[above].y < y - 1) above = table[y - 1];
            while (above < n && c[above].y == y - 1 && c[above].x < x - 1) ++above;
            for (int32_t j = above; j < n && c[j].y == y - 1 && c[j].x <= x + 1; ++j)
                if (s[j] >= score) {
                    suppressed = true;
                    break;
                }
        }
        if (!suppressed && y < lastRow && table[y + 1] >= 0) {
            if (below < table[y + 1] || c[below].y < y + 1) below = table[y + 1];
            while (below < n && c[below].y == y + 1 && c[below].x < x - 1) ++below;
            for (int32_t j = below; j < n && c[j].y == y + 1 && c[j].x <= x + 1; ++j)
                if (s[j] > score) {
                    suppressed = true;
                    break;
                }
        }
        if (!suppressed) keep(i);
    }
}

}  // namespace

int flagLocalMaxima(uint8_t* pFlags, int32_t* pNMaxima, const Corner* pCorners, const int32_t* pScores,
                    int32_t* pRowTable, size_t rowTableBytes, int32_t n)
{
    FS_CHECK(pFlags, 4);
    FS_CHECK(pNMaxima, 4);
    FS_CHECK(pCorners, 4);
    FS_CHECK(pScores, 4);
    FS_CHECK(pRowTable, 4);
    // The flags are cleared before the table checks, so a return of 7 or 2 leaves them at 0 and
    // *pNMaxima untouched.
    if (n > 0) std::memset(pFlags, 0, size_t(n));
    if (n <= 0) {
        *pNMaxima = 0;
        return 0;
    }
    const int32_t lastRow = pCorners[n - 1].y;
    FS_CHECK(lastRow >= 0 && rowTableBytes >= 4 * (size_t(lastRow) + 1), 7);
    if (!buildRowTable(pRowTable, pCorners, n, lastRow, true)) return 2;
    int32_t count = 0;
    localMaxima(pCorners, pScores, pRowTable, n, lastRow, [&](int32_t i) {
        pFlags[i] = 1;
        ++count;
    });
    *pNMaxima = count;
    return 0;
}

int suppressNonMaxima(Corner* pOut, int32_t* pNOut, const Corner* pCorners, const int32_t* pScores,
                      int32_t* pRowTable, size_t rowTableBytes, int32_t n, int32_t* pOutScores,
                      int8_t* pOutGradients, const int8_t* pGradients)
{
    FS_CHECK(pOut, 4);
    FS_CHECK(pNOut, 4);
    FS_CHECK(pCorners, 4);
    FS_CHECK(pScores, 4);
    FS_CHECK(pRowTable, 4);
    FS_CHECK(!pOutGradients || pGradients, 4);
    if (n <= 0) {
        *pNOut = 0;
        return 0;
    }
    const int32_t lastRow = pCorners[n - 1].y;
    FS_CHECK(lastRow >= 0 && rowTableBytes >= 4 * (size_t(lastRow) + 1), 7);
    // A list out of row order is refused (its rows would leave the table).
    if (!buildRowTable(pRowTable, pCorners, n, lastRow, false)) return detail::assertFailed(kModule, "false", 2);
    int32_t count = 0;
    localMaxima(pCorners, pScores, pRowTable, n, lastRow, [&](int32_t i) {
        // pOut must be a separate list with room for up to n corners. localMaxima still reads
        // earlier entries when it tests the corners of the next row, so compacting in place could
        // overwrite a corner that is yet to be compared.
        pOut[count] = pCorners[i];
        if (pOutScores) pOutScores[count] = pScores[i];
        if (pOutGradients) {
            pOutGradients[2 * count] = pGradients[2 * i];
            pOutGradients[2 * count + 1] = pGradients[2 * i + 1];
        }
        ++count;
    });
    *pNOut = count;
    return 0;
}

void initCircleOffsets25(int32_t* offsets, int32_t stride)
{
    static const int8_t dx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
    static const int8_t dy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};
    for (int k = 0; k < 16; ++k) offsets[k] = dy[k] * stride + dx[k];
    // Repeating the first nine positions lets an arc that wraps past position 15 be read as a
    // straight run: one starting at 15 covers indices 15 to 23.
    for (int k = 16; k < 25; ++k) offsets[k] = offsets[k - 16];
}

int32_t fast9CornerScore(const uint8_t* p, const int32_t* offsets25, int32_t threshold)
{
    int32_t d[25];
    const int32_t c = *p;
    for (int k = 0; k < 25; ++k) d[k] = c - int32_t(p[offsets25[k]]);
    int32_t a0 = threshold;
    for (int k = 0; k < 16; k += 2) {
        // a becomes the smallest of d[k + 1] to d[k + 8], the eight pixels shared by the arcs
        // starting at k and k + 1; adding d[k] or d[k + 9] completes either arc, so eight steps
        // cover sixteen arcs. The first three values already allow a skip when they cannot beat
        // a0.
        int32_t a = std::min(d[k + 1], std::min(d[k + 2], d[k + 3]));
        if (a <= a0) continue;
        for (int j = k + 4; j <= k + 8; ++j) a = std::min(a, d[j]);
        a0 = std::max(a0, std::max(std::min(a, d[k]), std::min(a, d[k + 9])));
    }
    // The dark-centre search starts from the bright result with its sign turned, so the larger
    // margin wins. With centre 100, nine adjacent circle pixels at 60, the rest at 100 and
    // threshold 20, a0 becomes 40, b0 stays -40 and the score is 39.
    int32_t b0 = -a0;
    for (int k = 0; k < 16; k += 2) {
        int32_t b = std::max(std::max(d[k + 1], d[k + 2]), std::max(d[k + 3], d[k + 4]));
        if (b >= b0) continue;
        for (int j = k + 5; j <= k + 8; ++j) b = std::max(b, d[j]);
        b0 = std::min(b0, std::min(std::max(b, d[k]), std::max(b, d[k + 9])));
    }
    return -b0 - 1;
}

int detectFast9Rows(int32_t* pCount, Corner* pCorners, int32_t* pSigns, GreyImage* pScoreImage,
                    const GreyImage* pImage, int32_t t, int32_t maxCorners, int32_t nonmaxSuppression, int32_t* pWork)
{
    const int v = validateImageU8(pImage);
    FS_CHECK(v == 0, v);
    FS_CHECK(pCount, 4);
    FS_CHECK(pCorners, 4);
    FS_CHECK(pWork, 4);
    FS_CHECK(pSigns, 4);
    FS_CHECK(pScoreImage && pScoreImage->data, 4);
    *pCount = 0;
    uint8_t table[511];
    for (int d = -255; d <= 255; ++d) table[d + 255] = uint8_t(d < -t ? 1 : (d > t ? 2 : 0));
    int32_t circle[25];
    initCircleOffsets25(circle, pImage->stride);
    const int32_t W = pImage->width, H = pImage->height;
    int32_t* rowCorners[2] = {pWork, pWork + 2 * W};
    int32_t* rowSigns[2] = {pWork + 4 * W, pWork + 5 * W};
    int32_t rowCount[2] = {0, 0};
    uint8_t* scores = pScoreImage->data;
    const int32_t sStride = pScoreImage->stride;

    // Runs one row late, because suppression reads the scores of the row below. Non-corners count
    // as 0 through the cleared plane. Unlike in localMaxima, a tie removes both touching corners,
    // and a corner scoring 0 (possible at threshold 0) cannot survive suppression.
    auto emit = [&](int buffer) {
        for (int32_t i = 0; i < rowCount[buffer]; ++i) {
            const int32_t x = rowCorners[buffer][2 * i], y = rowCorners[buffer][2 * i + 1];
            if (nonmaxSuppression) {
                const uint8_t* s = scores + ptrdiff_t(y) * sStride + x;
                const uint8_t v0 = *s;
                bool max = true;
                for (int dy = -1; dy <= 1 && max; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((dx || dy) && s[ptrdiff_t(dy) * sStride + dx] >= v0) {
                            max = false;
                            break;
                        }
                if (!max) continue;
            }
            if (*pCount < maxCorners) {
                pCorners[*pCount] = Corner{x, y};
                pSigns[*pCount] = rowSigns[buffer][i];
                ++*pCount;
            }
        }
    };

    for (int32_t y = 3; y < H - 3; ++y) {
        const int b = y % 2;
        rowCount[b] = 0;
        const uint8_t* row = pImage->data + ptrdiff_t(y) * pImage->stride;
        for (int32_t x = 3; x < W - 3; ++x) {
            const uint8_t* p = row + x;
            const int32_t c = *p;
            auto cls = [&](int k) { return int32_t(table[int32_t(p[circle[k]]) - c + 255]); };
            // Nine consecutive pixels out of sixteen include at least one of each opposite pair k
            // and k + 8, so a class bit must be present in all eight pairs. This is necessary but
            // not sufficient, hence the run count afterwards.
            int32_t d = cls(0) | cls(8);
            if (!d) continue;
            d &= cls(2) | cls(10);
            d &= cls(4) | cls(12);
            d &= cls(6) | cls(14);
            if (!d) continue;
            d &= cls(1) | cls(9);
            d &= cls(3) | cls(11);
            d &= cls(5) | cls(13);
            d &= cls(7) | cls(15);
            if (!d) continue;
            int32_t sign = 0;
            if (d & 1) {
                int run = 0;
                for (int k = 0; k < 25 && !sign; ++k) {
                    run = int32_t(p[circle[k]]) < c - t ? run + 1 : 0;
                    if (run > 8) sign = 1;
                }
            }
            if (!sign && (d & 2)) {
                int run = 0;
                for (int k = 0; k < 25 && !sign; ++k) {
                    run = int32_t(p[circle[k]]) > c + t ? run + 1 : 0;
                    if (run > 8) sign = -1;
                }
            }
            if (!sign) continue;
            const int32_t i = rowCount[b]++;
            rowCorners[b][2 * i] = x;
            rowCorners[b][2 * i + 1] = y;
            rowSigns[b][i] = sign;
            scores[ptrdiff_t(y) * sStride + x] = uint8_t(fast9CornerScore(p, circle, t));
        }
        // At row y, row y - 1 has both its neighbours scored. For height 11, rows 3 to 7 are
        // scanned and 4 to 6 emitted; the scores of rows 3 and 7 still take part in suppression.
        if (y >= 5) emit(1 - b);
    }
    return 0;
}

}  // namespace vision
}  // namespace trelvo
