// The facade's render step (updateCameraImage with a 640x480 RGB camera frame,
// beginFrame, drawFrame, endFrame) of the engine renderer on its own headless
// EGL context with one model (a coloured OBJ cube) on a tracked coordinate
// system, paired with the null renderer (which holds no models). The engine side
// waits for the GPU (glFinish) so each iteration is a whole frame.
//
// And a user's frame of many models: 1,000 models, each loaded through the SDK
// from files of its own (OBJ, MTL with its own colour, its own texture), spread
// over coordinate system 1, behind them the camera image (uploaded every frame),
// paired with the engine's plain draw of the same scene on a bare engine device
// in the same context: the same files through the engine's loader, the same
// camera projection, the camera image uploaded into a texture and drawn first,
// and programs as the renderer's (whose callbacks set a matrix and a sampler).
// The CPU column is the drawing thread's (the GL's own threads rasterise); the
// plain draw counts the pixels that differ from the renderer's last frame.
#include <benchmark/benchmark.h>

// Has to stand before the include of GL/gl.h, since the GL headers declare the prototypes of
// extension functions only if it is already defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"
#include "bench/support/RendererSurface.h"
#include "bench/support/RendererCameraDevice.h"
#include "bench/support/PlainModelProgram.h"
#include "engine/IEngineDevice.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/vela.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "platform/egl/EglContext.h"
#include <trelvo/IGeometry.h>

namespace {

// A unit cube with one colour per side pair, written once to a private folder.
std::string cubeModel()
{
    // Keeps the finished path for later calls. It is set only after both files are closed, so
    // after a failure it is still empty, the caller gets an empty string and the next call tries
    // again in a new folder.
    static std::string path;
    if (!path.empty())
        return path;
    // mkdtemp replaces the X characters in place, so the template must be a writable array. dir
    // points into it and is copied into strings before the function returns.
    char tmpl[] = "/tmp/bench-renderer-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir)
        return path;
    const std::string obj = std::string(dir) + "/cube.obj";
    FILE* f = std::fopen(obj.c_str(), "wb");
    FILE* m = std::fopen((std::string(dir) + "/cube.mtl").c_str(), "wb");
    if (!f || !m) {
        if (f)
            std::fclose(f);
        if (m)
            std::fclose(m);
        return path;
    }
    std::fputs("newmtl r\nKd 1 0 0\nnewmtl g\nKd 0 1 0\nnewmtl b\nKd 0 0 1\n", m);
    // Eight corners at -1 and 1 give edges of length 2, and the 1-based quads pair opposite sides:
    // red for z, green for y, blue for x.
    std::fputs("mtllib cube.mtl\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
               "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
               "usemtl r\nf 1 2 3 4\nf 5 8 7 6\nusemtl g\nf 1 5 6 2\nf 4 3 7 8\n"
               "usemtl b\nf 1 4 8 5\nf 2 6 7 3\n",
               f);
    std::fclose(f);
    std::fclose(m);
    path = obj;
    return path;
}

// Renderer, model and camera frame are made ahead of the timed loop, so an iteration holds only
// the four facade calls and the GPU wait. For renderSystem 0 the type check, the model and
// glFinish are left out. A failed setup returns before the frame's images are allocated, so those
// paths have nothing to release.
void renderStep(benchmark::State& state, unsigned int renderSystem)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::unique_ptr<trelvo::IRenderer> renderer(trelvo::createRenderer(
        width, height, trelvo::ESCREEN_ROTATION_0, renderSystem, nullptr, nullptr, nullptr));
    // Timing a renderer of another type than the one asked for would give a misleading figure, so
    // the benchmark is skipped instead.
    if (renderSystem != 0 && renderer->getRendererType() != trelvo::IRenderer::RENDERER_TYPE_ENGINE) {
        state.SkipWithError("no EGL context");
        return;
    }
    renderer->setClearColor(20, 40, 60, 255);
    // Puts the model's origin 500 units from the camera along negative z. Scaled by 60, the cube's
    // edge of 2 becomes 120 units there.
    std::map<int32_t, trelvo::TrackingValues> values;
    values[1].state = trelvo::ETS_TRACKING;
    values[1].translation = trelvo::Vector3d(0, 0, -500);
    renderer->setTrackingValues(values, true);
    trelvo::IGeometry* model = renderSystem != 0 ? renderer->createGeometry(
                                                       trelvo::Path::fromUTF8(cubeModel().c_str()), trelvo::Path())
                                                 : nullptr;
    if (renderSystem != 0 && !model) {
        state.SkipWithError("model did not load");
        return;
    }
    if (model) {
        model->setScale(60.0f);
        model->setRotation(trelvo::Rotation(0.5f, 0.6f, 0.0f));
    }
    trelvo::Frame frame;
    trelvo::graphics::Image* tracking = new trelvo::graphics::Image(640, 480, trelvo::common::ECF_GRAY8);
    tracking->fill(0);
    frame.setTrackingImage(tracking);
    // Filled with steps of 7 that wrap at 256: byte 36 is 252, byte 37 is 259 - 256 = 3. captured
    // points into this vector and the frame points to captured, so both have to live until the
    // loop has ended.
    std::vector<unsigned char> pixels(640 * 480 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    trelvo::ImageStruct captured(pixels.data(), 640, 480, trelvo::common::ECF_RGB8, true, 1.0, nullptr, 0);
    frame.capturedImage = &captured;
    // Gets a copy of the same bytes, so the captured and the rendering image of the frame show one
    // picture.
    trelvo::graphics::Image* rendering = new trelvo::graphics::Image(640, 480, trelvo::common::ECF_RGB8);
    std::copy(pixels.begin(), pixels.end(), rendering->getData());
    frame.setRenderingImage(rendering);
    for (auto _ : state) {
        bool changed = false;
        renderer->updateCameraImage(&frame, true, &changed);
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
        // glFinish needs a current GL context, which a run with the null renderer does not ask
        // for.
        if (renderSystem != 0)
            glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    frame.release();
}

void BM_RenderStep_Engine(benchmark::State& state) { renderStep(state, 1); }
void BM_RenderStep_Null(benchmark::State& state) { renderStep(state, 0); }

// The arguments are the renderer's width and height. The camera frame stays 640 x 480 in both, so
// the larger size adds pixels to draw but no bytes to the camera image.
BENCHMARK(BM_RenderStep_Engine)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderStep_Null)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

const int kSceneWidth = 640;
const int kSceneHeight = 480;

// Model i: a unit square with texture coordinates, its own colour and 2 x 2 texture.
struct ModelFiles {
    // Empty if the folder could not be made. The constructor then writes no files, and both
    // many-model benchmarks test for this before they load anything.
    std::string dir;
    int count = 0;

