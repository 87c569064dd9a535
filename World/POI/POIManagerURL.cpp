// Links reaching the content client: scene and channel links, scripts,
// media, routes and web pages, and scanned codes.

#include "World/POI/TrelvoWorldPOIManager.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Content/URLClassification.h"
#include "World/DataSource/NoviroDataSource.h"

#include <sstream>
#include <vector>

namespace trelvo {
namespace world {

namespace {

// Text that does not parse gives 0, which the link handlers below treat as no channel.
int toInt(const std::string& text)
{
    int v = 0;
    return common::stringToInt(text, v) ? v : 0;
}

// Zero and negative values become 0. Without the test the cast would wrap, so -1 would ask for
// channel 4294967295.
unsigned int channelNumber(int value) { return value > 0 ? static_cast<unsigned int>(value) : 0; }

// Returns the text after the first "?", so a later "?" stays in the result; a link without one
// gives an empty string.
std::string queryOf(const std::string& url)
{
    std::string::size_type q = url.find('?');
    return q == std::string::npos ? std::string() : url.substr(q + 1);
}

// Calls f(key, value) for every "&" piece that splits at "=" into exactly two parts.
template <typename F>
void forEachPair(const std::string& query, F f)
{
    std::vector<std::string> pieces;
    common::split(query, "&", &pieces);
    for (const std::string& piece : pieces) {
        std::vector<std::string> kv;
        common::split(piece, "=", &kv);
        // "id=5&x=1=2&y" reaches f once, with id and 5: the second piece has three parts and the
        // third has one.
        if (kv.size() == 2)
            f(kv[0], kv[1]);
    }
}

bool begins(const std::string& text, const std::string& prefix) { return common::startsWith(text, prefix, true); }

// Schemes a scanned code may open: web, telephone, mail, messages and channel links.
bool isSafeScannedLink(const std::string& code)
{
    static const char* const kSchemes[] = {"http://", "https://", "www", "tel:", "mailto:", "sms:"};
    for (const char* s : kSchemes)
        if (begins(code, s))
            return true;
    return begins(code, "noviro://channels/?id") || begins(code, "noviro://channel/switchChannel");
}

}  // namespace

// Gives latitude first, then longitude, as the map links expect in "saddr". The stream's default
// precision keeps six significant digits, so 48.137154 is written as 48.1372.
std::string TrelvoWorldPOIManager::formatLocation() const
{
    std::ostringstream os;
    os << m_currentLocation.latitude << "," << m_currentLocation.longitude;
    return os.str();
}

// Tries the link types in a fixed order, and the first match decides. True means the link was
// consumed, even where a missing delegate or data source left nothing to do; false means that
// nobody took it.
bool TrelvoWorldPOIManager::processURL(const std::string& url)
{
    if (url.empty())
        return false;
    // Engine links need no data source, so they are tested before the check for one, and the
    // engine's own answer is passed on.
    if (begins(url, "dorv://"))
        return m_dorvEngine ? m_dorvEngine->handleCalls(url) : false;
    if (!m_dataSource && begins(url, "noviro://"))
        return true;
    if (begins(url, "noviro://channels/?id")) {
        std::vector<std::string> parts;
        common::split(url, "=", &parts);
        if (parts.size() >= 2) {
            int n = toInt(parts[1]);
            if (n > 0) {
                onDetailViewClosed();
                m_dataSource->clearAllFilterParameters();
                m_dataSource->loadPOIsAndChannelInformationForID(static_cast<unsigned int>(n));
            }
        }
        return true;
    }
    if (begins(url, "noviro://channel/switchChannel")) {
        // Old filters must go before the pairs are read, or the new ones would be wiped with them.
        // "?ID=7&lang=en" sets the filter lang to en and loads channel 7; the key "id" matches in
        // either case. Without an id the load still runs, with 0.
        m_dataSource->clearAllFilterParameters();
        int channel = 0;
        forEachPair(queryOf(url), [&](const std::string& key, const std::string& value) {
            if (common::toLower(key) == "id")
                channel = toInt(value);
            else
                m_dataSource->setFilterValue(key, value);
        });
        onDetailViewClosed();
        m_dataSource->loadPOIsAndChannelInformationForID(channelNumber(channel));
        return true;
    }
    // A copy, so a call to setPOIManagerAddresses during this method does not change the prefixes
    // halfway.
    const POIManagerAddresses a = getPOIManagerAddresses();
    // The emptiness test keeps an unset prefix from matching unrelated links.
    if (!a.shortLinkPrefix.empty() && begins(url, a.shortLinkPrefix) && m_dataSource) {
        onDetailViewClosed();
        std::string rest = url.substr(a.shortLinkPrefix.size());
        std::string::size_type end = rest.find_first_not_of("0123456789");
        int channel = toInt(rest.substr(0, end));
        m_dataSource->clearAllFilterParameters();
        const std::string query = queryOf(url);
        if (!query.empty())
            forEachPair(query, [&](const std::string& key, const std::string& value) {
                // Unlike in switchChannel, a pair named "id" is an ordinary filter here, since the
                // channel comes from the path.
                m_dataSource->setFilterValue(key, value);
            });
        m_dataSource->loadPOIsAndChannelInformationForID(channelNumber(channel));
        return true;
    }
    if (!a.downloadLinkPrefix.empty() && begins(url, a.downloadLinkPrefix) && m_dataSource) {
        onDetailViewClosed();
        int channel = toInt(url.substr(a.downloadLinkPrefix.size()));
        m_dataSource->clearAllFilterParameters();
        m_dataSource->loadPOIsAndChannelInformationForID(channelNumber(channel));
        return true;
    }
    if (begins(url, "javascript:")) {
        if (m_delegate)
            m_delegate->executeJavaScript(url.substr(11));
        return true;
    }
    if (begins(url, "video:")) {
        const std::string rest = url.substr(6);
        if (m_delegate)
            m_delegate->playVideo(rest, PathOrURL(stlcompat::String(rest)));
        return true;
    }
    // Must come before the tests for web pages, so that a stream goes to the player and not to the
    // browser.
    if (isStreamingMediaURL(url.c_str())) {
        if (m_delegate)
            m_delegate->playVideo(url, PathOrURL(stlcompat::String(url)));
        return true;
    }
    if (!isSupportedURL(url)) {
        onDetailViewClosed();
        return false;
    }
    if (!m_delegate)
        return true;
    // An unset service would reduce the patterns to a bare "/maps?daddr=", so it is ruled out
    // first.
    auto isRouteLink = [&](const std::string& service) {
        return !service.empty() && (begins(url, service + "/maps?daddr=") || begins(url, service + "/?daddr="));
    };
    // The link already names the destination; the present position is added as the start, which
    // turns it into a route.
    if (isRouteLink(a.mapServiceA) || isRouteLink(a.mapServiceB)) {
        const std::string s = url + "&saddr=" + formatLocation();
        m_delegate->openWebsite(s, s, true);
        onDetailViewClosed();
    } else if (begins(url, "route:")) {
        const std::string s = a.mapServiceA + "/maps?" + url.substr(6) + "&saddr=" + formatLocation();
        m_delegate->openWebsite(s, s, true);
        onDetailViewClosed();
    } else if (begins(url, "www")) {
        // Such a link has no scheme, so one is put in front before it is opened.
        m_delegate->openWebsite("http://" + url, "http://" + url, false);
    } else {
        m_delegate->openWebsite(url, url, false);
    }
    return true;
}

void TrelvoWorldPOIManager::handleScannedCode(const std::string& codeType, const std::string& code)
{
    if (codeType == "QR_CODE") {
        // A printed code is outside input: it may open links, never run script
        // or scene commands.
        bool handled = false;
        if (isSafeScannedLink(code))
            handled = processURL(code);
        else
            logError("Not opening scanned code %s: only web, telephone, mail, message and channel links are opened",
                     code.c_str());
        // Scan mode ends only after a link was handled, so a refused code leaves the scanner
        // running for the next one.
        if (handled && m_scanMode && m_dataSource)
            m_dataSource->setScanModeEnabled(false);
        if (!handled)
            logError("Could not handle code %s", code.c_str());
        return;
    }
    // Codes of other types are not opened as links; their text is looked up with the web search.
    if (m_delegate) {
        const std::string s = getPOIManagerAddresses().webSearch + code;
        m_delegate->openWebsite(s, s, false);
    }
}

}  // namespace world
}  // namespace trelvo
