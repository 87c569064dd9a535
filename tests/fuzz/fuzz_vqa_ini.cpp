// The accelerator selection file from arbitrary bytes: the tokens are read
// with their width limit, and createVisionAcc acts on the file (in a working
// directory of the fuzzer's own) without ending the process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/System/Logging.h"
#include "vqa/VisionAcc.h"

namespace {

bool enterOwnDirectory()
{
    static bool done = false;
    if (done) return true;
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/fuzz-vqa-XXXXXX";
    done = ::mkdtemp(&dir[0]) && ::chdir(dir.c_str()) == 0;
    trelvo::setGlobalLogLevel(2);
    return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0) {
        std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
        if (in) {
            const vqa::Selection s = vqa::readSelection(in);
            std::fclose(in);
            if (s.token[sizeof(s.token) - 1] != 0) std::abort();
        }
    }
    if (!enterOwnDirectory()) return 0;
    if (std::FILE* f = std::fopen("vqa.ini", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    delete vqa::createVisionAcc(vqa::File, vqa::None);
    return 0;
}
