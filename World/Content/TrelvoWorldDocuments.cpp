/*
 * Turns response bodies from the content service into channels, accounts, ratings and POI results.
 * Raw bytes pass through parseContentDocument first; the readers then work on the parsed document
 * with XPath texts made of a base path and a relative part. The readers fill objects in place and
 * leave fields alone when their element is absent, so defaults survive and callers should pass
 * fresh or cleared objects. Returned statuses are 200, or 900 when the document cannot be used.
 */
#include "World/Content/TrelvoWorldDocuments.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Common/Xml/XmlWellFormed.h"

#include <set>
#include <sstream>

namespace trelvo {
namespace world {

namespace {

std::string indexed(const std::string& path, int i)
{
    std::ostringstream os;
    os << path << "[" << i << "]";
    return os.str();
}

// Just the exact text "true" counts; "1" or "TRUE" gives false.
bool flag(xml::IXml& xml, const std::string& base, const char* path) { return xml.getString(base, path) == "true"; }

// Writes the text into the field when the element is there.
void text(xml::IXml& xml, const std::string& base, const char* path, std::string& field)
{
    // The count check tells an absent element from an empty one, so an absent one keeps the
    // default already in the field.
    if (xml.getNodeCount(base + path) != 0)
        field = xml.getString(base, path);
}

void readSceneOptions(xml::IXml& xml, stlcompat::Vector<DORVSceneOption>& options)
{
    // The position in this table becomes the EDORVSO value through the cast below, so the order
    // has to follow that enum, and the loop bound of 10 has to follow the table's length.
    // "FullScreen" is lowered to "fullscreen", found at position 3 and stored as value 3.
    static const char* const keys[] = {"cameraindex",     "cameraresolution",       "environmentmap",
                                       "fullscreen",      "renderfps",              "shadermaterials",
                                       "uselegacyvisualization", "paddingtoannotations", "camera",
                                       "cameraparameters"};
    options.clear();
    std::set<std::string> seen;
    int n = xml.getNodeCount("/Results/SceneOptions/SceneOption");
    for (int i = 1; i <= n; ++i) {
        std::string element = indexed("/Results/SceneOptions/SceneOption", i);
        // Keys are compared in lower case, so entries in the table have to be lower case too.
        std::string key = common::toLower(xml.getAttribute(element.c_str(), "key"));
        if (key.empty()) {
            logErrorText("Scene option without \"key\" attribute found, ignoring");
            continue;
        }
        int index = -1;
        for (int k = 0; k < 10; ++k) {
            if (key == keys[k])
                index = k;
        }
        if (index < 0) {
            logErrorText("Unknown scene option \"%s\", ignoring", key.c_str());
            continue;
        }
        std::string value = xml.getString(element, "/text()");
        common::trimCharacters(value, " \n\r\t\v");
        // A repeated key is logged but still appended, so the options can hold several entries for
        // one key in document order. "cameraparameters" may repeat without a message.
        if (seen.count(key) && key != "cameraparameters")
            logErrorText("Duplicate scene option '%s'", key.c_str());
        seen.insert(key);
        options.push_back(DORVSceneOption(static_cast<EDORVSO>(index), stlcompat::String(value)));
    }
}

}  // namespace

// Returns null for missing, empty, oversized or malformed input, so callers need a single check
// before reading. The caller owns the document.
std::unique_ptr<xml::IXml> parseContentDocument(const char* data, std::size_t length)
{
    // The parser takes its length as an int, so anything above 2147483647 is refused before the
    // cast.
    if (!data || length == 0 || length > static_cast<std::size_t>(0x7fffffff))
        return nullptr;
    // An empty description means that no syntax error was found; the text is checked before the
    // parser sees it.
    if (!xml::describeXmlSyntaxError(data, length).empty())
        return nullptr;
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    if (!xml || !xml->loadFromMemory(data, static_cast<int>(length), true))
        return nullptr;
    return xml;
}

// The POIs are owned here and deleted before the list is emptied, so pointers to them held
// elsewhere become invalid. usesDORV is not reset, but readResultsDocument sets it in both of its
// branches.
void TrelvoWorldResults::clear()
{
    for (TrelvoWorldPOI* poi : pois)
        delete poi;
    pois.clear();
    trackingDataURL.clear();
    sceneScript.clear();
    resources.clear();
    callbackURL.clear();
    channelID = 0;
    sceneOptions.clear();
}

// Does not clear the results, and POIs are appended, so the caller has to clear them first to
// avoid mixing two responses. When parsing fails, the results are left untouched.
int readResultsDocument(const char* data, std::size_t length, TrelvoWorldResults& results)
{
    std::unique_ptr<xml::IXml> xml = parseContentDocument(data, length);
    if (!xml)
        return 900;
    return readResultsDocument(*xml, results);
}

int readResultsDocument(xml::IXml& xml, TrelvoWorldResults& results)
{
    if (xml.getNodeCount("/Results") != 1)
        return 900;
    results.trackingDataURL = xml.getString("/Results/Trackingdata", "/@Url");
    // The Trackingdata element has priority; the attribute on the root is used when the element
    // gives no URL.
    if (results.trackingDataURL.empty())
        results.trackingDataURL = xml.getString("/Results/@Trackingurl");
    results.callbackURL = xml.getString("/Results/@Callbackurl");
    int level = xml.getInt("/Results/Apilevel/text()");
    // Levels 1 to 6 take the Poi branch below; anything else, such as 0 or 7, is read as a DORV
    // document with Object elements.
    if (level < 1 || level > 6) {
        results.usesDORV = true;
        std::string script = xml.getString("/Results/Dorv/text()");
        // Cuts the script at the first null character. Without one, find returns npos and substr
        // keeps the whole text.
        results.sceneScript = script.substr(0, script.find('\0'));
        results.resources = xml.getString("/Results/Resources/text()");
        int n = xml.getNodeCount("/Results/Object");
        for (int i = 1; i <= n; ++i)
            results.pois.push_back(new TrelvoWorldPOI(xml, indexed("/Results/Object", i), true));
    } else {
        results.usesDORV = false;
        int n = xml.getNodeCount("/Results/Poi");
        for (int i = 1; i <= n; ++i) {
            TrelvoWorldPOI* poi = new TrelvoWorldPOI(xml, indexed("/Results/Poi", i), false);
            // From here on the results own the POI, and clear deletes it.
            results.pois.push_back(poi);
            // In this format the script comes from a POI's customizations. Each match overwrites
            // the one before, so the last "dorv" entry in the document is used.
            for (const TrelvoWorldPOICustomization& c : poi->customizations) {
                if (c.type == "dorv")
                    results.sceneScript = c.value;
            }
        }
    }
    readSceneOptions(xml, results.sceneOptions);
    return 200;
}

// Fills a channel from the element at base. Flags are switched on but never off here, and unknown
// texts for state, visibility or permission leave the field as it was, so the object should be
// newly constructed.
void readChannel(xml::IXml& xml, const std::string& base, TrelvoWorldChannel& c)
{
    if (xml.getNodeCount(base + "/@Id") != 0)
        c.channelID = xml.getInt(base, "/@Id");
    if (flag(xml, base, "/@Sponsored"))
        c.isSponsored = true;
    if (flag(xml, base, "/@External"))
        c.isExternal = true;
    if (flag(xml, base, "/@Subscribed"))
        c.alreadySubscribed = true;
    text(xml, base, "/Name/text()", c.name);
    text(xml, base, "/Description/text()", c.description);
    text(xml, base, "/Callback/text()", c.callback);
    text(xml, base, "/Homepage/text()", c.homepageUrl);
    text(xml, base, "/Author/text()", c.authorUsername);
    text(xml, base, "/Author-image/text()", c.authorImageUrl);
    text(xml, base, "/Thumbnail/text()", c.thumbnailImageUrl);
    text(xml, base, "/Creation/text()", c.creation);
    text(xml, base, "/Modified/text()", c.modified);
    if (xml.getNodeCount(base + "/Ratings/@Value") != 0)
        c.rating = xml.getFloat(base, "/Ratings/@Value");
    if (xml.getNodeCount(base + "/Ratings/@Count") != 0)
        c.ratingsCount = xml.getInt(base, "/Ratings/@Count");
    if (xml.getNodeCount(base + "/Comments/@Count") != 0)
        c.commentsCount = xml.getInt(base, "/Comments/@Count");
    if (xml.getNodeCount(base + "/Subscribers/@Count") != 0)
        c.subscribersCount = xml.getInt(base, "/Subscribers/@Count");
    if (flag(xml, base, "/Lla/text()"))
        c.lla = true;
    if (flag(xml, base, "/Visualsearch/text()"))
        c.visualSearch = true;
    if (flag(xml, base, "/Glue/text()"))
        c.glue = true;
    if (flag(xml, base, "/Barcode/text()"))
        c.barQRCode = true;
    // Barcode and Qrcode share one flag, so either element is enough to set it.
    if (flag(xml, base, "/Qrcode/text()"))
        c.barQRCode = true;
    std::string state = xml.getString(base, "/State/text()");
    static const char* const states[] = {"new", "pending", "active", "archived"};
    // The index is the stored state, in the same order as the names in setState of the channel
    // search: "pending" is stored as 1.
    for (int i = 0; i < 4; ++i) {
        if (state == states[i])
            c.state = i;
    }
    std::string callback = xml.getString(base, "/Callback/text()");
    if (!callback.empty())
        c.callback = callback;
    // Stored as 0 for public and 1 for private; any other text keeps the default.
    std::string visibility = xml.getString(base, "/Visibility/text()");
    if (visibility == "public")
        c.visibility = 0;
    else if (visibility == "private")
        c.visibility = 1;
    // The numbers rise with the circle that may write: owner 0, friends 1, all 2.
    std::string permission = xml.getString(base, "/Writepermission/text()");
    if (permission == "owner")
        c.writePermission = 0;
    else if (permission == "friends")
        c.writePermission = 1;
    else if (permission == "all")
        c.writePermission = 2;
    if (flag(xml, base, "/Allowads/text()"))
        c.allowAds = true;
    if (flag(xml, base, "/Advertisment/text()"))
        c.advertisment = true;
    if (flag(xml, base, "/Usecdn/text()"))
        c.useCDN = true;
}

// Fills an account from the element at base, including its nested channels. Channels are appended
// to the user's list, so reading twice into the same object would hold them twice.
void readAccount(xml::IXml& xml, const std::string& base, TrelvoWorldUser& u)
{
    text(xml, base, "/@Id", u.uid);
    text(xml, base, "/Creation/text()", u.creationTime);
    text(xml, base, "/Mail/text()", u.mail);
    text(xml, base, "/State/text()", u.state);
    text(xml, base, "/Author-image/text()", u.authorImageURL);
    text(xml, base, "/Gender/text()", u.gender);
    text(xml, base, "/Birthday/text()", u.birthday);
    text(xml, base, "/Address/text()", u.address);
    text(xml, base, "/City/text()", u.city);
    text(xml, base, "/Country/text()", u.country);
    text(xml, base, "/Federalstate/text()", u.federalState);
    text(xml, base, "/Phone/text()", u.phone);
    if (xml.getNodeCount(base + "/Ratings/@Count") != 0)
        u.ratings = xml.getInt(base, "/Ratings/@Count");
    if (xml.getNodeCount(base + "/Comments/@Count") != 0)
        u.comments = xml.getInt(base, "/Comments/@Count");
    text(xml, base, "/Apikey/text()", u.apikey);
    int n = xml.getNodeCount(base + "/Channels/Channel");
    for (int i = 1; i <= n; ++i) {
        // A new channel for each element, because readChannel would otherwise leave flags and
        // texts of the previous one in place.
        TrelvoWorldChannel channel;
        // The nested base is built from the account's own path: with "/Account", the second
        // channel is read from "/Account/Channels/Channel[2]".
        readChannel(xml, indexed(base + "/Channels/Channel", i), channel);
        u.channels.push_back(channel);
    }
}

// Numbers are read when their node exists, so a rating without a Value element keeps its initial
// number instead of whatever the parser gives for missing text.
void readRating(xml::IXml& xml, const std::string& base, TrelvoWorldRating& r)
{
    if (xml.getNodeCount(base + "/@R_id") != 0)
        r.r_id = xml.getInt(base, "/@R_id");
    text(xml, base, "/Author/text()", r.author);
    text(xml, base, "/Date/text()", r.rating_date);
    if (xml.getNodeCount(base + "/Value/text()") != 0)
        r.rating = xml.getInt(base, "/Value/text()");
    text(xml, base, "/Comment/text()", r.comment);
}

}  // namespace world
}  // namespace trelvo
