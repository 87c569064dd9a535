#ifndef VELA_VIDEO_C_OPENGL_DRIVER_H
#define VELA_VIDEO_C_OPENGL_DRIVER_H

#include "engine/SDeviceCreationParameters.h"
#include "engine/core/velaMap.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/drivers/COpenGLExtensionHandler.h"
#include "engine/video/materials/IMaterialRendererServices.h"

#include <cstdint>

namespace trelvo {
namespace platform {
namespace egl {
class WindowContext;
}
}  // namespace platform
}  // namespace trelvo

namespace vela {
class CEngineDeviceWin32;
namespace video {

class COpenGLTexture;
class COpenGLFBODepthTexture;

// The drawing driver: OpenGL in the manner of OpenGL ES 2.0. Everything is
// drawn by GLSL programs from vertex attribute arrays 0 to 6; matrices,
// lights and materials reach the programs through the shader callbacks.
class COpenGLDriver : public CNullDriver, public IMaterialRendererServices, public COpenGLExtensionHandler {
 public:
  COpenGLDriver(const SDeviceCreationParameters& params, io::IFileSystem* io);
  ~COpenGLDriver() override;

  // Creates (or, in the current-context mode, adopts) the context and sets up GL.
  bool initDriver(const SDeviceCreationParameters& params);
  bool genericDriverInit(const core::dimension2d<u32>& screenSize, bool stencilBuffer);

  bool beginScene(bool backBuffer = true, bool zBuffer = true, SColor color = SColor(255, 0, 0, 0),
                  const SExposedVideoData& videoData = SExposedVideoData(),
                  core::rect<s32>* sourceRect = nullptr) override;
  bool endScene() override;
  bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const override;
  void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4& mat) override;
  const core::CMatrix4& getTransform(E_TRANSFORMATION_STATE state) const override;
  void setMaterial(const SMaterial& material) override;
  ITexture* addRenderTargetTexture(const core::dimension2d<u32>& size, const io::path& name = "rt",
                                   const ECOLOR_FORMAT format = static_cast<ECOLOR_FORMAT>(17)) override;
  ITexture* addShadowMap(const core::dimension2d<u32>& size, const io::path& name = "shadowmap") override;
  bool queryFloatTextureSupport() const override;
  void removeTexture(ITexture* texture) override;
  using CNullDriver::setRenderTarget;
  bool setRenderTarget(ITexture* texture, bool clearBackBuffer = true, bool clearZBuffer = true,
                       SColor color = SColor(0, 0, 0, 0)) override;
  void setViewPortClipped(const core::rect<s32>& area, bool clip) override;
  void setViewPort(const core::rect<s32>& area) override;
  void drawVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList, u32 primCount,
                               E_VERTEX_TYPE vType = EVT_STANDARD, E_PRIMITIVE_TYPE pType = EPT_TRIANGLES,
                               E_INDEX_TYPE iType = EIT_16BIT) override;
  void draw2DVertexPrimitiveList(const void*, u32, const void*, u32, E_VERTEX_TYPE = EVT_STANDARD,
                                 E_PRIMITIVE_TYPE = EPT_TRIANGLES, E_INDEX_TYPE = EIT_16BIT) override {}
  void draw3DLine(const core::vector3df& start, const core::vector3df& end,
                  SColor color = SColor(255, 255, 255, 255)) override;
  void draw3DLineWithTexCoords(const core::vector3df& start, const core::vector3df& end,
                               const core::vector2df& tcoordStart, const core::vector2df& tcoordEnd,
                               SColor color = SColor(255, 255, 255, 255)) override;
  using CNullDriver::draw2DImage;
  void draw2DImage(const ITexture* texture, const core::rect<s32>& destRect, const core::rect<s32>& sourceRect,
                   const core::rect<s32>* clipRect = nullptr, const SColor* const colors = nullptr,
                   bool useAlphaChannelOfTexture = false) override;
  void draw2DImage(const ITexture* texture, const core::position2di& destPos, const core::rect<s32>& sourceRect,
                   const core::rect<s32>* clipRect = nullptr, SColor color = SColor(255, 255, 255, 255),
                   bool useAlphaChannelOfTexture = false) override;
  using CNullDriver::draw2DImageBatch;
  void draw2DImageBatch(const ITexture*, const core::array<core::position2di>&, const core::array<core::rect<s32> >&,
                        const core::rect<s32>* = nullptr, SColor = SColor(255, 255, 255, 255),
                        bool = false) override {}
  using CNullDriver::draw2DRectangle;
  void draw2DRectangle(SColor, const core::rect<s32>&, const core::rect<s32>* = nullptr) override {}
  void setFog(SColor = SColor(0, 255, 255, 255), E_FOG_TYPE = EFT_FOG_LINEAR, f32 = 50.0f, f32 = 100.0f,
              f32 = 0.01f, bool = false, bool = false) override {}
  ECOLOR_FORMAT getColorFormat() const override;
  const core::dimension2d<u32>& getCurrentRenderTargetSize() const override;
  void deleteAllDynamicLights() override;
  s32 addDynamicLight(const SLight& light) override;
  u32 getMaximalDynamicLightAmount() const override;
  const SLight& getDynamicLight(u32 idx) const override;
  void turnLightOn(s32 lightIndex, bool turnOn) override;
  const wchar_t* getName() const override;
  u32 getMaximalPrimitiveCount() const override;
  void OnResize(const core::dimension2d<u32>& size) override;
  E_DRIVER_TYPE getDriverType() const override;
  void clearZBuffer() override;
  IImage* createScreenShot(ECOLOR_FORMAT format = static_cast<ECOLOR_FORMAT>(17),
                           E_RENDER_TARGET target = ERT_FRAME_BUFFER) override;
  bool setClipPlane(u32 index, const core::plane3df& plane, bool enable = false) override;
  void enableClipPlane(u32 index, bool enable) override;
  void enableMaterial2D(bool enable = true) override;
  core::stringc getVendorInfo() override;
  core::stringc getRendererInfo() override;
  core::dimension2du getMaxTextureSize() const override;
  void setCurrentRenderNode(scene::ISceneNode* node) override;
  void releaseBoundState() override;
  void* getCurrentRenderNode() const override;
  void resetMaterialRenderers() override;
  void releaseAllHardwareBuffers() override;
  void reloadTextures() override;

