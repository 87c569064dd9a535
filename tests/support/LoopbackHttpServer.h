#ifndef TRELVO_TESTS_SUPPORT_LOOPBACKHTTPSERVER_H
#define TRELVO_TESTS_SUPPORT_LOOPBACKHTTPSERVER_H

// An HTTP or HTTPS server on 127.0.0.1 for network tests: it records every
// request (method, target, headers, body, form parts) and answers through a
// scripted handler. HTTPS uses a self-signed certificate for 127.0.0.1 made
// at test time with the openssl program.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trelvo {
namespace testing {

struct RecordedPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::vector<RecordedPart> parts;

    // The first value of a header ("" when absent); hasHeader tells absence apart.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

struct ScriptedResponse {
    int status = 200;
    std::string body;
    std::string contentType = "text/xml";
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;  // before answering
    // When not negative: announce the whole body but send only this many bytes, then drop the connection.
    int truncateAfter = -1;
};

// A self-signed certificate and key for 127.0.0.1 (PEM files in the folder).
struct TestCertificate {
    std::string certificateFile;
    std::string keyFile;
    bool ok = false;
};
TestCertificate makeTestCertificate(const std::string& folder);

class LoopbackHttpServer {
public:
    typedef std::function<ScriptedResponse(const RecordedRequest&)> Handler;

    // HTTP, or HTTPS with the certificate.
    explicit LoopbackHttpServer(Handler handler, const TestCertificate* certificate = nullptr);
    ~LoopbackHttpServer();

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    // "127.0.0.1:<port>"
    std::string hostAndPort() const;
    std::string baseURL() const;

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    void setHandler(Handler handler);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    bool m_https = false;
};

}  // namespace testing
}  // namespace trelvo

#endif
