// Draw calls and triangles per second of a mesh scene (1000 buffer objects,
// two alternating shader materials) through the engine's OpenGL driver, and
// the same scene drawn with plain OpenGL calls on the same context.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/IEngineDevice.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/vela.h"
#include "engine/video/drivers/COpenGLDriver.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"
#include "platform/egl/EglContext.h"

namespace {

using namespace vela;

const int kBuffers = 1000;
const int kGrid = 6;  // 7 x 7 vertices, 72 triangles per buffer
// 72 per buffer, so a frame of 1000 buffers draws 72,000 triangles.
const int kTriangles = kGrid * kGrid * 2;

// Colours arrive as bytes from 0 to 255 without normalising, hence the division. There is no view
// or projection matrix: uWorld places vertices directly in clip space.
const char* kVS =
    "attribute vec4 inVertex;\n"
    "attribute vec4 inColor;\n"
    "uniform mat4 uWorld;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_Position = uWorld * inVertex; vColor = inColor / 255.0; }\n";
const char* kFS =
    "uniform vec4 uTint;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_FragColor = vColor * uTint; }\n";

// The geometry both benchmarks draw, built once per run by makePatch and then copied into every
// buffer.
struct Patch {
  std::vector<video::S3DVertex> vertices;
  std::vector<u16> indices;
};

// Gives 49 vertices and 216 indices. A patch is 6 x 0.01 = 0.06 wide, the same as the spacing in
// worldOf, so neighbours touch without overlapping.
Patch makePatch() {
  Patch p;
  for (int y = 0; y <= kGrid; ++y)
    for (int x = 0; x <= kGrid; ++x)
      p.vertices.push_back(video::S3DVertex(x * 0.01f, y * 0.01f, 0, 0, 0, -1, video::SColor(255, 200, 150, 100),
                                            0, 0));
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      // a is a cell's first corner and b the one a row further on. The first cell has a = 0, b = 7
      // and yields the triangles 0 1 7 and 1 8 7. The casts are needed because u16 arithmetic
      // gives int, and the braced list must hold a single type.
      const u16 a = static_cast<u16>(y * (kGrid + 1) + x), b = static_cast<u16>(a + kGrid + 1);
      for (u16 i : {a, static_cast<u16>(a + 1), b, static_cast<u16>(a + 1), static_cast<u16>(b + 1), b})
        p.indices.push_back(i);
    }
  return p;
}

// Lays the patches out in rows of 32. Index 999 falls in column 7, row 31, at about (-0.53, 0.91).
// The furthest offset is 0.91, and with the patch width 0.97, so everything stays inside the clip
// range of -1 to 1.
core::CMatrix4 worldOf(int i) {
  core::CMatrix4 m;
  m.setTranslation(core::vector3df(-0.95f + (i % 32) * 0.06f, -0.95f + (i / 32) * 0.06f, 0));
  return m;
}

// Supplies the uniforms for one engine material. Each of the two materials gets its own instance
// with a different red value, so the tint changes with every material switch.
class TintCallback : public video::IShaderConstantSetCallBack {
 public:
  explicit TintCallback(f32 r) : Red(r) {}
  void OnSetConstants(video::IMaterialRendererServices* services, s32) override {
    // Valid only because the materials using this callback are GLSL materials made by the OpenGL
    // driver.
    video::COpenGLSLMaterialRenderer* r = static_cast<video::COpenGLSLMaterialRenderer*>(services);
    // Reads the world matrix from the driver at the time of the call, so setTransform has to come
    // before the draw it is meant for.
    r->setShaderConstantCached("uWorld", r->getVideoDriver()->getTransform(video::ETS_WORLD).pointer(), 16);
    const f32 tint[4] = {Red, 1, 1, 1};
    r->setShaderConstantCached("uTint", tint, 4);
  }
  f32 Red;
};

// One context for the whole run.
trelvo::platform::egl::PbufferContext& context() {
  static trelvo::platform::egl::PbufferContext c;
  // Set from the result of create, so a success is never repeated and a failure is tried again on
  // the next call. Callers learn of a failure by testing getContext().
  static bool made = false;
  if (!made) {
    trelvo::platform::egl::PbufferRequest request;
    request.width = 64;
    request.height = 64;
    request.depthBits = 24;
    made = c.create(request);
  }
  return c;
}

