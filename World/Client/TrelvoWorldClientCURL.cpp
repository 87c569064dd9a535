/*
 * Runs content-service requests over libcurl in two ways. performRequest blocks on one kept easy
 * handle, which holds its options and cookies between calls; startAsync gives each request a
 * handle of its own on a multi handle, and update advances these, repeats failed ones and calls
 * the delegate. Both ways build the transfer in setUpTransfer, where one query text and one date
 * text serve the URL, the headers and the signature, and both take the status from statusOf.
 * Scratch buffers, proxy and cookie stamps belong to the client and have no lock, so calls on one
 * client must not overlap.
 */
#include "World/Client/TrelvoWorldClientCURL.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Text/MD5.h"
#include "Common/Text/StringUtils.h"
#include "World/Client/CurlSetup.h"
#include "World/Client/TrelvoWorldRequest.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace trelvo {
namespace world {

namespace {

// Appends every byte but letters, digits and "-._~" as "%" and two upper-case hex digits.
void appendEscaped(std::string& out, const std::string& text)
{
    // Working on unsigned bytes keeps c >> 4 within 0 to 15. In UTF-8, "a b/é" becomes
    // "a%20b%2F%C3%A9".
    static const char* const hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

// The path with the query appended: directly after a "/", else after an inserted one.
void appendQueryTo(std::string& url, const std::string& query)
{
    // "/list" and "?a=1" give "/list/?a=1". The URL and the signed text both pass through here, so
    // the query is attached to both in the same form.
    if (query.empty())
        return;
    if (url.empty() || url[url.size() - 1] != '/')
        url += '/';
    url += query;
}

void appendTwoDigits(std::string& out, int value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

const char* methodWord(int command)
{
    switch (command) {
    case TrelvoWorldRequest::GET: return "GET";
    case TrelvoWorldRequest::POST: return "POST";
    case TrelvoWorldRequest::DELETE_: return "DELETE";
    default: return "";
    }
}

// Appends up to 'limit' bytes in all; a longer text marks the request and
// stops the transfer (libcurl ends it with CURLE_WRITE_ERROR).
std::size_t appendBounded(TrelvoWorldRequest* request, std::string& text, std::size_t limit, const char* data,
                          std::size_t bytes)
{
    // Testing bytes first keeps limit - bytes from wrapping below zero, and no sum can overflow.
    // At limit 100 with 90 bytes held, 10 more fit exactly and 11 are refused whole. Returning
    // less than was offered is what makes libcurl stop.
    if (bytes > limit || text.size() > limit - bytes) {
        request->setResponseTooLarge(true);
        return 0;
    }
    text.append(data, bytes);
    return bytes;
}

// The body as libcurl hands it over, after content decoding.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    TrelvoWorldRequest* request = static_cast<TrelvoWorldRequest*>(target);
    if (!request)
        return 0;
    // The limit counts decoded bytes, so a small compressed body that unpacks to more is stopped
    // too.
    return appendBounded(request, request->serverReponseBuffer, request->getResponseLimit(), data, size * count);
}

std::size_t appendHeader(char* data, std::size_t size, std::size_t count, void* target)
{
    TrelvoWorldRequest* request = static_cast<TrelvoWorldRequest*>(target);
    if (!request)
        return 0;
    return appendBounded(request, request->headerData, kMaxResponseHeaderBytes, data, size * count);
}

// Whether raw response headers hold a Set-Cookie line (any letter case).
bool setsCookies(const std::string& headers)
{
    // Compares at line starts only, so the name inside another header's value does not count. The
    // loop bound leaves at least the 11 bytes of the name to compare, which keeps headers[start +
    // k] in range.
    static const char name[] = "set-cookie:";
    const std::size_t length = sizeof(name) - 1;
    for (std::size_t start = 0; start + length <= headers.size();) {
        std::size_t k = 0;
        while (k < length && std::tolower(static_cast<unsigned char>(headers[start + k])) == name[k])
            ++k;
        if (k == length)
            return true;
        const std::size_t end = headers.find('\n', start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// The status of a body or headers beyond their limit.
const int kResponseTooLarge = 1000 + CURLE_FILESIZE_EXCEEDED;

// POSTs may have reached the server unless the failure came before the
// request was sent: a proxy or host that does not resolve, no connection, no
// TLS session.
bool failedBeforeSending(int status)
{
    // In numbers these are 1005, 1006, 1007 and 1035. update repeats a POST only after one of
    // them; a time-out, reported as 408, is not among them.
    return status == 1000 + CURLE_COULDNT_RESOLVE_PROXY || status == 1000 + CURLE_COULDNT_RESOLVE_HOST ||
           status == 1000 + CURLE_COULDNT_CONNECT || status == 1000 + CURLE_SSL_CONNECT_ERROR;
}

// Progress of a transfer; a cancelled request aborts it (libcurl result 42).
int transferProgress(void* data, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    // Cancelling sets a mark on the request; the transfer ends when libcurl next calls this
    // function, and statusOf then reports 901.
    TrelvoWorldRequest* request = static_cast<TrelvoWorldRequest*>(data);
    if (!request || request->isCancelled())
        return 1;
    request->setProgress(static_cast<double>(dltotal), static_cast<double>(dlnow));
    return 0;
}

}  // namespace

namespace {
// One switch for the whole process, atomic because one thread may set it while another reads. It
// selects API level 19 or 18 and the source of the date text in writeDate.
std::atomic<bool> g_androidFlavour{false};
}

void setAndroidFlavour(bool android) { g_androidFlavour.store(android); }

bool isAndroidFlavour() { return g_androidFlavour.load(); }

int clientAPILevel()
{
    return isAndroidFlavour() ? TRELVOWORLDCLIENT_API_LEVEL : 18;
}

ITrelvoWorldClient* CreateTrelvoWorldClient() { return new TrelvoWorldClientCURL(); }

TrelvoWorldClientCURL::TrelvoWorldClientCURL()
    : authorizationPrefix("Authorization:trelvoWorld :"),
      multiHandle(nullptr),
      syncHandle(nullptr),
      syncCookiesSet(false),
      syncOptionsSet(false),
      m_clock([] { return std::time(nullptr); }),
      m_cookiesUsable(false)
{
    ensureCurlGlobalInit();
}

TrelvoWorldClientCURL::~TrelvoWorldClientCURL()
{
    for (std::map<void*, Transfer>::iterator it = pending.begin(); it != pending.end(); ++it) {
        if (multiHandle)
            curl_multi_remove_handle(static_cast<CURLM*>(multiHandle), static_cast<CURL*>(it->first));
        freeTransfer(it->first, it->second);
    }
    pending.clear();
    if (multiHandle)
        curl_multi_cleanup(static_cast<CURLM*>(multiHandle));
    if (syncHandle)
        curl_easy_cleanup(static_cast<CURL*>(syncHandle));
}

// The easy handle goes first because it still refers to the header list and the form.
// performRequest passes a null handle to keep its own and free just the rest. Clearing the
// pointers makes a second call on the same transfer free nothing twice.
void TrelvoWorldClientCURL::freeTransfer(void* handle, Transfer& transfer)
{
    if (handle)
        curl_easy_cleanup(static_cast<CURL*>(handle));
    if (transfer.headers)
        curl_slist_free_all(transfer.headers);
    if (transfer.form)
        curl_mime_free(transfer.form);
    transfer.headers = nullptr;
    transfer.form = nullptr;
}

// For the identity "user" the prefix becomes "Authorization:trelvoWorld dXNlcg==:", to which
// writeAuthorizationLine adds the signature. The secret goes into the signed text, not into a
// header.
void TrelvoWorldClientCURL::setAuthentication(const std::string& identity, const std::string& secret)
{
    authIdentity = identity;
    authSecret = secret;
    // One line, whatever its length: a header never carries a line break.
    std::string encoded;
    common::base64Encode(authIdentity.data(), authIdentity.size(), encoded, true);
    authorizationPrefix = "Authorization:trelvoWorld " + encoded + ":";
}

void TrelvoWorldClientCURL::setUDID(const std::string& udid) { hashHeaderLine = "X-Noviro-Hash: " + common::md5Hex(udid); }

void TrelvoWorldClientCURL::setUserAgent(const std::string& userAgent) { userAgentLine = "User-Agent: " + userAgent; }

// An empty value does not mean "no proxy": setUpTransfer then takes the configured one, unless the
// request ignores proxies.
void TrelvoWorldClientCURL::setProxy(const std::string& value) { proxy = value; }

void TrelvoWorldClientCURL::setLanguage(const std::string& language) { languageLine = "Accept-Language: " + language; }

std::string TrelvoWorldClientCURL::getRequestAsString(TrelvoWorldRequest*) { return "NOT IMPLEMENTED"; }

std::string TrelvoWorldClientCURL::getCurrentRFC1123Date() const
{
    std::string text;
    writeDate(text);
    return text;
}

// Writes an HTTP date, such as "Thu, 01 Jan 1970 00:00:00 GMT" for clock value 0. The names come
// from fixed English tables, so the locale has no influence. In the Android flavour the text in
// date is used as it stands. When the time cannot be converted, the text is left empty.
void TrelvoWorldClientCURL::writeDate(std::string& text) const
{
    if (isAndroidFlavour()) {
        text = date;
        return;
    }
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = m_clock ? m_clock() : std::time(nullptr);
    if (lastDateValid && now == lastDateSeconds) {
        text = lastDateText;
        return;
    }
    text.clear();
    std::tm utc;
    if (!gmtime_r(&now, &utc))
        return;
    const int year = utc.tm_year + 1900;
    // Below, the year is written as two pairs of digits (1970 as 19 and 70), which works from 0 to
    // 9999. Other years go through snprintf and are not stored for reuse.
    if (year < 0 || year > 9999) {
        char wide[48];
        std::snprintf(wide, sizeof(wide), "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday % 7], utc.tm_mday,
                      months[utc.tm_mon % 12], year, utc.tm_hour, utc.tm_min, utc.tm_sec);
        text = wide;
        return;
    }
    text += days[utc.tm_wday % 7];
    text += ", ";
    appendTwoDigits(text, utc.tm_mday);
    text += ' ';
    text += months[utc.tm_mon % 12];
    text += ' ';
    appendTwoDigits(text, year / 100);
    appendTwoDigits(text, year % 100);
    text += ' ';
    appendTwoDigits(text, utc.tm_hour);
    text += ':';
    appendTwoDigits(text, utc.tm_min);
    text += ':';
    appendTwoDigits(text, utc.tm_sec);
    text += " GMT";
    // Requests within the same second share the text.
    lastDateSeconds = now;
    lastDateText = text;
    lastDateValid = true;
}

std::string TrelvoWorldClientCURL::buildQuery(TrelvoWorldRequest& request)
{
    std::string query;
    writeQuery(request, query);
    return query;
}

// A POST gives an empty query because its parameters travel in the form. The map's key order fixes
// the order of the parameters: b="1 2" and a="x" give "?a=x&b=1%202". Without parameters there is
// no "?" either.
void TrelvoWorldClientCURL::writeQuery(TrelvoWorldRequest& request, std::string& query)
{
    query.clear();
    if (request.getCommand() == TrelvoWorldRequest::POST)
        return;
    const std::map<std::string, std::string>& parameters = request.parameterMap();
    if (parameters.empty())
        return;
    query += '?';
    for (std::map<std::string, std::string>::const_iterator it = parameters.begin(); it != parameters.end(); ++it) {
        if (it != parameters.begin())
            query += '&';
        appendEscaped(query, it->first);
        query += '=';
        appendEscaped(query, it->second);
    }
}

std::string TrelvoWorldClientCURL::appendQuery(const std::string& url, const std::string& query)
{
    std::string out = url;
    appendQueryTo(out, query);
    return out;
}

std::string TrelvoWorldClientCURL::canonicalText(TrelvoWorldRequest* request, const std::string& dateText) const
{
    std::string text;
    writeCanonicalText(request, request ? buildQuery(*request) : std::string(), dateText, text);
    return text;
}

// The signed text is the secret, the method word, the call with its query, and "Date: " with the
// date, each ended by a line break. query and dateText must be the very ones sent with the
// request, or the signature belongs to another text. Without a request the text ends after the
// secret.
void TrelvoWorldClientCURL::writeCanonicalText(TrelvoWorldRequest* request, const std::string& query,
                                               const std::string& dateText, std::string& text) const
{
    text = authSecret;
    text += '\n';
    if (!request)
        return;
    text += methodWord(request->getCommand());
    text += '\n';
    text += request->getAPICall();
    appendQueryTo(text, query);
    text += "\nDate: ";
    text += dateText;
    text += '\n';
}

std::string TrelvoWorldClientCURL::authorizationLine(TrelvoWorldRequest* request, const std::string& dateText) const
{
    std::string line;
    writeAuthorizationLine(request, request ? buildQuery(*request) : std::string(), dateText, line);
    return line;
}

void TrelvoWorldClientCURL::writeAuthorizationLine(TrelvoWorldRequest* request, const std::string& query,
                                                   const std::string& dateText, std::string& line) const
{
    // scratchText first holds the signed text and later the encoded result; the separate hash
    // buffer keeps the encoder from reading what it overwrites. The 32 hex digits of the MD5 are
    // encoded, not its 16 raw bytes, which gives 44 characters.
    writeCanonicalText(request, query, dateText, scratchText);
    char hash[2 * common::kMD5DigestBytes];
    common::md5HexDigits(scratchText.data(), scratchText.size(), hash);
    common::base64Encode(hash, sizeof(hash), scratchText, true);
    line = authorizationPrefix;
    line += scratchText;
}

std::vector<std::string> TrelvoWorldClientCURL::headerLines(TrelvoWorldRequest& request,
                                                            const std::string& dateText) const
{
    std::vector<std::string> lines;
    writeHeaderLines(request, buildQuery(request), dateText, lines);
    return lines;
}

void TrelvoWorldClientCURL::writeHeaderLines(TrelvoWorldRequest& request, const std::string& query,
                                             const std::string& dateText, std::vector<std::string>& lines) const
{
    std::size_t count = 0;
    // Hands out the next string, reusing those of an earlier call together with their memory. A
    // reference from it holds until the next call, since emplace_back may move the strings;
    // dateLine and level are therefore finished before another line is begun.
    auto next = [&lines, &count]() -> std::string& {
        if (count == lines.size())
            lines.emplace_back();
        return lines[count++];
    };
    if (!userAgentLine.empty())
        next() = userAgentLine;
    if (!languageLine.empty())
        next() = languageLine;
    if (request.getType() == 19 || request.getType() == 10)
        next() = "Connection: close";
    std::string& dateLine = next();
    dateLine = "Date:";
    dateLine += dateText;
    if (request.useAuthentication()) {
        if (!authIdentity.empty())
            writeAuthorizationLine(&request, query, dateText, next());
        if (!hashHeaderLine.empty())
            next() = hashHeaderLine;
        std::string& level = next();
        level = "X-Noviro-Level: ";
        level += std::to_string(clientAPILevel());
    }
    // An empty Expect header removes libcurl's own "Expect: 100-continue", which can make a POST
    // wait for an interim answer before its body is sent.
    if (request.getCommand() == TrelvoWorldRequest::POST)
        next() = "Expect:";
    // Cuts off lines left from a longer list: after a call with six lines, one that fills two
    // leaves two.
    lines.resize(count);
}

// Identifies one state of the file. Device and inode show a file replaced by another. The change
// time is used because, unlike the modification time, programs cannot set it directly.
TrelvoWorldClientCURL::CookieStamp TrelvoWorldClientCURL::stampOf(const struct stat& st)
{
    CookieStamp s;
    s.device = static_cast<unsigned long long>(st.st_dev);
    s.inode = static_cast<unsigned long long>(st.st_ino);
    s.size = static_cast<long long>(st.st_size);
    s.seconds = static_cast<long long>(st.st_ctim.tv_sec);
    s.nanoseconds = static_cast<long long>(st.st_ctim.tv_nsec);
    return s;
}

// Checks that the cookie file is a regular file of this user, creates it when absent, and hands
// back its stamp. On false the request still runs, but the file is neither loaded nor set as the
// jar for that transfer.
bool TrelvoWorldClientCURL::prepareCookieFile(CookieStamp& stamp)
{
    stamp = CookieStamp();
    if (cookiesFile.empty()) {
        Path temp = common::getTempPath();
        if (temp.empty())
            return false;
        cookiesFile = temp.joinUTF8("cookies.txt");
    }
    struct stat st;
    // lstat looks at a symbolic link itself, which then fails the regular-file test instead of
    // leading to its target.
    if (::lstat(cookiesFile.asUTF8(), &st) == 0) {
        stamp = stampOf(st);
        if (!S_ISREG(st.st_mode))
            return false;
        // Unchanged since it was last found to be ours (a change of owner changes its change time).
        if (stamp == ownedCookies)
            return true;
        if (st.st_uid != ::getuid())
            return false;
        ownedCookies = stamp;
        return true;
    }
    // The file is created, without following a link, before libcurl writes the jar. Its stamp is
    // not put in ownedCookies, so the next call checks the owner.
    std::FILE* file = common::openFileNoFollow(cookiesFile, "wb", true);
    if (!file)
        return false;
    if (::fstat(::fileno(file), &st) == 0)
        stamp = stampOf(st);
    std::fclose(file);
    return true;
}

void TrelvoWorldClientCURL::loadCookies(void* handle)
{
    std::FILE* file = common::openFile(cookiesFile, "rb");
    if (!file)
        return;
    std::string text;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof(block), file)) > 0;)
        text.append(block, n);
    std::fclose(file);
    // Cookie lines have tab-separated fields; anything else (comments, blank
    // lines, the engine's command words) is not handed over.
    std::string line;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        line.assign(text, start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find('\t') != std::string::npos)
            curl_easy_setopt(static_cast<CURL*>(handle), CURLOPT_COOKIELIST, line.c_str());
        start = end + 1;
    }
}

// Prepares a handle for one request. The kept handle retains its fixed options and cookies, so
// mainly what differs per request is set again; a new handle gets everything. What transfer holds
// must be freed after the transfer ends, not before, since libcurl reads the header list and the
// form until then.
void TrelvoWorldClientCURL::setUpTransfer(void* handle, TrelvoWorldRequest* request, Transfer& transfer)
{
    CURL* curl = static_cast<CURL*>(handle);
    const bool kept = handle == syncHandle;
    if (kept) {
        // The options below are set again; these undo what a POST or DELETE left.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        // A custom method word outlives the switch to GET: without this, a GET after a DELETE
        // would still go out as DELETE.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    } else {
        curl_easy_reset(curl);
    }
    if (!kept || !syncOptionsSet) {
        // The same for every transfer: the kept handle gets them once.
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &appendHeader);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &transferProgress);
        curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
        applyTransferSafety(curl);
        // Redirects are not followed here; a 302 comes back as status 302.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        syncOptionsSet = syncOptionsSet || kept;
    }
    CookieStamp stamp;
    if (prepareCookieFile(stamp)) {
        // The engine starts without a file ("") and is given the file's
        // cookies here; the kept handle holds them in memory and takes the
        // file again only when someone else has rewritten it since.
        if (!kept || !syncCookiesSet) {
            curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
            curl_easy_setopt(curl, CURLOPT_COOKIEJAR, cookiesFile.asFSEncoding().c_str());
            syncCookiesSet = syncCookiesSet || kept;
        }
        // performRequest records the stamp of its own writing, so an equal stamp means that the
        // cookies in memory are current and the file need not be read.
        if (!kept || !(stamp == syncCookies)) {
            loadCookies(curl);
            if (kept)
                syncCookies = stamp;
        }
    } else {
        logWarning("Cookies are not kept: %s is not a file of this user", cookiesFile.asStringForLogging());
    }
    // Built once and used for both the URL and the signature, so the two cannot differ.
    writeQuery(*request, scratchQuery);
    scratchURL = request->getRequestURI();
    appendQueryTo(scratchURL, scratchQuery);
    curl_easy_setopt(curl, CURLOPT_URL, scratchURL.c_str());
    // A repeated request may bring data from its last attempt, and the limits count what the
    // buffers already hold, so they start empty.
    request->headerData.clear();
    request->serverReponseBuffer.clear();
    request->setResponseTooLarge(false);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, request);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, request);
    // An announced length beyond the limit fails before the body comes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request->getResponseLimit()));
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request);
    // A proxy found here stays in the member for later requests. update clears it after a failed
    // connection, so that the request's changed ignore flag takes effect here.
    if (proxy.empty() && !request->shouldIgnoreProxy())
        setProxy(configuredProxy());
    applyProxy(curl, proxy);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request->getConnectionTimeout()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request->getTimeout()));

    transfer.request = request;
    transfer.headers = nullptr;
    transfer.form = nullptr;
    writeDate(scratchDate);
    curl_slist* headers = nullptr;
    if (kept) {
        writeHeaderLines(*request, scratchQuery, scratchDate, syncLines);
        // Builds libcurl's list over syncLines without allocating each node. Resizing comes first
        // because it may move the nodes that the links point to. Both vectors must stay unchanged
        // until the transfer ends, since libcurl does not copy the list. transfer.headers stays
        // null, so curl_slist_free_all does not get these nodes.
        syncNodes.resize(syncLines.size());
        for (std::size_t i = 0; i < syncLines.size(); ++i) {
            syncNodes[i].data = &syncLines[i][0];
            syncNodes[i].next = i + 1 < syncLines.size() ? &syncNodes[i + 1] : nullptr;
        }
        if (!syncNodes.empty())
            headers = &syncNodes[0];
    } else {
        std::vector<std::string> lines;
        writeHeaderLines(*request, scratchQuery, scratchDate, lines);
        for (const std::string& line : lines)
            transfer.headers = curl_slist_append(transfer.headers, line.c_str());
        headers = transfer.headers;
    }

    if (request->getCommand() == TrelvoWorldRequest::DELETE_) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
    } else if (request->getCommand() == TrelvoWorldRequest::POST) {
        transfer.form = curl_mime_init(curl);
        const std::map<std::string, std::string>& parameters = request->parameterMap();
        for (std::map<std::string, std::string>::const_iterator it = parameters.begin(); it != parameters.end();
             ++it) {
            curl_mimepart* part = curl_mime_addpart(transfer.form);
            curl_mime_name(part, it->first.c_str());
            curl_mime_data(part, it->second.data(), it->second.size());
        }
        // A picture in memory is preferred to one named by a path. The bytes in memory are copied
        // by libcurl, whereas the file is read during the transfer and must stay in place until it
        // ends.
        if (request->getType() == 20) {
            const ByteBuffer* image = request->getImage();
            if (image && image->buffer && image->length > 0) {
                curl_mimepart* part = curl_mime_addpart(transfer.form);
                curl_mime_name(part, "image");
                curl_mime_filename(part, "image.jpg");
                curl_mime_type(part, "image/jpeg");
                curl_mime_data(part, reinterpret_cast<const char*>(image->buffer),
                               static_cast<std::size_t>(image->length));
            } else if (const char* path = request->getImagePath()) {
                curl_mimepart* part = curl_mime_addpart(transfer.form);
                curl_mime_name(part, "image");
                curl_mime_filedata(part, path);
            }
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, transfer.form);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
}

