/*
 * Checks that the library's static state can be released and the library used afterwards, and that
 * each version query returns a separate string. The shutdown tests run in child processes, where a
 * helper tries hashing, Base64, file reading and XML and counts what fails. The child turns its
 * result into an exit code, which is what the parent process checks.
 */
#include <trelvo/ITrelvoSDK.h>

#include "Common/Files/FileReader.h"
#include "Common/System/LibraryStatics.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using trelvo::ITrelvoSDK;

namespace {

// What must still work after the library state was released.
int checkLibraryStillWorks()
{
    // Failures are counted and not asserted, because this runs in a child whose result leaves only
    // through its exit code; the texts on stderr tell which step failed.
    int failures = 0;
    if (trelvo::common::md5Hex("abc") != "900150983cd24fb0d6963f7d28e17f72") {
        std::fprintf(stderr, "md5 after shutdown\n");
        ++failures;
    }
    std::string encoded;
    trelvo::common::base64Encode("ABC", encoded);
    std::string decoded;
    // Only the start of the encoded text is compared, so a line end after "QUJD" is accepted;
    // decoding must still give exactly "ABC".
    if (encoded.find("QUJD") != 0 || !trelvo::common::base64Decode(encoded, decoded) || decoded != "ABC") {
        std::fprintf(stderr, "base64 after shutdown\n");
        ++failures;
    }
    // Readers create the shared file system again.
    char pattern[] = "/tmp/trelvo-statics-XXXXXX";
    // mkstemp writes the real name over the X characters, so pattern must be a writable array and
    // names the file from here on.
    const int fd = mkstemp(pattern);
    if (fd >= 0) {
        const bool written = write(fd, "data", 4) == 4;
        close(fd);
        trelvo::RefCountedPtr<trelvo::IFileReader> reader = trelvo::createArchiveFileReader(
            trelvo::Path::fromUTF8(pattern));
        // Eight bytes are requested from a file of four, so read must return the number it got.
        // The zeroed rest of the buffer ends the string.
        char buffer[8] = {0};
        if (!written || !reader || !reader->isOpen() || reader->read(buffer, 8) != 4 ||
            std::string(buffer) != "data" || !trelvo::getSharedFileSystem()) {
            std::fprintf(stderr, "archive reader after shutdown\n");
            ++failures;
        }
        // POSIX allows removing the name while the reader still has the file open.
        unlink(pattern);
    } else {
        ++failures;
    }
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    const std::string text = "<A><B>7</B></A>";
    if (!xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true) || xml->getInt("/A/B") != 7) {
        std::fprintf(stderr, "xml after shutdown\n");
        ++failures;
    }
    return failures;
}

}  // namespace

TEST(SdkStatics, VersionTextIsFreshEveryCall)
{
    const char* const expected = "trelvo SDK v6.0.1";
    for (int i = 0; i < 3; ++i) {
        trelvo::stlcompat::String version = ITrelvoSDK::getVersion();
        EXPECT_STREQ(expected, version.c_str());
        EXPECT_EQ(std::strlen(expected), version.size());
    }
    // Every call hands out its own string.
    trelvo::stlcompat::String first = ITrelvoSDK::getVersion();
    // Both strings are alive at the same time, so different addresses prove separate buffers.
    trelvo::stlcompat::String second = ITrelvoSDK::getVersion();
    EXPECT_NE(static_cast<const void*>(first.c_str()), static_cast<const void*>(second.c_str()));
}

// Shutting protobuf down is final for a process, so these run in a child.
TEST(SdkStaticsDeathTest, ShutdownTwiceKeepsTheLibraryUsable)
{
    // The empty pattern accepts any stderr output, so the exit code alone decides. std::_Exit
    // skips static destructors and need not flush streams, hence the explicit flush before it.
    EXPECT_EXIT(
        {
            ITrelvoSDK::shutdownLibrary();
            ITrelvoSDK::shutdownLibrary();
            int failures = checkLibraryStillWorks();
            // The protobuf step already ran with the first call.
            if (trelvo::common::shutdownProtobufOnce())
                ++failures;
            std::fflush(stderr);
            std::_Exit(failures == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SdkStaticsDeathTest, ProtobufShutsDownOnce)
{
    // Only the first call may return true. The third shows that shutdownLibrary shares the same
    // one-time state and does not arm it again.
    EXPECT_EXIT(
        {
            const bool first = trelvo::common::shutdownProtobufOnce();
            const bool second = trelvo::common::shutdownProtobufOnce();
            ITrelvoSDK::shutdownLibrary();
            const bool third = trelvo::common::shutdownProtobufOnce();
            std::_Exit(first && !second && !third ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
