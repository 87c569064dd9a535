#ifndef TRELVO_TRACKING_MARKERS_BCHCODE_H
#define TRELVO_TRACKING_MARKERS_BCHCODE_H

// Binary BCH decoding over GF(2^m) for codes shortened to their first
// positions: syndromes, Berlekamp's iterative algorithm and the Chien search.
// A word is given as the coefficients (0 or 1) of x^0 .. x^(length - 1).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelvo {
namespace tracking {

class BinaryBchDecoder {
public:
    // primitive: the field polynomial with its x^m bit (x^6 + x + 1 is 0x43);
    // t: correctable errors (2t syndromes); length: positions of the shortened code.
    BinaryBchDecoder(int m, unsigned primitive, int t, int length);

    int fieldSize() const { return n; }
    // alpha^i for any i >= 0; log of a nonzero element (log 0 is -1).
    int power(int i) const { return exp[static_cast<size_t>(i % n)]; }
    int logarithm(int element) const { return log[static_cast<size_t>(element)]; }

    // S_1 .. S_2t into s[0 .. 2t - 1]; true when all are 0.
    bool syndromes(const uint8_t* word, int* s) const;
    // Error positions of the word from its syndromes: false when the locator
    // has more than t errors, a root lies outside the shortened code or the
    // root count differs from the locator degree.
    bool locateErrors(const int* s, std::vector<int>& positions) const;
    // Syndromes, then the located errors flipped in place. corrections = 0
    // for a codeword.
    bool decode(uint8_t* word, int& corrections) const;

private:
    int multiply(int a, int b) const;

    int m;
    int n;  // 2^m - 1
    int t;
    int length;
    std::vector<int> exp;
    std::vector<int> log;
};

}  // namespace tracking
}  // namespace trelvo

#endif
