/*
 * Gives each service call a class that fixes its kind in the constructor, its path in getAPICall
 * and its reading of the reply in handleResponse. A caller fills in a request through the setters,
 * the HTTP client sends it and passes the body to handleResponse, and the caller then picks up
 * getResult or the status. Input is kept in two places: the inherited parameter map for the query,
 * and plain fields for what goes into the path or is handled apart, such as images. Results live
 * inside the request, so references to them end with it.
 */
#ifndef TRELVO_WORLD_CLIENT_TRELVOWORLDREQUESTS_H
#define TRELVO_WORLD_CLIENT_TRELVOWORLDREQUESTS_H

// The request kinds of the content service: accounts, subscriptions and
// ratings (kinds 1, 3, 4, 13, 15, 16), channel search and details (6, 10),
// POI search, visual search and events (19, 20, 24).

#include "World/Client/TrelvoWorldRequest.h"
#include "World/Content/TrelvoWorldDocuments.h"

#include <utility>
#include <vector>

namespace trelvo {
namespace world {

// Searches channels by filters, by text or by an explicit id list. The filters live in the
// parameter map; the id list and the match texts are also kept as fields, because they are edited
// or needed again when the response is read.
class TrelvoWorldRequestChannelsSearch : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestChannelsSearch();
    std::string getAPICall() override;
    int handleResponse(const char* data, std::size_t length) override;

    void setSearchTerm(const std::string& text) { setParameter("s", text); }
    std::string getSearchTerm() const;
    // Zero is sent as "0" here and in the numeric setters below that call setParameter directly,
    // since only an empty text removes a parameter.
    void setGroup(int group) { setParameter("g", requestNumber(group)); }
    void setRating(int rating) { setParameter("r", requestNumber(rating)); }
    void setPerimeter(int perimeter) { setParameter("p", requestNumber(perimeter)); }
    void setLimit(int limit) { setParameter("m", requestNumber(limit)); }
    void setPage(int page);
    int getPage() const { return page; }
    void setUser(const std::string& user);
    void setCategory(const std::vector<int>& categories);
    void setState(int state);
    void setSorting(int sorting);
    void setSearchType(int searchType);
    void setChannels(const std::vector<int>& channels);
    void addChannel(int channel);
    void removeChannel(int channel);
    void removeAllChannels();
    // Pairs of channel id and text. They have to be set before the response is handled, because
    // handleResponse copies the text into the matching channels.
    void setCVSMatches(const std::vector<std::pair<int, std::string>>& matches) { cvsMatches = matches; }
    bool isRequestBasedOnCVS() const { return !cvsMatches.empty(); }
    // Returns a copy of the list, which stays valid after the request is gone or handles another
    // response.
    TrelvoWorldChannelVector getResult() const { return results; }
    int getTotalResults() const { return totalResults; }

    // A prepared search by list type (0 popular, 1 newest, 2 history,
    // 3 favorites, 4 text); null when the list type needs a text and has none.
    static TrelvoWorldRequestChannelsSearch* createChannelSearchRequest(int listType, int page, int limit,
                                                                      const std::string& text,
                                                                      const LLACoordinate& location);

private:
    void updateChannels();

    int page;
    TrelvoWorldChannelVector results;
    // Taken from the Total attribute of the response, not counted from results, so the two can
    // differ.
    int totalResults;
    // Keeps insertion order and duplicates; updateChannels writes it out as the "channels"
    // parameter.
    std::vector<int> channelIds;
    std::vector<std::pair<int, std::string>> cvsMatches;
};

// Fetches one channel. The id goes into the path and not into the parameters, so it has to be set
// before the URI is built; the initial -1 would give "/channels/manage/-1".
class TrelvoWorldRequestChannelsManageGet : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestChannelsManageGet();
    std::string getAPICall() override;
    int handleResponse(const char* data, std::size_t length) override;
    void setChannelID(int id) { channelID = id; }
    int getChannelID() const { return channelID; }
    const TrelvoWorldChannel& getResult() const { return result; }

private:
    int channelID;
    TrelvoWorldChannel result;
};

// Searches POIs in one or more channels. The first channel has a special role: it identifies the
// results and is the one named in the fallback path.
class TrelvoWorldRequestPOIsSearch : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestPOIsSearch();
    std::string getAPICall() override;
    int handleResponse(const char* data, std::size_t length) override;
    void setChannelID(int id);
    // Despite the plural it takes a single id and replaces the list; addChannel is the way to send
    // several.
    void setChannels(int id) { setChannelID(id); }
    void addChannel(int id);
    void setGroup(int group) { setParameter("g", requestNumber(group)); }
    void setPerimeter(int perimeter) { setParameter("p", requestNumber(perimeter)); }
    // Returns 0 when no channel is set, the same value a cleared result holds.
    int getChannelID() const { return channelIds.empty() ? 0 : channelIds.front(); }
    // The result owns its POIs through raw pointers, so those taken from here are valid until the
    // next handleResponse or clear.
    TrelvoWorldResults& getResult() { return results; }

protected:
    // Must agree with the "channels" parameter. Code in a subclass that changes the list has to
    // rewrite the parameter as well.
    std::vector<int> channelIds;
    TrelvoWorldResults results;
};

