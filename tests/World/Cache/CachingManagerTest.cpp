/*
 * Drives a caching manager against an HTTP server on the loopback interface and checks the files
 * it leaves on disk, the results it reports and the requests the server saw. A test chooses the
 * server's answer, queues URLs under a group identifier and then calls update() repeatedly until
 * it returns false. Results arrive through a delegate that records them, so a test can tell one
 * report from none or two. The cache folder lies below the temp path and outlives a manager, which
 * lets a second manager find what the first one stored.
 */
#include "World/Cache/CachingManager.h"

#include "Common/Files/FileSystem.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "World/Client/CurlSetup.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace trelvo;
using namespace trelvo::world;
using trelvo::testing::LoopbackHttpServer;
using trelvo::testing::RecordedRequest;
using trelvo::testing::ScriptedResponse;

namespace {

struct Outcome {
    std::string identifier;
    bool success;
    int code;
};

// Keeps a record per callback instead of a flag, so that the size of the vector proves a group was
// reported exactly once. The manager gets a plain pointer to it and uses it during later updates,
// so the object has to outlive the manager's work.
class Groups : public ICachingManagerDelegate {
public:
    void onFilesDownloaded(const std::string& identifier, bool success, int code) override
    {
        outcomes.push_back({identifier, success, code});
    }
    std::vector<Outcome> outcomes;
};

// Returns an empty string for a missing file as well as for an empty one, since a failed stream
// yields no characters. A test that expects empty content therefore has to check separately that
// the file exists.
std::string readFile(const Path& path)
{
    std::ifstream in(path.asUTF8(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const Path& path, const std::string& text)
{
    // The parent folder comes first because an ofstream does not create folders, and the cache
    // gives URLs folders of their own that need not exist yet.
    Path folder;
    if (path.getBasePath(folder))
        common::createDirectories(folder);
    std::ofstream out(path.asUTF8(), std::ios::binary);
    out << text;
}

// Transfers advance only while update() is called, so this loop is what makes downloads happen.
// Reaching the deadline is not reported here: the caller notices it when the expected outcome is
// missing.
void run(CachingManager& cache, int seconds = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (cache.update() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// A listening socket whose accept queue is full: connections to it hang.
class BlackHole {
public:
    BlackHole()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one; getsockname
        // below reads back which one it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(m_listen, 0);
        socklen_t len = sizeof(a);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Nobody calls accept, so these connections stay in the queue and fill it. They are
        // non-blocking because a connect that finds the queue full would otherwise hang this
        // constructor.
        for (int i = 0; i < 3; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            m_fillers.push_back(fd);
        }
        // Gives the kernel time to finish the fillers' handshakes, so the queue is full before a
        // test connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~BlackHole()
    {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listen);
    }
    int port = 0;

private:
    int m_listen;
    // Has to stay open as long as the object lives: the open fillers are what occupies the queue.
    std::vector<int> m_fillers;
};

const char* kLastModified = "Wed, 21 Oct 2015 07:28:00 GMT";

// Starts a server for each test and lets the test swap the answer. The server calls through the
// member at each request, so a new function assigned to it takes effect without a restart.
class CachingManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset(new LoopbackHttpServer([this](const RecordedRequest& r) { return answer(r); }));
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // server without checking it again.
        ASSERT_TRUE(server->running());
    }
    std::string url(const std::string& path) const { return server->baseURL() + path; }

    // Behaves like a server holding one version of a file: a request that names the ETag "v1",
    // quotes included, gets a 304 without a body, and another request gets the four bytes with
    // both validators.
    std::function<ScriptedResponse(const RecordedRequest&)> answer = [](const RecordedRequest& r) {
        ScriptedResponse a;
        if (r.header("If-None-Match") == "\"v1\"") {
            a.status = 304;
            return a;
        }
        a.body = "OBJ1";
        a.contentType = "application/octet-stream";
        a.headers = {{"ETag", "\"v1\""}, {"Last-Modified", kLastModified}};
        return a;
    };
    // Declared after the answer function and so destroyed before it; the server's callback reads
    // that member through the fixture.
    std::unique_ptr<LoopbackHttpServer> server;
    Groups groups;
};

}  // namespace

TEST(CachingManagerNames, CacheFileNames)
{
    CachingManager cache;
    const Path folder = CachingManager::getCacheFolder();
    // Wrapping one side in std::string makes the comparison one of text. Two plain C strings would
    // be compared as pointers.
    EXPECT_EQ(common::getTempPath().joinUTF8("DORVCache").asUTF8(), std::string(folder.asUTF8()));
    struct Case {
        const char* url;
        std::string expected;
    } cases[] = {
        {"http://127.0.0.1:8080/assets/model.obj", "1b627adc67281676c6bc70b47aac70b5/model.obj"},
        {"http://h/dir/", common::md5Hex("http://h/dir/") + "/EMPTY"},
        // The trim stops at "=", the first query character that is not in the escaped name.
        {"http://h/a/file.png?v=1", common::md5Hex("http://h/a/file.png?v=") + "/" + common::md5Hex("?v=1") + "file.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folder.joinUTF8(c.expected.c_str()).asUTF8(), std::string(cache.getLocalPath(c.url).asUTF8()))
            << c.url;
    // URLs that differ just in their query need separate files, otherwise one version would be
    // served for the other.
    EXPECT_NE(std::string(cache.getLocalPath("http://h/a/file.png?v=2").asUTF8()),
              std::string(cache.getLocalPath("http://h/a/file.png?v=1").asUTF8()));
    // The file names are equal here, so the hashed folder name has to keep the two apart.
    EXPECT_NE(std::string(cache.getLocalPath("http://h/a/x.png").asUTF8()),
              std::string(cache.getLocalPath("http://h/b/x.png").asUTF8()));
    // A character that is not kept as it is becomes _x and its hexadecimal code: the space, 0x20,
    // turns into _x20.
    EXPECT_EQ("my_x20file.png", std::string(cache.getLocalPath("my file.png").getFileNameWithoutDirectory().asUTF8()));
}

// The first manager downloads and is destroyed, the second starts with nothing but the files on
// disk. Copy and validators must both survive that, or the refresh could not be conditional.
TEST_F(CachingManagerTest, DownloadStoresValidatorsAndRevalidatesWith304)
{
    const std::string u = url("/assets/model.obj");
    Path localPath;
    {
        CachingManager cache;
        Path out;
        EXPECT_FALSE(cache.getCachedFile(u, out));
        cache.downloadFilesForIdentifier("g1", {u}, &groups, false);
        EXPECT_FALSE(cache.getCachedFile(u, out));  // pending
        run(cache);
        ASSERT_EQ(1u, groups.outcomes.size());
        EXPECT_TRUE(groups.outcomes[0].success);
        EXPECT_EQ(0, groups.outcomes[0].code);
        ASSERT_TRUE(cache.getCachedFile(u, out));
        EXPECT_EQ("OBJ1", readFile(out));
        localPath = out;
    }
    const Path store = CacheEntry::headerStorePath(localPath);
    const std::string storeText = readFile(store);
    EXPECT_NE(std::string::npos, storeText.find("<Headers><Header Key=\"ETag\">\"v1\"</Header><Header "
                                                "Key=\"Last-Modified\">Wed, 21 Oct 2015 07:28:00 GMT</Header></Headers>"))
        << storeText;

    // A later run finds the copy, and a forced refresh asks conditionally.
    CachingManager cache;
    Path out;
    EXPECT_TRUE(cache.getCachedFile(u, out));
    groups.outcomes.clear();
    // The last argument forces a request although a copy exists. With false, the cached copy would
    // satisfy the group without asking the server.
    cache.downloadFilesForIdentifier("g2", {u}, &groups, true);
    // A 304 has no body and the copy is 4 bytes long, so an expected size of 10000 or more cannot
    // come from the content. It shows that a revalidated file is still counted in the progress.
    bool sawCompletedBytes = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        bool more = cache.update();
        double expected = 0, received = 0;
        cache.getProgress(expected, received);
        // Looked at before the exit check, because the value may show up in the very update that
        // ends the transfer.
        if (expected >= 10000)
            sawCompletedBytes = true;
        if (!more)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(1u, groups.outcomes.size());
    EXPECT_TRUE(groups.outcomes[0].success);
    EXPECT_TRUE(sawCompletedBytes);
    const RecordedRequest last = server->requests().back();
    EXPECT_EQ("\"v1\"", last.header("If-None-Match"));
    EXPECT_EQ(kLastModified, last.header("If-Modified-Since"));
    EXPECT_EQ("OBJ1", readFile(localPath));
    // Starting from 1 proves that the zero below was written by getProgress and was not there
    // before.
    double expected = 1, received = 1;
    EXPECT_FALSE(cache.update());
    cache.getProgress(expected, received);
    EXPECT_EQ(0, expected);
}

// Works on a cache entry directly, without a transfer. Keys in the store must match in exact case,
// while header lines from the network match in any case, as HTTP requires.
TEST_F(CachingManagerTest, HeaderStoreKeysInAnyOrderOtherCaseIgnored)
{
    const std::string u = url("/h/file.bin");
    CachingManager cache;
    const Path local = cache.getLocalPath(u);
    writeFile(local, "OLD");
    writeFile(CacheEntry::headerStorePath(local),
              "<Headers><Header Key='X-Other'>1</Header><Header Key='Last-Modified'>Wed, 21 Oct 2015 07:28:00 GMT"
              "</Header><Header Key='etag'>\"lower\"</Header><Header Key='ETag'>\"v1\"</Header></Headers>");
    CacheEntry entry(u, local, nullptr, 0);
    EXPECT_TRUE(entry.hadCachedFile());
    EXPECT_EQ("\"v1\"", entry.getStoredETag());
    EXPECT_EQ(kLastModified, entry.getStoredLastModified());
    // A header whose value is just white space must neither set an ETag nor erase one received
    // earlier; the line is fed in before and after a real value to show both.
    const std::string blank = "ETag:   \r\n", lower = "etag: \"v2\"\r\n";
    // libcurl treats a return value other than the size it passed as an error and aborts, so even
    // an ignored line must report its full length.
    EXPECT_EQ(blank.size(), entry.onHeader(blank.data(), 1, blank.size()));
    EXPECT_EQ("", entry.getETag());
    entry.onHeader(lower.data(), 1, lower.size());
    EXPECT_EQ("\"v2\"", entry.getETag());
    entry.onHeader(blank.data(), 1, blank.size());
    EXPECT_EQ("\"v2\"", entry.getETag());
    // With a total of 0, meaning unknown, the expected size follows the bytes received: 500, then
    // 700.
    entry.onProgress(0, 500);
    EXPECT_EQ(500, entry.getExpectedBytes());
    entry.onProgress(0, 700);
    EXPECT_EQ(700, entry.getExpectedBytes());
    EXPECT_EQ(0, entry.onProgress(1000, 800));
    entry.cancel();
    // A non-zero return from a progress callback makes libcurl abort the transfer, which is how a
    // cancel reaches a running download.
    EXPECT_NE(0, entry.onProgress(1000, 900));
}

TEST_F(CachingManagerTest, RefreshReplacesTheCopyOnlyWhenTheNewBodyIsComplete)
{
    const std::string u = url("/r/data.bin");
    CachingManager cache;
    const Path local = cache.getLocalPath(u);
    writeFile(local, "OLD COPY");
    writeFile(CacheEntry::headerStorePath(local), "<Headers><Header Key='ETag'>\"old\"</Header></Headers>");

    answer = [](const RecordedRequest&) {
        ScriptedResponse a;
        a.body = std::string(100000, 'n');
        // The connection ends after 40000 of 100000 bytes, so the new body is never complete and
        // must not replace the old copy.
        a.truncateAfter = 40000;
        return a;
    };
    cache.downloadFilesForIdentifier("broken", {u}, &groups, true);
    run(cache);
    ASSERT_EQ(1u, groups.outcomes.size());
    EXPECT_TRUE(groups.outcomes[0].success);  // the intact old copy
    EXPECT_EQ("OLD COPY", readFile(local));
    // New data is collected beside the copy under the suffix .part, and a failed transfer has to
    // remove it.
    EXPECT_FALSE(common::pathExists(local.withSuffixUTF8(".part")));

    answer = [](const RecordedRequest&) {
        ScriptedResponse a;
        a.body = "NEW";
        return a;
    };
    groups.outcomes.clear();
    cache.downloadFilesForIdentifier("fresh", {u}, &groups, true);
    run(cache);
    ASSERT_EQ(1u, groups.outcomes.size());
    EXPECT_TRUE(groups.outcomes[0].success);
    EXPECT_EQ("NEW", readFile(local));
    EXPECT_FALSE(common::pathExists(CacheEntry::headerStorePath(local)));  // no validators, old store gone

    answer = [](const RecordedRequest&) { return ScriptedResponse(); };
    const std::string e = url("/r/empty.bin");
    groups.outcomes.clear();
    cache.downloadFilesForIdentifier("empty", {e}, &groups, false);
    run(cache);
    ASSERT_EQ(1u, groups.outcomes.size());
    EXPECT_TRUE(groups.outcomes[0].success);
    // Existence is checked on its own, because reading a missing file would give the same empty
    // text as the next line expects.
    EXPECT_TRUE(common::fileExists(cache.getLocalPath(e), false));
    EXPECT_EQ("", readFile(cache.getLocalPath(e)));
}

TEST_F(CachingManagerTest, TwoGroupsShareOneTransferAndLocalGroupsCompleteAtOnce)
{
    const std::string u = url("/s/shared.obj");
    CachingManager cache;
    Groups other;
    cache.downloadFilesForIdentifier("a", {u}, &groups, false);
    // Queued before the first update, while the first group's transfer is still pending, so this
    // group joins it. One request then serves two delegates.
    cache.downloadFilesForIdentifier("b", {u}, &other, false);
    run(cache);
    EXPECT_EQ(1u, server->requestCount());
    ASSERT_EQ(1u, groups.outcomes.size());
    ASSERT_EQ(1u, other.outcomes.size());
    EXPECT_TRUE(groups.outcomes[0].success);
    EXPECT_TRUE(other.outcomes[0].success);

    Groups local;
    const Path file = common::getTempPath().joinUTF8("local-asset.png");
    writeFile(file, "PNG");
    // There is no update loop after this call: with one file cached and the other a local path,
    // the delegate is called before the function returns. Callers must be ready for that.
    cache.downloadFilesForIdentifier("c", {u, file.asUTF8()}, &local, false);
    ASSERT_EQ(1u, local.outcomes.size());
    EXPECT_EQ("c", local.outcomes[0].identifier);
    EXPECT_TRUE(local.outcomes[0].success);
    EXPECT_EQ(1u, server->requestCount());
}

TEST_F(CachingManagerTest, CancelAllEndsTransfersWith42AndKeepsCachedCopies)
{
    answer = [](const RecordedRequest&) {
        ScriptedResponse a;
        // Far longer than the 50 ms or so of the loop below, so both transfers are still waiting
        // for their answer when they are cancelled.
        a.delayMs = 1500;
        a.body = "LATE";
        return a;
    };
    CachingManager cache;
    const std::string fresh = url("/c/fresh.bin"), cached = url("/c/cached.bin");
    writeFile(cache.getLocalPath(cached), "KEPT");
    Groups keptGroup;
    cache.downloadFilesForIdentifier("fresh", {fresh}, &groups, false);
    cache.downloadFilesForIdentifier("cached", {cached}, &keptGroup, true);
    for (int i = 0; i < 10; ++i) {
        cache.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cache.cancelAll();
    run(cache);
    ASSERT_EQ(1u, groups.outcomes.size());
    EXPECT_FALSE(groups.outcomes[0].success);
    EXPECT_EQ(42, groups.outcomes[0].code);
    ASSERT_EQ(1u, keptGroup.outcomes.size());
    // A cancelled refresh still counts as success when an older copy exists; the group without a
    // copy fails with 42.
    EXPECT_TRUE(keptGroup.outcomes[0].success);
    EXPECT_EQ("KEPT", readFile(cache.getLocalPath(cached)));
    // One request per file: a cancelled transfer is not tried again.
    EXPECT_EQ(2u, server->requestCount());
}

TEST_F(CachingManagerTest, HangingConnectionsAreTriedFiveTimesThenFailWith28)
{
    BlackHole hole;
    CachingManager cache;
    // Each attempt gets one and a half times the time-out before it, with the fraction dropped, as
    // in 225 to 337. The five add up to 1317 ms, a little above the lower bound of 1.25 s.
    cache.setInitialConnectTimeout(100);
    const std::string u = "http://127.0.0.1:" + std::to_string(hole.port) + "/x.bin";
    auto start = std::chrono::steady_clock::now();
    cache.downloadFilesForIdentifier("hang", {u}, &groups, false);
    run(cache, 30);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(1u, groups.outcomes.size());
    EXPECT_FALSE(groups.outcomes[0].success);
    EXPECT_EQ(28, groups.outcomes[0].code);
    // 100 + 150 + 225 + 337 + 505 ms of connect time-outs.
    EXPECT_GE(seconds, 1.25);
    EXPECT_LT(seconds, 10.0);
}

TEST_F(CachingManagerTest, OnlyHttpAndHttpsAlsoAfterRedirects)
{
    answer = [](const RecordedRequest& r) {
        ScriptedResponse a;
        if (r.path == "/go") {
            a.status = 302;
            // Were the redirect followed, the content of a local file would end up in the cache as
            // if it had been downloaded.
            a.headers = {{"Location", "file:///etc/hostname"}};
        } else {
            a.body = "OK";
        }
        return a;
    };
    CachingManager cache;
    const std::string u = url("/go");
    cache.downloadFilesForIdentifier("redirect", {u}, &groups, false);
    run(cache);
    ASSERT_EQ(1u, groups.outcomes.size());
    EXPECT_FALSE(groups.outcomes[0].success);
    EXPECT_EQ(1, groups.outcomes[0].code);  // unsupported protocol
    EXPECT_FALSE(common::fileExists(cache.getLocalPath(u), false));

    Groups ftp;
    cache.downloadFilesForIdentifier("ftp", {"ftp://127.0.0.1/x"}, &ftp, false);
    run(cache);
    ASSERT_EQ(1u, ftp.outcomes.size());
    EXPECT_FALSE(ftp.outcomes[0].success);
    EXPECT_EQ(1, ftp.outcomes[0].code);
}

TEST_F(CachingManagerTest, DestructionDropsPartialDownloads)
{
    answer = [](const RecordedRequest&) {
        ScriptedResponse a;
        a.body = std::string(2000000, 'p');
        a.delayMs = 200;
        return a;
    };
    const std::string u = url("/d/big.bin");
    Path local;
    {
        CachingManager cache;
        // Taken while the manager lives, because the path is needed after the end of the scope has
        // destroyed it.
        local = cache.getLocalPath(u);
        cache.downloadFilesForIdentifier("big", {u}, &groups, false);
        // About 10 ms of updates against an answer delayed by 200 ms: the transfer has begun but
        // cannot finish before the destructor runs.
        for (int i = 0; i < 5; ++i) {
            cache.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The destructor drops the group without calling the delegate.
    EXPECT_TRUE(groups.outcomes.empty());
    EXPECT_FALSE(common::pathExists(local));
    EXPECT_FALSE(common::pathExists(local.withSuffixUTF8(".part")));
}

TEST(CachingManagerHttps, TrustedServerDownloadsSelfSignedIsRefused)
{
    trelvo::testing::TestCertificate certificate =
        trelvo::testing::makeTestCertificate(common::getTempPath().withoutSeparatorAtEnd().asUTF8());
    if (!certificate.ok)
        GTEST_SKIP() << "the openssl program could not make a test certificate";
    LoopbackHttpServer https(
        [](const RecordedRequest&) {
            ScriptedResponse a;
            a.body = "SECURE";
            return a;
        },
        &certificate);
    ASSERT_TRUE(https.running());
    CachingManager cache;
    Groups refused;
    cache.downloadFilesForIdentifier("refused", {https.baseURL() + "/t/a.bin"}, &refused, false);
    run(cache);
    ASSERT_EQ(1u, refused.outcomes.size());
    EXPECT_FALSE(refused.outcomes[0].success);
    EXPECT_EQ(60, refused.outcomes[0].code);
    // The TLS handshake fails before HTTP begins, so the server never sees a request.
    EXPECT_EQ(0u, https.requestCount());

    setTrustedCertificatesFile(Path::fromUTF8(certificate.certificateFile.c_str()));
    Groups trusted;
    // A second URL, so that the result cannot come from the refused attempt.
    const std::string u = https.baseURL() + "/t/b.bin";
    cache.downloadFilesForIdentifier("trusted", {u}, &trusted, false);
    run(cache);
    // The setting applies to the whole process. It is reset before the assertions, since a failing
    // ASSERT returns at once and would leave it in force for later tests.
    setTrustedCertificatesFile(Path());
    ASSERT_EQ(1u, trusted.outcomes.size());
    EXPECT_TRUE(trusted.outcomes[0].success);
    EXPECT_EQ("SECURE", readFile(cache.getLocalPath(u)));
}