  // Hardware buffers (COpenGLDriverHardwareBuffers.cpp).
  struct SHWBufferLink_opengl : public SHWBufferLink {
    explicit SHWBufferLink_opengl(const scene::IMeshBuffer* meshBuffer)
        : SHWBufferLink(meshBuffer), vbo_verticesID(0), vbo_indicesID(0), vbo_verticesSize(0), vbo_indicesSize(0) {}
    GLuint vbo_verticesID;
    GLuint vbo_indicesID;
    GLuint vbo_verticesSize;
    GLuint vbo_indicesSize;
  };
  bool updateVertexHardwareBuffer(SHWBufferLink_opengl* hwBuffer);
  bool updateIndexHardwareBuffer(SHWBufferLink_opengl* hwBuffer);
  bool updateHardwareBuffer(SHWBufferLink* hwBuffer) override;
  SHWBufferLink* createHardwareBuffer(const scene::IMeshBuffer* mb) override;
  void drawHardwareBuffer(SHWBufferLink* hwBuffer) override;
  void deleteHardwareBuffer(SHWBufferLink* hwBuffer) override;
  ITexture* createDeviceDependentTexture(IImage* surface, const io::path& name, void* mipmapData = nullptr) override;

  // Seven arguments, no behaviour.
  virtual void reservedOperation(void*, void*, void*, void*, void*, void*, void*) {}

