/*
 * Checks how get3DPointsFrom3DmapInternal copies 3D points from a map archive into a caller's
 * float array. The helpers save a small feature map or SLAM map to a scratch file and return its
 * bytes, which the tests pack into a zip under chosen names. A call returns the number of points
 * written, three floats for each, and reports trouble through events: here id 2 comes with usable
 * results and id 3 with failures. drainEvents empties the queue, so a test drains it before a call
 * whose events it wants to see alone.
 */
#include "tests/Unity/UnityPluginFixture.h"

#include "Tracking/Features/FeatureMapFile.h"
#include "tests/Tracking/SLAM/SlamMapFileFixtures.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ZipMembers.h"
#include "Unity/Unity3DMapReader.h"

#include <fstream>
#include <sstream>

namespace trelvo {
namespace unitytest {

namespace {

std::string fileBytes(const std::string& path)
{
    // Binary mode keeps line-end bytes unchanged, and a string carries its length, so zero bytes
    // survive. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A feature map of n features at (i, 2i, -i), every 'levelOneEvery'-th of level 1.
std::string featureMapBytes(const testsupport::ScratchDir& dir, int n, int levelOneEvery)
{
    tracking::UniqueFeatureContainer<tracking::Feature3D> c(3, n);
    for (int i = 0; i < n; ++i) {
        tracking::Feature3D& f = c.add()->second;
        f.x = static_cast<float>(i);
        f.y = 2.0f * i;
        f.z = -1.0f * i;
        // A levelOneEvery of 0 leaves all features at level 0, and testing it first avoids a
        // division by zero.
        f.level = levelOneEvery > 0 && i % levelOneEvery == 0 ? 1 : 0;
    }
    const std::string file = dir.file("tmp.f3b");
    EXPECT_TRUE(tracking::saveFeatureMap3D(c, createSimpleFileWriter(Path::fromUTF8(file.c_str()))));
    return fileBytes(file);
}

std::string slamMapBytes(const testsupport::ScratchDir& dir)
{
    tracking::testsupport::MapWithTables m;
    tracking::testsupport::buildSampleMap(m);
    const std::string file = dir.file("tmp.slam");
    EXPECT_TRUE(m.save(file));
    return fileBytes(file);
}

}  // namespace

using MapReader = UnityPluginTest;

TEST_F(MapReader, FeatureMapsGiveTheirLevelZeroPointsUpToTheArraysRoom)
{
    testsupport::ScratchDir dir;
    const std::string zip = dir.file("map.zip");
    testsupport::writeZipMembers(zip, {{"config.xml", "<x/>"}, {"sub/map.f3b", featureMapBytes(dir, 2000, 0)}});
    // There is room for 600 points but the call is told 500, so the -7 left at point 500 shows
    // that nothing was written past the stated room.
    std::vector<float> points(3 * 600, -7.0f);
    EXPECT_EQ(get3DPointsFrom3DmapInternal(zip.c_str(), points.data(), 500), 500);
    EXPECT_EQ(points[3 * 499], 499.0f);
    EXPECT_EQ(points[3 * 499 + 1], 998.0f);
    EXPECT_EQ(points[3 * 499 + 2], -499.0f);
    EXPECT_EQ(points[3 * 500], -7.0f);
    EXPECT_TRUE(hasEvent(drainEvents(), 2,
                         "Array not large enough to take 2000 features, only 500 reserved. Not showing all features."));
    EXPECT_EQ(get3DPointsFrom3DmapInternal(zip.c_str(), points.data(), 0), 0);
    EXPECT_EQ(get3DPointsFrom3DmapInternal(zip.c_str(), nullptr, 10), 0);

    const std::string mixed = dir.file("mixed.zip");
    testsupport::writeZipMembers(mixed, {{"map.f3b", featureMapBytes(dir, 10, 2)}});
    // Discards the events of the calls above, so the empty check below concerns one call.
    drainEvents();
    // Features 0, 2, 4, 6 and 8 are at level 1, which leaves five, and the first one written is
    // feature 1.
    EXPECT_EQ(get3DPointsFrom3DmapInternal(mixed.c_str(), points.data(), 100), 5);
    EXPECT_EQ(points[0], 1.0f);
    EXPECT_TRUE(drainEvents().empty());
    const std::string levelOne = dir.file("levelone.zip");
    testsupport::writeZipMembers(levelOne, {{"map.f3b", featureMapBytes(dir, 4, 1)}});
    // A readable map without level 0 features gives 0 and no event, unlike an archive without a
    // map.
    EXPECT_EQ(get3DPointsFrom3DmapInternal(levelOne.c_str(), points.data(), 100), 0);
    EXPECT_TRUE(drainEvents().empty());
}

TEST_F(MapReader, ArchiveChoiceAndFailures)
{
    testsupport::ScratchDir dir;
    std::vector<float> points(3 * 100, 0.0f);
    const std::string notZip = dir.file("missing.zip");
    EXPECT_EQ(get3DPointsFrom3DmapInternal(notZip.c_str(), points.data(), 100), 0);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "Failed to open 3D map file " + notZip));

