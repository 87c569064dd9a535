// Every test process gets a temp folder of its own ($TMPDIR), so tests that
// run in parallel never meet in the library's per-user temp folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateTempDir {
    std::string path;

    PrivateTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-test-XXXXXX";
        if (::mkdtemp(&pattern[0])) {
            path = pattern;
            ::setenv("TMPDIR", path.c_str(), 1);
        }
    }

    ~PrivateTempDir()
    {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

PrivateTempDir g_privateTempDir;

}  // namespace
