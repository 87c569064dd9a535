#ifndef TRELVO_WORLD_CONTENT_TRELVOWORLDDOCUMENTS_H
#define TRELVO_WORLD_CONTENT_TRELVOWORLDDOCUMENTS_H

// The XML documents of the content service: results (objects, scene script,
// tracking data, scene options), channels, accounts and ratings. Documents
// are read case-insensitively; texts keep their case.

#include "World/Content/TrelvoWorldPOI.h"
#include "Common/Xml/Xml.h"

#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {

namespace common {
typedef trelvo::EDORVSO EDORV_SCENE_OPTION;
}

namespace world {

// A new case-insensitive document of a well-formed body; null otherwise.
std::unique_ptr<xml::IXml> parseContentDocument(const char* data, std::size_t length);

struct TrelvoWorldResults {
    TrelvoWorldResults() = default;
    TrelvoWorldResults(const TrelvoWorldResults&) = delete;
    TrelvoWorldResults& operator=(const TrelvoWorldResults&) = delete;
    ~TrelvoWorldResults() { clear(); }

    // Releases the objects and empties the record (usesDORV stays).
    void clear();

    std::vector<TrelvoWorldPOI*> pois;
    std::string trackingDataURL;
    std::string sceneScript;
    std::string resources;
    std::string callbackURL;
    bool usesDORV = false;
    int channelID = 0;
    stlcompat::Vector<DORVSceneOption> sceneOptions;
};

struct TrelvoWorldChannel {
    int channelID = 0;
    bool isSponsored = false;
    bool alreadySubscribed = false;
    bool isExternal = false;
    std::string name;
    std::string description;
    std::string homepageUrl;
    std::string authorUsername;
    std::string authorImageUrl;
    std::string thumbnailImageUrl;
    std::string modified;
    std::string creation;
    int ratingsCount = 0;
    float rating = 0;
    int commentsCount = 0;
    int subscribersCount = 0;
    int poisNearby = 0;
    std::string callback;
    int state = 0;
    int visibility = 1;
    int writePermission = 0;
    bool lla = false;
    bool visualSearch = false;
    bool glue = false;
    bool barQRCode = false;
    bool allowAds = false;
    bool advertisment = false;
    std::string searchTerm;
    std::string cvsMatch;
    bool useCDN = false;
};
typedef std::vector<TrelvoWorldChannel> TrelvoWorldChannelVector;

struct TrelvoWorldUser {
    std::string uid;
    std::string mail;
    std::string creationTime;
    std::string state;
    std::string authorImageURL;
    std::string gender;
    std::string birthday;
    std::string address;
    std::string name;
    std::string city;
    std::string country;
    std::string federalState;
    std::string phone;
    int ratings = 0;
    int comments = 0;
    TrelvoWorldChannelVector channels;
    std::string apikey;
};

struct TrelvoWorldRating {
    int r_id = 0;
    std::string author;
    std::string rating_date;
    int rating = 0;
    std::string comment;
};
typedef std::vector<TrelvoWorldRating> TrelvoWorldChannelRating;

// 200, or 900 (record left empty) for a body that is not one Results document.
int readResultsDocument(const char* data, std::size_t length, TrelvoWorldResults& results);
int readResultsDocument(xml::IXml& xml, TrelvoWorldResults& results);
void readChannel(xml::IXml& xml, const std::string& basePath, TrelvoWorldChannel& channel);
void readAccount(xml::IXml& xml, const std::string& basePath, TrelvoWorldUser& user);
void readRating(xml::IXml& xml, const std::string& basePath, TrelvoWorldRating& rating);

}  // namespace world
}  // namespace trelvo

#endif
