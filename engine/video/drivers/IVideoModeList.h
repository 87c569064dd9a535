#ifndef VELA_VIDEO_I_VIDEO_MODE_LIST_H
#define VELA_VIDEO_I_VIDEO_MODE_LIST_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"

namespace vela {
namespace video {

// Display modes, sorted by width, height and depth.
class IVideoModeList : public virtual IReferenceCounted {
 public:
  virtual ~IVideoModeList() {}
  virtual s32 getVideoModeCount() const = 0;
  // The last mode within the limits, else the one closest in pixel count.
  virtual core::dimension2d<u32> getVideoModeResolution(const core::dimension2d<u32>& minSize,
                                                        const core::dimension2d<u32>& maxSize) const = 0;
  virtual core::dimension2d<u32> getVideoModeResolution(s32 modeNumber) const = 0;
  virtual s32 getVideoModeDepth(s32 modeNumber) const = 0;
  virtual const core::dimension2d<u32>& getDesktopResolution() const = 0;
  virtual s32 getDesktopDepth() const = 0;
};

}  // namespace video
}  // namespace vela

#endif
