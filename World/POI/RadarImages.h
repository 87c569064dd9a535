#ifndef TRELVO_WORLD_POI_RADARIMAGES_H
#define TRELVO_WORLD_POI_RADARIMAGES_H

// The radar's built-in pictures (8-bit RGBA PNG as data URIs): the 121 x 121
// background, the 6 x 6 passive dot and the 8 x 8 focused dot.

namespace trelvo {
namespace world {

extern const char* const kRadarBackgroundPNG;
extern const char* const kRadarDotPassivePNG;
extern const char* const kRadarDotFocusedPNG;

}  // namespace world
}  // namespace trelvo

#endif
