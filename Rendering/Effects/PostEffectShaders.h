#ifndef TRELVO_RENDERING_POSTEFFECTSHADERS_H
#define TRELVO_RENDERING_POSTEFFECTSHADERS_H

// GLSL sources of the post-effect passes.

#include <string>

namespace trelvo {
namespace posteffects {

std::string quadVertex();
// n sample coordinates on each side, vertically or horizontally.
std::string blurVertex(int n, bool vertical);
// The average of the centre and the 2n samples of uCoCMap.
std::string boxFragment(int n);
std::string copyFragment(const char* sampler);
std::string cocFragment();
// packed keeps the direction in 0..1 for targets that clamp.
std::string motionVectorsFragment(bool rotated, bool packed);
std::string directionalBlurFragment(bool across, bool packed);

}  // namespace posteffects
}  // namespace trelvo

#endif
