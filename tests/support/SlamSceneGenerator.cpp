/*
 * Builds a small scene of a textured ground plane, flat pictures and boxes, renders it through the
 * real renderer, and answers geometric questions about it by calculation. The constructor writes
 * the models to a scratch folder, opens an off-screen GL context, creates the renderer and loads
 * the models; if a step fails, m_ready stays false and render() refuses to draw. Poses are
 * row-major 4 x 4 matrices from world to camera, which looks along -z, and image rows count from
 * the bottom. project(), castRay() and the methods built on them use only the options, so they
 * need no GL context, and they must describe the same camera and shapes as the written models.
 */
#include "tests/support/SlamSceneGenerator.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <trelvo/IGeometry.h>

#include "Common/Files/FileSystem.h"
#include "Common/Images/ImageIO.h"
#include "Rendering/Renderer/IRenderer.h"
#include "platform/egl/EglContext.h"
#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace testsupport {

namespace {

void cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalize(float* v)
{
    // A zero vector is left as it is instead of being divided by zero.
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= n;
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool savePicture(const std::string& path, const std::vector<uint8_t>& grey, int w, int h, float gain)
{
    graphics::Image image(w, h, common::ECF_RGB8);
    if (!image.getData())
        return false;
    image.setOriginIsUpperLeft(true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The gain may exceed 1, so bright texels are clipped: 230 at 1.15 would be 264.5 and
            // becomes 255.
            const float g = std::min(255.0f, grey[static_cast<size_t>(y) * w + x] * gain);
            unsigned char* p = image.getData() + y * image.getStride() + x * 3;
            p[0] = p[1] = p[2] = static_cast<unsigned char>(g + 0.5f);
        }
    return ImageIO::saveImage(image, Path::fromUTF8(path.c_str()));
}

// Ray (origin o, direction d) against the box [lo, hi]; the entry
// parameter, or a negative value for a miss.
float rayBox(const float* o, const float* d, const float* lo, const float* hi)
{
    // Narrows the interval [t0, t1] of the ray axis by axis to the part between both faces. For a
    // box from z = 0 to 100 and a ray from z = 500 with direction -1, the z axis gives 500 and
    // 400, swapped to an entry at 400. Starting at 0 ignores what lies behind the origin, and an
    // origin inside the box returns 0.
    float t0 = 0.0f;
    float t1 = 1e30f;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these two faces never crosses them, so it either stays between them
        // all along or misses. Dividing by the tiny component would give useless limits.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return -1.0f;
            continue;
        }
        float a = (lo[i] - o[i]) / d[i];
        float b = (hi[i] - o[i]) / d[i];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return -1.0f;
    }
    return t0;
}

}  // namespace

// The rows of the rotation are the camera axes in world coordinates, and the translation is -R *
// center. A centre of (0, 0, 500) looking at the origin with y up gives the identity rotation and
// the translation (0, 0, -500), so the target lies at camera z = -500. The up vector must not be
// parallel to the viewing direction: the cross product would be zero and leave no x axis.
void lookAtPose(const float* center, const float* target, const float* up, float* pose)
{
    // The camera looks along its -z: z points from the target to the centre.
    float z[3] = {center[0] - target[0], center[1] - target[1], center[2] - target[2]};
    normalize(z);
    float x[3];
    cross(up, z, x);
    normalize(x);
    float y[3];
    cross(z, x, y);
    for (int c = 0; c < 3; ++c) {
        pose[c] = x[c];
        pose[4 + c] = y[c];
        pose[8 + c] = z[c];
    }
    for (int r = 0; r < 3; ++r)
        pose[4 * r + 3] = -(pose[4 * r] * center[0] + pose[4 * r + 1] * center[1] + pose[4 * r + 2] * center[2]);
    pose[12] = pose[13] = pose[14] = 0.0f;
    pose[15] = 1.0f;
}

// The frame points at this object's own captured member, so it can be used only while this object
// exists. The tracking image is a separate clone marked as starting at the bottom row, the layout
// that render() produces.
SceneFrame::SceneFrame(const graphics::Image& gray, double timestamp)
{
    captured.timestamp = timestamp;
    frame.capturedImage = &captured;
    graphics::Image* copy = new graphics::Image(gray.clone());
    copy->setOriginIsUpperLeft(false);
    frame.setTrackingImage(copy);
}

