/*
 * Turns the engine's draw calls into OpenGL calls, while keeping its own record of what GL has
 * bound and set so that unchanged state need not be sent again. Setup starts at
 * createOpenGLDriver(), which builds the driver and then loads extensions, transforms and material
 * renderers once a context is current. A draw begins with setMaterial(), which binds textures and
 * stores the material; the draw itself then calls setRenderStates3DMode(), which hands changed
 * materials to their renderer, and finally points the vertex attributes at the data. Material,
 * LastMaterial, CurrentTexture and ResetRenderStates tie these steps together, so code that
 * changes GL state directly must keep them in line. After a context is replaced,
 * resetMaterialRenderers() and reloadTextures() build the GL objects again.
 */
#include "engine/video/drivers/COpenGLDriver.h"

#include <cstdint>
#include <cstring>

#include "engine/os.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/images/CImage.h"
#include "engine/video/materials/COpenGLMaterialRenderer.h"
#include "engine/video/drivers/COpenGLRenderTargets.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"
#include "engine/video/drivers/COpenGLTexture.h"
#include "platform/egl/EglWindowContext.h"

namespace vela {
namespace video {

namespace {

// Returned by getMaximalDynamicLightAmount() and enforced by addDynamicLight(): lights 0 to 3 are
// accepted, and a fifth is refused with -1.
const u32 MAX_DYNAMIC_LIGHTS = 4;

// Gives the bytes from one vertex to the next. convertColors() and setVertexAttributes() both step
// by it, so a new vertex type must be entered here. Skinned vertices have the size of the
// two-coordinate type because their two groups of four bytes, at 36 and 40, fill the eight bytes
// where the second texture coordinates would lie.
u32 vertexSize(E_VERTEX_TYPE type) {
  switch (type) {
    case EVT_2TCOORDS:
    case EVT_SKINNED:
      return sizeof(S3DVertex2TCoords);
    case EVT_TANGENTS:
      return sizeof(S3DVertexTangents);
    default:
      return sizeof(S3DVertex);
  }
}

}  // namespace

// The body makes no GL call, as a context may not exist yet; that work waits for initDriver(),
// which can also report failure. ExternalContext remembers that the application owns the context,
// which later keeps endScene() from swapping buffers.
COpenGLDriver::COpenGLDriver(const SDeviceCreationParameters& params, io::IFileSystem* io)
    : CNullDriver(io, params.WindowSize), COpenGLExtensionHandler(), CurrentRenderMode(ERM_NONE),
      ResetRenderStates(true), Transformation3DChanged(true), AntiAlias(params.AntiAlias),
      RenderTargetTexture(nullptr), CurrentRendertargetSize(0, 0), ColorFormat(ECF_RGB8), HDc(nullptr),
      Window(params.WindowId), DefaultFrameBuffer(0), CurrentRenderNodeObject(nullptr),
      ExternalContext(params.DeviceType == EIDT_CURRENT_CONTEXT), WindowSurface(nullptr) {
  VELA_SET_DEBUG_NAME("COpenGLDriver");
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) CurrentTexture[i] = nullptr;
}

COpenGLDriver::~COpenGLDriver() {
  dropMaterialRenderers();
  removeAllTextures();
  // Links and their GL buffers go before the null driver forgets the links.
  releaseAllHardwareBuffers();
  LightOn.clear();
  LightCopies.clear();
  DepthTextures.clear();
  // The window's context goes last: the deletions above ran in it.
  delete WindowSurface;
}

// Drops one reference per slot, so the lightmap renderer, which fills seven slots, is dropped
// seven times. Emptying the list matters as well: a renderer's index is its material type, and
// createMaterialRenderers() counts on starting from index 0.
void COpenGLDriver::dropMaterialRenderers() {
  for (u32 i = 0; i < MaterialRenderers.size(); ++i)
    if (MaterialRenderers[i].Renderer) MaterialRenderers[i].Renderer->drop();
  MaterialRenderers.clear();
}

// Chooses between a context that the application has already made current and one for a window
// made here. False means that the driver can't draw, and createOpenGLDriver() then drops it.
bool COpenGLDriver::initDriver(const SDeviceCreationParameters& params) {
  if (params.DeviceType == EIDT_CURRENT_CONTEXT) {
    // The application's context is current: no window-system work at all.
    // Without one there is nothing to draw with.
    if (!glGetString(GL_VERSION)) {
      os::Printer::log("Cannot activate GL rendering context", ELL_ERROR);
      return false;
    }
    return genericDriverInit(params.WindowSize, params.StencilBuffer);
  }
  return initWindowContext(params);
}

// Needs a current context, since it starts by asking GL for its strings. The order below matters:
// extensions first, then the transforms that depend on them, then the material renderers, and last
// the first set of render states, which calls into those renderers.
bool COpenGLDriver::genericDriverInit(const core::dimension2d<u32>& screenSize, bool stencilBuffer) {
  Name = L"OpenGL ES";
  const c8* version = reinterpret_cast<const c8*>(glGetString(GL_VERSION));
  if (version) {
    // The version up to its first blank ("4.5 (Compatibility Profile)" gives 4.5).
    for (const c8* p = version; *p && *p != ' '; ++p) Name.append(static_cast<wchar_t>(*p));
  }
  const core::stringc usingRenderer = core::stringc("Using renderer: ") + core::stringc(Name.c_str());
  os::Printer::log(usingRenderer.c_str(), ELL_INFORMATION);

  const c8* renderer = reinterpret_cast<const c8*>(glGetString(GL_RENDERER));
  const c8* vendor = reinterpret_cast<const c8*>(glGetString(GL_VENDOR));
  if (renderer && vendor) {
    os::Printer::log(renderer, vendor, ELL_INFORMATION);
    RendererName = renderer;
    VendorName = vendor;
  }

  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) CurrentTexture[i] = nullptr;
  // Must run before anything that reads FeatureAvailable, MaxTextureUnits or the pGl function
  // pointers; setTransform() below already does.
  initExtensions(stencilBuffer);

  // GL pads the rows it writes to multiples of 4 bytes by default. With 1, rows are packed
  // tightly: a row of five 3-byte pixels takes 15 bytes, not 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glViewport(0, 0, static_cast<GLsizei>(screenSize.Width), static_cast<GLsizei>(screenSize.Height));
  // Starts each transform from a known identity, which also clears the texture bits in
  // TextureMatricesSet.
  for (u32 i = 0; i < ETS_COUNT; ++i) setTransform(static_cast<E_TRANSFORMATION_STATE>(i), core::IdentityMatrix());

  // Flat-shaded values come from the first vertex of a primitive; GL's own default is the last
  // one.
  if (FeatureAvailable[VELA_ARB_provoking_vertex] && pGlProvokingVertexARB)
    pGlProvokingVertexARB(GL_FIRST_VERTEX_CONVENTION);
  else if (FeatureAvailable[VELA_EXT_provoking_vertex] && pGlProvokingVertexEXT)
    pGlProvokingVertexEXT(GL_FIRST_VERTEX_CONVENTION_EXT);
  // Points take gl_PointSize, as on OpenGL ES.
  glEnable(GL_PROGRAM_POINT_SIZE);
  glEnable(GL_POINT_SPRITE);
  // Empties GL's error flags. Some contexts reject an enable above, as core profiles do with
  // GL_POINT_SPRITE, and testGLError() would otherwise report that later as the error of an
  // unrelated call.
  while (glGetError() != GL_NO_ERROR) {
  }

  createMaterialRenderers();
  setRenderStates3DMode();
  // setRenderStates3DMode() has just cleared this flag. Setting it again makes the first real draw
  // send its states in full, without relying on a comparison with LastMaterial.
  ResetRenderStates = true;
  return true;
}

