/*
 * Renders a mirror-like quad surrounded by cube maps, panoramas or a zipped cube, and tells from
 * the colour of the centre pixel what is reflected. The fixture writes its image files at run
 * time; load() passes a path and a kind to the renderer and hands back the error text, centre()
 * draws a frame and reads it, and faceOf() turns the colour into a face index. Kind 0 stands for a
 * cube and 1 for a panorama. The last two tests check face sizes, directions and sampling
 * directly, without the fixture.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"
#include "tests/Rendering/ViewFillingQuad.h"

#include "Rendering/Effects/EnvironmentMap.h"
#include "Rendering/Geometries/Geometry.h"

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/COpenGLTexture.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <thread>

namespace trelvo {
namespace {

using namespace rendertest;

// The order matters: an index into this list also picks the colour in kFaceColours, is the face
// number cubeFolder() takes and is what faceOf() returns.
const char* const kFaces[6] = {"positive_x.png", "negative_x.png", "positive_y.png",
                               "negative_y.png", "positive_z.png", "negative_z.png"};

struct Colour {
    int r, g, b;
};
// No two entries are alike and each channel is 0 or 255, so two faces differ by 255 in at least
// one channel and the tolerance in faceOf() cannot mix them up.
const Colour kFaceColours[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// Bitwise CRC-32 as ZIP wants it, without a lookup table. The register starts with all bits set
// and is inverted at the end, so empty data gives 0.
uint32_t crc32(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in just when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
// The low half goes first, so 0x04034b50 comes out as the bytes 50 4b 03 04, which open a ZIP
// member.
void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A ZIP archive of stored members.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out, central;
    for (const auto& m : members) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(m.second);
        // These 26 bytes are the same in the local header and the directory entry, so they are
        // built once: version, flags, method, time, date, checksum, two sizes and two lengths.
        std::string common;
        put16(common, 20), put16(common, 0), put16(common, 0), put16(common, 0), put16(common, 0);
        put32(common, crc), put32(common, static_cast<uint32_t>(m.second.size())),
            put32(common, static_cast<uint32_t>(m.second.size()));
        put16(common, static_cast<uint32_t>(m.first.size())), put16(common, 0);
        put32(out, 0x04034b50);
        out += common + m.first + m.second;
        put32(central, 0x02014b50);
        put16(central, 20);
        central += common;
        put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
        central += m.first;
    }
    // Read before central is appended, so it is the position where the directory begins; the end
    // record needs it to lead to the entries.
    const uint32_t start = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50), put16(out, 0), put16(out, 0);
    put16(out, static_cast<uint32_t>(members.size())), put16(out, static_cast<uint32_t>(members.size()));
    put32(out, static_cast<uint32_t>(central.size())), put32(out, start), put16(out, 0);
    std::ofstream(path, std::ios::binary) << out;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A reflective model (its texture has a white "_reflective" companion) filling
// the view, 1000 in front of the camera.
class EnvironmentMapTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        driver = engine->getVideoDriver();
        dir = tempPath("");
        // Written ahead of the quad, so that the companion image is already there when the model
        // is loaded.
        geomtest::writeSolidImage(dir + "quad_reflective.png", geomtest::RGBA{255, 255, 255, 255});
        geometry = loadViewFillingQuad(renderer.get(), dir, geomtest::RGBA{40, 40, 40, 255});
        ASSERT_NE(geometry, nullptr);
        node = geometry->getSceneNode();
    }

    // Writes an image of one colour (and format) as a file.
    void writeImage(const std::string& path, int w, int h, Colour c, bool alpha = false)
    {
        vela::video::IImage* image = driver->createImage(alpha ? vela::video::ECF_RGBA8 : vela::video::ECF_RGB8,
                                                         vela::core::dimension2du(static_cast<vela::u32>(w),
                                                                                  static_cast<vela::u32>(h)));
        image->fill(vela::video::SColor(alpha ? 128 : 255, static_cast<vela::u32>(c.r), static_cast<vela::u32>(c.g),
                                        static_cast<vela::u32>(c.b)));
        ASSERT_TRUE(driver->writeImageToFile(image, path.c_str())) << path;
        image->drop();
    }
    // A folder with the six faces; one face may get another colour or an alpha channel.
    std::string cubeFolder(const char* name, int changedFace = -1, Colour changed = {0, 0, 0}, int alphaFace = -1)
    {
        // The default of -1 matches no index of the loop, so without further arguments all six
        // faces keep their own colour and have no alpha channel.
        const std::string folder = tempPath(name);
        common::createDirectories(Path::fromUTF8(folder.c_str()));
        for (int i = 0; i < 6; ++i)
            writeImage(folder + "/" + kFaces[i], 8, 8, i == changedFace ? changed : kFaceColours[i], i == alphaFace);
        return folder;
    }
    Pixel centre()
    {
        frame();
        return shot(W / 2, H / 2);
    }
    bool load(const std::string& path, int kind, std::string* err = nullptr)
    {
        // GoogleTest allows one stderr capture at a time, so load() must not be called while
        // another one is open.
        testing::internal::CaptureStderr();
        const bool ok = renderer->loadEnvironmentMap(Path::fromUTF8(path.c_str()), kind);
        const std::string text = testing::internal::GetCapturedStderr();
        if (err)
            *err = text;
        return ok;
    }
    // Gives the index of the face whose colour is within 3 of p in every channel, or -1. For
    // example (253, 1, 2) is face 0, while (90, 60, 30) is none.
    static int faceOf(const Pixel& p)
    {
        for (int i = 0; i < 6; ++i) {
            if (std::abs(p.r - kFaceColours[i].r) < 4 && std::abs(p.g - kFaceColours[i].g) < 4 &&
                std::abs(p.b - kFaceColours[i].b) < 4)
                return i;
        }
        return -1;
    }

    vela::video::IVideoDriver* driver = nullptr;
    std::string dir;
    vela::scene::ISceneNode* node = nullptr;
    // Owned by the renderer.
    Geometry* geometry = nullptr;
};

TEST_F(EnvironmentMapTest, CubeFromAFolderIsReflectedAndReplaced)
{
    // The reflective built-in program draws the model.
    frame();
    EXPECT_EQ(static_cast<int>(node->getMaterial(0).MaterialType),
              engine->getBuiltInShaderMaterial(EBS_DIFFUSE_SOLID + 4));
    const std::string folder = cubeFolder("cube");
    ASSERT_TRUE(load(folder, 0));
    ASSERT_NE(engine->getEnvironmentMapTexture(), nullptr);
    EXPECT_EQ(node->getMaterial(0).getTexture(4), engine->getEnvironmentMapTexture());
    EXPECT_STREQ(renderer->getEnvironmentMapPath().asUTF8(), folder.c_str());
    EXPECT_EQ(engine->getEnvironmentMapType(), 0);
    const Pixel p = centre();
    // Which face the camera sees reflected is found out, not assumed; the index then picks the
    // face to recolour in the second cube.
    const int face = faceOf(p);
    ASSERT_GE(face, 0) << p.r << " " << p.g << " " << p.b;

    // A model loaded after the map reflects it as well.
    IGeometry* second = renderer->createGeometry(Path::fromUTF8((dir + "quad.obj").c_str()), Path());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dynamic_cast<Geometry*>(second)->getSceneNode()->getMaterial(0).getTexture(4),
              engine->getEnvironmentMapTexture());
    EXPECT_TRUE(renderer->unloadGeometry(second));

    // The same face in another colour: the reflection follows the new map.
    const std::string other = cubeFolder("cube2", face, Colour{90, 60, 30});
    // The new colour is unlike every entry of kFaceColours, so matching it proves that the pixel
    // comes from the second cube.
    ASSERT_TRUE(load(other, 0));
    const Pixel q = centre();
    EXPECT_NEAR(q.r, 90, 3);
    EXPECT_NEAR(q.g, 60, 3);
    EXPECT_NEAR(q.b, 30, 3);

    // A failed load keeps the map and its path.
    std::string err;
    EXPECT_FALSE(load(tempPath("empty"), 0, &err));
    EXPECT_NE(err.find("ERROR: Failed to load environment map: '"), std::string::npos) << err;
    EXPECT_NE(err.find("positive_x.png' is missing"), std::string::npos) << err;
    EXPECT_STREQ(renderer->getEnvironmentMapPath().asUTF8(), other.c_str());
    // The -1 rules out a return to the first cube, and the red of 90 shows that the second one is
    // still drawn.
    EXPECT_EQ(faceOf(centre()), -1);
    EXPECT_NEAR(centre().r, 90, 3);

    // After a lost context the map comes back from its path; the old GL name
    // belonged to the lost context and is not deleted in the new one.
    const GLuint stale =
        static_cast<vela::video::COpenGLTexture*>(engine->getEnvironmentMapTexture())->getGLName();
    // The old name has to be read before this call, which replaces the texture. The context is not
    // really lost here, so the old texture stays alive unless somebody deletes it, and the
    // glIsTexture() check below would notice that.
    engine->reloadOpenGLResources();
    ASSERT_NE(engine->getEnvironmentMapTexture(), nullptr);
    EXPECT_NE(static_cast<vela::video::COpenGLTexture*>(engine->getEnvironmentMapTexture())->getGLName(), stale);
    EXPECT_TRUE(glIsTexture(stale));
    EXPECT_NEAR(centre().r, 90, 3);

    // Release clears the texture and slot 4 of the material but leaves the path as it was.
    engine->releaseEnvironmentMap();
    EXPECT_EQ(engine->getEnvironmentMapTexture(), nullptr);
    EXPECT_EQ(node->getMaterial(0).getTexture(4), nullptr);
    EXPECT_STREQ(renderer->getEnvironmentMapPath().asUTF8(), other.c_str());
}

// The reflective model in the screen system, with the tracking values of
// every frame: it shows the map.
TEST_F(EnvironmentMapTest, AModelOfTheScreenSystemReflectsTheMap)
{
    // No pose is supplied for this system, so the distance of 1000 in front of the camera comes
    // from the translation.
    geometry->setCoordinateSystemID(0);
    geometry->setTranslation(Vector3d(0, 0, -1000));
    ASSERT_TRUE(load(cubeFolder("cube"), 0));
    for (int i = 0; i < 3; ++i) {
        renderer->setTrackingValues({}, true);
        const Pixel p = centre();
        EXPECT_GE(faceOf(p), 0) << i << ": " << p.r << " " << p.g << " " << p.b;
        EXPECT_TRUE(geometry->getIsRendered()) << i;
    }
}

TEST_F(EnvironmentMapTest, KindsAndMessages)
{
    std::string err;
    EXPECT_FALSE(load("/nonexistent", 7, &err));
    EXPECT_NE(err.find("ERROR: Failed to load environment map: Unsupported Environment Map Format 7"),
              std::string::npos)
        << err;
    const std::string panorama = tempPath("pano.png");
    writeImage(panorama, 100, 50, Colour{10, 200, 30});
    EXPECT_FALSE(load(panorama, 7, &err));
    EXPECT_NE(err.find("Unsupported Environment Map Format 7"), std::string::npos);

    EXPECT_FALSE(load(tempPath("missing.png"), 1, &err));
    EXPECT_NE(err.find("ERROR: Failed to load environment map: "), std::string::npos);
    EXPECT_NE(err.find("missing.png is missing"), std::string::npos) << err;

    // Face 3 alone gets an alpha channel, so the six images differ in format but not in size.
    const std::string mixed = cubeFolder("mixed", -1, Colour{0, 0, 0}, 3);
    EXPECT_FALSE(load(mixed, 0, &err));
    EXPECT_NE(err.find("ERROR: Failed to load environment map '" + mixed +
                       "': all images must have same color format. Please ensure that either all image files have "
                       "an alpha channel, or none has."),
              std::string::npos)
        << err;
    // The four loads above all failed, so no map has been set in this test yet.
    EXPECT_EQ(engine->getEnvironmentMapTexture(), nullptr);

    // A panorama given as a cube map loads as a panorama.
    ASSERT_TRUE(load(panorama, 0));
    // The file was passed with kind 0, but the type reported is that of the panorama, and the
    // reload below must keep it.
    EXPECT_EQ(engine->getEnvironmentMapType(), 1);
    const Pixel p = centre();
    EXPECT_NEAR(p.r, 10, 3);
    EXPECT_NEAR(p.g, 200, 3);
    EXPECT_NEAR(p.b, 30, 3);
    engine->reloadOpenGLResources();
    EXPECT_EQ(engine->getEnvironmentMapType(), 1);
    EXPECT_NEAR(centre().g, 200, 3);

    // Starts as true, so the false expected below must come from the call. join() makes sure that
    // the thread has written the answer before it is read.
    bool answer = true;
    testing::internal::CaptureStderr();
    std::thread([&] { answer = renderer->loadEnvironmentMap(Path::fromUTF8(panorama.c_str()), 1); }).join();
    EXPECT_FALSE(answer);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "ERROR: Environment map can only be loaded in the renderer thread"),
              std::string::npos);
}

TEST_F(EnvironmentMapTest, CubeFromAZipArchiveIsUnmountedAfterwards)
{
    const std::string folder = cubeFolder("zipped");
    std::vector<std::pair<std::string, std::string>> members;
    for (const char* face : kFaces)
        members.push_back({face, readFile(folder + "/" + face)});
    const std::string zip = tempPath("cube.zip");
    writeZip(zip, members);
    ASSERT_TRUE(load(zip, 0));
    EXPECT_GE(faceOf(centre()), 0);
    // The members are no longer reachable by their bare names.
    testing::internal::CaptureStderr();
    // The members were stored without a folder in front, so a hit under this name would point to
    // an archive that is still mounted.
    vela::video::IImage* inside = driver->createImageFromFile("positive_x.png");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(inside, nullptr);
    if (inside)
        inside->drop();
    std::string err;
    EXPECT_FALSE(load(tempPath("broken.zip"), 0, &err));
    EXPECT_STREQ(renderer->getEnvironmentMapPath().asUTF8(), zip.c_str());
}

TEST_F(EnvironmentMapTest, FacesInOtherFormatsAreConvertedToRGBA)
{
    // Plain PBM pictures (all white) named as the faces decode as 16-bit A1R5G5B5.
    const std::string folder = tempPath("pbm");
    common::createDirectories(Path::fromUTF8(folder.c_str()));
    for (const char* face : kFaces)
        std::ofstream(folder + "/" + face) << "P1\n3 3\n0 0 0\n0 0 0\n0 0 0\n";
    // Makes sure that the pictures really decode to 16 bits, since otherwise the load below would
    // pass without testing the conversion.
    vela::video::IImage* probe = driver->createImageFromFile((folder + "/" + kFaces[0]).c_str());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->getColorFormat(), vela::video::ECF_A1R5G5B5);
    probe->drop();
    ASSERT_TRUE(load(folder, 0));
    const Pixel p = centre();
    // The five-bit channels must be widened to the full range: 31 has to become about 255, whereas
    // a plain shift would give 248 and fail here.
    EXPECT_GT(p.r, 250);
    EXPECT_GT(p.g, 250);
    EXPECT_GT(p.b, 250);
}

TEST(EnvironmentMapFaces, SideFromPanoramaWidth)
{
    // The values fit a quarter of the width, cut to a whole number, raised to a power of two and
    // kept within 16 to 2048. 1000 / 4 = 250 gives 256, 65 / 4 = 16 stays 16, 68 / 4 = 17 gives
    // 32, and 20000 / 4 = 5000 is held at 2048.
    const int cases[][2] = {{1000, 256}, {100, 32}, {40, 16}, {20000, 2048}, {0, 16}, {64, 16}, {65, 16},
                            {68, 32},    {8192, 2048}, {8191, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(environmentFaceSide(c[0]), c[1]) << c[0];
}

TEST(EnvironmentMapFaces, DirectionsPixelsAndSampling)
{
    platform::egl::PbufferContext context;
    ASSERT_TRUE(makeContext(context));
    {
        // The enclosing block ends before context.release(), so the renderer is destroyed while
        // its context still exists.
        std::unique_ptr<IRenderer> renderer(createRenderer(W, H, ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
        vela::video::IVideoDriver* driver = static_cast<EngineRenderer*>(renderer.get())->getVideoDriver();

        // Face centres point along the six axes, each once.
        int seen[3][2] = {};
        for (int f = 0; f < 6; ++f) {
            // With a side of 4 the pixel centres run from 0 to 3, so 1.5 is the middle of the
            // face.
            EnvMapCubeImageSide face(f, 4);
            const Vector3d d = face.getDirection(1.5f, 1.5f);
            EXPECT_NEAR(d.norm(), 1.0f, 1e-5f);
            const float a[3] = {d.x, d.y, d.z};
            for (int k = 0; k < 3; ++k) {
                // A component beyond 0.999 marks the axis; the second index is 0 for its negative
                // and 1 for its positive direction.
                if (std::fabs(a[k]) > 0.999f)
                    seen[k][a[k] > 0]++;
            }
        }
        for (auto& axis : seen) {
            EXPECT_EQ(axis[0], 1);
            EXPECT_EQ(axis[1], 1);
        }
        const Vector3d front = EnvMapCubeImageSide(2, 4).getDirection(1.5f, 1.5f);
        EXPECT_NEAR(front.z, -1.0f, 1e-5f);

        testing::internal::CaptureStderr();
        // Face 7 does not exist, so the object falls back to face 0 and reports it. With a side of
        // 2 the valid positions are 0 and 1, so the next two writes are refused with a message.
        EnvMapCubeImageSide odd(7, 2);
        odd.setDataPixel(2, 0, 1, 2, 3);
        odd.setDataPixel(-1, 0, 1, 2, 3);
        odd.setDataPixel(1, 1, 10, 20, 30);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(odd.getFace(), 0);
        EXPECT_NE(err.find("ERROR: Specified texture orientation not supported for creating cube image side from lat long"),
                  std::string::npos);
        EXPECT_NE(err.find("ERROR: setDataPixel called with position outside of Image Dimensions"), std::string::npos);
        const unsigned char* data = odd.getData();
        // Pixel (1, 1) is number 1 * 2 + 1 = 3, and at 4 bytes a pixel it starts at byte 12. Alpha
        // is filled in as 255.
        EXPECT_EQ(data[12], 10);
        EXPECT_EQ(data[13], 20);
        EXPECT_EQ(data[14], 30);
        EXPECT_EQ(data[15], 255);
        EXPECT_EQ(data[0], 0);

        // An 8 x 4 panorama: column 0 red 200, column 7 red 100, row 0 green 50, row 3 green 250.
        vela::video::IImage* image = driver->createImage(vela::video::ECF_RGB8, vela::core::dimension2du(8, 4));
        for (vela::u32 y = 0; y < 4; ++y) {
            for (vela::u32 x = 0; x < 8; ++x) {
                const vela::u32 red = x == 0 ? 200 : (x == 7 ? 100 : 0);
                const vela::u32 green = y == 0 ? 50 : (y == 3 ? 250 : 0);
                image->setPixel(x, y, vela::video::SColor(255, red, green, 0));
            }
        }
        const EnvMapLatLong latLong(image);
        const float pi = 3.1415927f;
        float u, v;
        latLong.getPixelCoordinates(Vector3d(0, 0, 1), u, v);
        // Whole numbers are pixel centres, so +z lies on the left edge of column 0 at -0.5, and
        // the horizon at 1.5 is midway between rows 1 and 2.
        EXPECT_NEAR(u, -0.5f, 1e-5f);
        EXPECT_NEAR(v, 1.5f, 1e-5f);
        // Just left of column 0's centre: blends with the last column.
        const float a = 0.25f / 8.0f * 2 * pi;
        unsigned char rgb[3];
        // A quarter of a column to the right of -0.5 is u = -0.25, so three quarters of column 0
        // and one quarter of column 7 give 150 + 25 = 175.
        latLong.sample(Vector3d(-std::sin(a), 0, std::cos(a)), rgb);
        EXPECT_NEAR(rgb[0], 0.75 * 200 + 0.25 * 100, 1);
        // Straight up: the top row only, not blended with the bottom one.
        latLong.sample(Vector3d(0, 1, 0), rgb);
        // Wrapping vertically as well would mix 50 and 250 to 150 here.
        EXPECT_EQ(rgb[1], 50);
        latLong.sample(Vector3d(0, -1, 0), rgb);
        EXPECT_EQ(rgb[1], 250);
        image->drop();
    }
    context.release();
}

}  // namespace
}  // namespace trelvo
