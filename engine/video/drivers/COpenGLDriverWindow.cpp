// The OpenGL driver's context on an X11 window: an EGL window surface on the
// X11 platform display, in place of a pixel format and a WGL context.
#include <stdint.h>

#include "engine/os.h"
#include "engine/video/drivers/COpenGLDriver.h"
#include "platform/egl/EglWindowContext.h"
#include "platform/x11/X11Display.h"

namespace vela {
namespace video {

namespace {

using trelvo::platform::egl::WindowConfigRequest;
using trelvo::platform::egl::WindowContext;

// The plain configuration, relaxed step by step until one exists: without a
// stencil buffer, then with 24 depth bits, then (unless 16 colour bits) with 16.
bool choosePlainConfig(WindowContext& context, const SDeviceCreationParameters& params, bool& stencilBuffer) {
  WindowConfigRequest request;
  // A Bits value of 32 asks for 8 bits per colour channel; any other value, 16 for instance, asks
  // for 5.
  const EGLint channel = params.Bits == 32 ? 8 : 5;
  request.redBits = request.greenBits = request.blueBits = channel;
  request.alphaBits = 0;
  request.depthBits = params.ZBufferBits;
  request.stencilBits = stencilBuffer ? 1 : 0;
  if (context.chooseConfig(request)) return true;
  if (stencilBuffer) {
    os::Printer::log("Cannot create a GL device with stencil buffer, disabling stencil shadows.", ELL_WARNING);
    // stencilBuffer is an in-out argument: clearing it tells initWindowContext, which hands the
    // reduced value on to genericDriverInit.
    stencilBuffer = false;
    request.stencilBits = 0;
    if (context.chooseConfig(request)) return true;
  }
  // From here on the stencil request is already 0. With ZBufferBits 32 and a stencil buffer asked,
  // the tries are 32 with stencil, 32 without, 24, and then 16 unless the colour depth is 16.
  request.depthBits = 24;
  if (context.chooseConfig(request)) return true;
  if (params.Bits != 16) {
    request.depthBits = 16;
    if (context.chooseConfig(request)) return true;
  }
  return false;
}

}  // namespace

// Works in a fixed order: open the display, choose a configuration, create the surface and
// context, make them current, and only then run genericDriverInit. A failure at any of these
// stages returns false.
bool COpenGLDriver::initWindowContext(const SDeviceCreationParameters& params) {
  void* display = trelvo::platform::x11::getDisplay();
  // An X11 window is an integer id, carried here in a pointer-typed handle, so it is turned back
  // into a number rather than dereferenced.
  const unsigned long window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(Window));
  WindowSurface = new WindowContext();
  if (!display || !window || !WindowSurface->open(display, window)) {
    os::Printer::log("Cannot create a GL device context.", ELL_ERROR);
    return false;
  }

  bool stencilBuffer = params.StencilBuffer;
  // Multisampling first: from the asked sample count down to 2.
  bool found = false;
  u32 samples = AntiAlias > 32 ? 32 : AntiAlias;
  AntiAlias = static_cast<u8>(samples);
  // An AntiAlias of 4 tries 4, 3 and 2 samples; 0 or 1 skips the loop. The decrement also runs
  // after a hit, so samples ends one below the match and the real count is read from the chosen
  // configuration further down.
  for (; samples >= 2 && !found; --samples) {
    WindowConfigRequest request;
    const EGLint channel = params.Bits == 32 ? 8 : 5;
    request.redBits = request.greenBits = request.blueBits = channel;
    request.alphaBits = params.Bits == 32 ? 8 : 1;
    request.depthBits = params.ZBufferBits;
    request.stencilBits = stencilBuffer ? 1 : 0;
    request.samples = static_cast<EGLint>(samples);
    found = WindowSurface->chooseConfig(request);
  }
  // The multisample tries keep the stencil request unchanged; only this fallback may give it up.
  if (!found) {
    found = choosePlainConfig(*WindowSurface, params, stencilBuffer);
    if (!found) {
      os::Printer::log("Cannot create a GL device context", "No suitable format.", ELL_ERROR);
      return false;
    }
  }
  // What was obtained.
  AntiAlias = static_cast<u8>(WindowSurface->getConfigInfo().samples);

  if (!WindowSurface->create()) {
    os::Printer::log("Cannot create a GL rendering context.", ELL_ERROR);
    return false;
  }
  ExposedData.HDc = WindowSurface->getSurface();
  ExposedData.HRc = WindowSurface->getContext();
  ExposedData.HWnd = Window;
  HDc = ExposedData.HDc;
  if (!WindowSurface->makeCurrent()) {
    os::Printer::log("Cannot activate GL rendering context", ELL_ERROR);
    WindowSurface->release();
    return false;
  }

  const trelvo::platform::egl::WindowConfigInfo& info = WindowSurface->getConfigInfo();
  // The format follows the configuration obtained, not the one asked for, since the two requests
  // above differ in alpha bits.
  if (info.alphaBits)
    ColorFormat = info.redBits == 8 ? ECF_RGBA8 : ECF_A1R5G5B5;
  else
    ColorFormat = info.redBits == 8 ? ECF_RGB8 : ECF_R5G6B5;

  if (!genericDriverInit(params.WindowSize, stencilBuffer)) return false;
  WindowSurface->setSwapInterval(params.Vsync ? 1 : 0);
  return true;
}

bool COpenGLDriver::swapWindowBuffers() { return WindowSurface && WindowSurface->swapBuffers(); }

// Gives up the surface only: the handles are nulled so no stale surface stays visible, while
// ExposedData.HRc is left as it was. A second call needs WindowSurface to be still set, as the
// object itself is not deleted here.
void COpenGLDriver::releaseWindowSurface() {
  if (!WindowSurface) return;
  WindowSurface->releaseSurface();
  HDc = nullptr;
  ExposedData.HDc = nullptr;
}

}  // namespace video
}  // namespace vela