// The order of the calls is the numbering of the material types, as setRenderStates3DMode() uses
// MaterialType as an index into the list. Starting from an empty list, solid gets 0, two-layer
// solid 1, the lightmaps 2 to 8, the detail map 9, and the last one, the one-texture blend, 17.
// Adding or moving a line shifts all types after it.
void COpenGLDriver::createMaterialRenderers() {
  // The list holds a reference of its own, so the one from new is given up at once and the list
  // alone keeps the renderer alive.
  auto add = [this](IMaterialRenderer* r) {
    addMaterialRenderer(r);
    r->drop();
  };
  add(new COpenGLMaterialRenderer_SOLID(this));
  add(new COpenGLMaterialRenderer_SOLID_2_LAYER(this));
  COpenGLMaterialRenderer_LIGHTMAP* lightmap = new COpenGLMaterialRenderer_LIGHTMAP(this);
  // One object serves seven material types, so it's added seven times and its creation reference
  // is dropped once, after the loop.
  for (u32 i = 0; i < 7; ++i) addMaterialRenderer(lightmap);
  lightmap->drop();
  add(new COpenGLMaterialRenderer_DETAIL_MAP(this));
  add(new COpenGLMaterialRenderer_SPHERE_MAP(this));
  add(new COpenGLMaterialRenderer_REFLECTION_2_LAYER(this));
  add(new COpenGLMaterialRenderer_TRANSPARENT_ADD_COLOR(this));
  add(new COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL(this));
  add(new COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF(this));
  add(new COpenGLMaterialRenderer_TRANSPARENT_VERTEX_ALPHA(this));
  add(new COpenGLMaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER(this));
  add(new COpenGLMaterialRenderer_ONETEXTURE_BLEND(this));
}

// Returns false when a full set of window handles is passed in. Otherwise HDc follows
// ExposedData.HDc, and endScene() swaps buffers only while HDc is not null.
bool COpenGLDriver::changeRenderContext(const SExposedVideoData& videoData) {
  if (videoData.HWnd && videoData.HDc && videoData.HRc) {
    // Contexts of the application's own window system are made current by it.
    os::Printer::log("Render Context switch failed.", ELL_INFORMATION);
    return false;
  }
  if (ExposedData.HDc == HDc) return true;
  HDc = ExposedData.HDc;
  return true;
}

// Clears the buffers asked for. The result of changeRenderContext() is not used: a refused switch
// leaves the frame to be drawn in the context that is current.
bool COpenGLDriver::beginScene(bool backBuffer, bool zBuffer, SColor color, const SExposedVideoData& videoData,
                               core::rect<s32>* sourceRect) {
  CNullDriver::beginScene(backBuffer, zBuffer, color, videoData, sourceRect);
  changeRenderContext(videoData);
  GLbitfield mask = 0;
  if (backBuffer) {
    // Maps colour channels from 0..255 to GL's 0..1, so 255 becomes 1.0 and 51 becomes 0.2.
    const f32 inv = 1.0f / 255.0f;
    glClearColor(color.getRed() * inv, color.getGreen() * inv, color.getBlue() * inv, color.getAlpha() * inv);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (zBuffer) {
    // glClear() obeys the depth mask, so after a material that doesn't write depth the buffer
    // would keep its old contents. The record in LastMaterial changes along with it; if the next
    // material has depth writes off, setRenderStates3DMode() then sees a difference and sends the
    // mask again.
    glDepthMask(GL_TRUE);
    LastMaterial.ZWriteEnable = true;
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  glClear(mask);
  return true;
}

// Returns false without swapping when the application owns the context or HDc is null, so false
// doesn't have to mean that drawing failed.
bool COpenGLDriver::endScene() {
  CNullDriver::endScene();
  glFlush();
  // The application presents its own context.
  if (ExternalContext || !HDc) return false;
  return swapWindowBuffers();
}

// The range test comes first because it guards the index into FeatureEnabled. The feature must
// then be both switched on in the driver and supported by the GL.
bool COpenGLDriver::queryFeature(E_VIDEO_DRIVER_FEATURE feature) const {
  return static_cast<u32>(feature) < EVDF_COUNT && FeatureEnabled[feature] &&
         COpenGLExtensionHandler::queryFeature(feature);
}

// Stores the matrix for later use by the shaders' side; no matrix is sent to GL here. A texture
// state also updates its bit in TextureMatricesSet and may leave its unit active, so callers that
// rely on unit 0 must select it again, as applyMaterial() does.
void COpenGLDriver::setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4& mat) {
  // States outside 0..10 are ignored, as by the null driver.
  if (static_cast<u32>(state) >= ETS_COUNT) return;
  Matrices[state] = mat;
  Transformation3DChanged = true;
  if (state >= ETS_TEXTURE_0) {
    // One bit per texture unit, set while its matrix is not the identity: the state ETS_TEXTURE_0
    // + 2 uses bit value 4.
    const u32 bit = 1u << (state - ETS_TEXTURE_0);
    // Compares bits, not values. A matrix with -0.0 in place of 0.0 therefore counts as set,
    // although it transforms like the identity.
    if (std::memcmp(mat.pointer(), core::IdentityMatrix().pointer(), 16 * sizeof(f32)) == 0)
      TextureMatricesSet &= ~bit;
    else
      TextureMatricesSet |= bit;
  }
  if (state >= ETS_TEXTURE_0 && MultiTextureExtension && pGlActiveTextureARB &&
      static_cast<u32>(state - ETS_TEXTURE_0) < MaxTextureUnits)
    pGlActiveTextureARB(GL_TEXTURE0 + (state - ETS_TEXTURE_0));
}

// A reference has to be returned even for a state out of range, and the null driver supplies it.
const core::CMatrix4& COpenGLDriver::getTransform(E_TRANSFORMATION_STATE state) const {
  if (static_cast<u32>(state) >= ETS_COUNT) return CNullDriver::getTransform(state);
  return Matrices[state];
}

// Selects a unit, records the texture and binds it. A null texture clears only the record: the GL
// binding stays, but setBasicRenderStates() skips the unit. The chosen unit is left active in each
// case that passes the range test.
bool COpenGLDriver::setActiveTexture(u32 stage, const ITexture* texture) {
  if (stage >= MaxTextureUnits) return false;
  if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0 + stage);
  CurrentTexture[stage] = texture;
  if (!texture) return true;
  // Checked before the cast below, which would be invalid for another driver's texture. Clearing
  // the entry also keeps such a texture away from the unchecked cast in setBasicRenderStates().
  if (texture->getDriverType() != EDT_OPENGL) {
    CurrentTexture[stage] = nullptr;
    os::Printer::log("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
    return false;
  }
  const COpenGLTexture* t = static_cast<const COpenGLTexture*>(texture);
  glBindTexture(t->getGLTarget(), t->getGLName());
  return true;
}

// Clears the records from fromStage upwards without unbinding anything in GL. The highest unit is
// left active, so drawTexturedQuad() calls this before it selects unit 0 and not after.
bool COpenGLDriver::disableTextures(u32 fromStage) {
  for (u32 i = fromStage; i < MaxTextureUnits; ++i) {
    if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0 + i);
    CurrentTexture[i] = nullptr;
  }
  return true;
}

// Binds textures and stores the material, but sends no blend, depth or culling state; that happens
// in setRenderStates3DMode() at the next draw. The early return saves the whole walk over the
// units when the default material is already in place.
void COpenGLDriver::setMaterial(const SMaterial& material) {
  if (isDefaultMaterialInPlace(material)) {
    // The application may have left another unit active.
    if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0);
    return;
  }
  applyMaterial(material);
}