SceneFrame::~SceneFrame()
{
    frame.release();
    // Clears the pointer to the captured member, which is about to be destroyed with this object.
    frame.capturedImage = nullptr;
}

SlamSceneGenerator::SlamSceneGenerator(const SlamSceneOptions& options) : m_options(options)
{
    m_ready = build();
}

// The renderer goes first, with its context current, because its GL objects can only be freed
// there. Only then is the context released. The folder is removed even when build() stopped half
// way, since its name is stored as soon as it exists.
SlamSceneGenerator::~SlamSceneGenerator()
{
    if (m_renderer) {
        if (m_context)
            m_context->makeCurrent();
        m_renderer.reset();
    }
    if (m_context)
        m_context->release();
    if (!m_folder.empty())
        common::removeDirectory(Path::fromUTF8(m_folder.c_str()));
}

MobileCamera SlamSceneGenerator::camera() const
{
    // project() and castRay() repeat this principal point of half the width and height and this
    // focal length. Change all three together, or the calculated positions no longer match the
    // rendered pixels.
    return MobileCamera(m_options.focal, m_options.focal, 0.5f * m_options.width, 0.5f * m_options.height,
                        m_options.width, m_options.height);
}

void SlamSceneGenerator::pathPose(int frame, float* pose) const
{
    // Runs from 0 at the first frame to 1 at the last: frame 5 of 11 gives 0.5. A single frame
    // stays at the start, which also avoids a division by zero.
    const float s = m_options.frames > 1 ? static_cast<float>(frame) / (m_options.frames - 1) : 0.0f;
    float c[3];
    float t[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = m_options.startCenter[i] + s * (m_options.endCenter[i] - m_options.startCenter[i]);
        // The target moves by the same offset as the centre, so the viewing direction stays
        // constant and the path is a pure translation.
        t[i] = m_options.startTarget[i] + (c[i] - m_options.startCenter[i]);
    }
    const float up[3] = {0.0f, 1.0f, 0.0f};
    lookAtPose(c, t, up, pose);
}

// The centre moves in a straight line, so the distance between its end points is the whole length.
float SlamSceneGenerator::pathLength() const
{
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = m_options.endCenter[i] - m_options.startCenter[i];
        s += d * d;
    }
    return std::sqrt(s);
}

