/*
 * Checks how XML bodies become result, channel, account and rating structures. Whole result
 * documents go through one call that returns 200 or 900, while the element readers work on an
 * already parsed document plus a path to the element. Most inputs mix accepted and rejected
 * spellings in one document, so each expected value shows which form was taken.
 */
#include "World/Content/TrelvoWorldDocuments.h"

#include <gtest/gtest.h>

#include <string>

using namespace trelvo;
using namespace trelvo::world;

namespace {

// Passes the length explicitly and returns the status. Tests give it a new results object for each
// document, so nothing carries over from an earlier read.
int read(const std::string& text, TrelvoWorldResults& r) { return readResultsDocument(text.data(), text.size(), r); }

}  // namespace

TEST(TrelvoWorldDocuments, ResultsFormsChosenByApiLevel)
{
    // No level, 0, 7 and 19 select the newer form; 1 and 6 select the older one. The tag is
    // spelled in three ways because its case must not matter: a missed <apilevel>1 would look like
    // no level and select the newer form.
    struct Case {
        const char* level;
        bool dorv;
    } cases[] = {{"", true}, {"<Apilevel>0</Apilevel>", true}, {"<ApiLevel>6</ApiLevel>", false},
                 {"<apilevel>1</apilevel>", false}, {"<Apilevel>7</Apilevel>", true}, {"<Apilevel>19</Apilevel>", true}};
    for (const Case& c : cases) {
        TrelvoWorldResults r;
        // One body holds both forms, so the level alone decides what is read. The newer form takes
        // the Object elements, Dorv and Resources; the older one takes the Poi elements and finds
        // its script in their customizations.
        std::string text = std::string("<RESULTS>") + c.level +
                           "<Dorv>script()</Dorv><Resources>res</Resources><Object Id='a'/><Object Id='b'/>"
                           "<Poi Id='p'><Customizations><Customization><Type>dorv</Type><Value>first</Value>"
                           "</Customization><Customization><Type>DORV</Type><Value>upper</Value></Customization>"
                           "</Customizations></Poi><Poi Id='q'><Customizations><Customization><Type>dorv</Type>"
                           "<Value>last</Value></Customization></Customizations></Poi></RESULTS>";
        ASSERT_EQ(200, read(text, r)) << c.level;
        EXPECT_EQ(c.dorv, r.usesDORV) << c.level;
        if (c.dorv) {
            ASSERT_EQ(2u, r.pois.size());
            EXPECT_EQ("a", r.pois[0]->id);
            EXPECT_EQ("script()", r.sceneScript);
            EXPECT_EQ("res", r.resources);
        } else {
            ASSERT_EQ(2u, r.pois.size());
            EXPECT_EQ("p", r.pois[0]->id);
            // Several customizations offer a script, spread over both Poi elements; the last one
            // in the document wins.
            EXPECT_EQ("last", r.sceneScript);
            // The Resources element is present in the body but must be ignored in the older form.
            EXPECT_EQ("", r.resources);
        }
    }
}

TEST(TrelvoWorldDocuments, NotAResultsDocumentIs900AndEmpty)
{
    // In order: no data, plain text, mismatched tags, a different root, and Results below the root
    // instead of being the root.
    const char* bodies[] = {"", "not xml", "<Results><Object></Results>", "<Channel/>", "<Other><Results/></Other>"};
    for (const char* body : bodies) {
        TrelvoWorldResults r;
        EXPECT_EQ(900, read(body, r)) << body;
        EXPECT_TRUE(r.pois.empty());
    }
}

TEST(TrelvoWorldDocuments, TrackingURLAndCallback)
{
    TrelvoWorldResults r;
    // An empty Url in the child element must not wipe out the attribute's address. When the child
    // has a value, as in the second document, it takes precedence.
    ASSERT_EQ(200, read("<Results Trackingurl='http://t/a.xml' Callbackurl='cb'><Trackingdata Url=''/></Results>", r));
    EXPECT_EQ("http://t/a.xml", r.trackingDataURL);
    EXPECT_EQ("cb", r.callbackURL);
    TrelvoWorldResults s;
    ASSERT_EQ(200, read("<Results Trackingurl='x'><Trackingdata Url='http://t/b.xml'/></Results>", s));
    EXPECT_EQ("http://t/b.xml", s.trackingDataURL);
}

