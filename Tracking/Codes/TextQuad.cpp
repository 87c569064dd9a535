/*
 * Renumbers a quad's corners cyclically; aspectRatio and area are carried over, not recomputed.
 */
#include "Tracking/Codes/TextQuad.h"

namespace trelvo {
namespace tracking {

TextQuad TextQuad::rotated(int k) const
{
    TextQuad out = *this;
    // The second modulo brings a negative k into range: -1 gives 3.
    const int shift = ((k % 4) + 4) % 4;
    for (int j = 0; j < 4; ++j)
        out.corners[j] = corners[(j + shift) % 4];
    return out;
}

}  // namespace tracking
}  // namespace trelvo