bool SlamSceneGenerator::writeModels()
{
    // A writable array, because mkdtemp() replaces the X characters in place.
    char tmpl[] = "/tmp/trelvo-slamscene-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) {
        m_error = "no scratch folder";
        return false;
    }
    m_folder = made;

    // Ground plane: one textured quad facing +z.
    const int tw = 2048;
    const int th = 1536;
    const std::vector<uint8_t> pixels = syntheticTexturePixels(tw, th, m_options.textureSeed);
    // Kept in memory after the file is written, because planeTextureAt() reads the same pixels as
    // ground truth. Rows are copied one by one since the image's stride may differ from its width.
    m_texture = graphics::Image(tw, th, common::ECF_GRAY8);
    m_texture.setOriginIsUpperLeft(true);
    for (int y = 0; y < th; ++y)
        std::copy(pixels.begin() + static_cast<long>(y) * tw, pixels.begin() + static_cast<long>(y + 1) * tw,
                  m_texture.getData() + y * m_texture.getStride());
    if (!savePicture(m_folder + "/ground.png", pixels, tw, th, 1.0f)) {
        m_error = "cannot write the ground texture";
        return false;
    }
    const float hx = 0.5f * m_options.planeWidth;
    const float hy = 0.5f * m_options.planeHeight;
    std::ostringstream plane;
    plane << "mtllib ground.mtl\n"
          << "v " << -hx << " " << -hy << " 0\nv " << hx << " " << -hy << " 0\nv " << hx << " " << hy
          << " 0\nv " << -hx << " " << hy << " 0\n"
          << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl ground\n"
          << "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
    writeText(m_folder + "/ground.obj", plane.str());
    writeText(m_folder + "/ground.mtl", "newmtl ground\nKd 1 1 1\nmap_Kd ground.png\n");

    // Pictures: one textured quad each, 1 mm above the plane.
    for (size_t i = 0; i < m_options.pictures.size(); ++i) {
        const ScenePicture& picture = m_options.pictures[i];
        const std::string name = "picture" + std::to_string(i);
        // Two texels per millimetre, rounded, and at least 16: a width of 100 gives 200 texels, a
        // width of 5 gives 16.
        const int pw = std::max(16, static_cast<int>(2.0f * picture.width + 0.5f));
        const int ph = std::max(16, static_cast<int>(2.0f * picture.height + 0.5f));
        const std::vector<uint8_t> picturePixels = syntheticTexturePixels(pw, ph, picture.seed);
        graphics::Image printed(pw, ph, common::ECF_GRAY8);
        printed.setOriginIsUpperLeft(true);
        for (int y = 0; y < ph; ++y)
            std::copy(picturePixels.begin() + static_cast<long>(y) * pw,
                      picturePixels.begin() + static_cast<long>(y + 1) * pw,
                      printed.getData() + y * printed.getStride());
        // Stored in the order of the options, so index i here is picture i there. The file below
        // is written from picturePixels, which the move does not touch.
        m_pictures.push_back(std::move(printed));
        if (!savePicture(m_folder + "/" + name + ".png", picturePixels, pw, ph, 1.0f)) {
            m_error = "cannot write a picture texture";
            return false;
        }
        const float x0 = picture.centerX - 0.5f * picture.width, x1 = picture.centerX + 0.5f * picture.width;
        const float y0 = picture.centerY - 0.5f * picture.height, y1 = picture.centerY + 0.5f * picture.height;
        // The quad lies at z = 1 because at z = 0 it would share its depth with the ground and the
        // two would flicker through each other.
        std::ostringstream obj;
        obj << "mtllib " << name << ".mtl\n"
            << "v " << x0 << " " << y0 << " 1\nv " << x1 << " " << y0 << " 1\nv " << x1 << " " << y1 << " 1\nv " << x0
            << " " << y1 << " 1\n"
            << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl " << name << "\n"
            << "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
        writeText(m_folder + "/" + name + ".obj", obj.str());
        writeText(m_folder + "/" + name + ".mtl", "newmtl " + name + "\nKd 1 1 1\nmap_Kd " + name + ".png\n");
    }

    // Boxes: five faces each (no bottom), every face a textured quad whose
    // brightness differs by its direction so that the edges show.
    for (size_t b = 0; b < m_options.boxes.size(); ++b) {
        const SceneBox& box = m_options.boxes[b];
        const std::string name = "box" + std::to_string(b);
        const int bw = 512;
        // Each box has its own seed, while its five faces share these pixels and differ only by
        // gain.
        const std::vector<uint8_t> boxPixels = syntheticTexturePixels(bw, bw, m_options.textureSeed + 101 + b);
        // Indexed like the faces and normals below: top, -y, +x, +y, -x.
        const float gains[5] = {1.15f, 0.8f, 0.65f, 0.9f, 0.55f};
        std::ostringstream obj;
        std::ostringstream mtl;
        obj << "mtllib " << name << ".mtl\n";
        const float x0 = box.centerX - 0.5f * box.sizeX, x1 = box.centerX + 0.5f * box.sizeX;
        const float y0 = box.centerY - 0.5f * box.sizeY, y1 = box.centerY + 0.5f * box.sizeY;
        const float z0 = 0.0f, z1 = box.height;
        // Corners of each face counter-clockwise seen from outside.
        const float faces[5][4][3] = {
            {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},  // top
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},  // -y
            {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},  // +x
            {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}},  // +y
            {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}},  // -x
        };
        const float normals[5][3] = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
        obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
        for (int f = 0; f < 5; ++f) {
            const std::string texture = name + "_" + std::to_string(f) + ".png";
            if (!savePicture(m_folder + "/" + texture, boxPixels, bw, bw, gains[f])) {
                m_error = "cannot write a box texture";
                return false;
            }
            mtl << "newmtl m" << f << "\nKd 1 1 1\nmap_Kd " << texture << "\n";
            for (int k = 0; k < 4; ++k)
                obj << "v " << faces[f][k][0] << " " << faces[f][k][1] << " " << faces[f][k][2] << "\n";
            obj << "vn " << normals[f][0] << " " << normals[f][1] << " " << normals[f][2] << "\n";
            // OBJ indices start at 1 and count through the whole file. Face 2 therefore uses
            // vertices 9 to 12 and normal 3, while all faces share texture coordinates 1 to 4. The
            // quad is split into the triangles (0, 1, 2) and (0, 2, 3), which keep its winding.
            const int v = 4 * f + 1;
            obj << "usemtl m" << f << "\n"
                << "f " << v << "/1/" << f + 1 << " " << v + 1 << "/2/" << f + 1 << " " << v + 2 << "/3/" << f + 1
                << "\nf " << v << "/1/" << f + 1 << " " << v + 2 << "/3/" << f + 1 << " " << v + 3 << "/4/"
                << f + 1 << "\n";
        }
        writeText(m_folder + "/" + name + ".obj", obj.str());
        writeText(m_folder + "/" + name + ".mtl", mtl.str());
    }
    return true;
}