// Out of line: the in-place test stays a few compares.
[[gnu::noinline]] void COpenGLDriver::applyMaterial(const SMaterial& material) {
  // Tests the address, not the contents, so an equal copy of the default material doesn't count.
  // An active override may change the material below, which is why it rules the default out.
  MaterialIsDefault = &material == TheDefaultMaterial && !OverrideMaterial.Enabled;
  // The override is applied to the driver's own copy, so the caller's material is left unchanged.
  Material = material;
  OverrideMaterial.apply(Material);
  // Neighbouring units with textures of this GL go to it in one call.
  GLuint names[MATERIAL_MAX_TEXTURES];
  s32 runTop = -1;  // the highest unit of the run gathered so far (units go down)
  // Walks down and gathers neighbouring units into runs. With four units and no texture on unit 1,
  // units 3 and 2 make a run with runTop 3; at unit 1 it is sent as first unit 2, count 3 - 1 = 2.
  // Unit 0 then starts a new run, which is sent after the loop. MaxTextureUnits must not exceed
  // MATERIAL_MAX_TEXTURES, the size of names, and i is signed so that the loop can end at -1.
  for (s32 i = static_cast<s32>(MaxTextureUnits) - 1; i >= 0; --i) {
    const u32 unit = static_cast<u32>(i);
    const ITexture* texture = Material.getTexture(unit);
    const GLuint name = pGlBindTextures ? multiBindName(texture) : 0;
    if (name) {
      names[unit] = name;
      CurrentTexture[unit] = texture;
      if (runTop < 0) runTop = i;
    } else {
      if (runTop >= 0) pGlBindTextures(unit + 1, static_cast<GLsizei>(runTop - i), &names[unit + 1]);
      runTop = -1;
      bindMaterialTexture(unit, texture);
    }
    const E_TRANSFORMATION_STATE state = static_cast<E_TRANSFORMATION_STATE>(ETS_TEXTURE_0 + unit);
    // Read through the const material: the writable accessor would give every
    // layer a matrix of its own (an allocation per unit on every call).
    const core::CMatrix4& matrix = static_cast<const SMaterial&>(Material).getTextureMatrix(unit);
    // The same bits need no comparison (nor a new transform).
    if (std::memcmp(Matrices[state].pointer(), matrix.pointer(), 16 * sizeof(f32)) != 0 && Matrices[state] != matrix)
      setTransform(state, matrix);
  }
  // A run still open here reaches down to unit 0, so it starts at 0 and holds runTop + 1 units.
  if (runTop >= 0) pGlBindTextures(0, static_cast<GLsizei>(runTop + 1), names);
  // setTransform() and setActiveTexture() may have left another unit active during the loop, and
  // later binds expect unit 0.
  if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0);
}

// The GL name of a texture of this driver that can be bound to a unit directly, 0 otherwise.
GLuint COpenGLDriver::multiBindName(const ITexture* texture) {
  // The driver type must be known before the cast. A result of 0 sends foreign textures to
  // setActiveTexture(), which logs and refuses them.
  if (!texture || texture->getDriverType() != EDT_OPENGL) return 0;
  return static_cast<const COpenGLTexture*>(texture)->getGLName();
}

// Switching the active unit for every unit of every draw makes drivers revalidate
// their texture state; where the GL can bind to a unit directly, it is left alone.
void COpenGLDriver::bindMaterialTexture(u32 unit, const ITexture* texture) {
  if (unit >= MaxTextureUnits) return;
  // Only the record is cleared. The old texture stays bound in GL, which costs nothing as long as
  // the program doesn't sample this unit.
  if (!texture) {
    CurrentTexture[unit] = nullptr;
    return;
  }
  const GLuint name = pGlBindTextures ? multiBindName(texture) : 0;
  // Reached when the GL can't bind to a unit directly or the texture belongs to another driver.
  // setActiveTexture() deals with both, at the price of switching the active unit.
  if (!name) {
    setActiveTexture(unit, texture);
    return;
  }
  CurrentTexture[unit] = texture;
  pGlBindTextures(unit, 1, &name);
}

// Brings GL in line with Material before a draw. Renderers get OnSetMaterial() only when the
// material changed or a reset is due, but OnRender() on each call, because transforms and other
// shader inputs can change between two draws that share a material.
void COpenGLDriver::setRenderStates3DMode() {
  // Coming from another mode, the few states that all 3D drawing shares are set first. Clockwise
  // triangles count as front faces, which decides what the culling in setBasicRenderStates()
  // removes.
  if (CurrentRenderMode != ERM_3D) {
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);
    glDepthFunc(GL_LEQUAL);
    ResetRenderStates = true;
  }
  if (ResetRenderStates || LastMaterial != Material) {
    // The old renderer is told before the new one takes over, so what it undoes can't overwrite
    // the new states. The unsigned cast turns a negative type into a huge number, so one size test
    // covers both ends of the range.
    if (LastMaterial.MaterialType != Material.MaterialType &&
        static_cast<u32>(LastMaterial.MaterialType) < MaterialRenderers.size())
      MaterialRenderers[LastMaterial.MaterialType].Renderer->OnUnsetMaterial();
    if (static_cast<u32>(Material.MaterialType) < MaterialRenderers.size())
      MaterialRenderers[Material.MaterialType].Renderer->OnSetMaterial(Material, LastMaterial, ResetRenderStates,
                                                                      this);
    // Updated after OnSetMaterial(), which needs the previous material to find out what changed.
    LastMaterial = Material;
    ResetRenderStates = false;
  }
  if (static_cast<u32>(Material.MaterialType) < MaterialRenderers.size())
    MaterialRenderers[Material.MaterialType].Renderer->OnRender(this, EVT_STANDARD);
  CurrentRenderMode = ERM_3D;
}