void BM_EngineDriverMeshScene(benchmark::State& state) {
  if (!context().getContext()) {
    state.SkipWithError("no EGL pbuffer context");
    return;
  }
  SDeviceCreationParameters p;
  p.DeviceType = 8;
  p.DriverType = 5;
  p.WindowSize = core::dimension2du(64, 64);
  IEngineDevice* device = createDeviceEx(p);
  video::IVideoDriver* driver = device->getVideoDriver();
  // A patch has only 49 vertices. With a minimum of 0 its small size does not keep it out of
  // buffer objects, which the plain OpenGL version uses as well.
  driver->setMinHardwareBufferVertexCount(0);
  s32 types[2];
  // Both materials use the same shader text but are registered separately, so alternating between
  // them is a real material change.
  for (int i = 0; i < 2; ++i) {
    TintCallback* cb = new TintCallback(i ? 0.5f : 1.0f);
    types[i] = driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
        kVS, "main", video::EVST_VS_1_1, kFS, "main", video::EPST_PS_1_1, nullptr, "main", video::EGST_GS_4_0,
        video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, 0, cb, video::EMT_SOLID, 0);
    cb->drop();
  }
  const Patch patch = makePatch();
  std::vector<scene::SMeshBuffer*> buffers;
  // Every mesh buffer gets its own copy of the patch, so that a frame goes through 1000 separate
  // buffers and not one drawn 1000 times.
  for (int i = 0; i < kBuffers; ++i) {
    scene::SMeshBuffer* mb = new scene::SMeshBuffer();
    for (const video::S3DVertex& v : patch.vertices) mb->Vertices.push_back(v);
    for (u16 index : patch.indices) mb->Indices.push_back(index);
    // The contents do not change after this point. GL_STATIC_DRAW is the counterpart in the plain
    // version.
    mb->setHardwareMappingHint(scene::EHM_STATIC);
    buffers.push_back(mb);
  }
  video::SMaterial materials[2];
  for (int i = 0; i < 2; ++i) {
    // The number returned on registration is the material type, so the cast selects the shader
    // made above.
    materials[i].MaterialType = static_cast<video::E_MATERIAL_TYPE>(types[i]);
    materials[i].BackfaceCulling = false;
  }
  for (auto _ : state) {
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    for (int i = 0; i < kBuffers; ++i) {
      driver->setTransform(video::ETS_WORLD, worldOf(i));
      // Even buffers take the first material and odd ones the second, so no two draws in a row
      // within a frame share a material.
      driver->setMaterial(materials[i & 1]);
      driver->drawMeshBuffer(buffers[i]);
    }
    driver->endScene();
    // Waits until the frame is drawn, so that an iteration measures finished work and not just
    // queued commands.
    glFinish();
  }
  // This flag multiplies the value by the number of iterations and divides by time, so the amount
  // for one frame is given: 100 frames in 2 seconds make 50,000 draws per second.
  state.counters["draws/s"] = benchmark::Counter(static_cast<double>(kBuffers), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(kBuffers) * kTriangles, benchmark::Counter::kIsIterationInvariantRate);
  // The buffers are released while the device and its driver still exist.
  for (scene::SMeshBuffer* mb : buffers) mb->drop();
  device->drop();
}
BENCHMARK(BM_EngineDriverMeshScene)->Unit(benchmark::kMillisecond);

