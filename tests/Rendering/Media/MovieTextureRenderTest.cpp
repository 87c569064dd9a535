// A movie drawn by the engine renderer on a textured full-screen quad: the
// read-back shows the colour segments in turn as the clock moves.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/Media/MovieTestSupport.h"

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/drivers/S3DVertex.h"

#include <unistd.h>

namespace trelvo {
namespace {

using namespace rendertest;
using movietest::ManualClock;
using movietest::Rgb;

// Fills the viewport with its material's first texture.
class QuadNode : public vela::scene::ISceneNode {
public:
    QuadNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager) : ISceneNode(parent, manager, -1)
    {
        // The quad's colour must come from the texture and its white vertices alone. Lighting
        // could tint it, the depth test could hide it behind earlier values, and culling would
        // make it depend on the winding of its triangles.
        material.Lighting = false;
        material.ZBuffer = 0;
        material.BackfaceCulling = false;
    }
    // Only a visible node queues itself for the solid pass, so a hidden quad gets no render() call
    // and its draw count stands still. The base class is called either way.
    void OnRegisterSceneNode() override
    {
        if (IsVisible)
            SceneManager->registerNodeForRendering(this, vela::scene::ESNRP_SOLID);
        ISceneNode::OnRegisterSceneNode();
    }
    void render() override
    {
        vela::video::IVideoDriver* driver = SceneManager->getVideoDriver();
        // The corners below are already in clip coordinates, so all three transforms become
        // identity. View and projection belong to the driver and are shared with whatever is drawn
        // next, so they are kept here and put back after the draw.
        const vela::core::CMatrix4 view = driver->getTransform(vela::video::ETS_VIEW);
        const vela::core::CMatrix4 projection = driver->getTransform(vela::video::ETS_PROJECTION);
        const vela::core::CMatrix4 identity;
        driver->setTransform(vela::video::ETS_WORLD, identity);
        driver->setTransform(vela::video::ETS_VIEW, identity);
        driver->setTransform(vela::video::ETS_PROJECTION, identity);
        driver->setMaterial(material);
        const vela::video::SColor white(255, 255, 255, 255);
        // The corners run bottom left, bottom right, top left, top right. V is 1 at the bottom and
        // 0 at the top, so the first row of the picture lands at the top of the viewport.
        vela::video::S3DVertex v[4] = {
            vela::video::S3DVertex(-1, -1, 0, 0, 0, -1, white, 0, 1),
            vela::video::S3DVertex(1, -1, 0, 0, 0, -1, white, 1, 1),
            vela::video::S3DVertex(-1, 1, 0, 0, 0, -1, white, 0, 0),
            vela::video::S3DVertex(1, 1, 0, 0, 0, -1, white, 1, 0),
        };
        // The triangles 0-1-2 and 2-1-3 share the diagonal between corners 1 and 2. The 2 passed
        // to the draw call counts triangles, not indices.
        const vela::u16 indices[6] = {0, 1, 2, 2, 1, 3};
        driver->drawVertexPrimitiveList(v, 4, indices, 2, vela::video::EVT_STANDARD, vela::video::EPT_TRIANGLES,
                                        vela::video::EIT_16BIT);
        driver->setTransform(vela::video::ETS_VIEW, view);
        driver->setTransform(vela::video::ETS_PROJECTION, projection);
        ++draws;
    }
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }
    vela::video::SMaterial& getMaterial(vela::u32) override { return material; }
    vela::u32 getMaterialCount() const override { return 1; }

    vela::video::SMaterial material;
    // The vertices ignore the camera, so a box of ordinary size could get the quad culled for
    // lying out of view. This one reaches far beyond any camera position used here.
    vela::core::aabbox3df box{-1e5f, -1e5f, -1e5f, 1e5f, 1e5f, 1e5f};
    int draws = 0;
};

