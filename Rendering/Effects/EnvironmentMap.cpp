// Environment maps: a GL cube map from six face images (a folder or a ZIP
// archive) or from one latitude-longitude panorama, in texture layer 4 of
// every material, and the rotation into the cube for reflective programs.
#include "Rendering/Effects/EnvironmentMap.h"

#include "Rendering/Renderer/EngineRenderer.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"

#include <trelvo/IGeometry.h>

#include "engine/IEngineDevice.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/COpenGLDriver.h"
#include "engine/video/drivers/COpenGLTexture.h"
#include "engine/video/images/IImage.h"
#include "engine/video/materials/IMaterialRendererServices.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

namespace trelvo {

namespace {

const float kPi = 3.1415927f;

const char* const kFaceFiles[6] = {"positive_x.png", "negative_x.png", "positive_y.png",
                                   "negative_y.png", "positive_z.png", "negative_z.png"};
// Indexed like kFaceFiles, with Y and Z exchanged: the "positive_y" image goes to the cube's
// positive Z face. The swap matrix in setTrackingInvToCube makes the same exchange for directions,
// so the two must change together.
const GLenum kFaceTargets[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
                                GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y};

// A cube-map texture made elsewhere; deletes its GL name with itself.
class CubeMapTexture : public vela::video::COpenGLTexture {
public:
    CubeMapTexture(vela::video::COpenGLDriver* driver, GLuint name) : COpenGLTexture("", driver)
    {
        setGLTexture(name, GL_TEXTURE_CUBE_MAP);
        // Only level 0 is uploaded for the cube.
        HasMipMaps = false;
    }
};

// Tightly packed RGB8 or RGBA8 bytes of an engine image, converting other
// formats to RGBA8. False for formats without a conversion.
bool facePixels(vela::video::IImage* image, std::vector<unsigned char>& out, bool& rgb)
{
    const vela::core::dimension2du size = image->getDimension();
    const unsigned format = static_cast<unsigned>(image->getColorFormat());
    const size_t w = size.Width, h = size.Height;
    const unsigned char* src = static_cast<const unsigned char*>(image->lock());
    if (!src) {
        image->unlock();
        return false;
    }
    // Source rows are pitch bytes apart and may be padded, while the output has no gaps. That is
    // why the two row pointers are computed separately.
    const size_t pitch = image->getPitch();
    const size_t bpp = image->getBytesPerPixel();
    bool ok = true;
    // Only ECF_RGB8 keeps three channels. Everything else comes out with four, even formats
    // without alpha, which get 255.
    rgb = format == vela::video::ECF_RGB8;
    const size_t channels = rgb ? 3 : 4;
    out.assign(w * h * channels, 0);
    for (size_t y = 0; y < h && ok; ++y) {
        const unsigned char* row = src + y * pitch;
        unsigned char* dst = out.data() + y * w * channels;
        for (size_t x = 0; x < w; ++x) {
            const unsigned char* p = row + x * bpp;
            unsigned char* q = dst + x * channels;
            switch (format) {
            case vela::video::ECF_RGB8:
                q[0] = p[0], q[1] = p[1], q[2] = p[2];
                break;
            case vela::video::ECF_RGBA8:
                q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = p[3];
                break;
            case vela::video::ECF_BGR8:
                // Blue comes first in these formats, so the first and third bytes change places:
                // the BGRA bytes 10, 20, 30, 40 become 30, 20, 10, 40.
                q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
                break;
            case vela::video::ECF_BGRA8:
                q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
                break;
            case vela::video::ECF_GRAY8:
            case vela::video::ECF_L8:
                q[0] = q[1] = q[2] = p[0], q[3] = 255;
                break;
            case vela::video::ECF_L8A8:
                q[0] = q[1] = q[2] = p[0], q[3] = p[1];
                break;
            case vela::video::ECF_A1R5G5B5:
            case vela::video::ECF_R5G6B5: {
                // These formats pack a pixel into 16 bits, so the engine's own getPixel does the
                // unpacking.
                const vela::video::SColor c = image->getPixel(static_cast<vela::u32>(x), static_cast<vela::u32>(y));
                q[0] = static_cast<unsigned char>(c.getRed()), q[1] = static_cast<unsigned char>(c.getGreen());
                q[2] = static_cast<unsigned char>(c.getBlue()), q[3] = static_cast<unsigned char>(c.getAlpha());
                break;
            }
            default:
                ok = false;
                break;
            }
            if (!ok)
                break;
        }
    }
    image->unlock();
    return ok;
}

// Reaches the nodes that are in the scene at the time of the call; one added later does not get
// the texture from here. A null texture empties the layer.
void setLayer4(vela::scene::ISceneManager* sceneManager, vela::video::ITexture* texture)
{
    if (!sceneManager)
        return;
    vela::core::array<vela::scene::ISceneNode*> nodes;
    sceneManager->getSceneNodesFromType(vela::scene::ESNT_ANY, nodes);
    for (vela::u32 n = 0; n < nodes.size(); ++n) {
        for (vela::u32 m = 0; m < nodes[n]->getMaterialCount(); ++m)
            nodes[n]->getMaterial(m).setTexture(4, texture);
    }
}

}  // namespace

// A cube face spans a quarter of the full turn, hence a quarter of the panorama's width, taken up
// to the next power of two between 16 and 2048. A width of 4096 gives 1024, 5000 gives 2048 (1250
// rounded up), and 0 gives 16.
int environmentFaceSide(int panoramaWidth)
{
    int side = 16;
    while (side < panoramaWidth / 4 && side < 2048)
        side *= 2;
    return side;
}

// A null image gives a size of 0 by 0, which sample answers with black.
EnvMapLatLong::EnvMapLatLong(vela::video::IImage* image)
    : image(image),
      width(image ? static_cast<int>(image->getDimension().Width) : 0),
      height(image ? static_cast<int>(image->getDimension().Height) : 0)
{
}

// Turns a direction of length 1 into panorama pixels: the angle around the y axis gives the
// column, the angle down from +y the row. In a 1024 by 512 panorama, (0, 0, -1) has the angles pi
// and pi / 2 and lands at 511.5, 255.5.
void EnvMapLatLong::getPixelCoordinates(const Vector3d& d, float& u, float& v) const
{
    float a = std::atan2(-d.x, d.z);
    if (a < 0)
        a += 2 * kPi;
    // Rounding can push y slightly past 1 or -1, where acos would return NaN.
    const float b = std::acos(std::max(-1.0f, std::min(1.0f, d.y)));
    // Taking off half a pixel makes whole numbers fall on pixel centres, so u runs from -0.5 to
    // width - 0.5.
    u = a / (2 * kPi) * static_cast<float>(width) - 0.5f;
    v = b / kPi * static_cast<float>(height) - 0.5f;
}

// Blends the four pixels around the direction's position, weighted by how near each one is.
void EnvMapLatLong::sample(const Vector3d& direction, unsigned char rgb[3]) const
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (!image || width <= 0 || height <= 0)
        return;
    float px, py;
    getPixelCoordinates(direction, px, py);
    // floor, not a plain cast: -0.5 must give -1 with a fraction of 0.5, where a cast would give 0
    // and a negative fraction.
    const int x0 = static_cast<int>(std::floor(px));
    const int y0 = static_cast<int>(std::floor(py));
    const float fx = px - static_cast<float>(x0);
    const float fy = py - static_cast<float>(y0);
    // Columns wrap around, since the panorama's left and right edges meet: a position of -0.5
    // mixes the last column with the first. Stepping over by one is enough for the range
    // getPixelCoordinates gives. Rows do not wrap; above the top and below the bottom the edge row
    // is repeated.
    auto column = [this](int x) { return x < 0 ? width - 1 : (x > width - 1 ? 0 : x); };
    auto row = [this](int y) { return y < 0 ? 0 : (y > height - 1 ? height - 1 : y); };
    const int xs[2] = {column(x0), column(x0 + 1)};
    const int ys[2] = {row(y0), row(y0 + 1)};
    float c[2][2][3];
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const vela::video::SColor p = image->getPixel(static_cast<vela::u32>(xs[i]), static_cast<vela::u32>(ys[j]));
            c[j][i][0] = static_cast<float>(p.getRed());
            c[j][i][1] = static_cast<float>(p.getGreen());
            c[j][i][2] = static_cast<float>(p.getBlue());
        }
    }
    for (int k = 0; k < 3; ++k) {
        // The row below is weighted by fy and the row above by 1 - fy. The result is cut, not
        // rounded, so 127.9 becomes 127.
        const float value = (c[1][1][k] * fx + c[1][0][k] * (1 - fx)) * fy + (c[0][1][k] * fx + c[0][0][k] * (1 - fx)) * (1 - fy);
        rgb[k] = static_cast<unsigned char>(static_cast<int>(value));
    }
}

