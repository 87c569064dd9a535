/*
 * Loads models of several formats from disk and from zip archives and checks what the renderer
 * builds from them: scene nodes, materials, texture layers, bounding boxes and log lines. Each
 * test writes its own small files into a temporary folder, loads them through the fixture and
 * reads the result from the geometry, the scene tree, the mesh cache or the driver. Malformed and
 * oversized input has to be refused with a clear message and within limits on time and memory. The
 * later tests follow unloading: children move up to the next parent, and meshes and textures that
 * nothing uses any more disappear. Counts of nodes, geometries and cached meshes serve to show
 * that nothing stays behind.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"
#include "tests/engine/EngineIoTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/HostileModels.h"

#include "Rendering/Geometries/Geometry3D.h"

#include "engine/io/IFileList.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <map>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// Gives a comparable name for a null texture too, so an empty layer shows up as a readable
// mismatch.
std::string textureName(const vela::video::ITexture* t)
{
    return t ? vela::io::toNativePath(t->getName().getPath()) : std::string("(none)");
}

// The size test has to come first: with a longer tail the subtraction would wrap around and
// compare() would throw. Comparing ends keeps the temporary folder out of the expected names.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Renderer nodes named "Transformation for mesh" anywhere in the scene.
int transformationNodes(vela::scene::ISceneNode* node)
{
    // A node may have no name, and building a std::string from null is undefined, so the pointer
    // is tested first.
    int n = node->getName() && std::string(node->getName()) == "Transformation for mesh" ? 1 : 0;
    for (vela::scene::ISceneNode* child : node->getChildren())
        n += transformationNodes(child);
    return n;
}

// Unlike the drawing fixture, it leaves the folder empty and tracks nothing; the tests write the
// files they need.
class GeometryLoadingTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        // The path ends in a separator and "x"; without those two characters it is the folder.
        dir = any.substr(0, any.size() - 2);
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // Without an archive the name is taken relative to the temporary folder; with one it is passed
    // on as the member's name and the archive's path goes separately. A refused model gives null.
    Geometry3D* load(const std::string& name, const std::string& archive = std::string())
    {
        IGeometry* g = renderer->createGeometry(
            Path::fromUTF8(archive.empty() ? file(name).c_str() : name.c_str()),
            archive.empty() ? Path() : Path::fromUTF8(archive.c_str()));
        return dynamic_cast<Geometry3D*>(g);
    }
    // The scene node's material, which can differ from the one stored in the mesh buffer. It is a
    // reference, so it shows later changes.
    vela::video::SMaterial& material(Geometry3D* g, vela::u32 i = 0) { return g->getSceneNode()->getMaterial(i); }
    vela::scene::ISceneNode* root() { return engine->getSceneManager()->getRootSceneNode(); }

    // The four model files with their companions; returns every file name.
    std::vector<std::string> writeModels()
    {
        writeWoodQuad(dir);
        writeText(file("quad.ply"), plyText());
        writeText(file("knight.md2"), md2Bytes());
        writeQuadrantImage(file("knight.jpg"));
        writeQuadrantImage(file("skin.png"));
        // The stored name has a folder that does not exist on disk, while the image lies beside
        // the model; the load test expects it to be found by its file name.
        writeText(file("plain.tfbx"), tfbxBytes({"textures/skin.png"}, {0}));
        writeText(file("packed.tfbx"), tfbxBytes({"skin.png"}, {0}, 2, true));
        return {"wood.png", "quad.obj", "quad.mtl", "quad.ply", "knight.md2", "knight.jpg", "skin.png",
                "plain.tfbx", "packed.tfbx"};
    }

    std::string dir;
};

// Model members of a small archive that inflate enormously are refused
// before they are read, and those within the member limit are read as they
// inflate (no copies) against the model's limits: every case stays within a
// bounded time and memory.
// Boxes of models whose extent is not symmetric: in object coordinates the
// box is the model's own, as its OBJ file gives the vertices (right-handed),
// and in the coordinate system it is that box moved by the translation.
TEST_F(GeometryLoadingTest, BoundingBoxesAreInTheModelsOwnRightHandedFrame)
{
    // OBJ: x from -60 to 160, y from -10 to 30, z from 5 to 7.
    writeText(file("wide.obj"), "v -60 -10 5\nv 160 -10 5\nv 160 30 7\nv -60 30 7\nf 1 2 3\nf 1 3 4\n");
    // tfbx holds engine positions (x mirrored): the same model converted.
    pb::SkinnedMesh mesh;
    mesh.set_version(3);
    pb::MeshBuffer* b = mesh.add_meshbuffer();
    const float sdk[4][3] = {{-60, -10, 5}, {160, -10, 5}, {160, 30, 7}, {-60, 30, 7}};
    for (const auto& c : sdk) {
        pb::Vertex* v = b->add_vertices();
        // Mirrors x into the engine's frame: the corner at -60 is stored as 60. If the box were
        // reported unconverted, it would run from -160 to 60 instead of -60 to 160, which a
        // symmetric model could not reveal.
        v->mutable_position()->set_x(-c[0]);
        v->mutable_position()->set_y(c[1]);
        v->mutable_position()->set_z(c[2]);
        v->mutable_normal()->set_x(0);
        v->mutable_normal()->set_y(0);
        v->mutable_normal()->set_z(-1);
        v->mutable_color()->set_x(255);
        v->mutable_color()->set_y(255);
        v->mutable_color()->set_z(255);
        v->mutable_color()->set_w(255);
        v->mutable_texcoords()->set_x(0);
        v->mutable_texcoords()->set_y(0);
    }
    // Mirroring turns the winding round, so the triangles are listed the other way: 1 2 3 of the
    // OBJ file becomes 0 2 1, and 1 3 4 becomes 0 3 2.
    for (unsigned i : {0u, 2u, 1u, 0u, 3u, 2u})
        b->add_indices(i);
    std::string bytes;
    mesh.SerializeToString(&bytes);
    writeText(file("wide.tfbx"), bytes);

    // Both files describe the same shape, so the same numbers are expected whichever loader ran.
    for (const char* name : {"wide.obj", "wide.tfbx"}) {
        SCOPED_TRACE(name);
        Geometry3D* g = load(name);
        ASSERT_TRUE(g);
        // With true the box is in object coordinates, with false it includes the placement.
        BoundingBox own = g->getBoundingBox(true);
        EXPECT_NEAR(own.min.x, -60, 1e-3);
        EXPECT_NEAR(own.max.x, 160, 1e-3);
        EXPECT_NEAR(own.min.y, -10, 1e-3);
        EXPECT_NEAR(own.max.y, 30, 1e-3);
        EXPECT_NEAR(own.min.z, 5, 1e-3);
        EXPECT_NEAR(own.max.z, 7, 1e-3);
        g->setTranslation(Vector3d(100, 0, 0));
        const BoundingBox placed = g->getBoundingBox(false);
        // -60 + 100 = 40 and 160 + 100 = 260.
        EXPECT_NEAR(placed.min.x, 40, 1e-3);
        EXPECT_NEAR(placed.max.x, 260, 1e-3);
        // Asked for again, because the translation must not leak into the model's own box.
        own = g->getBoundingBox(true);
        EXPECT_NEAR(own.min.x, -60, 1e-3);
        renderer->releaseGeometry(g);
    }
}

TEST_F(GeometryLoadingTest, ArchiveModelMembersAreBoundedInTimeAndMemory)
{
    using vela_io_test::ZipMember;
    // Builds a member from an already deflated payload (method 8 is deflate) and states the
    // inflated size separately, so huge contents need not exist in memory to be packed.
    auto member = [](const std::string& name, const std::string& payload, long long size) {
        ZipMember m(name, "", 8);
        m.payload = payload;
        m.claimedSize = size;
        return m;
    };
    // 100 MiB of eight-byte lines, which is 13107200 positions. That stays below the member limit
    // of 134217728 bytes, so this file gets as far as the OBJ reader and has to be stopped by its
    // limit of 4194304 entries.
    const uint64_t lines = (uint64_t(100) << 20) / 8;
    const std::vector<ZipMember> members = {
        member("huge.obj", hostile::deflateRepeated(' ', 1024), 1LL << 30),
        member("huge.tfbx", hostile::deflateRepeated('\0', 1024), 1LL << 30),
        member("points.obj", hostile::deflateRepeatedUnit("v 0 0 0\n", lines), static_cast<long long>(lines * 8)),
    };
    const std::string zip = file("bombs.zip");
    writeText(zip, vela_io_test::buildZip(members));
    // Makes sure that the archive itself is small, under 4 MiB, so that the cost measured below
    // could only come from inflating.
    ASSERT_LT(readFile(zip).size(), 4u << 20);
    ASSERT_TRUE(renderer->addArchive(Path::fromUTF8(zip.c_str())));
    const struct {
        const char* model;
        const char* message;
    } cases[] = {
        {"huge.obj", "larger than the limit of 134217728 bytes"},
        {"huge.tfbx", "larger than the limit of 134217728 bytes"},
        {"points.obj", "OBJ file refused, it holds more than 4194304 positions, normals or texture coordinates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // A new logger for each case, so a message from an earlier model cannot satisfy the check
        // of a later one.
        vela_io_test::CaptureLogger log;
        // The peak is a high-water mark: the difference grows just when this load needs more
        // memory than anything before it.
        const long peakBefore = hostile::peakMemoryMiB();
        // CPU time of this thread instead of elapsed time, so a busy machine does not fail the
        // test.
        const double cpuBefore = hostile::threadCpuSeconds();
        EXPECT_EQ(load(c.model, zip), nullptr);
        EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(2.0));
        // Memory is compared only in builds where the support code says that the bound is
        // meaningful.
        if (hostile::kMemoryBoundsApply) {
            EXPECT_LT(hostile::peakMemoryMiB() - peakBefore, 200);
        }
        EXPECT_TRUE(log.contains(c.message));
    }
    // Succeeds after the refusals too: the failed loads did not take the archive away.
    EXPECT_TRUE(engine->removeArchive(Path::fromUTF8(zip.c_str())));
}

// What the engine refuses while reading a model reaches the library's log,
// although the renderer's engine device keeps its own log to itself.
TEST_F(GeometryLoadingTest, RefusedModelPartsAreReportedInTheLog)
{
    std::string wide;
    // The length is given explicitly because the second byte is zero and a plain C string would
    // end before it. 70000 repetitions make 140000 bytes, the length written in front of them
    // below.
    for (int i = 0; i < 70000; ++i)
        wide += std::string("\x0a\x00", 2);
    writeText(file("wide.tfbx"), "\x12" + hostile::varint(wide.size()) + wide + "\x28\x03");
    // Declares three vertices but holds one, hence "1 of 3 entries read".
    writeText(file("cut.ply"), "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n1\n");
    const struct {
        const char* model;
        const char* line;
    } cases[] = {
        {"wide.tfbx", "ERROR: tfbx file: mesh buffer refused, it has 70000 vertices and indices reach 65536, buffer 0"},
        {"cut.ply", "ERROR: PLY file ends before its declared elements vertex: 1 of 3 entries read"},
    };
    setGlobalLogLevel(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        testing::internal::CaptureStderr();
        // The result is left aside on purpose; this loop is about the log line.
        load(c.model);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
    }
    // Models that load say nothing.
    writeModels();
    for (const char* model : {"plain.tfbx", "packed.tfbx", "quad.obj", "quad.ply", "knight.md2"}) {
        SCOPED_TRACE(model);
        testing::internal::CaptureStderr();
        EXPECT_NE(load(model), nullptr);
        // The log level is the same as above, so an empty capture means that nothing was reported,
        // not that it was filtered out.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // Afterwards the engine's lines go where they went before.
    EXPECT_NE(vela::os::Printer::Logger.load(), nullptr);
    // Outside a load an engine message must not reach stderr, so forwarding has to end with the
    // load that needed it.
    testing::internal::CaptureStderr();
    vela::os::Printer::log("not forwarded any more", vela::ELL_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("not forwarded"), std::string::npos);
}

// Every group of an OBJ file is a buffer of its own: setting up the model's
// textures and transparency stays linear in them.
TEST_F(GeometryLoadingTest, AnObjOfAHundredThousandGroupsLoadsInLinearTime)
{
    writeText(file("groups.obj"), hostile::objWithGroups(100000));
    const double cpuBefore = hostile::threadCpuSeconds();
    Geometry3D* g = load("groups.obj");
    EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(5.0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSceneNode()->getMaterialCount(), 100000u);
    // First and last material share one texture object; it is not created anew for every group.
    EXPECT_EQ(material(g, 99999).TextureLayer[0].Texture, material(g, 0).TextureLayer[0].Texture);
}

// What is wrong with an OBJ file is named with the file and, where the
// loader knows it, the line; a missing material file is a warning.
TEST_F(GeometryLoadingTest, ObjProblemsNameTheFileTheLineAndWhatIsWrong)
{
    writeText(file("range.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\n\n# a comment\nf 1 2 7\n");
    writeText(file("far.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1e39 0 0\nf 1 2 3\nf 1 2 4\n");
    const char noise[] = "\x01\x7f\xfe binary \x00\x10 noise";
    // The size is passed because of the zero byte in the middle; the - 1 leaves out the
    // terminator.
    writeText(file("noise.obj"), std::string(noise, sizeof noise - 1));
    writeText(file("nomtl.obj"), "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const struct {
        const char* model;
        bool loads;
        std::vector<std::string> parts;
    } cases[] = {
        {"range.obj", false, {"OBJ file refused, line 6: the face corner \"7\" names no position", "range.obj"}},
        {"far.obj",
         true,
         {"faces dropped, a corner's position is not a finite number 1 faces in", "far.obj, the first on line 6"}},
        {"noise.obj", false, {"OBJ file holds no face of three or more corners", "noise.obj"}},
        {"nomtl.obj", true, {"Warning: Could not open material file gone.mtl"}},
    };
    setGlobalLogLevel(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        testing::internal::CaptureStderr();
        Geometry3D* g = load(c.model);
        const std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g != nullptr, c.loads);
        // Every listed part has to occur, in any order, so the exact wording between them stays
        // free.
        for (const std::string& part : c.parts)
            EXPECT_NE(lines.find(part), std::string::npos) << part << "\n" << lines;
    }
}

TEST_F(GeometryLoadingTest, EveryFormatLoadsFromDiskAndFromAZipWithItsTextures)
{
    const std::vector<std::string> names = writeModels();
    const std::string zip = file("models.zip");
    ASSERT_TRUE(writeZip(zip, dir, names));
    const struct {
        const char* model;
        const char* texture;  // base texture file name, "" for the default texture
    } cases[] = {{"quad.obj", "wood.png"},
                 {"quad.ply", "default_texture"},
                 {"knight.md2", "knight.jpg"},
                 {"plain.tfbx", "skin.png"},
                 {"packed.tfbx", "skin.png"}};
    // The disk pass comes first. Each geometry is unloaded before the next load, so a case starts
    // with an empty list of loaded geometries.
    for (bool fromZip : {false, true}) {
        if (fromZip) {
            ASSERT_TRUE(renderer->addArchive(Path::fromUTF8(zip.c_str())));
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.model) + (fromZip ? " from the zip" : " from disk"));
            Geometry3D* g = load(c.model, fromZip ? zip : std::string());
            ASSERT_TRUE(g);
            EXPECT_EQ(g->getType(), EGEOMETRY_TYPE_3D);
            EXPECT_EQ(g->getTriangleCount(), 2u);
            EXPECT_EQ(g->getCoordinateSystemID(), 1);
            EXPECT_TRUE(g->isPickingEnabled());
            // Transformation node under the coordinate-system node of id 1.
            vela::scene::ISceneNode* transformation = g->getSceneNode()->getParent();
            ASSERT_TRUE(transformation);
            EXPECT_STREQ(transformation->getName(), "Transformation for mesh");
            EXPECT_EQ(transformation->getID(), 666);
            EXPECT_EQ(transformation->getParent(), engine->findCOSNode(1));
            EXPECT_TRUE(g->ownsSceneNode(g->getSceneNode()));
            EXPECT_TRUE(g->ownsSceneNode(transformation));
            // Ownership ends at the transformation node. The coordinate-system node above it is
            // shared with other geometries and must outlive this one.
            EXPECT_FALSE(g->ownsSceneNode(transformation->getParent()));
            EXPECT_TRUE(endsWith(textureName(material(g).TextureLayer[0].Texture), c.texture))
                << textureName(material(g).TextureLayer[0].Texture);
            const stlcompat::Vector<stlcompat::String> textures = g->getTextureNames();
            ASSERT_EQ(textures.size(), 1u);
            // A model without a texture of its own still reports one name, that of the default
            // texture.
            EXPECT_TRUE(endsWith(textures[0].c_str(), c.texture));
            ASSERT_EQ(renderer->getLoadedGeometries().size(), 1u);
            EXPECT_EQ(renderer->getLoadedGeometries()[0], g);
            EXPECT_TRUE(renderer->unloadGeometry(g));
            EXPECT_EQ(renderer->getLoadedGeometries().size(), 0u);
            // Unloading has to remove the transformation node as well, not just the mesh node
            // below it.
            EXPECT_EQ(transformationNodes(root()), 0);
        }
        if (fromZip) {
            EXPECT_TRUE(engine->removeArchive(Path::fromUTF8(zip.c_str())));
        }
    }
    // The archive was removed at the end of the zip pass, so a second removal has nothing to do
    // and returns false.
    EXPECT_FALSE(engine->removeArchive(Path::fromUTF8(zip.c_str())));
    EXPECT_EQ(load("missing.obj"), nullptr);
    // The file exists, but it is a material file and not a model, so the result is the same null
    // as for a missing file.
    EXPECT_EQ(load("quad.mtl"), nullptr);
    EXPECT_FALSE(renderer->unloadGeometry(nullptr));
}

TEST_F(GeometryLoadingTest, ArchiveListingsAndFolders)
{
    writeText(file("a.obj"), objText("a.mtl"));
    writeText(file("a.mtl"), mtlText(""));
    const std::string zip = file("pack.zip");
    {
        // Written directly with the zip library because the member names need folders that do not
        // exist on disk.
        zipFile zf = zipOpen(zip.c_str(), APPEND_STATUS_CREATE);
        ASSERT_TRUE(zf);
        for (const char* name : {"a.obj", "CustomAnimations/walk.xml", "CustomAnimations/run.xml", "other/x.txt"}) {
            zip_fileinfo info;
            // Cleared first, since the library reads the date and attribute fields from it.
            std::memset(&info, 0, sizeof info);
            zipOpenNewFileInZip(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
            zipWriteInFileInZip(zf, "x", 1);
            zipCloseFileInZip(zf);
        }
        zipClose(zf, nullptr);
    }
    // For an archive that was not added yet this gives an empty list and not null, and the caller
    // has to drop it all the same.
    vela::io::IFileList* empty = engine->listArchiveFolder(Path::fromUTF8(zip.c_str()), "CustomAnimations");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getFileCount(), 0u);
    empty->drop();
    EXPECT_EQ(engine->findArchiveForPath(Path::fromUTF8(zip.c_str())), nullptr);

    ASSERT_TRUE(renderer->addArchive(Path::fromUTF8(zip.c_str())));
    // This listing is not dropped here, unlike the folder listings, which are handed over to the
    // caller.
    const vela::io::IFileList* listing = engine->findArchiveForPath(Path::fromUTF8(zip.c_str()));
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->getFileCount(), 4u);
    // Asked for in lower case although the members say "CustomAnimations": the folder is matched
    // without regard to case. Two of the four members lie in it.
    vela::io::IFileList* folder = engine->listArchiveFolder(Path::fromUTF8(zip.c_str()), "customanimations");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->getFileCount(), 2u);
    for (vela::u32 i = 0; i < folder->getFileCount(); ++i)
        EXPECT_TRUE(endsWith(vela::io::toNativePath(folder->getFullFileName(i)), ".xml"));
    folder->drop();
    EXPECT_TRUE(engine->removeArchive(Path::fromUTF8(zip.c_str())));
    EXPECT_EQ(engine->findArchiveForPath(Path::fromUTF8(zip.c_str())), nullptr);
}

TEST_F(GeometryLoadingTest, TfbxTexturesFollowTheMaterialIdsAndTheMeshIsReadOnce)
{
    writeSolidImage(file("a.png"), RGBA{255, 0, 0, 255});
    writeSolidImage(file("b.png"), RGBA{0, 255, 0, 255});
    // Buffer ids 1, -1 (keeps its own texture), 0, and 7 (past the texture list: unchanged).
    writeText(file("three.tfbx"), tfbxBytes({"a.png", "some/dir/b.png"}, {1, -1, 0, 7}));
    Geometry3D* first = load("three.tfbx");
    ASSERT_TRUE(first);
    vela::scene::IAnimatedMesh* mesh = first->getMeshNode()->getMesh();
    ASSERT_EQ(mesh->getMeshBufferCount(), 4u);
    // Traced from the ids: 1 is the second texture, b.png; -1 leaves the default; 0 is a.png; 7
    // lies past a list of two and leaves the default as well. The folder stored with b.png does
    // not matter.
    const char* expected[] = {"b.png", "default_texture", "a.png", "default_texture"};
    for (vela::u32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(endsWith(textureName(material(first, i).TextureLayer[0].Texture), expected[i]))
            << i << ": " << textureName(material(first, i).TextureLayer[0].Texture);
        EXPECT_FALSE(material(first, i).BackfaceCulling);
        EXPECT_TRUE(material(first, i).FrontfaceCulling);
    }
    // The texture is also set in the mesh buffer, which is what lets a geometry made later from
    // the cached mesh start with it.
    EXPECT_TRUE(endsWith(textureName(mesh->getMeshBuffer(0)->getMaterial().TextureLayer[0].Texture), "b.png"));
    // Four buffers of two triangles each.
    EXPECT_EQ(first->getTriangleCount(), 8u);

    // The second geometry takes the cached mesh: the file is not read again.
    std::remove(file("three.tfbx").c_str());
    Geometry3D* second = load("three.tfbx");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getMeshNode()->getMesh(), mesh);
    EXPECT_TRUE(endsWith(textureName(material(second, 0).TextureLayer[0].Texture), "b.png"));
    EXPECT_TRUE(material(second, 2).FrontfaceCulling);
    EXPECT_TRUE(renderer->unloadGeometry(first));
    EXPECT_TRUE(renderer->unloadGeometry(second));
    // The pointer is no longer among the loaded geometries, so a repeated unload is answered with
    // false.
    EXPECT_FALSE(renderer->unloadGeometry(second));
}

// A refusal must leave no trace: no cached mesh, no geometry in the list and no node in the scene.
TEST_F(GeometryLoadingTest, ATfbxTheReaderRefusesGivesNoGeometryAndIsNotCached)
{
    const std::string path = file("broken.tfbx");
    // Compared with the count before the first attempt, so whatever the renderer caches on its own
    // does not matter.
    const std::size_t cached = engine->getSceneManager()->getMeshCache()->getMeshCount();
    for (const std::string& bytes : {std::string("\x0a\xff\xff garbage"), tfbxBytes({}, {0}, 4),
                                     tfbxBytes({}, {0}, 1, true)}) {
        writeText(path, bytes);
        EXPECT_EQ(load("broken.tfbx"), nullptr);
        EXPECT_EQ(engine->getSceneManager()->getMeshCache()->getMeshCount(), cached);
        EXPECT_EQ(renderer->getLoadedGeometries().size(), 0u);
        EXPECT_EQ(transformationNodes(root()), 0);
    }
    // The same path now holds a readable file. If a refusal had been remembered under that name,
    // this load would fail too.
    writeText(path, tfbxBytes({}, {0}, 3));
    Geometry3D* fixed = load("broken.tfbx");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->getTriangleCount(), 2u);
}

TEST_F(GeometryLoadingTest, CompanionTexturesFillTheLayersInSuffixAndExtensionOrder)
{
    writeText(file("quad.obj"), objText("quad.mtl"));
    writeText(file("quad.mtl"), mtlText("wood.png"));
    writeSolidImage(file("wood.png"), RGBA{200, 100, 50, 255});
    // .jpg before .png for the same suffix; .bmp found when alone.
    writeSolidImage(file("wood_normal.jpg"), RGBA{128, 128, 255, 255});
    writeSolidImage(file("wood_normal.png"), RGBA{0, 0, 0, 255});
    writeSolidImage(file("wood_specular.bmp"), RGBA{9, 9, 9, 255});
    Geometry3D* g = load("quad.obj");
    ASSERT_TRUE(g);
    // Layer 0 is the base texture, 1 the normal, 2 the specular and 3 the reflective map. Nothing
    // was written for the last one, so it holds the default texture.
    const struct {
        int layer;
        const char* name;
    } layers[] = {{0, "wood.png"}, {1, "wood_normal.jpg"}, {2, "wood_specular.bmp"}, {3, "default_texture"}};
    for (const auto& l : layers)
        EXPECT_TRUE(endsWith(textureName(material(g).TextureLayer[l.layer].Texture), l.name))
            << l.layer << ": " << textureName(material(g).TextureLayer[l.layer].Texture);
    // Normal and specular maps alone do not raise the level; below it becomes 1 once a reflective
    // map is present.
    EXPECT_EQ(g->getShaderLevel(), 0);
    EXPECT_FALSE(g->hasTransparentTexture());
    EXPECT_EQ(material(g).MaterialType, 0);
    EXPECT_TRUE(renderer->unloadGeometry(g));

    // Companions written after a load are found by the next one, an earlier
    // extension first; the layers found before stay.
    writeSolidImage(file("wood_reflective.png"), RGBA{7, 7, 7, 255});
    // The .bmp from before is still there, but .jpg is tried earlier, so layer 2 changes from
    // wood_specular.bmp to this file.
    writeSolidImage(file("wood_specular.jpg"), RGBA{8, 8, 8, 255});
    g = load("quad.obj");
    ASSERT_TRUE(g);
    const struct {
        int layer;
        const char* name;
    } later[] = {{0, "wood.png"}, {1, "wood_normal.jpg"}, {2, "wood_specular.jpg"}, {3, "wood_reflective.png"}};
    for (const auto& l : later)
        EXPECT_TRUE(endsWith(textureName(material(g).TextureLayer[l.layer].Texture), l.name))
            << l.layer << ": " << textureName(material(g).TextureLayer[l.layer].Texture);
    EXPECT_EQ(g->getShaderLevel(), 1);
    EXPECT_TRUE(renderer->unloadGeometry(g));

    // A reflective map raises the shader level; a base texture with alpha makes every material transparent.
    writeSolidImage(file("glass.png"), RGBA{255, 255, 255, 128}, true);
    // The glass model has no normal or specular map, which shows that a missing companion does not
    // stop the search for the later ones.
    writeSolidImage(file("glass_reflective.jpg"), RGBA{1, 2, 3, 255});
    writeText(file("glass.obj"), objText("glass.mtl"));
    writeText(file("glass.mtl"), mtlText("glass.png"));
    g = load("glass.obj");
    ASSERT_TRUE(g);
    EXPECT_TRUE(endsWith(textureName(material(g).TextureLayer[3].Texture), "glass_reflective.jpg"));
    EXPECT_EQ(g->getShaderLevel(), 1);
    EXPECT_TRUE(g->hasTransparentTexture());
    // Both values are set by the load itself; no frame is drawn in this test.
    EXPECT_EQ(material(g).MaterialType, 15);
    EXPECT_EQ(material(g).ColorMask, 15);
}

// Materials whose textures lie in different folders each find their own
// folder's companions, and those in one folder share its listing.
TEST_F(GeometryLoadingTest, EachMaterialFindsTheCompanionsOfItsTexturesFolder)
{
    ::mkdir(file("a").c_str(), 0755);
    ::mkdir(file("b").c_str(), 0755);
    writeSolidImage(file("a/wood.png"), RGBA{200, 100, 50, 255});
    writeSolidImage(file("a/wood_normal.jpg"), RGBA{128, 128, 255, 255});
    writeSolidImage(file("b/stone.png"), RGBA{90, 90, 90, 255});
    writeSolidImage(file("b/stone_specular.png"), RGBA{9, 9, 9, 255});
    writeSolidImage(file("a/tile.png"), RGBA{10, 200, 10, 255});
    writeSolidImage(file("a/tile_reflective.bmp"), RGBA{1, 2, 3, 255});
    // One face for each material, so the model has three materials, each with its own base
    // texture.
    writeText(file("three.obj"), "mtllib three.mtl\n"
                                 "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                 "usemtl wood\nf 1/1/1 2/2/1 3/3/1\n"
                                 "usemtl stone\nf 1/1/1 3/3/1 4/4/1\n"
                                 "usemtl tile\nf 2/2/1 3/3/1 4/4/1\n");
    writeText(file("three.mtl"), "newmtl wood\nKd 1 1 1\nmap_Kd a/wood.png\n"
                                 "newmtl stone\nKd 1 1 1\nmap_Kd b/stone.png\n"
                                 "newmtl tile\nKd 1 1 1\nmap_Kd a/tile.png\n");
    Geometry3D* g = load("three.obj");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->getSceneNode()->getMaterialCount(), 3u);
    // Keyed by the base texture's file name, so the test does not depend on the order in which the
    // loader creates the materials.
    std::map<std::string, std::vector<std::string>> byBase;
    for (vela::u32 i = 0; i < 3; ++i) {
        std::vector<std::string> layers;
        for (int l = 0; l < 4; ++l)
            layers.push_back(textureName(material(g, i).TextureLayer[l].Texture));
        // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so a bare name is kept
        // whole.
        byBase[layers[0].substr(layers[0].rfind('/') + 1)] = layers;
    }
    const struct {
        const char* base;
        const char* layers[4];
    } expected[] = {{"wood.png", {"a/wood.png", "a/wood_normal.jpg", "default_texture", "default_texture"}},
                    {"stone.png", {"b/stone.png", "default_texture", "b/stone_specular.png", "default_texture"}},
                    {"tile.png", {"a/tile.png", "default_texture", "default_texture", "a/tile_reflective.bmp"}}};
    for (const auto& e : expected) {
        // Has to stop the test when a base is missing: operator[] would insert an empty vector,
        // and reading its layers would run past the end.
        ASSERT_EQ(byBase.count(e.base), 1u) << e.base;
        for (int l = 0; l < 4; ++l)
            EXPECT_TRUE(endsWith(byBase[e.base][l], e.layers[l])) << e.base << " " << l << ": " << byBase[e.base][l];
    }
    EXPECT_TRUE(renderer->unloadGeometry(g));
}

// A folder unchanged for long has its names kept between loads: a companion
// written into it is still found by the next load, and one taken out is no
// longer used.
TEST_F(GeometryLoadingTest, CompanionsOfAFolderUnchangedForLongFollowItsChanges)
{
    writeText(file("quad.obj"), objText("quad.mtl"));
    writeText(file("quad.mtl"), mtlText("wood.png"));
    writeSolidImage(file("wood.png"), RGBA{200, 100, 50, 255});
    // Makes the folder look unchanged for an hour. The access time is written back as it was and
    // only the modification time moves, since that is what tells an old listing from a new one.
    const auto setBack = [this] {
        struct stat st {};
        ASSERT_EQ(0, ::stat(dir.c_str(), &st));
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec -= 3600;
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, dir.c_str(), times, 0));
    };
    setBack();
    // Loads, reads one layer's texture name and unloads again, so each call searches for the
    // companions anew and leaves no texture behind in the driver.
    const auto layerName = [this](int layer) {
        Geometry3D* g = load("quad.obj");
        EXPECT_TRUE(g);
        const std::string name = g ? textureName(material(g).TextureLayer[layer].Texture) : std::string();
        if (g) {
            EXPECT_TRUE(renderer->unloadGeometry(g));
        }
        return name;
    };
    EXPECT_TRUE(endsWith(layerName(1), "default_texture"));
    // Repeated so that the second load can work from kept names; both have to agree.
    EXPECT_TRUE(endsWith(layerName(1), "default_texture"));
    // Creating the file also renews the folder's modification time, which marks the kept names as
    // out of date.
    writeSolidImage(file("wood_normal.png"), RGBA{128, 128, 255, 255});
    EXPECT_TRUE(endsWith(layerName(1), "wood_normal.png"));
    // Makes the folder old once more, this time with the new companion in it, so the changed list
    // is the one that may be kept.
    setBack();
    EXPECT_TRUE(endsWith(layerName(1), "wood_normal.png"));
    // Taken out of the folder (the unload took the texture out of the driver): the layer falls back.
    ASSERT_EQ(0, std::remove(file("wood_normal.png").c_str()));
    EXPECT_TRUE(endsWith(layerName(1), "default_texture"));
}

TEST_F(GeometryLoadingTest, UnloadingAParentReparentsItsChildrenAndCoordinateSystemsMoveNodes)
{
    writeText(file("quad.obj"), objText("quad.mtl"));
    writeText(file("quad.mtl"), mtlText(""));
    // Three geometries from one file. They have nodes of their own, so each can be attached and
    // unloaded separately.
    Geometry3D* a = load("quad.obj");
    Geometry3D* b = load("quad.obj");
    Geometry3D* c = load("quad.obj");
    ASSERT_TRUE(a && b && c);
    b->setParentGeometry(a);
    c->setParentGeometry(b);
    // A child hangs below its parent's scene node, not below the parent's attachment node, and so
    // takes over the parent's whole placement.
    EXPECT_EQ(c->getAttachmentNode()->getParent(), b->getSceneNode());
    EXPECT_TRUE(renderer->unloadGeometry(b));
    // The middle of the chain a, b, c is gone and c moves up by one: both the recorded parent and
    // the scene node have to change, or c would hang from a node that no longer exists.
    EXPECT_EQ(c->getParentGeometry(), a);
    EXPECT_EQ(c->getAttachmentNode()->getParent(), a->getSceneNode());
    EXPECT_TRUE(renderer->unloadGeometry(a));
    EXPECT_EQ(c->getParentGeometry(), nullptr);
    // No parent is left, so c returns to the node of its own coordinate system, id 1.
    EXPECT_EQ(c->getAttachmentNode()->getParent(), engine->findCOSNode(1));

    c->setCoordinateSystemID(4);
    EXPECT_EQ(c->getAttachmentNode()->getParent(), engine->findCOSNode(4));
    // 0 is a valid id like the others; the lower bound is checked with -1 below.
    c->setCoordinateSystemID(0);
    EXPECT_EQ(c->getAttachmentNode()->getParent(), engine->findCOSNode(0));
    // A negative id leaves the nodes where they are.
    c->setCoordinateSystemID(-1);
    EXPECT_EQ(c->getAttachmentNode()->getParent(), engine->findCOSNode(0));
    EXPECT_EQ(transformationNodes(root()), 1);
    // Destroys the renderer while c is still loaded, so its clean-up has to cope with a geometry
    // that was not unloaded first.
    renderer.reset();
}

// Children that changed parents, refused cycles and parents unloaded in any
// order: each unload hands exactly the current children of the unloaded
// geometry to its parent.
TEST_F(GeometryLoadingTest, UnloadingFollowsTheChildrenAsTheyAreNow)
{
    writeText(file("quad.obj"), objText("quad.mtl"));
    writeText(file("quad.mtl"), mtlText(""));
    Geometry3D* g[5];
    // Iterates over references to the pointers, so the array itself is filled.
    for (Geometry3D*& one : g) {
        one = load("quad.obj");
        ASSERT_TRUE(one);
    }
    g[1]->setParentGeometry(g[0]);
    g[2]->setParentGeometry(g[0]);
    g[2]->setParentGeometry(g[1]);  // moved: g[0] keeps one child
    // The chain is now g[0], g[1], g[2], g[3], each the parent of the next.
    g[3]->setParentGeometry(g[2]);
    g[0]->setParentGeometry(g[3]);  // a cycle: refused, nothing counted
    EXPECT_EQ(g[0]->getParentGeometry(), nullptr);
    g[4]->setParentGeometry(g[3]);
    g[4]->setParentGeometry(nullptr);  // back to its coordinate system
    // g[1] is still below it, although g[2] was moved away. The child count has to follow each
    // move, since a stale one would make an unload miss children or look for some that have left.
    EXPECT_TRUE(g[0]->hasChildGeometries());
    EXPECT_FALSE(g[4]->hasChildGeometries());

    // g[4] was a child of g[3] for a moment. Unloading it must leave g[3] where it is.
    EXPECT_TRUE(renderer->unloadGeometry(g[4]));
    EXPECT_EQ(g[3]->getParentGeometry(), g[2]);
    EXPECT_FALSE(g[3]->hasChildGeometries());
    EXPECT_TRUE(renderer->unloadGeometry(g[2]));  // its child g[3] goes to g[1]
    // g[1] has taken the place of g[2], so the chain closes without a gap.
    EXPECT_EQ(g[3]->getParentGeometry(), g[1]);
    EXPECT_EQ(g[3]->getAttachmentNode()->getParent(), g[1]->getSceneNode());
    EXPECT_TRUE(renderer->unloadGeometry(g[0]));  // its child g[1] goes to the coordinate system
    EXPECT_EQ(g[1]->getParentGeometry(), nullptr);
    EXPECT_EQ(g[1]->getAttachmentNode()->getParent(), engine->findCOSNode(1));
    // The unload moved g[1] alone; what hangs below g[1] moves along with it and keeps its parent.
    EXPECT_EQ(g[3]->getParentGeometry(), g[1]);
    EXPECT_TRUE(renderer->unloadGeometry(g[1]));
    EXPECT_EQ(g[3]->getParentGeometry(), nullptr);
    EXPECT_EQ(g[3]->getAttachmentNode()->getParent(), engine->findCOSNode(1));
    EXPECT_TRUE(renderer->unloadGeometry(g[3]));
    EXPECT_EQ(transformationNodes(root()), 0);
}

TEST_F(GeometryLoadingTest, OcclusionWritesDepthOnlyAndUnloadingDropsUnusedTextures)
{
    writeQuadrantImage(file("wood.png"));
    writeText(file("quad.obj"), objText("quad.mtl"));
    writeText(file("quad.mtl"), mtlText("wood.png"));
    Geometry3D* g = load("quad.obj");
    ASSERT_TRUE(g);
    // Kept to compare identity later: leaving occlusion mode has to bring back this very texture,
    // not a reloaded copy.
    vela::video::ITexture* wood = material(g).TextureLayer[0].Texture;
    ASSERT_TRUE(wood);
    g->setOcclusionMode(true);
    EXPECT_TRUE(g->isOccluded());
    // With a colour mask of 0 nothing is written to the colour buffer, and the texture is taken
    // off the material as well, so the geometry names no textures in this mode.
    EXPECT_EQ(material(g).ColorMask, 0);
    EXPECT_EQ(material(g).TextureLayer[0].Texture, nullptr);
    EXPECT_TRUE(g->getTextureNames().size() == 0u);
    g->setOcclusionMode(false);
    EXPECT_EQ(material(g).ColorMask, 15);
    EXPECT_EQ(material(g).TextureLayer[0].Texture, wood);
    // Switched on again before the unload, so the texture has to be dropped although the material
    // does not show it at that moment.
    g->setOcclusionMode(true);

    vela::video::IVideoDriver* driver = engine->getVideoDriver();
    // A copy of the name, taken in advance: after the unload the texture is gone and the pointer
    // must not be used any more.
    const vela::io::path woodName = wood->getName().getPath();
    EXPECT_TRUE(renderer->unloadGeometry(g));
    // Mesh and texture were used by nothing else; the default texture is managed and stays.
    EXPECT_EQ(engine->getSceneManager()->getMeshCache()->getMeshCount(), 0u);
    EXPECT_EQ(driver->findTexture(woodName), nullptr);
    EXPECT_EQ(driver->findTexture("default_texture"), engine->getDefaultTexture());
}

}  // namespace
}  // namespace trelvo