// Sends the states that don't depend on a shader. Depth test, culling, colour mask and line width
// are skipped when equal to lastMaterial, unless reset is set. Texture filters and the depth mask
// go out on each call, because they can change without the material changing.
void COpenGLDriver::setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial, bool reset) {
  const u32 units = MultiTextureExtension ? MaxTextureUnits : 1;
  for (u32 i = 0; i < units; ++i) {
    if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0 + i);
    const SMaterialLayer& layer = material.TextureLayer[i];
    // The bias belongs to the texture unit and not to the texture, so 0 is sent too; otherwise the
    // bias of an earlier material would stay. LODBias counts in eighths of a mip level: 8 gives
    // 1.0 and -12 gives -1.5, both then held within MaxTextureLODBias.
    if (FeatureAvailable[VELA_EXT_texture_lod_bias]) {
      f32 bias = 0.0f;
      if (layer.LODBias) {
        bias = layer.LODBias * 0.125f;
        if (bias > MaxTextureLODBias) bias = MaxTextureLODBias;
        if (bias < -MaxTextureLODBias) bias = -MaxTextureLODBias;
      }
      glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
    }
    // The filters are stored in the texture object, and another layer or material may have used
    // the same texture with different ones. Comparing the two materials would miss that, so they
    // are set again here.
    if (CurrentTexture[i]) {
      const GLint filter = (layer.BilinearFilter || layer.TrilinearFilter) ? GL_LINEAR : GL_NEAREST;
      const COpenGLTexture* t = static_cast<const COpenGLTexture*>(CurrentTexture[i]);
      glTexParameteri(t->getGLTarget(), GL_TEXTURE_MAG_FILTER, filter);
      // Trilinear filtering samples the mip levels where the texture has them.
      const bool mipmapped = layer.TrilinearFilter && t->hasMipLevels();
      // A mipmap filter on a texture without its mip levels makes the texture incomplete in GL,
      // and sampling it gives no usable image; hence the hasMipLevels() test.
      glTexParameteri(t->getGLTarget(), GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : filter);
    }
  }

  if (reset || lastMaterial.ZBuffer != material.ZBuffer) {
    // Indexed by the ZBuffer value. ECFN_NEVER means no depth test at all, not a test that always
    // fails, so it's handled before the table is read. With the test disabled GL writes no depth
    // either, whatever the depth mask says.
    static const GLenum funcs[] = {0, GL_LEQUAL, GL_EQUAL, GL_LESS, GL_NOTEQUAL, GL_GEQUAL, GL_GREATER, GL_ALWAYS};
    if (material.ZBuffer == ECFN_NEVER) {
      glDisable(GL_DEPTH_TEST);
    } else if (material.ZBuffer <= ECFN_ALWAYS) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(funcs[material.ZBuffer]);
    }
  }

  const E_MATERIAL_TYPE t = material.MaterialType;
  // These types write depth only when AllowZWriteOnTransparent permits it, since a see-through
  // surface in the depth buffer would hide what is drawn behind it later. Types not listed follow
  // ZWriteEnable alone.
  const bool transparentType = t == EMT_TRANSPARENT_ADD_COLOR || t == EMT_TRANSPARENT_ALPHA_CHANNEL ||
                               t == EMT_TRANSPARENT_VERTEX_ALPHA || t == EMT_TRANSPARENT_REFLECTION_2_LAYER;
  // Sent without a comparison: AllowZWriteOnTransparent isn't part of the material, and the clears
  // turn the mask on by themselves, so two equal materials don't prove that GL has the right mask.
  glDepthMask((material.ZWriteEnable && (AllowZWriteOnTransparent || !transparentType)) ? GL_TRUE : GL_FALSE);

  if (reset || lastMaterial.FrontfaceCulling != material.FrontfaceCulling ||
      lastMaterial.BackfaceCulling != material.BackfaceCulling) {
    // Culling both sides removes all triangles, but lines and points are still drawn.
    if (material.FrontfaceCulling && material.BackfaceCulling) {
      glCullFace(GL_FRONT_AND_BACK);
      glEnable(GL_CULL_FACE);
    } else if (material.BackfaceCulling) {
      glCullFace(GL_BACK);
      glEnable(GL_CULL_FACE);
    } else if (material.FrontfaceCulling) {
      glCullFace(GL_FRONT);
      glEnable(GL_CULL_FACE);
    } else {
      glDisable(GL_CULL_FACE);
    }
  }

  if (reset || lastMaterial.ColorMask != material.ColorMask) {
    glColorMask((material.ColorMask & ECP_RED) ? GL_TRUE : GL_FALSE, (material.ColorMask & ECP_GREEN) ? GL_TRUE : GL_FALSE,
                (material.ColorMask & ECP_BLUE) ? GL_TRUE : GL_FALSE, (material.ColorMask & ECP_ALPHA) ? GL_TRUE : GL_FALSE);
  }

  if (reset || lastMaterial.Thickness != material.Thickness) {
    // GL has separate width limits for smoothed and plain lines. Clamping also lifts a thickness
    // of 0 to the lower limit, as GL rejects a width of 0 with an error.
    const f32* range = AntiAlias ? DimSmoothedLine : DimAliasedLine;
    glLineWidth(core::clamp(material.Thickness, range[0], range[1]));
  }

  for (u32 i = 0; i < units; ++i)
    if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0 + i);
  // The loops above moved the active unit, while code that follows expects unit 0.
  if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0);
}

// Copies the colours into ColorBuffer as red, green, blue, alpha bytes, the order in which GL
// reads them, whatever order SColor packs them in. Vertex 2 fills bytes 8 to 11. GL reads the
// array only when the draw is issued, so it must stay untouched until then.
void COpenGLDriver::convertColors(const void* vertices, u32 vertexCount, E_VERTEX_TYPE vType) {
  const u32 stride = vertexSize(vType);
  // May move the buffer, so this has to happen before setVertexAttributes() takes its address.
  ColorBuffer.set_used(vertexCount * 4);
  const u8* p = static_cast<const u8*>(vertices);
  for (u32 i = 0; i < vertexCount; ++i) {
    SColor c;
    // The colour lies at byte 24, after three floats of position and three of normal. Copying it
    // avoids any demand on the alignment of the caller's memory.
    std::memcpy(&c.color, p + i * stride + 24, 4);
    ColorBuffer[i * 4 + 0] = static_cast<u8>(c.getRed());
    ColorBuffer[i * 4 + 1] = static_cast<u8>(c.getGreen());
    ColorBuffer[i * 4 + 2] = static_cast<u8>(c.getBlue());
    ColorBuffer[i * 4 + 3] = static_cast<u8>(c.getAlpha());
  }
}

// Connects the vertex layout to fixed attribute slots: 0 position, 1 normal, 2 colour, 3 texture
// coordinates, 4 second coordinates, 5 and 6 skinning data. Shader programs must use the same
// numbers. With a vertex buffer bound base is null, so base + 24 is simply the offset 24 into that
// buffer.
void COpenGLDriver::setVertexAttributes(const c8* base, E_VERTEX_TYPE vType, E_PRIMITIVE_TYPE pType,
                                        bool clientMemory) {
  const GLsizei stride = static_cast<GLsizei>(vertexSize(vType));
  const bool points = pType == EPT_POINTS || pType == EPT_POINT_SPRITES;
  enableVertexAttribArray(0);
  enableVertexAttribArray(2);
  // Points supply position and colour only; slots 1 and 3 stay disabled and the program sees GL's
  // constant value for them.
  if (!points) {
    enableVertexAttribArray(1);
    enableVertexAttribArray(3);
  }
  vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, base);
  // Colours in client memory come from the array that convertColors() packed, hence the stride of
  // 0, while buffered vertices are read in place at byte 24. Neither is normalised: a program
  // receives 255.0 for a full channel, not 1.0.
  if (clientMemory)
    vertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, 0, ColorBuffer.const_pointer());
  else
    vertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, base + 24);
  if (!points) {
    vertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, base + 12);
    vertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, base + 28);
  }
  if (vType == EVT_2TCOORDS) {
    enableVertexAttribArray(4);
    vertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, base + 36);
  } else if (vType == EVT_SKINNED) {
    // Both groups are four bytes, but only the second is normalised: in slot 5 a byte of 128
    // arrives as 128.0, in slot 6 as about 0.502.
    enableVertexAttribArray(5);
    enableVertexAttribArray(6);
    vertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, base + 36);
    vertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + 40);
  }
}

