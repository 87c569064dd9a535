#ifndef TRELVO_TESTS_FUZZ_FUZZGEOMETRYRENDERER_H
#define TRELVO_TESTS_FUZZ_FUZZGEOMETRYRENDERER_H

// One engine renderer on a surfaceless pbuffer for the whole fuzzing run; each
// input is written as model files into a private folder and goes through
// createGeometry, a frame and unloadGeometry.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Common/System/Logging.h"
#include <trelvo/IGeometry.h>
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"
#include "platform/egl/EglContext.h"

namespace fuzzgeom {

struct World {
  World() {
    trelvo::setGlobalLogLevel(4);
    char tmpl[] = "/tmp/fuzz-geometry-XXXXXX";
    const char* made = mkdtemp(tmpl);
    dir = made ? made : "/tmp";
    trelvo::platform::egl::PbufferRequest request;
    request.width = 32;
    request.height = 32;
    request.alphaBits = 8;
    request.depthBits = 16;
    if (context.create(request))
      renderer.reset(trelvo::createRenderer(32, 32, trelvo::ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
    // A companion image every model may name.
    write("tex.ppm", std::string("P6\n2 2\n255\n") + std::string(12, '\x7f'));
  }
  bool write(const std::string& name, const std::string& data) const {
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    fclose(f);
    return ok;
  }
  // Loads, draws a frame with it and unloads it again.
  void load(const std::string& name) {
    if (!renderer) return;
    trelvo::IGeometry* g = renderer->createGeometry(trelvo::Path::fromUTF8((dir + "/" + name).c_str()), trelvo::Path());
    if (!g) return;
    renderer->beginFrame();
    renderer->drawFrame(nullptr);
    renderer->endFrame();
    g->getTriangleCount();
    renderer->unloadGeometry(g);
  }
  std::string dir;
  trelvo::platform::egl::PbufferContext context;
  std::unique_ptr<trelvo::IRenderer> renderer;
};

inline World& world() {
  static World w;
  return w;
}

}  // namespace fuzzgeom

#endif
