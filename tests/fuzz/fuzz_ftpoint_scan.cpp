// FtPoint::scan from arbitrary bytes: it reads or logs, never ends the
// process, and a failed read leaves the record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/System/Logging.h"
#include "TrelvoVisionLib/VisionFeatureRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    trelvo::setGlobalLogLevel(2);
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!in) return 0;
    trelvo::vision::FtPoint p;
    std::memset(&p, 0x5A, sizeof(p));
    trelvo::vision::FtPoint before = p;
    for (int round = 0; round < 4 && !std::feof(in); ++round) {
        p.scan(in);
        if (std::memcmp(&p.gx, &before.gx, sizeof(p) - sizeof(p.d)) != 0) std::abort();
        before = p;
    }
    std::fclose(in);
    std::FILE* out = std::fopen("/dev/null", "w");
    if (out) {
        p.print(out);
        std::fclose(out);
    }
    return 0;
}
