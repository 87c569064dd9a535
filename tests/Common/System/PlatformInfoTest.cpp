/*
 * Checks platform queries, meaning display density and proxy choice, and the packing of protobuf
 * messages into gzip strings. The platform tests change environment variables through a guard
 * object that restores them when it goes out of scope. The gzip tests build a sample message, send
 * it through serializing and parsing, and then feed the parser damaged, foreign and oversized
 * input that it has to refuse.
 */
#include "Common/Files/GzipMessageStream.h"
#include "Common/System/PlatformInfo.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using trelvo::SystemInfo;

namespace {

// Sets or clears environment variables for one test and restores them.
class ScopedEnvironment {
public:
    // A null value removes the variable, which is not the same as setting it to empty text.
    void set(const char* name, const char* value)
    {
        // Only the first call for a name saves the old value. The proxy test clears each variable
        // and may then set it again; saving twice would restore the cleared state instead of the
        // original.
        if (m_saved.find(name) == m_saved.end()) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT.
    ~ScopedEnvironment()
    {
        for (const auto& entry : m_saved) {
            if (entry.second.first)
                setenv(entry.first.c_str(), entry.second.second.c_str(), 1);
            else
                unsetenv(entry.first.c_str());
        }
    }

private:
    // The flag tells whether the variable existed, so one that was empty is restored as empty and
    // one that was missing is removed.
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

// Listed from highest to lowest priority, as the rows of the proxy test show.
const char* const kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};

google::protobuf::FileDescriptorProto sampleMessage()
{
    google::protobuf::FileDescriptorProto message;
    message.set_name("sample.proto");
    message.set_package("trelvo.test");
    // Fifty names give the message some length, so cutting its compressed form in half or changing
    // the middle byte hits real content.
    for (int i = 0; i < 50; ++i)
        message.add_dependency("dependency_" + std::to_string(i) + ".proto");
    message.add_message_type()->set_name("Sample");
    return message;
}

// Compresses raw bytes directly, which allows zlib framing and content that is not a valid
// message.
std::string compress(const std::string& bytes, google::protobuf::io::GzipOutputStream::Format format)
{
    std::string out;
    {
        google::protobuf::io::StringOutputStream stringStream(&out);
        google::protobuf::io::GzipOutputStream::Options options;
        options.format = format;
        google::protobuf::io::GzipOutputStream gzip(&stringStream, options);
        void* data = nullptr;
        int size = 0;
        std::size_t done = 0;
        // Next lends a buffer of a size chosen by the stream, and each round fills as much of it
        // as there is input left.
        while (done < bytes.size() && gzip.Next(&data, &size)) {
            const std::size_t n = std::min(bytes.size() - done, static_cast<std::size_t>(size));
            std::copy(bytes.data() + done, bytes.data() + done + n, static_cast<char*>(data));
            done += n;
            // Returns the unused end of the last buffer; otherwise those bytes would be compressed
            // as if they were input.
            if (n < static_cast<std::size_t>(size))
                gzip.BackUp(size - static_cast<int>(n));
        }
        // Finishes the compressed data and writes its trailer. Both streams then end with the
        // block, before out is returned.
        gzip.Close();
    }
    return out;
}

}  // namespace

TEST(SystemInfo, DeviceTypeIsFixed)
{
    EXPECT_EQ(28, SystemInfo::getDeviceType());
}

TEST(SystemInfo, DisplayDensityOutsideTheRangeBecomes96)
{
    // The range 72 to 480 includes both ends, while 71.5 and 480.5 fall outside. NAN compares
    // false with everything, so a check that only looks for values too low or too high would let
    // it pass.
    struct Case {
        float reported;
        float expected;
    } cases[] = {{60, 96}, {500, 96}, {72, 72}, {480, 480}, {71.5f, 96}, {480.5f, 96},
                 {120, 120}, {0, 96}, {-100, 96}, {NAN, 96}, {INFINITY, 96}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SystemInfo::acceptedDisplayDensity(c.reported)) << c.reported;

    ScopedEnvironment environment;
    // Both a missing display and one that cannot be reached lead to the fallback of 96.
    environment.set("DISPLAY", nullptr);
    EXPECT_EQ(96.0f, SystemInfo::getDisplayDensity());
    environment.set("DISPLAY", ":987654");  // no such server
    EXPECT_EQ(96.0f, SystemInfo::getDisplayDensity());
}

TEST(SystemInfo, ProxyFromSettingThenEnvironment)
{
    // A setting made by the program wins over the environment. Values are trimmed, and one that is
    // blank after trimming counts as absent: with https_proxy set to spaces, " plain:7 \n" from
    // http_proxy is used and gives "plain:7".
    struct Case {
        const char* setting;
        std::vector<std::pair<const char*, const char*>> variables;
        const char* expected;
    } cases[] = {
        {"", {}, ""},
        {"", {{"HTTP_PROXY", "http://upper:8080"}}, "http://upper:8080"},
        {"", {{"http_proxy", "http://lower:1"}, {"HTTP_PROXY", "http://upper:2"}}, "http://lower:1"},
        {"", {{"HTTPS_PROXY", "secure:3"}, {"http_proxy", "plain:4"}}, "secure:3"},
        {"", {{"https_proxy", "first:5"}, {"HTTPS_PROXY", "second:6"}}, "first:5"},
        {"", {{"https_proxy", "   "}, {"http_proxy", " plain:7 \n"}}, "plain:7"},
        {"own:8", {{"https_proxy", "env:9"}}, "own:8"},
        {" \t", {{"http_proxy", "env:10"}}, "env:10"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        // Clears what the host machine may have set, so that only the variables of this row count.
        for (const char* name : kProxyVariables)
            environment.set(name, nullptr);
        for (const auto& variable : c.variables)
            environment.set(variable.first, variable.second);
        SystemInfo::setProxySettingsHTTP(c.setting);
        EXPECT_EQ(c.expected, SystemInfo::getProxySettingsHTTP()) << c.setting;
    }
    // The setting is not an environment variable, so the guard does not restore it and it has to
    // be cleared by hand.
    SystemInfo::setProxySettingsHTTP("");
}

TEST(GzipMessageStream, RoundTripsAtEveryLevel)
{
    const google::protobuf::FileDescriptorProto message = sampleMessage();
    // -1 selects zlib's default level and 0 stores without compressing; even then the gzip framing
    // must be present.
    for (int level : {-1, 0, 1, 6, 9}) {
        // Old content must be replaced, not extended, or the check of the first two bytes would
        // fail.
        std::string bytes = "old content";
        ASSERT_TRUE(trelvo::serializeToGzipString(message, level, bytes)) << level;
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ('\x1f', bytes[0]) << level;  // gzip framing
        EXPECT_EQ('\x8b', bytes[1]) << level;
        google::protobuf::FileDescriptorProto parsed;
        ASSERT_TRUE(trelvo::parseFromGzipString(parsed, bytes)) << level;
        // The messages are compared through their serialized bytes, which covers all fields at
        // once.
        EXPECT_EQ(message.SerializeAsString(), parsed.SerializeAsString()) << level;
    }
    std::string bytes;
    // 10 and -2 lie just outside the accepted levels -1 to 9, and the refused calls must leave the
    // empty output empty.
    EXPECT_FALSE(trelvo::serializeToGzipString(message, 10, bytes));
    EXPECT_FALSE(trelvo::serializeToGzipString(message, -2, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(GzipMessageStream, RejectsInputThatIsNotCompleteCompressedData)
{
    const std::string plain = sampleMessage().SerializeAsString();
    std::string gzip;
    ASSERT_TRUE(trelvo::serializeToGzipString(sampleMessage(), 6, gzip));
    const std::string zlib = compress(plain, google::protobuf::io::GzipOutputStream::ZLIB);
    std::string corrupted = gzip;
    // XOR with a non-zero mask always changes the byte, so the input is certain to differ from the
    // valid one.
    corrupted[corrupted.size() / 2] = static_cast<char>(corrupted[corrupted.size() / 2] ^ 0x55);

    // The parser accepts zlib framing as well as gzip, but does not fall back to reading
    // uncompressed messages. The last row inflates correctly and fails only as a message, because
    // four 0xff bytes never complete a field tag.
    struct Case {
        const char* name;
        std::string input;
        bool ok;
    } cases[] = {
        {"zlib framing", zlib, true},
        {"empty", "", false},
        {"plain text", "this is not compressed", false},
        {"uncompressed message", plain, false},
        {"truncated", gzip.substr(0, gzip.size() / 2), false},
        {"corrupted", corrupted, false},
        {"compressed garbage", compress("\xff\xff\xff\xff", google::protobuf::io::GzipOutputStream::GZIP), false},
    };
    for (const Case& c : cases) {
        google::protobuf::FileDescriptorProto parsed;
        EXPECT_EQ(c.ok, trelvo::parseFromGzipString(parsed, c.input)) << c.name;
    }
}

TEST(GzipMessageStream, ExpansionIsBounded)
{
    google::protobuf::FileDescriptorProto message;
    // 64u << 20 is 67108864 bytes, or 64 MiB, so the name alone exceeds the limit by 16 bytes.
    message.set_name(std::string((64u << 20) + 16u, 'a'));
    std::string bytes;
    ASSERT_TRUE(trelvo::serializeToGzipString(message, 1, bytes));
    // Equal letters shrink to less than 1 MiB, so the size of the input gives no hint of how far
    // it will grow.
    EXPECT_LT(bytes.size(), 1u << 20);
    google::protobuf::FileDescriptorProto parsed;
    EXPECT_FALSE(trelvo::parseFromGzipString(parsed, bytes));
}

TEST(GzipMessageStream, TheCallerStatesTheLimit)
{
    google::protobuf::FileDescriptorProto message;
    message.set_name(std::string(1000, 'n'));
    std::string bytes;
    ASSERT_TRUE(trelvo::serializeToGzipString(message, -1, bytes));
    google::protobuf::FileDescriptorProto parsed;
    // The limit counts inflated bytes. The message takes 1003, the name plus three bytes of tag
    // and length, which fits into 2000 but not into 500.
    EXPECT_TRUE(trelvo::parseFromGzipString(parsed, bytes, 2000));
    EXPECT_EQ(message.name(), parsed.name());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trelvo::parseFromGzipString(parsed, bytes, 500));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Compressed message inflates past the limit of 500 bytes"),
              std::string::npos);
    // Above 64 MiB the limit stays 64 MiB.
    EXPECT_TRUE(trelvo::parseFromGzipString(parsed, bytes, 1 << 30));
}
