/*
 * Gives each OpenGL test its own context, device and driver, and the means to draw into the 64 x
 * 64 frame buffer and check the result. A test usually makes a program, draws with drawQuad, reads
 * back with pixel and compares with near. Pixel coordinates count from the top left in both
 * drawing and reading. The engine's messages land in Log, which the device gets as its event
 * receiver, so start-up lines are already there when the test body runs.
 */
#ifndef TRELVO_TESTS_ENGINE_OPENGL_TEST_SUPPORT_H
#define TRELVO_TESTS_ENGINE_OPENGL_TEST_SUPPORT_H

// A pbuffer context on the surfaceless EGL display, made current, and an
// engine device of type 8 (current context) with the OpenGL driver on it.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/IEngineDevice.h"
#include "engine/IEventReceiver.h"
#include "engine/vela.h"
#include "engine/video/drivers/COpenGLDriver.h"
#include "platform/egl/EglContext.h"

namespace vela {
namespace gltest {

// Collects the engine's log lines.
class LogReceiver : public IEventReceiver {
 public:
  // Lines and Levels grow together, so index i in one belongs to index i in the other. A null text
  // is kept as an empty line. Returning false leaves the event unconsumed.
  bool OnEvent(const SEvent& event) override {
    if (event.EventType == EET_LOG_TEXT_EVENT) {
      Lines.push_back(event.LogEvent.Text ? event.LogEvent.Text : "");
      Levels.push_back(event.LogEvent.Level);
    }
    return false;
  }
  // Counts lines equal to the whole text; countStartingWith takes a prefix instead.
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : Lines)
      if (l == text) ++n;
    return n;
  }
  int countStartingWith(const std::string& text) const {
    int n = 0;
    for (const std::string& l : Lines)
      if (l.compare(0, text.size(), text) == 0) ++n;
    return n;
  }
  // Level of the first line that starts with the text, or ELL_NONE when there is no such line.
  ELogLevel levelOf(const std::string& text) const {
    for (size_t i = 0; i < Lines.size(); ++i)
      if (Lines[i].compare(0, text.size(), text) == 0) return Levels[i];
    return ELL_NONE;
  }
  void clear() {
    Lines.clear();
    Levels.clear();
  }
  std::vector<std::string> Lines;
  std::vector<ELogLevel> Levels;
};

struct Rgba {
  int r, g, b, a;
};

class GLDriverTest : public ::testing::Test {
 protected:
  static constexpr u32 Width = 64;  // constexpr: inline, so binding a reference links
  static constexpr u32 Height = 64;

  // The context must exist and be current before the device, since the device takes over the
  // current one.
  void SetUp() override {
    ASSERT_TRUE(createContext()) << "no surfaceless EGL display with an OpenGL pbuffer";
    ASSERT_TRUE(createDevice());
  }
  // Runs even when SetUp failed, so the device may be null here. The device goes first, while the
  // context its driver uses still exists.
  void TearDown() override {
    dropDevice();
    Context.release();
  }

  bool createContext() {
    trelvo::platform::egl::PbufferRequest request;
    request.width = Width;
    request.height = Height;
    request.alphaBits = 8;
    request.depthBits = 24;
    request.stencilBits = 8;
    return Context.create(request);
  }

  bool createDevice() {
    SDeviceCreationParameters p;
    p.DeviceType = 8;
    p.DriverType = 5;
    p.WindowSize = core::dimension2du(Width, Height);
    p.EventReceiver = &Log;
    p.LoggingLevel = ELL_INFORMATION;
    Device = createDeviceEx(p);
    if (!Device) return false;
    // The cast is unchecked and relies on DriverType 5 yielding the OpenGL driver.
    Driver = static_cast<video::COpenGLDriver*>(Device->getVideoDriver());
    return Driver != nullptr;
  }

  // Clears both pointers, so a second call does nothing and a test can drop the device early or
  // follow with createDevice on the same context.
  void dropDevice() {
    if (Device) Device->drop();
    Device = nullptr;
    Driver = nullptr;
  }

