// An animated skinned FBX file written by Assimp's exporter converts, agrees
// with what Assimp reads from it, loads through the SDK, plays and draws.
#include "MeshpressTestSupport.h"

#include "tests/TrelvoSDK/FacadePbuffer.h"
#include "tests/TrelvoSDK/FacadeTestSupport.h"

#include "engine/io/CFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/manager/CSceneManager.h"
#include "Common/Files/FileSystem.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/skinned/CSkinnedMesh.h"

#include <trelvo/IGeometry.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <set>
#include <tuple>

namespace {

using namespace meshpresstest;

// Starts inside out, so the first point added sets both ends on every axis. A box that got no
// point keeps min above max.
struct Box {
    float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void add(float x, float y, float z)
    {
        const float p[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], p[i]);
            max[i] = std::max(max[i], p[i]);
        }
    }
};

// The zeros also stand for a file that could not be read, so a caller has to check a count before
// relying on the rest.
struct AssimpView {
    std::size_t positions = 0;
    std::size_t triangles = 0;
    Box box;
};

// What Assimp reads: distinct world positions, triangles and the bounds.
AssimpView readWithAssimp(const std::string& file)
{
    AssimpView view;
    Assimp::Importer importer;
    // Flag 0 asks for no post-processing, so vertices come as the file gives them and corners at
    // one position are not joined. The set below does that joining.
    const aiScene* scene = importer.ReadFile(file, 0);
    if (!scene || !scene->mRootNode)
        return view;
    // Compares the floats exactly: two corners count as one position only if all three transformed
    // coordinates are equal.
    std::set<std::tuple<float, float, float>> distinct;
    // Each entry carries the node with its global matrix, so no parent chain has to be walked
    // again. A child's matrix is the parent's global one times its own.
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack{{scene->mRootNode, scene->mRootNode->mTransformation}};
    while (!stack.empty()) {
        const aiNode* node = stack.back().first;
        const aiMatrix4x4 global = stack.back().second;
        stack.pop_back();
        for (unsigned m = 0; m < node->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[node->mMeshes[m]];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D p = global * mesh->mVertices[v];
                distinct.insert(std::make_tuple(p.x, p.y, p.z));
                view.box.add(p.x, p.y, p.z);
            }
            // Counts faces, which equals triangles only for a file that holds nothing else, since
            // no triangulation was asked for.
            view.triangles += mesh->mNumFaces;
        }
        for (unsigned c = 0; c < node->mNumChildren; ++c)
            stack.push_back({node->mChildren[c], global * node->mChildren[c]->mTransformation});
    }
    view.positions = distinct.size();
    return view;
}

// Skinned vertex bounds of the mesh at the frame.
Box skinnedBox(vela::scene::CSkinnedMesh* mesh, float frame)
{
    // The joints are posed first and the vertices skinned from that pose after it. In the other
    // order the box would show the pose of an earlier call.
    mesh->animateToFrame(frame, 1.f);
    mesh->skinVertices();
    Box box;
    for (vela::u32 b = 0; b < mesh->getMeshBufferCount(); ++b)
        for (const vela::video::S3DVertex& v : mesh->getSkinBuffers()[b]->StandardVertices)
            box.add(v.Pos.X, v.Pos.Y, v.Pos.Z);
    return box;
}

