// The content data source: finished requests, objects, progress, the
// tracking data of results documents and the scene assets.

#include "tests/World/POI/POITestSupport.h"
#include "tests/support/ScratchDir.h"

#include "World/Client/TrelvoWorldRequests.h"
#include "World/DataSource/NoviroDataSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace world;
using poitest::RecordingForward;

// Connects a data source without a client to a recording delegate, so that tests can compare the
// calls it makes as text lines. The destructor takes the delegate away again, which also removes
// the remaining content while the recorder still exists.
struct DataSourceFixture : ::testing::Test {
    DataSourceFixture() { source.setDelegate(&forward); }
    ~DataSourceFixture() override { source.setDelegate(nullptr); }

    // The tests never delete these objects; they hand them on through addObjects, which empties
    // the vector it is given.
    TrelvoWorldPOI* object(const std::string& id)
    {
        TrelvoWorldPOI* o = new TrelvoWorldPOI();
        o->id = id;
        return o;
    }
    // A results file applied as the interpreter loads one.
    void loadResults(const std::string& xml)
    {
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before the source opens the file.
        std::ofstream(scratch.file("index.xml")) << xml;
        // A failed ASSERT leaves only this helper; the calling test runs on and reports its own
        // failures as well.
        ASSERT_TRUE(source.loadPOIsFromFile(Path::fromUTF8(scratch.file("index.xml").c_str()),
                                            Path::fromUTF8(scratch.path.c_str())));
    }

    testsupport::ScratchDir scratch;
    // Declared before source and therefore destroyed after it, so the delegate outlives the object
    // that points to it.
    RecordingForward forward;
    NoviroDataSource source;
};

