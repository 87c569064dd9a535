// The package: tfbx file, buffer summary and the ZIP of textures with their
// companion maps; the ZIP archive's entry writing.
#include "MeshpressTestSupport.h"

#include "tools/meshpress/ConverterDriver.h"
#include "tools/meshpress/ConverterLog.h"
#include "tools/meshpress/ExportConvertedMesh.h"

#include "Common/Files/FileSystem.h"
#include "Common/Files/ZipArchive.h"

#include "engine/IEngineDevice.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/images/CImage.h"
#include "engine/video/skinned/CSkinnedMesh.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <minizip/unzip.h>

#include <gtest/gtest.h>

namespace {

using namespace meshpresstest;

// One archive entry as it was stored. method and flag are the raw values from the ZIP headers;
// content stays empty when the entry cannot be opened.
struct ZipEntry {
    std::string name;
    unsigned long method;
    unsigned long flag;
    std::string content;
};

// Lists the entries in archive order, duplicates included. An archive that cannot be opened gives
// an empty list, so a failed write shows up as missing names.
std::vector<ZipEntry> readZip(const std::string& path)
{
    std::vector<ZipEntry> out;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip)
        return out;
    // The end of the list and an error both stop the loop, as neither is UNZ_OK.
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        // minizip adds the closing zero only when the name is shorter than the buffer, so entry
        // names must stay below 512 bytes.
        char name[512];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        ZipEntry e{name, info.compression_method, info.flag, std::string()};
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char buffer[4096];
            int got;
            // Reads in pieces of up to 4096 bytes; 0 marks the end and a negative value an error,
            // and what was read until then is kept.
            while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
                e.content.append(buffer, static_cast<size_t>(got));
            unzCloseCurrentFile(zip);
        }
        out.push_back(e);
    }
    unzClose(zip);
    return out;
}

std::vector<std::string> namesOf(const std::vector<ZipEntry>& entries)
{
    std::vector<std::string> names;
    for (const ZipEntry& e : entries)
        names.push_back(e.name);
    return names;
}

trelvo::Path path(const std::string& utf8)
{
    return trelvo::Path::fromUTF8(utf8.c_str());
}

TEST(ZipArchiveEntries, EntriesAreDeflatedWithUtf8NamesAndSlashes)
{
    TempFolder dir;
    writeText(dir.file("wood.png"), "wood bytes");
    writeText(dir.file("empty.txt"), "");
    // Adding to an archive that was never opened must return 7, from a file as well as from
    // memory.
    trelvo::ZipArchive unopened;
    EXPECT_EQ(unopened.addFileToZip(path(dir.file("wood.png")), trelvo::Path(), trelvo::Path()), 7);
    EXPECT_EQ(unopened.addZipEntry(nullptr, "x", 1, path("x")), 7);

    trelvo::ZipArchive zip;
    ASSERT_EQ(zip.open(path(dir.file("out.zip")), trelvo::ZipArchive::MODE_CREATE), 0);
    // The third argument sets the full entry name, and its backslash must come out as a slash.
    EXPECT_EQ(zip.addFileToZip(path(dir.file("wood.png")), trelvo::Path(), path("maps\\wood.png")), 0);
    // Here only the folder is given, and the entry keeps the file's own name below it. With
    // neither, as for empty.txt, the bare file name is used.
    EXPECT_EQ(zip.addFileToZip(path(dir.file("wood.png")), path("maps"), trelvo::Path()), 0);
    EXPECT_EQ(zip.addFileToZip(path(dir.file("empty.txt")), trelvo::Path(), trelvo::Path()), 0);
    // The length counts the six characters of the text without its closing zero.
    EXPECT_EQ(zip.addZipEntry(nullptr, "memory", 6, path("notes/m.txt")), 0);
    // The call reports the missing source with 11, but the name still appears in the list read
    // back below.
    EXPECT_EQ(zip.addFileToZip(path(dir.file("missing.png")), trelvo::Path(), trelvo::Path()), 11);
    // The archive must be closed before it is read, because a ZIP's central directory is written
    // at the end.
    ASSERT_EQ(zip.close(), 0);

    const std::vector<ZipEntry> entries = readZip(dir.file("out.zip"));
    EXPECT_EQ(namesOf(entries),
              (std::vector<std::string>{"maps/wood.png", "maps/wood.png", "empty.txt", "notes/m.txt", "missing.png"}));
    for (const ZipEntry& e : entries) {
        // Method 8 is deflate, expected even for the empty file; flag bit 0x800 marks the entry
        // name as UTF-8.
        EXPECT_EQ(e.method, 8u) << e.name;
        EXPECT_EQ(e.flag & 0x800u, 0x800u) << e.name;
    }
    EXPECT_EQ(entries[0].content, "wood bytes");
    EXPECT_EQ(entries[2].content, "");
    EXPECT_EQ(entries[3].content, "memory");
}

