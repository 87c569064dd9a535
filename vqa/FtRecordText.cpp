/*
 * Writes feature points and matches as text for reading by eye, and reads a point's descriptor
 * bytes back. FtPoint::print shows only the first 16 bytes, whereas FtPoint::scan expects 64.
 */
#include <cstdio>
#include <cstring>

#include "Common/System/Logging.h"
#include "TrelvoVisionLib/VisionFeatureRecords.h"
#include "vqa/VqaDebug.h"

#define VQA_MODULE "../FtRecordText"

namespace trelvo {
namespace vision {

void FtPoint::print(std::FILE* out) const
{
    std::fprintf(out, "xy %3d %3d l %d c %4d s %d ", x, y, l, c, s);
    std::fprintf(out, "d ");
    for (int i = 0; i < 16; ++i) std::fprintf(out, "%02x ", d[i]);
    std::fprintf(out, "...");
}

void FtPoint::scan(std::FILE* in)
{
    if (std::fscanf(in, " d ") != 0) {
        logErrorText("ERROR: check of (fscanf(in,\" d \")==0) failed!");
        return;
    }
    // Values are collected here first, so input that breaks off early leaves d untouched.
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) {
        unsigned int v = 0;
        if (std::fscanf(in, "%x ", &v) != 1) {
            logErrorText("ERROR: check of (fscanf(in,\"%%x \",&d[i])==1) failed!");
            return;
        }
        // Keeps the low eight bits: 1ff becomes ff.
        bytes[i] = uint8_t(v);
    }
    std::memcpy(d, bytes, sizeof(bytes));
}

void FtMatch::print(std::FILE* out) const { std::fprintf(out, "r %2d c %2d Dmin 0x%x\n", r, c, Dmin); }

void FtMatch::scan(std::FILE*) { vqa::vqaCheck("not yet", VQA_MODULE, __LINE__); }

}  // namespace vision
}  // namespace trelvo