TEST(NoviroDataSourceNames, SceneFolderNamesKeepLettersAndAppendTheHash)
{
    // The directory is dropped and what is not an ASCII letter becomes an underscore, digits
    // included: "My Scene-2.ZIP" turns into "My_Scene___ZIP", with three underscores for "-2.".
    // The two bytes of the accented letter give two underscores. The hash follows without a
    // separator.
    const struct {
        const char* archive;
        const char* folder;
    } cases[] = {
        {"scenes/My Scene-2.ZIP", "DORV_My_Scene___ZIP10758136"},
        {"scenes/demo.zip", "DORV_demo_zip2302014"},
        // Bytes above 127 hash as negative values.
        {"\xc3\xa9.zip", "DORV____zip3483001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.folder, NoviroDataSource::sceneFolderName(Path::fromUTF8(c.archive))) << c.archive;
}

TEST_F(DataSourceFixture, FinishedRequestsGiveTheirEventsAndUsageLines)
{
    // 503 and 408 share one event. 401 raises none but still leaves a usage line, whereas 901
    // leaves neither.
    const struct {
        int status;
        int event;  // -1: none
    } cases[] = {{404, 0}, {500, 1}, {503, 2}, {408, 2}, {1006, 3}, {401, -1}, {901, -1}};
    for (const auto& c : cases) {
        forward.calls.clear();
        TrelvoWorldRequestPOIsSearch* request = new TrelvoWorldRequestPOIsSearch();
        request->addChannel(7);
        // Read before the request is handed over, so nothing below depends on the request still
        // existing.
        const std::string api = request->getAPICall();
        source.onTrelvoWorldRequestFinished(c.status, request);
        EXPECT_EQ(c.event < 0 ? 0 : 1, forward.count("event ")) << c.status;
        if (c.event >= 0) {
            EXPECT_TRUE(forward.has("event " + std::to_string(c.event))) << c.status;
        }
        // 901 (not sent) is never reported.
        EXPECT_EQ(c.status == 901 ? 0 : 1, forward.count("usage ")) << c.status;
        if (c.status != 901) {
            EXPECT_TRUE(forward.has("usage " + std::to_string(c.status) + " " + api + " 7")) << c.status;
        }
    }

    // A POI search answered with an empty document: no content, and the "/empty/" usage line.
    forward.calls.clear();
    TrelvoWorldRequestPOIsSearch* empty = new TrelvoWorldRequestPOIsSearch();
    empty->addChannel(7);
    const std::string api = empty->getAPICall();
    // The second argument is the length of the body: "<Results/>" has 10 characters.
    ASSERT_EQ(200, empty->handleResponse("<Results/>", 10));
    source.onTrelvoWorldRequestFinished(200, empty);
    // An empty answer raises the same event 0 as the 404 above, although its status is 200.
    EXPECT_TRUE(forward.has("event 0"));
    EXPECT_TRUE(forward.has("usage 200 " + api + " /empty/7"));
}

TEST_F(DataSourceFixture, WithoutClientASearchFinishesAtOnceUnreported)
{
    // The call reports success and records the channel even though no request can be sent. Channel
    // 0 is refused.
    EXPECT_TRUE(source.loadPOIsFromChannelID(12));
    EXPECT_EQ(12u, source.getCurrentChannelID());
    EXPECT_EQ(0, forward.count("usage "));
    EXPECT_EQ(0, forward.count("event "));
    EXPECT_FALSE(source.loadPOIsFromChannelID(0));
}

TEST_F(DataSourceFixture, ObjectIdsDynamicDuplicateAndExternalForms)
{
    // One object without an ID and two with the same one: the first gets a generated ID, the
    // second "a" is rejected, and two objects remain.
    std::vector<TrelvoWorldPOI*> batch{object(""), object("a"), object("a")};
    source.addObjects(batch, true);
    EXPECT_TRUE(batch.empty());
    ASSERT_EQ(2u, source.getAllPOIsCount());
    EXPECT_EQ(1, forward.count("warning 261 Object does not have an ID set. Assigning a dynamic one: "));
    EXPECT_TRUE(forward.has("error 261 Duplicate object detected. Ignoring object: a"));
    // Three counted, the duplicate completed at once.
    EXPECT_EQ(3, source.getTotalLoads());
    EXPECT_EQ(2, source.getRemainingLoads());

    // The external form of the current channel.
    source.loadPOIsFromChannelID(12);
    std::vector<TrelvoWorldPOI*> more{object("extpoi-12-7")};
    source.addObjects(more, true);
    TrelvoWorldPOI* found = source.getPOIForID("7");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ("extpoi-12-7", found->id);
    EXPECT_EQ(found, source.getPOIForID("7", true));
    EXPECT_EQ(nullptr, source.getPOIForID("8"));
}

TEST_F(DataSourceFixture, ProgressWeighsItemsWhileNoBytesAreKnown)
{
    std::vector<TrelvoWorldPOI*> batch;
    for (int i = 0; i < 20; ++i)
        batch.push_back(object("o" + std::to_string(i)));
    // With 20 items and no byte count, the first completion gives 0.3 / 20 = 0.015. The nineteenth
    // gives 19 / 20 = 0.95, because above 90 % the weighting is dropped; with it the value would
    // be 0.285.
    source.addObjects(batch, false);
    source.onLoadingObjectComplete(LQE_POI, "o0", true);
    // 0.7 x bytes (none yet) + 0.3 x items.
    EXPECT_NEAR(0.3f * 1 / 20, forward.lastProgress, 1e-6);
    // Stops at o18 so that the final completion, which ends the activity, can be checked by
    // itself.
    for (int i = 1; i < 19; ++i)
        source.onLoadingObjectComplete(LQE_POI, "o" + std::to_string(i), true);
    // Above 90 % of the items and no byte count: the item fraction itself.
    EXPECT_NEAR(19.0f / 20, forward.lastProgress, 1e-6);
    source.onLoadingObjectComplete(LQE_POI, "o19", true);
    EXPECT_TRUE(forward.has("activity 0 0 0"));
    // Finishing the items does not announce a ready scene for this batch, which was added with
    // false.
    EXPECT_EQ(0, forward.count("sceneReady"));
}

TEST_F(DataSourceFixture, TrackingDataOfResultsDocuments)
{
    // A keyword is handed over as text, no download.
    loadResults("<Results><Trackingdata Url='LLA'/></Results>");
    EXPECT_TRUE(forward.has("loadTrackingConfiguration text:LLA"));
    EXPECT_TRUE(source.getPendingTrackingConfiguration().empty());

    // Legacy documents without tracking data: "GPS" for a POI search...
    TrelvoWorldChannel channel;
    // The channel and its search are set up before the documents load, since the default tracking
    // depends on both.
    channel.channelID = 12;
    source.setChannel(channel);
    source.loadPOIsFromChannelID(12);
    forward.calls.clear();
    loadResults("<Results><Apilevel>3</Apilevel><Poi Id='p'/></Results>");
    EXPECT_TRUE(forward.has("loadTrackingConfiguration text:GPS"));

    // ... "LLA" in a channel with the LLA flag ...
    channel.lla = true;
    source.setChannel(channel);
    // Emptied before each load so that a call recorded for an earlier document cannot satisfy the
    // check.
    forward.calls.clear();
    loadResults("<Results><Apilevel>3</Apilevel><Poi Id='q'/></Results>");
    EXPECT_TRUE(forward.has("loadTrackingConfiguration text:LLA"));

    // ... and nothing from a visual search.
    channel.lla = false;
    source.setChannel(channel);
    forward.calls.clear();
    // Goes through a finished request rather than a file, because the kind of search is what
    // decides here. The document has the same form as the one that led to "GPS" above.
    TrelvoWorldRequestPOIsVisualSearch* search = new TrelvoWorldRequestPOIsVisualSearch();
    const std::string body = "<Results><Apilevel>3</Apilevel><Poi Id='r'/></Results>";
    ASSERT_EQ(200, search->handleResponse(body.data(), body.size()));
    source.onTrelvoWorldRequestFinished(200, search);
    EXPECT_EQ(0, forward.count("loadTrackingConfiguration"));
}

TEST_F(DataSourceFixture, CameraParameterOptions)
{
    // A known type name before the comma is cut off and sets the type, and white space around the
    // rest is trimmed, tabs and line ends included. An unknown prefix stays part of the source,
    // and the type is then 255, the value of ECT_ALL.
    const struct {
        const char* value;
        int type;
        const char* source;
        bool xml;
    } cases[] = {
        {"ECT_TRACKING, cam.xml", 1, "cam.xml", false},
        {"ECT_RENDERING_MONO,\t cam.xml \n", 2, "cam.xml", false},
        {"nonsense,cam.xml", 255, "nonsense,cam.xml", false},
        {"cam.xml", 255, "cam.xml", false},
    };
    for (const auto& c : cases) {
        source.loadCameraParametersOption(c.value);
        // Ends the test on an empty list, since back() on an empty container is undefined.
        ASSERT_FALSE(source.getCameraCalibrations().empty()) << c.value;
        const auto& entry = source.getCameraCalibrations().back();
        EXPECT_EQ(c.type, entry.cameraType) << c.value;
        EXPECT_EQ(c.source, entry.source) << c.value;
        EXPECT_EQ(c.xml, entry.isXMLString) << c.value;
        // The key: the source, "?:!" and one decimal number.
        const std::string prefix = std::string(c.source) + "?:!";
        // A position of 0 means that the key starts with the prefix; being found further in would
        // not do.
        ASSERT_EQ(0u, entry.key.find(prefix)) << entry.key;
        const std::string number = entry.key.substr(prefix.size());
        EXPECT_FALSE(number.empty());
        EXPECT_EQ(std::string::npos, number.find_first_not_of("0123456789")) << entry.key;
    }
    // XML text (any case of "<camera") is applied at once, the entry gone.
    const std::size_t before = source.getCameraCalibrations().size();
    source.loadCameraParametersOption("ECT_ALL, <CAMERA><x/></CAMERA>");
    EXPECT_TRUE(forward.has("calibrationString 255 <CAMERA><x/></CAMERA>"));
    EXPECT_EQ(before, source.getCameraCalibrations().size());
}

TEST_F(DataSourceFixture, DownloadFailuresAndUnknownKeys)
{
    // The completion is reported by hand, so the outcome does not wait for a real transfer. A
    // failed environment map is passed over without an error, while failed shader materials give
    // an error and a callback with 0.
    source.triggerLoadingEnvMapfromURL("http://127.0.0.1:1/env");
    source.onFilesDownloaded("http://127.0.0.1:1/env", false, 42);
    EXPECT_EQ(0, forward.count("error "));
    // The callback name given here comes back in the failure notice, so a script waiting for the
    // materials hears of the failure.
    source.triggerLoadingShaderMaterialsfromURL("http://127.0.0.1:1/s.xml", "cb7");
    source.onFilesDownloaded("http://127.0.0.1:1/s.xml", false, 500);
    EXPECT_TRUE(forward.has("error 257 Downloading asset failed (500) for DORV object: http://127.0.0.1:1/s.xml"));
    EXPECT_TRUE(forward.has("shaderCallback cb7 0"));

    // A key that names nothing still completes one item.
    std::vector<TrelvoWorldPOI*> batch{object("x"), object("y")};
    source.addObjects(batch, true);
    // Taken after both objects were added, so the difference below comes from the unknown key
    // alone.
    const int remaining = source.getRemainingLoads();
    source.onFilesDownloaded("nobody", true, 200);
    EXPECT_EQ(remaining - 1, source.getRemainingLoads());

    // A tracking configuration keyword starts no download.
    const std::size_t transfers = source.getCachingManager()->activeTransfers();
    source.triggerLoadingTrackingConfigurationFromURL("GPS");
    EXPECT_TRUE(forward.has("loadTrackingConfiguration text:GPS"));
    EXPECT_EQ(transfers, source.getCachingManager()->activeTransfers());
}

TEST_F(DataSourceFixture, NullDelegateRemovesAllContent)
{
    std::vector<TrelvoWorldPOI*> batch{object("x")};
    source.addObjects(batch, true);
    // The fixture's destructor passes null once more, so a repeated null has to be accepted.
    source.setDelegate(nullptr);
    EXPECT_EQ(0u, source.getAllPOIsCount());
}

}  // namespace
}  // namespace trelvo