// Posts an image and reads the reply as a POI search does. Its own getAPICall replaces the
// inherited one, so the fallback path with a channel id does not apply here.
class TrelvoWorldRequestPOIsVisualSearch : public TrelvoWorldRequestPOIsSearch {
public:
    TrelvoWorldRequestPOIsVisualSearch();
    ~TrelvoWorldRequestPOIsVisualSearch() override;
    std::string getAPICall() override;
    // Takes the JPEG buffer (an earlier one is freed) and forgets the image path.
    void setImage(ByteBuffer* jpeg);
    // Leaves a stored buffer in place, whereas setImage clears the path. To have both, call
    // setImage first.
    void setImagePath(const std::string& path) { imagePath = path; }
    const ByteBuffer* getImage() const override { return image; }
    // Null stands for no path. Otherwise the pointer is valid until the path changes or the
    // request is destroyed.
    const char* getImagePath() const override { return imagePath.empty() ? nullptr : imagePath.c_str(); }

private:
    // Owned by the request. Replace it through setImage, which frees the earlier buffer.
    ByteBuffer* image;
    std::string imagePath;
};

// Reports an event on a POI path and reads back a results document, which can bring new content.
class TrelvoWorldRequestPOIsEvent : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestPOIsEvent();
    std::string getAPICall() override;
    int handleResponse(const char* data, std::size_t length) override;
    // The text is appended to "/pois/event/", so it needs no leading slash: "12/34" gives
    // "/pois/event/12/34".
    void setEventPath(const std::string& path) { eventPath = path; }
    const std::string& getEventPath() const { return eventPath; }
    void setEventType(int type);
    int getEventType() const { return eventType; }
    TrelvoWorldResults& getResult() { return results; }

private:
    std::string eventPath;
    int eventType;
    TrelvoWorldResults results;
};

// Creates an account. Text fields travel as parameters, while the image bytes stay apart in
// imageData for the sender to fetch.
class TrelvoWorldRequestAccountsCreate : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestAccountsCreate();
    std::string getAPICall() override { return "/accounts/create"; }
    int handleResponse(const char* data, std::size_t length) override;
    void setUsername(const std::string& v) { setParameter("username", v); }
    void setPassword(const std::string& v) { setParameter("password", v); }
    void setMail(const std::string& v) { setParameter("mail", v); }
    // Both answers are sent as text, unlike setAuthentificationOnly below, where false removes the
    // parameter.
    void setNewsletter(bool v) { setParameter("newsletter", v ? "true" : "false"); }
    void setImageData(const unsigned char* data, int length);
    // Null when there is no image. Otherwise the pointer lasts until the next setImageData call.
    const unsigned char* getImageData() const { return imageData.empty() ? nullptr : imageData.data(); }
    int getImageDataLength() const { return static_cast<int>(imageData.size()); }
    const std::string& getResult() const { return result; }

private:
    std::vector<unsigned char> imageData;
    // The Id attribute of the created account, empty after a failed response.
    std::string result;
};

class TrelvoWorldRequestAccountsManageUserGet : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestAccountsManageUserGet();
    // The name is part of the path, so it has to be set before the URI is built.
    std::string getAPICall() override { return "/accounts/manage/" + userName + "/"; }
    int handleResponse(const char* data, std::size_t length) override;
    void setUserName(const std::string& name) { userName = name; }
    void setExtended(bool v) { setParameter("extended", v ? "true" : "false"); }
    void setAuthentificationOnly(bool v) { setParameter("checkauthentication", v ? "true" : ""); }
    const TrelvoWorldUser& getResult() const { return result; }

private:
    std::string userName;
    TrelvoWorldUser result;
};

class TrelvoWorldRequestAccountsSubscriptions : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestAccountsSubscriptions();
    std::string getAPICall() override { return "/accounts/subscriptions/"; }
    int handleResponse(const char* data, std::size_t length) override;
    const TrelvoWorldChannelVector& getResult() const { return result; }

private:
    TrelvoWorldChannelVector result;
};

class TrelvoWorldRequestChannelsSubscribe : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestChannelsSubscribe();
    std::string getAPICall() override { return "/channels/subscribe/" + requestNumber(channelID); }
    // The body is not examined: reaching this call already counts as success.
    int handleResponse(const char*, std::size_t) override { return 200; }
    void setChannelID(int id) { channelID = id; }
    void setAction(int action);
    int getAction() const { return action; }

private:
    int channelID;
    int action;
};

class TrelvoWorldRequestChannelsRatingsCreate : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestChannelsRatingsCreate();
    std::string getAPICall() override { return "/channels/ratings/" + requestNumber(channelID) + "/create"; }
    // The length alone decides: an empty or one-byte body gives 200, and two bytes or more give
    // 400.
    int handleResponse(const char*, std::size_t length) override { return length < 2 ? 200 : 400; }
    void setChannelID(int id) { channelID = id; }
    void setRating(int rating);
    int getRating() const { return rating; }

private:
    int channelID;
    // The value as passed to setRating; the clamped one is in the "value" parameter.
    int rating;
};

class TrelvoWorldRequestChannelsRatingsGet : public TrelvoWorldRequest {
public:
    TrelvoWorldRequestChannelsRatingsGet();
    std::string getAPICall() override { return "/channels/ratings/" + requestNumber(channelID); }
    int handleResponse(const char* data, std::size_t length) override;
    void setChannelID(int id) { channelID = id; }
    void setLimit(int limit) { setParameter("m", requestNumber(limit)); }
    void setPage(int page) { setParameter("page", requestNumber(page)); }
    const TrelvoWorldChannelRating& getResult() const { return result; }

private:
    int channelID;
    TrelvoWorldChannelRating result;
};

}  // namespace world
}  // namespace trelvo

#endif