// The geometry puts its texture straight on its node, as the renderer's
// texture loading does for planes and billboards.
class QuadGeometry : public movietest::RecordingGeometry {
public:
    // The same node is kept a second time under its concrete type, because applyTexture() needs
    // its public material.
    QuadGeometry(EngineRenderer* renderer, QuadNode* node) : RecordingGeometry(renderer, node), quad(node) {}

protected:
    bool applyTexture(const stlcompat::String& name, const ImageStruct& image, bool) override
    {
        vela::video::IVideoDriver* driver = renderer->getVideoDriver();
        vela::video::IImage* engineImage = driver->createImageFromData(
            vela::video::ECF_RGBA8, vela::core::dimension2du(image.width, image.height), image.buffer, false, false);
        // Mip map creation is a driver-wide flag. It is off only while this texture is made, then
        // returns to its former value so that later textures are unaffected.
        const bool mipMaps = driver->getTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS);
        driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, false);
        vela::video::ITexture* texture = driver->addTexture(name.c_str(), engineImage);
        driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, mipMaps);
        // Gives back the reference from createImageFromData; the image is needed only until
        // addTexture() has used it.
        engineImage->drop();
        quad->material.setTexture(0, texture);
        // A null texture is still set on the material, so after a failure the quad has no picture
        // and the caller gets false.
        return texture != nullptr;
    }
    QuadNode* quad;
};

// Fixture with one small movie, one quad and one geometry per test. The geometry works on the
// quad's material, and the clock moves only through play(), so each test decides exactly how much
// movie time passes.
class MovieTextureRenderTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        // The clock is static and would otherwise carry the time of the test before.
        ManualClock::now() = 0.0;
        file = tempPath("colours.mp4");
        movietest::MovieRecipe recipe;
        // The fit test below counts on this size of 32 by 32 pixels.
        recipe.width = 32;
        recipe.height = 32;
        made = movietest::makeMovie(file, recipe);
        vela::scene::ISceneManager* smgr = engine->getSceneManager();
        quad = new QuadNode(smgr->getRootSceneNode(), smgr);
        quad->material.MaterialType =
            static_cast<vela::video::E_MATERIAL_TYPE>(engine->getBuiltInShaderMaterial(EBS_DIFFUSE_SOLID));
        geometry.reset(new QuadGeometry(engine, quad));
        // Gives up the reference from new. The scene keeps the node alive from here on, which is
        // why the raw pointer stays usable in the tests.
        quad->drop();
    }
    void TearDown() override
    {
        // The geometry holds pointers to the engine and the node, so it has to go before the base
        // class takes the engine down.
        geometry.reset();
        EngineRendererTest::TearDown();
    }
    Rgb centre()
    {
        const Pixel p = shot(W / 2, H / 2);
        return Rgb{p.r, p.g, p.b};
    }
    // Frames of 20 ms, the geometry updated before each as the renderer does.
    void play(double seconds)
    {
        // The small tolerance absorbs rounding in the summed steps: 0.4 s gives 20 frames, not a
        // 21st when the sum ends just under 0.4.
        for (double t = 0.0; t < seconds - 1e-9; t += 0.02) {
            ManualClock::advance(0.02);
            geometry->update();
            frame();
        }
    }

    // Declared first and so destroyed last: the hooks are in place for the whole life of the
    // geometry.
    movietest::ScopedMovieHooks hooks;
    std::string file;
    bool made = false;
    QuadNode* quad = nullptr;
    std::unique_ptr<QuadGeometry> geometry;
};

TEST_F(MovieTextureRenderTest, ColourSegmentsShowInTurn)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    ASSERT_TRUE(geometry->setMovieTexture(Path::fromUTF8(file.c_str())));
    ASSERT_TRUE(quad->material.getTexture(0));
    // No update has run yet, so this frame shows the picture that loading alone put on the quad.
    frame();
    EXPECT_TRUE(movietest::near(centre(), Rgb{255, 0, 0})) << "the first picture before playing";
    geometry->startMovieTexture(false);
    movietest::expectColourSegmentsInTurn([this](double seconds) { play(seconds); }, [this] { return centre(); });
    // At one draw per 20 ms frame, 40 draws stand for 0.8 s of play. It shows that the colours
    // were read from a quad drawn all along.
    EXPECT_GT(quad->draws, 40);
}

