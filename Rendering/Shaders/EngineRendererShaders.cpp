// Built-in shader compilation and selection, and the per-draw uniforms.
#include "Rendering/Renderer/CameraSceneNode.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/EngineRendererHooks.h"
#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Overlays/LineRenderNode.h"
#include "Rendering/Overlays/PointRenderNode.h"
#include "Rendering/Overlays/Radar.h"

#include "Common/System/Logging.h"

#include <trelvo/IGeometry.h>

#include "engine/DebugMaterialType.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/materials/IMaterialRendererServices.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/materials/SLight.h"

#include <cmath>

namespace trelvo {

namespace {

// Sampler and int uniforms travel as ints behind the float pointer.
const vela::f32* asFloats(const vela::s32* values)
{
    // Reinterprets the address and converts nothing, so the receiver has to read the values as
    // ints; the integer 3 keeps its own bit pattern and does not become 3.0f.
    return reinterpret_cast<const vela::f32*>(values);
}

// The uniforms every built-in program may have, in one table resolved once per program.
enum BuiltInUniform {
    EBU_TRANSPARENCY,
    EBU_TRACKING_INV_TO_CUBE,
    EBU_BONE_MATRICES,
    EBU_MODEL,
    EBU_VIEW,
    EBU_MODEL_VIEW,
    EBU_PROJECTION,
    EBU_MODEL_VIEW_PROJECTION,
    EBU_TRANSPOSED_INVERSE_MODEL,
    EBU_NORMAL_MATRIX,
    EBU_CAMERA_POSITION,
    EBU_TEX_COLOR,
    EBU_TEX_NORMAL,
    EBU_TEX_SPECULAR,
    EBU_TEX_REFLECTION,
    EBU_TEX_ENVIRONMENT,
    EBU_CHROMA_V_FIRST,
    EBU_LIGHT_TYPES,
    EBU_LIGHT_AMBIENT_COLORS,
    EBU_LIGHT_ATTENUATIONS,
    EBU_LIGHT_DIFFUSE_COLORS,
    EBU_LIGHT_DIRECTIONS,
    EBU_LIGHT_POSITIONS_MODEL,
    EBU_LIGHT_POSITIONS_VIEW,
    EBU_LIGHT_RADII_COSINE,
    EBU_GLOBAL_AMBIENT,
    EBU_COUNT
};

// Indexed by BuiltInUniform, so both lists must keep the same order. A name too few would still
// compile and leave a null pointer at the end; a swapped pair would send values to the wrong
// uniform.
const char* const kBuiltInUniformNames[EBU_COUNT] = {
    "trelvo_f_geometryTransparency",
    "trelvo_mat3_trackingInvToCube",
    "trelvo_mat4v_boneMatrices",
    "trelvo_mat4_model",
    "trelvo_mat4_view",
    "trelvo_mat4_modelView",
    "trelvo_mat4_projection",
    "trelvo_mat4_modelViewProjection",
    "trelvo_mat4_transposedInverseModel",
    "trelvo_mat3_normalMatrix",
    "trelvo_vec3_cameraPosition",
    "trelvo_tex_color",
    "trelvo_tex_normal",
    "trelvo_tex_specular",
    "trelvo_tex_reflection",
    "trelvo_tex_environment",
    "trelvo_f_chromaVFirst",
    "trelvo_intv_lightTypes",
    "trelvo_vec3v_lightAmbientColors",
    "trelvo_vec3v_lightAttenuations",
    "trelvo_vec3v_lightDiffuseColors",
    "trelvo_vec3v_lightDirectionsModelViewNorm",
    "trelvo_vec3v_lightPositionsModel",
    "trelvo_vec3v_lightPositionsModelView",
    "trelvo_floatv_lightRadiiCosine",
    "trelvo_vec3_globalAmbientColor",
};

// Sets the built-in uniforms of one draw: through the program's resolved table when the services
// are a GLSL program, by name otherwise.
class UniformSetter {
public:
    // Cheap enough to build for each draw, since it only fetches the program's table. For services
    // without a GLSL program both pointers stay null and set() goes by name.
    explicit UniformSetter(vela::video::IMaterialRendererServices* services)
        : services(services), glsl(services->getGLSLProgram()),
          slots(glsl ? glsl->resolveUniforms(kBuiltInUniformNames, EBU_COUNT) : nullptr)
    {
    }
    // False for a uniform the program lacks, and also for every uniform when there is no table.
    // Values sent only behind this check therefore never reach services without a GLSL program.
    bool has(BuiltInUniform u) const { return slots && slots[u] != -1; }
    void set(BuiltInUniform u, const vela::f32* values, vela::s32 count) const
    {
        if (slots)
            glsl->setShaderConstantByIndex(slots[u], values, count);
        else
            services->setVertexShaderConstant(kBuiltInUniformNames[u], values, count);
    }

private:
    vela::video::IMaterialRendererServices* services;
    // Has to stay declared before slots: members are initialised in declaration order, and slots
    // is computed from glsl.
    vela::video::COpenGLSLMaterialRenderer* glsl;
    const vela::s32* slots;
};

// The 48 joint matrices of a geometry's animated-mesh node drawn with hardware skinning.
void setBoneMatrices(const UniformSetter& uniforms, const IGeometry& geometry)
{
    // Another implementation of IGeometry makes the cast return null, and the function then sends
    // nothing.
    const Geometry* g = dynamic_cast<const Geometry*>(&geometry);
    vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
    // The type test is what makes the static_cast below valid.
    if (!node || node->getType() != vela::scene::ESNT_ANIMATED_MESH || !node->isHardwareSkinningEnabled())
        return;
    vela::core::CMatrix4* joints = static_cast<vela::scene::IAnimatedMeshSceneNode*>(node)->getJointMatrices();
    // Reads 48 * 16 = 768 floats from the first matrix on, so the joints have to lie in one block
    // of at least 48 matrices, however few the mesh uses.
    if (joints)
        uniforms.set(EBU_BONE_MATRICES, joints[0].pointer(), 48 * 16);
}

}  // namespace

// Compiles one table entry and stores its material type, or -1 on failure. Without force it acts
// only on an entry still at -2, so a failed program is not tried again for each draw. An index out
// of range or a missing driver is ignored.
void EngineRenderer::compileShader(int index, bool force)
{
    if (index < 0 || index >= EBS_COUNT || !driver)
        return;
    BuiltInShader& e = builtInShaders[static_cast<size_t>(index)];
    if (e.materialType != -2 && !force)
        return;
    const bool compile = force || e.compilePending;
    // Cleared before compiling, so a request for the same entry from within the compile does not
    // start another one.
    e.compilePending = false;
    // Tells the users of the table that it changed: refreshBuiltInShaders compares this stamp with
    // the one in a geometry's memo, and drawsQuietly rebuilds its lookup from it.
    ++builtInShaderStamp;
    if (!compile)
        return;
    vela::video::IGPUProgrammingServices* gpu = driver->getGPUProgrammingServices();
    // A driver without shader support counts as a failed compile, which sends callers down the
    // same fallback path.
    if (!gpu) {
        e.materialType = -1;
    } else {
        // The local strings have to outlive the call below, which gets only their character
        // pointers.
        const std::string vs = prepareBuiltInShaderSource(e.vertexShaderSource);
        const std::string ps = prepareBuiltInShaderSource(e.pixelShaderSource);
        e.materialType = gpu->addHighLevelShaderMaterial(
            vs.c_str(), "vertexMain", vela::video::EVST_VS_1_1, ps.c_str(), "pixelMain", vela::video::EPST_PS_1_1,
            nullptr, "main", vela::video::EGST_GS_4_0, static_cast<vela::video::E_PRIMITIVE_TYPE>(6),
            static_cast<vela::video::E_PRIMITIVE_TYPE>(4), 0, e.callback,
            static_cast<vela::video::E_MATERIAL_TYPE>(e.baseMaterialType), 0);
    }
    if (e.materialType == -1)
        logError("Shader %d (%s) failed to compile, renderer will use a fallback if possible", index,
                 e.description.c_str());
}

// Compiles the programs wanted at start and, on a reload, also those that had been compiled
// before. The rest stay at -2 until getBuiltInShaderMaterial first asks for them.
void EngineRenderer::compileBuiltInShaders(bool reload)
{
    // An OpenGL context is current on one thread, so compiling elsewhere would have no context to
    // work in.
    if (!isRendererThread()) {
        logError("Shaders must be loaded in the renderer thread");
        return;
    }
    if (reload && sceneManager) {
        // Programs are gone with the context: materials go back to their base types.
        vela::core::array<vela::scene::ISceneNode*> nodes;
        // This pass must run before the compile loop: it recognises materials by the old type
        // numbers, which compiling overwrites in the table.
        sceneManager->getSceneNodesFromType(vela::scene::ESNT_ANY, nodes);
        for (vela::u32 n = 0; n < nodes.size(); ++n) {
            for (vela::u32 m = 0; m < nodes[n]->getMaterialCount(); ++m) {
                vela::video::SMaterial& material = nodes[n]->getMaterial(m);
                const int type = static_cast<int>(material.MaterialType);
                // 0 and 15 are the base types themselves, so there is nothing to put back.
                if (type == 0 || type == 15)
                    continue;
                bool builtIn = false;
                for (const BuiltInShader& e : builtInShaders) {
                    if (e.materialType == type) {
                        material.MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(e.baseMaterialType);
                        builtIn = true;
                        // Stops at the first match, as the material now holds a base type and must
                        // not be compared further.
                        break;
                    }
                }
                // Custom programs are looked up only if no built-in one matched; a negative result
                // means the type belongs to neither, and the material stays as it is.
                const int customBase = builtIn ? -1 : customShaderMaterialBase(type);
                if (customBase >= 0)
                    material.MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(customBase);
            }
        }
    }
    for (int i = 0; i < EBS_COUNT; ++i) {
        const BuiltInShader& e = builtInShaders[static_cast<size_t>(i)];
        // On a reload force is passed on, which is needed because these entries no longer hold -2.
        // An entry that failed earlier is tried again only if it is marked for the start.
        if (e.compileAtStart || (reload && e.materialType >= 0))
            compileShader(i, reload);
    }
    // Debug drawing in the engine's nodes uses the unlit transparent material.
    const int debugType = builtInShaders[EBS_DIFFUSE_TRANSPARENT].materialType;
    // Falls back to the plain solid type 0 if the program is not available, since a negative
    // number is no material type.
    vela::DebugMaterialType = debugType >= 0 ? debugType : 0;
}

// Returns the material type for a table entry, compiling it on first use. If it failed, its
// fallback is tried, then the plain diffuse program of the same base type. Only one link is
// followed: if 14 and its fallback 13 both fail, the result is 7, not 11.
int EngineRenderer::getBuiltInShaderMaterial(int index, bool* usedFallback)
{
    // Set first, so the caller gets a defined value on each return path.
    if (usedFallback)
        *usedFallback = false;
    if (index < 0 || index >= EBS_COUNT)
        return 0;
    BuiltInShader& e = builtInShaders[static_cast<size_t>(index)];
    if (e.materialType == -2 && e.compilePending)
        compileShader(index, false);
    if (e.materialType != -1)
        return e.materialType;
    // Reported as soon as the wanted program failed, whichever replacement follows. The
    // replacements are unskinned, so callers use this to switch hardware skinning off.
    if (usedFallback)
        *usedFallback = true;
    if (e.fallbackIndex != -1) {
        BuiltInShader& f = builtInShaders[static_cast<size_t>(e.fallbackIndex)];
        if (f.materialType == -2 && f.compilePending)
            compileShader(e.fallbackIndex, false);
        if (f.materialType != -1)
            return f.materialType;
    }
    // Base 0 leads to entry 7 and base 15 to entry 15, so a blended material stays blended. This
    // value may itself be negative if that program failed too.
    return builtInShaders[e.baseMaterialType == 0 ? EBS_DIFFUSE_SOLID : EBS_DIFFUSE_TRANSPARENT].materialType;
}

// Gives the same program to all materials of a node, whatever type they had, unlike
// applyBuiltInShaders, which goes by each material's base type.
void EngineRenderer::applyBuiltInShaderToNode(vela::scene::ISceneNode* node, int index)
{
    if (!node)
        return;
    bool usedFallback = false;
    const int type = getBuiltInShaderMaterial(index, &usedFallback);
    // The replacement programs contain no bone code, so a node still set to hardware skinning
    // would lose its pose.
    if (usedFallback && node->isHardwareSkinningEnabled()) {
        logError("Shader Fallback detected, disabling hardware skinning for node.");
        node->setHardwareSkinning(false);
    }
    for (vela::u32 m = 0; m < node->getMaterialCount(); ++m)
        node->getMaterial(m).MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(type);
}

// Chooses the camera program from the texture's colour format. Formats without a case are logged
// and the material keeps its present program.
void EngineRenderer::updateCameraBackgroundShader()
{
    // Both are needed: the texture tells the format and the node holds the material to change.
    if (!cameraNode || !cameraTexture)
        return;
    const unsigned int format = cameraTexture->getColorFormat();
    int index;
    switch (format) {
    case 2:
    case 4:
        index = EBS_CAMERA_RGB;
        break;
    case 3:
    case 11:
        index = EBS_CAMERA_BGR;
        break;
    case 12:
        index = EBS_CAMERA_YUV;
        break;
    case 13:
        // A luminance texture is a YUV picture's luma plane, or a grey picture.
        index = chromaTexture ? EBS_CAMERA_YUV : EBS_CAMERA_RGB;
        break;
    default:
        logError("Unknown camera image format %d", static_cast<int>(format));
        return;
    }
    cameraNode->getMaterial(0).MaterialType =
        static_cast<vela::video::E_MATERIAL_TYPE>(getBuiltInShaderMaterial(index));
}

// Brings the materials up to date before drawing and returns the transparent material type.
// Geometries go through the memo check unless a refresh was forced, which applies the choice to
// hidden ones too.
int EngineRenderer::refreshShaderMaterials()
{
    const bool force = forceShaderRefresh;
    // Cleared before the work, so a request raised during this pass is kept for the next one.
    forceShaderRefresh = false;
    // Asked once per pass and handed down, so the geometries are all judged by the same answer.
    const bool lights = driver && driver->getDynamicLightCount() > 0;
    bool changed = force || customShaderMaterialsChanged;
    for (IGeometry* geometry : geometries)
        if (force || geometry->isVisible()) {
            if (force)
                applyBuiltInShaders(geometry, false);
            else if (refreshBuiltInShaders(geometry, lights))
                changed = true;
        }
    // Kept for shaderRefreshWouldRepeat, which compares the light state and needs to know whether
    // this pass changed anything.
    lastRefreshLights = lights;
    lastRefreshChanged = changed;
    updateCameraBackgroundShader();
    if (Radar* radarObjects = dynamic_cast<Radar*>(getRadar()))
        radarObjects->refreshObjectShaders(force);
    // Read after the loop, because choosing programs may have compiled this entry just now.
    transparentMaterialType = builtInShaders[EBS_DIFFUSE_TRANSPARENT].materialType;
    // Cleared last: the geometry loop reads this flag to decide whether custom materials must be
    // set again.
    customShaderMaterialsChanged = false;
    return transparentMaterialType;
}

// True if another refresh would find the same state: nothing requested, no custom change, the last
// pass changed nothing, and the presence of lights is as it was. Going from no light to one light
// makes it false; going from one to two does not.
bool EngineRenderer::shaderRefreshWouldRepeat() const
{
    const bool lights = driver && driver->getDynamicLightCount() > 0;
    return !forceShaderRefresh && !customShaderMaterialsChanged && !lastRefreshChanged && lights == lastRefreshLights;
}

// True for the renderer's own root, line and point nodes, and for a node with a UserObject whose
// materials all use compiled built-in programs. One custom or plain engine type makes it false; a
// node without materials passes.
bool EngineRenderer::drawsQuietly(vela::scene::ISceneNode* node)
{
    if (node == contentRootNode || node == lineNode || node == pointNode)
        return true;
    if (!node || !node->UserObject)
        return false;
    // Rebuilds the lookup only when the shader table changed, so the usual call costs one
    // comparison and one array read per material.
    if (builtInTypesStamp != builtInShaderStamp) {
        builtInTypes.clear();
        for (const BuiltInShader& e : builtInShaders) {
            if (e.materialType < 0)
                continue;
            // The lookup is indexed by material type: a program of type 30 grows it to 31 entries
            // and sets entry 30, with the gaps left at 0.
            if (static_cast<std::size_t>(e.materialType) >= builtInTypes.size())
                builtInTypes.resize(static_cast<std::size_t>(e.materialType) + 1, 0);
            builtInTypes[static_cast<std::size_t>(e.materialType)] = 1;
        }
        builtInTypesStamp = builtInShaderStamp;
    }
    const vela::u32 count = node->getMaterialCount();
    for (vela::u32 m = 0; m < count; ++m) {
        // A negative type turns into a huge unsigned number here, so the bounds check rejects it.
        const std::size_t type = static_cast<std::size_t>(node->getMaterial(m).MaterialType);
        if (type >= builtInTypes.size() || !builtInTypes[type])
            return false;
    }
    return true;
}

// Sends the uniforms for one draw. Values that cost work are computed only if the program has the
// uniform; the others are sent without asking.
void EngineRenderer::setShaderConstants(vela::video::IMaterialRendererServices* services, int userData)
{
    if (!services)
        return;
    vela::video::IVideoDriver* d = services->getVideoDriver();
    if (!d)
        return;
    const UniformSetter uniforms(services);
    auto has = [&uniforms](BuiltInUniform u) { return uniforms.has(u); };
    auto set = [&uniforms](BuiltInUniform u, const vela::f32* values, vela::s32 count) {
        uniforms.set(u, values, count);
    };

    const vela::core::CMatrix4 model = d->getTransform(vela::video::ETS_WORLD);
    const vela::core::CMatrix4 view = d->getTransform(vela::video::ETS_VIEW);
    const vela::core::CMatrix4 projection = d->getTransform(vela::video::ETS_PROJECTION);
    // Matrices act from right to left: a vertex goes through model, then view, then projection,
    // matching the matrix * vertex products in the shaders.
    const vela::core::CMatrix4 modelView = view * model;
    const vela::core::CMatrix4 modelViewProjection = projection * modelView;

    // The geometry whose node is drawing, if any.
    IGeometry* geometry = static_cast<IGeometry*>(d->getCurrentRenderNode());
    // Transparency 0.25 is sent as 0.75; the shaders multiply by it, so with no geometry 1.0
    // leaves colours unchanged.
    const vela::f32 opacity = geometry ? 1.0f - geometry->getTransparency() : 1.0f;
    set(EBU_TRANSPARENCY, &opacity, 1);
    if (geometry && has(EBU_TRACKING_INV_TO_CUBE))
        setTrackingInvToCube(services, geometry);
    if (geometry && has(EBU_BONE_MATRICES))
        setBoneMatrices(uniforms, *geometry);
    set(EBU_MODEL, model.pointer(), 16);
    set(EBU_VIEW, view.pointer(), 16);
    set(EBU_MODEL_VIEW, modelView.pointer(), 16);
    set(EBU_PROJECTION, projection.pointer(), 16);
    set(EBU_MODEL_VIEW_PROJECTION, modelViewProjection.pointer(), 16);
    if (has(EBU_TRANSPOSED_INVERSE_MODEL)) {
        vela::core::CMatrix4 inverse;
        // A singular matrix, such as one with a zero scale, has no inverse; the model matrix
        // itself stands in so that defined values are sent.
        if (!model.getInverse(inverse))
            inverse = model;
        const vela::core::CMatrix4 t = inverse.getTransposed();
        set(EBU_TRANSPOSED_INVERSE_MODEL, t.pointer(), 16);
    }
    if (has(EBU_NORMAL_MATRIX)) {
        vela::core::CMatrix4 inverse;
        // Starts as the model-view matrix and keeps that value if there is no inverse. The
        // transposed inverse keeps normals perpendicular under uneven scaling: a scale of 2 along
        // x becomes 0.5 for the normal's x.
        vela::core::CMatrix4 n = modelView;
        if (modelView.getInverse(inverse))
            n = inverse.getTransposed();
        const vela::f32* m = n.pointer();
        // Takes the upper 3x3 part by skipping the fourth float of each group of four and leaving
        // out the last group, since a normal has no translation.
        const vela::f32 normal[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
        set(EBU_NORMAL_MATRIX, normal, 9);
    }
    vela::core::vector3df cameraPosition(0, 0, 0);
    if (sceneManager && sceneManager->getActiveCamera())
        cameraPosition = sceneManager->getActiveCamera()->getAbsolutePosition();
    const vela::f32 position[3] = {cameraPosition.X, cameraPosition.Y, cameraPosition.Z};
    set(EBU_CAMERA_POSITION, position, 3);
    // Fixed texture units, in the order colour, normal, specular, reflection, environment. The
    // camera's YUV program reads its chroma plane through the normal sampler, so that texture has
    // to be on unit 1.
    static const vela::s32 units[5] = {0, 1, 2, 3, 4};
    set(EBU_TEX_COLOR, asFloats(&units[0]), 1);
    set(EBU_TEX_NORMAL, asFloats(&units[1]), 1);
    set(EBU_TEX_SPECULAR, asFloats(&units[2]), 1);
    set(EBU_TEX_REFLECTION, asFloats(&units[3]), 1);
    set(EBU_TEX_ENVIRONMENT, asFloats(&units[4]), 1);
    if (has(EBU_CHROMA_V_FIRST))
        set(EBU_CHROMA_V_FIRST, &chromaVFirst, 1);

    // Packs the scene's lights into the four slots of the lighting shader. The arrays hold three
    // floats per slot, so slot 2 starts at index 6.
    if (has(EBU_LIGHT_TYPES)) {
        const vela::u32 maxLights = d->getMaximalDynamicLightAmount();
        const vela::u32 count = d->getDynamicLightCount();
        vela::f32 ambient[12] = {}, attenuation[12] = {}, diffuse[12] = {}, direction[12] = {};
        vela::f32 positionModel[12] = {}, positionView[12] = {}, cosine[4] = {};
        // 99 marks an empty slot. The shader skips it, and a 99 in slot 0 makes it start from full
        // white, so geometry is not black when there are no lights.
        vela::s32 types[4] = {99, 99, 99, 99};
        vela::u32 slot = 0;
        for (vela::u32 i = 0; i < count; ++i) {
            // Stops at the driver's limit or at four filled slots, whichever comes first; writing
            // a fifth light would run past the arrays.
            if (i >= maxLights || slot >= 4) {
                logWarning("Having %d concurrent lights in the scene, but only %d are supported at once - ignoring "
                           "the remaining lights",
                           static_cast<int>(count), static_cast<int>(maxLights));
                break;
            }
            const vela::video::SLight& light = d->getDynamicLight(i);
            vela::core::vector3df dir = light.Direction;
            // Directions are only rotated, while positions below get the full view transform
            // including its translation. Both work on copies, so the scene's light is unchanged.
            view.rotateVect(dir);
            // The shader uses dot products with this vector as cosines, which holds only for unit
            // length.
            dir.normalize();
            vela::core::vector3df pos = light.Position;
            view.transformVect(pos);
            // Translates the engine's numbering to the shader's: 0 becomes 1 (point), 1 becomes 2
            // (spot) and 2 becomes 0 (directional).
            switch (light.Type) {
            case 0:
                types[slot] = 1;
                break;
            case 1:
                types[slot] = 2;
                // Negative cosines are raised to 0, so the full-strength cone reaches at most 90
                // degrees from its axis.
                cosine[slot] = std::max(0.0f, std::cos(light.OuterCone));
                break;
            case 2:
                types[slot] = 0;
                break;
            default:
                // Continues the for loop without advancing slot, so a light of another type leaves
                // no gap and the next one takes its place.
                continue;
            }
            // A directional light has neither position nor attenuation, so its entries stay 0; the
            // shader does not read them for type 0.
            if (light.Type != 2) {
                attenuation[slot * 3] = light.Attenuation.X;
                attenuation[slot * 3 + 1] = light.Attenuation.Y;
                attenuation[slot * 3 + 2] = light.Attenuation.Z;
                positionModel[slot * 3] = light.Position.X;
                positionModel[slot * 3 + 1] = light.Position.Y;
                positionModel[slot * 3 + 2] = light.Position.Z;
                positionView[slot * 3] = pos.X;
                positionView[slot * 3 + 1] = pos.Y;
                positionView[slot * 3 + 2] = pos.Z;
            }
            // A point light shines in all directions, so its direction entry stays 0.
            if (light.Type != 0) {
                direction[slot * 3] = dir.X;
                direction[slot * 3 + 1] = dir.Y;
                direction[slot * 3 + 2] = dir.Z;
            }
            ambient[slot * 3] = light.AmbientColor.r;
            ambient[slot * 3 + 1] = light.AmbientColor.g;
            ambient[slot * 3 + 2] = light.AmbientColor.b;
            diffuse[slot * 3] = light.DiffuseColor.r;
            diffuse[slot * 3 + 1] = light.DiffuseColor.g;
            diffuse[slot * 3 + 2] = light.DiffuseColor.b;
            ++slot;
        }
        // With no lights the arrays are not sent, but the types still are. Uniforms keep their
        // values between draws, so without that the shader would go on using the lights of an
        // earlier draw.
        if (slot > 0) {
            set(EBU_LIGHT_AMBIENT_COLORS, ambient, 12);
            set(EBU_LIGHT_ATTENUATIONS, attenuation, 12);
            set(EBU_LIGHT_DIFFUSE_COLORS, diffuse, 12);
            set(EBU_LIGHT_DIRECTIONS, direction, 12);
            set(EBU_LIGHT_POSITIONS_MODEL, positionModel, 12);
            set(EBU_LIGHT_POSITIONS_VIEW, positionView, 12);
            set(EBU_LIGHT_RADII_COSINE, cosine, 4);
        }
        set(EBU_LIGHT_TYPES, asFloats(types), 4);
    }
    // Without a scene manager black is used. The reference is bound to the temporary that the
    // conditional yields, which keeps it alive to the end of the function.
    const vela::video::SColorf& ambientLight =
        sceneManager ? sceneManager->getAmbientLight() : vela::video::SColorf(0, 0, 0, 0);
    const vela::f32 globalAmbient[3] = {ambientLight.r, ambientLight.g, ambientLight.b};
    set(EBU_GLOBAL_AMBIENT, globalAmbient, 3);
    // Runs last, so the built-in uniforms are already set when the application's callback adds its
    // own. It needs a geometry, so draws without one skip it.
    if (userData > 1000 && geometry)
        runApplicationShaderCallback(services, userData);
}

}  // namespace trelvo
