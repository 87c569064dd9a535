// Built-in program selection for geometries.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Geometries/Geometry.h"

#include "Common/System/Logging.h"

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/materials/SMaterial.h"

namespace trelvo {

// Picks a solid and a transparent program for the geometry's present state and writes one of them
// into each material according to its base type. May compile programs on the way and may switch
// hardware skinning off. Does nothing without a scene node or a driver.
void EngineRenderer::applyBuiltInShaders(IGeometry* geometry, bool force)
{
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
    if (!node || !driver)
        return;
    // A geometry with its own shader material takes no built-in program; its name is set again
    // only on force or after the custom materials changed.
    if (g->getShaderMaterialName(nullptr)) {
        stlcompat::String custom;
        g->getShaderMaterialName(&custom);
        if (force || customShaderMaterialsChanged)
            g->setShaderMaterial(custom);
        return;
    }
    const bool skinning = g->isHardwareSkinning();
    int solid;
    int transparent;
    if (g->isOccluded()) {
        bool fallback = false;
        solid = getBuiltInShaderMaterial(skinning ? EBS_OCCLUSION_SKINNED : EBS_OCCLUSION, &fallback);
        // The replacement program has no bone code, so leaving skinning on would draw the mesh
        // unskinned.
        if (skinning && fallback) {
            logError("Shader Fallback detected, disabling hardware skinning for geometry %s", g->getName().c_str());
            g->setHardwareSkinning(false);
        }
        // Occlusion has no transparent twin, so both kinds of material get the same program.
        transparent = solid;
    } else {
        const bool lighting = g->isDynamicLightingEnabled() && driver->getDynamicLightCount() > 0;
        int level = g->getShaderLevel();
        if (level != 0 && level != 1) {
            logError("Invalid shader level %d", level);
            level = 0;
        }
        // Level 1 with lighting and no skinning gives 7 + 4 + 2 + 0 = 13; its transparent twin is
        // 8 further on, at 21.
        const int entry = EBS_DIFFUSE_SOLID + level * 4 + (lighting ? 2 : 0) + (skinning ? 1 : 0);
        bool solidFallback = false;
        bool transparentFallback = false;
        solid = getBuiltInShaderMaterial(entry, &solidFallback);
        transparent = getBuiltInShaderMaterial(entry + 8, &transparentFallback);
        if (skinning && (solidFallback || transparentFallback)) {
            logError("Shader Fallback detected, disabling hardware skinning for geometry %s", g->getName().c_str());
            g->setHardwareSkinning(false);
        }
    }
    // A render order or any transparency calls for the blended program even on materials with a
    // solid base.
    if (g->getRenderOrder() != 0 || g->getTransparency() != 0.0f)
        solid = transparent;
    // The base type of a built-in program, -1 for any other type.
    auto builtInBase = [this](int type) {
        // The check for >= 0 keeps the markers -2 and -1 from matching a material type.
        for (const BuiltInShader& e : builtInShaders)
            if (e.materialType >= 0 && e.materialType == type)
                return e.baseMaterialType;
        return -1;
    };
    // Materials mostly hold one of the two programs already: their bases are looked up once.
    const int solidBase = builtInBase(solid);
    const int transparentBase = builtInBase(transparent);
    for (vela::u32 m = 0; m < node->getMaterialCount(); ++m) {
        vela::video::SMaterial& material = node->getMaterial(m);
        const int type = static_cast<int>(material.MaterialType);
        int base = type == solid ? solidBase : (type == transparent ? transparentBase : builtInBase(type));
        // Not a built-in program: the type is either a custom program, replaced by its base, or a
        // plain engine type that stands for itself. Anything that ends up as neither 0 nor 15 is
        // left untouched.
        if (base < 0) {
            base = type;
            if (customShaderMaterialBase(base) >= 0)
                base = customShaderMaterialBase(base);
        }
        if (base == 0)
            material.MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(solid);
        else if (base == 15)
            material.MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(transparent);
    }
}

// Runs applyBuiltInShaders only if something it depends on has changed since the last choice, and
// returns whether the materials may have changed.
bool EngineRenderer::refreshBuiltInShaders(IGeometry* geometry, bool lights)
{
    Geometry* g = listedGeometry(geometry);
    vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
    if (!node || !driver)
        return false;
    ShaderChoiceMemo& memo = g->getShaderChoiceMemo();
    // A custom material is set again only when the custom materials changed;
    // those changes also move the bases of custom program types.
    if (g->hasShaderMaterialName() || customShaderMaterialsChanged) {
        // The memo describes built-in choices only, so it is dropped here and the next built-in
        // choice starts afresh.
        memo.forget();
        applyBuiltInShaders(g, false);
        return customShaderMaterialsChanged;
    }
    ShaderChoiceInputs inputs;
    // Read before the choice: if the choice compiles a program the stamp moves on, and the next
    // refresh chooses once more.
    inputs.tableStamp = builtInShaderStamp;
    inputs.skinning = g->isHardwareSkinning();
    inputs.occluded = g->isOccluded();
    inputs.lighting = lights && g->isDynamicLightingEnabled();
    inputs.level = g->getShaderLevel();
    inputs.transparent = g->getRenderOrder() != 0 || g->getTransparency() != 0.0f;
    const vela::u32 count = node->getMaterialCount();
    if (memo.valid && memo.inputs == inputs && memo.types.size() == count) {
        vela::u32 m = 0;
        // Comparing the actual types catches materials that other code changed while the inputs
        // stayed equal.
        while (m < count && static_cast<int>(node->getMaterial(m).MaterialType) == memo.types.data()[m])
            ++m;
        if (m == count)
            return false;
    }
    applyBuiltInShaders(g, false);
    // Fetched again because applying a material or switching skinning may have replaced the node.
    node = g->getSceneNode();
    if (!node) {
        memo.forget();
        return true;
    }
    // The inputs from before the choice: a choice that switched skinning off
    // is made once more from the new state at the next refresh.
    memo.inputs = inputs;
    // Stores the types as they stand after the choice, which is what the next refresh compares
    // with.
    memo.types.clear();
    for (vela::u32 m = 0; m < node->getMaterialCount(); ++m)
        memo.types.push_back(static_cast<int>(node->getMaterial(m).MaterialType));
    memo.valid = true;
    return true;
}

}  // namespace trelvo