// Draws from client memory when vertices is given, and from the bound vertex buffer when it is
// null. GL takes a pointer as an address only while no array buffer is bound, so a caller that
// passes vertices must not leave one bound. Empty calls return before any state is touched.
void COpenGLDriver::drawVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                            u32 primitiveCount, E_VERTEX_TYPE vType, E_PRIMITIVE_TYPE pType,
                                            E_INDEX_TYPE iType) {
  if (!primitiveCount || !vertexCount) return;
  if (primitiveCount > getMaximalPrimitiveCount()) {
    c8 text[160];
    snprintf(text, sizeof(text), "Could not draw triangles, too many primitives(%u), maxium is %u.", primitiveCount,
             getMaximalPrimitiveCount());
    os::Printer::log(text, ELL_ERROR);
    return;
  }
  CNullDriver::drawVertexPrimitiveList(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);

  const bool clientMemory = vertices != nullptr;
  // Comes before setVertexAttributes(), which passes the address of the converted colours to GL.
  if (clientMemory) convertColors(vertices, vertexCount, vType);
  setRenderStates3DMode();
  setVertexAttributes(static_cast<const c8*>(vertices), vType, pType, clientMemory);

  const GLenum indexSize = (iType == EIT_32BIT) ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  // Without indices in client memory, they come from a bound element buffer,
  // and without one the vertices are drawn in order.
  bool indexed = indexList != nullptr;
  // Only GL knows whether an element buffer is bound, so it is asked. With one, the null indexList
  // acts as offset 0 into that buffer.
  if (!indexed) {
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    indexed = elementBuffer != 0;
  }
  auto draw = [&](GLenum mode, GLsizei count) {
    if (indexed)
      glDrawElements(mode, count, indexSize, indexList);
    else
      glDrawArrays(mode, 0, count);
  };
  // Callers count primitives while GL counts vertices or indices. Ten triangles need 30 in a list
  // but 12 in a strip or fan, as each triangle after the first adds one. Ten lines need 20 in a
  // list, 11 in a strip and 10 in a loop, whose last line returns to the start.
  switch (pType) {
    case EPT_POINTS:
      glEnable(GL_PROGRAM_POINT_SIZE);
      glEnable(GL_POINT_SPRITE);
      // Points are taken from the vertices in order, one each, even when indices were given.
      glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(primitiveCount));
      break;
    case EPT_POINT_SPRITES:
      glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(primitiveCount));
      break;
    case EPT_LINE_STRIP:
      draw(GL_LINE_STRIP, static_cast<GLsizei>(primitiveCount + 1));
      break;
    case EPT_LINE_LOOP:
      draw(GL_LINE_LOOP, static_cast<GLsizei>(primitiveCount));
      break;
    case EPT_LINES:
      draw(GL_LINES, static_cast<GLsizei>(primitiveCount * 2));
      break;
    case EPT_TRIANGLE_STRIP:
      draw(GL_TRIANGLE_STRIP, static_cast<GLsizei>(primitiveCount + 2));
      break;
    case EPT_TRIANGLE_FAN:
      draw(GL_TRIANGLE_FAN, static_cast<GLsizei>(primitiveCount + 2));
      break;
    case EPT_TRIANGLES:
      draw(GL_TRIANGLES, static_cast<GLsizei>(primitiveCount * 3));
      break;
    default:
      break;
  }
  // Covers all slots that setVertexAttributes() can enable. A slot left on would make a later draw
  // read through a pointer whose memory may be gone.
  for (GLuint i = 0; i < 7; ++i) disableVertexAttribArray(i);
  if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0);
}

// Draws one line with the material in place, both ends in the same colour. The vertex data can
// live on the stack because GL reads client arrays before glDrawArrays() returns.
void COpenGLDriver::drawLine(const core::vector3df& start, const core::vector3df& end, const core::vector2df& tcStart,
                             const core::vector2df& tcEnd, SColor color) {
  setRenderStates3DMode();
  // With a buffer still bound, GL would take the three array addresses below for offsets into it.
  if (pGlBindBufferARB) pGlBindBufferARB(GL_ARRAY_BUFFER, 0);
  const f32 positions[8] = {start.X, start.Y, start.Z, 1.0f, end.X, end.Y, end.Z, 1.0f};
  const u8 colors[8] = {static_cast<u8>(color.getRed()),  static_cast<u8>(color.getGreen()),
                        static_cast<u8>(color.getBlue()), static_cast<u8>(color.getAlpha()),
                        static_cast<u8>(color.getRed()),  static_cast<u8>(color.getGreen()),
                        static_cast<u8>(color.getBlue()), static_cast<u8>(color.getAlpha())};
  const f32 tcoords[4] = {tcStart.X, tcStart.Y, tcEnd.X, tcEnd.Y};
  enableVertexAttribArray(0);
  enableVertexAttribArray(2);
  enableVertexAttribArray(3);
  vertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, positions);
  vertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, 0, colors);
  vertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, tcoords);
  glDrawArrays(GL_LINES, 0, 2);
  disableVertexAttribArray(0);
  disableVertexAttribArray(2);
  disableVertexAttribArray(3);
}

void COpenGLDriver::draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color) {
  drawLine(start, end, core::vector2df(0.0f, 0.0f), core::vector2df(0.0f, 0.0f), color);
}

void COpenGLDriver::draw3DLineWithTexCoords(const core::vector3df& start, const core::vector3df& end,
                                            const core::vector2df& tcStart, const core::vector2df& tcEnd,
                                            SColor color) {
  drawLine(start, end, tcStart, tcEnd, color);
}

