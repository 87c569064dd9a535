// Materials and diffuse textures of the finished mesh buffers.
#include "tools/meshpress/CFBXMeshFileLoaderWorking.h"

#include "tools/meshpress/ConverterLog.h"

#include "engine/scene/meshes/SMesh.h"
#include "engine/video/skinned/CSkinnedMesh.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <trelvo/Path.h>

#include <cstdio>
#include <string>
#include <vector>

namespace meshpress {

namespace {

// Turns a wide engine path into narrow text for the log messages.
std::string fsText(const vela::io::path& p)
{
    return std::string(trelvo::Path::fromFSEncoding(p.c_str()).asFSEncoding().c_str());
}

// FBX names are UTF-8 while the engine's paths are wide, so names pass through here before they
// are joined to modelFolder.
vela::io::path wideOf(const std::string& utf8)
{
    return vela::io::path(trelvo::Path::fromUTF8(utf8.c_str()).asFSEncodingW().c_str());
}

bool endsWithTga(const std::string& name)
{
    // Checked first because size() - 3 is unsigned and would wrap around for shorter names. The
    // dot is not compared, only the last three letters in either case.
    if (name.size() < 3)
        return false;
    const std::string tail = name.substr(name.size() - 3);
    return (tail[0] == 't' || tail[0] == 'T') && (tail[1] == 'g' || tail[1] == 'G') && (tail[2] == 'a' || tail[2] == 'A');
}

// Truncated toward zero, the low 8 bits kept.
vela::u32 byteOf(double value)
{
    // 0.5 gives 127 and 1.0 gives 255. Values above 1 are not clamped: 1.2 gives 306, of which 50
    // is kept.
    return static_cast<vela::u32>(static_cast<int>(value * 255.0)) & 0xFFu;
}

vela::video::SColor colorOf(double alpha, double r, double g, double b)
{
    return vela::video::SColor((byteOf(alpha) << 24) | (byteOf(r) << 16) | (byteOf(g) << 8) | byteOf(b));
}

}  // namespace

// Called by convertNodeTree through recordBuffer straight after a flush, so the buffer to fill is
// number bufferCount - 1. Loads the textures of one material, assigns them to the node's waiting
// buffers, then writes the material colours into the newest buffer.
void CFBXMeshFileLoaderWorking::convertMaterialTextures(FbxNode* node, std::vector<int>& materialsUsed,
                                                        int materialIndex)
{
    std::vector<vela::video::ITexture*> textures;
    FbxSurfaceMaterial* material = node ? node->GetMaterial(materialIndex) : nullptr;
    if (material) {
        FbxProperty diffuse = material->FindProperty("DiffuseColor");
        if (diffuse.IsValid()) {
            // A diffuse property without a texture adds a null entry. The list is then not empty,
            // so the assignment below still runs, clears the texture, switches lighting off and
            // takes the buffer off the waiting list.
            if (diffuse.GetSrcObjectCount() == 0)
                textures.push_back(nullptr);
            for (int t = 0; t < diffuse.GetSrcObjectCount(); ++t) {
                FbxTexture* texture = diffuse.GetSrcObject(t);
                FbxFileTexture* file = nullptr;
                FbxLayeredTexture* layered = dynamic_cast<FbxLayeredTexture*>(texture);
                // Of a layered texture only the first layer is used. Textures that are not files
                // are skipped and leave no entry.
                if (layered && layered->GetSrcObjectCount() > 0)
                    file = dynamic_cast<FbxFileTexture*>(layered->GetSrcObject(0));
                else
                    file = dynamic_cast<FbxFileTexture*>(texture);
                if (!file)
                    continue;
                const std::string stored = file->GetFileName();
                // Only a warning: loading is still tried.
                if (endsWithTga(stored))
                    writeLog("Warning: TGA-texture is not supported and will not be exported (use PNG or JPG)");
                std::size_t cut = stored.rfind('\\');
                if (cut == std::string::npos)
                    cut = stored.rfind('/');
                // Stored paths often name folders of the machine that exported the model, so the
                // bare name is tried first in the model's folder: "C:\art\wood.png" is looked up
                // as "wood.png" beside the model. The stored path comes second.
                const std::string base = cut == std::string::npos ? stored : stored.substr(cut + 1);
                const vela::io::path baseWide = wideOf(base);
                vela::io::path first = modelFolder;
                first += baseWide;
                vela::video::ITexture* loaded = videoDriver ? videoDriver->getTexture(first) : nullptr;
                if (!loaded && videoDriver) {
                    // The stored name as it is, one byte per character.
                    vela::io::path second;
                    for (char ch : stored)
                        second.append(static_cast<wchar_t>(static_cast<signed char>(ch)));
                    loaded = videoDriver->getTexture(second);
                }
                if (!loaded) {
                    writeLog("Warning: Referenced texture could neither load from " + stored + " nor from " +
                             fsText(first) + ". Therefore it will not be exported.");
                    // The null keeps the position of this texture in the list, and a buffer that
                    // picks it is left without a texture. Past this point loaded is set, which
                    // also proves that videoDriver is not null.
                    textures.push_back(nullptr);
                    continue;
                }
                // The image is opened only to learn its size for the warnings below, and is
                // dropped as soon as width and height are copied. If it cannot be opened, the
                // texture is still used.
                vela::video::IImage* image = videoDriver->createImageFromFile(loaded->getName().getPath());
                if (image) {
                    const vela::u32 w = image->getDimension().Width;
                    const vela::u32 h = image->getDimension().Height;
                    image->drop();
                    char size[16];
                    // Height is written before width.
                    std::snprintf(size, sizeof size, "%ipx*%ipx", static_cast<int>(h), static_cast<int>(w));
                    const std::string baseText = fsText(baseWide);
                    // A 1024 by 512 texture gets this warning only, 4096 by 512 gets both, and
                    // 4096 by 4096 gets only the second.
                    if ((h >= 1024 || w >= 1024) && !(h > 2048 && w > 2048))
                        writeLog("Warning: The texture '" + baseText + "' has a size of " + size +
                                 " which is quite big for handheld devices.");
                    if (h > 2048 || w > 2048)
                        writeLog("Warning: The texture '" + baseText + "' has a size of " + size +
                                 " this exceeds the maximum texture resolution for handheld devices.");
                }
                textures.push_back(loaded);
            }
        }
    }

    vela::scene::IMesh* mesh = nullptr;
    // The same test as in flushMeshBuffer, so the mesh chosen is the one that received the buffer.
    // The two must change together.
    if (isAnimated())
        mesh = skinnedMesh;
    else
        mesh = staticMesh;
    if (!mesh)
        return;

    if (!textures.empty() && !materialsUsed.empty()) {
        std::vector<int> waiting = nodeBuffers[node];
        std::vector<int>& entry = nodeBuffers[node];
        std::size_t u = 0;
        while (u < waiting.size()) {
            const int m = u < materialsUsed.size() ? materialsUsed[u] : materialsUsed.back();
            int b = waiting[u];
            const int count = static_cast<int>(mesh->getMeshBufferCount());
            // A number past the end falls back to the last buffer. With no buffers b becomes -1,
            // and the check below then skips the assignment.
            if (b >= count)
                b = count - 1;
            // A material index outside the list takes the last texture, so with a single texture
            // the index makes no difference.
            vela::video::ITexture* texture =
                m >= 0 && m < static_cast<int>(textures.size()) ? textures[m] : textures.back();
            if (vela::scene::IMeshBuffer* buffer = b >= 0 ? mesh->getMeshBuffer(static_cast<vela::u32>(b)) : nullptr) {
                buffer->getMaterial().TextureLayer[0].Texture = texture;
                buffer->getMaterial().Lighting = false;
            }
            entry.erase(entry.begin() + static_cast<std::ptrdiff_t>(u));
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(u));
            ++u;
        }
    }

