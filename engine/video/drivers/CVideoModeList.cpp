/*
 * Holds the display modes offered to the application and, apart from them, the desktop's own mode.
 * addMode keeps the list sorted and free of duplicates, and the range search relies on that order
 * when it walks from the end. Queries with a bad mode number answer zero values instead of
 * failing.
 */
#include "engine/video/drivers/CVideoModeList.h"

namespace vela {
namespace video {

CVideoModeList::CVideoModeList() {
  VELA_SET_DEBUG_NAME("CVideoModeList");
  Desktop.depth = 0;
  Desktop.size = core::dimension2d<u32>(0, 0);
}

void CVideoModeList::setDesktop(s32 desktopDepth, const core::dimension2d<u32>& desktopSize) {
  Desktop.depth = desktopDepth;
  Desktop.size = desktopSize;
}

s32 CVideoModeList::getVideoModeCount() const { return static_cast<s32>(VideoModes.size()); }

core::dimension2d<u32> CVideoModeList::getVideoModeResolution(s32 modeNumber) const {
  if (modeNumber < 0 || modeNumber >= static_cast<s32>(VideoModes.size())) return core::dimension2d<u32>(0, 0);
  return VideoModes[static_cast<u32>(modeNumber)].size;
}

core::dimension2d<u32> CVideoModeList::getVideoModeResolution(const core::dimension2d<u32>& minSize,
                                                              const core::dimension2d<u32>& maxSize) const {
  // A single mode is the answer even when it lies outside the limits; an empty list gives 0 x 0
  // through the index check.
  if (VideoModes.size() < 2) return getVideoModeResolution(0);

  for (s32 i = static_cast<s32>(VideoModes.size()) - 1; i >= 0; --i) {
    const core::dimension2d<u32>& s = VideoModes[static_cast<u32>(i)].size;
    if (s.Width >= minSize.Width && s.Height >= minSize.Height && s.Width <= maxSize.Width &&
        s.Height <= maxSize.Height)
      return s;
  }

  // Nothing fits: the mode closest in pixel count to either limit.
  const s64 minPixels = static_cast<s64>(minSize.Width) * minSize.Height;
  const s64 maxPixels = static_cast<s64>(maxSize.Width) * maxSize.Height;
  u32 best = 0;
  s64 bestDiff = -1;
  for (u32 i = 0; i < VideoModes.size(); ++i) {
    const s64 pixels = static_cast<s64>(VideoModes[i].size.Width) * VideoModes[i].size.Height;
    s64 d1 = pixels - minPixels;
    if (d1 < 0) d1 = -d1;
    s64 d2 = pixels - maxPixels;
    if (d2 < 0) d2 = -d2;
    // With limits 800x600 and 1024x768, 640x480 is 172800 pixels from the nearer limit and
    // 1280x1024 is 524288, so 640x480 wins. On a tie the earlier mode stays.
    const s64 d = d1 < d2 ? d1 : d2;
    if (bestDiff < 0 || d < bestDiff) {
      bestDiff = d;
      best = i;
    }
  }
  return VideoModes[best].size;
}

s32 CVideoModeList::getVideoModeDepth(s32 modeNumber) const {
  if (modeNumber < 0 || modeNumber >= static_cast<s32>(VideoModes.size())) return 0;
  return VideoModes[static_cast<u32>(modeNumber)].depth;
}

const core::dimension2d<u32>& CVideoModeList::getDesktopResolution() const { return Desktop.size; }

s32 CVideoModeList::getDesktopDepth() const { return Desktop.depth; }

void CVideoModeList::addMode(const core::dimension2d<u32>& size, s32 depth) {
  SVideoMode m;
  m.depth = depth;
  m.size = size;
  for (u32 i = 0; i < VideoModes.size(); ++i)
    if (VideoModes[i] == m) return;
  VideoModes.push_back(m);
  // Sorting can shift the modes already listed, so a mode number taken before an add may mean
  // another mode afterwards.
  VideoModes.sort();
}

}  // namespace video
}  // namespace vela