// The quad's corners in normalised device coordinates of the current target,
// so a program that passes inVertex through puts it at the destination pixels.
void COpenGLDriver::drawTexturedQuad(const ITexture* texture, const core::rect<s32>& dest,
                                     const core::rect<s32>& source) {
  // The texture must not be null; both draw2DImage() versions check that. Material states are not
  // set here, so the quad is drawn with the program, blending and depth state that are in place.
  const core::dimension2d<u32>& target = getCurrentRenderTargetSize();
  // An empty target would make the corner calculation below divide by zero.
  if (!target.Width || !target.Height) return;
  const core::dimension2d<u32>& ts = texture->getSize();
  // Turns pixels of the source into texture coordinates: pixel 64 of a 256 wide texture gives
  // 0.25. A size of 0 is taken as 1 to keep the division defined.
  const f32 invW = 1.0f / static_cast<f32>(ts.Width ? ts.Width : 1);
  const f32 invH = 1.0f / static_cast<f32>(ts.Height ? ts.Height : 1);
  f32 u0 = source.UpperLeftCorner.X * invW, u1 = source.LowerRightCorner.X * invW;
  f32 v0 = source.UpperLeftCorner.Y * invH, v1 = source.LowerRightCorner.Y * invH;
  // GL fills a render target from the bottom row up, while loaded images start at the top.
  // Mirroring v, so that 0 becomes 1, keeps both upright.
  if (texture->isRenderTarget()) {
    v0 = 1.0f - v0;
    v1 = 1.0f - v1;
  }
  // On an 800 by 600 target, x = 200 gives 2 * 200 / 800 - 1 = -0.5 and y = 150 gives 1 - 2 * 150
  // / 600 = 0.5. Y changes sign because pixels count downwards and device coordinates upwards.
  auto nx = [&](s32 x) { return 2.0f * static_cast<f32>(x) / static_cast<f32>(target.Width) - 1.0f; };
  auto ny = [&](s32 y) { return 1.0f - 2.0f * static_cast<f32>(y) / static_cast<f32>(target.Height); };
  const f32 x0 = nx(dest.UpperLeftCorner.X), x1 = nx(dest.LowerRightCorner.X);
  const f32 y0 = ny(dest.UpperLeftCorner.Y), y1 = ny(dest.LowerRightCorner.Y);
  // Corner order for a strip of two triangles: top left, bottom left, top right, bottom right. The
  // texture coordinates below must keep the same order.
  const f32 positions[12] = {x0, y0, 0.0f, x0, y1, 0.0f, x1, y0, 0.0f, x1, y1, 0.0f};
  const f32 tcoords[8] = {u0, v0, u0, v1, u1, v0, u1, v1};
  disableTextures(1);
  // Makes unit 0 active again after disableTextures(). A texture of another driver fails here and
  // nothing is drawn.
  if (!setActiveTexture(0, texture)) return;
  if (pGlBindBufferARB) pGlBindBufferARB(GL_ARRAY_BUFFER, 0);
  enableVertexAttribArray(0);
  enableVertexAttribArray(3);
  vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
  vertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, tcoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Draws the source at its own size, so clipping can be done on the rectangles without a scissor.
// The colour and the alpha flag have no effect here.
void COpenGLDriver::draw2DImage(const ITexture* texture, const core::position2di& destPos,
                                const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect, SColor,
                                bool) {
  if (!texture || !sourceRect.isValid()) return;
  core::rect<s32> dest(destPos, sourceRect.getSize());
  core::rect<s32> source(sourceRect);
  core::rect<s32> bounds(core::position2di(0, 0), core::dimension2di(getCurrentRenderTargetSize()));
  if (clipRect) bounds.clipAgainst(*clipRect);
  // Clip the destination and move the source with it.
  const core::rect<s32> before(dest);
  dest.clipAgainst(bounds);
  if (!dest.isValid() || dest.getWidth() <= 0 || dest.getHeight() <= 0) return;
  // One source pixel covers one target pixel, so both rectangles move by the same amount. A 100
  // wide image placed at x = -10 is clipped to 0..90, and its source becomes 10..100.
  source.UpperLeftCorner += dest.UpperLeftCorner - before.UpperLeftCorner;
  source.LowerRightCorner += dest.LowerRightCorner - before.LowerRightCorner;
  drawTexturedQuad(texture, dest, source);
}

// Stretches the source to destRect. As source and destination pixels no longer match one to one,
// the clip rectangle is applied by GL's scissor test instead of by moving the corners. The colours
// and the alpha flag have no effect here.
void COpenGLDriver::draw2DImage(const ITexture* texture, const core::rect<s32>& destRect,
                                const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                                const SColor* const, bool) {
  if (!texture) return;
  const bool scissor = clipRect != nullptr;
  if (scissor) {
    // The scissor box is measured from the bottom of the target: at a height of 600, a clip
    // rectangle that ends at y = 200 starts at 600 - 200 = 400.
    const s32 h = static_cast<s32>(getCurrentRenderTargetSize().Height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(clipRect->UpperLeftCorner.X, h - clipRect->LowerRightCorner.Y, clipRect->getWidth(),
              clipRect->getHeight());
  }
  drawTexturedQuad(texture, destRect, sourceRect);
  // Left on, the scissor would also cut later draws and glClear().
  if (scissor) glDisable(GL_SCISSOR_TEST);
}

ECOLOR_FORMAT COpenGLDriver::getColorFormat() const { return ColorFormat; }

const core::dimension2d<u32>& COpenGLDriver::getCurrentRenderTargetSize() const {
  // A width of 0 stands for the window itself; setRenderTarget() stores it when it is given no
  // texture.
  if (CurrentRendertargetSize.Width == 0) return ScreenSize;
  return CurrentRendertargetSize;
}

// With clip the area counts from the top left and is cut to the target: on 800 by 600, (100, 50)
// to (900, 350) gives glViewport(100, 250, 700, 300). Without clip the numbers go to GL as they
// are, so y counts from the bottom. An empty area leaves GL's viewport alone but is still stored
// in ViewPort.
void COpenGLDriver::setViewPortClipped(const core::rect<s32>& area, bool clip) {
  core::rect<s32> vp = area;
  const core::dimension2d<u32>& target = getCurrentRenderTargetSize();
  if (clip) {
    const s32 w = static_cast<s32>(target.Width);
    const s32 h = static_cast<s32>(target.Height);
    // The lower right corner is cut first because the upper left one is then clamped to it. Taking
    // at least 0 as the upper bound keeps the clamp range valid when the area lies wholly left of
    // or above the target.
    vp.LowerRightCorner.X = core::min_(vp.LowerRightCorner.X, w);
    vp.LowerRightCorner.Y = core::min_(vp.LowerRightCorner.Y, h);
    vp.UpperLeftCorner.X = core::clamp(vp.UpperLeftCorner.X, 0, core::max_(vp.LowerRightCorner.X, 0));
    vp.UpperLeftCorner.Y = core::clamp(vp.UpperLeftCorner.Y, 0, core::max_(vp.LowerRightCorner.Y, 0));
    if (vp.getWidth() > 0 && vp.getHeight() > 0)
      glViewport(vp.UpperLeftCorner.X, h - vp.LowerRightCorner.Y, vp.getWidth(), vp.getHeight());
  } else if (vp.getWidth() > 0 && vp.getHeight() > 0) {
    glViewport(vp.UpperLeftCorner.X, vp.UpperLeftCorner.Y, vp.getWidth(), vp.getHeight());
  }
  ViewPort = vp;
  Transformation3DChanged = true;
}

void COpenGLDriver::setViewPort(const core::rect<s32>& area) { setViewPortClipped(area, true); }

void COpenGLDriver::OnResize(const core::dimension2d<u32>& size) {
  CNullDriver::OnResize(size);
  glViewport(0, 0, static_cast<GLsizei>(size.Width), static_cast<GLsizei>(size.Height));
  Transformation3DChanged = true;
}

// Sends drawing to a texture, or back to the window when texture is null. A texture of another
// driver is refused before anything changes, so the old target stays in use.
bool COpenGLDriver::setRenderTarget(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color) {
  if (texture && texture->getDriverType() != EDT_OPENGL) {
    os::Printer::log("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
    return false;
  }
  if (MultiTextureExtension && pGlActiveTextureARB) pGlActiveTextureARB(GL_TEXTURE0);
  CurrentTexture[0] = nullptr;
  // Makes the next setRenderStates3DMode() send its states in full, whatever LastMaterial says.
  ResetRenderStates = true;
  // The cast holds because this method is where a texture becomes RenderTargetTexture, after its
  // driver type was checked.
  if (RenderTargetTexture) static_cast<COpenGLTexture*>(RenderTargetTexture)->unbindRenderTarget();
  if (texture) {
    glViewport(0, 0, static_cast<GLsizei>(texture->getSize().Width), static_cast<GLsizei>(texture->getSize().Height));
    RenderTargetTexture = texture;
    static_cast<COpenGLTexture*>(texture)->bindRenderTarget();
    CurrentRendertargetSize = texture->getSize();
  } else {
    RenderTargetTexture = nullptr;
    // Must come before setViewPortClipped(), which asks for the current target size and would
    // otherwise clip the window's viewport to the old texture.
    CurrentRendertargetSize = core::dimension2d<u32>(0, 0);
    setViewPortClipped(core::rect<s32>(core::position2di(0, 0), core::dimension2di(ScreenSize)), true);
  }
  GLbitfield mask = 0;
  if (clearBackBuffer) {
    const f32 inv = 1.0f / 255.0f;
    glClearColor(color.getRed() * inv, color.getGreen() * inv, color.getBlue() * inv, color.getAlpha() * inv);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (clearZBuffer) {
    // As in beginScene(), the mask has to be open for the depth clear to take effect.
    glDepthMask(GL_TRUE);
    LastMaterial.ZWriteEnable = true;
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  glClear(mask);
  return true;
}

// Creates a colour target with a depth texture of its own, or returns null when no depth texture
// could be attached. The result belongs to the texture list, so a caller that wants to keep it
// past its removal must grab it.
ITexture* COpenGLDriver::addRenderTargetTexture(const core::dimension2d<u32>& size, const io::path& name,
                                                const ECOLOR_FORMAT format) {
  // Mip levels are switched off while the target is created, and the caller's setting is put back
  // at the end on success and failure alike.
  const bool mipmaps = getTextureCreationFlag(ETCF_CREATE_MIP_MAPS);
  setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, false);
  COpenGLFBOTexture* rtt = new COpenGLFBOTexture(size, name, this, format);
  addTexture(rtt);
  ITexture* result = rtt;
  COpenGLFBODepthTexture* depth = static_cast<COpenGLFBODepthTexture*>(findOrCreateDepthTexture(rtt, false));
  bool attached = false;
  if (depth) {
    attached = depth->attach(rtt);
    // findOrCreateDepthTexture() returns a reference that the caller has to give up, whether or
    // not attaching worked.
    depth->drop();
  }
  // The texture list still holds rtt, so the pointer stays valid for the removal and for the
  // return below.
  rtt->drop();
  if (!attached) {
    removeTexture(rtt);
    result = nullptr;
  }
  setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, mipmaps);
  return result;
}

// Hands the caller a reference to drop, be it a new texture or a shared one found again. Shared
// textures are reused for an exactly equal size. Their list adds no reference of its own, so an
// entry must be taken out with removeDepthTexture() before its texture is deleted.
ITexture* COpenGLDriver::findOrCreateDepthTexture(ITexture* renderTarget, bool shared) {
  if (!renderTarget || renderTarget->getDriverType() != EDT_OPENGL || !renderTarget->isRenderTarget() ||
      !static_cast<COpenGLTexture*>(renderTarget)->isFrameBufferObject())
    return nullptr;
  const core::dimension2d<u32>& size = renderTarget->getSize();
  if (shared) {
    for (u32 i = 0; i < DepthTextures.size(); ++i) {
      if (DepthTextures[i]->getSize() == size) {
        DepthTextures[i]->grab();
        return DepthTextures[i];
      }
    }
    COpenGLFBODepthTexture* depth = new COpenGLFBODepthTexture(size, "depth1", this, false);
    DepthTextures.push_back(depth);
    return depth;
  }
  return new COpenGLFBODepthTexture(size, "depth1", this, false);
}

// Forgets a shared depth texture without dropping it, to match a list that holds no reference. A
// texture that was never shared isn't found, and nothing happens.
void COpenGLDriver::removeDepthTexture(ITexture* depthTexture) {
  for (u32 i = 0; i < DepthTextures.size(); ++i) {
    if (DepthTextures[i] == depthTexture) {
      DepthTextures.erase(i);
      return;
    }
  }
}

// Returns null where the GL has no depth textures, so callers must test the result.
ITexture* COpenGLDriver::addShadowMap(const core::dimension2d<u32>& size, const io::path& name) {
  if (!FeatureAvailable[VELA_ARB_depth_texture]) {
    os::Printer::log("Depth texture is not supported", ELL_INFORMATION);
    return nullptr;
  }
  COpenGLShadowMap* map = new COpenGLShadowMap(size, name, this);
  addTexture(map);
  return map;
}

bool COpenGLDriver::queryFloatTextureSupport() const {
  return FeatureAvailable[VELA_ARB_half_float_pixel] || FeatureAvailable[VELA_APPLE_float_pixels];
}

// The driver's own records go first, since the removal may delete the texture.
// setBasicRenderStates() would otherwise use a dead pointer from CurrentTexture, and
// setRenderTarget() would unbind a target that no longer exists. They are cleared even when the
// texture turns out not to be in the list.
void COpenGLDriver::removeTexture(ITexture* texture) {
  if (!texture) return;
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i)
    if (CurrentTexture[i] == texture) CurrentTexture[i] = nullptr;
  if (RenderTargetTexture == texture) RenderTargetTexture = nullptr;
  if (!Textures.contains(texture)) {
    os::Printer::log("Texture to remove was not found", ELL_ERROR);
    return;
  }
  CNullDriver::removeTexture(texture);
}

ITexture* COpenGLDriver::createDeviceDependentTexture(IImage* surface, const io::path& name, void* mipmapData) {
  return new COpenGLTexture(surface, name, mipmapData, this);
}

// References returned earlier by getDynamicLight() point into LightCopies and end here.
void COpenGLDriver::deleteAllDynamicLights() {
  CNullDriver::deleteAllDynamicLights();
  LightOn.clear();
  LightCopies.clear();
}

// Returns the light's index, or -1 when the limit is reached. A new light starts switched on.
s32 COpenGLDriver::addDynamicLight(const SLight& light) {
  if (getDynamicLightCount() >= getMaximalDynamicLightAmount()) {
    os::Printer::log("Too many dynamic lights, won't add another one", ELL_ERROR);
    return -1;
  }
  const s32 index = CNullDriver::addDynamicLight(light);
  LightOn[index] = true;
  return index;
}

u32 COpenGLDriver::getMaximalDynamicLightAmount() const { return MAX_DYNAMIC_LIGHTS; }

const SLight& COpenGLDriver::getDynamicLight(u32 idx) const {
  // Past the count: a default light, as by the null driver.
  if (idx >= getDynamicLightCount()) return CNullDriver::getDynamicLight(idx);
  // The caller gets a copy, so marking a light as off never alters the light itself and turning it
  // on again brings back its real colour. The copy is refreshed on each call, which also changes
  // what an earlier reference to the same index shows.
  SLight& copy = LightCopies[idx];
  copy = Lights[idx];
  core::map<s32, bool>::Node* on = LightOn.find(static_cast<s32>(idx));
  // A light that is switched off is marked by a negative diffuse alpha, for readers of the light
  // to test. A light without an entry in LightOn counts as on.
  if (on && !on->getValue()) copy.DiffuseColor.a = -1337.0f;
  return copy;
}

void COpenGLDriver::turnLightOn(s32 lightIndex, bool turnOn) {
  // Without this test, the assignment below would create an entry for a light that doesn't exist.
  if (lightIndex < 0 || static_cast<u32>(lightIndex) >= getDynamicLightCount()) return;
  LightOn[lightIndex] = turnOn;
}

const wchar_t* COpenGLDriver::getName() const { return Name.c_str(); }
u32 COpenGLDriver::getMaximalPrimitiveCount() const { return 0x7FFFFFFF; }
E_DRIVER_TYPE COpenGLDriver::getDriverType() const { return EDT_OPENGL; }

void COpenGLDriver::clearZBuffer() {
  glDepthMask(GL_TRUE);
  LastMaterial.ZWriteEnable = true;
  glClear(GL_DEPTH_BUFFER_BIT);
}

// Reads the frame as RGBA8 at window size, whatever format and target are asked for. The caller
// owns the image and must drop it; null means that its pixels could not be locked.
IImage* COpenGLDriver::createScreenShot(ECOLOR_FORMAT, E_RENDER_TARGET) {
  IImage* image = new CImage(ECF_RGBA8, ScreenSize);
  u8* pixels = static_cast<u8*>(image->lock());
  if (!pixels) {
    image->drop();
    return nullptr;
  }
  const GLsizei w = static_cast<GLsizei>(ScreenSize.Width);
  const GLsizei h = static_cast<GLsizei>(ScreenSize.Height);
  // GL delivers the bottom row first and images start at the top. With this extension GL turns the
  // rows round itself, and the setting is switched off again so that other reads aren't flipped.
  if (FeatureAvailable[VELA_MESA_pack_invert]) {
    glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
  } else {
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    const u32 pitch = image->getPitch();
    core::array<u8> row;
    row.set_used(pitch);
    // Swaps rows from the outside in. With five rows, 0 changes with 4 and 1 with 3, while the
    // middle row stays. This relies on the image's pitch being the width times 4, which is how
    // glReadPixels() packed the rows.
    for (s32 i = 0; i < h / 2; ++i) {
      u8* a = pixels + static_cast<u32>(i) * pitch;
      u8* b = pixels + static_cast<u32>(h - 1 - i) * pitch;
      std::memcpy(row.pointer(), a, pitch);
      std::memcpy(a, b, pitch);
      std::memcpy(b, row.pointer(), pitch);
    }
  }
  image->unlock();
  return image;
}

bool COpenGLDriver::setClipPlane(u32, const core::plane3df&, bool) {
  os::Printer::log("OpenGL ES 2.0 does not support user-defined clipping planes", ELL_ERROR);
  return false;
}

void COpenGLDriver::enableClipPlane(u32, bool) {
  os::Printer::log("OpenGL ES 2.0 does not support user-defined clipping planes", ELL_ERROR);
}

void COpenGLDriver::enableMaterial2D(bool enable) {
  // Forgetting the mode makes the next setRenderStates3DMode() act as if 3D were entered anew and
  // send all its states.
  if (!enable) CurrentRenderMode = ERM_NONE;
  CNullDriver::enableMaterial2D(enable);
}

core::stringc COpenGLDriver::getVendorInfo() { return VendorName; }
core::stringc COpenGLDriver::getRendererInfo() { return RendererName; }

core::dimension2du COpenGLDriver::getMaxTextureSize() const {
  return core::dimension2du(MaxTextureSize, MaxTextureSize);
}

// Keeps the node's UserObject, not the node, and that is what getCurrentRenderNode() returns.
void COpenGLDriver::setCurrentRenderNode(scene::ISceneNode* node) {
  CurrentRenderNodeObject = node ? node->UserObject : nullptr;
}

// Nothing is drawn next: the active unit need not be unit 0.
void COpenGLDriver::releaseBoundState() {
  // Replaces Material and the texture records with those of the default material, so they no
  // longer refer to whatever was drawn last.
  if (!isDefaultMaterialInPlace(*TheDefaultMaterial)) applyMaterial(*TheDefaultMaterial);
  CurrentRenderNodeObject = nullptr;
}

void* COpenGLDriver::getCurrentRenderNode() const { return CurrentRenderNodeObject; }

// glGetError() also clears the flag it returns, so asking twice can give true and then false for a
// single error.
bool COpenGLDriver::testGLError() { return glGetError() != GL_NO_ERROR; }

// A register holds four floats: with startRegister 10 and constantAmount 2, data[0..3] go to
// register 10 and data[4..7] to 11. Without the extension the call does nothing.
void COpenGLDriver::setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantAmount) {
  if (!pGlProgramLocalParameter4fvARB) return;
  for (s32 i = 0; i < constantAmount; ++i)
    pGlProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(startRegister + i), &data[i * 4]);
}