    const std::string xmlOnly = dir.file("xml.zip");
    testsupport::writeZipMembers(xmlOnly, {{"tracking.xml", "<x/>"}});
    EXPECT_EQ(get3DPointsFrom3DmapInternal(xmlOnly.c_str(), points.data(), 100), 0);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "Couldn't find any file with 3D features in archive " + xmlOnly));

    const std::string both = dir.file("both.zip");
    testsupport::writeZipMembers(both, {{"map.f3b", featureMapBytes(dir, 3, 0)}, {"map.slam", slamMapBytes(dir)}});
    drainEvents();
    // Two maps in one archive are a warning, not a failure: the three points of map.f3b still
    // arrive.
    EXPECT_EQ(get3DPointsFrom3DmapInternal(both.c_str(), points.data(), 100), 3);
    std::vector<Event> events = drainEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].id, 2);
    // A search from position 0 can match at the start only, so this checks how the text begins.
    EXPECT_EQ(events[0].value.rfind("Archive contains more than one file with 3D features, choosing ", 0), 0u);
    EXPECT_NE(events[0].value.find("map.f3b"), std::string::npos);
}

TEST_F(MapReader, SLAMMapsGiveTheirObservedLevelZeroPoints)
{
    testsupport::ScratchDir dir;
    const std::string zip = dir.file("slam.zip");
    testsupport::writeZipMembers(zip, {{"map.slam", slamMapBytes(dir)}});
    std::vector<float> points(3 * 10, 0.0f);
    // The sample's points 0 and 4 are seen at level 0.
    EXPECT_EQ(get3DPointsFrom3DmapInternal(zip.c_str(), points.data(), 10), 2);
    EXPECT_NEAR(points[0], -0.7f, 1e-6f);
    // The second point written is the sample's point 4, with x = 0.3 x 4 - 0.7 = 0.5.
    EXPECT_NEAR(points[3], 0.3f * 4 - 0.7f, 1e-6f);
    EXPECT_TRUE(drainEvents().empty());
    EXPECT_EQ(get3DPointsFrom3DmapInternal(zip.c_str(), points.data(), 1), 1);
    // The message counts 6 features although ample room gave 2 points, so its total includes
    // points that are not handed out.
    EXPECT_TRUE(hasEvent(drainEvents(), 2,
                         "Array not large enough to take 6 features, only 1 reserved. Not showing all features."));

    const std::string broken = dir.file("broken.zip");
    testsupport::writeZipMembers(broken, {{"map.slam", "garbage"}});
    EXPECT_EQ(get3DPointsFrom3DmapInternal(broken.c_str(), points.data(), 10), 0);
    std::vector<Event> events = drainEvents();
    bool logged = false;
    // Looks through all events, so the failure need not be the first one reported.
    for (const Event& e : events)
        logged = logged || e.value.rfind("Failed to deserialize SLAM file ", 0) == 0;
    EXPECT_TRUE(logged);
}

}  // namespace unitytest
}  // namespace trelvo
