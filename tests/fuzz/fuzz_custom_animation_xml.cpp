// Custom-animation files from arbitrary bytes: read into a geometry, every
// animation started, stepped through its frames and written back out, as an
// application that loads and saves a geometry's animations does.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Rendering/Geometries/Geometry.h"

namespace {

struct Folder {
    Folder()
    {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        // The result points into that array and is copied into dir before the constructor ends.
        char tmpl[] = "/tmp/fuzz-custom-animation-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "/tmp";
        out = dir + "/out";
    }
    std::string dir;
    std::string out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    trelvo::setGlobalLogLevel(4);
    // One folder serves the whole process, and input.xml in it is overwritten by each input.
    static Folder folder;
    const std::string file = folder.dir + "/input.xml";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    // After a short write the loader is not run, since it would see other bytes than the fuzzer
    // supplied.
    if (!written)
        return 0;
    trelvo::Geometry geometry(nullptr, nullptr);
    if (geometry.loadCustomAnimations(trelvo::Path::fromUTF8(file.c_str()))) {
        const trelvo::stlcompat::Vector<trelvo::stlcompat::String> names = geometry.getAnimationNames();
        for (size_t i = 0; i < names.size(); ++i) {
            // The flag alternates, true for the first name and false for the second, so a file
            // with two animations covers both values.
            geometry.startAnimation(names[i], i % 2 == 0);
            // The frames run from below zero, through a fraction, to one far past any usual end.
            for (float frame : {-1.0f, 0.0f, 0.5f, 3.0f, 1e9f})
                geometry.setCurrentFrame(frame, trelvo::EAT_CUSTOM_ONLY);
            geometry.update();
            geometry.stopAnimation();
        }
        // The output folder is made and removed for each input that loads, so saved files don't
        // pile up or reach the next run.
        trelvo::common::createDirectories(trelvo::Path::fromUTF8(folder.out.c_str()));
        geometry.saveAllCustomAnimations(trelvo::Path::fromUTF8(folder.out.c_str()));
        trelvo::common::removeDirectory(trelvo::Path::fromUTF8(folder.out.c_str()));
    }
    std::remove(file.c_str());
    return 0;
}
