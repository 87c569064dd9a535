// The content client's hot paths, each beside what an application would
// write instead: a signed request to a loopback server (ours: the client's
// signing and transfer set-up; peer: cpp-httplib's client with the same
// header lines signed through OpenSSL; both keep their connection, and the
// target and signed lines the server received are compared; a third row is
// the floor of ours: libcurl alone on a kept handle with the options the
// client gives every transfer, the lines signed as the peer does), and
// looking up 10,000 downloads in the cache (ours: CachingManager::getCachedFile;
// peer: the cache file name by MD5 and a stat per URL).

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "World/Cache/CachingManager.h"
#include "World/Client/TrelvoWorldClientCURL.h"
#include "World/Client/TrelvoWorldRequests.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace trelvo;
using namespace trelvo::world;

namespace {

// The static is built on the first call and lives until the process exits, so the request
// benchmarks talk to one port and their requests pile up in one recording, which lastRequestSent
// reads from the end.
trelvo::testing::LoopbackHttpServer& server()
{
    static trelvo::testing::LoopbackHttpServer s([](const trelvo::testing::RecordedRequest&) {
        trelvo::testing::ScriptedResponse r;
        r.body = "";
        return r;
    });
    return s;
}

// Digits are lower case and the high half of each byte comes first, so byte 0x4f gives "4f" and a
// digest gives 32 characters. The case matters: the hex text itself is encoded into the
// Authorization line, and the cache peer uses it as a folder name.
std::string md5HexEVP(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string base64EVP(const std::string& bytes)
{
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes at the end. Two bytes need 4 * (4 / 3) + 1 = 5, and a 32-digit digest
    // needs 45.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // EVP_EncodeBlock returns the length without the NUL, so this cuts it off; left in, it would
    // end up inside the header line.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// What reached the server of the last request: its target and the signed
// header lines. Both benchmarks must send the same; the first one run is the
// reference of the other.
std::string lastRequestSent()
{
    const std::vector<trelvo::testing::RecordedRequest> seen = server().requests();
    if (seen.empty())
        return std::string();
    const trelvo::testing::RecordedRequest& r = seen.back();
    std::string text = r.method + " " + r.target;
    // Names are looked up in a fixed order, so the order in which a client sends its headers does
    // not count as a difference. Headers outside this list, such as those a library adds by
    // itself, are not compared.
    for (const char* name :
         {"User-Agent", "Accept-Language", "Date", "Authorization", "X-Noviro-Hash", "X-Noviro-Level"})
        text += std::string("\n") + name + ": " + r.header(name);
    return text;
}

// Call it straight after the caller's own request, because it takes the newest entry of the shared
// recording. On a mismatch the state already carries the error, and the caller has to leave
// without timing further.
bool sameAsTheOther(benchmark::State& state)
{
    // Kept across benchmarks and across repeated runs of the same one. The first caller is
    // compared with itself and passes; a benchmark run alone is therefore checked only against its
    // own first request.
    static std::string reference;
    const std::string sent = lastRequestSent();
    if (reference.empty())
        reference = sent;
    if (sent != reference) {
        state.SkipWithError(("the two clients sent different requests:\n" + reference + "\n--\n" + sent).c_str());
        return false;
    }
    return true;
}

// The peers spell this instant out as text. The date is part of what is signed, so changing one
// side alone makes both the Date and the Authorization lines differ.
const std::time_t kMon21Dec2026 = 1797829425;  // Mon, 21 Dec 2026 05:03:45 GMT

void BM_SignedRequest_TrelvoWorldClient(benchmark::State& state)
{
    setGlobalLogLevel(3);
    setContentServiceEndpoints({server().hostAndPort(), server().hostAndPort(), false});
    TrelvoWorldClientCURL client;
    client.setAuthentication("id", "sec");
    client.setUserAgent("UA/1");
    client.setLanguage("de");
    client.setUDID("device-1");
    // A fixed clock gives each request the same Date line and signature; with the real time the
    // comparison with the peers' literal date would fail.
    client.setClock([] { return kMon21Dec2026; });
    {
        // One request ahead of the timed loop, used for the comparison. On a mismatch the function
        // returns before anything is timed.
        TrelvoWorldRequestChannelsSearch search;
        search.setSearchTerm("a b");
        search.setGroup(1);
        client.performRequest(&search);
        if (!sameAsTheOther(state))
            return;
    }
    for (auto _ : state) {
        // The request object is built inside the loop so that its cost is measured, just as the
        // peers build their path, signed text and headers on each pass.
        TrelvoWorldRequestChannelsSearch search;
        search.setSearchTerm("a b");
        search.setGroup(1);
        int status = client.performRequest(&search);
        if (status != 200)
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_SignedRequest_TrelvoWorldClient)->Unit(benchmark::kMicrosecond);

void BM_SignedRequest_HttplibPeer(benchmark::State& state)
{
    // Depends on the device id alone, so it is computed once, outside the timing.
    const std::string udidHash = md5HexEVP("device-1");
    // One client that keeps its connection, as the SDK's client does for synchronous requests.
    httplib::Client http("127.0.0.1", server().port());
    http.set_keep_alive(true);
    bool first = true;
    for (auto _ : state) {
        const std::string date = "Mon, 21 Dec 2026 05:03:45 GMT";
        const std::string path = "/channels/search/?g=1&s=a%20b";
        // The signed text is the secret, the method, the target and the date line, each closed by
        // a newline. Path and date come from the same variables that are sent, so the signature
        // cannot drift from the request.
        const std::string canonical = "sec\nGET\n" + path + "\nDate: " + date + "\n";
        // The second half of Authorization encodes the 32 hex digits of the digest, not its 16 raw
        // bytes, and so is 44 characters long.
        httplib::Headers headers = {
            {"User-Agent", "UA/1"},
            {"Accept-Language", "de"},
            {"Date", date},
            {"Authorization", "trelvoWorld " + base64EVP("id") + ":" + base64EVP(md5HexEVP(canonical))},
            {"X-Noviro-Hash", udidHash},
            {"X-Noviro-Level", "18"}};
        auto result = http.Get(path.c_str(), headers);
        // A failed transfer leaves the result empty, so it is tested before the status is read
        // through it.
        if (!result || result->status != 200)
            state.SkipWithError("request failed");
        if (first) {
            first = false;
            if (!sameAsTheOther(state))
                break;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SignedRequest_HttplibPeer)->Unit(benchmark::kMicrosecond);

// Serves for both body and headers. libcurl takes any return value other than the size offered as
// a failed write and aborts the transfer, so the full product has to be returned.
std::size_t discardBytes(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Zero lets the transfer go on; another value could abort it.
int noProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }

void BM_SignedRequest_LibcurlAloneFloor(benchmark::State& state)
{
    const std::string udidHash = md5HexEVP("device-1");
    CURL* curl = curl_easy_init();
    if (!curl) {
        state.SkipWithError("no libcurl handle");
        return;
    }
    // What the client sets on its kept handle: cookie engine, every encoding,
    // progress calls, protocol and speed limits, time-outs, the body limit.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardBytes);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &discardBytes);
    // libcurl leaves progress calls off by default; without this zero the callback set next would
    // not run and its cost would be missing from the floor.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &noProgress);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Works together with the next option: a transfer slower than 1 byte per second for 30 seconds
    // is aborted.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    // Keeps libcurl from using signals for its time-outs, which matters in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 90000L);
    // 32u << 20 is 33,554,432 bytes. The option is read from a variadic call as curl_off_t, so the
    // cast is needed for the argument to have the right width.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(32u << 20));
    const std::string base = "http://" + server().hostAndPort();
    bool first = true;
    for (auto _ : state) {
        const std::string date = "Mon, 21 Dec 2026 05:03:45 GMT";
        const std::string path = "/channels/search/?g=1&s=a%20b";
        const std::string canonical = "sec\nGET\n" + path + "\nDate: " + date + "\n";
        // Date and Authorization have no space after the colon here. HTTP makes that space
        // optional, so the value is the same, but the signed text above must keep its "Date: "
        // with the space.
        const std::string lines[] = {"User-Agent: UA/1",
                                     "Accept-Language: de",
                                     "Date:" + date,
                                     "Authorization:trelvoWorld " + base64EVP("id") + ":" +
                                         base64EVP(md5HexEVP(canonical)),
                                     "X-Noviro-Hash: " + udidHash,
                                     "X-Noviro-Level: 18"};
        curl_slist* headers = nullptr;
        // curl_slist_append copies each string and returns the head of the list; starting from
        // null creates it.
        for (const std::string& line : lines)
            headers = curl_slist_append(headers, line.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, (base + path).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        long code = 0;
        if (curl_easy_perform(curl) != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
            code != 200)
            state.SkipWithError("request failed");
        // libcurl keeps only the pointer to the header list, so the list has to outlive the
        // transfer and is detached here before it is freed; otherwise the kept handle would point
        // at freed memory.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        if (first) {
            first = false;
            // Leaves by break rather than return, so that the handle is still cleaned up below.
            if (!sameAsTheOther(state))
                break;
        }
        benchmark::DoNotOptimize(code);
    }
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_SignedRequest_LibcurlAloneFloor)->Unit(benchmark::kMicrosecond);

const int kEntries = 10000;

// Fills the cache on the first call only, so whichever lookup benchmark runs first pays for it,
// outside its timed loop. Entry 123 becomes ".../assets/23/model123.obj": 100 folders of 100 files
// each, with no name used twice.
std::vector<std::string>& cachedURLs()
{
    static std::vector<std::string> urls;
    if (urls.empty()) {
        CachingManager cache;
        for (int i = 0; i < kEntries; ++i) {
            std::string url = "http://127.0.0.1:8080/assets/" + std::to_string(i % 100) + "/model" +
                              std::to_string(i) + ".obj";
            const Path local = cache.getLocalPath(url);
            // A file that can't be opened is passed over, but its URL is still listed, so the
            // lookup loops then report missing entries.
            if (std::FILE* f = std::fopen(local.asUTF8(), "wb")) {
                // One byte is enough, but the file must not be empty: the stat peer counts only
                // sizes above zero.
                std::fputc('x', f);
                std::fclose(f);
            }
            urls.push_back(url);
        }
    }
    return urls;
}

void BM_CacheLookup10k_CachingManager(benchmark::State& state)
{
    setGlobalLogLevel(3);
    const std::vector<std::string>& urls = cachedURLs();
    CachingManager cache;
    for (auto _ : state) {
        int found = 0;
        Path out;
        for (const std::string& url : urls)
            found += cache.getCachedFile(url, out) ? 1 : 0;
        if (found != kEntries)
            state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_CacheLookup10k_CachingManager)->Unit(benchmark::kMillisecond);

// Rebuilds the path by hand: the digest of the URL up to and including its last slash names the
// folder, and the rest is the plain file name. It has to follow the layout getLocalPath produces,
// or the entries are reported missing.
void BM_CacheLookup10k_DigestAndStatPeer(benchmark::State& state)
{
    const std::vector<std::string>& urls = cachedURLs();
    const std::string folder = CachingManager::getCacheFolder().asUTF8();
    for (auto _ : state) {
        int found = 0;
        for (const std::string& url : urls) {
            // For ".../assets/7/model7.obj" the digest covers ".../assets/7/" and the file name is
            // "model7.obj".
            const std::size_t slash = url.find_last_of('/');
            const std::string path =
                folder + "/" + md5HexEVP(url.substr(0, slash + 1)) + "/" + url.substr(slash + 1);
            struct stat st;
            found += (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) ? 1 : 0;
        }
        if (found != kEntries)
            state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_CacheLookup10k_DigestAndStatPeer)->Unit(benchmark::kMillisecond);

}  // namespace