    explicit ModelFiles(int n) : count(n)
    {
        char tmpl[] = "/tmp/bench-models-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "";
        for (int i = 0; made && i < n; ++i) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "mtllib m%d.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                          "usemtl c\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n",
                          i);
            write("m" + std::to_string(i) + ".obj", text);
            // The index is read as base 5 digits, one per colour channel, each adding 0.1 to 0.5.
            // Model 7 has digits 2, 1, 0 and so the colour 0.7 0.6 0.5. The colours repeat after
            // 125 models.
            std::snprintf(text, sizeof text, "newmtl c\nKd %.3f %.3f %.3f\nmap_Kd t%d.ppm\n", 0.5 + (i % 5) * 0.1,
                          0.5 + (i / 5 % 5) * 0.1, 0.5 + (i / 25 % 5) * 0.1, i);
            write("m" + std::to_string(i) + ".mtl", text);
            // A binary PPM: the header, then 2 x 2 pixels of 3 bytes, hence 12. For model 1 and k
            // = 4 the byte is (37 + 236) % 256 = 17.
            std::string ppm = "P6\n2 2\n255\n";
            for (int k = 0; k < 12; ++k)
                ppm += static_cast<char>((i * 37 + k * 59) % 256);
            write("t" + std::to_string(i) + ".ppm", ppm);
        }
    }
    std::string model(int i) const { return dir + "/m" + std::to_string(i) + ".obj"; }
    // The length comes from the string's size and not from a terminator, because texture bytes can
    // be zero, as the first one of t0.ppm is. A file that cannot be opened is passed over without
    // a report.
    void write(const std::string& name, const std::string& text) const
    {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
};

const ModelFiles& modelFiles()
{
    // Written on the first call and shared by both benchmarks, which call this ahead of their
    // timed loops. Only models 0 to 999 exist, so a benchmark argument above 1000 would ask for
    // files that were never written.
    static ModelFiles files(1000);
    return files;
}

// Grid place of model i of n, in front of the camera at distance 1000.
void gridPlace(int i, int n, float& x, float& y)
{
    // Finds the smallest square grid with room for n models, in whole numbers to avoid rounding:
    // for n = 1000, 31 * 31 = 961 is too few, so side is 32.
    int side = 1;
    while (side * side < n)
        ++side;
    // Column and row become offsets around the centre. With side 32, model 33 is in column 1 and
    // row 1, at x = -375 and y = -281.25. Neighbours are 25 and 18.75 apart, more than the 16
    // units of a square scaled by 8, so the models do not overlap.
    x = (static_cast<float>(i % side) / side - 0.5f) * 800.0f;
    y = (static_cast<float>(i / side) / side - 0.5f) * 600.0f;
}

