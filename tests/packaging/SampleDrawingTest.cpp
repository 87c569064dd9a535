// The sample program's drawing section: its screenshots show the shipped
// pyramid, lit by the sample's light, standing on the tracked marker over the
// camera image, one per second of the recording, and it prints the same with
// and without a display.
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "tests/support/MarkerSampleSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace trelvo;
namespace ts = trelvo::testsupport;

namespace {

struct SampleRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the sample in examples/ on "data"; display empty: without one.
SampleRun runSample(const std::string& arguments, const char* display, const std::string& work)
{
    const std::string out = work + "/stdout";
    const std::string err = work + "/stderr";
    std::string command = "cd " + quoted(TRELVO_EXAMPLES_DIR) + " && ";
    command += display && *display ? "DISPLAY=" + quoted(display) + " " : std::string("env -u DISPLAY ");
    command += quoted(TRELVO_SAMPLE_EXE) + " " + arguments + " data >" + quoted(out) + " 2>" + quoted(err);
    SampleRun run;
    run.status = std::system(command.c_str());
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

// The output without the numbers that depend on timing and the folder's name.
std::string masked(const std::string& text)
{
    std::string s = std::regex_replace(text, std::regex("(render steps|rendering frame rate)[^\n]*"), "$1 N");
    return std::regex_replace(s, std::regex("screenshots folder: [^\n]*"), "screenshots folder: F");
}

std::string screenshotFolder(const std::string& out)
{
    std::smatch m;
    return std::regex_search(out, m, std::regex("screenshots folder: ([^\n]*)")) ? m[1].str() : std::string();
}

struct Colour {
    int r, g, b;
};

Colour pixel(const graphics::Image& image, int x, int row)
{
    const int y = image.isOriginUpperLeft() ? row : image.getHeight() - 1 - row;
    const unsigned char* p = image.getData() + y * image.getStride() + x * (image.getBytesPerPixel());
    return {p[0], p[1], p[2]};
}

struct Vec {
    float x, y, z;
};

// Model point (mm) to camera coordinates under the true pose.
Vec toCamera(const ts::MarkerPose& pose, const Vec& p)
{
    const float* R = pose.R;
    return {R[0] * p.x + R[1] * p.y + R[2] * p.z + pose.t[0], R[3] * p.x + R[4] * p.y + R[5] * p.z + pose.t[1],
            R[6] * p.x + R[7] * p.y + R[8] * p.z + pose.t[2]};
}

// Pixel (column, row from the top) of a camera point: the shipped frames'
// camera, 320 x 240, f = 306.1, looking along -z.
void project(const Vec& c, float& column, float& row)
{
    const float f = 306.1f;
    column = 160.0f - f * c.x / c.z;
    row = 240.0f - (120.0f - f * c.y / c.z);
}

// The sample's light: directional along (1, -1, -2) in the camera's
// coordinate system, with an ambient 0.3.
const Vec kLightDirection{1, -1, -2};
const float kAmbient = 0.3f;

// The lit colour of a face: its material colour (pyramid.mtl) times the
// ambient plus the cosine between the face and the way to the light.
Colour litColour(const float kd[3], const Vec& normal)
{
    const float ln = std::sqrt(kLightDirection.x * kLightDirection.x + kLightDirection.y * kLightDirection.y +
                               kLightDirection.z * kLightDirection.z);
    const float nn = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    const float cosine =
        -(kLightDirection.x * normal.x + kLightDirection.y * normal.y + kLightDirection.z * normal.z) / (ln * nn);
    const float lighting = std::min(1.0f, kAmbient + std::max(0.0f, cosine));
    return {static_cast<int>(std::lround(255 * kd[0] * lighting)), static_cast<int>(std::lround(255 * kd[1] * lighting)),
            static_cast<int>(std::lround(255 * kd[2] * lighting))};
}

std::string describe(const Colour& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The pyramid of examples/data/models: base +-20 mm, apex 40 mm above the marker.
void expectPyramidOnMarker(const graphics::Image& shot, const graphics::Image& frame, int frameIndex)
{
    const ts::MarkerPose pose = ts::markerSamplePose(frameIndex);
    const Vec apex{0, 0, 40};
    const Vec base[4] = {{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}};
    // Kd of red, green, blue and yellow in pyramid.mtl.
    const float kd[4][3] = {{0.9f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.1f}, {0.1f, 0.2f, 0.9f}, {0.95f, 0.85f, 0.1f}};
    int facesSeen = 0;
    for (int side = 0; side < 4; ++side) {
        const Vec a = toCamera(pose, base[side]);
        const Vec b = toCamera(pose, base[(side + 1) % 4]);
        const Vec c = toCamera(pose, apex);
        // Seen from the camera at the origin: its outward normal points at it.
        const Vec u{b.x - a.x, b.y - a.y, b.z - a.z};
        const Vec v{c.x - a.x, c.y - a.y, c.z - a.z};
        const Vec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        if (n.x * -a.x + n.y * -a.y + n.z * -a.z <= 0)
            continue;
        float pa[2], pb[2], pc[2];
        project(a, pa[0], pa[1]);
        project(b, pb[0], pb[1]);
        project(c, pc[0], pc[1]);
        // Too thin a sliver on the screen to probe its middle.
        const float area = 0.5f * std::fabs((pb[0] - pa[0]) * (pc[1] - pa[1]) - (pc[0] - pa[0]) * (pb[1] - pa[1]));
        if (area < 80)
            continue;
        ++facesSeen;
        const int x = static_cast<int>(std::lround((pa[0] + pb[0] + pc[0]) / 3));
        const int row = static_cast<int>(std::lround((pa[1] + pb[1] + pc[1]) / 3));
        const Colour got = pixel(shot, x, row);
        const Colour lit = litColour(kd[side], n);
        const std::string where = "frame " + std::to_string(frameIndex) + " side " + std::to_string(side) + " at (" +
                                  std::to_string(x) + ", " + std::to_string(row) + ") " + describe(got) +
                                  ", lit " + describe(lit);
        EXPECT_NEAR(got.r, lit.r, 20) << where;
        EXPECT_NEAR(got.g, lit.g, 20) << where;
        EXPECT_NEAR(got.b, lit.b, 20) << where;
    }
    EXPECT_GE(facesSeen, 3) << "frame " << frameIndex;

    // Around the model the camera image shows: the marker's black border and the background.
    const Vec around[] = {{0, 27, 0}, {27, 0, 0}, {0, -27, 0}, {-27, 0, 0}, {70, 70, 0}, {-70, -60, 0}};
    for (const Vec& p : around) {
        float x, row;
        project(toCamera(pose, p), x, row);
        const int ix = static_cast<int>(std::lround(x));
        const int ir = static_cast<int>(std::lround(row));
        if (ix < 2 || ir < 2 || ix > shot.getWidth() - 3 || ir > shot.getHeight() - 3)
            continue;
        const Colour got = pixel(shot, ix, ir);
        const Colour camera = pixel(frame, ix, ir);
        EXPECT_NEAR(got.r, camera.r, 20) << "frame " << frameIndex << " at (" << ix << ", " << ir << ")";
        EXPECT_NEAR(got.g, camera.r, 20) << "frame " << frameIndex << " at (" << ix << ", " << ir << ")";
        EXPECT_NEAR(got.b, camera.r, 20) << "frame " << frameIndex << " at (" << ix << ", " << ir << ")";
    }
}

std::string frameName(int f)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%03d.png", f + 1);
    return name;
}

std::unique_ptr<graphics::Image> loadFrame(int f)
{
    return std::unique_ptr<graphics::Image>(ImageIO::loadImage(
        Path::fromUTF8((std::string(TRELVO_EXAMPLES_DIR) + "/data/markers/images" + frameName(f)).c_str()),
        common::ECF_RGB8));
}

// The camera frame a screenshot shows: the one it differs least from.
int closestFrame(const graphics::Image& shot)
{
    int best = -1;
    long bestSum = 0;
    for (int f = 0; f < ts::MARKER_SAMPLE_FRAMES; ++f) {
        std::unique_ptr<graphics::Image> frame = loadFrame(f);
        if (!frame)
            return -1;
        long sum = 0;
        for (int row = 0; row < shot.getHeight(); ++row)
            for (int x = 0; x < shot.getWidth(); ++x)
                sum += std::abs(pixel(shot, x, row).g - pixel(*frame, x, row).g);
        if (best < 0 || sum < bestSum)
            best = f, bestSum = sum;
    }
    return best;
}

}  // namespace

TEST(SampleDrawing, ScreenshotsShowThePyramidOnTheMarkerWithAndWithoutADisplay)
{
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(tmp && *tmp);
    const std::string work = tmp;

    // Without a display, into a new folder in the temp folder.
    const SampleRun headless = runSample("", nullptr, work);
    ASSERT_EQ(0, headless.status) << headless.out << headless.err;
    EXPECT_EQ("", headless.err);
    const std::string folder = screenshotFolder(headless.out);
    EXPECT_EQ(0u, folder.rfind(work + "/trelvo-sample-", 0)) << folder;
    EXPECT_NE(std::string::npos, headless.out.find("renderer type 3 (OpenGL renderer), render size 320x240\n"));
    EXPECT_NE(std::string::npos, headless.out.find("model data/models/pyramid.obj: 6 triangles on coordinate system 1\n"));
    EXPECT_NE(std::string::npos, headless.out.find("screenshots saved: 3 of 3\n"));

    // A screenshot per second of the recording (two frames a second): frames 1, 3 and 5.
    const int frames[3] = {0, 2, 4};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        std::unique_ptr<graphics::Image> shot(ImageIO::loadImage(
            Path::fromUTF8((folder + "/screenshot_" + std::to_string(n + 1) + ".png").c_str()), common::ECF_RGB8));
        ASSERT_TRUE(shot);
        ASSERT_EQ(320, shot->getWidth());
        ASSERT_EQ(240, shot->getHeight());
        std::unique_ptr<graphics::Image> frame = loadFrame(frames[n]);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frames[n], closestFrame(*shot));
        expectPyramidOnMarker(*shot, *frame, frames[n]);
    }
    EXPECT_FALSE(std::ifstream(folder + "/screenshot_4.png").good());

    // On a display (the test script's X server), into a given folder: the same
    // lines and the same pictures.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return;
    const std::string given = work + "/given";
    const SampleRun windowed = runSample("--screenshots " + quoted(given), display, work);
    ASSERT_EQ(0, windowed.status) << windowed.out << windowed.err;
    EXPECT_EQ("", windowed.err);
    EXPECT_EQ(given, screenshotFolder(windowed.out));
    EXPECT_EQ(masked(headless.out), masked(windowed.out));
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "/screenshot_" + std::to_string(n) + ".png";
        std::unique_ptr<graphics::Image> a(ImageIO::loadImage(Path::fromUTF8((folder + name).c_str()), common::ECF_RGB8));
        std::unique_ptr<graphics::Image> b(ImageIO::loadImage(Path::fromUTF8((given + name).c_str()), common::ECF_RGB8));
        ASSERT_TRUE(a && b) << name;
        int differing = 0;
        for (int row = 0; row < 240; ++row)
            for (int x = 0; x < 320; ++x) {
                const Colour p = pixel(*a, x, row);
                const Colour q = pixel(*b, x, row);
                differing += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 12;
            }
        EXPECT_LT(differing, 50) << name;
    }
}

TEST(SampleDrawing, AnUnusableScreenshotFolderFailsClearly)
{
    const std::string work = std::getenv("TMPDIR");
    const std::string file = work + "/not-a-folder";
    std::ofstream(file) << "x";
    const SampleRun run = runSample("--screenshots " + quoted(file), nullptr, work);
    EXPECT_NE(0, run.status);
    EXPECT_NE(std::string::npos, run.err.find("cannot use the screenshot folder")) << run.err;
}