// The order matters: a cancelled request gives 901 even if its answer arrived, and size is checked
// before result because a stop in appendBounded reaches this method as a plain write error. A 200
// with a body yields what handleResponse returns, other HTTP codes pass through, and remaining
// libcurl errors are offset by 1000, so 7 becomes 1007.
int TrelvoWorldClientCURL::statusOf(TrelvoWorldRequest* request, int result, long httpCode)
{
    if (request->isCancelled())
        return 901;
    if (request->isResponseTooLarge() || result == CURLE_FILESIZE_EXCEEDED) {
        logError("The answer to %s is larger than %lu bytes: transfer aborted", request->getAPICall().c_str(),
                 static_cast<unsigned long>(request->getResponseLimit()));
        request->serverReponseBuffer.clear();
        request->serverReponseBuffer.shrink_to_fit();
        return kResponseTooLarge;
    }
    if (result == CURLE_OK) {
        if (httpCode == 200) {
            if (request->serverReponseBuffer.empty())
                return 200;
            return request->handleResponse(request->serverReponseBuffer.data(), request->serverReponseBuffer.size());
        }
        return static_cast<int>(httpCode);
    }
    if (result == CURLE_OPERATION_TIMEDOUT)
        return 408;
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return 901;
    return 1000 + result;
}

