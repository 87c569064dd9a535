/*
 * Turns setter calls into query parameters and paths, and XML response bodies into result objects.
 * Setters validate or translate their argument and store it in the inherited parameter map, where
 * an empty text means removal. The XML handlers parse the body, require exactly one expected root
 * element and return 900 if that fails; otherwise they fill their result through the shared
 * document readers and return 200. Some clear the old result before parsing, others replace it
 * only after the root check, which decides what a caller sees after a failure.
 */
#include "World/Client/TrelvoWorldRequests.h"

#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <algorithm>
#include <sstream>

namespace trelvo {
namespace world {

namespace {

// Ids 5 and 7 give "5,7". An empty list gives an empty text, which makes setParameter erase the
// key.
std::string joinIds(const std::vector<int>& ids)
{
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i)
            text += ",";
        text += requestNumber(ids[i]);
    }
    return text;
}

// XPath positions start at 1, so the loops that use this run from 1 to n: the first channel is
// "/Results/Channel[1]".
std::string indexed(const char* path, int i)
{
    std::ostringstream os;
    os << path << "[" << i << "]";
    return os.str();
}

}  // namespace

// Channel search (kind 6).

TrelvoWorldRequestChannelsSearch::TrelvoWorldRequestChannelsSearch() : page(1), totalResults(0) { setType(6); }

std::string TrelvoWorldRequestChannelsSearch::getAPICall() { return "/channels/search/"; }

// The term is read back from parameter "s" rather than from a field of its own, so it is found
// whichever setter stored it.
std::string TrelvoWorldRequestChannelsSearch::getSearchTerm() const
{
    std::map<std::string, std::string>::const_iterator it = parameters.find("s");
    return it == parameters.end() ? std::string() : it->second;
}

// Zero and negative pages are ignored and leave the earlier page in place. Until a page is
// accepted, getPage reports 1 but no "page" parameter is sent.
void TrelvoWorldRequestChannelsSearch::setPage(int value)
{
    if (value <= 0)
        return;
    page = value;
    setParameter("page", requestNumber(value));
}

// An empty user is ignored, so it does not remove an earlier "u" as a direct setParameter call
// would.
void TrelvoWorldRequestChannelsSearch::setUser(const std::string& user)
{
    if (!user.empty())
        setParameter("u", user);
}

void TrelvoWorldRequestChannelsSearch::setCategory(const std::vector<int>& categories)
{
    if (!categories.empty())
        setParameter("categories", joinIds(categories));
}

// The position in the table is the state number, and readChannel uses the same order: 2 is sent as
// "active" and read back as 2. A number out of range keeps the earlier parameter.
void TrelvoWorldRequestChannelsSearch::setState(int state)
{
    static const char* const names[] = {"new", "pending", "active", "archived"};
    if (state >= 0 && state < 4)
        setParameter("state", names[state]);
}

void TrelvoWorldRequestChannelsSearch::setSorting(int sorting)
{
    static const char* const names[] = {"rating", "mostsubscribed", "newest", "nearby", "random", "name", "relevance"};
    if (sorting >= 0 && sorting < 7)
        setParameter("sort", names[sorting]);
}

// The numbers match the list types of createChannelSearchRequest. Value 2 has no search type here,
// so it leaves "type" unchanged, as does an unknown number.
void TrelvoWorldRequestChannelsSearch::setSearchType(int searchType)
{
    switch (searchType) {
    case 0: setParameter("type", "popular"); break;
    case 1: setParameter("type", "newest"); break;
    case 3: setParameter("type", "favorites"); break;
    case 4: setParameter("type", "text"); break;
    default: break;
    }
}

// Rebuilds the whole "channels" text from channelIds, so the list methods call it after each
// change. Text put directly into "channels", as createChannelSearchRequest does, is not in the
// list and is replaced by the next such call.
void TrelvoWorldRequestChannelsSearch::updateChannels() { setParameter("channels", joinIds(channelIds)); }

void TrelvoWorldRequestChannelsSearch::setChannels(const std::vector<int>& channels)
{
    channelIds = channels;
    updateChannels();
}

void TrelvoWorldRequestChannelsSearch::addChannel(int channel)
{
    channelIds.push_back(channel);
    updateChannels();
}

