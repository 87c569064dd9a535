#include "tests/support/LoopbackHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace trelvo {
namespace testing {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const
{
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::hasHeader(const std::string& name) const { return headers.count(lower(name)) != 0; }

TestCertificate makeTestCertificate(const std::string& folder)
{
    TestCertificate c;
    c.certificateFile = folder + "/loopback-cert.pem";
    c.keyFile = folder + "/loopback-key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                c.keyFile + "' -out '" + c.certificateFile + "' >/dev/null 2>&1";
    c.ok = std::system(command.c_str()) == 0;
    return c;
}

struct LoopbackHttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex mutex;
    Handler handler;
    std::vector<RecordedRequest> requests;

    void serve(const httplib::Request& req, httplib::Response& res)
    {
        RecordedRequest r;
        r.method = req.method;
        r.target = req.target;
        r.path = req.path;
        for (const auto& h : req.headers)
            r.headers.emplace(lower(h.first), h.second);
        r.body = req.body;
        for (const auto& f : req.files)
            r.parts.push_back(RecordedPart{f.second.name, f.second.filename, f.second.content_type, f.second.content});
        Handler h;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(r);
            h = handler;
        }
        ScriptedResponse answer = h ? h(r) : ScriptedResponse();
        if (answer.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        res.status = answer.status;
        for (const auto& header : answer.headers)
            res.set_header(header.first.c_str(), header.second);
        if (answer.truncateAfter >= 0) {
            const std::string body = answer.body;
            const std::size_t cut = std::min(body.size(), static_cast<std::size_t>(answer.truncateAfter));
            res.set_content_provider(body.size(), answer.contentType.c_str(),
                                     [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset < cut)
                                             sink.write(body.data() + offset, cut - offset);
                                         return offset < cut;
                                     });
        } else if (!answer.body.empty() || answer.status == 200) {
            res.set_content(answer.body, answer.contentType.c_str());
        }
    }
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const TestCertificate* certificate) : m_impl(new Impl)
{
    m_impl->handler = std::move(handler);
    if (certificate) {
        if (!certificate->ok)
            return;
        m_impl->server.reset(
            new httplib::SSLServer(certificate->certificateFile.c_str(), certificate->keyFile.c_str()));
        m_https = true;
    } else {
        m_impl->server.reset(new httplib::Server());
    }
    if (!m_impl->server->is_valid())
        return;
    Impl* impl = m_impl.get();
    auto route = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
    m_impl->server->Get(".*", route);
    m_impl->server->Post(".*", route);
    m_impl->server->Put(".*", route);
    m_impl->server->Delete(".*", route);
    m_impl->server->set_payload_max_length(64u << 20);
    int port = m_impl->server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return;
    m_port = port;
    m_impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    while (!m_impl->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    if (m_impl->server)
        m_impl->server->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

std::string LoopbackHttpServer::hostAndPort() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string LoopbackHttpServer::baseURL() const { return (m_https ? "https://" : "http://") + hostAndPort(); }

std::vector<RecordedRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->requests;
}

std::size_t LoopbackHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->requests.size();
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->handler = std::move(handler);
}

}  // namespace testing
}  // namespace trelvo