// Runs the export against a fresh device and folder for each test. The output paths are globals of
// the converter and outlive a test, so SetUp() points them at the new folder before anything is
// exported.
class PackageWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        meshpress::pauseMilliseconds = 0;
        device = meshpress::createConverterDevice();
        // Fatal, because the next lines use the device. TearDown() runs even after this failure,
        // hence its null check.
        ASSERT_TRUE(device);
        smgr = device->getSceneManager();
        driver = device->getVideoDriver();
        std::filesystem::create_directory(dir.file("out"));
        std::filesystem::create_directory(dir.file("tex"));
        std::filesystem::create_directory(dir.file("other"));
        meshpress::outputFolder = path(dir.file("out/"));
        // A base path without extension: the tests find model.zip and model.log beside each other
        // under it.
        meshpress::outputBasePath = path(dir.file("out/model"));
        meshpress::logFilePath = path(dir.file("out/model.log"));
    }
    void TearDown() override
    {
        if (device)
            device->drop();
    }

    void writeImage(const std::string& name)
    {
        vela::video::CImage* image = new vela::video::CImage(vela::video::ECF_RGB8, vela::core::dimension2du(2, 2));
        image->fill(vela::video::SColor(255, 1, 2, 3));
        driver->writeImageToFile(image, wide(dir.file(name)));
        image->drop();
    }
    static vela::io::path wide(const std::string& utf8) { return trelvo::toEngineString(path(utf8)); }

    // A skinned mesh with buffers of the given vertex counts; buffer i gets
    // texture i when there is one.
    vela::scene::IAnimatedMeshSceneNode* nodeWith(const std::vector<vela::u32>& counts,
                                                  const std::vector<std::string>& textures = {})
    {
        vela::scene::CSkinnedMesh* mesh = new vela::scene::CSkinnedMesh();
        for (std::size_t b = 0; b < counts.size(); ++b) {
            vela::scene::SSkinMeshBuffer* buffer = mesh->addSkinBuffer();
            // Vertex v stands at x = v, so the vertices of a buffer all differ.
            for (vela::u32 v = 0; v < counts[b]; ++v)
                buffer->StandardVertices.push_back(vela::video::S3DVertex(static_cast<float>(v), 0, 0, 0, 0, 1,
                                                                          vela::video::SColor(255, 255, 255, 255), 0, 0));
            // Only whole triangles get indices: 64 vertices give 21 triangles and leave one vertex
            // over, 8 give two and leave two. Written as v + 2 < count, the test also holds for a
            // count of 0, where count - 2 would wrap around.
            for (vela::u32 v = 0; v + 2 < counts[b]; v += 3)
                for (vela::u32 k = 0; k < 3; ++k)
                    buffer->Indices.push_back(static_cast<vela::u16>(v + k));
            // The texture list may be shorter than the buffer list; the remaining buffers stay
            // untextured.
            if (b < textures.size())
                buffer->Material.TextureLayer[0].Texture = driver->getTexture(wide(dir.file(textures[b])));
        }
        mesh->getAnimationLoops()["trelvoDummyTakeForStaticMesh"] = std::make_pair(0, 1);
        vela::scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh);
        mesh->finalize();
        // Gives up the reference from new; the node keeps the mesh alive. The node belongs to the
        // scene, so the tests do not drop it.
        mesh->drop();
        return node;
    }

    std::vector<std::string> logLines() { return lines(readText(dir.file("out/model.log"))); }

    // The folder is removed with the fixture object, which is after TearDown() has dropped the
    // device.
    TempFolder dir;
    vela::IEngineDevice* device = nullptr;
    vela::scene::ISceneManager* smgr = nullptr;
    vela::video::IVideoDriver* driver = nullptr;
};