void TrelvoWorldRequestChannelsSearch::removeChannel(int channel)
{
    // One occurrence is removed, the first. After channel 4 was added twice, removing it once
    // still sends "4".
    std::vector<int>::iterator it = std::find(channelIds.begin(), channelIds.end(), channel);
    if (it != channelIds.end())
        channelIds.erase(it);
    updateChannels();
}

void TrelvoWorldRequestChannelsSearch::removeAllChannels()
{
    channelIds.clear();
    updateChannels();
}

// The caller owns the returned request. The common parameters are set first, then the list type
// adds its own: type 4 with the text "cafe", page 2 and limit 10 sends g=1, page=2, m=10, s=cafe
// and type=text, besides the location. An unknown list type keeps just the common ones.
TrelvoWorldRequestChannelsSearch* TrelvoWorldRequestChannelsSearch::createChannelSearchRequest(
    int listType, int page, int limit, const std::string& text, const LLACoordinate& location)
{
    TrelvoWorldRequestChannelsSearch* r = new TrelvoWorldRequestChannelsSearch();
    r->setParameter("g", "1");
    if (page > 0)
        r->setPage(page);
    r->setLimit(limit);
    // The tag carries the list type along, so code holding the finished request can tell which
    // list it belongs to.
    r->setTag(listType);
    r->setLocation(location);
    switch (listType) {
    case 0:
        r->setParameter("categories", "20");
        r->setParameter("sort", "relevance");
        r->setParameter("type", "popular");
        break;
    case 1:
        r->setParameter("categories", "20");
        r->setParameter("sort", "newest");
        r->setParameter("type", "newest");
        break;
    case 2:
        if (text.empty()) {
            // The request is still owned here, so it has to be freed before null is returned.
            delete r;
            return nullptr;
        }
        r->setParameter("channels", text);
        break;
    case 3:
        // Without a text this asks for the favorites list; with one, the text goes out as the
        // channel list, as for type 2.
        if (text.empty()) {
            r->setParameter("categories", "22");
            r->setParameter("type", "favorites");
        } else {
            r->setParameter("channels", text);
        }
        break;
    case 4:
        if (text.empty()) {
            delete r;
            return nullptr;
        }
        r->setParameter("s", text);
        r->setParameter("type", "text");
        break;
    default:
        break;
    }
    return r;
}

int TrelvoWorldRequestChannelsSearch::handleResponse(const char* data, std::size_t length)
{
    // Clearing before parsing leaves an empty result list when the status is 900.
    results.clear();
    std::unique_ptr<xml::IXml> xml = parseContentDocument(data, length);
    if (!xml || xml->getNodeCount("/Results") != 1)
        return 900;
    totalResults = static_cast<int>(xml->getDouble("/Results/@Total"));
    const std::string term = getSearchTerm();
    const std::string lowerTerm = common::toLower(term);
    TrelvoWorldChannelVector sponsored, others;
    int n = xml->getNodeCount("/Results/Channel");
    for (int i = 1; i <= n; ++i) {
        TrelvoWorldChannel channel;
        readChannel(*xml, indexed("/Results/Channel", i), channel);
        // A sponsored channel whose name lacks the term, compared without regard to case, gets it
        // appended: for "Pizza", "City Guide" becomes "City Guide: Pizza", while "pizza town"
        // stays as it is.
        if (channel.isSponsored && !term.empty() &&
            common::toLower(channel.name).find(lowerTerm) == std::string::npos)
            channel.name += ": " + term;
        channel.searchTerm = term;
        // The loop does not stop at a hit, so with several entries for one channel the last text
        // wins.
        for (const std::pair<int, std::string>& m : cvsMatches) {
            if (m.first == channel.channelID)
                channel.cvsMatch = m.second;
        }
        (channel.isSponsored ? sponsored : others).push_back(channel);
    }
    // Sponsored channels come first; within both groups the order of the document is kept.
    results = sponsored;
    results.insert(results.end(), others.begin(), others.end());
    return 200;
}

// Channel details (kind 10).

TrelvoWorldRequestChannelsManageGet::TrelvoWorldRequestChannelsManageGet() : channelID(-1) { setType(10); }

