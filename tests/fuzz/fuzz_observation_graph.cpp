// Byte-coded sequences of frame, reference and observation additions,
// removals (also of invalid indices), value writes, clears and replays: the
// observation graph must match its reference model after every step, and the
// replayed copy must match the graph record for record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Common/System/Logging.h"
#include "tests/support/ObservationGraphModelCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (trelvo::setGlobalLogLevel(3), true);
    (void)quiet;
    trelvo::tracking::testsupport::ObservationGraphModelCheck check;
    if (!check.run(data, size)) {
        std::fprintf(stderr, "observation graph mismatch: %s\n", check.error().c_str());
        std::abort();
    }
    return 0;
}
