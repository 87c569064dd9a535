#ifndef TRELVO_WORLD_CLIENT_TRELVOWORLDCLIENTCURL_H
#define TRELVO_WORLD_CLIENT_TRELVOWORLDCLIENTCURL_H

// The content-service client on libcurl. Asynchronous transfers advance only
// in update; failed ones are retried with longer connection time-outs, the
// other proxy choice and the fallback endpoint.

#include "World/Client/ITrelvoWorldClient.h"

#include <trelvo/Path.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct curl_slist;
struct curl_mime;
struct stat;

namespace trelvo {
namespace world {

// The API level sent in X-Noviro-Level: TRELVOWORLDCLIENT_API_LEVEL in the
// Android flavour, 18 otherwise.
int clientAPILevel();

// The Android flavour of the content clients (set by the Android layer when
// it loads): API level 19, the Date header from setDate, the Android SDK
// version in the visual-search user agent.
void setAndroidFlavour(bool android);
bool isAndroidFlavour();

class TrelvoWorldClientCURL : public ITrelvoWorldClient {
public:
    TrelvoWorldClientCURL();
    ~TrelvoWorldClientCURL() override;
    TrelvoWorldClientCURL(const TrelvoWorldClientCURL&) = delete;
    TrelvoWorldClientCURL& operator=(const TrelvoWorldClientCURL&) = delete;

    int performRequest(TrelvoWorldRequest* request) override;
    std::string getRequestAsString(TrelvoWorldRequest* request) override;
    void setAuthentication(const std::string& identity, const std::string& secret) override;
    void setUDID(const std::string& udid) override;
    void setUserAgent(const std::string& userAgent) override;
    void setProxy(const std::string& proxy) override;
    void setLanguage(const std::string& language) override;

    void performRequestAsync(TrelvoWorldRequest* request);
    // One non-blocking step; true while transfers remain.
    bool update();
    // Every pending request ends with 901 at its next progress call.
    void cancelRequest();
    void setCookiesFile(const Path& path) { cookiesFile = path; }
    const Path& getCookiesFile() const { return cookiesFile; }

    // The date text of the Date header and the signature.
    void setDate(const std::string& text) { date = text; }
    std::string getCurrentRFC1123Date() const;
    // The clock the desktop build formats its dates from (Unix seconds, UTC).
    void setClock(const std::function<std::time_t()>& clock) { m_clock = clock; }

    const std::string& getProxy() const { return proxy; }
    std::size_t pendingCount() const { return pending.size(); }

    // The pieces of a request as they go out.
    static std::string buildQuery(TrelvoWorldRequest& request);
    static std::string appendQuery(const std::string& url, const std::string& query);
    std::string canonicalText(TrelvoWorldRequest* request, const std::string& dateText) const;
    std::string authorizationLine(TrelvoWorldRequest* request, const std::string& dateText) const;
    std::vector<std::string> headerLines(TrelvoWorldRequest& request, const std::string& dateText) const;

private:
    // Writers of the pieces above into storage that is reused from request to request.
    static void writeQuery(TrelvoWorldRequest& request, std::string& query);
    void writeDate(std::string& text) const;
    void writeCanonicalText(TrelvoWorldRequest* request, const std::string& query, const std::string& dateText,
                            std::string& text) const;
    void writeAuthorizationLine(TrelvoWorldRequest* request, const std::string& query, const std::string& dateText,
                                std::string& line) const;
    void writeHeaderLines(TrelvoWorldRequest& request, const std::string& query, const std::string& dateText,
                          std::vector<std::string>& lines) const;

    struct Transfer {
        TrelvoWorldRequest* request;
        curl_slist* headers;
        curl_mime* form;
    };

    // Prepares an easy handle; the header list and the form go to 'transfer'.
    void setUpTransfer(void* handle, TrelvoWorldRequest* request, Transfer& transfer);
    void startAsync(TrelvoWorldRequest* request);
    int statusOf(TrelvoWorldRequest* request, int result, long httpCode);
    // The file's identity (device, inode, size, change time); zeros when unknown.
    struct CookieStamp {
        unsigned long long device = 0, inode = 0;
        long long size = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const CookieStamp& o) const
        {
            return device == o.device && inode == o.inode && size == o.size && seconds == o.seconds &&
                   nanoseconds == o.nanoseconds;
        }
    };
    // Creates the cookie file when missing; false unless it is a regular file
    // of this user. 'stamp' gets its identity.
    bool prepareCookieFile(CookieStamp& stamp);
    static CookieStamp stampOf(const struct stat& st);
    // Hands the cookie file's lines to the handle's cookie engine.
    void loadCookies(void* handle);
    static void freeTransfer(void* handle, Transfer& transfer);

    std::string authIdentity;
    std::string authSecret;
    std::string authorizationPrefix;  // "Authorization:trelvoWorld " and the identity's base64 with ":"
    std::string date;
    std::string hashHeaderLine;
    std::string userAgentLine;
    std::string languageLine;
    Path cookiesFile;
    std::string proxy;
    void* multiHandle;
    // The handle of synchronous requests, kept with its connections and
    // cookies between calls (set up anew, never reset).
    void* syncHandle;
    bool syncCookiesSet;
    bool syncOptionsSet;  // the options every transfer shares are on the kept handle
    CookieStamp syncCookies;  // the file as the kept handle's cookies last matched it
    Path syncCertificates;  // the trusted certificates the kept handle was made with
    // The kept handle's header lines and the list libcurl reads them through
    // (nodes of ours pointing into the lines, never freed by libcurl).
    std::vector<std::string> syncLines;
    std::vector<curl_slist> syncNodes;
    CookieStamp ownedCookies;  // the cookie file as last found to be a regular file of this user
    // Texts of the request being set up.
    mutable std::string scratchQuery, scratchURL, scratchText, scratchDate;
    // The date text last formatted and the second it tells.
    mutable std::time_t lastDateSeconds = 0;
    mutable std::string lastDateText;
    mutable bool lastDateValid = false;
    std::map<void*, Transfer> pending;
    std::function<std::time_t()> m_clock;
    bool m_cookiesUsable;
};

}  // namespace world
}  // namespace trelvo

#endif
