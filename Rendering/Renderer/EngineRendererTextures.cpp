// Textures of geometries: from files, pixels and images, single-colour
// textures, the managed list, companion-file lookup and the transparency rule.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Geometries/Geometry.h"

#include "Common/Files/DirectoryNames.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"

#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/path.h"

#include <algorithm>

namespace trelvo {

// Creates textures from pixels, images or files, attaches them to geometries, and decides when a
// texture may leave the driver. Removal asks the use index first and walks the scene where counts
// do not answer, while textures on the managed list stay until they are released.
// applyModelTextures fills the layers of each material from companion files found through
// lookUpTexture, then passes the alpha it saw to applyTransparency, which sets material types and
// colour masks. The setTexture overloads and removeTextureIfUnused act on the renderer thread
// alone.
void EngineRenderer::setMipMapCreation(bool enable)
{
    if (driver)
        driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, enable);
}

bool EngineRenderer::setTexture(IGeometry* geometry, const stlcompat::String& textureName,
                                const unsigned char* pixels, int width, int height,
                                common::ECOLOR_FORMAT colorFormat, bool updateable)
{
    if (!isRendererThread()) {
        logError("setTexture can only be called in the renderer thread");
        return false;
    }
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    // g is null both for a null geometry and for an IGeometry that is not a Geometry. Every early
    // return comes before the mipmap flag is touched, so the flag is not left switched off.
    if (!driver || !g || !pixels || width <= 0 || height <= 0 || textureName.size() == 0)
        return false;
    // The flag belongs to the driver and applies to whatever is created next, so an updateable
    // texture is made without mipmaps and the flag is switched back on below, whether or not
    // creation worked.
    setMipMapCreation(!updateable);
    bool done = false;
    vela::video::IImage* image = driver->createImageFromData(
        ImageIO::toEngineFormat(colorFormat),
        vela::core::dimension2du(static_cast<vela::u32>(width), static_cast<vela::u32>(height)),
        const_cast<unsigned char*>(pixels), true, false);
    if (image) {
        vela::video::ITexture* texture =
            driver->addTexture(vela::io::fromNativePath(textureName.c_str(), textureName.size()), image);
        if (texture) {
            g->setSceneNodeTexture(texture, nullptr);
            done = true;
        }
        // Gives up the reference from createImageFromData, also when addTexture failed.
        image->drop();
    }
    setMipMapCreation(true);
    return done;
}

// Leaves the mipmap flag alone, so the texture is created with whatever setting is current.
bool EngineRenderer::setTexture(IGeometry* geometry, const stlcompat::String& textureName,
                                const graphics::Image& image)
{
    if (!isRendererThread()) {
        logError("setTexture can only be called in the renderer thread");
        return false;
    }
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    if (!driver || !g || !image.getData() || textureName.size() == 0)
        return false;
    vela::video::IImage* engineImage = toEngineImage(image);
    if (!engineImage)
        return false;
    vela::video::ITexture* texture =
        driver->addTexture(vela::io::fromNativePath(textureName.c_str(), textureName.size()), engineImage);
    // Dropped before the texture is checked, so the failure path does not leak the image.
    engineImage->drop();
    if (!texture)
        return false;
    g->setSceneNodeTexture(texture, nullptr);
    return true;
}

bool EngineRenderer::setTexture(IGeometry* geometry, const Path& textureFile)
{
    if (!isRendererThread()) {
        logError("setTexture can only be called in the renderer thread");
        return false;
    }
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    // A missing driver and an empty path end in the same logged failure as a file that does not
    // load.
    vela::video::ITexture* texture =
        driver && !textureFile.empty() ? driver->getTexture(common::toEngineString(textureFile)) : nullptr;
    if (!texture) {
        logError("Could not load texture from path %s", textureFile.asStringForLogging());
        return false;
    }
    if (g)
        g->setSceneNodeTexture(texture, nullptr);
    // The texture is loaded before the geometry is looked at: without a usable geometry the result
    // is false, yet the driver has the texture.
    return g != nullptr;
}