TEST(TrelvoWorldDocuments, SceneOptionsKeepOrderSkipUnknownAndAllowRepeatedCameraParameters)
{
    TrelvoWorldResults r;
    // Eight options go in and six come out: the one without a key and the unknown "bogus" are
    // dropped. Key case is ignored, the text is trimmed (" true " becomes "true"), and repeated
    // keys each keep their own entry, so "c" lands at index 4.
    ASSERT_EQ(200, read("<Results><SceneOptions>"
                        "<SceneOption key='FullScreen'> true </SceneOption>"
                        "<SceneOption key='fullscreen'>false</SceneOption>"
                        "<SceneOption>nokey</SceneOption>"
                        "<SceneOption key='bogus'>x</SceneOption>"
                        "<SceneOption key='cameraparameters'>a</SceneOption>"
                        "<SceneOption key='CameraParameters'>b</SceneOption>"
                        "<SceneOption key='cameraparameters'>c</SceneOption>"
                        "<SceneOption key='renderfps'>30</SceneOption>"
                        "</SceneOptions></Results>",
                        r));
    ASSERT_EQ(6u, r.sceneOptions.size());
    EXPECT_EQ(EDORVSO_FULLSCREEN, r.sceneOptions[0].key);
    EXPECT_EQ("true", std::string(r.sceneOptions[0].value));
    EXPECT_EQ(EDORVSO_FULLSCREEN, r.sceneOptions[1].key);
    EXPECT_EQ(EDORVSO_CAMERA_PARAMETERS, r.sceneOptions[4].key);
    EXPECT_EQ("c", std::string(r.sceneOptions[4].value));
    EXPECT_EQ(EDORVSO_RENDER_FPS, r.sceneOptions[5].key);
}

TEST(TrelvoWorldDocuments, ChannelElementFields)
{
    // This small document just gives x its type; the real text is parsed into it below.
    auto x = parseContentDocument("<r/>", 4);
    // Values differ in how strictly they are matched. "yes" does not count as subscribed, and
    // "Active" yields state 0 where "active" yields 2.
    std::string text = "<Results Total='12'><Channel Id='5' Sponsored='true' Subscribed='yes'>"
                       "<Name>N</Name><State>Active</State><Barcode>false</Barcode><Qrcode>true</Qrcode>"
                       "<Creation>c</Creation><Modified>m</Modified><Ratings Value='3.5' Count='4'/>"
                       "<Visibility>public</Visibility><Writepermission>all</Writepermission>"
                       "<Callback>cb</Callback></Channel>"
                       "<Channel Id='6'><State>active</State><Visibility>secret</Visibility></Channel></Results>";
    x = parseContentDocument(text.data(), text.size());
    ASSERT_TRUE(x);
    TrelvoWorldChannel a, b;
    // Path indexes count from one, so Channel[1] is the first channel.
    readChannel(*x, "/Results/Channel[1]", a);
    readChannel(*x, "/Results/Channel[2]", b);
    EXPECT_EQ(5, a.channelID);
    EXPECT_TRUE(a.isSponsored);
    EXPECT_FALSE(a.alreadySubscribed);
    EXPECT_EQ(0, a.state);
    // Either code element is enough: Barcode is false here but Qrcode is true. The second channel
    // has neither and reads false.
    EXPECT_TRUE(a.barQRCode);
    EXPECT_EQ("c", a.creation);
    EXPECT_EQ("m", a.modified);
    EXPECT_FLOAT_EQ(3.5f, a.rating);
    EXPECT_EQ(4, a.ratingsCount);
    EXPECT_EQ(0, a.visibility);
    EXPECT_EQ(2, a.writePermission);
    EXPECT_EQ("cb", a.callback);
    EXPECT_EQ(2, b.state);
    EXPECT_EQ(1, b.visibility);
    EXPECT_FALSE(b.barQRCode);
}

TEST(TrelvoWorldDocuments, AccountAndRatings)
{
    // The rating count comes from an attribute, the mail and key from child elements, and the
    // nested channels keep document order.
    std::string text = "<Account Id='u1'><Mail>m@x</Mail><Ratings Count='2'/><Channels><Channel Id='1'/>"
                       "<Channel Id='2'/></Channels><Apikey>k</Apikey></Account>";
    auto x = parseContentDocument(text.data(), text.size());
    ASSERT_TRUE(x);
    TrelvoWorldUser u;
    readAccount(*x, "/Account", u);
    EXPECT_EQ("u1", u.uid);
    EXPECT_EQ("m@x", u.mail);
    EXPECT_EQ(2, u.ratings);
    ASSERT_EQ(2u, u.channels.size());
    EXPECT_EQ(2, u.channels[1].channelID);
    EXPECT_EQ("k", u.apikey);
    text = "<Ratings><Rating R_id='9'><Author>a</Author><Value>4</Value><Comment>ok</Comment></Rating></Ratings>";
    // The string behind the first document has just been overwritten, so x is replaced before it
    // is read again.
    x = parseContentDocument(text.data(), text.size());
    TrelvoWorldRating rating;
    // The rating's number comes from the R_id attribute; its value and comment are child elements.
    readRating(*x, "/Ratings/Rating[1]", rating);
    EXPECT_EQ(9, rating.r_id);
    EXPECT_EQ(4, rating.rating);
    EXPECT_EQ("ok", rating.comment);
}
