// The facade's geometry creation, listing, unloading and engine callbacks,
// against a renderer that records the content calls.
#include "FacadeContentSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

// A folder of its own, removed at the end.
struct TempFolder {
    // The folder goes under TMPDIR when that is set and not empty, otherwise under /tmp. mkdtemp
    // writes the unique name over the six X's in place, so the pattern has to be a writable
    // string. If it fails, folder stays empty.
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-content-XXXXXX";
        if (::mkdtemp(&pattern[0]))
            folder = pattern;
    }
    ~TempFolder()
    {
        // The error_code overload reports through its argument instead of throwing, which matters
        // in a destructor. The check for an empty path skips the removal when the constructor made
        // no folder.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    const std::string& path() const { return folder; }
    std::string folder;
};

// A file that exists (its content does not matter to the fake renderer).
std::string touch(const std::string& folder, const std::string& name)
{
    // This same string comes back in the renderer's log, in node names and in error texts, so the
    // tests compare against the returned path rather than building it again.
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("x", f);
    std::fclose(f);
    return path;
}

// One SDK with an application callback and a recording content renderer. A test that loops over
// cases makes a new Fixture for each, so logged events and error codes never carry over from one
// case to the next.
struct Fixture {
    Fixture()
    {
        // Saved before the next line changes the level. The other way round, the guard would hold
        // 1 instead of the level the test started with.
        guard.level = getLogLevel();
        setGlobalLogLevel(1);
        sdk.registerCallback(&callback);
        renderer = sdk.installContent();
    }
    // Picks the log entries that begin with one of these words and keeps their order, so a test
    // can compare the complete sequence of content calls. Entries such as "pick 3 4" or "radar
    // remove model" are left out; a new kind of content call needs its first word added here.
    std::vector<std::string> content()
    {
        return eventsStartingWith(*sdk.log, {"create", "set", "release", "unload", "addArchive", "removeArchive",
                                             "listArchive", "model", "plane", "billboard"});
    }
    LogLevelGuard guard;
    TempFolder folder;
    ContentSDK sdk;
    ContentCallback callback;
    ContentRenderer* renderer;
};

TEST(FacadeGeometryLoading, NullAndCustomRenderersRefuseEveryCreationWith0x402)
{
    for (int type : {IRenderer::RENDERER_TYPE_NULL, IRenderer::RENDERER_TYPE_CUSTOM}) {
        Fixture f;
        // The constructor has already installed a renderer, so the pointer is taken again here for
        // content() and the checks to concern the type under test.
        f.renderer = f.sdk.installContent(type);
        // The file really exists, which rules out the 0x101 answer for a missing file: the refusal
        // can then come from nothing but the renderer type.
        const std::string file = touch(f.folder.path(), "model.obj");
        ImageStruct image;
        EXPECT_EQ(f.sdk.createGeometry(Path::fromUTF8(file.c_str())), nullptr);
        EXPECT_EQ(f.sdk.createGeometryFromImage(Path::fromUTF8(file.c_str())), nullptr);
        EXPECT_EQ(f.sdk.createGeometryFromImage(stlcompat::String("n"), image), nullptr);
        EXPECT_EQ(f.sdk.createGeometryFromMovie(Path::fromUTF8(file.c_str())), nullptr);
        // Four creation calls give four codes in order, and the empty content list shows that the
        // refusal came before any creation, texture or archive call was logged.
        EXPECT_EQ(f.callback.errors, (std::vector<int>{0x402, 0x402, 0x402, 0x402})) << type;
        EXPECT_TRUE(f.content().empty()) << type;
    }
}