// The buffer's size is computed from the member side, which therefore has to be declared before
// data in the class. A negative length counts as 0 and leaves the buffer empty.
EnvMapCubeImageSide::EnvMapCubeImageSide(int faceIndex, int sideLength)
    : face(faceIndex), side(sideLength > 0 ? sideLength : 0), data(static_cast<size_t>(side) * side * 4, 0)
{
    if (face < 0 || face > 5) {
        logError("Specified texture orientation not supported for creating cube image side from lat long");
        // An unknown face is logged and then treated as face 0, which keeps the index into the
        // angle table in range.
        face = 0;
    }
    // One row of angles per face, in the order of kFaceFiles and kFaceTargets: loadEnvironmentMap
    // uses the same index to make a face and to upload it.
    static const float angles[6][3] = {{0, -kPi / 2, 0}, {0, kPi / 2, 0}, {0, 0, 0},
                                       {0, kPi, 0},      {kPi / 2, 0, 0}, {-kPi / 2, 0, 0}};
    rotation = Rotation(angles[face][0], angles[face][1], angles[face][2]);
}

EnvMapCubeImageSide::~EnvMapCubeImageSide() {}

// Gives the direction of length 1 through the centre of a pixel. The face is a square from -1 to 1
// at z = -1, later turned to its side of the cube. With 16 pixels a side, column 0 lies at (0.5 -
// 8) / 8 = -0.9375 and column 15 at 0.9375; the row is negated because row 0 is the top.
Vector3d EnvMapCubeImageSide::getDirection(float column, float row) const
{
    const float d = static_cast<float>(side) / 2.0f;
    Vector3d v((column + 0.5f - d) / d, -((row + 0.5f - d) / d), -1.0f);
    const float n = v.norm();
    if (n > 0)
        v = v / n;
    return rotation.rotatePoint(v);
}

