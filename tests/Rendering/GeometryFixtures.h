#ifndef TRELVO_TESTS_RENDERING_GEOMETRYFIXTURES_H
#define TRELVO_TESTS_RENDERING_GEOMETRYFIXTURES_H

// Model files for the geometry tests: a square of side 2s centred on the
// origin in the x-y plane, facing +z, in every format createGeometry reads,
// with its companion images, and ZIP packages of them.

#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"

#include "engine/KX_SkinnedMeshSerial.pb.h"
#include "tests/support/GzipBytes.h"

#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace trelvo {
namespace geomtest {

struct RGBA {
    unsigned char r, g, b, a;
};

// Quadrant colours of the test texture, as seen on screen.
const RGBA kTopLeft{255, 0, 0, 255};
const RGBA kTopRight{0, 255, 0, 255};
const RGBA kBottomLeft{0, 0, 255, 255};
const RGBA kBottomRight{255, 255, 0, 255};

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image file (format by extension) filled per pixel.
inline bool writeImage(const std::string& path, int w, int h, const std::function<RGBA(int, int)>& pixel,
                       bool alpha = false)
{
    graphics::Image image(w, h, alpha ? common::ECF_RGBA8 : common::ECF_RGB8);
    image.setOriginIsUpperLeft(true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGBA c = pixel(x, y);
            unsigned char* p = image.getData() + y * image.getStride() + x * (alpha ? 4 : 3);
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
            if (alpha)
                p[3] = c.a;
        }
    return ImageIO::saveImage(image, Path::fromUTF8(path.c_str()));
}

inline RGBA quadrant(int x, int y, int w, int h)
{
    const bool left = x < w / 2;
    const bool top = y < h / 2;
    return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
}

inline bool writeQuadrantImage(const std::string& path, int size = 16)
{
    return writeImage(path, size, size, [size](int x, int y) { return quadrant(x, y, size, size); });
}

inline bool writeSolidImage(const std::string& path, RGBA c, bool alpha = false)
{
    return writeImage(path, 4, 4, [c](int, int) { return c; }, alpha);
}

// PLY files are z-up: the square lies in the file's x-z plane.
// OBJ (right-handed, v up) with its material file naming texture.
inline std::string objText(const std::string& mtlName, float s = 1.0f)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "mtllib %s\n"
                  "v %g %g 0\nv %g %g 0\nv %g %g 0\nv %g %g 0\n"
                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                  "vn 0 0 1\n"
                  "usemtl quad\n"
                  "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n",
                  mtlName.c_str(), -s, -s, s, -s, s, s, -s, s);
    return buf;
}

inline std::string mtlText(const std::string& texture)
{
    return "newmtl quad\nKa 1 1 1\nKd 1 1 1\nd 1\n" + (texture.empty() ? std::string() : "map_Kd " + texture + "\n");
}

// quad.obj with its quad.mtl, textured by wood.png (a quadrant picture), in dir.
inline void writeWoodQuad(const std::string& dir)
{
    writeQuadrantImage(dir + "/wood.png");
    writeText(dir + "/quad.obj", objText("quad.mtl"));
    writeText(dir + "/quad.mtl", mtlText("wood.png"));
}

inline std::string plyText(float s = 1.0f)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                  "property float u\nproperty float v\n"
                  "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
                  "%g 0 %g 0 1\n%g 0 %g 1 1\n%g 0 %g 1 0\n%g 0 %g 0 0\n3 0 1 2\n3 0 2 3\n",
                  -s, -s, s, -s, s, s, -s, s);
    return buf;
}