vela::video::ITexture* EngineRenderer::createSolidTexture(const char* name, const unsigned char pixel[4])
{
    if (!driver || !name || !pixel)
        return nullptr;
    // createImageFromData takes writable memory, so the const pixel is copied; the copy lives
    // until the texture has been made.
    unsigned char copy[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
    vela::video::IImage* image = driver->createImageFromData(vela::video::ECF_RGBA8,
                                                             vela::core::dimension2du(1, 1), copy, true, false);
    if (!image)
        return nullptr;
    vela::video::ITexture* texture = driver->addTexture(name, image);
    image->drop();
    return texture;
}

// Ignores null and duplicates. As a texture is listed once at most, one releaseManagedTexture
// undoes any number of adds.
void EngineRenderer::addManagedTexture(vela::video::ITexture* texture)
{
    if (texture && !isManagedTexture(texture))
        managedTextures.push_back(texture);
}

bool EngineRenderer::isManagedTexture(const vela::video::ITexture* texture) const
{
    return std::find(managedTextures.begin(), managedTextures.end(), texture) != managedTextures.end();
}

// True means the texture was on the list, not that it was removed: if the scene still uses it, it
// stays in the driver. After true the pointer may therefore be dead.
bool EngineRenderer::releaseManagedTexture(vela::video::ITexture* texture)
{
    auto it = std::find(managedTextures.begin(), managedTextures.end(), texture);
    if (it == managedTextures.end())
        return false;
    managedTextures.erase(it);
    if (driver && !isTextureUsedInScene(texture))
        driver->removeTexture(texture);
    return true;
}

// Depth-first search of the node and everything below it, ending at the first use.
bool EngineRenderer::isTextureUsedInNodeTree(const vela::video::ITexture* texture, vela::scene::ISceneNode* node) const
{
    if (!node)
        return false;
    if (TextureUseIndex::nodeUses(node, texture))
        return true;
    for (vela::scene::ISceneNode* child : node->getChildren())
        if (isTextureUsedInNodeTree(texture, child))
            return true;
    return false;
}

// Answers from the use index, unlike isTextureUsedInScene, which walks the whole tree. Without a
// scene manager nothing counts as used.
bool EngineRenderer::isTextureInUse(const vela::video::ITexture* texture)
{
    return sceneManager && textureUses.isInUse(texture, sceneManager);
}

void EngineRenderer::countGeometryTextures(Geometry* geometry)
{
    // The ticket returned by the index is kept on the geometry, tying it to its counted uses.
    if (geometry)
        geometry->setTextureUseTicket(textureUses.count(geometry, geometry->getSceneNode()));
}

void EngineRenderer::countAllGeometryTextures()
{
    // Entries that are not a Geometry become null in the cast and are skipped by
    // countGeometryTextures.
    for (IGeometry* g : geometries)
        countGeometryTextures(dynamic_cast<Geometry*>(g));
}

bool EngineRenderer::isTextureUsedInScene(const vela::video::ITexture* texture) const
{
    if (!sceneManager || !texture)
        return false;
    // A cached mesh can hold a texture without any node showing it, so the cache is asked before
    // the tree.
    if (TextureUseIndex::cachedMeshUses(sceneManager, texture))
        return true;
    return isTextureUsedInNodeTree(texture, sceneManager->getRootSceneNode());
}

vela::video::ITexture* EngineRenderer::lookUpTexture(const std::string& name)
{
    if (name.empty())
        return nullptr;
    return lookUpTexture(vela::io::fromNativePath(name.c_str(), name.size()));
}

vela::video::ITexture* EngineRenderer::lookUpTexture(const vela::io::path& path)
{
    // Passes no listing, so the file system decides whether the name exists.
    return lookUpTexture(path, common::DirectoryNames(), std::string());
}

vela::video::ITexture* EngineRenderer::lookUpTexture(const vela::io::path& path, const common::DirectoryNames& folder,
                                                     const std::string& name)
{
    if (!driver || !sceneManager)
        return nullptr;
    // Only names that are cached or exist are asked for: a miss costs no
    // driver warning. A name the listing holds is still asked about (the
    // entry may be a dangling link); without a listing every name is.
    if (!driver->findTexture(path) && (folder.find(name) == common::DirectoryNames::Answer::Absent ||
                                       !sceneManager->getFileSystem()->fileExists(path)))
        return nullptr;
    return driver->getTexture(path);
}

// The counted uses are the quick test and come first; only a texture without any goes on to the
// search for uncounted uses.
void EngineRenderer::removeTextureIfUnused(vela::video::ITexture* texture)
{
    if (!texture || !isRendererThread() || (sceneManager && textureUses.countsUse(texture)))
        return;
    removeUncountedTextureIfUnused(texture);
}

void EngineRenderer::removeUncountedTextureIfUnused(vela::video::ITexture* texture)
{
    // Managed textures are kept even when nothing uses them; releaseManagedTexture is the way to
    // let them go.
    if (!driver || !texture || (sceneManager && textureUses.isUsedUncounted(texture, sceneManager)) ||
        isManagedTexture(texture))
        return;
    driver->removeTexture(texture);
}

// With modelFlag every material takes its companions from textureBase, otherwise from the path of
// its own first texture. Returns whether a material has a texture other than the default in layer
// 3.
bool EngineRenderer::applyModelTextures(Geometry* geometry, vela::scene::ISceneNode* node,
                                        const std::string& textureBase, bool modelFlag)
{
    bool reflective = false;
    if (!node || !driver)
        return false;
    // The transparency of the textures set here is applied once at the end,
    // as their one-by-one application would leave it: the last texture's
    // alpha decides the material types, any alpha sets the colour masks.
    bool textureSet = false, lastAlpha = false, anyAlpha = false;
    auto noteTexture = [&](vela::video::ITexture* texture) {
        textureSet = true;
        // Overwritten by each texture while anyAlpha accumulates: a texture with alpha followed by
        // an opaque one leaves lastAlpha false and anyAlpha true.
        lastAlpha = hasAlphaFormat(texture);
        anyAlpha = anyAlpha || lastAlpha;
    };
    // Materials mostly share a folder: it is listed once a load.
    std::string folder;
    bool folderListed = false;
    common::DirectoryNames beside;
    vela::io::IFileSystem* const fs = sceneManager ? sceneManager->getFileSystem() : nullptr;
    // Archives may hold companions too: only the native folder's listing
    // answers for the folder alone.
    const bool listable = fs && fs->getFileArchiveCount() == 0;
    for (vela::u32 i = 0; i < node->getMaterialCount(); ++i) {
        vela::video::SMaterial& m = node->getMaterial(i);
        // Without a texture there is no path to derive names from, so the default is set and the
        // companions are skipped. This also guarantees a non-null texture for prepareForTexture
        // below.
        if (!m.TextureLayer[0].Texture && !modelFlag) {
            m.TextureLayer[0].Texture = defaultTexture;
            noteTexture(defaultTexture);
            continue;
        }
        if (modelFlag)
            companionNames.prepare(textureBase);
        else
            companionNames.prepareForTexture(m.TextureLayer[0].Texture->getName().getPath());
        const CompanionNames& names = companionNames;
        // The folder's names answer for the candidates when they name
        // exactly the files the native base does.
        const bool listed = listable && names.exact();
        // The folder is listed again only when it changes. folderListed is needed for the first
        // material, whose folder name could equal the still empty string.
        if (listed && (!folderListed || names.folder() != folder)) {
            folder = names.folder();
            beside = common::DirectoryNames::of(folder);
            folderListed = true;
        }
        for (int c = 0; c < CompanionNames::kLayers; ++c) {
            vela::video::ITexture* found = nullptr;
            // Extensions are tried in order and the first hit ends the search.
            for (int e = 0; e < CompanionNames::kExtensions && !found; ++e)
                found = listed ? lookUpTexture(names.candidate(c, e), beside, names.fileName(c, e))
                               : lookUpTexture(names.candidate(c, e));
            vela::video::ITexture* chosen = found;
            // A layer keeps the texture it had when no companion is found, and takes the default
            // only if it had none.
            if (!chosen)
                chosen = m.TextureLayer[c].Texture ? m.TextureLayer[c].Texture : defaultTexture;
            m.TextureLayer[c].Texture = chosen;
            // Only a file found for the first layer affects transparency; a kept texture or
            // another layer does not.
            if (c == 0 && found)
                noteTexture(found);
            if (m.TextureLayer[3].Texture && m.TextureLayer[3].Texture != defaultTexture)
                reflective = true;
        }
    }
    // Skipped when no texture was noted, which leaves the existing material types and masks alone.
    if (textureSet)
        applyTransparency(geometry, node, lastAlpha, anyAlpha);
    // Runs after the companion search so that nothing found there replaces the environment map in
    // layer 4. Without a map the loop does not run.
    for (vela::u32 i = 0; environmentMapTexture && i < node->getMaterialCount(); ++i)
        node->getMaterial(i).setTexture(4, environmentMapTexture);
    return reflective;
}

bool EngineRenderer::hasAlphaFormat(vela::video::ITexture* texture)
{
    const unsigned int format = texture ? static_cast<unsigned int>(texture->getColorFormat()) : 1u;
    return texture && (format == 0 || format == 4 || format == 11);
}

// For a single texture the last alpha and any alpha are the same thing.
void EngineRenderer::applyTextureTransparency(Geometry* geometry, vela::scene::ISceneNode* node,
                                              vela::video::ITexture* texture)
{
    const bool alpha = hasAlphaFormat(texture);
    applyTransparency(geometry, node, alpha, alpha);
}

// alpha chooses the material type and anyAlpha only widens the colour mask. A null geometry or
// node changes nothing.
void EngineRenderer::applyTransparency(Geometry* geometry, vela::scene::ISceneNode* node, bool alpha,
                                       bool anyAlpha)
{
    if (!geometry || !node)
        return;
    geometry->setTransparentTexture(alpha);
    // A render order or transparency other than zero makes every material of the node blend,
    // whatever its texture.
    const bool base = geometry->getRenderOrder() != 0 || geometry->getTransparency() != 0.0f;
    const bool shaderMaterial = geometry->getShaderMaterialName(nullptr);
    for (vela::u32 i = 0; i < node->getMaterialCount(); ++i) {
        vela::video::SMaterial& m = node->getMaterial(i);
        // A material can also ask for blending by itself: an ambient alpha of 200 is enough.
        const bool own = m.AmbientColor.getAlpha() < 255 || m.DiffuseColor.getAlpha() < 255;
        // The mask is only ever set here, so a material that turns opaque keeps it.
        if (base || anyAlpha || own)
            m.ColorMask = 15;
        // A geometry with its own shader material keeps its type, which would otherwise be
        // overwritten. For the others, anyAlpha alone gives mask 15 but type 0.
        if (!shaderMaterial)
            m.MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(base || alpha || own ? 15 : 0);
    }
}

}  // namespace trelvo