    // Colours of the buffer just finished.
    FbxSurfaceLambert* lambert = dynamic_cast<FbxSurfaceLambert*>(material);
    vela::scene::IMeshBuffer* finished =
        bufferCount > 0 ? mesh->getMeshBuffer(static_cast<vela::u32>(bufferCount - 1)) : nullptr;
    // Materials that are missing or not Lambert keep the buffer's default colours. Textures have
    // been assigned by now and are not affected.
    if (!lambert || !finished)
        return;
    vela::video::SMaterial& target = finished->getMaterial();
    const FbxDouble3 a = lambert->GetDouble3("AmbientColor");
    const double af = lambert->GetDouble("AmbientFactor");
    const FbxDouble3 d = lambert->GetDouble3("DiffuseColor");
    const double df = lambert->GetDouble("DiffuseFactor");
    const FbxDouble3 e = lambert->GetDouble3("EmissiveColor");
    const double ef = lambert->GetDouble("EmissiveFactor");
    const FbxDouble3 t = lambert->GetDouble3("TransparentColor");
    const double f = lambert->GetDouble("TransparencyFactor");
    // Transparency is the weighted brightness of the transparent colour. White with a factor of
    // 0.25 gives l = 0.25, so alpha is 0.75 and is stored as 191. materialColor uses the same
    // formula for vertex colours.
    const double l = 0.3 * t[0] * f + 0.59 * t[1] * f + 0.11 * t[2] * f;
    const double alpha = 1 - l;
    target.AmbientColor = colorOf(alpha, a[0] * af, a[1] * af, a[2] * af);
    // Each channel is dimmed by its own transparency before the diffuse factor applies.
    target.DiffuseColor = colorOf(alpha, (1 - t[0] * f) * d[0] * df, (1 - t[1] * f) * d[1] * df, (1 - t[2] * f) * d[2] * df);
    target.EmissiveColor = colorOf(alpha, e[0] * ef, e[1] * ef, e[2] * ef);
    // Phong derives from Lambert, so such a material gets the colours above and these as well. A
    // plain Lambert leaves specular colour and shininess as they were.
    if (FbxSurfacePhong* phong = dynamic_cast<FbxSurfacePhong*>(material)) {
        const FbxDouble3 s = phong->GetDouble3("SpecularColor");
        const double sf = phong->GetDouble("SpecularFactor");
        // Here alpha depends on the factor alone, not on the transparent colour.
        target.SpecularColor = colorOf(1 - f, s[0] * sf, s[1] * sf, s[2] * sf);
        target.Shininess = static_cast<float>(phong->GetDouble("ShininessExponent"));
    }
}

}  // namespace meshpress
