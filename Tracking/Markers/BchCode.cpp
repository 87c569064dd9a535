/*
 * Decodes words with power and logarithm tables of the field, which the constructor fills once.
 * decode computes the syndromes, hands them to locateErrors when one is nonzero, and flips the
 * positions it reports. The functions are const and keep their working data local, so one decoder
 * can serve many calls. The caller supplies length coefficients per word and room for 2t
 * syndromes.
 */
#include "Tracking/Markers/BchCode.h"

namespace trelvo {
namespace tracking {

BinaryBchDecoder::BinaryBchDecoder(int m_, unsigned primitive, int t_, int length_)
    : m(m_), n((1 << m_) - 1), t(t_), length(length_), exp(static_cast<size_t>((1 << m_) - 1)),
      log(static_cast<size_t>(1 << m_), -1)
{
    // Each doubling multiplies by alpha, and the XOR folds the overflowing x^m bit back into the
    // field. With m = 6 and 0x43, alpha^5 is 32 and 64 ^ 0x43 makes alpha^6 = 3, so log[3] = 6.
    unsigned value = 1;
    for (int i = 0; i < n; ++i) {
        exp[static_cast<size_t>(i)] = static_cast<int>(value);
        log[value] = i;
        value <<= 1;
        if (value & (1u << m))
            value ^= primitive;
    }
}

int BinaryBchDecoder::multiply(int a, int b) const
{
    // Zero has no logarithm; its table entry of -1 would give a false product.
    if (a == 0 || b == 0)
        return 0;
    return exp[static_cast<size_t>((log[static_cast<size_t>(a)] + log[static_cast<size_t>(b)]) % n)];
}

bool BinaryBchDecoder::syndromes(const uint8_t* word, int* s) const
{
    bool zero = true;
    for (int j = 1; j <= 2 * t; ++j) {
        int value = 0;
        for (int d = 0; d < length; ++d) {
            if (word[d])
                value ^= exp[static_cast<size_t>((j * d) % n)];
        }
        s[j - 1] = value;
        zero = zero && value == 0;
    }
    return zero;
}

bool BinaryBchDecoder::locateErrors(const int* s, std::vector<int>& positions) const
{
    positions.clear();
    // Berlekamp-Massey: C(x) is the error locator, B(x) the last copy before a length change.
    const size_t size = static_cast<size_t>(2 * t + 2);
    std::vector<int> c(size, 0), b(size, 0), previous;
    c[0] = 1;
    b[0] = 1;
    int degree = 0;
    int shift = 1;
    int lastDiscrepancy = 1;
    for (int k = 0; k < 2 * t; ++k) {
        int d = s[k];
        for (int i = 1; i <= degree; ++i)
            d ^= multiply(c[static_cast<size_t>(i)], s[k - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        // C <- C - (d / b) x^shift B
        const int factor = multiply(d, exp[static_cast<size_t>((n - log[static_cast<size_t>(lastDiscrepancy)]) % n)]);
        const bool grow = 2 * degree <= k;
        // B must become C as it was before this update, so the copy is taken first.
        if (grow)
            previous = c;
        for (size_t i = 0; i + static_cast<size_t>(shift) < size; ++i)
            c[i + static_cast<size_t>(shift)] ^= multiply(factor, b[i]);
        if (grow) {
            degree = k + 1 - degree;
            b = previous;
            lastDiscrepancy = d;
            shift = 1;
            if (degree > t)
                return false;
        } else {
            ++shift;
        }
    }
    if (degree > t)
        return false;
    // Chien search: a root at alpha^i marks position n - i.
    for (int i = 1; i <= n; ++i) {
        int value = 0;
        for (int j = 0; j <= degree; ++j)
            value ^= multiply(c[static_cast<size_t>(j)], exp[static_cast<size_t>((i * j) % n)]);
        if (value == 0) {
            // An error at position p gives the root alpha^(n - p). With n = 63 and length = 36, i
            // = 28 marks position 35, while i = 27 gives 36 and fails.
            const int position = n - i;
            if (position >= length)
                return false;
            positions.push_back(position);
        }
    }
    // Repeated roots, or roots outside the field, leave fewer positions than the degree; such a
    // pattern cannot be corrected.
    return static_cast<int>(positions.size()) == degree;
}

bool BinaryBchDecoder::decode(uint8_t* word, int& corrections) const
{
    corrections = 0;
    std::vector<int> s(static_cast<size_t>(2 * t));
    if (syndromes(word, s.data()))
        return true;
    std::vector<int> positions;
    // On failure the word is unchanged and corrections stays 0.
    if (!locateErrors(s.data(), positions))
        return false;
    for (int p : positions)
        word[p] ^= 1;
    corrections = static_cast<int>(positions.size());
    return true;
}

}  // namespace tracking
}  // namespace trelvo