std::string TrelvoWorldRequestChannelsManageGet::getAPICall() { return "/channels/manage/" + requestNumber(channelID); }

int TrelvoWorldRequestChannelsManageGet::handleResponse(const char* data, std::size_t length)
{
    std::unique_ptr<xml::IXml> xml = parseContentDocument(data, length);
    if (!xml || xml->getNodeCount("/Channel") != 1)
        return 900;
    // readChannel leaves fields alone when their elements are absent, so a fresh object keeps
    // values of an earlier response out. It comes after the root check, so a 900 keeps the earlier
    // result.
    result = TrelvoWorldChannel();
    readChannel(*xml, "/Channel", result);
    return 200;
}

// POI search (kind 19) and visual search (kind 20).

TrelvoWorldRequestPOIsSearch::TrelvoWorldRequestPOIsSearch() { setType(19); }

// The fallback path names the first channel: ids 12 and 30 give "/pois/search/12/". The "channels"
// parameter still holds both.
std::string TrelvoWorldRequestPOIsSearch::getAPICall()
{
    if (useFallback && !channelIds.empty())
        return "/pois/search/" + requestNumber(channelIds.front()) + "/";
    return "/pois/search/";
}

// Replaces the whole list, while addChannel extends it. Both rewrite the parameter so that it
// agrees with the list.
void TrelvoWorldRequestPOIsSearch::setChannelID(int id)
{
    channelIds.assign(1, id);
    setParameter("channels", requestNumber(id));
}

void TrelvoWorldRequestPOIsSearch::addChannel(int id)
{
    channelIds.push_back(id);
    setParameter("channels", joinIds(channelIds));
}

int TrelvoWorldRequestPOIsSearch::handleResponse(const char* data, std::size_t length)
{
    // This deletes the POIs of an earlier response, so pointers kept from getResult end here.
    results.clear();
    int status = readResultsDocument(data, length, results);
    // The clear above set this to 0, and the document reader does not fill it. It is restored for
    // a failed status too.
    results.channelID = getChannelID();
    return status;
}

TrelvoWorldRequestPOIsVisualSearch::TrelvoWorldRequestPOIsVisualSearch() : image(nullptr)
{
    setType(20);
    setCommand(POST);
    setParameter("type", "IMAGE");
}

TrelvoWorldRequestPOIsVisualSearch::~TrelvoWorldRequestPOIsVisualSearch() { setImage(nullptr); }

std::string TrelvoWorldRequestPOIsVisualSearch::getAPICall() { return "/pois/visualsearch/"; }

// Takes over a structure allocated with new whose buffer came from new[], since that is how both
// are released. The comparison keeps a repeated call with the same pointer from freeing the buffer
// that is about to be stored. Null frees the current one, which is what the destructor relies on.
void TrelvoWorldRequestPOIsVisualSearch::setImage(ByteBuffer* jpeg)
{
    if (image && image != jpeg) {
        delete[] image->buffer;
        delete image;
    }
    image = jpeg;
    imagePath.clear();
}

// Events (kind 24).

TrelvoWorldRequestPOIsEvent::TrelvoWorldRequestPOIsEvent() : eventType(0) { setType(24); }

std::string TrelvoWorldRequestPOIsEvent::getAPICall() { return "/pois/event/" + eventPath; }

void TrelvoWorldRequestPOIsEvent::setEventType(int type)
{
    static const char* const names[] = {"none", "click", "text", "hit", "proximity", "imagefound", "inview"};
    // The field keeps the number as given, while a number outside the table erases the parameter:
    // 9 is reported by getEventType, but no "type" is sent.
    eventType = type;
    setParameter("type", type >= 0 && type < 7 ? names[type] : "");
}

int TrelvoWorldRequestPOIsEvent::handleResponse(const char* data, std::size_t length)
{
    results.clear();
    return readResultsDocument(data, length, results);
}

// Accounts (kinds 1, 3, 4).

TrelvoWorldRequestAccountsCreate::TrelvoWorldRequestAccountsCreate()
{
    setType(3);
    setCommand(POST);
    // Keeps this request, which can carry a password, on https whatever the endpoint setting says.
    useHTTPS = true;
}

