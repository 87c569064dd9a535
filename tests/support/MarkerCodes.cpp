/*
 * Computes the cell patterns of two marker kinds from their numeric content. An ID gets parity
 * bits from polynomial division by a generator that is derived once from field arithmetic. A
 * position is quantised into three fields, packed most significant bit first, closed with parity
 * and check bits, and then laid around four fixed corner cells. Masks are applied last, and the
 * turn functions work on finished cells.
 */
#include "tests/support/MarkerCodes.h"

#include <cmath>
#include <set>
#include <vector>

namespace trelvo {
namespace testsupport {

namespace {

// Generator of the ID code: product of the minimal polynomials of
// alpha, alpha^3, alpha^5, alpha^7, alpha^9 over GF(2^6). Bit i = x^i.
uint64_t idGenerator()
{
    const int n = 63;
    int exp[63];
    int log[64];
    int v = 1;
    for (int i = 0; i < n; ++i) {
        exp[i] = v;
        log[v] = i;
        v <<= 1;
        // Reduces by x^6 + x + 1 once the degree reaches 6: 32 doubles to 64, and 64 ^ 0x43 = 3.
        if (v & 64)
            v ^= 0x43;
    }
    // Zero has no logarithm and log[0] is not filled, so zero factors are caught before the
    // lookup.
    auto mul = [&](int a, int b) { return a == 0 || b == 0 ? 0 : exp[(log[a] + log[b]) % n]; };
    std::set<int> used;
    std::vector<int> g = {1};  // coefficients in GF(64), index = power
    for (int root : {1, 3, 5, 7, 9}) {
        if (used.count(root))
            continue;
        int r = root;
        // Squaring a root doubles its exponent, so the loop collects all conjugates: 9, 18, 36,
        // then 72 mod 63 = 9 again. The five roots give 6 + 6 + 6 + 6 + 3 = 27 factors.
        do {
            used.insert(r);
            // g *= (x - alpha^r)
            std::vector<int> next(g.size() + 1, 0);
            for (size_t i = 0; i < g.size(); ++i) {
                next[i + 1] ^= g[i];
                next[i] ^= mul(g[i], exp[r]);
            }
            g = next;
            r = (2 * r) % n;
        } while (r != root);
    }
    // With complete conjugate sets each coefficient is 0 or 1, so one bit per power is enough.
    uint64_t bits = 0;
    for (size_t i = 0; i < g.size(); ++i)
        if (g[i])
            bits |= uint64_t(1) << i;
    return bits;
}

}  // namespace

uint64_t idCodeword(int id)
{
    static const uint64_t g = idGenerator();  // degree 27
    // Nine bits hold IDs 1 to 512; 513 wraps to the code of 1. ID 1 has all-zero information and
    // therefore an all-zero codeword.
    const uint64_t info = static_cast<uint64_t>(id - 1) & 0x1FF;
    uint64_t remainder = info << 27;
    // Long division from the top bit down: each step clears its bit, leaving a remainder below bit
    // 27 that fits under the information bits.
    for (int bit = 35; bit >= 27; --bit) {
        if (remainder & (uint64_t(1) << bit))
            remainder ^= g << (bit - 27);
    }
    return (info << 27) | remainder;
}

uint64_t idMarkerCells(int id, uint64_t mask)
{
    return idCodeword(id) ^ mask;
}

uint64_t turnIdCells(uint64_t cells)
{
    uint64_t out = 0;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            if (cells & (uint64_t(1) << ((5 - c) * 6 + r)))
                out |= uint64_t(1) << (r * 6 + c);
    return out;
}

std::array<uint8_t, 77> geoWord(uint32_t lat, uint32_t lon, uint32_t alt)
{
    std::array<uint8_t, 77> w{};
    int parity[3] = {0, 0, 0};
    for (int i = 0; i < 27; ++i) {
        w[i] = (lat >> (26 - i)) & 1;
        parity[0] ^= w[i];
    }
    for (int i = 0; i < 28; ++i) {
        w[27 + i] = (lon >> (27 - i)) & 1;
        parity[1] ^= w[27 + i];
    }
    for (int i = 0; i < 12; ++i) {
        w[55 + i] = (alt >> (11 - i)) & 1;
        parity[2] ^= w[55 + i];
    }
    w[67] = static_cast<uint8_t>(parity[0]);
    w[68] = static_cast<uint8_t>(parity[1]);
    w[69] = static_cast<uint8_t>(parity[2]);
    // w[76 - p] is the coefficient of x^p; check bits = (data * x^7) mod (x^7 + x + 1).
    std::array<uint8_t, 77> r = w;
    for (int i = 70; i < 77; ++i)
        r[i] = 0;
    // A lone 1 in w[69] is x^7, which reduces to x + 1 and so sets w[75] and w[76].
    for (int i = 0; i < 70; ++i) {
        if (r[i]) {
            // x^(76 - i) term: subtract x^(76 - i - 7) * g, g = x^7 + x + 1
            r[i] ^= 1;
            r[i + 6] ^= 1;  // x^(76 - i - 6)
            r[i + 7] ^= 1;  // x^(76 - i - 7)
        }
    }
    for (int i = 70; i < 77; ++i)
        w[i] = r[i];
    return w;
}

std::array<uint8_t, 77> geoWordFromValues(double latitude, double longitude, double altitude)
{
    // Each range is spread over all codes of its field, ends included. Altitude runs from -1696 to
    // 6496, so 0 gives 847.8, rounded to 848. Inputs must stay in range, as geoWord keeps only the
    // low bits of each field.
    const uint32_t lat = static_cast<uint32_t>(std::lround((latitude + 90.0) / 180.0 * ((1u << 27) - 1)));
    const uint32_t lon = static_cast<uint32_t>(std::llround((longitude + 180.0) / 360.0 * ((1u << 28) - 1)));
    const uint32_t alt = static_cast<uint32_t>(std::lround((altitude + 1696.0) / 8192.0 * ((1u << 12) - 1)));
    return geoWord(lat, lon, alt);
}

std::array<uint8_t, 81> geoMarkerCells(const std::array<uint8_t, 77>& word, const uint8_t* mask81)
{
    std::array<uint8_t, 81> cells{};
    int next = 0;
    for (int k = 0; k < 81; ++k) {
        if (k == 0) {
            cells[k] = 1;
        } else if (k == 8 || k == 72 || k == 80) {
            cells[k] = 0;
        } else {
            // The 77 cells left beside the corners use each word bit once: cell 1 takes word[0],
            // cell 9 takes word[7]. The mask is indexed by cell, not by word bit; null means
            // unmasked.
            cells[k] = static_cast<uint8_t>(word[static_cast<size_t>(next++)] ^ (mask81 ? mask81[k] : 0));
        }
    }
    return cells;
}

std::array<uint8_t, 81> turnGeoCells(const std::array<uint8_t, 81>& cells)
{
    std::array<uint8_t, 81> out{};
    // The dark corner shows the direction: cell 0 moves to cell 8, and four turns restore the
    // grid.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            out[static_cast<size_t>(9 * i + j)] = cells[static_cast<size_t>(9 * (8 - j) + i)];
    return out;
}

}  // namespace testsupport
}  // namespace trelvo