  // IMaterialRendererServices
  void setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial,
                            bool resetAllRenderstates) override;
  void setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1) override;
  bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) override;
  void setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1) override;
  bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) override;
  IVideoDriver* getVideoDriver() override;

  // IGPUProgrammingServices
  s32 addHighLevelShaderMaterial(const c8* vertexShaderProgram, const c8* vertexShaderEntryPointName,
                                 E_VERTEX_SHADER_TYPE vsCompileTarget, const c8* pixelShaderProgram,
                                 const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
                                 const c8* geometryShaderProgram, const c8* geometryShaderEntryPointName,
                                 E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType,
                                 E_PRIMITIVE_TYPE outType, u32 verticesOut, IShaderConstantSetCallBack* callback,
                                 E_MATERIAL_TYPE baseMaterial, s32 userData) override;
  s32 addShaderMaterial(const c8* vertexShaderProgram, const c8* pixelShaderProgram,
                        IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial, s32 userData) override;

  // Binds the texture to the stage's unit; false for a stage beyond the units
  // or a texture of another driver. No texture answers true.
  bool setActiveTexture(u32 stage, const ITexture* texture);
  // Setting material would change nothing but the active unit: it is
  // DefaultMaterial() and that is in place already, with no texture bound and
  // every texture matrix the identity (after a reset).
  bool isDefaultMaterialInPlace(const SMaterial& material) const {
    if (&material != TheDefaultMaterial || !MaterialIsDefault || TextureMatricesSet || OverrideMaterial.Enabled)
      return false;
    // One test for all units instead of a branch per unit.
    static_assert(MATERIAL_MAX_TEXTURES == 8, "one test for all units");
    const auto bits = [this](u32 i) { return reinterpret_cast<std::uintptr_t>(CurrentTexture[i]); };
    return ((bits(0) | bits(1)) | (bits(2) | bits(3)) | ((bits(4) | bits(5)) | (bits(6) | bits(7)))) == 0;
  }
  // setActiveTexture for a material's unit, without switching the active unit where the GL allows.
  void bindMaterialTexture(u32 unit, const ITexture* texture);
  static GLuint multiBindName(const ITexture* texture);
  // Forgets the textures of the units from fromStage on (nothing is unbound).
  bool disableTextures(u32 fromStage = 0);
  void setRenderStates3DMode();
  u32 getDefaultFrameBuffer() const { return DefaultFrameBuffer; }
  // True when GL reports an error (the error is consumed).
  bool testGLError();
  // The depth buffer of a render target; shared ones are kept by size.
  ITexture* findOrCreateDepthTexture(ITexture* renderTarget, bool shared);
  void removeDepthTexture(ITexture* depthTexture);
  bool changeRenderContext(const SExposedVideoData& videoData);
  // The texture known to be bound on a unit.
  const ITexture* getCurrentTexture(u32 stage) const { return stage < 8 ? CurrentTexture[stage] : nullptr; }
  u8 getAntiAlias() const { return AntiAlias; }
  // The window's context goes on without the window's surface (before the
  // window itself goes); drawing then reaches no window.
  void releaseWindowSurface();

 private:
  enum E_RENDER_MODE { ERM_NONE = 0, ERM_3D = 2 };

  void createMaterialRenderers();
  // setMaterial when it changes more than the active unit.
  void applyMaterial(const SMaterial& material);
  void dropMaterialRenderers();
  // The EGL context on the X11 window of the parameters (COpenGLDriverWindow.cpp).
  bool initWindowContext(const SDeviceCreationParameters& params);
  bool swapWindowBuffers();
  // The colours of client-memory vertices as bytes red, green, blue, alpha.
  void convertColors(const void* vertices, u32 vertexCount, E_VERTEX_TYPE vType);
  void setVertexAttributes(const c8* base, E_VERTEX_TYPE vType, E_PRIMITIVE_TYPE pType, bool clientMemory);
  void drawLine(const core::vector3df& start, const core::vector3df& end, const core::vector2df& tcStart,
                const core::vector2df& tcEnd, SColor color);
  void drawTexturedQuad(const ITexture* texture, const core::rect<s32>& dest, const core::rect<s32>& source);

  core::stringw Name;
  core::CMatrix4 Matrices[ETS_COUNT];
  // Bit u: the texture matrix of unit u may differ from the identity.
  u32 TextureMatricesSet = 0;
  core::array<u8> ColorBuffer;
  E_RENDER_MODE CurrentRenderMode;
  bool ResetRenderStates;
  bool Transformation3DChanged;
  u8 AntiAlias;
  SMaterial Material;
  // Material was last set from DefaultMaterial() itself, with no override.
  bool MaterialIsDefault = false;
  const SMaterial* const TheDefaultMaterial = &DefaultMaterial();
  SMaterial LastMaterial;
  ITexture* RenderTargetTexture;
  const ITexture* CurrentTexture[MATERIAL_MAX_TEXTURES];
  core::array<ITexture*> DepthTextures;
  core::dimension2d<u32> CurrentRendertargetSize;
  core::stringc VendorName;
  core::stringc RendererName;
  ECOLOR_FORMAT ColorFormat;
  core::map<s32, bool> LightOn;
  mutable core::map<u32, SLight> LightCopies;
  void* HDc;
  void* Window;
  u32 DefaultFrameBuffer;
  void* CurrentRenderNodeObject;
  bool ExternalContext;
  trelvo::platform::egl::WindowContext* WindowSurface;
};

// Creates the driver and sets it up; null when that fails.
COpenGLDriver* createOpenGLDriver(const SDeviceCreationParameters& params, io::IFileSystem* io,
                                  CEngineDeviceWin32* device);

}  // namespace video
}  // namespace vela

#endif