// The order matters: the models must be on disk before they are loaded, and the renderer needs the
// context to be there first. Each failure leaves its reason in m_error and returns at once, and
// the destructor copes with whatever was made up to that point.
bool SlamSceneGenerator::build()
{
    if (!writeModels())
        return false;
    m_context.reset(new platform::egl::PbufferContext());
    platform::egl::PbufferRequest request;
    request.width = m_options.width;
    request.height = m_options.height;
    request.alphaBits = 8;
    request.depthBits = 24;
    if (!m_context->create(request)) {
        m_error = "no surfaceless EGL display with an OpenGL pbuffer";
        return false;
    }
    m_renderer.reset(createRenderer(m_options.width, m_options.height, ESCREEN_ROTATION_0, 2, nullptr, nullptr,
                                    nullptr));
    if (!m_renderer || m_renderer->getRendererType() != IRenderer::RENDERER_TYPE_ENGINE) {
        m_error = "no engine renderer";
        return false;
    }
    m_renderer->setRenderingCamera(camera());
    // Surfaces nearer than 10 mm or farther than 20 m are not drawn, whereas castRay() knows no
    // such limits.
    m_renderer->setClippingPlaneLimits(10.0f, 20000.0f);
    m_renderer->setClearColor(m_options.background, m_options.background, m_options.background, 255);

    std::vector<std::string> models = {"ground.obj"};
    for (size_t b = 0; b < m_options.boxes.size(); ++b)
        models.push_back("box" + std::to_string(b) + ".obj");
    for (size_t i = 0; i < m_options.pictures.size(); ++i)
        models.push_back("picture" + std::to_string(i) + ".obj");
    for (const std::string& model : models) {
        IGeometry* geometry = m_renderer->createGeometry(Path::fromUTF8((m_folder + "/" + model).c_str()), Path());
        if (!geometry) {
            m_error = "cannot load " + model;
            return false;
        }
        // Must be the key under which render() passes the pose, otherwise the models would not
        // follow it.
        geometry->setCoordinateSystemID(1);
        // The brightness should come from the textures alone; the box faces already carry their
        // shading in the gains.
        geometry->setDynamicLightingEnabled(false);
        m_geometries.push_back(geometry);
    }
    return true;
}