// Builds a program from one vertex and one fragment shader; k = 0 is the vertex stage and k = 1
// the fragment stage.
GLuint compile(const char* vs, const char* fs) {
  GLuint p = glCreateProgram();
  for (int k = 0; k < 2; ++k) {
    GLuint s = glCreateShader(k ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const char* text = k ? fs : vs;
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    glAttachShader(p, s);
    // An attached shader is only marked for deletion here and disappears together with the
    // program.
    glDeleteShader(s);
  }
  // Attribute locations take effect at linking, so they are bound before it. The numbers 0 and 2
  // are the ones used by the attribute calls in the draw loop.
  glBindAttribLocation(p, 0, "inVertex");
  glBindAttribLocation(p, 2, "inColor");
  glLinkProgram(p);
  return p;
}

// The peer: the same buffers, programs, uniforms and draws as plain GL calls.
void BM_PlainOpenGLMeshScene(benchmark::State& state) {
  if (!context().getContext()) {
    state.SkipWithError("no EGL pbuffer context");
    return;
  }
  const Patch patch = makePatch();
  // Colours as bytes red, green, blue, alpha, as the engine uploads them.
  std::vector<u8> bytes(patch.vertices.size() * sizeof(video::S3DVertex));
  // Copies whole vertices to keep the engine's layout and stride, after which only the colour
  // bytes are rewritten.
  std::memcpy(bytes.data(), patch.vertices.data(), bytes.size());
  for (size_t i = 0; i < patch.vertices.size(); ++i) {
    const video::SColor c = patch.vertices[i].Color;
    // The colour follows three floats of position and three of normal, 6 x 4 = 24 bytes into the
    // vertex.
    u8* b = &bytes[i * sizeof(video::S3DVertex) + 24];
    b[0] = static_cast<u8>(c.getRed());
    b[1] = static_cast<u8>(c.getGreen());
    b[2] = static_cast<u8>(c.getBlue());
    b[3] = static_cast<u8>(c.getAlpha());
  }
  std::vector<GLuint> vbo(kBuffers), ibo(kBuffers);
  glGenBuffers(kBuffers, vbo.data());
  glGenBuffers(kBuffers, ibo.data());
  for (int i = 0; i < kBuffers; ++i) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo[i]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo[i]);
    // Indices are 16 bits wide, so 216 of them take 432 bytes.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(patch.indices.size() * 2), patch.indices.data(),
                 GL_STATIC_DRAW);
  }
  GLuint programs[2] = {compile(kVS, kFS), compile(kVS, kFS)};
  GLint world[2], tint[2];
  for (int k = 0; k < 2; ++k) {
    world[k] = glGetUniformLocation(programs[k], "uWorld");
    tint[k] = glGetUniformLocation(programs[k], "uTint");
  }
  // The context is shared with the engine benchmark, so the state this scene depends on is set
  // here and not assumed.
  glViewport(0, 0, 64, 64);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  const GLsizei stride = sizeof(video::S3DVertex);
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < kBuffers; ++i) {
      const int k = i & 1;
      // glUniform calls act on the program in use, so it has to be selected before the matrix and
      // tint are set.
      glUseProgram(programs[k]);
      glUniformMatrix4fv(world[k], 1, GL_FALSE, worldOf(i).pointer());
      // The same tints as the two TintCallback instances: full red for even buffers, half for odd
      // ones.
      const f32 t[4] = {k ? 0.5f : 1.0f, 1, 1, 1};
      glUniform4fv(tint[k], 1, t);
      // Bound before the attribute calls because glVertexAttribPointer records the buffer bound at
      // that moment. With a buffer bound, its last argument is a byte offset and not an address.
      glBindBuffer(GL_ARRAY_BUFFER, vbo[i]);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo[i]);
      glEnableVertexAttribArray(0);
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
      // GL_FALSE passes the bytes on as 0 to 255, which the vertex shader then divides by 255.
      glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<const void*>(24));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(patch.indices.size()), GL_UNSIGNED_SHORT, nullptr);
      glDisableVertexAttribArray(0);
      glDisableVertexAttribArray(2);
    }
    glFlush();
    glFinish();
  }
  state.counters["draws/s"] = benchmark::Counter(static_cast<double>(kBuffers), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(kBuffers) * kTriangles, benchmark::Counter::kIsIterationInvariantRate);
  // The context lives on after this function, so the buffers and programs have to be deleted
  // explicitly.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDeleteBuffers(kBuffers, vbo.data());
  glDeleteBuffers(kBuffers, ibo.data());
  glUseProgram(0);
  glDeleteProgram(programs[0]);
  glDeleteProgram(programs[1]);
}
BENCHMARK(BM_PlainOpenGLMeshScene)->Unit(benchmark::kMillisecond);

}  // namespace
