#ifndef TRELVO_TESTS_SUPPORT_TEMPFOLDER_H
#define TRELVO_TESTS_SUPPORT_TEMPFOLDER_H

// A fresh folder below $TMPDIR (the test process's own), removed with its
// contents when the object goes.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <trelvo/Path.h>

namespace trelvo {
namespace testsupport {

struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& prefix = "test")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(&pattern[0]))
            path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder as a base path, with its trailing "/".
    Path base() const { return Path::fromUTF8((path.string() + "/").c_str()); }
};

}  // namespace testsupport
}  // namespace trelvo

#endif