  // The frame buffer's pixel at (x, y), y counted from the top.
  Rgba pixel(int x, int y) {
    u8 p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL counts rows from the bottom, so y = 0 reads row 63 and y = 63 reads row 0.
    glReadPixels(x, static_cast<GLint>(Height) - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
  }

  // Compares channel by channel with the tolerance included: with 2, a wanted 100 accepts 98 to
  // 102. The failure message carries both colours.
  static ::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance = 2) {
    auto off = [&](int a, int b) { return a - b > tolerance || b - a > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a))
      return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                           << ") want (" << want.r << ", " << want.g << ", " << want.b << ", "
                                           << want.a << ")";
    return ::testing::AssertionSuccess();
  }

  // A GL program made directly (not a material): built-in material types draw
  // with whatever program is current.
  static GLuint makeProgram(const char* vs, const char* fs) {
    auto shader = [](GLenum type, const char* text) {
      GLuint s = glCreateShader(type);
      glShaderSource(s, 1, &text, nullptr);
      glCompileShader(s);
      return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = shader(GL_VERTEX_SHADER, vs);
    GLuint f = shader(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    const char* names[] = {"inVertex", "inNormal", "inColor", "inTexCoord", "inTexCoord2", "inGeneric1", "inGeneric2"};
    // Locations take effect only at linking, so they are bound before glLinkProgram. The order of
    // names fixes them: inVertex is 0, inColor 2, inTexCoord 3.
    for (GLuint i = 0; i < 7; ++i) glBindAttribLocation(p, i, names[i]);
    glLinkProgram(p);
    // An attached shader is only marked for deletion and lives on until the program goes. The
    // caller owns the program.
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
  }

  // Positions are normalised device coordinates; colours arrive as 0..255.
  static const char* passThroughVS() {
    return "attribute vec4 inVertex;\n"
           "attribute vec4 inColor;\n"
           "attribute vec2 inTexCoord;\n"
           "varying vec4 vColor;\n"
           "varying vec2 vTex;\n"
           "void main() { gl_Position = inVertex; vColor = inColor / 255.0; vTex = inTexCoord; gl_PointSize = 4.0; }\n";
  }
  static const char* vertexColorFS() {
    return "varying vec4 vColor;\n"
           "void main() { gl_FragColor = vColor; }\n";
  }
  // The sampler is never set here, and a uniform starts at 0 after linking, so it reads texture
  // unit 0.
  static const char* textureFS() {
    return "uniform sampler2D tex;\n"
           "varying vec2 vTex;\n"
           "void main() { gl_FragColor = texture2D(tex, vTex); }\n";
  }

  // A quad over the pixels [x0, x1) x [y0, y1) (y from the top) in NDC.
  static void quad(video::S3DVertex v[4], int x0, int y0, int x1, int y1, video::SColor c, f32 z = 0.0f) {
    auto nx = [](int x) { return 2.0f * x / Width - 1.0f; };
    auto ny = [](int y) { return 1.0f - 2.0f * y / Height; };
    v[0] = video::S3DVertex(nx(x0), ny(y0), z, 0, 0, -1, c, 0, 0);
    v[1] = video::S3DVertex(nx(x1), ny(y0), z, 0, 0, -1, c, 1, 0);
    v[2] = video::S3DVertex(nx(x1), ny(y1), z, 0, 0, -1, c, 1, 1);
    v[3] = video::S3DVertex(nx(x0), ny(y1), z, 0, 0, -1, c, 0, 1);
  }

  void drawQuad(int x0, int y0, int x1, int y1, video::SColor c, f32 z = 0.0f) {
    video::S3DVertex v[4];
    quad(v, x0, y0, x1, y1, c, z);
    // Two triangles sharing the diagonal from corner 0 to corner 2; the 2 in the call below counts
    // triangles, not indices.
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    Driver->drawVertexPrimitiveList(v, 4, indices, 2, video::EVT_STANDARD, video::EPT_TRIANGLES, video::EIT_16BIT);
  }

  trelvo::platform::egl::PbufferContext Context;
  LogReceiver Log;
  IEngineDevice* Device = nullptr;
  video::COpenGLDriver* Driver = nullptr;
};

}  // namespace gltest
}  // namespace vela

#endif