TEST_F(MovieTextureRenderTest, HiddenQuadKeepsItsPicture)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    ASSERT_TRUE(geometry->setMovieTexture(Path::fromUTF8(file.c_str())));
    geometry->startMovieTexture(false);
    play(0.2);
    EXPECT_TRUE(geometry->getIsRendered());
    geometry->setVisible(false);
    EXPECT_FALSE(geometry->getIsRendered());
    // Frames go on while the quad is hidden, yet the position must stay at 0.2 s.
    play(0.6);
    EXPECT_NEAR(geometry->getMovieTextureStatus().currentPosition, 0.2f, 0.03f);
    geometry->setVisible(true);
    // 0.2 s before hiding and 0.4 s now make 0.6 s, inside the lime segment. Had the hidden 0.6 s
    // counted too, the movie would be at 1.2 s, past the lime.
    play(0.4);
    EXPECT_TRUE(movietest::near(centre(), Rgb{0, 255, 0}));
}

// Fitting stretches the quad's texture coordinates over the picture and
// scales the node by the movie's pixel size.
TEST_F(MovieTextureRenderTest, FitStretchesCoordinatesAndScalesByPixelSize)
{
    if (!made)
        GTEST_SKIP() << "the ffmpeg program could not make the test movie";
    auto* buffer = new vela::scene::SMeshBuffer();
    // The values lie on both sides of the limit for stretching: 0.31, 0.5, 0.99 and 1 must end at
    // 1, while 0 and 0.2 must stay as they are.
    const float coords[5][2] = {{0, 0}, {0.5f, 0}, {0, 0.31f}, {0.5f, 0.2f}, {1.0f, 0.99f}};
    for (const auto& c : coords)
        buffer->Vertices.push_back(vela::video::S3DVertex(0, 0, 0, 0, 0, -1, vela::video::SColor(255, 255, 255, 255),
                                                          c[0], c[1]));
    vela::scene::SMesh mesh;
    mesh.addMeshBuffer(buffer);
    buffer->drop();
    vela::scene::IMeshSceneNode* node = engine->getSceneManager()->addMeshSceneNode(&mesh);
    ASSERT_TRUE(node);
    setGlobalLogLevel(2);
    {
        movietest::RecordingGeometry meshGeometry(engine, node, EGEOMETRY_TYPE_3D);
        // A scale other than 1 before fitting shows that the fit multiplies the existing scale
        // instead of replacing it.
        meshGeometry.setScale(Vector3d(2, 2, 2));
        ASSERT_TRUE(meshGeometry.setMovieTextureAndFit(Path::fromUTF8(file.c_str()), false));
        const float expected[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0.2f}, {1, 1}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(buffer->getTCoords(static_cast<vela::u32>(i)).X, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(buffer->getTCoords(static_cast<vela::u32>(i)).Y, expected[i][1]) << i;
        }
        const Vector3d scale = meshGeometry.getScale();
        // Width and height each become 2 * 32 * 0.005 = 0.32. Depth has no pixel size and stays 2.
        EXPECT_NEAR(scale.x, 2 * 32 * 0.005, 1e-5);
        EXPECT_NEAR(scale.y, 2 * 32 * 0.005, 1e-5);
        EXPECT_NEAR(scale.z, 2.0, 1e-5);
        EXPECT_FALSE(meshGeometry.setMovieTextureAndFit(Path::fromUTF8("/nonexistent/movie.mp4"), false));
    }
}

}  // namespace
}  // namespace trelvo