// Makes one attempt, with no repeat and no call to the delegate; the caller learns the outcome
// from the returned status.
int TrelvoWorldClientCURL::performRequest(TrelvoWorldRequest* request)
{
    if (!request)
        return 400;
    const Path certificates = getTrustedCertificatesFile();
    if (syncHandle && !certificates.equals(syncCertificates, false)) {
        // A trust setting cannot be undone on a handle: start a new one.
        curl_easy_cleanup(static_cast<CURL*>(syncHandle));
        syncHandle = nullptr;
        // The flags and the stamp describe the old handle. Cleared, they make setUpTransfer give
        // the new one its options and cookies again.
        syncCookiesSet = false;
        syncOptionsSet = false;
        syncCookies = CookieStamp();
    }
    if (!syncHandle) {
        syncHandle = curl_easy_init();
        syncCertificates = certificates;
    }
    CURL* curl = static_cast<CURL*>(syncHandle);
    if (!curl) {
        logError("Could not initialize network library");
        return 1000 + CURLE_FAILED_INIT;
    }
    Transfer transfer{};
    setUpTransfer(curl, request, transfer);
    request->setRequestStarted();
    CURLcode result = curl_easy_perform(curl);
    request->setRequestFinished();
    if (result != CURLE_OK && !request->isResponseTooLarge())
        logError("Error when executing request: %i", static_cast<int>(result));
    // The jar is written when a request ends, not only when the handle goes;
    // an answer without cookies leaves the file to the other clients (the
    // next transfer takes it again when one of them has rewritten it).
    if (syncCookiesSet && (result != CURLE_OK || setsCookies(request->headerData))) {
        // FLUSH writes the cookies in memory to the jar. Storing the new stamp keeps the client
        // from taking its own writing for someone else's; if the file cannot be examined, the
        // empty stamp makes the next call load it again.
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, "FLUSH");
        CookieStamp written;
        struct stat st;
        if (::lstat(cookiesFile.asUTF8(), &st) == 0 && S_ISREG(st.st_mode))
            written = stampOf(st);
        syncCookies = written;
    }
    long code = 0;
    if (result == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    // The handle stays for the next call; nothing may point into this transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    freeTransfer(nullptr, transfer);
    return statusOf(request, result, code);
}