// The buffer holds four bytes per pixel, row after row, and alpha is set to opaque. A position
// outside the face is logged and changes nothing.
void EnvMapCubeImageSide::setDataPixel(int x, int y, int r, int g, int b)
{
    if (x < 0 || y < 0 || x >= side || y >= side) {
        logError("setDataPixel called with position outside of Image Dimensions");
        return;
    }
    unsigned char* p = data.data() + (static_cast<size_t>(x) + static_cast<size_t>(y) * side) * 4;
    p[0] = static_cast<unsigned char>(r);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(b);
    p[3] = 255;
}

void EnvMapCubeImageSide::fillFromLatLong(const EnvMapLatLong& latLong)
{
    unsigned char rgb[3];
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            // i counts rows and j columns, so the column comes first in both calls.
            latLong.sample(getDirection(static_cast<float>(j), static_cast<float>(i)), rgb);
            setDataPixel(j, i, rgb[0], rgb[1], rgb[2]);
        }
    }
}

// ---- renderer side ----

bool EngineRenderer::loadEnvironmentMap(const Path& path, int kind)
{
    // The GL calls below need the renderer's context, which belongs to its thread.
    if (!isRendererThread()) {
        logError("Environment map can only be loaded in the renderer thread");
        return false;
    }
    if (!driver)
        return false;
    vela::io::IFileSystem* files = device ? device->getFileSystem() : nullptr;
    Path facePaths[6];
    for (int i = 0; i < 6; ++i)
        facePaths[i] = path.joinUTF8(kFaceFiles[i]);
    const Path extensionPath = path.getFileExtension();
    const std::string extension = common::toLower(extensionPath.asUTF8() ? extensionPath.asUTF8() : "");
    const vela::core::stringw enginePath = common::toEngineString(path);

    vela::video::IImage* images[6] = {};
    // The path is first tried as a single image whatever the kind. If that works, a request for
    // six faces (kind 0) is turned into one for a panorama (kind 1).
    vela::video::IImage* panorama = path.empty() ? nullptr : driver->createImageFromFile(enginePath);
    if (panorama && kind == 0)
        kind = 1;
    bool mounted = false;
    // Clears each pointer after dropping it, so a second call finds nothing left to drop.
    auto dropImages = [&images]() {
        for (vela::video::IImage*& image : images) {
            if (image)
                image->drop();
            image = nullptr;
        }
    };
    // Does nothing unless the archive was mounted by this call, and can therefore stand on every
    // way out.
    auto unmount = [&]() {
        if (mounted && files)
            files->removeFileArchive(enginePath);
        mounted = false;
    };
    if (kind == 1) {
        if (!panorama)
            panorama = driver->createImageFromFile(enginePath);
        if (!panorama) {
            logError("Failed to load environment map: %s is missing", path.asStringForLogging());
            return false;
        }
        const EnvMapLatLong latLong(panorama);
        const int side = environmentFaceSide(latLong.getWidth());
        for (int i = 0; i < 6; ++i) {
            EnvMapCubeImageSide face(i, side);
            face.fillFromLatLong(latLong);
            // A face whose image cannot be made stays null here and is caught by the format check
            // further down.
            vela::video::IImage* image = driver->createImage(
                vela::video::ECF_RGBA8, vela::core::dimension2du(static_cast<vela::u32>(side), static_cast<vela::u32>(side)));
            if (image) {
                std::memcpy(image->lock(), face.getData(), static_cast<size_t>(side) * side * 4);
                image->unlock();
            }
            images[i] = image;
        }
        // Dropped only now because latLong reads its pixels for all six faces.
        panorama->drop();
        panorama = nullptr;
    } else if (kind == 0) {
        if (extension == "zip") {
            if (!files || !files->addFileArchive(enginePath, true, true, vela::io::ArchiveType::Unknown, ""))
                return false;
            // From here on, each return has to unmount the archive again.
            mounted = true;
        }
        for (int i = 0; i < 6; ++i) {
            images[i] = driver->createImageFromFile(common::toEngineString(facePaths[i]));
            if (!images[i]) {
                logError("Failed to load environment map: '%s' is missing", facePaths[i].asStringForLogging());
                dropImages();
                unmount();
                return false;
            }
        }
    } else {
        // An unknown kind may still come with an image that was loaded above.
        if (panorama)
            panorama->drop();
        logError("Failed to load environment map: Unsupported Environment Map Format %d", kind);
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        // Index 0 is checked first, so images[0] is known to exist when later faces are compared
        // with it. A common format also gives all six faces the same channel count.
        if (!images[i] || images[i]->getColorFormat() != images[0]->getColorFormat()) {
            logError("Failed to load environment map '%s': all images must have same color format. Please ensure "
                     "that either all image files have an alpha channel, or none has.",
                     path.asStringForLogging());
            dropImages();
            unmount();
            return false;
        }
    }
    // Faces go up as tightly packed RGB8 or RGBA8 only.
    std::vector<unsigned char> pixels[6];
    bool rgb[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (!facePixels(images[i], pixels[i], rgb[i])) {
            logError("Failed to load environment map '%s': unsupported color format %d",
                     path.asStringForLogging(), static_cast<int>(images[i]->getColorFormat()));
            dropImages();
            unmount();
            return false;
        }
    }
    // The old map goes only now, when all new pixels are ready; a load that fails earlier leaves
    // the previous map in use.
    releaseEnvironmentMap();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The rows are packed without padding. At the default alignment of 4, an RGB row 5 pixels wide
    // would be read as 16 bytes instead of 15 and the image would shear. The old value is put back
    // afterwards, as it applies to every later upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 6; ++i) {
        const vela::core::dimension2du size = images[i]->getDimension();
        const GLenum format = rgb[i] ? GL_RGB : GL_RGBA;
        glTexImage2D(kFaceTargets[i], 0, static_cast<GLint>(format), static_cast<GLsizei>(size.Width),
                     static_cast<GLsizei>(size.Height), 0, format, GL_UNSIGNED_BYTE, pixels[i].data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // GL has copied the pixels by now, and they came from the converted buffers anyway.
    dropImages();
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default filter for shrinking needs mipmaps; with level 0 alone the texture would count
    // as incomplete.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    vela::video::COpenGLDriver* gl = dynamic_cast<vela::video::COpenGLDriver*>(driver);
    // From here the texture object owns the GL name. The member holds the object's first
    // reference, which releaseEnvironmentMap gives back.
    environmentMapTexture = new CubeMapTexture(gl, name);
    environmentMapGLName = name;
    setLayer4(sceneManager, environmentMapTexture);
    countAllGeometryTextures();
    // Path and kind stay set when releaseEnvironmentMap takes the map away.
    environmentMapPath = path;
    environmentMapType = kind;
    if (extension == "zip")
        unmount();
    return true;
}

// Does nothing on another thread or without a map, so loadEnvironmentMap can call it each time.
void EngineRenderer::releaseEnvironmentMap()
{
    if (!isRendererThread() || !environmentMapTexture)
        return;
    // The materials let go of the texture before it is dropped, so none is left pointing at it.
    setLayer4(sceneManager, nullptr);
    countAllGeometryTextures();
    // The texture object deletes its GL name.
    environmentMapTexture->drop();
    environmentMapTexture = nullptr;
    environmentMapGLName = 0;
}

// For a texture whose GL name is no longer its own. The name is set to 0 before the release
// because deleting the old number could hit a texture that has since been given it; GL ignores the
// deletion of name 0.
void EngineRenderer::forgetStaleEnvironmentMap()
{
    if (!environmentMapTexture)
        return;
    static_cast<vela::video::COpenGLTexture*>(environmentMapTexture)->setGLTexture(0, GL_TEXTURE_CUBE_MAP);
    environmentMapGLName = 0;
    releaseEnvironmentMap();
}

// Hands the shader a 3 by 3 matrix that turns tracking directions into the cube's axes. It is
// built from the inverse of the screen rotation and the pose of the geometry's coordinate system;
// if either is absent, the other is used alone. Neither pointer may be null.
void EngineRenderer::setTrackingInvToCube(vela::video::IMaterialRendererServices* services, IGeometry* geometry)
{
    vela::core::CMatrix4 m;
    if (screenRotationNode)
        m = screenRotationNode->getRelativeTransformationMatrix();
    const auto pose = cosPoses.find(geometry->getCoordinateSystemID());
    if (pose != cosPoses.end())
        m = m * pose->second;
    vela::core::CMatrix4 inverse;
    // A matrix that cannot be inverted counts as no rotation.
    if (!m.getInverse(inverse))
        inverse.makeIdentity();
    // Going through angles keeps only the rotation and leaves the translation out. The Y and Z
    // angles change sign, and degrees become radians for setRotationRadians.
    const vela::core::vector3df degrees = inverse.getRotationDegrees();
    vela::core::CMatrix4 r;
    r.setRotationRadians(vela::core::vector3df(degrees.X, -degrees.Y, -degrees.Z) * (kPi / 180.0f));
    // Exchanges y and z, turning (1, 2, 3) into (1, 3, 2), to match the order of kFaceTargets.
    // Only four elements are written, so this counts on a new CMatrix4 being the identity.
    vela::core::CMatrix4 swap;
    swap[5] = 0;
    swap[6] = 1;
    swap[9] = 1;
    swap[10] = 0;
    const vela::core::CMatrix4 sr = swap * r;
    const vela::f32* e = sr.pointer();
    // Takes the upper left 3 by 3 part out of the 4 by 4 matrix by skipping elements 3 and 7 and
    // everything from 11 on; 9 is the number of floats passed.
    const vela::f32 out[9] = {e[0], e[1], e[2], e[4], e[5], e[6], e[8], e[9], e[10]};
    services->setVertexShaderConstant("trelvo_mat3_trackingInvToCube", out, 9);
}

}  // namespace trelvo
