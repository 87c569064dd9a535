// Model geometries: loading from files and archives, the geometry list,
// attachment to coordinate systems, unloading, and the per-frame geometry work.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Geometries/Geometry3D.h"
#include "Rendering/Overlays/LineRenderNode.h"
#include "Rendering/Overlays/PointRenderNode.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/EngineLogBridge.h"
#include "Common/System/Logging.h"

#include <trelvo/ITrelvoSDKCallback.h>

#include "engine/io/IAttributes.h"
#include "engine/io/IFileArchive.h"
#include "engine/io/IFileList.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/MemberLimits.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/ISkinnedMesh.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace trelvo {

namespace {

// "a/b.c" -> "c"; no extension gives "".
std::string extensionOf(const std::string& path)
{
    // A dot only counts after the last slash: "dir.v2/model" has its dot at 3 and its slash at 6
    // and gives "". Case is kept, so "MD2" does not equal the "md2" that createGeometry tests for.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot))
        return std::string();
    return path.substr(dot + 1);
}

// The part after the last slash or backslash.
std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "" for a name without a directory.
std::string directoryOf(const std::string& path)
{
    // A file directly under the root, such as "/c.tfbx", gives "" as well, because the slash at
    // position 0 leaves nothing before it.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Builds the name under which archive members are cached: "data.zip" and "m/a.tfbx" give
// "data.zip/m/a.tfbx". A slash already at the end of the archive is not doubled, and an empty
// archive gives the member alone.
std::string joined(const Path& archive, const Path& member)
{
    std::string a = archive.asUTF8() ? archive.asUTF8() : "";
    const std::string m = member.asUTF8() ? member.asUTF8() : "";
    if (!a.empty() && a.back() != '/')
        a += '/';
    return a + m;
}

vela::io::path enginePath(const std::string& utf8)
{
    return vela::io::fromNativePath(utf8.c_str(), utf8.size());
}

// Parents go before children, since a child's absolute transformation is built on that of its
// parent.
void updateSubtree(vela::scene::ISceneNode* node)
{
    node->updateAbsolutePosition();
    for (vela::scene::ISceneNode* child : node->getChildren())
        updateSubtree(child);
}

}  // namespace

// Runs from file to listed geometry: get the mesh from the cache or a loader, hang a node on it,
// assign textures, then list and attach the geometry. Returns null off the renderer thread, for an
// empty path, or when the mesh or its node can't be made.
IGeometry* EngineRenderer::createGeometry(const Path& modelPath, const Path& archivePath)
{
    if (!isRendererThread()) {
        logError("Geometry can only be created in the renderer thread! (%s)", modelPath.asStringForLogging());
        return nullptr;
    }
    if (!sceneManager || modelPath.empty())
        return nullptr;
    const std::string model = modelPath.asUTF8();
    const std::string extension = extensionOf(model);
    // Only md2 models name their textures after themselves.
    const bool modelFlag = extension == "md2";
    const std::string textureBase = modelFlag ? CompanionNames::withoutExtension(model) : std::string();

    std::vector<vela::video::ITexture*> tfbxTextures;
    std::vector<std::string> materialIds;
    vela::scene::IAnimatedMesh* mesh = nullptr;
    if (extension == "tfbx") {
        // The scene manager has no loader for tfbx files: only its cache is asked.
        const std::string meshName = archivePath.empty() ? model : joined(archivePath, modelPath);
        // On a cache hit loadTfbx does not run and tfbxTextures stays empty, so the assignment
        // loop further down is skipped. The textures then come from the mesh buffers, where the
        // first load stored them. The name must be built exactly as loadTfbx builds it, or the
        // mesh is never found again.
        mesh = sceneManager->getMeshCache()->getMeshByName(
            sceneManager->getFileSystem()->getAbsolutePath(enginePath(meshName)));
        if (!mesh)
            mesh = loadTfbx(modelPath, archivePath, tfbxTextures, materialIds);
    } else {
        mesh = loadMesh(modelPath, archivePath);
    }
    if (!mesh)
        return nullptr;

    // The new nodes are counted or bare: the next question need not list the tree again.
    textureUses.listOnce(sceneManager);
    const TextureUseIndex::Removal adding = textureUses.adding();
    vela::scene::IAnimatedMeshSceneNode* node = createMeshNode(mesh, modelPath);
    if (!node)
        return nullptr;
    if (vela::scene::ITriangleSelector* selector = sceneManager->createTriangleSelector(node->getMesh(), node)) {
        node->setTriangleSelector(selector);
        // The node keeps its own reference, so the one from creation is given up here.
        selector->drop();
    }

    if (!tfbxTextures.empty()) {
        vela::scene::IAnimatedMesh* nodeMesh = node->getMesh();
        for (vela::u32 i = 0; i < nodeMesh->getMeshBufferCount(); ++i) {
            // A buffer without a material id uses its own position. With the ids "1" and "-1" and
            // three textures, buffer 0 gets texture 1, buffer 1 is left alone and buffer 2 gets
            // texture 2.
            long index = static_cast<long>(i);
            if (i < materialIds.size()) {
                if (materialIds[i] == "-1")
                    continue;
                index = static_cast<long>(std::strtod(materialIds[i].c_str(), nullptr));
            }
            // Ids come from the model file and may lie outside the texture list; such a buffer
            // keeps the material it has.
            if (index < 0 || index >= static_cast<long>(tfbxTextures.size()))
                continue;
            vela::video::ITexture* texture = tfbxTextures[static_cast<size_t>(index)];
            if (i < node->getMaterialCount())
                node->getMaterial(i).TextureLayer[0].Texture = texture;
            // Stored in the buffer as well as in the node's material, so that later nodes made
            // from the cached mesh start out textured.
            nodeMesh->getMeshBuffer(i)->getMaterial().TextureLayer[0].Texture = texture;
        }
    }

    // Depends on the extension and not on tfbxTextures, so nodes made from a cached mesh get the
    // same culling as the first one.
    if (extension == "tfbx") {
        for (vela::u32 i = 0; i < node->getMaterialCount(); ++i) {
            node->getMaterial(i).BackfaceCulling = false;
            node->getMaterial(i).FrontfaceCulling = true;
        }
    }

    Geometry3D* geometry = new Geometry3D(this, node, 1);
    geometry->setShaderLevel(applyModelTextures(geometry, node, textureBase, modelFlag) ? 1 : 0);
    geometries.push_back(geometry, geometry);
    countGeometryTextures(geometry);
    attachGeometryNode(geometry);
    textureUses.added(adding, node->getParent() ? node->getParent() : node);
    return geometry;
}

// Returns a mesh that the caller does not own, or null when the file can't be opened or no loader
// accepts it. For an archive member the cache is asked before anything is opened.
vela::scene::IAnimatedMesh* EngineRenderer::loadMesh(const Path& modelPath, const Path& archivePath)
{
    // A model the engine refuses, or loads in part, says why in the library's log.
    common::ScopedEngineErrorForwarding errorsToLog;
    if (archivePath.empty())
        return sceneManager->getMesh(common::toEngineString(modelPath));
    // Archive members are cached under the absolute joined name.
    vela::io::IFileSystem* fs = sceneManager->getFileSystem();
    const vela::io::path name = fs->getAbsolutePath(enginePath(joined(archivePath, modelPath)));
    if (vela::scene::IAnimatedMesh* cached = sceneManager->getMeshCache()->getMeshByName(name))
        return cached;
    // Read as it inflates, under the joined name (loaders resolve companions
    // next to it), without a copy of the member.
    vela::io::IReadFile* file =
        fs->createAndOpenMember(common::toEngineString(modelPath), vela::io::MEMBER_LIMIT_MODEL, true);
    if (!file)
        return nullptr;
    const vela::s64 size = file->getSize();
    vela::scene::IAnimatedMesh* mesh = nullptr;
    // createLimitReadFile takes a signed 32-bit size, so an unknown (negative) size or one above
    // 2147483647 bytes gives no mesh instead of a truncated value.
    if (size >= 0 && size <= 0x7FFFFFFF) {
        // The wrapper exists for its name: it presents the member under the same absolute name
        // that was looked up in the cache above, so the next request finds the mesh there.
        vela::io::IReadFile* named = fs->createLimitReadFile(name, file, 0, static_cast<vela::s32>(size));
        if (named) {
            mesh = sceneManager->getMesh(named);
            named->drop();
        }
    }
    file->drop();
    return mesh;
}

// Reads the mesh, then resolves its texture names and material ids into the two output lists. Both
// lists are filled only after a successful read; on failure they stay as they came in and the
// result is null.
vela::scene::IAnimatedMesh* EngineRenderer::loadTfbx(const Path& modelPath, const Path& archivePath,
                                                    std::vector<vela::video::ITexture*>& textures,
                                                    std::vector<std::string>& materialIds)
{
    vela::io::IFileSystem* fs = sceneManager->getFileSystem();
    // The reader takes the member as it inflates.
    vela::io::IReadFile* file =
        fs->createAndOpenMember(common::toEngineString(modelPath), vela::io::MEMBER_LIMIT_MODEL, true);
    if (!file)
        return nullptr;
    vela::scene::ISkinnedMesh* mesh = sceneManager->createSkinnedMesh();
    if (!mesh) {
        // The reader has not been given the file yet, so it has to be dropped here; after the read
        // below it must not be.
        file->drop();
        return nullptr;
    }
    vela::io::IAttributes* attributes = fs->createEmptyAttributes(driver);
    const std::string model = modelPath.asUTF8();
    const std::string meshName = archivePath.empty() ? model : joined(archivePath, modelPath);
    const vela::io::path engineName = enginePath(meshName);
    vela::io::SAttributeReadWriteOptions options;
    // The options only point at the characters of engineName, which therefore has to live until
    // the read is over.
    options.Filename = engineName.c_str();
    mesh->setSceneManager(sceneManager);
    // The reader drops the file. A file it refuses (unparsable, past the
    // model limits, or a version other than 2 and 3) gives no geometry and
    // is not cached, so a corrected file at the same path loads later.
    bool read;
    {
        // The inner block ends the forwarding of engine errors with the read, before the texture
        // lookups start.
        common::ScopedEngineErrorForwarding errorsToLog;
        read = mesh->readSkinnedMeshMessage(attributes, &options, file);
    }
    // The scene manager is lent to the mesh for the read only, and is taken back before the result
    // is tested so that both outcomes are covered.
    mesh->setSceneManager(nullptr);
    if (!read) {
        attributes->drop();
        mesh->drop();
        return nullptr;
    }

    vela::core::array<vela::core::stringw> names;
    vela::core::array<vela::core::stringw> ids;
    if (attributes->existsAttribute("Textures"))
        names = attributes->getAttributeAsArray("Textures");
    if (attributes->existsAttribute("MaterialIds"))
        ids = attributes->getAttributeAsArray("MaterialIds");
    for (vela::u32 i = 0; i < ids.size(); ++i)
        materialIds.push_back(vela::io::toNativePath(ids[i]));
    const std::string modelDirectory = directoryOf(model);
    for (vela::u32 i = 0; i < names.size(); ++i) {
        const std::string t = vela::io::toNativePath(names[i]);
        const std::string file = fileNameOf(t);
        vela::video::ITexture* texture = nullptr;
        // The first name that gives a texture wins. For the model "m/a.tfbx" and the stored name
        // "tex/skin.png" the order is "skin.png", "tex/skin.png", "m/skin.png".
        for (const std::string& candidate : {file, t, modelDirectory + "/" + file}) {
            texture = lookUpTexture(candidate);
            if (texture)
                break;
        }
        // A texture that was not found is still added, as null. Material ids are positions in this
        // list, and leaving one out would shift all those after it.
        textures.push_back(texture);
    }

    // Must come before the drop below: from then on the cache's reference keeps the mesh alive,
    // and the returned pointer is only borrowed from it.
    sceneManager->getMeshCache()->addMesh(fs->getAbsolutePath(engineName), mesh);
    attributes->drop();
    mesh->drop();
    return mesh;
}

// Puts the mesh node below a transformation node of its own. applyPosesToGeometries later writes
// the geometry's offset into that parent, leaving the mesh node's own transformation alone.
vela::scene::IAnimatedMeshSceneNode* EngineRenderer::createMeshNode(vela::scene::IAnimatedMesh* mesh,
                                                                    const Path& modelPath)
{
    vela::scene::IDummyTransformationSceneNode* transformation =
        sceneManager->addDummyTransformationSceneNode(sceneManager->getRootSceneNode(), -1);
    if (!transformation)
        return nullptr;
    vela::scene::IAnimatedMeshSceneNode* node = sceneManager->addAnimatedMeshSceneNode(
        mesh, transformation, -1, vela::core::vector3df(0, 0, 0), vela::core::vector3df(0, 0, 0),
        vela::core::vector3df(1, 1, 1));
    if (!node) {
        // Without this an empty transformation node would stay behind in the scene for each failed
        // attempt.
        transformation->remove();
        return nullptr;
    }
    node->setName(modelPath.asUTF8());
    // The node was made with the mesh just now: it holds the buffers'
    // materials already, as setting the mesh again would leave them.
    transformation->setID(666);
    transformation->setName("Transformation for mesh");
    node->setParent(transformation);
    return node;
}

// Moves the geometry's attachment node below the screen node, if it is placed relative to the
// screen, or else below the node of its coordinate system. A negative coordinate system id, or a
// missing node on either side, leaves the scene as it is.
void EngineRenderer::attachGeometryNode(IGeometry* geometry)
{
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    if (!g || g->getCoordinateSystemID() < 0 || !g->getSceneNode())
        return;
    vela::scene::ISceneNode* transformation = g->getAttachmentNode();
    if (!transformation)
        return;
    vela::scene::ISceneNode* parent =
        g->getRelativeToScreen() != 0 ? static_cast<vela::scene::ISceneNode*>(screenNode)
                                      : static_cast<vela::scene::ISceneNode*>(getCOSNode(g->getCoordinateSystemID()));
    if (!parent)
        return;
    if (transformation->getParent() != parent)
        transformation->setParent(parent);
    // Brings the absolute positions up to date at once, even when the parent stays the same, so
    // they can be read before the next drawing pass.
    updateSubtree(transformation);
}

stlcompat::Vector<IGeometry*> EngineRenderer::getLoadedGeometries()
{
    // The caller gets a copy of the list, which does not follow later loading or unloading.
    return stlcompat::Vector<IGeometry*>(geometries.all());
}

// Inline: it runs for every release.
[[gnu::always_inline]] inline void EngineRenderer::unbindGeometryState(bool onRendererThread)
{
    // Does nothing off the renderer thread, a case that unloadGeometry lets through during
    // teardown.
    if (onRendererThread && driver)
        driver->releaseBoundState();
}

// Inline: unloading runs it for every geometry.
[[gnu::always_inline]] inline bool EngineRenderer::releaseListed(IGeometry* geometry, std::size_t place, bool onRendererThread)
{
    unbindGeometryState(onRendererThread);
    // Leaving the list first means that the loop over possible children below no longer meets the
    // geometry itself.
    Geometry* g = geometries.removeAt(place);
    if (!g)
        g = dynamic_cast<Geometry*>(geometry);
    // updateGeometries compares this count to notice that a callback has unloaded something.
    ++geometriesRemoved;
    if (annotatedGroup)
        forgetAnnotatedGeometry(geometry);
    // Children move up to this geometry's parent (or their coordinate system).
    IGeometry* grandParent = g ? g->parent() : geometry->getParentGeometry();
    // If B hangs on A and C hangs on B, releasing B hangs C on A. The walk over the list is
    // skipped when the geometry knows it has no children; an object that is not a Geometry can't
    // tell, so the list is searched for it.
    if (!g || g->hasChildGeometries())
        for (IGeometry* other : geometries)
            if (other->getParentGeometry() == geometry)
                other->setParentGeometry(grandParent);
    // A geometry without a parent has nothing to let go of.
    if (grandParent || !g)
        geometry->setParentGeometry(nullptr);

    vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
    // Nothing draws meanwhile: the hardware buffers of the model's mesh go
    // before the geometry, while its node still holds the mesh (a driver
    // without any has none to give up).
    if (onRendererThread && driver && node && driver->hasHardwareBuffers() &&
        node->getType() == vela::scene::ESNT_ANIMATED_MESH) {
        // The cast relies on the node type tested just above; nodes of other types skip this step.
        if (vela::scene::IAnimatedMesh* mesh = static_cast<vela::scene::IAnimatedMeshSceneNode*>(node)->getMesh()) {
            const vela::u32 count = mesh->getMeshBufferCount();
            for (vela::u32 i = 0; i < count; ++i)
                driver->removeHardwareBuffer(mesh->getMeshBuffer(i));
        }
    }
    // A geometry's node lets the cache drop a mesh it leaves unused as it
    // goes (nothing the geometry holds after it is a mesh).
    const bool nodeClearsCache = node && node->getSceneManager() == sceneManager;
    // The node may not be touched after this, which is why the question of who clears the cache is
    // settled beforehand.
    delete geometry;
    if (sceneManager && !nodeClearsCache)
        if (vela::scene::IMeshCache* cache = sceneManager->getMeshCache())
            cache->clearUnusedMeshes();
    return true;
}

// Releases without asking the radar. A geometry that is not in the list gives false, though the
// driver's bound state has been let go even then.
bool EngineRenderer::releaseGeometry(IGeometry* geometry)
{
    const bool onRendererThread = isRendererThread();
    const std::size_t place = geometries.locate(geometry);
    if (place == GeometryList::npos) {
        unbindGeometryState(onRendererThread);
        return false;
    }
    return releaseListed(geometry, place, onRendererThread);
}

bool EngineRenderer::unloadGeometry(IGeometry* geometry)
{
    const bool onRendererThread = isRendererThread();
    // During teardown the thread rule is waived, so releaseAllGeometries can finish from another
    // thread; the steps that need the driver are then left out.
    if (!tearingDown && !onRendererThread) {
        logError("Geometry can only be unloaded in the renderer thread");
        return false;
    }
    const std::size_t place = geometries.locate(geometry);
    if (place == GeometryList::npos)
        return false;
    if (radar) {
        // True means the request is settled here. Otherwise the place found above may be out of
        // date, and releaseGeometry looks it up afresh.
        if (takeRadarFor(geometry))
            return true;
        // Leaving the radar may have changed the list.
        return releaseGeometry(geometry);
    }
    return releaseListed(geometry, place, onRendererThread);
}

void EngineRenderer::releaseAllGeometries()
{
    tearingDown = true;
    // Unloading changes the list, so the walk uses a copy. An entry that has already gone by its
    // turn is not found in the list, and its call returns false.
    const std::vector<IGeometry*> all = geometries.all();
    for (IGeometry* geometry : all)
        unloadGeometry(geometry);
    // Takes whatever the list still holds after the first pass. The loop relies on each call
    // shortening the list.
    while (!geometries.empty())
        unloadGeometry(geometries.front());
}

bool EngineRenderer::removeArchive(const Path& archive)
{
    vela::io::IFileSystem* fs = sceneManager ? sceneManager->getFileSystem() : nullptr;
    if (!fs)
        return false;
    // Both sides are compared as absolute paths, so an archive mounted by a relative path is found
    // by its full one, and the reverse.
    const vela::io::path absolute = fs->getAbsolutePath(common::toEngineString(archive));
    for (vela::u32 i = 0; i < fs->getFileArchiveCount(); ++i)
        if (fs->getFileArchive(i)->getFileList()->getPath() == absolute)
            return fs->removeFileArchive(i);
    return false;
}

// The list is borrowed from the mounted archive without a reference of its own, so it should not
// be kept beyond a call to removeArchive for that archive.
const vela::io::IFileList* EngineRenderer::findArchiveForPath(const Path& archive)
{
    vela::io::IFileSystem* fs = sceneManager ? sceneManager->getFileSystem() : nullptr;
    if (!fs)
        return nullptr;
    const vela::io::path absolute = fs->getAbsolutePath(common::toEngineString(archive));
    for (vela::u32 i = 0; i < fs->getFileArchiveCount(); ++i) {
        const vela::io::IFileList* list = fs->getFileArchive(i)->getFileList();
        if (list->getPath() == absolute)
            return list;
    }
    return nullptr;
}

// The caller owns the new list and must drop it. An archive that is not mounted gives an empty
// list; null is returned only when there is no file system.
vela::io::IFileList* EngineRenderer::listArchiveFolder(const Path& archive, const char* folder)
{
    vela::io::IFileSystem* fs = sceneManager ? sceneManager->getFileSystem() : nullptr;
    if (!fs)
        return nullptr;
    const std::string folderText = folder ? folder : "";
    vela::io::IFileList* out = fs->createEmptyFileList(enginePath(joined(archive, Path::fromUTF8(folderText.c_str()))),
                                                       true, false);
    if (const vela::io::IFileList* list = findArchiveForPath(archive)) {
        // The folder is compared as leading text: "tex/" takes "tex/a.png" and "TEX/b.png", and an
        // empty folder takes every file. Only names are carried over, with the numbers of each
        // entry left at 0.
        const vela::io::path prefix = enginePath(folderText);
        for (vela::u32 i = 0; i < list->getFileCount(); ++i) {
            const vela::io::path& name = list->getFullFileName(i);
            // Archives are mounted with case-insensitive (lower-cased) names.
            if (name.size() >= prefix.size() && name.subString(0, prefix.size()).equals_ignore_case(prefix))
                out->addItem(name, 0, false, 0);
        }
    }
    return out;
}

// Updates all geometries first and reports afterwards, so a callback sees a scene in which every
// update of this frame is done.
void EngineRenderer::updateGeometries(ITrelvoSDKCallback* callback)
{
    // A geometry's update may not add or remove geometries; walk a copy anyway.
    const std::vector<IGeometry*> list = geometries.all();
    for (IGeometry* geometry : list)
        if (Geometry* g = listedGeometry(geometry))
            g->update();
    updateAnnotations();
    // Without a callback the remembered render states are left alone, so a change is still
    // reported once there is one.
    if (!callback)
        return;
    // The application's callback may unload geometries; the others are all still loaded.
    const unsigned long long removedBefore = geometriesRemoved;
    for (IGeometry* geometry : list) {
        // The search through the list is only paid for after something was removed. It has to come
        // before the geometry is used, as its pointer may already be deleted.
        if (geometriesRemoved != removedBefore && !geometries.contains(geometry))
            continue;
        const bool rendered = geometry->getIsRendered();
        if (geometries.wasRendered(geometry) == rendered)
            continue;
        // Stored before the callback runs, because the callback may unload this very geometry.
        // Type 0 reports that it came into view, 1 that it went out.
        geometries.setRendered(geometry, rendered);
        RenderEvent event;
        event.geometry = geometry;
        event.type = rendered ? 0 : 1;
        callback->onRenderEvent(event);
    }
}

// Uses cosPoses to decide whether a geometry's coordinate system is tracked, and the values only
// for the time it has been. Geometries without a node, or whose node has no parent, are passed
// over.
void EngineRenderer::applyPosesToGeometries(const std::map<int32_t, TrackingValues>& values)
{
    for (IGeometry* geometry : geometries) {
        Geometry* g = listedGeometry(geometry);
        vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
        if (!node || !node->getParent())
            continue;
        const int id = g->getCoordinateSystemID();
        const bool model = g->getType() == EGEOMETRY_TYPE_3D && node->getType() == vela::scene::ESNT_ANIMATED_MESH;
        if (cosPoses.find(id) == cosPoses.end()) {
            // Not tracked in this frame: models stop animating, a fade-in starts over.
            if (model && !g->isRelativeToScreen()) {
                static_cast<vela::scene::IAnimatedMeshSceneNode*>(node)->setAnimationSpeed(0);
                g->setPausedForTracking(true);
            }
            if (g->getFadeInTime() > 0)
                g->setFadingIn(true);
            continue;
        }
        // Tracked again: the model plays on at the speed of its last start.
        if (model && g->isPausedForTracking()) {
            static_cast<vela::scene::IAnimatedMeshSceneNode*>(node)->setAnimationSpeed(g->getSpeedAtStart());
            g->setPausedForTracking(false);
        }
        if (g->isFadingIn()) {
            auto v = values.find(id);
            // A coordinate system without values counts as tracked for no time, which keeps the
            // geometry fully transparent.
            const float elapsed = v != values.end() ? static_cast<float>(v->second.timeElapsed) : 0.0f;
            const float duration = g->getFadeInTime();
            const float target = g->getFadeTargetTransparency();
            // Falls from 1 to the target in a straight line: with a duration of 2, a target of 0.2
            // and 1 elapsed the result is 1 - 0.5 * 0.8 = 0.6. A duration of 0 goes to the other
            // branch, so nothing is divided by it.
            if (elapsed < duration) {
                g->applyTransparency(1.0f - (elapsed / duration) * (1.0f - target), false);
            } else {
                g->applyTransparency(target, false);
                g->setFadingIn(false);
            }
        }
        vela::scene::ISceneNode* parent = node->getParent();
        const Vector3d offset = g->getTranslationLLACartesian();
        // The x axis is mirrored between the geometry's offset and the engine's scene.
        const vela::core::vector3df place(-offset.x, offset.y, offset.z);
        // A transformation node keeps its placement in a matrix, where only the translation is
        // replaced and rotation and scale remain. An empty node has a position to set, and parents
        // of other types are not moved.
        if (parent->getType() == vela::scene::ESNT_DUMMY_TRANSFORMATION) {
            static_cast<vela::scene::IDummyTransformationSceneNode*>(parent)
                ->getRelativeTransformationMatrix()
                .setTranslation(place);
            parent->updateAbsolutePosition();
        } else if (parent->getType() == vela::scene::ESNT_EMPTY) {
            parent->setPosition(place);
            parent->updateAbsolutePosition();
        }
    }
}

void EngineRenderer::appendGeometryDebugLists()
{
    if (!lineNode || !pointNode || !geometryLinesWaiting)
        return;
    // Cleared only once both nodes are known to exist, so lines that arrive before them go on
    // waiting.
    geometryLinesWaiting = false;
    for (IGeometry* geometry : geometries) {
        Geometry* g = listedGeometry(geometry);
        if (!g)
            continue;
        const VisualizationLines& lines = g->getVisualizationLines();
        // Nothing to hand over: the culling test is skipped.
        if ((!lines.lines.empty() || !lines.points.empty()) && g->getIsRendered()) {
            lineNode->addLines("geometries", g->getVisualizationLines().lines);
            pointNode->addPoints("geometries", g->getVisualizationLines().points);
        }
        // Happens for geometries out of view too, so their lines are discarded and don't pile up
        // until they are seen again.
        g->clearVisualizationLines();
    }
}

}  // namespace trelvo
