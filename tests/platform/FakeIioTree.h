#ifndef TRELVO_TESTS_PLATFORM_FAKEIIOTREE_H
#define TRELVO_TESTS_PLATFORM_FAKEIIOTREE_H

// A throw-away sysfs tree with IIO devices for sensor-layer tests.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace trelvo {
namespace testing_iio {

class FakeIioTree {
public:
    FakeIioTree()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-iio-XXXXXX";
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), "%s", pattern.c_str());
        if (::mkdtemp(buffer))
            m_root = buffer;
        ::mkdir((m_root + "/bus").c_str(), 0700);
        ::mkdir((m_root + "/bus/iio").c_str(), 0700);
        ::mkdir((m_root + "/bus/iio/devices").c_str(), 0700);
    }
    ~FakeIioTree() { removeAll(m_root); }

    const std::string& root() const { return m_root; }
    std::string device(int n) const { return m_root + "/bus/iio/devices/iio:device" + std::to_string(n); }

    void addDevice(int n, const std::string& name) const
    {
        ::mkdir(device(n).c_str(), 0700);
        write(n, "name", name + "\n");
    }

    // Writes a whole attribute (via rename, so pollers never see half of it).
    void write(int n, const std::string& file, const std::string& text) const
    {
        const std::string path = device(n) + "/" + file;
        const std::string tmp = path + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f)
            return;
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::rename(tmp.c_str(), path.c_str());
    }

    void removeDevice(int n) const { removeAll(device(n)); }

private:
    static void removeAll(const std::string& path)
    {
        if (path.empty())
            return;
        ::nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }

    std::string m_root;
};

// Polls `done` for up to `ms` milliseconds.
inline bool waitFor(const std::function<bool()>& done, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

}  // namespace testing_iio
}  // namespace trelvo

#endif
