#ifndef TRELVO_WORLD_CLIENT_CURLSETUP_H
#define TRELVO_WORLD_CLIENT_CURLSETUP_H

// What every transfer of the content client shares: libcurl's process-wide
// start (once, never torn down by one object), http and https only (also
// after redirects), a redirect limit, an abort of stalled transfers, TLS peer
// and host verification, and the proxy of the SDK's settings only.

#include <trelvo/Path.h>

#include <string>

namespace trelvo {
namespace world {

// Starts libcurl's global state once per process.
void ensureCurlGlobalInit();

// A transfer slower than 1 byte/s for this long is aborted.
const long kLowSpeedTimeSeconds = 30;
const long kMaxRedirects = 10;

// Sets the shared options on an easy handle (a CURL*).
void applyTransferSafety(void* easyHandle);
// The proxy text given, or none at all ("" stops libcurl reading the environment).
void applyProxy(void* easyHandle, const std::string& proxy);
// The proxy the SDK's settings name; "" when none.
std::string configuredProxy();

// Certificates trusted instead of the system's store (a PEM bundle);
// empty: the system's store only.
void setTrustedCertificatesFile(const Path& pemFile);
Path getTrustedCertificatesFile();

}  // namespace world
}  // namespace trelvo

#endif