void COpenGLDriver::setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantAmount) {
  if (!pGlProgramLocalParameter4fvARB) return;
  for (s32 i = 0; i < constantAmount; ++i)
    pGlProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(startRegister + i), &data[i * 4]);
}

// Constants can't be set by name on the driver: both named versions log the error and return
// false.
bool COpenGLDriver::setVertexShaderConstant(const c8* name, const f32* floats, s32 count) {
  return setPixelShaderConstant(name, floats, count);
}

bool COpenGLDriver::setPixelShaderConstant(const c8*, const f32*, s32) {
  os::Printer::log("Error: Please call services->setPixelShaderConstant(), not VideoDriver->setPixelShaderConstant().",
                   ELL_ERROR);
  return false;
}

IVideoDriver* COpenGLDriver::getVideoDriver() { return this; }

// Returns the new material type, or -1 when the renderer's constructor did not set type. Entry
// points, shader versions and the geometry shader arguments are not used.
s32 COpenGLDriver::addHighLevelShaderMaterial(const c8* vertexShaderProgram, const c8*, E_VERTEX_SHADER_TYPE,
                                              const c8* pixelShaderProgram, const c8*, E_PIXEL_SHADER_TYPE,
                                              const c8*, const c8*, E_GEOMETRY_SHADER_TYPE, E_PRIMITIVE_TYPE,
                                              E_PRIMITIVE_TYPE, u32, IShaderConstantSetCallBack* callback,
                                              E_MATERIAL_TYPE baseMaterial, s32 userData) {
  s32 type = -1;
  COpenGLSLMaterialRenderer* r =
      new COpenGLSLMaterialRenderer(this, type, vertexShaderProgram, pixelShaderProgram, callback,
                                    getMaterialRenderer(static_cast<u32>(baseMaterial)), userData);
  // Gives up the creation reference; from here on the renderer lives only by references taken
  // while it was constructed.
  r->drop();
  return type;
}