// Works in stages that build on each other: write model and texture, export to FBX, take Assimp's
// reading as the reference, run the converter, compare the tfbx file, then draw the zip. A failed
// ASSERT ends the test, because the later stages have nothing to work on.
TEST(MeshpressEndToEnd, AnAssimpFbxConvertsLoadsPlaysAndDraws)
{
    TempFolder dir;
    {
        // A green texture beside the model.
        vela::io::CFileSystem* fs = new vela::io::CFileSystem();
        vela::video::CNullDriver* driver = new vela::video::CNullDriver(fs, vela::core::dimension2du(8, 8));
        vela::video::CImage* image = new vela::video::CImage(vela::video::ECF_RGB8, vela::core::dimension2du(8, 8));
        // The components run alpha, red, green, blue, which makes this opaque green, the colour
        // the pixel test further down looks for.
        image->fill(vela::video::SColor(255, 0, 255, 0));
        ASSERT_TRUE(driver->writeImageToFile(image, trelvo::toEngineString(trelvo::Path::fromUTF8(dir.file("skin.png").c_str()))));
        image->drop();
        driver->drop();
        fs->drop();
    }
    writeText(dir.file("robot.dae"), skinnedColumnDae("skin.png", 0.001));
    ASSERT_TRUE(exportFbx(dir.file("robot.dae"), dir.file("robot.fbx")));
    // The reference comes from the exported FBX and not from the COLLADA text, so whatever the
    // exporter changes is on both sides of the comparison.
    const AssimpView source = readWithAssimp(dir.file("robot.fbx"));
    // Also catches a failed read, which would give 0 triangles.
    ASSERT_EQ(source.triangles, 20u);

    // The file name is relative to the folder given as the second argument, and robot.tfbx and
    // robot.zip are later looked up there too.
    const RunResult run = runMeshpress({"robot.fbx"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\twalk\t(frames 0-30)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("adding file to zip: " + dir.file("skin.png")), std::string::npos) << run.out;

    // The tfbx file through the engine's reader: counts and bounds as Assimp
    // reads them, mirrored on X; the tip moves +1 in X (-1 mirrored).
    {
        vela::io::CFileSystem* fs = new vela::io::CFileSystem();
        vela::video::CNullDriver* driver = new vela::video::CNullDriver(fs, vela::core::dimension2du(8, 8));
        vela::scene::CSceneManager* smgr = new vela::scene::CSceneManager(driver, fs, nullptr);
        const vela::io::path name = trelvo::toEngineString(trelvo::Path::fromUTF8(dir.file("robot.tfbx").c_str()));
        vela::scene::CSkinnedMesh* mesh = new vela::scene::CSkinnedMesh();
        vela::io::SAttributeReadWriteOptions options;
        options.Filename = name.c_str();
        // The scene manager is set for the reading alone and taken off again right after it.
        mesh->setSceneManager(smgr);
        ASSERT_TRUE(mesh->readSkinnedMeshMessage(nullptr, &options, vela::io::createReadFile(name)));
        mesh->setSceneManager(nullptr);
        vela::u32 vertices = 0, triangles = 0;
        for (vela::u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
            // Sums over the buffers, as the converter may spread the mesh over several; three
            // indices make one triangle.
            vertices += mesh->getSkinBuffers()[b]->StandardVertices.size();
            triangles += mesh->getSkinBuffers()[b]->Indices.size() / 3;
        }
        // Holds only if the converter writes one vertex for each distinct position, neither
        // splitting one by its other data nor leaving duplicates.
        EXPECT_EQ(vertices, source.positions);
        EXPECT_EQ(triangles, source.triangles);
        EXPECT_EQ(mesh->getJointCount(), 2u);
        const Box rest = skinnedBox(mesh, 0);
        for (int i = 0; i < 3; ++i) {
            // Negating a range swaps its ends: X from -0.5 to 1.5 becomes -1.5 to 0.5, so the new
            // low end comes from the old maximum. Y and Z pass unchanged.
            const float lo = i == 0 ? -source.box.max[0] : source.box.min[i];
            const float hi = i == 0 ? -source.box.min[0] : source.box.max[i];
            EXPECT_NEAR(rest.min[i], lo, 1e-3) << i;
            EXPECT_NEAR(rest.max[i], hi, 1e-3) << i;
        }
        // Frame 30 is the last of the take. The mirrored tip has gone one unit towards -X and
        // reaches -1.5, while the base stays and keeps the maximum at 0.5.
        const Box moved = skinnedBox(mesh, 30);
        EXPECT_NEAR(moved.min[0], -1.5f, 1e-3);
        EXPECT_NEAR(moved.max[0], 0.5f, 1e-3);
        EXPECT_NEAR(moved.max[1], 2.0f, 1e-3);
        mesh->drop();
        smgr->drop();
        driver->drop();
        fs->drop();
    }

    // Through the SDK from the package alone.
    std::filesystem::remove(dir.file("robot.tfbx"));
    // With the loose mesh and texture gone, a robot that still loads and shows green must have got
    // both from the zip.
    std::filesystem::remove(dir.file("skin.png"));
    trelvo::facadetest::LogLevelGuard guard;
    trelvo::setGlobalLogLevel(1);
    // Declared outside the block of the SDK, so the context is still there when the SDK is
    // destroyed.
    trelvo::platform::egl::PbufferContext context;
    ASSERT_TRUE(trelvo::facadetest::createPbuffer(context, 64, 48));
    {
        trelvo::facadetest::TestSDK sdk;
        trelvo::facadetest::RecordingCallback callback;
        // Registered before the geometry is loaded, so that errors raised by the loading are
        // recorded.
        sdk.registerCallback(&callback);
        sdk.initializeRenderer(64, 48, trelvo::ESCREEN_ROTATION_0, trelvo::ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_TRUE(sdk.currentRenderer());
        sdk.currentRenderer()->setClearColor(0, 0, 0, 255);
        trelvo::IGeometry* robot = sdk.createGeometry(trelvo::Path::fromUTF8(dir.file("robot.zip").c_str()));
        ASSERT_NE(robot, nullptr);
        EXPECT_TRUE(callback.errors.empty());
        const trelvo::stlcompat::Vector<trelvo::stlcompat::String> names = robot->getAnimationNames();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_STREQ(names[0].c_str(), "walk");
        robot->setCoordinateSystemID(0);
        robot->setScale(150.0f);
        robot->setTranslation(trelvo::Vector3d(0, -150, -1000));
        // Green and black pixels of the next drawn frame.
        auto draw = [&](std::vector<bool>& greenMask, int& black) {
            sdk.render();
            std::unique_ptr<trelvo::ImageStruct> shot(sdk.currentRenderer()->getScreenshot(0, 0));
            // ASSERT_TRUE returns from the lambda only. The test would go on with an unfilled
            // mask, and the counts that follow would then fail.
            ASSERT_TRUE(shot);
            greenMask.assign(static_cast<size_t>(shot->width) * shot->height, false);
            black = 0;
            for (size_t i = 0; i < greenMask.size(); ++i) {
                const unsigned char* p = shot->buffer + i * 4;
                // Red and blue have the same limit, so the test holds whichever of them comes
                // first in the buffer. A dim green such as (0, 40, 0) counts neither as green nor
                // as black.
                greenMask[i] = p[1] > 60 && p[0] < 30 && p[2] < 30;
                black += p[0] < 10 && p[1] < 10 && p[2] < 10;
            }
            // This is the image's own release(), not that of the unique_ptr, which still deletes
            // the struct at the end of the lambda.
            shot->release();
        };
        std::vector<bool> atStart, atEnd, playing;
        int black = 0;
        // A range of one frame without looping holds the pose still, so the picture does not
        // depend on when it is drawn.
        robot->startAnimationRange(0, 0, false);
        draw(atStart, black);
        const long green = std::count(atStart.begin(), atStart.end(), true);
        // The green column stands in the middle of a black picture.
        EXPECT_GT(green, 20);
        // More than 1536 of the 3072 pixels.
        EXPECT_GT(black, 64 * 48 / 2);
        // At the end of the take the tip has moved: the picture differs.
        robot->startAnimationRange(30, 30, false);
        draw(atEnd, black);
        int changed = 0;
        // Counts pixels in both directions: those the tip has left and those it now covers.
        for (size_t i = 0; i < atStart.size(); ++i)
            changed += atStart[i] != atEnd[i];
        EXPECT_GT(changed, 10) << changed;
        // The take plays by name.
        robot->startAnimation("walk", true);
        // How far the take has run by now is open, so only the presence of the column is checked
        // and not its pose.
        draw(playing, black);
        EXPECT_GT(std::count(playing.begin(), playing.end(), true), 20);
        EXPECT_TRUE(sdk.unloadGeometry(robot));
    }
    context.release();
}

}  // namespace
