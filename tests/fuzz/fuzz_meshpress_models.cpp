// The converter on arbitrary COLLADA files and OBJ files with an MTL library:
// the budget check, the import and the export, as the program runs them.
// Input: the first byte chooses the kind (even: COLLADA, odd: OBJ); for OBJ
// the text after the first "\n@mtl\n" is the library m.mtl.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Common/System/Logging.h"
#include "tools/meshpress/ConverterDriver.h"
#include "tools/meshpress/ConverterLog.h"

namespace {

std::string folder()
{
    static std::string made;
    if (made.empty()) {
        char pattern[] = "/tmp/fuzz-meshpress-XXXXXX";
        if (::mkdtemp(pattern))
            made = pattern;
        // The converter echoes its log on standard output.
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
    }
    return made;
}

void write(const std::string& path, const char* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    trelvo::setGlobalLogLevel(3);
    meshpress::pauseMilliseconds = 0;
    const std::string dir = folder();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string model;
    if (data[0] & 1) {
        model = dir + "/m.obj";
        const std::size_t cut = text.find("\n@mtl\n");
        write(model, text.data(), cut == std::string::npos ? text.size() : cut);
        if (cut != std::string::npos)
            write(dir + "/m.mtl", text.data() + cut + 6, text.size() - cut - 6);
        else
            std::filesystem::remove(dir + "/m.mtl");
    } else {
        model = dir + "/m.dae";
        write(model, text.data(), text.size());
    }
    const std::string out = dir + "/out/";
    const char* argv[] = {"meshpress", model.c_str(), out.c_str()};
    meshpress::runConverter(3, argv);
    return 0;
}
