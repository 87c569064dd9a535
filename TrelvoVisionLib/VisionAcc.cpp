/*
 * Forwards memory and matching calls to the process-wide accelerator through two constant tables
 * of plain functions, handed out only when an accelerator exists. A matching table set by
 * setAccMatching takes precedence; memory has no such override.
 */
#include "TrelvoVisionLib/VisionAcc.h"

#include <atomic>

#include "vqa/VisionAcc.h"

namespace trelvo {
namespace vision {

namespace {

std::atomic<const AccMatching*> g_matching{nullptr};

void* accAlloc(std::size_t size) { return getVisionAcc()->allocMem(size); }
void accFree(void* block) { getVisionAcc()->freeMem(block); }

void accKick(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
             const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA, int32_t nRefFtsA,
             const FtPoint* pCurFtsB, int32_t nCurFtsB, const FtPoint* pRefFtsB, int32_t nRefFtsB, int32_t thD)
{
    getVisionAcc()->kickFtMatching(pMatchesA, maxMatchesA, pMatchesB, maxMatchesB, pCurFtsA, nCurFtsA, pRefFtsA,
                                   nRefFtsA, pCurFtsB, nCurFtsB, pRefFtsB, nRefFtsB, thD);
}
void accWait(int32_t* pnMatchesA, int32_t* pnMatchesB) { getVisionAcc()->waitFtMatching(pnMatchesA, pnMatchesB); }

const AccMemory kAccMemory = {accAlloc, accFree};
const AccMatching kAccMatching = {accKick, accWait};

}  // namespace

const AccMemory* activeAccMemory() { return getVisionAcc() ? &kAccMemory : nullptr; }

const AccMatching* activeAccMatching()
{
    // The acquire load pairs with the release store in setAccMatching, so a thread that sees a new
    // table also sees what was written into it before. Only the pointer is kept: the table must
    // outlive its use.
    if (const AccMatching* installed = g_matching.load(std::memory_order_acquire)) return installed;
    return getVisionAcc() ? &kAccMatching : nullptr;
}

void setAccMatching(const AccMatching* matching) { g_matching.store(matching, std::memory_order_release); }

}  // namespace vision
}  // namespace trelvo
