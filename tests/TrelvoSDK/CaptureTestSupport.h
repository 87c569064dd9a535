/*
 * Gives a capture test its own folder, made in the constructor and deleted in the destructor. When
 * creation fails the folder name stays empty, so ok has to be checked before anything else is
 * used: with an empty name, file("a") would give "/a", directly below the root.
 */
#ifndef TRELVO_TESTS_CAPTURETESTSUPPORT_H
#define TRELVO_TESTS_CAPTURETESTSUPPORT_H

// Private scratch folders for the capture tests.

#include "Common/Files/FileSystem.h"

#include <trelvo/Path.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace capture_test {

// A fresh folder below TMPDIR (or /tmp), removed with its contents at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-capture-test-XXXXXX";
        std::vector<char> text(pattern.begin(), pattern.end());
        // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
        // buffer and not the string's constant text.
        text.push_back('\0');
        if (mkdtemp(text.data()))
            m_folder = text.data();
    }
    ~ScratchFolder()
    {
        if (!m_folder.empty())
            trelvo::common::removeDirectory(trelvo::Path::fromUTF8(m_folder.c_str()));
    }
    bool ok() const { return !m_folder.empty(); }
    std::string file(const std::string& name) const { return m_folder + "/" + name; }
    trelvo::Path path(const std::string& name) const { return trelvo::Path::fromUTF8(file(name).c_str()); }
    const std::string& folder() const { return m_folder; }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out << bytes;
    }

private:
    std::string m_folder;
};

}  // namespace capture_test

#endif
