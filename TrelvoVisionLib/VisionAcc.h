#ifndef TRELVO_VISIONLIB_VISIONACC_H
#define TRELVO_VISIONLIB_VISIONACC_H

// Seam between the vision library and the optional vision accelerator.
// When an accelerator is active the library's image and buffer memory comes
// from it and descriptor matching is handed to it; otherwise every routine
// takes its plain CPU path.

#include <cstddef>
#include <cstdint>

#include "TrelvoVisionLib/VisionFeatureRecords.h"

namespace trelvo {
namespace vision {

struct AccMemory {
    void* (*allocMem)(std::size_t size);
    void (*freeMem)(void* block);
};

// Memory services of the process-wide accelerator (getVisionAcc), or null
// when there is none. The answer never changes within a process once given.
const AccMemory* activeAccMemory();

// Matching of two query lists against two reference lists. kick starts a
// job (pMatchesB may be null: list B is not matched); thD is the square of
// the ratio-test factor in units of 1/65535. wait finishes the oldest job
// and stores its match counts (pnMatchesB may be null).
struct AccMatching {
    void (*kickFtMatching)(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
                           const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA, int32_t nRefFtsA,
                           const FtPoint* pCurFtsB, int32_t nCurFtsB, const FtPoint* pRefFtsB, int32_t nRefFtsB,
                           int32_t thD);
    void (*waitFtMatching)(int32_t* pnMatchesA, int32_t* pnMatchesB);
};

// Matching services: those installed with setAccMatching, else those of the
// process-wide accelerator, or null when there is none.
const AccMatching* activeAccMatching();
// Installs (or, with null, removes) matching services in front of the
// accelerator's; tests install fakes. Not to be called while a matching job
// is running.
void setAccMatching(const AccMatching* matching);

}  // namespace vision
}  // namespace trelvo

#endif