bool SlamSceneGenerator::render(const float* pose, graphics::Image& gray)
{
    // m_ready is tested first because the context may not exist after a failed build().
    if (!m_ready || !m_context->makeCurrent())
        return false;
    std::map<int32_t, TrackingValues> values;
    TrackingValues& v = values[1];
    v.state = ETS_TRACKING;
    v.quality = 1.0f;
    // The upper-left 3 x 3 part of the pose; the fourth column goes into the translation.
    const float r[9] = {pose[0], pose[1], pose[2], pose[4], pose[5], pose[6], pose[8], pose[9], pose[10]};
    v.rotation = Rotation(r);
    v.translation = Vector3d(pose[3], pose[7], pose[11]);
    m_renderer->setTrackingValues(values, true);
    m_renderer->beginFrame();
    m_renderer->drawFrame(nullptr);
    m_renderer->endFrame();

    const int w = m_options.width;
    const int h = m_options.height;
    m_rgba.resize(static_cast<size_t>(w) * h * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_rgba.data());
    // GL keeps an error flag until it is read, so this also catches errors raised earlier, not
    // just by the read-back. The caller's image is untouched up to here.
    if (glGetError() != GL_NO_ERROR)
        return false;
    gray = graphics::Image(w, h, common::ECF_GRAY8);
    if (!gray.getData())
        return false;
    gray.setOriginIsUpperLeft(false);
    // GL rows start at the bottom, as the tracking layout does.
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = m_rgba.data() + static_cast<size_t>(y) * w * 4;
        unsigned char* dst = gray.getData() + y * gray.getStride();
        for (int x = 0; x < w; ++x)
            dst[x] = static_cast<unsigned char>((77 * src[4 * x] + 150 * src[4 * x + 1] + 29 * src[4 * x + 2]) >> 8);
    }
    return true;
}

bool SlamSceneGenerator::renderFrame(int frame, graphics::Image& gray)
{
    float pose[16];
    pathPose(frame, pose);
    return render(pose, gray);
}

bool SlamSceneGenerator::project(const float* pose, const float* p, float* u, float* v) const
{
    float c[3];
    for (int r = 0; r < 3; ++r)
        c[r] = pose[4 * r] * p[0] + pose[4 * r + 1] * p[1] + pose[4 * r + 2] * p[2] + pose[4 * r + 3];
    // Points level with or behind the camera have no projection, and u and v stay unset. Points
    // outside the picture or hidden by a box are still projected.
    if (c[2] >= 0.0f)
        return false;
    // fx' = -focal: the camera looks along -z.
    *u = -m_options.focal * c[0] / c[2] + 0.5f * m_options.width;
    *v = -m_options.focal * c[1] / c[2] + 0.5f * m_options.height;
    return true;
}

// Stores the distance along the viewing axis, not along the ray, with 0 for pixels that see
// nothing. Pictures do not appear, since castRay() leaves them out.
void SlamSceneGenerator::renderDepth(const float* pose, graphics::Image& depth, float unitsPerMillimetre) const
{
    depth = graphics::Image(m_options.width, m_options.height, common::ECF_D16);
    depth.setOriginIsUpperLeft(false);
    for (int v = 0; v < m_options.height; ++v) {
        uint16_t* row = reinterpret_cast<uint16_t*>(depth.getData() + v * depth.getStride());
        for (int u = 0; u < m_options.width; ++u) {
            float world[3], d = 0.0f;
            const float value = castRay(pose, static_cast<float>(u), static_cast<float>(v), world, &d)
                                    ? std::round(d * unitsPerMillimetre)
                                    : 0.0f;
            // Depths that do not fit 16 bits become 0 instead of wrapping round: 700 mm at 100
            // units per millimetre would be 70000.
            row[u] = value > 0.0f && value < 65536.0f ? static_cast<uint16_t>(value) : 0;
        }
    }
}

