#ifndef TRELVO_TESTS_SUPPORT_ZIPMEMBERS_H
#define TRELVO_TESTS_SUPPORT_ZIPMEMBERS_H

// A ZIP archive written from (name, content) pairs.

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {
namespace testsupport {

// Writes a ZIP of (name, content) members, deflated; a failing step fails the test.
inline void writeZipMembers(const std::string& file, const std::vector<std::pair<std::string, std::string>>& members)
{
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const auto& m : members) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof(info));
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(zip, m.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                              Z_DEFLATED, Z_DEFAULT_COMPRESSION));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, m.second.data(), static_cast<unsigned>(m.second.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

}  // namespace testsupport
}  // namespace trelvo

#endif
