// The download cache's header store over arbitrary bytes: the file beside a
// cached copy is read for its validators when a transfer is set up, and
// header lines of the response are taken in.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "World/Cache/CacheEntry.h"

#include <curl/curl.h>

using namespace trelvo;
using namespace trelvo::world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setGlobalLogLevel(3);
    static const Path folder = common::getTempPath().joinUTF8("fuzz-cache");
    static const bool made = common::createDirectories(folder);
    if (!made)
        return 0;
    const Path file = folder.joinUTF8("asset.bin");
    if (std::FILE* f = std::fopen(file.asUTF8(), "wb")) {
        std::fputs("cached", f);
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen(CacheEntry::headerStorePath(file).asUTF8(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CURL* curl = curl_easy_init();
    {
        CacheEntry entry("http://127.0.0.1/asset.bin", file, curl, 0);
        entry.onHeader(reinterpret_cast<const char*>(data), 1, size);
        entry.getStoredETag();
    }
    curl_easy_cleanup(curl);
    return 0;
}
