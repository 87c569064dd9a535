#ifndef TRELVO_TESTS_SUPPORT_SCRATCHDIR_H
#define TRELVO_TESTS_SUPPORT_SCRATCHDIR_H

// A fresh folder below $TMPDIR (or /tmp) for files a test writes, removed
// with everything in it when the object goes.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace trelvo {
namespace testsupport {

struct ScratchDir {
    std::string path;

    explicit ScratchDir(const char* prefix = "trelvo-scratch") {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(&pattern[0])) path = pattern;
    }
    ~ScratchDir() {
        if (path.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path.empty(); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace testsupport
}  // namespace trelvo

#endif