// The square as two triangles, one frame per name (e.g. "run01", "run02":
// one animation "run"); skin 16 x 16.
inline std::string md2Bytes(float s = 1.0f, const std::vector<std::string>& names = {"stand01"})
{
    std::string out;
    auto u8 = [&](unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); };
    auto u16 = [&](unsigned v) { u8(v), u8(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto f32 = [&](float f) {
        unsigned b;
        std::memcpy(&b, &f, 4);
        u32(b);
    };
    const unsigned nv = 4, nt = 4, ntri = 2, nf = static_cast<unsigned>(names.size()), frameSize = 40 + 4 * nv;
    const unsigned offSt = 68, offTri = offSt + 4 * nt, offFrames = offTri + 12 * ntri,
                   offEnd = offFrames + frameSize * nf;
    out += "IDP2";
    for (unsigned v : {8u, 16u, 16u, frameSize, 0u, nv, nt, ntri, 0u, nf, 68u, offSt, offTri, offFrames, offEnd, offEnd})
        u32(v);
    // Skin coordinates of the four corners (t grows downwards in the skin).
    for (unsigned st : {0u, 16u, 16u, 16u, 16u, 0u, 0u, 0u})
        u16(st);
    // Vertex then skin indices per triangle. MD2 front faces wind clockwise:
    // these face a camera on the file's +y side (the SDK's +z).
    for (unsigned i : {0u, 2u, 1u, 0u, 2u, 1u, 0u, 3u, 2u, 0u, 3u, 2u})
        u16(i);
    for (const std::string& frameName : names) {
        // File axes (x, y, z) load as engine (x, z, y): the square lies in file x-z.
        f32(2 * s / 255), f32(1), f32(2 * s / 255);
        f32(-s), f32(0), f32(-s);
        std::string name = frameName;
        name.resize(16, '\0');
        out += name;
        // Engine x is mirrored from the SDK's: file x = 255 is SDK -s.
        const unsigned corners[4][2] = {{255, 0}, {0, 0}, {0, 255}, {255, 255}};
        for (const auto& c : corners)
            u8(c[0]), u8(0), u8(c[1]), u8(0);
    }
    return out;
}

namespace pb = trelvo::skinnedmesh;

inline void addQuadBuffer(pb::SkinnedMesh& m, float s, int materialId)
{
    pb::MeshBuffer* b = m.add_meshbuffer();
    // Engine frame: x mirrored from the SDK's.
    const float corners[4][4] = {{s, -s, 0, 1}, {-s, -s, 1, 1}, {-s, s, 1, 0}, {s, s, 0, 0}};
    for (const auto& c : corners) {
        pb::Vertex* v = b->add_vertices();
        v->mutable_position()->set_x(c[0]);
        v->mutable_position()->set_y(c[1]);
        v->mutable_position()->set_z(0);
        v->mutable_normal()->set_x(0);
        v->mutable_normal()->set_y(0);
        v->mutable_normal()->set_z(-1);
        v->mutable_color()->set_x(255);
        v->mutable_color()->set_y(255);
        v->mutable_color()->set_z(255);
        v->mutable_color()->set_w(255);
        v->mutable_texcoords()->set_x(c[2]);
        v->mutable_texcoords()->set_y(c[3]);
    }
    for (unsigned i : {0u, 2u, 1u, 0u, 3u, 2u})
        b->add_indices(i);
    if (materialId != -2)
        b->set_materialid(materialId);
}

// A static mesh of 'buffers' squares with a texture table and material ids.
inline std::string tfbxBytes(const std::vector<std::string>& textures, const std::vector<int>& materialIds,
                             int version = 3, bool gzip = false, float s = 1.0f)
{
    pb::SkinnedMesh m;
    m.set_version(version);
    for (size_t i = 0; i < materialIds.size(); ++i)
        addQuadBuffer(m, s, materialIds[i]);
    for (const std::string& t : textures)
        m.mutable_material()->add_texture(t);
    std::string plain;
    m.SerializeToString(&plain);
    if (!gzip)
        return plain;
    return trelvo::testsupport::gzipBytes(plain);
}

// A ZIP of the given files (member name = file name in folder).
inline bool writeZip(const std::string& zipPath, const std::string& folder, const std::vector<std::string>& names)
{
    zipFile zf = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    bool ok = true;
    for (const std::string& name : names) {
        const std::string data = readFile(folder + "/" + name);
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        ok = ok && zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

}  // namespace geomtest
}  // namespace trelvo

#endif
