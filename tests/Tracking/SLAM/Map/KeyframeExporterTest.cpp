/*
 * Exports small synthetic maps to a scratch folder and reads the results back from disk, so the
 * checks are on real files and not on the exporter's state. addKeyframes fills the map with frames
 * and pictures, the exporter writes an OBJ, an MTL and one PNG per keyframe beside the given path,
 * and linesOf with the two prefix helpers turns the text files into lists that can be compared.
 * The later tests change the exporter's options, block its output files, or take a frame out of
 * the map before exporting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "Common/Images/ImageIO.h"
#include "Tracking/SLAM/Map/KeyframeExporter.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"
#include "tests/support/ScratchDir.h"

namespace trelvo {
namespace tracking {
namespace {

// A file that cannot be opened gives an empty list and no error, so callers check the size or the
// contents before they index into it. getline drops the newline: a blank line comes back as "",
// and a newline at the very end adds no extra entry.
std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A line shorter than the prefix counts as no match. The prefixes used here end in a space on
// purpose: "v " counts corner lines only, while "v" would also count the "vt " and "vn " lines.
int countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Keeps the order of the file, so comparing the result with a full list checks the number, the
// text and the sequence of the lines at once.
std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

// Keyframes k at the camera positions (k, 0, 0) looking along -z.
void addKeyframes(SLAMRawMap& map, int count)
{
    for (int k = 0; k < count; ++k) {
        // The pose maps world to camera, so its translation is minus the camera position: -1 for k
        // = 1 puts that camera at x = +1.
        const Eigen::Matrix4f pose = testsupport::poseAt(-1.0f * k, 0.0f, 0.0f);
        // Declared outside the block because the index is needed after the write lock is released;
        // the picture is added without that lock.
        int frame;
        {
            auto lock = map.lockForWriting();
            // k is also the frame's last argument here, and the expected file names carry the same
            // number: keyframe 1 ends up in "kf_KF_1.000000.png".
            frame = lock.graph().addFrameWithPose(pose.data(), testsupport::testCamera(), k);
        }
        // The grey argument steps by 30 for each keyframe (0, 30, 60). The cast wraps from the
        // tenth keyframe on: 9 * 30 = 270 becomes 14.
        graphics::Image picture = testsupport::greyPicture(320, 240, static_cast<unsigned char>(k * 30));
        picture.setOriginIsUpperLeft(true);
        // Pictures are attached by frame identifier, not by the graph index that addFrameWithPose
        // returned.
        map.addKeyframeImage(map.graph().getFrameID(frame), picture);
    }
}

// With no keyframes there must be no header-only OBJ or MTL left behind either, so the whole
// folder is checked.
TEST(KeyframeExporterTest, EmptyMapWritesNothing)
{
    trelvo::testsupport::ScratchDir dir;
    SLAMRawMap map;
    KeyframeExporter exporter(Path::fromUTF8(dir.file("scene.obj").c_str()));
    exporter.exportKeyframes(map);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(KeyframeExporterTest, OneKeyframeSceneAndPicture)
{
    trelvo::testsupport::ScratchDir dir;
    SLAMRawMap map;
    addKeyframes(map, 1);
    KeyframeExporter exporter(Path::fromUTF8(dir.file("scene.obj").c_str()));
    exporter.exportKeyframes(map);

    ASSERT_TRUE(std::filesystem::exists(dir.file("scene_KF_0.000000.png")));
    const std::vector<std::string> obj = linesOf(dir.file("scene.obj"));
    const std::vector<std::string> mtl = linesOf(dir.file("scene.mtl"));
    // Guards the three indexed reads below; a missing or short OBJ stops the test here.
    ASSERT_GE(obj.size(), 3u);
    EXPECT_EQ("# exported by trelvoSDK", obj[0]);
    EXPECT_EQ("mtllib scene.mtl", obj[1]);
    EXPECT_EQ("", obj[2]);
    // One single-sided quad needs four corners, four texture coordinates and one normal that the
    // corners share.
    EXPECT_EQ(4, countPrefix(obj, "v "));
    EXPECT_EQ(4, countPrefix(obj, "vt "));
    EXPECT_EQ(1, countPrefix(obj, "vn "));
    // Each face entry is corner/texture/normal, and OBJ counts from 1, so the first quad uses 1 to
    // 4 with normal 1.
    EXPECT_EQ(std::vector<std::string>({"f 1/1/1 2/2/1 3/3/1 4/4/1"}), withPrefix(obj, "f "));
    EXPECT_EQ(std::vector<std::string>({"g Keyframes KF_00000"}), withPrefix(obj, "g "));
    EXPECT_EQ(std::vector<std::string>({"usemtl KFTexture_00000"}), withPrefix(obj, "usemtl "));
    EXPECT_EQ(std::vector<std::string>({"vt 0 0 0", "vt 1 0 0", "vt 1 1 0", "vt 0 1 0"}), withPrefix(obj, "vt "));
    // The quad faces the camera along -z, at 100 units along the corner rays.
    const std::vector<std::string> normal = withPrefix(obj, "vn ");
    ASSERT_EQ(1u, normal.size());
    std::istringstream n(normal[0].substr(3));
    // nz starts at a value that the last check rejects, so a line with too few numbers fails: an
    // unread nz is 1 or 0, not -1.
    float nx = 1, ny = 1, nz = 1;
    n >> nx >> ny >> nz;
    // Exact comparison still accepts "-0" in the file, since 0 and -0 compare equal.
    EXPECT_EQ(0.0f, nx);
    EXPECT_EQ(0.0f, ny);
    EXPECT_FLOAT_EQ(-1.0f, nz);

    // The whole file is compared, so the order and the indentation count too. The picture is named
    // without its folder, relative to the MTL. The final "" stands for a blank line after the
    // material.
    const std::vector<std::string> expectedMtl = {
        "# exported by trelvoSDK",   "newmtl KFTexture_00000",
        "    Ka 0.8 0.8 0.8",        "    map_Ka scene_KF_0.000000.png",
        "    Kd 0.8 0.8 0.8",        "    map_Kd scene_KF_0.000000.png",
        "    Ks 0 0 0",              "    Ns 10",
        "    d 0.7",                 "    illum 2",
        "    Ni 1",                  "    Tf 1 1 1",
        ""};
    EXPECT_EQ(expectedMtl, mtl);

    // The picture is the keyframe's level 0 flipped upside down.
    graphics::Image* saved = ImageIO::loadImage(Path::fromUTF8(dir.file("scene_KF_0.000000.png").c_str()),
                                                common::ECF_GRAY8);
    // The checks below dereference the picture. It is a raw pointer that this test has to delete
    // at its end.
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(320, saved->getWidth());
    const graphics::const_Image* level = map.getKeyframeRecords()[0].pyramid->getLevel(0);
    // Samples both edges and the middle. Row r of the PNG is compared with row 239 - r of the
    // stored level: 0 with 239, 120 with 119. Each image is indexed with its own stride, because
    // the two may pad their rows differently.
    for (int r : {0, 1, 120, 239})
        for (int x : {0, 5, 319})
            // The grey reading of the PNG rounds by a few levels.
            EXPECT_NEAR(level->getData()[(239 - r) * level->getStride() + x],
                        saved->getData()[r * saved->getStride() + x], 3)
                << r << " " << x;
    delete saved;
}

// Two keyframes in one scene show what is per keyframe (corners, material, picture) and what runs
// on through the file (the index numbers).
TEST(KeyframeExporterTest, CornersLieOnTheRaysAtTheQuadDistance)
{
    trelvo::testsupport::ScratchDir dir;
    SLAMRawMap map;
    addKeyframes(map, 2);
    // The path has no extension, so the exporter appends its own endings: kf.obj, kf.mtl and
    // kf_KF_1.000000.png.
    KeyframeExporter exporter(Path::fromUTF8(dir.file("kf").c_str()));
    exporter.exportKeyframes(map);
    const std::vector<std::string> v = withPrefix(linesOf(dir.file("kf.obj")), "v ");
    // Guards v[4 + i] below: entries 0 to 3 belong to the first keyframe and 4 to 7 to the second.
    ASSERT_EQ(8u, v.size());
    // Second keyframe sits at x = 1: its corners are shifted by one unit.
    for (int i = 0; i < 4; ++i) {
        std::istringstream a(v[i].substr(2)), b(v[4 + i].substr(2));
        float ax, ay, az, bx, by, bz;
        a >> ax >> ay >> az;
        b >> bx >> by >> bz;
        // The first camera sits at the origin, so the length of the corner vector is its distance
        // from the camera. The second quad is checked only through its shift from the first.
        EXPECT_NEAR(100.0f, std::sqrt(ax * ax + ay * ay + az * az), 1e-2f);
        EXPECT_LT(az, 0.0f);
        EXPECT_NEAR(ax + 1.0f, bx, 1e-3f);
        EXPECT_NEAR(ay, by, 1e-3f);
        EXPECT_NEAR(az, bz, 1e-3f);
    }
    const std::vector<std::string> f = withPrefix(linesOf(dir.file("kf.obj")), "f ");
    // OBJ indices count over the whole file, so the second quad continues with 5 to 8 and normal 2
    // instead of starting again at 1.
    EXPECT_EQ(std::vector<std::string>({"f 1/1/1 2/2/1 3/3/1 4/4/1", "f 5/5/2 6/6/2 7/7/2 8/8/2"}), f);
    EXPECT_TRUE(std::filesystem::exists(dir.file("kf_KF_1.000000.png")));
    const std::vector<std::string> mtl = linesOf(dir.file("kf.mtl"));
    EXPECT_EQ(std::vector<std::string>({"newmtl KFTexture_00000", "newmtl KFTexture_00001"}),
              withPrefix(mtl, "newmtl "));
}

TEST(KeyframeExporterTest, TwoSidedAndFilePerKeyframe)
{
    trelvo::testsupport::ScratchDir dir;
    SLAMRawMap map;
    addKeyframes(map, 2);
    {
        KeyframeExporter exporter(Path::fromUTF8(dir.file("two.obj").c_str()));
        // The options are plain members read during the export, so they are set between
        // construction and exportKeyframes.
        exporter.twoSided = true;
        exporter.exportKeyframes(map);
        const std::vector<std::string> obj = linesOf(dir.file("two.obj"));
        // Two keyframes with two sides each give four normals, while the corners are shared
        // between the sides.
        EXPECT_EQ(4, countPrefix(obj, "vn "));
        // The back face visits the corners as 2, 1, 4, 3 but keeps the texture order 1, 2, 3, 4.
        // That swaps left and right, so the picture reads the same way from behind as from the
        // front.
        EXPECT_EQ(std::vector<std::string>({"f 1/1/1 2/2/1 3/3/1 4/4/1", "f 2/1/2 1/2/2 4/3/2 3/4/2",
                                            "f 5/5/3 6/6/3 7/7/3 8/8/3", "f 6/5/4 5/6/4 8/7/4 7/8/4"}),
                  withPrefix(obj, "f "));
        // Each material is half as opaque as the 0.7 of a single-sided quad.
        EXPECT_EQ(std::vector<std::string>({"    d 0.35", "    d 0.35"}), withPrefix(linesOf(dir.file("two.mtl")), "    d "));
    }
    {
        KeyframeExporter exporter(Path::fromUTF8(dir.file("per.obj").c_str()));
        exporter.filePerKeyframe = true;
        exporter.exportKeyframes(map);
        for (const char* name : {"per_KF_0.000000.obj", "per_KF_1.000000.obj"}) {
            const std::vector<std::string> obj = linesOf(dir.file(name));
            ASSERT_GE(obj.size(), 2u) << name;
            EXPECT_EQ("# exported by trelvoSDK", obj[0]);
            // Every file numbers its corners from 1 again; in a joint scene the second keyframe
            // would have used 5 to 8.
            EXPECT_EQ(std::vector<std::string>({"f 1/1/1 2/2/1 3/3/1 4/4/1"}), withPrefix(obj, "f "));
        }
        EXPECT_EQ("mtllib per_KF_1.000000.mtl", linesOf(dir.file("per_KF_1.000000.obj"))[1]);
        EXPECT_TRUE(std::filesystem::exists(dir.file("per_KF_1.000000.mtl")));
    }
}

// Each failure is provoked by creating a folder under the name of the output file. Opening that
// name for writing then fails for any user, whereas file permissions would not stop root.
TEST(KeyframeExporterTest, FailuresAreReported)
{
    trelvo::testsupport::ScratchDir dir;
    SLAMRawMap map;
    addKeyframes(map, 1);
    // A picture that cannot be saved is only reported; the scene is written.
    ASSERT_EQ(0, ::mkdir(dir.file("pic_KF_0.000000.png").c_str(), 0700));
    // Starts a capture that GetCapturedStderr ends; the two must alternate, since only one capture
    // can be open at a time.
    testing::internal::CaptureStderr();
    KeyframeExporter(Path::fromUTF8(dir.file("pic.obj").c_str())).exportKeyframes(map);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              log.find("ERROR: unable to save keyframe to image file '" + dir.file("pic_KF_0.000000.png") + "'"))
        << log;
    EXPECT_TRUE(std::filesystem::exists(dir.file("pic.obj")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("pic.mtl")));

    // An OBJ that cannot be created stops the export before the MTL.
    ASSERT_EQ(0, ::mkdir(dir.file("obj.obj").c_str(), 0700));
    testing::internal::CaptureStderr();
    KeyframeExporter(Path::fromUTF8(dir.file("obj.obj").c_str())).exportKeyframes(map);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("ERROR: unable to write keyframe OBJ file '" + dir.file("obj.obj") + "'"))
        << log;
    // The missing MTL shows that the OBJ is written first and that its failure ends the export.
    EXPECT_FALSE(std::filesystem::exists(dir.file("obj.mtl")));

    ASSERT_EQ(0, ::mkdir(dir.file("mtl.mtl").c_str(), 0700));
    testing::internal::CaptureStderr();
    KeyframeExporter(Path::fromUTF8(dir.file("mtl.obj").c_str())).exportKeyframes(map);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("ERROR: unable to write keyframe MTL file '" + dir.file("mtl.mtl") + "'"))
        << log;
    // The OBJ is already complete when the MTL fails, and it is left in place.
    EXPECT_TRUE(std::filesystem::exists(dir.file("mtl.obj")));
}

// A record whose frame is gone, or that has no picture, is left out with a
// line; the others are exported under their own numbers.
TEST(KeyframeExporterTest, RecordsWithoutFrameOrPictureAreSkipped)
{
    trelvo::testsupport::ScratchDir dir;
    SLAMRawMap map;
    addKeyframes(map, 3);
    {
        auto lock = map.lockForWriting();
        // Removes only the graph's frame. The keyframe record and its picture stay, which leaves a
        // record whose identifier no longer leads to a frame.
        lock.graph().removeFrame(lock.graph().findFrameIndex(map.getKeyframeRecords()[1].id));
    }
    testing::internal::CaptureStderr();
    KeyframeExporter(Path::fromUTF8(dir.file("s.obj").c_str())).exportKeyframes(map);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("ERROR: keyframe record 1 has no frame in the map")) << log;
    const std::vector<std::string> obj = linesOf(dir.file("s.obj"));
    EXPECT_EQ(std::vector<std::string>({"g Keyframes KF_00000", "g Keyframes KF_00002"}), withPrefix(obj, "g "));
    // The group names keep the record numbers 0 and 2, but the corner indices count written quads:
    // the third keyframe takes 5 to 8 and normal 2, with no gap for the skipped one.
    EXPECT_EQ(std::vector<std::string>({"f 1/1/1 2/2/1 3/3/1 4/4/1", "f 5/5/2 6/6/2 7/7/2 8/8/2"}),
              withPrefix(obj, "f "));
}

// A path without an extension is the base itself: the files stay in its folder.
TEST(KeyframeExporterTest, FolderPathKeepsFilesInside)
{
    trelvo::testsupport::ScratchDir dir;
    SLAMRawMap map;
    addKeyframes(map, 1);
    // The base ends in the slash, so the endings become whole file names inside the folder: ".obj"
    // and "_KF_0.000000.png".
    KeyframeExporter(Path::fromUTF8((dir.path + "/").c_str())).exportKeyframes(map);
    EXPECT_TRUE(std::filesystem::exists(dir.file("_KF_0.000000.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file(".obj")));
    // An extension is replaced while a bare name is kept, and the number is written with six
    // decimals: "x/b.obj" with 3.0 gives "x/b_KF_3.000000.png".
    EXPECT_EQ(std::string("x/b_KF_3.000000.png"),
              KeyframeExporter::keyframeFileName(Path::fromUTF8("x/b.obj"), 3.0, ".png").asUTF8());
    EXPECT_EQ(std::string("x/b_KF_12.000000.png"),
              KeyframeExporter::keyframeFileName(Path::fromUTF8("x/b"), 12.0, ".png").asUTF8());
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