TEST_F(PackageWriter, TheSummaryListsTheBuffersVertexCounts)
{
    struct Case {
        std::vector<vela::u32> counts;
        const char* line;
    };
    // The cases cover the wording: "meshes" for three, "mesh" for one and also for zero, where the
    // bracket with vertex counts is left out.
    for (const Case& c : {Case{{120, 64, 8}, "writing tfbx file done. [3 meshes][120;64;8 vtx]"},
                          Case{{120}, "writing tfbx file done. [1 mesh][120 vtx]"},
                          Case{{}, "writing tfbx file done. [0 mesh]"}}) {
        EXPECT_TRUE(meshpress::exportConvertedMesh(smgr, nodeWith(c.counts)));
        const std::vector<std::string> log = lines(readText(dir.file("out/model.log")));
        EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << c.line;
        // Each case starts without a log, so a line from an earlier case cannot satisfy a later
        // one.
        std::filesystem::remove(dir.file("out/model.log"));
    }
}

TEST_F(PackageWriter, TexturesTravelWithTheirCompanionsUnderBareNames)
{
    // The companions have different extensions, so they must be found by name whether the main
    // texture is a JPG or a PNG. Two buffers use this texture, but it is packed once.
    writeImage("tex/wood.jpg");
    writeImage("tex/wood_normal.png");
    writeImage("tex/wood_specular.jpg");
    writeImage("tex/stone.png");
    // Same bare name as the picture in tex/, so only one can have the entry. "other/" sorts first
    // and wins; the other file is reported in the log.
    writeImage("other/stone.png");
    // An empty file will do, since a companion only has to exist to be packed.
    writeText(dir.file("other/stone_normal.png"), "");
    vela::scene::IAnimatedMeshSceneNode* node =
        nodeWith({3, 3, 3, 3}, {"tex/wood.jpg", "tex/wood.jpg", "tex/stone.png", "other/stone.png"});
    EXPECT_TRUE(meshpress::exportConvertedMesh(smgr, node));

    const std::vector<ZipEntry> entries = readZip(dir.file("out/model.zip"));
    // In the byte order of the full paths; "other/" before "out/" before "tex/".
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"stone.png", "stone_normal.png", "model.tfbx",
                                                           "wood.jpg", "wood_normal.png", "wood_specular.jpg"}));
    EXPECT_EQ(entries[0].content, readText(dir.file("other/stone.png")));
    const std::vector<std::string> log = logLines();
    const std::string duplicate = "Warning: not adding " + dir.file("tex/stone.png") +
                                  " to the zip package, its entry stone.png comes from " + dir.file("other/stone.png");
    EXPECT_NE(std::find(log.begin(), log.end(), duplicate), log.end());
    // Counts the lines with this prefix, each true adding 1. The six are three wood files, two
    // stone files and model.tfbx; the refused stone.png must not be announced.
    int added = 0;
    for (const std::string& line : log)
        added += line.rfind("adding file to zip: ", 0) == 0;
    EXPECT_EQ(added, 6);
    // Companions that do not exist leave no trace.
    for (const std::string& line : log)
        EXPECT_EQ(line.find("_reflective"), std::string::npos) << line;
}

}  // namespace