s32 COpenGLDriver::addShaderMaterial(const c8*, const c8*, IShaderConstantSetCallBack*, E_MATERIAL_TYPE, s32) {
  os::Printer::log("Non-GLSL shaders not implemented", ELL_ERROR);
  return -1;
}

// Builds the built-in renderers again for a new context. Materials added through
// addHighLevelShaderMaterial() are dropped too and not recreated, so the application has to add
// them again, in the same order if their numbers are to stay the same. reloadTextures() ends by
// calling the renderers, so they must exist by then.
void COpenGLDriver::resetMaterialRenderers() {
  os::Printer::log("COpenGLDriver::resetMaterialRenderers() delete old", ELL_INFORMATION);
  dropMaterialRenderers();
  // Deleting the old context's programs in a new one only raises GL errors.
  while (glGetError() != GL_NO_ERROR) {
  }
  os::Printer::log("COpenGLDriver::resetMaterialRenderers() load new", ELL_INFORMATION);
  createMaterialRenderers();
  os::Printer::log("COpenGLDriver::resetMaterialRenderers() leaving", ELL_INFORMATION);
}

// Uploads the listed textures again into a new context and resets the driver's records, which
// still describe the old one.
void COpenGLDriver::reloadTextures() {
  os::Printer::log("COpenGLDriver::reloadTextures called", ELL_INFORMATION);
  disableTextures(0);
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) CurrentTexture[i] = nullptr;
  // A new context starts from GL's defaults: the driver's fixed states again.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glEnable(GL_PROGRAM_POINT_SIZE);
  glEnable(GL_POINT_SPRITE);
  if (FeatureAvailable[VELA_ARB_provoking_vertex] && pGlProvokingVertexARB)
    pGlProvokingVertexARB(GL_FIRST_VERTEX_CONVENTION);
  os::Printer::log("\treloading textures\n", ELL_INFORMATION);
  for (u32 i = 0; i < Textures.size(); ++i) {
    ITexture* texture = Textures.at(i);
    core::stringc line = "\treloading texture ";
    line += core::stringc(i);
    line += " ";
    line += core::stringc(texture->getName().getPath().c_str());
    os::Printer::log(line.c_str(), ELL_INFORMATION);
    texture->uploadTexture(true, nullptr, 0);
  }
  // Follows the uploads, so the target is bound once its GL objects exist again.
  if (RenderTargetTexture) static_cast<COpenGLTexture*>(RenderTargetTexture)->bindRenderTarget();
  // With no mode and a default LastMaterial, nothing from the old context passes for already set,
  // and the call below sends the states in full.
  CurrentRenderMode = ERM_NONE;
  LastMaterial = SMaterial();
  setRenderStates3DMode();
}

// The caller receives the single creation reference and must drop it. On failure the driver is
// dropped here and null is returned, so no half-initialised driver gets out.
COpenGLDriver* createOpenGLDriver(const SDeviceCreationParameters& params, io::IFileSystem* io,
                                  CEngineDeviceWin32*) {
  COpenGLDriver* driver = new COpenGLDriver(params, io);
  if (!driver->initDriver(params)) {
    driver->drop();
    return nullptr;
  }
  return driver;
}

}  // namespace video
}  // namespace vela
