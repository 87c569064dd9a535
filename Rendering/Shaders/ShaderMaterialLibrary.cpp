// Custom shader materials: compiling definitions into engine programs,
// replacing and recompiling them, applying them to geometries and running the
// application's uniform callback while they draw.
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/Geometry.h"

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"

#include <trelvo/IShaderMaterialOnSetConstantsCallback.h>

#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/materials/IMaterialRendererServices.h"
#include "engine/video/materials/IShaderConstantSetCallBack.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace trelvo {

// Registered with every custom program: the uniforms with the program's user data.
class EngineRenderer::ShaderMaterialShaderConstantSetCallback : public vela::video::IShaderConstantSetCallBack {
public:
    // The renderer is held as a bare pointer and not owned, so it must outlive every draw that can
    // still reach this object.
    explicit ShaderMaterialShaderConstantSetCallback(EngineRenderer* renderer) : renderer(renderer) {}
    // userData is the number given to the driver when the program was compiled, which is also kept
    // in the matching CustomShaderMaterial record.
    void OnSetConstants(vela::video::IMaterialRendererServices* services, vela::s32 userData) override
    {
        renderer->setShaderConstants(services, userData);
    }

private:
    EngineRenderer* renderer;
};

namespace {

// What the application's callback may set during one draw.
class ShaderConstantsService : public IShaderMaterialSetConstantsService {
public:
    // The service borrows the pointer for one callback run. runApplicationShaderCallback builds it
    // on the stack, so the application must not keep it for later.
    explicit ShaderConstantsService(vela::video::IMaterialRendererServices* services) : services(services) {}
    void setShaderUniformF(const stlcompat::String& name, const float* values, int count) override
    {
        // A count of zero or less is logged as an error, while null values end the call silently.
        // In both cases the uniform keeps what it had.
        if (count <= 0) {
            logError("setShaderUniformF: count <= 0");
            return;
        }
        if (!values || !name.c_str())
            return;
        services->setPixelShaderConstant(name.c_str(), values, count);
    }

private:
    vela::video::IMaterialRendererServices* services;
};

// Independent shaders count as hardware ones here, so only ESF_FOR_SOFTWARE_SKINNING gives false.
// setShaderMaterial compares this answer with the geometry's own skinning mode.
bool suitsHardwareSkinning(ESHADER_FLAGS flags)
{
    return flags == ESF_FOR_HARDWARE_SKINNING || flags == ESF_HARDWARE_SKINNING_INDEPENDENT;
}

// Sets the type on every material slot of the node, so a geometry with several materials is drawn
// with one program throughout. A null node is passed over.
void setNodeMaterialType(vela::scene::ISceneNode* node, int type)
{
    if (!node)
        return;
    for (vela::u32 m = 0; m < node->getMaterialCount(); ++m)
        node->getMaterial(m).MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(type);
}

}  // namespace

// The renderer owns the reference that comes with new and gives it back in
// dropShaderMaterialCallback. This has to run before the first compile, because the pointer is
// handed to the driver with each program.
void EngineRenderer::createShaderMaterialCallback()
{
    shaderMaterialCallback = new ShaderMaterialShaderConstantSetCallback(this);
}

// Gives back only the renderer's own reference, hence drop() and not delete. Clearing the member
// makes a second call do nothing.
void EngineRenderer::dropShaderMaterialCallback()
{
    if (shaderMaterialCallback)
        shaderMaterialCallback->drop();
    shaderMaterialCallback = nullptr;
}