// The bytes are copied, so the caller may release its buffer afterwards. Null or a length of zero
// or less removes the stored image.
void TrelvoWorldRequestAccountsCreate::setImageData(const unsigned char* data, int length)
{
    if (data && length > 0)
        imageData.assign(data, data + length);
    else
        imageData.clear();
}

int TrelvoWorldRequestAccountsCreate::handleResponse(const char* data, std::size_t length)
{
    result.clear();
    std::unique_ptr<xml::IXml> xml = parseContentDocument(data, length);
    if (!xml || xml->getNodeCount("/Account") != 1)
        return 900;
    result = xml->getString("/Account/@Id");
    return 200;
}

TrelvoWorldRequestAccountsManageUserGet::TrelvoWorldRequestAccountsManageUserGet() { setType(1); }

int TrelvoWorldRequestAccountsManageUserGet::handleResponse(const char* data, std::size_t length)
{
    std::unique_ptr<xml::IXml> xml = parseContentDocument(data, length);
    if (!xml || xml->getNodeCount("/Account") != 1)
        return 900;
    // Starting from a fresh user matters because readAccount appends channels and skips absent
    // fields; a reused object would collect both.
    result = TrelvoWorldUser();
    readAccount(*xml, "/Account", result);
    return 200;
}

TrelvoWorldRequestAccountsSubscriptions::TrelvoWorldRequestAccountsSubscriptions() { setType(4); }

int TrelvoWorldRequestAccountsSubscriptions::handleResponse(const char* data, std::size_t length)
{
    result.clear();
    std::unique_ptr<xml::IXml> xml = parseContentDocument(data, length);
    if (!xml || xml->getNodeCount("/Results") != 1)
        return 900;
    int n = xml->getNodeCount("/Results/Channel");
    for (int i = 1; i <= n; ++i) {
        // Declared inside the loop so that a field missing from one channel does not show the
        // value of the one before.
        TrelvoWorldChannel channel;
        readChannel(*xml, indexed("/Results/Channel", i), channel);
        result.push_back(channel);
    }
    return 200;
}

// Subscriptions and ratings (kinds 13, 15, 16).

TrelvoWorldRequestChannelsSubscribe::TrelvoWorldRequestChannelsSubscribe() : channelID(-1), action(0)
{
    setType(13);
    setCommand(POST);
}

// Numbers other than 0 and 1 are ignored. Until one is accepted, getAction reports 0 but no
// "action" parameter is sent.
void TrelvoWorldRequestChannelsSubscribe::setAction(int value)
{
    if (value != 0 && value != 1)
        return;
    action = value;
    setParameter("action", value == 0 ? "subscribe" : "unsubscribe");
}

TrelvoWorldRequestChannelsRatingsCreate::TrelvoWorldRequestChannelsRatingsCreate() : channelID(-1), rating(5)
{
    setType(15);
    setCommand(POST);
    setParameter("value", "5");
}

// Zero is ignored. Other values are stored as given but sent clamped to 1 to 5: with 9, getRating
// returns 9 and the service receives "5"; with -3 it receives "1".
void TrelvoWorldRequestChannelsRatingsCreate::setRating(int value)
{
    if (value == 0)
        return;
    rating = value;
    int clamped = value <= 1 ? 1 : (value >= 5 ? 5 : value);
    setParameter("value", requestNumber(clamped));
}

TrelvoWorldRequestChannelsRatingsGet::TrelvoWorldRequestChannelsRatingsGet() : channelID(-1) { setType(16); }

int TrelvoWorldRequestChannelsRatingsGet::handleResponse(const char* data, std::size_t length)
{
    // As the list is emptied before parsing, a 900 leaves no ratings from an earlier response.
    result.clear();
    std::unique_ptr<xml::IXml> xml = parseContentDocument(data, length);
    if (!xml || xml->getNodeCount("/Ratings") != 1)
        return 900;
    int n = xml->getNodeCount("/Ratings/Rating");
    for (int i = 1; i <= n; ++i) {
        TrelvoWorldRating rating;
        readRating(*xml, indexed("/Ratings/Rating", i), rating);
        result.push_back(rating);
    }
    return 200;
}

}  // namespace world
}  // namespace trelvo