TEST(FacadeGeometryLoading, EachFileFormReachesItsRendererOperation)
{
    // In calls, an @ stands for the full path of the test file, which is known only once the
    // temporary folder exists. The loop below fills it in before comparing.
    struct Case {
        const char* name;
        std::function<IGeometry*(ContentSDK&, const Path&)> create;
        std::vector<std::string> calls;
        EGEOMETRY_TYPE type;
    };
    // The two image rows also differ in scaling. The plane row keeps the default flags and expects
    // 200x100, while the billboard row passes false as its last argument and expects the unscaled
    // 400x200. In the movie rows the first flag asks for transparency and the second for a
    // billboard.
    const std::vector<Case> cases = {
        {"model", [](ContentSDK& s, const Path& p) { return s.createGeometry(p); }, {"createGeometry @ | "},
         EGEOMETRY_TYPE_3D},
        {"image plane", [](ContentSDK& s, const Path& p) { return s.createGeometryFromImage(p); },
         {"createPlane 100x100", "setTexture @", "plane plane size 200x100"}, EGEOMETRY_TYPE_PLANE},
        {"image billboard", [](ContentSDK& s, const Path& p) { return s.createGeometryFromImage(p, true, false); },
         {"createBillboard @", "billboard billboard size 400x200"}, EGEOMETRY_TYPE_IMAGE_BILLBOARD},
        {"movie plane", [](ContentSDK& s, const Path& p) { return s.createGeometryFromMovie(p, true); },
         {"createPlane 100x100", "plane movie @ transparent"}, EGEOMETRY_TYPE_PLANE},
        {"movie billboard", [](ContentSDK& s, const Path& p) { return s.createGeometryFromMovie(p, false, true); },
         {"createBillboard @ 256x256 format 4 upper-left", "billboard movie @"}, EGEOMETRY_TYPE_IMAGE_BILLBOARD},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string file = touch(f.folder.path(), "content.png");
        IGeometry* g = c.create(f.sdk, Path::fromUTF8(file.c_str()));
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->getType(), c.type) << c.name;
        std::vector<std::string> expected;
        for (std::string call : c.calls) {
            // Replaces the first @ and no later one, so an expected call may hold just one. For
            // example, "setTexture @" becomes "setTexture " followed by the folder and
            // "/content.png".
            const size_t at = call.find('@');
            if (at != std::string::npos)
                call.replace(at, 1, file);
            expected.push_back(call);
        }
        EXPECT_EQ(f.content(), expected) << c.name;
        EXPECT_TRUE(f.callback.errors.empty()) << c.name;
        // Every file-made geometry gets the facade's three engine callbacks.
        FakeGeometry* fake = dynamic_cast<FakeGeometry*>(g);
        EXPECT_TRUE(fake->animationEnd() && fake->customAnimation() && fake->movieEnd()) << c.name;
        // Image geometries carry the file path as node name, models and movies an empty one. The
        // first letter of the case name makes the choice: both image rows start with 'i', so
        // renaming a row can change what is expected here.
        EXPECT_EQ(fake->getSceneNode()->getName(), c.type == EGEOMETRY_TYPE_3D ? "" : (c.name[0] == 'i' ? file : ""))
            << c.name;
        // A movie placeholder starts transparent black.
        if (std::string(c.name) == "movie billboard") {
            // 256 x 256 pixels of 4 bytes are 262144 bytes. The size has to be asserted first,
            // because max_element on an empty vector returns the end iterator, which must not be
            // dereferenced. A largest byte of 0 means that all of them are 0.
            ASSERT_EQ(f.renderer->lastBillboardPixels.size(), 256u * 256u * 4u);
            EXPECT_EQ(*std::max_element(f.renderer->lastBillboardPixels.begin(), f.renderer->lastBillboardPixels.end()),
                      0);
        }
    }
}