// Every failure gives an empty string, and so does an empty file. Callers therefore treat empty
// text as an error, as loadShaderMaterials does.
std::string EngineRenderer::readShaderFile(const Path& path)
{
    RefCountedPtr<IFileReader> reader(new ArchiveFileReader(path));
    if (!reader->isOpen()) {
        logError("Could not open file '%s'", path.asStringForLogging());
        return std::string();
    }
    const int64_t size = reader->getSize();
    // The upper bound keeps the size exact when it is cast to the 32-bit count that read() takes.
    if (size < 0 || size > 0x7fffffff) {
        logError("Could not read file '%s'", path.asStringForLogging());
        return std::string();
    }
    std::string text(static_cast<size_t>(size), '\0');
    // A short read throws the text away, so a truncated shader never gets to the compiler. Size 0
    // skips the read and returns the empty string.
    if (size > 0 && reader->read(&text[0], static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
        logError("Could not read file '%s'", path.asStringForLogging());
        return std::string();
    }
    return text;
}

// Compiles the definitions in order and stops at the first failure, keeping what was finished
// before it. With three definitions of which the second fails, the first is stored, the third is
// not tried and the result is false.
bool EngineRenderer::loadShaderMaterials(const std::vector<ShaderMaterialDefinition>& definitions)
{
    if (!isRendererThread()) {
        logError("Shaders must be loaded in the renderer thread");
        return false;
    }
    vela::video::IGPUProgrammingServices* gpu = driver ? driver->getGPUProgrammingServices() : nullptr;
    if (definitions.empty())
        return true;
    if (!gpu) {
        logError("Failed to compile one of the shaders");
        return false;
    }
    // Names are looked up in a set and replaced records are removed in one
    // pass at the end, so that many materials cost linear time.
    std::unordered_set<std::string> loaded;
    // The set starts with the names in the table and grows with each finished definition, so it
    // finds clashes with older materials as well as repeats within this call.
    for (const CustomShaderMaterial& record : customShaderMaterials)
        loaded.insert(record.name);
    std::unordered_set<std::string> replaced;
    std::vector<CustomShaderMaterial> added;
    // Every way out of the loop below must go through here, or the definitions already compiled
    // would be lost. The old records are filtered out before the new ones are appended; the other
    // way round, the new ones would be removed too, as they carry the same names.
    auto commit = [&]() {
        if (!replaced.empty()) {
            std::vector<CustomShaderMaterial> kept;
            kept.reserve(customShaderMaterials.size());
            for (CustomShaderMaterial& record : customShaderMaterials)
                if (!replaced.count(record.name))
                    kept.push_back(std::move(record));
            customShaderMaterials.swap(kept);
            customShaderMaterialsChanged = true;
        }
        customShaderMaterials.insert(customShaderMaterials.end(), added.begin(), added.end());
    };
    for (const ShaderMaterialDefinition& d : definitions) {
        const bool existed = loaded.count(d.name) > 0;
        // Records gather here until the whole definition has compiled, so a failure at its second
        // shader pair leaves no half-loaded material in the table.
        std::vector<CustomShaderMaterial> local;
        if (!d.passes.empty()) {
            // Only the first pass is compiled. Each of its entries becomes a record of its own, so
            // a pass with a hardware and a software pair gives two records of one name that differ
            // in flags.
            for (const auto& entry : d.passes.front()) {
                std::string sources[2];
                // The pair holds the fragment shader first and the vertex shader second. The order
                // is turned round here, so index 0 is the vertex shader from now on.
                const ShaderSource* shaders[2] = {&entry.second.second, &entry.second.first};
                for (int k = 0; k < 2; ++k) {
                    const ShaderSource& s = *shaders[k];
                    // A file name wins over inline text. Without a base path the name is used as
                    // it stands.
                    if (!s.file.empty())
                        sources[k] = readShaderFile(d.basePath.empty() ? s.file : d.basePath.join(s.file));
                    else
                        sources[k] = s.text;
                    if (sources[k].empty()) {
                        commit();
                        return false;
                    }
                    sources[k] = replaceMaxBonesToken(sources[k]);
                }
                int base;
                // The base number is kept in the record, where setShaderMaterial reads 0 as solid
                // and anything else as transparent when it needs a built-in replacement.
                if (d.type == 0) {
                    base = 0;
                } else if (d.type == 1) {
                    base = 15;
                } else {
                    logError("Unimplemented shader material base type");
                    commit();
                    return false;
                }
                // The number ties a program to its record in runApplicationShaderCallback, so it
                // must stay unique. A failed compile uses one up: with the counter at 7, a failing
                // program takes 8 and the next one gets 9.
                const int id = ++customShaderMaterialCounter;
                const std::string vs = prepareBuiltInShaderSource(sources[0]);
                const std::string ps = prepareBuiltInShaderSource(sources[1]);
                const int type = gpu->addHighLevelShaderMaterial(
                    vs.c_str(), "main", vela::video::EVST_VS_1_1, ps.c_str(), "main", vela::video::EPST_PS_1_1,
                    nullptr, "main", vela::video::EGST_GS_4_0, static_cast<vela::video::E_PRIMITIVE_TYPE>(6),
                    static_cast<vela::video::E_PRIMITIVE_TYPE>(4), 0, shaderMaterialCallback,
                    static_cast<vela::video::E_MATERIAL_TYPE>(base), id);
                if (type == -1) {
                    logError("Failed to compile one of the shaders");
                    commit();
                    return false;
                }
                CustomShaderMaterial record;
                // The stored text has the bone limit filled in but has not been through
                // prepareBuiltInShaderSource. Recompiling runs that step again, so storing its
                // result would apply it twice.
                record.vertexShaderSource = sources[0];
                record.pixelShaderSource = sources[1];
                record.baseMaterialType = base;
                record.materialType = type;
                record.name = d.name;
                record.userData = id;
                // This is the key of the pass entry, not the flag written on either shader. An
                // independent vertex shader paired under the software entry is recorded as
                // software.
                record.flags = entry.first;
                local.push_back(record);
            }
        }
        // Reached only once the new definition has compiled, so a broken replacement leaves the
        // existing material in use. A definition without passes also gets here and removes the old
        // records without adding any.
        if (existed) {
            // Records of an earlier definition of this call go at once; older ones in the final pass.
            std::vector<CustomShaderMaterial> keptAdded;
            // If one call defines "a" twice, the first "a" sits in added and not yet in the table,
            // so the filter in commit would miss it.
            for (CustomShaderMaterial& record : added)
                if (record.name != d.name)
                    keptAdded.push_back(std::move(record));
            added.swap(keptAdded);
            replaced.insert(d.name);
            customShaderMaterialsChanged = true;
            logWarning("Shader material \"%s\" already existed, was replaced by new definition", d.name.c_str());
        }
        loaded.insert(d.name);
        added.insert(added.end(), local.begin(), local.end());
    }
    commit();
    return true;
}

// Builds each program again from its stored sources after the driver has lost them. One failure
// does not stop the others, and names, flags and user data stay as they were.
void EngineRenderer::recompileCustomShaderMaterials()
{
    if (!isRendererThread()) {
        logError("Shaders must be loaded in the renderer thread");
        return;
    }
    vela::video::IGPUProgrammingServices* gpu = driver ? driver->getGPUProgrammingServices() : nullptr;
    for (CustomShaderMaterial& record : customShaderMaterials) {
        int type = -1;
        if (gpu) {
            const std::string vs = prepareBuiltInShaderSource(record.vertexShaderSource);
            const std::string ps = prepareBuiltInShaderSource(record.pixelShaderSource);
            // Passing the same user data again lets the uniform callback find this record although
            // the material number may be a new one.
            type = gpu->addHighLevelShaderMaterial(
                vs.c_str(), "main", vela::video::EVST_VS_1_1, ps.c_str(), "main", vela::video::EPST_PS_1_1,
                nullptr, "main", vela::video::EGST_GS_4_0, static_cast<vela::video::E_PRIMITIVE_TYPE>(6),
                static_cast<vela::video::E_PRIMITIVE_TYPE>(4), 0, shaderMaterialCallback,
                static_cast<vela::video::E_MATERIAL_TYPE>(record.baseMaterialType), record.userData);
        }
        if (type == -1)
            logError("Failed to recompile one of the shaders of custom shader material %s", record.name.c_str());
        // The old number died with the context: -1 lets geometries fall back
        // to built-in programs instead of whatever the driver numbers next.
        record.materialType = type;
        // Raised after a failure as well as a success, since the stored number is rewritten either
        // way.
        customShaderMaterialsChanged = true;
    }
}

// Gives the base type of a custom program, or -1 for a number that belongs to no record.
int EngineRenderer::customShaderMaterialBase(int materialType) const
{
    // Without this check, -1 would match the records whose program is gone.
    if (materialType < 0)
        return -1;
    for (const CustomShaderMaterial& record : customShaderMaterials) {
        if (record.materialType == materialType)
            return record.baseMaterialType;
    }
    return -1;
}

// True means that a live program with fitting flags was set. False does not mean that nothing
// changed: the node may have got an unsuitable program or a built-in one.
bool EngineRenderer::setShaderMaterial(Geometry* geometry, const std::string& name, bool allowForcingSoftwareSkinning)
{
    if (!geometry)
        return false;
    const bool hardware = geometry->isHardwareSkinning();
    const CustomShaderMaterial* match = nullptr;
    const CustomShaderMaterial* fallback = nullptr;
    for (const CustomShaderMaterial& record : customShaderMaterials) {
        if (record.name != name)
            continue;
        // The first record with fitting flags ends the search. Otherwise the last record of that
        // name remains as the fallback.
        if (suitsHardwareSkinning(record.flags) == hardware) {
            match = &record;
            break;
        }
        fallback = &record;
    }
    vela::scene::ISceneNode* node = geometry->getSceneNode();
    const CustomShaderMaterial* applied = match ? match : fallback;
    if (!applied) {
        logError("setShaderMaterial: No shader material with name \"%s\" loaded", name.c_str());
        return false;
    }
    // The geometry is hardware skinned and only software records exist. Once it is switched over,
    // the second call finds the former fallback as a proper match. Passing false limits this to
    // one repeat.
    if (!match && hardware && allowForcingSoftwareSkinning) {
        logInfo("setShaderMaterial: Forcing SW skinning on geometry (slower!) because you didn't provide a shader "
                "that supports HW skinning (%s)",
                name.c_str());
        geometry->setShaderMaterialName(true, stlcompat::String(name.c_str()));
        geometry->setHardwareSkinning(false);
        return setShaderMaterial(geometry, name, false);
    }
    if (!match)
        logError("setShaderMaterial: Shader material with name \"%s\" found, but not with matching flags. Trying "
                 "with the fallback that has unsuitable flags. This case could happen e.g. if you provided a shader "
                 "that supports only SW or only HW skinning.",
                 name.c_str());
    // The name is stored even when the program turns out to be missing below, so the geometry
    // still knows which material was asked for.
    geometry->setShaderMaterialName(true, stlcompat::String(name.c_str()));
    if (applied->materialType < 0) {
        // The program failed to compile again after a context loss.
        logError("setShaderMaterial: Shader material \"%s\" has no program, drawing with a built-in one",
                 name.c_str());
        setNodeMaterialType(node, getBuiltInShaderMaterial(applied->baseMaterialType == 0 ? EBS_DIFFUSE_SOLID
                                                                                          : EBS_DIFFUSE_TRANSPARENT));
        return false;
    }
    setNodeMaterialType(node, applied->materialType);
    return match != nullptr;
}

// Runs during a draw. It finds the geometry through the driver and the material name through
// userData, then lets the application set its uniforms.
void EngineRenderer::runApplicationShaderCallback(vela::video::IMaterialRendererServices* services, int userData)
{
    vela::video::IVideoDriver* d = services ? services->getVideoDriver() : nullptr;
    // The cast is unchecked, so the driver's current render node must have been set from an
    // IGeometry pointer.
    IGeometry* geometry = d ? static_cast<IGeometry*>(d->getCurrentRenderNode()) : nullptr;
    Geometry* impl = dynamic_cast<Geometry*>(geometry);
    if (!impl)
        return;
    const CustomShaderMaterial* record = nullptr;
    for (const CustomShaderMaterial& r : customShaderMaterials) {
        if (r.userData == userData) {
            record = &r;
            break;
        }
    }
    // A program can still be drawing after its record was replaced. The application's callback
    // then runs all the same, with an empty name.
    if (!record)
        logError("Could not determine shader material name to pass to IShaderMaterialOnSetConstantsCallback, seems "
                 "not loaded anymore (%d)",
                 userData);
    IShaderMaterialOnSetConstantsCallback* callback = impl->getShaderMaterialOnSetConstantsCallback();
    if (!callback)
        return;
    ShaderConstantsService service(services);
    callback->onSetShaderMaterialConstants(stlcompat::String(record ? record->name.c_str() : ""), geometry, &service);
}

}  // namespace trelvo