void TrelvoWorldClientCURL::performRequestAsync(TrelvoWorldRequest* request)
{
    if (request)
        startAsync(request);
}

// The request must live until the delegate is told of it, because pending and libcurl keep
// pointers to it. When no handle can be had, the delegate is called before this method returns.
void TrelvoWorldClientCURL::startAsync(TrelvoWorldRequest* request)
{
    if (!multiHandle)
        multiHandle = curl_multi_init();
    CURL* curl = curl_easy_init();
    if (!multiHandle || !curl) {
        if (curl)
            curl_easy_cleanup(curl);
        logError("Could not initialize network library");
        if (delegate)
            delegate->onTrelvoWorldRequestFinished(1000 + CURLE_FAILED_INIT, request);
        return;
    }
    Transfer transfer{};
    setUpTransfer(curl, request, transfer);
    request->setRequestStarted();
    curl_multi_add_handle(static_cast<CURLM*>(multiHandle), curl);
    pending[curl] = transfer;
}

bool TrelvoWorldClientCURL::update()
{
    if (!delegate) {
        logError("No delegate defined!");
        return false;
    }
    if (!multiHandle || pending.empty())
        return false;
    CURLM* multi = static_cast<CURLM*>(multiHandle);
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* curl = message->easy_handle;
        const CURLcode result = message->data.result;
        std::map<void*, Transfer>::iterator it = pending.find(curl);
        if (it == pending.end())
            return false;
        // Copied and erased before the delegate is called, because the delegate may start or
        // cancel requests and so change or walk through pending.
        Transfer transfer = it->second;
        pending.erase(it);
        TrelvoWorldRequest* request = transfer.request;
        request->setRequestFinished();
        long code = 0;
        if (result == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        const int status = statusOf(request, result, code);
        curl_multi_remove_handle(multi, curl);
        freeTransfer(curl, transfer);

        // A POST that may have reached the server is not repeated, as it could take effect twice:
        // 1007 is tried again, while 500 or 408 is reported. Starting from a retry count of 0, a
        // request gets up to four repeats, at counts 0 to 3.
        const bool final = status == 200 || status == 901 || status == kResponseTooLarge || request->getRetryCount() > 3 ||
                           (request->getCommand() == TrelvoWorldRequest::POST && !failedBeforeSending(status));
        if (final) {
            // The request is not touched after this call, so the delegate may delete it there.
            delegate->onTrelvoWorldRequestFinished(status, request);
            continue;
        }
        // After a time-out (408), an unresolved proxy (1005) or a failed connection (1007), the
        // next attempt switches between the configured proxy and none.
        if (status == 408 || status == 1005 || status == 1007) {
            request->setIgnoreProxy(!request->shouldIgnoreProxy());
            proxy.clear();
        }
        // The last repeat, at count 3, uses the fallback URL whatever the status was.
        if (status == 500 || status == 503 || request->getRetryCount() == 3)
            request->useFallbackURL(true);
        request->incrementRetryCount();
        // Grows by half in whole milliseconds: 3000 becomes 4500, then 6750, then 10125.
        request->setConnectionTimeout(request->getConnectionTimeout() * 3 / 2);
        request->serverReponseBuffer.clear();
        // The repeat gets a new handle and goes through setUpTransfer again, so its date and
        // signature are made anew.
        startAsync(request);
    }
    return !pending.empty();
}

// Marks all pending requests, not a single one. They end in later calls of update, where the
// delegate gets 901 for them.
void TrelvoWorldClientCURL::cancelRequest()
{
    for (std::map<void*, Transfer>::iterator it = pending.begin(); it != pending.end(); ++it)
        it->second.request->cancelRequest();
}

}  // namespace world
}  // namespace trelvo