// The reverse of project(): it finds the nearest point of the ground or a box seen at a pixel, and
// ignores the pictures just above the ground. With a focal length of 500 and a width of 640, u =
// 420 gives the direction x = 0.2. On a miss, world and depth are left unchanged.
bool SlamSceneGenerator::castRay(const float* pose, float u, float v, float* world, float* depth) const
{
    // Camera centre and ray direction in the world: R^T (x, y, -1).
    const float dc[3] = {(u - 0.5f * m_options.width) / m_options.focal,
                         (v - 0.5f * m_options.height) / m_options.focal, -1.0f};
    float o[3];
    float d[3];
    for (int i = 0; i < 3; ++i) {
        o[i] = -(pose[i] * pose[3] + pose[4 + i] * pose[7] + pose[8 + i] * pose[11]);
        d[i] = pose[i] * dc[0] + pose[4 + i] * dc[1] + pose[8 + i] * dc[2];
    }
    float best = -1.0f;
    // A ray parallel to the ground never meets it. Otherwise s is where the ray reaches z = 0, and
    // it counts only in front of the camera and within the plane's edges.
    if (std::fabs(d[2]) > 1e-12f) {
        const float s = -o[2] / d[2];
        const float x = o[0] + s * d[0];
        const float y = o[1] + s * d[1];
        if (s > 0.0f && std::fabs(x) <= 0.5f * m_options.planeWidth && std::fabs(y) <= 0.5f * m_options.planeHeight)
            best = s;
    }
    for (const SceneBox& box : m_options.boxes) {
        const float lo[3] = {box.centerX - 0.5f * box.sizeX, box.centerY - 0.5f * box.sizeY, 0.0f};
        const float hi[3] = {box.centerX + 0.5f * box.sizeX, box.centerY + 0.5f * box.sizeY, box.height};
        const float s = rayBox(o, d, lo, hi);
        // A negative best means no hit so far. An s of 0 comes from a camera inside the box, and
        // that box is skipped.
        if (s > 0.0f && (best < 0.0f || s < best))
            best = s;
    }
    if (best < 0.0f)
        return false;
    for (int i = 0; i < 3; ++i)
        world[i] = o[i] + best * d[i];
    // The direction has camera z = -1, so the parameter is the depth.
    *depth = best;
    return true;
}

// Returns x, y, z triples for a grid of pixels. Pixels that see nothing are left out, so an index
// does not lead back to a grid position. The spacing must be positive, or the loops never end. A
// width of 640 with margin 20 and spacing 40 gives 15 columns, from 20 to 580.
std::vector<float> SlamSceneGenerator::visiblePoints(const float* pose, int spacing, int margin) const
{
    std::vector<float> points;
    for (int v = margin; v < m_options.height - margin; v += spacing)
        for (int u = margin; u < m_options.width - margin; u += spacing) {
            float p[3];
            float depth;
            if (castRay(pose, static_cast<float>(u), static_cast<float>(v), p, &depth))
                points.insert(points.end(), p, p + 3);
        }
    return points;
}

bool SlamSceneGenerator::onGround(const float* p) const
{
    // The tolerance allows for rounding in points that castRay() computed.
    if (std::fabs(p[2]) > 1e-3f)
        return false;
    // A box covers its footprint, edges included, so points there do not count as ground. The
    // outer limits of the plane are not checked.
    for (const SceneBox& box : m_options.boxes)
        if (std::fabs(p[0] - box.centerX) <= 0.5f * box.sizeX && std::fabs(p[1] - box.centerY) <= 0.5f * box.sizeY)
            return false;
    return true;
}

float SlamSceneGenerator::planeTextureAt(float x, float y) const
{
    // Texture coordinate (0, 0) is the plane corner (-hx, -hy), shown at the
    // bottom of the picture (its last row).
    const float s = (x / m_options.planeWidth + 0.5f) * m_texture.getWidth() - 0.5f;
    // Texel centres lie at half positions, hence the -0.5, and y is reversed because row 0 is the
    // top. The centre x = 0 of a 2048-texel row gives s = 1023.5, an equal mix of texels 1023 and
    // 1024.
    const float t = (0.5f - y / m_options.planeHeight) * m_texture.getHeight() - 0.5f;
    // Stops one short of the last texel so that the right and lower neighbours exist. With the
    // weights clamped as well, a position beyond the edge returns the edge texel.
    const int x0 = std::max(0, std::min(m_texture.getWidth() - 2, static_cast<int>(std::floor(s))));
    const int y0 = std::max(0, std::min(m_texture.getHeight() - 2, static_cast<int>(std::floor(t))));
    const float fx = std::max(0.0f, std::min(1.0f, s - x0));
    const float fy = std::max(0.0f, std::min(1.0f, t - y0));
    const unsigned char* row0 = m_texture.getData() + y0 * m_texture.getStride();
    const unsigned char* row1 = row0 + m_texture.getStride();
    return (1 - fy) * ((1 - fx) * row0[x0] + fx * row0[x0 + 1]) + fy * ((1 - fx) * row1[x0] + fx * row1[x0 + 1]);
}

}  // namespace testsupport
}  // namespace trelvo
