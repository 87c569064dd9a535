#ifndef TRELVO_TESTS_SUPPORT_SYNTHETICTEXTURE_H
#define TRELVO_TESTS_SUPPORT_SYNTHETICTEXTURE_H

// Natural-looking grey test pictures from a seed: band-limited noise over a
// ramp, filled shapes, strokes, fine grain and a light blur. The same seed and
// size always give the same pixels (no library distributions are used).

#include <cstdint>
#include <vector>

#include "Common/Images/Image.h"

namespace trelvo {
namespace testsupport {

// Row-major pixels, width bytes per row.
std::vector<uint8_t> syntheticTexturePixels(int width, int height, uint32_t seed);

// The same pixels as an owned ECF_GRAY8 image.
graphics::Image makeSyntheticTexture(int width, int height, uint32_t seed);

}  // namespace testsupport
}  // namespace trelvo

#endif
