#ifndef TRELVO_VISIONLIB_VISIONCPU_H
#define TRELVO_VISIONLIB_VISIONCPU_H

namespace trelvo {
namespace vision {

// True when the AVX2 code paths run: the processor has AVX2 and they are allowed.
bool cpuHasAvx2();
// True when the SSSE3 code paths run (same rule).
bool cpuHasSsse3();
// Allows or forbids the AVX2 and SSSE3 paths (the SSE2 paths give the same results).
void allowCpuExtensions(bool allowed);

}  // namespace vision
}  // namespace trelvo

#endif
