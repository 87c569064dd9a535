// A frame of the camera background at 640x480 and 1280x720 (RGB camera
// image of the screen's size, one byte changed each frame): the engine
// renderer's updateCameraImage, beginFrame, drawFrame and endFrame, its
// texture replaced in place directly or through a pixel-buffer object, paired
// with plain OpenGL on the same context doing the same (glTexSubImage2D of
// the picture, a screen-filling textured quad). Both wait for the GPU
// (glFinish), so each iteration is a whole frame. After the timing each
// reports the fragments one frame shades ("fragments", where the GL counts
// them) and the renderer's side the pixels that differ from plain OpenGL's
// picture of the same frame ("differing", more than one step in a channel).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Rendering/Renderer/IRenderer.h"
#include "engine/video/drivers/COpenGLTexture.h"
#include "platform/egl/EglContext.h"
#include "bench/support/GlFragments.h"

namespace {

bool makeContext(trelvo::platform::egl::PbufferContext& context, int width, int height)
{
    trelvo::platform::egl::PbufferRequest request;
    request.width = width;
    request.height = height;
    request.alphaBits = 8;
    request.depthBits = 16;
    return context.create(request);
}

std::vector<unsigned char> picture(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 4099);
    return pixels;
}

GLuint program()
{
    const char* sources[2] = {
        "attribute vec2 corner;\nvarying vec2 uv;\n"
        "void main() { uv = corner * 0.5 + 0.5; gl_Position = vec4(corner, 0.0, 1.0); }\n",
        "uniform sampler2D picture;\nvarying vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(picture, uv); }\n"};
    const GLuint p = glCreateProgram();
    for (int k = 0; k < 2; ++k) {
        const GLuint s = glCreateShader(k ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
        glShaderSource(s, 1, &sources[k], nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        glDeleteShader(s);
    }
    glBindAttribLocation(p, 0, "corner");
    glLinkProgram(p);
    return p;
}

// Plain OpenGL's frame: the picture replaced with glTexSubImage2D, one screen-filling textured quad.
struct PlainFrame {
    int width, height;
    GLuint texture = 0;
    GLuint p = 0;
    const GLfloat corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};

    PlainFrame(int w, int h, const std::vector<unsigned char>& pixels) : width(w), height(h)
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        p = program();
    }
    ~PlainFrame()
    {
        glDeleteProgram(p);
        glDeleteTextures(1, &texture);
    }
    // The states this frame needs, whatever another drawer left behind.
    void bind() const
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "picture"), 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glEnableVertexAttribArray(0);
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    void draw(const std::vector<unsigned char>& pixels) const
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFlush();
    }
    void unbind() const
    {
        glDisableVertexAttribArray(0);
        glUseProgram(0);
    }
};

std::vector<unsigned char> readPicture(int width, int height)
{
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Arguments: width, height, 0 direct upload / 1 through a pixel-buffer object.
void BM_CameraFrame_Renderer(benchmark::State& state)
{
    trelvo::setGlobalLogLevel(2);
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    trelvo::platform::egl::PbufferContext context;
    if (!makeContext(context, width, height)) {
        state.SkipWithError("no EGL context");
        return;
    }
    using Uploads = vela::video::COpenGLTexture;
    Uploads::PixelBufferUploads = state.range(2) ? Uploads::EPBU_ALWAYS : Uploads::EPBU_NEVER;
    {
        std::unique_ptr<trelvo::IRenderer> renderer(
            trelvo::createRenderer(width, height, trelvo::ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
        trelvo::Frame frame;
        trelvo::graphics::Image* tracking = new trelvo::graphics::Image(width, height, trelvo::common::ECF_GRAY8);
        tracking->fill(0);
        frame.setTrackingImage(tracking);
        const std::vector<unsigned char> pixels = picture(width, height);
        trelvo::graphics::Image* rendering = new trelvo::graphics::Image(width, height, trelvo::common::ECF_RGB8);
        std::copy(pixels.begin(), pixels.end(), rendering->getData());
        frame.setRenderingImage(rendering);
        unsigned char tick = 0;
        for (auto _ : state) {
            rendering->getData()[0] = ++tick;
            bool changed = false;
            renderer->updateCameraImage(&frame, true, &changed);
            renderer->beginFrame();
            renderer->drawFrame(nullptr);
            renderer->endFrame();
            glFinish();
        }
        const auto frameOnce = [&] {
            bool changed = false;
            renderer->updateCameraImage(&frame, true, &changed);
            renderer->beginFrame();
            renderer->drawFrame(nullptr);
            renderer->endFrame();
        };
        state.counters["fragments"] = benchsupport::fragmentsOf(frameOnce);
        glFinish();
        const std::vector<unsigned char> drawn = readPicture(width, height);
        std::vector<unsigned char> shown(pixels);
        std::copy(rendering->getData(), rendering->getData() + shown.size(), shown.begin());
        {
            const PlainFrame plain(width, height, shown);
            plain.bind();
            plain.draw(shown);
            glFinish();
            const std::vector<unsigned char> expected = readPicture(width, height);
            plain.unbind();
            double differing = 0;
            for (size_t i = 0; i < drawn.size(); i += 4)
                for (size_t c = 0; c < 3; ++c)
                    if (std::abs(drawn[i + c] - expected[i + c]) > 1) {
                        ++differing;
                        break;
                    }
            state.counters["differing"] = differing;
        }
        frame.release();
    }
    Uploads::PixelBufferUploads = Uploads::EPBU_AUTO;
    state.SetItemsProcessed(state.iterations());
    context.release();
}

void BM_CameraFrame_PlainGL(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    trelvo::platform::egl::PbufferContext context;
    if (!makeContext(context, width, height)) {
        state.SkipWithError("no EGL context");
        return;
    }
    std::vector<unsigned char> pixels = picture(width, height);
    {
        const PlainFrame plain(width, height, pixels);
        plain.bind();
        unsigned char tick = 0;
        for (auto _ : state) {
            pixels[0] = ++tick;
            plain.draw(pixels);
            glFinish();
        }
        state.counters["fragments"] = benchsupport::fragmentsOf([&] { plain.draw(pixels); });
        plain.unbind();
    }
    state.SetItemsProcessed(state.iterations());
    context.release();
}

BENCHMARK(BM_CameraFrame_Renderer)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CameraFrame_PlainGL)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace
