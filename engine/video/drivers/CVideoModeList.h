/*
 * Declares the mode list behind the IVideoModeList interface: an array of size and depth pairs
 * plus one such pair for the desktop, filled through addMode and setDesktop.
 */
#ifndef VELA_VIDEO_C_VIDEO_MODE_LIST_H
#define VELA_VIDEO_C_VIDEO_MODE_LIST_H

#include "engine/core/velaArray.h"
#include "engine/video/drivers/IVideoModeList.h"

namespace vela {
namespace video {

class CVideoModeList : public IVideoModeList {
 public:
  CVideoModeList();

  s32 getVideoModeCount() const override;
  core::dimension2d<u32> getVideoModeResolution(const core::dimension2d<u32>& minSize,
                                                const core::dimension2d<u32>& maxSize) const override;
  core::dimension2d<u32> getVideoModeResolution(s32 modeNumber) const override;
  s32 getVideoModeDepth(s32 modeNumber) const override;
  // Refers to the stored desktop size, so a later setDesktop shows through a reference that was
  // kept.
  const core::dimension2d<u32>& getDesktopResolution() const override;
  s32 getDesktopDepth() const override;

  // Adds a mode unless the same one is listed.
  void addMode(const core::dimension2d<u32>& size, s32 depth);
  void setDesktop(s32 desktopDepth, const core::dimension2d<u32>& desktopSize);

 private:
  struct SVideoMode {
    core::dimension2d<u32> size;
    s32 depth;

    bool operator==(const SVideoMode& other) const { return size == other.size && depth == other.depth; }
    bool operator!=(const SVideoMode& other) const { return !(*this == other); }
    // Orders by width, then height, then depth: 800x600 at 32 bits comes before 1024x768 at 16.
    // Equality compares the same three values, so duplicates and sorting agree.
    bool operator<(const SVideoMode& other) const {
      if (size.Width != other.size.Width) return size.Width < other.size.Width;
      if (size.Height != other.size.Height) return size.Height < other.size.Height;
      return depth < other.depth;
    }
  };

  core::array<SVideoMode> VideoModes;
  SVideoMode Desktop;
};

}  // namespace video
}  // namespace vela

#endif