TEST(FacadeGeometryLoading, ImageSizesFollowTheTextureAndTheHundredRule)
{
    struct Case {
        unsigned int width, height;
        bool asBillboard, scaleToHundred;
        const char* event;
    };
    // Scaling sets the height to 100 and lets the width follow the texture's proportions: 400x200
    // gives 400 * 100 / 200 = 200 wide, and 100x400 gives 100 * 100 / 400 = 25. It is the height
    // even when the width is the longer side. Without scaling the texture size is used as it is.
    const Case cases[] = {
        {400, 200, false, true, "plane plane size 200x100"},
        {400, 200, false, false, "plane plane size 400x200"},
        {100, 400, true, true, "billboard billboard size 25x100"},
        {640, 480, true, false, "billboard billboard size 640x480"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The size must be set before the creation call, since the geometry's size is worked out
        // from the texture during that call.
        f.renderer->textureWidth = c.width;
        f.renderer->textureHeight = c.height;
        const std::string file = touch(f.folder.path(), "image.png");
        ASSERT_TRUE(f.sdk.createGeometryFromImage(Path::fromUTF8(file.c_str()), c.asBillboard, c.scaleToHundred));
        EXPECT_EQ(f.sdk.log->count(c.event), 1) << c.event;
    }
    // The image-buffer form sizes the same way and names the node after the image.
    Fixture f;
    // 4 x 2 pixels of 4 bytes, 32 bytes in all, each holding 7.
    std::vector<unsigned char> pixels(4 * 2 * 4, 7);
    ImageStruct image(pixels.data(), 4, 2, common::ECF_RGBA8, true, 0, nullptr, 0);
    IGeometry* g = f.sdk.createGeometryFromImage(stlcompat::String("label"), image, true, true);
    ASSERT_TRUE(g);
    // The same rule applied to the buffer's own size: 4 * 100 / 2 = 200 wide and 100 high. The
    // true passed after the pixel format shows up in the log as "upper-left".
    EXPECT_EQ(f.content(), (std::vector<std::string>{"createBillboard label 4x2 format 4 upper-left",
                                                     "billboard billboard size 200x100"}));
    EXPECT_EQ(std::string(dynamic_cast<Geometry*>(g)->getSceneNode()->getName()), "label");
    // Image-buffer geometries get no engine callbacks.
    EXPECT_EQ(dynamic_cast<FakeGeometry*>(g)->movieEnd(), nullptr);
}

TEST(FacadeGeometryLoading, ImageBuffersOfOtherFormatsAreHandedOverAsRGBA)
{
    Fixture f;
    // Two RGB pixels in one row. Each gains an alpha of 255 on the way to the renderer, so 6 bytes
    // become 8.
    std::vector<unsigned char> rgb = {10, 20, 30, 40, 50, 60};
    ImageStruct image(rgb.data(), 2, 1, common::ECF_RGB8, true, 0, nullptr, 0);
    ASSERT_TRUE(f.sdk.createGeometryFromImage(stlcompat::String("rgb"), image, true, false));
    EXPECT_EQ(f.sdk.log->count("createBillboard rgb 2x1 format 4 upper-left"), 1);
    EXPECT_EQ(f.renderer->lastBillboardPixels, (std::vector<unsigned char>{10, 20, 30, 255, 40, 50, 60, 255}));

    // Grey rows keep their order.
    std::vector<unsigned char> gray = {5, 250};
    // One pixel wide and two high, with false for the origin flag, so "upper-left" is missing from
    // the logged call. Each grey value is repeated for red, green and blue and followed by alpha
    // 255; 5 stays ahead of 250, which shows that no row flip took place.
    ImageStruct column(gray.data(), 1, 2, common::ECF_GRAY8, false, 0, nullptr, 0);
    ASSERT_TRUE(f.sdk.createGeometryFromImage(stlcompat::String("gray"), column, true, false));
    EXPECT_EQ(f.sdk.log->count("createBillboard gray 1x2 format 4"), 1);
    EXPECT_EQ(f.renderer->lastBillboardPixels, (std::vector<unsigned char>{5, 5, 5, 255, 250, 250, 250, 255}));

    // A plane takes the image as its texture under the given name.
    ASSERT_TRUE(f.sdk.createGeometryFromImage(stlcompat::String("flat"), image, false, false));
    EXPECT_EQ(f.sdk.log->count("setTexture flat 2x1"), 1);
}

TEST(FacadeGeometryLoading, FailuresLeaveNoGeometryBehind)
{
    static unsigned char pixel[4] = {1, 2, 3, 4};
    // Declared before the case table because the lambdas there capture it by reference and run
    // later, inside the loop.
    const ImageStruct onePixel(pixel, 1, 1, common::ECF_RGBA8, true, 0, nullptr, 0);
    // arrange makes one renderer operation fail, create runs the call under test, and codes lists
    // the exact errors the callback must have received. An empty codes list is a real expectation:
    // no error at all.
    struct Case {
        const char* name;
        std::function<void(ContentRenderer&)> arrange;
        std::function<IGeometry*(ContentSDK&, const Path&)> create;
        std::vector<int> codes;
        const char* cleanUp;  // the release expected, or null
    };
    // The forms that take a file report 0x104 and those that take a buffer 0x105, except for a
    // refused movie texture, which reports nothing. "release plane" is expected where the plane
    // was already made when its texture was refused; where the creation itself failed, there is
    // nothing to release.
    const std::vector<Case> cases = {
        {"image texture refused", [](ContentRenderer& r) { r.textureResult = false; },
         [](ContentSDK& s, const Path& p) { return s.createGeometryFromImage(p); }, {0x104}, "release plane"},
        {"movie texture refused", [](ContentRenderer& r) { r.movieResult = false; },
         [](ContentSDK& s, const Path& p) { return s.createGeometryFromMovie(p); }, {}, "release plane"},
        {"plane refused", [](ContentRenderer& r) { r.failPlane = true; },
         [](ContentSDK& s, const Path& p) { return s.createGeometryFromMovie(p); }, {0x104}, nullptr},
        {"model refused", [](ContentRenderer& r) { r.failModel = true; },
         [](ContentSDK& s, const Path& p) { return s.createGeometry(p); }, {0x104}, nullptr},
        {"buffer plane texture refused", [](ContentRenderer& r) { r.textureResult = false; },
         [&](ContentSDK& s, const Path&) { return s.createGeometryFromImage(stlcompat::String("b"), onePixel); },
         {0x105}, "release plane"},
        {"buffer billboard refused", [](ContentRenderer& r) { r.failBillboard = true; },
         [&](ContentSDK& s, const Path&) { return s.createGeometryFromImage(stlcompat::String("b"), onePixel, true); },
         {0x105}, nullptr},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.arrange(*f.renderer);
        const std::string file = touch(f.folder.path(), "content.mp4");
        EXPECT_EQ(c.create(f.sdk, Path::fromUTF8(file.c_str())), nullptr) << c.name;
        // Checked in all cases, also where cleanUp is null: a half-made geometry must not remain
        // in the renderer's list.
        EXPECT_TRUE(f.renderer->geometries.empty()) << c.name;
        if (c.cleanUp) {
            EXPECT_EQ(f.sdk.log->count(c.cleanUp), 1) << c.name;
        }
        EXPECT_EQ(f.callback.errors, c.codes) << c.name;
    }
}

TEST(FacadeGeometryLoading, MissingFilesAndUnknownKindsFail)
{
    Fixture f;
    const std::string missing = f.folder.path() + "/absent.obj";
    EXPECT_EQ(f.sdk.createGeometry(Path::fromUTF8(missing.c_str())), nullptr);
    EXPECT_EQ(f.callback.errors, (std::vector<int>{0x101}));
    EXPECT_EQ(f.callback.lastText, "File does not exist: " + missing);

    const std::string file = touch(f.folder.path(), "model.obj");
    // This file exists, so the failure now comes from the kind: 7 is not one that loadGeometry
    // knows. The error list is never cleared in this test, so the new code 0x104 follows the
    // earlier 0x101.
    EXPECT_EQ(f.sdk.loadGeometry(Path::fromUTF8(file.c_str()), 7, false, false), nullptr);
    EXPECT_EQ(f.callback.errors, (std::vector<int>{0x101, 0x104}));
    // The counterpart for image buffers, where an unknown kind gives 0x105. No renderer call is
    // logged for any of the three failures.
    EXPECT_EQ(f.sdk.createGeometryFromImageStruct(stlcompat::String("x"), ImageStruct(), 7), nullptr);
    EXPECT_EQ(f.callback.errors.back(), 0x105);
    EXPECT_TRUE(f.content().empty());
}

TEST(FacadeGeometryLoading, ZipPackagesPickTheirModelMemberAndCustomAnimations)
{
    struct Case {
        std::vector<std::string> members;
        const char* loaded;  // the member loaded, or null
    };
    // Rows one and three hold an md2 name after the obj name and expect the obj one. Row two shows
    // that a member is loaded under its lower-case name, and row three that a name ending in _enc
    // counts as a model. In row four neither ply nor png does, so the creation fails.
    const Case cases[] = {
        {{"readme.txt", "model.obj", "model.md2", "CustomAnimations/walk.xml", "CustomAnimations/run.xml"},
         "model.obj"},
        {{"textures/a.png", "Model.TFBX"}, "model.tfbx"},
        {{"model.obj_enc", "a.md2_enc"}, "model.obj_enc"},
        {{"model.ply", "image.png"}, nullptr},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The file on disk holds a single "x"; the fake renderer's member list stands in for the
        // contents of the package. The upper-case ".ZIP" checks that the extension is recognised
        // in any case.
        f.renderer->archiveMembers = c.members;
        const std::string zip = touch(f.folder.path(), "package.ZIP");
        IGeometry* g = f.sdk.createGeometry(Path::fromUTF8(zip.c_str()));
        // The expected log is built in call order. The archive is added first and removed last,
        // also when no model is found, so a package never stays registered with the renderer.
        std::vector<std::string> expected = {"addArchive " + zip};
        if (c.loaded) {
            expected.push_back("createGeometry " + std::string(c.loaded) + " | " + zip);
            expected.push_back("listArchiveFolder " + zip + " CustomAnimations");
            // Animations follow in the order of the member list, not sorted: walk comes before
            // run. Their paths are passed on in lower case, so "CustomAnimations/walk.xml" is
            // expected as "customanimations/walk.xml".
            for (const std::string& m : c.members)
                if (m.rfind("CustomAnimations/", 0) == 0) {
                    std::string lower = m;
                    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                    expected.push_back("model custom animations " + lower);
                }
        }
        expected.push_back("removeArchive " + zip);
        EXPECT_EQ(f.content(), expected) << (c.loaded ? c.loaded : "none");
        EXPECT_EQ(g != nullptr, c.loaded != nullptr);
        EXPECT_EQ(f.callback.errors, c.loaded ? std::vector<int>{} : std::vector<int>{0x104});
    }
    // Without a listing from the renderer.
    Fixture f;
    f.renderer->listArchive = false;
    const std::string zip = touch(f.folder.path(), "broken.zip");
    EXPECT_EQ(f.sdk.createGeometry(Path::fromUTF8(zip.c_str())), nullptr);
    // Two codes for a single call: 0x101 because the package could not be listed, then 0x104
    // because no geometry came of it.
    EXPECT_EQ(f.callback.errors, (std::vector<int>{0x101, 0x104}));
}

TEST(FacadeGeometryLoading, UnloadingTakesTheGeometryOffTheRadarAndTheGroupFirst)
{
    Fixture f;
    EXPECT_FALSE(f.sdk.unloadGeometry(nullptr));
    const std::string file = touch(f.folder.path(), "model.obj");
    IGeometry* a = f.sdk.createGeometry(Path::fromUTF8(file.c_str()));
    ASSERT_TRUE(a);
    f.renderer->radar = new FakeRadar(f.sdk.log);
    // Asking twice must return the same group. The log check after it confirms that the group was
    // given to the renderer just once.
    ASSERT_EQ(f.sdk.createAnnotatedGeometriesGroup(), f.sdk.createAnnotatedGeometriesGroup());
    EXPECT_EQ(f.sdk.log->count("renderer group set"), 1);
    EXPECT_TRUE(f.sdk.unloadGeometry(a));
    // One the renderer does not hold: its answer.
    FakeGeometry stranger(f.sdk.log, "stranger", EGEOMETRY_TYPE_3D, nullptr);
    EXPECT_FALSE(f.sdk.unloadGeometry(&stranger));
    // The removals from radar and group come before the renderer's unload, while the geometry
    // still exists; "deleted" follows at the end. For the stranger both removals are logged as
    // well, but no unload, and the call returns false.
    std::vector<std::string> order =
        eventsStartingWith(*f.sdk.log, {"radar remove", "group remove", "unload", "deleted"});
    EXPECT_EQ(order, (std::vector<std::string>{"radar remove model", "group remove model silent", "unload model",
                                               "deleted model", "radar remove stranger",
                                               "group remove stranger silent"}));
}

TEST(FacadeGeometryLoading, ListingLeavesOutTheRadarGeometryAndPauseReachesEveryMovie)
{
    Fixture f;
    f.renderer->make("first", EGEOMETRY_TYPE_3D);
    f.renderer->make("radar", EGEOMETRY_TYPE_RADAR);
    f.renderer->make("second", EGEOMETRY_TYPE_PLANE);
    EXPECT_EQ(f.sdk.getLoadedGeometries().size(), 3u);  // no radar yet: listed as the renderer has it
    f.renderer->radar = new FakeRadar(f.sdk.log);
    // Now that a radar is set, the geometry of radar type drops out of the list, while the other
    // two keep their order.
    stlcompat::Vector<IGeometry*> listed = f.sdk.getLoadedGeometries();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(dynamic_cast<FakeGeometry*>(listed[0])->label, "first");
    EXPECT_EQ(dynamic_cast<FakeGeometry*>(listed[1])->label, "second");
    f.sdk.pauseAllMovieTextures();
    // "radar movie" is among the prefixes so that a pause reaching the radar geometry would show
    // up as an extra entry and fail the comparison.
    EXPECT_EQ(eventsStartingWith(*f.sdk.log, {"first movie", "second movie", "radar movie"}),
              (std::vector<std::string>{"first movie paused", "second movie paused"}));
}

TEST(FacadeGeometryLoading, PickingHandsTheMaximumAndTheCandidatesToTheRenderer)
{
    Fixture f;
    FakeGeometry* a = f.renderer->make("a", EGEOMETRY_TYPE_3D);
    FakeGeometry* b = f.renderer->make("b", EGEOMETRY_TYPE_3D);
    // This picker always reports a and then b, whatever maximum or candidates it is given. Any
    // limit seen in the results below must therefore come from the facade.
    f.renderer->pick = [&](int, int, bool, std::vector<GeometryHit>& hits) {
        for (FakeGeometry* g : {a, b}) {
            GeometryHit hit;
            hit.geometry = g;
            hits.push_back(hit);
        }
    };
    // With the defaults the renderer is asked for boxes, a maximum of 0 and all geometries. Both
    // hits come back, so 0 means no limit and not "none".
    EXPECT_EQ(f.sdk.getAllGeometriesFromViewportCoordinates(3, 4).size(), 2u);
    EXPECT_EQ(f.sdk.getAllGeometriesFromViewportCoordinates(3, 4, true, 5).size(), 2u);
    std::vector<IGeometry*> only = {b};
    const stlcompat::Vector<IGeometry*> candidates(only);
    // A renderer that ignores the maximum is still cut to it.
    EXPECT_EQ(f.sdk.getAllGeometriesFromViewportCoordinates(3, 4, false, 1, &candidates).size(), 1u);
    // The single pick asks for a maximum of 1 and returns the first hit, here a.
    EXPECT_EQ(f.sdk.getGeometryFromViewportCoordinates(7, 8, true), a);
    EXPECT_EQ(eventsStartingWith(*f.sdk.log, {"pick"}),
              (std::vector<std::string>{"pick 3 4 boxes max 0 all", "pick 3 4 triangles max 5 all",
                                        "pick 3 4 boxes max 1 listed", "pick 7 8 triangles max 1 all"}));
}

TEST(FacadeGeometryLoading, EngineEventsReachTheApplication)
{
    Fixture f;
    const std::string file = touch(f.folder.path(), "model.md2");
    FakeGeometry* g = dynamic_cast<FakeGeometry*>(f.sdk.createGeometry(Path::fromUTF8(file.c_str())));
    ASSERT_TRUE(g);

    // Model animations: reported once at the end frame (or the start frame when
    // played backwards), never while running or without a name.
    struct ScriptedNode : vela::scene::CAnimatedMeshSceneNode {
        ScriptedNode() : CAnimatedMeshSceneNode(nullptr, nullptr, nullptr, 667, {}, {}, {1, 1, 1}) {}
        vela::f32 getFrameNr() const override { return frame; }
        vela::s32 getStartFrame() const override { return 0; }
        vela::s32 getEndFrame() const override { return 40; }
        vela::f32 getAnimationSpeed() const override { return speed; }
        float frame = 0;
        float speed = 25;
    };
    struct Case {
        const char* playing;
        float frame, speed;
        bool reported;
    };
    // At speed 25 the end is frame 40, and at speed -25 it is frame 0. Frame 0 at speed 25 is the
    // start of a forward run and is not reported, so the direction has to be taken from the sign
    // of the speed.
    const Case cases[] = {
        {"walk", 40, 25, true}, {"walk", 20, 25, false}, {"", 40, 25, false},
        {"walk", 0, -25, true}, {"walk", 0, 25, false},
    };
    ScriptedNode* node = new ScriptedNode();
    FakeGeometry* animated = new FakeGeometry(f.sdk.log, "animated", EGEOMETRY_TYPE_3D, node);
    // OnAnimationEnd receives a scene node, while the application is told a geometry. The geometry
    // has to be among the renderer's for the facade to get from one to the other.
    f.renderer->geometries.push_back(animated);
    for (const Case& c : cases) {
        // All rows share one fixture, so the events of the previous row are dropped first.
        f.callback.animationEnds.clear();
        animated->setPlayingAnimation(c.playing, "");
        node->frame = c.frame;
        node->speed = c.speed;
        f.sdk.OnAnimationEnd(node);
        EXPECT_EQ(f.callback.animationEnds.size(), c.reported ? 1u : 0u) << c.playing << " " << c.frame;
        if (c.reported) {
            EXPECT_EQ(f.callback.animationEnds[0],
                      std::make_pair(static_cast<IGeometry*>(animated), std::string("walk")));
            // The name is cleared once the end has been reported. That is what makes the second
            // call with the same node and frame stay silent.
            EXPECT_EQ(std::string(animated->getCurrentAnimationName(1).c_str()), "");
            f.sdk.OnAnimationEnd(node);  // cleared: not twice
            EXPECT_EQ(f.callback.animationEnds.size(), 1u);
        }
    }

    // Custom animations report their name; movies their geometry.
    g->setPlayingAnimation("", "spin");
    g->customAnimation()->onCustomAnimationEnd(g);
    // The last row of the table above reports nothing, so the list was empty before this event. A
    // reported row at the end of the table would make this count 2.
    ASSERT_EQ(f.callback.animationEnds.size(), 1u);
    EXPECT_EQ(f.callback.animationEnds[0], std::make_pair(static_cast<IGeometry*>(g), std::string("spin")));
    g->movieEnd()->onMovieTextureEnd(nullptr, g);
    ASSERT_EQ(f.callback.movieEnds.size(), 1u);
    EXPECT_EQ(f.callback.movieEnds[0].first, g);

    // Without an application callback the events are dropped.
    f.sdk.registerCallback(nullptr);
    g->customAnimation()->onCustomAnimationEnd(g);
    g->movieEnd()->onMovieTextureEnd(nullptr, g);
    // Both counts are still 1 from the events before the callback was taken away.
    EXPECT_EQ(f.callback.animationEnds.size(), 1u);
    EXPECT_EQ(f.callback.movieEnds.size(), 1u);
}

}  // namespace
}  // namespace trelvo