// The camera picture of every frame, as a tracking source hands it over.
struct CameraPicture {
    std::vector<unsigned char> pixels;
    trelvo::Frame frame;
    trelvo::ImageStruct captured;

    // Builds a structure that points into itself: frame refers to captured, and captured to
    // pixels. A copy would still refer to the original's members, so both benchmarks keep one
    // object in place for the whole run.
    CameraPicture()
        : pixels(static_cast<size_t>(kSceneWidth) * kSceneHeight * 3),
          captured(nullptr, kSceneWidth, kSceneHeight, trelvo::common::ECF_RGB8, true, 1.0, nullptr, 0)
    {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>((i * 7) % 251);
        // Set here because captured is initialised with a null buffer; the frame must not be used
        // before this.
        captured.buffer = pixels.data();
        trelvo::graphics::Image* tracking =
            new trelvo::graphics::Image(kSceneWidth, kSceneHeight, trelvo::common::ECF_GRAY8);
        tracking->fill(0);
        frame.setTrackingImage(tracking);
        frame.capturedImage = &captured;
        trelvo::graphics::Image* rendering =
            new trelvo::graphics::Image(kSceneWidth, kSceneHeight, trelvo::common::ECF_RGB8);
        std::copy(pixels.begin(), pixels.end(), rendering->getData());
        frame.setRenderingImage(rendering);
    }
    ~CameraPicture() { frame.release(); }
    // Tells the plain draw whether the first row of the picture is its top one, and so whether to
    // turn the texture coordinates over.
    bool upperLeft() { return frame.getRenderingImage()->isOriginUpperLeft(); }
};

std::vector<unsigned char>& rendererPicture()
{
    // Carries the last frame from the renderer's benchmark to the plain draw's, which compares
    // against it. It stays empty until the former has run to its end, and each further run
    // overwrites it.
    static std::vector<unsigned char> pixels;
    return pixels;
}

