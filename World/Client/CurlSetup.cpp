/*
 * Holds libcurl's process-wide start and the options that transfers share. The path of the
 * certificate bundle is process-wide state behind a mutex; applyTransferSafety reads it when a
 * handle is set up, so a later change does not reach handles already prepared.
 */
#include "World/Client/CurlSetup.h"

#include "Common/System/PlatformInfo.h"

#include <curl/curl.h>

#include <mutex>

namespace trelvo {
namespace world {

namespace {

std::mutex& certificatesMutex()
{
    static std::mutex m;
    return m;
}

Path& certificatesFile()
{
    static Path p;
    return p;
}

}  // namespace

void ensureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void applyTransferSafety(void* easyHandle)
{
    CURL* curl = static_cast<CURL*>(easyHandle);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeSeconds);
    // Keeps libcurl from using signals for time-outs, which do not go well with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Path ca = getTrustedCertificatesFile();
    if (!ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.asFSEncoding().c_str());
}

void applyProxy(void* easyHandle, const std::string& proxy)
{
    curl_easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_PROXY, proxy.c_str());
}

std::string configuredProxy() { return SystemInfo::getConfiguredProxyHTTP(); }

void setTrustedCertificatesFile(const Path& pemFile)
{
    std::lock_guard<std::mutex> lock(certificatesMutex());
    certificatesFile() = pemFile;
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// path.
Path getTrustedCertificatesFile()
{
    std::lock_guard<std::mutex> lock(certificatesMutex());
    return certificatesFile();
}

}  // namespace world
}  // namespace trelvo
