#ifndef VELA_VIDEO_I_IMAGE_PRESENTER_H
#define VELA_VIDEO_I_IMAGE_PRESENTER_H

#include "engine/core/rect.h"

namespace vela {
namespace video {

class IImage;

// Shows an image in a window (software presentation; no driver here uses it).
class IImagePresenter {
 public:
  virtual ~IImagePresenter() {}
  // Stretches the image (or its source rectangle) over the whole client area
  // of the window, or of the presenter's own window when none is given.
  virtual bool present(IImage* image, void* windowId = nullptr, core::rect<s32>* sourceRect = nullptr) = 0;
};

}  // namespace video
}  // namespace vela

#endif