// Reads the current context's framebuffer as tightly packed RGBA, so it has to be called before
// the context is released. Both benchmarks call it after the loop, which keeps the read out of the
// timing.
std::vector<unsigned char> readScene()
{
    std::vector<unsigned char> out(static_cast<size_t>(kSceneWidth) * kSceneHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSceneWidth, kSceneHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

void BM_ManyModels_Renderer(benchmark::State& state)
{
    trelvo::setGlobalLogLevel(2);
    const int n = static_cast<int>(state.range(0));
    const ModelFiles& files = modelFiles();
    trelvo::platform::egl::PbufferContext context;
    // The surface is set up before the renderer is created, which draws into it. The folder is
    // tested first, so without model files no surface is made.
    if (files.dir.empty() || !benchsupport::makeRendererSurface(context, kSceneWidth, kSceneHeight)) {
        state.SkipWithError("no EGL context or model files");
        return;
    }
    std::unique_ptr<trelvo::IRenderer> renderer(trelvo::createRenderer(
        kSceneWidth, kSceneHeight, trelvo::ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
    std::map<int32_t, trelvo::TrackingValues> values;
    values[1].state = trelvo::ETS_TRACKING;
    values[1].translation = trelvo::Vector3d(0, 0, -1000);
    renderer->setTrackingValues(values, true);
    for (int i = 0; i < n; ++i) {
        trelvo::IGeometry* g =
            renderer->createGeometry(trelvo::Path::fromUTF8(files.model(i).c_str()), trelvo::Path());
        if (!g) {
            state.SkipWithError("model did not load");
            return;
        }
        float x, y;
        gridPlace(i, n, x, y);
        g->setTranslation(trelvo::Vector3d(x, y, 0));
        g->setScale(8.0f);
    }
    CameraPicture camera;
    const auto frame = [&] {
        bool changed = false;
        renderer->updateCameraImage(&camera.frame, true, &changed);
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
    };
    for (auto _ : state) {
        frame();
        glFinish();
    }
    rendererPicture() = readScene();
    state.SetItemsProcessed(state.iterations() * n);
    // The renderer goes before the context, since its GL objects belong to that context. On the
    // early returns the same order follows from the declarations, as locals are destroyed in
    // reverse.
    renderer.reset();
    context.release();
}

// The camera picture drawn before the models, as the renderer's background: a
// quad of the picture's size taken to the whole screen by its world matrix.
class PictureNode : public vela::scene::ISceneNode {
public:
    PictureNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, bool flip)
        : vela::scene::ISceneNode(parent, manager, -1),
          box(vela::core::vector3df(0, 0, 0), vela::core::vector3df(kSceneWidth, kSceneHeight, 0))
    {
        const vela::video::SColor white(255, 255, 255, 255);
        for (int i = 0; i < 4; ++i) {
            // Corners 0 to 3 are (0,0), (1,0), (0,1) and (1,1), with y pointing up. With flip the
            // lower corners get v = 1, so a picture stored from the top row down appears upright.
            const float u = static_cast<float>(i % 2), v = static_cast<float>(i / 2);
            vertices[i] = vela::video::S3DVertex(u * kSceneWidth, v * kSceneHeight, 0, 0, 0, -1, white, u,
                                                 flip ? 1.0f - v : v);
        }
        // The picture neither tests nor writes depth, so it cannot hide a model drawn after it,
        // whatever its own z. Clamping keeps filtering at the border from mixing in the opposite
        // edge.
        material.ZBuffer = 0;
        material.ZWriteEnable = false;
        material.Lighting = false;
        material.BackfaceCulling = false;
        material.TextureLayer[0].TextureWrapU = vela::video::ETC_CLAMP_TO_EDGE;
        material.TextureLayer[0].TextureWrapV = vela::video::ETC_CLAMP_TO_EDGE;
        vela::f32* m = toScreen.pointer();
        // Scales and shifts picture units to the range -1 to 1: x = 0 goes to -1, and x = 640 to
        // 640 * 2 / 640 - 1 = 1.
        m[0] = 2.0f / kSceneWidth;
        m[5] = 2.0f / kSceneHeight;
        m[12] = -1.0f;
        m[13] = -1.0f;
    }
    void OnRegisterSceneNode() override
    {
        // The sky box pass is what gets the picture drawn ahead of the models. With depth switched
        // off, this order alone decides what lies in front.
        if (IsVisible)
            SceneManager->registerNodeForRendering(this, vela::scene::ESNRP_SKY_BOX);
        ISceneNode::OnRegisterSceneNode();
    }
    void render() override
    {
        vela::video::IVideoDriver* driver = SceneManager->getVideoDriver();
        driver->setTransform(vela::video::ETS_WORLD, toScreen);
        driver->setMaterial(material);
        // As a strip, four indices give two triangles, 0 2 1 and 2 1 3, which share the diagonal
        // from corner 1 to corner 2.
        static const vela::u16 indices[4] = {0, 2, 1, 3};
        driver->drawVertexPrimitiveList(vertices, 4, indices, 2, vela::video::EVT_STANDARD,
                                        vela::video::EPT_TRIANGLE_STRIP, vela::video::EIT_16BIT);
    }
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }
    vela::u32 getMaterialCount() const override { return 1; }
    vela::video::SMaterial& getMaterial(vela::u32) override { return material; }

private:
    vela::video::S3DVertex vertices[4];
    vela::video::SMaterial material;
    vela::core::CMatrix4 toScreen;
    vela::core::aabbox3df box;
};

// Both programs share one vertex shader and differ in the fragment shader and the callback's
// worldOnly flag. The result serves as a material type; the caller treats a negative one as a
// failed build.
vela::s32 plainProgram(vela::video::IVideoDriver* driver, const char* fragment, bool worldOnly)
{
    benchsupport::PlainModelCallback* callback = new benchsupport::PlainModelCallback(worldOnly);
    const vela::s32 program = driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
        benchsupport::plainModelVertex(), "main", vela::video::EVST_VS_1_1, fragment, "main",
        vela::video::EPST_PS_1_1, nullptr, "main", vela::video::EGST_GS_4_0, vela::video::EPT_TRIANGLES,
        vela::video::EPT_TRIANGLE_STRIP, 0, callback, vela::video::EMT_SOLID, 0);
    // Gives up the reference that came with new; from here on the callback lives through the
    // references others took.
    callback->drop();
    return program;
}

void BM_ManyModels_PlainSceneDraw(benchmark::State& state)
{
    trelvo::setGlobalLogLevel(2);
    const int n = static_cast<int>(state.range(0));
    const ModelFiles& files = modelFiles();
    trelvo::platform::egl::PbufferContext context;
    if (files.dir.empty() || !benchsupport::makeRendererSurface(context, kSceneWidth, kSceneHeight)) {
        state.SkipWithError("no EGL context or model files");
        return;
    }
    // The camera sees what the renderer's does.
    vela::IEngineDevice* device = benchsupport::deviceSeeingAsRenderer(kSceneWidth, kSceneHeight);
    if (!device) {
        state.SkipWithError("no engine device");
        return;
    }
    vela::scene::ISceneManager* scene = device->getSceneManager();
    vela::video::IVideoDriver* driver = device->getVideoDriver();
    const vela::s32 modelProgram = plainProgram(driver, benchsupport::plainModelFragment(), false);
    const vela::s32 pictureProgram =
        plainProgram(driver, "uniform sampler2D tex;\nvarying vec2 vTexCoord;\n"
                             "void main()\n{\n    gl_FragColor = texture2D(tex, vTexCoord);\n}\n", true);
    if (modelProgram < 0 || pictureProgram < 0) {
        state.SkipWithError("program did not build");
        device->drop();
        return;
    }
    CameraPicture camera;
    // Mip maps are off only while the camera texture is made, so its upload in every frame has a
    // single level to fill. The flag is put back before the models load, so their textures are
    // made with the driver's own setting.
    const bool mipMaps = driver->getTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, false);
    // Made from the pixels of the camera's rendering image. camera is destroyed when the function
    // returns, and so outlives the drop of this image on every path.
    vela::video::IImage* picture = driver->createImageFromData(
        vela::video::ECF_RGB8, vela::core::dimension2du(kSceneWidth, kSceneHeight),
        camera.frame.getRenderingImage()->getData(), true, false);
    vela::video::ITexture* pictureTexture = driver->addTexture("camera picture", picture);
    driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, mipMaps);
    PictureNode* background = new PictureNode(scene->getRootSceneNode(), scene, camera.upperLeft());
    background->getMaterial(0).setTexture(0, pictureTexture);
    background->getMaterial(0).MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(pictureProgram);
    // The scene graph holds the node from here on, so the pointer is not used again.
    background->drop();
    for (int i = 0; i < n; ++i) {
        vela::scene::IAnimatedMesh* mesh = scene->getMesh(vela::io::fromNativePath(files.model(i).c_str()));
        if (!mesh) {
            state.SkipWithError("model did not load");
            picture->drop();
            device->drop();
            return;
        }
        float x, y;
        gridPlace(i, n, x, y);
        // x is negated to match the renderer's mirrored x, and the 1000 units that the renderer
        // gets from the tracked pose are part of the position here.
        vela::scene::IAnimatedMeshSceneNode* node = scene->addAnimatedMeshSceneNode(
            mesh, nullptr, 667, vela::core::vector3df(-x, y, -1000), vela::core::vector3df(0, 0, 0),
            vela::core::vector3df(8, 8, 8));
        for (vela::u32 m = 0; m < node->getMaterialCount(); ++m) {
            node->getMaterial(m).setFlag(vela::video::EMF_LIGHTING, false);
            node->getMaterial(m).MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(modelProgram);
            // The renderer mirrors x, which turns the square's winding: without culling both show it alike.
            node->getMaterial(m).setFlag(vela::video::EMF_BACK_FACE_CULLING, false);
        }
    }
    const auto frame = [&] {
        // Repeats the upload that updateCameraImage stands for in the paired benchmark, which is
        // why picture is kept until after the loop.
        pictureTexture->uploadImage(picture);
        driver->beginScene(true, true, vela::video::SColor(255, 0, 0, 0));
        scene->drawAll();
        driver->endScene();
    };
    for (auto _ : state) {
        frame();
        glFinish();
    }
    const std::vector<unsigned char> pixels = readScene();
    const std::vector<unsigned char>& theirs = rendererPicture();
    // Stays -1 if there is no renderer picture of the same size, for instance when a filter runs
    // this benchmark alone, so that a missing comparison does not read as a perfect match.
    double differ = -1;
    if (theirs.size() == pixels.size()) {
        differ = 0;
        // Counts a pixel once, however many of its channels differ, and leaves alpha out. A
        // difference of 1 is taken as rounding: 10 against 11 is equal, 10 against 12 counts.
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(pixels[i + c] - theirs[i + c]) > 1) {
                    ++differ;
                    break;
                }
    }
    state.counters["differing pixels"] = differ;
    state.SetItemsProcessed(state.iterations() * n);
    picture->drop();
    // The device is dropped while its context still exists, as its driver's GL objects belong to
    // it.
    device->drop();
    context.release();
}

// Registered first because benchmarks run in this order by default, and the plain draw needs the
// picture this one leaves behind.
BENCHMARK(BM_ManyModels_Renderer)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyModels_PlainSceneDraw)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
