/*
 * Keeps the state that video backends share: textures, image loaders and writers, lights, material
 * renderers, hardware-buffer links, fog and feature switches, in protected members a derived
 * driver can reach directly. The methods marked override answer the IVideoDriver and
 * IGPUProgrammingServices interfaces; the virtuals without that mark are introduced here, so a
 * backend can supply its own buffers and textures through them. Textures sit in one list, while a
 * mesh buffer's link sits in a map keyed by the buffer's address and keeps that buffer alive. The
 * nested dummy texture refuses to be locked, so code that edits texels has to test the result of
 * the lock.
 */
#ifndef VELA_VIDEO_C_NULL_DRIVER_H
#define VELA_VIDEO_C_NULL_DRIVER_H

#include "engine/core/velaMap.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/drivers/CFPSCounter.h"
#include "engine/video/drivers/CTextureList.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace video {

// The driver's bookkeeping without a graphics API; alone it is the null driver.
class CNullDriver : public IVideoDriver, public IGPUProgrammingServices {
 public:
  CNullDriver(io::IFileSystem* io, const core::dimension2d<u32>& screenSize);
  ~CNullDriver() override;

  // Default arguments are chosen by the static type of the call, not by the override that runs. A
  // call through an IVideoDriver pointer uses the interface's defaults, so changing one here
  // reaches only calls made through CNullDriver. The same holds for the other defaulted methods
  // below.
  bool beginScene(bool backBuffer = true, bool zBuffer = true, SColor color = SColor(255, 0, 0, 0),
                  const SExposedVideoData& videoData = SExposedVideoData(),
                  core::rect<s32>* sourceRect = nullptr) override;
  bool endScene() override;
  bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const override;
  void disableFeature(E_VIDEO_DRIVER_FEATURE feature, bool flag = true) override;
  // Fixed answer at this level; being virtual, it can still be changed by a derived driver.
  bool queryReserved() const override { return false; }
  void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4& mat) override;
  const core::CMatrix4& getTransform(E_TRANSFORMATION_STATE state) const override;
  u32 getImageLoaderCount() const override;
  IImageLoader* getImageLoader(u32 n) override;
  u32 getImageWriterCount() const override;
  IImageWriter* getImageWriter(u32 n) override;
  void setMaterial(const SMaterial& material) override;
  void releaseBoundState() override;
  ITexture* getTexture(io::IReadFile* file) override;
  ITexture* getTexture(const io::path& filename) override;
  // The index counts along the list's name-key order, not the order of loading. Adding a texture
  // can therefore shift the ones sorted behind it, so an index should not be kept across changes
  // to the list.
  ITexture* getTextureByIndex(u32 index) override;
  u32 getTextureCount() const override;
  void renameTexture(ITexture* texture, const io::path& newName) override;
  // Public overloads that build a texture from an image or from a bare size. The protected
  // addTexture(ITexture*) further down is the one that takes a finished texture and puts it into
  // the list.
  ITexture* addTexture(const io::path& name, IImage* image, void* mipmapData = nullptr) override;
  ITexture* addTexture(const core::dimension2d<u32>& size, const io::path& name,
                       ECOLOR_FORMAT format = ECF_A1R5G5B5) override;
  // The default format is the raw value 17 cast to the enum, as in createScreenShot. Renumbering
  // ECOLOR_FORMAT would silently change what both defaults mean.
  ITexture* addRenderTargetTexture(const core::dimension2d<u32>& size, const io::path& name = "rt",
                                   const ECOLOR_FORMAT format = static_cast<ECOLOR_FORMAT>(17)) override;
  void removeTexture(ITexture* texture) override;
  void removeAllTextures() override;
  void removeHardwareBuffer(const scene::IMeshBuffer* mb) override;
  void removeAllHardwareBuffers() override;
  // Reads the map alone, so a backend that keeps its buffers anywhere but in HWBufferMap has to
  // override this as well.
  bool hasHardwareBuffers() const override { return !HWBufferMap.empty(); }
  // Reads the texel at the given position, then hands its colour to the overload below, so both
  // share one matching rule. Const covers the driver only: the texture's texels are changed in
  // place.
  void makeColorKeyTexture(ITexture* texture, core::vector2d<s32> colorKeyPixelPos,
                           bool zeroTexels = false) const override;
  // Matching ignores alpha, and matched texels end with alpha 0. With zeroTexels their colour is
  // cleared too; without it the key colour stays in the texel.
  void makeColorKeyTexture(ITexture* texture, SColor color, bool zeroTexels = false) const override;
  // Replaces the height picture in the texture with its normals, so a second call would treat the
  // normals as heights. A larger amplitude tilts the normals further from the straight-up
  // direction.
  void makeNormalMapTexture(ITexture* texture, f32 amplitude = 1.0f) const override;
  // The clear colour defaults to alpha 0 in these three overloads, whereas beginScene defaults to
  // alpha 255. A target cleared by default here starts transparent black, not opaque black.
  bool setRenderTarget(const core::array<IRenderTarget>& texture, bool clearBackBuffer = true,
                       bool clearZBuffer = true, SColor color = SColor(0, 0, 0, 0)) override;
  bool setRenderTarget(E_RENDER_TARGET target, bool clearTarget = true, bool clearZBuffer = true,
                       SColor color = SColor(0, 0, 0, 0)) override;
  bool setRenderTarget(ITexture* texture, bool clearBackBuffer = true, bool clearZBuffer = true,
                       SColor color = SColor(0, 0, 0, 0)) override;
  void setViewPortClipped(const core::rect<s32>& area, bool clip) override;
  void setViewPort(const core::rect<s32>& area) override;
  const core::rect<s32>& getViewPort() const override;
  // Vertices and indices arrive as untyped pointers, so vType and iType are the only description
  // of their layout and must match the data. primCount counts primitives, not indices: a list of 2
  // triangles takes 6 indices. The default 16-bit indices can address at most 65536 vertices.
  void drawVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList, u32 primCount,
                               E_VERTEX_TYPE vType = EVT_STANDARD, E_PRIMITIVE_TYPE pType = EPT_TRIANGLES,
                               E_INDEX_TYPE iType = EIT_16BIT) override;
  // Has the same untyped layout contract as drawVertexPrimitiveList, so the type arguments must
  // describe the memory exactly here too.
  void draw2DVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList, u32 primCount,
                                 E_VERTEX_TYPE vType = EVT_STANDARD, E_PRIMITIVE_TYPE pType = EPT_TRIANGLES,
                                 E_INDEX_TYPE iType = EIT_16BIT) override;
  void draw3DLine(const core::vector3df& start, const core::vector3df& end,
                  SColor color = SColor(255, 255, 255, 255)) override;
  void draw3DLineWithTexCoords(const core::vector3df& start, const core::vector3df& end,
                               const core::vector2df& tcoordStart, const core::vector2df& tcoordEnd,
                               SColor color = SColor(255, 255, 255, 255)) override;
  void draw3DTriangle(const core::triangle3df& triangle, SColor color = SColor(255, 255, 255, 255)) override;
  void draw3DBox(const core::aabbox3df& box, SColor color = SColor(255, 255, 255, 255)) override;
  // Takes a destination rectangle, so the drawn size can differ from the source size; the
  // overloads below take only a destination position.
  void draw2DImage(const ITexture* texture, const core::rect<s32>& destRect, const core::rect<s32>& sourceRect,
                   const core::rect<s32>* clipRect = nullptr, const SColor* const colors = nullptr,
                   bool useAlphaChannelOfTexture = false) override;
  void draw2DImage(const ITexture* texture, const core::position2di& destPos, const core::rect<s32>& sourceRect,
                   const core::rect<s32>* clipRect = nullptr, SColor color = SColor(255, 255, 255, 255),
                   bool useAlphaChannelOfTexture = false) override;
  void draw2DImage(const ITexture* texture, const core::position2di& destPos) override;
  void draw2DImageBatch(const ITexture* texture, const core::array<core::position2di>& positions,
                        const core::array<core::rect<s32> >& sourceRects, const core::rect<s32>* clipRect = nullptr,
                        SColor color = SColor(255, 255, 255, 255), bool useAlphaChannelOfTexture = false) override;
  void draw2DImageBatch(const ITexture* texture, const core::position2di& pos,
                        const core::array<core::rect<s32> >& sourceRects, const core::array<s32>& indices,
                        s32 kerningWidth = 0, const core::rect<s32>* clipRect = nullptr,
                        SColor color = SColor(255, 255, 255, 255), bool useAlphaChannelOfTexture = false) override;
  void draw2DRectangle(const core::rect<s32>& pos, SColor colorLeftUp, SColor colorRightUp, SColor colorLeftDown,
                       SColor colorRightDown, const core::rect<s32>* clip = nullptr) override;
  void draw2DRectangle(SColor color, const core::rect<s32>& pos, const core::rect<s32>* clip = nullptr) override;
  void draw2DRectangleOutline(const core::recti& pos, SColor color = SColor(255, 255, 255, 255)) override;
  void draw2DLine(const core::position2di& start, const core::position2di& end,
                  SColor color = SColor(255, 255, 255, 255)) override;
  void drawPixel(u32 x, u32 y, const SColor& color) override;
  void draw2DPolygon(core::position2di center, f32 radius, SColor color = SColor(100, 255, 255, 255),
                     s32 vertexCount = 10) override;
  void drawStencilShadowVolume(const core::vector3df* triangles, u32 count, bool zfail = true) override;
  void drawStencilShadow(bool clearStencilBuffer = false, SColor leftUpEdge = SColor(255, 0, 0, 0),
                         SColor rightUpEdge = SColor(255, 0, 0, 0), SColor leftDownEdge = SColor(255, 0, 0, 0),
                         SColor rightDownEdge = SColor(255, 0, 0, 0)) override;
  void drawMeshBuffer(const scene::IMeshBuffer* mb) override;
  void setFog(SColor color = SColor(0, 255, 255, 255), E_FOG_TYPE fogType = EFT_FOG_LINEAR, f32 start = 50.0f,
              f32 end = 100.0f, f32 density = 0.01f, bool pixelFog = false, bool rangeFog = false) override;
  // Hands back the seven fog settings through its reference parameters, in the same order as
  // setFog takes them. A caller can save them, change the fog and pass them straight back.
  void getFog(SColor& color, E_FOG_TYPE& fogType, f32& start, f32& end, f32& density, bool& pixelFog,
              bool& rangeFog) override;
  ECOLOR_FORMAT getColorFormat() const override;
  const core::dimension2d<u32>& getScreenSize() const override;
  const core::dimension2d<u32>& getCurrentRenderTargetSize() const override;
  s32 getFPS() const override;
  u32 getPrimitiveCountDrawn(u32 param = 0) const override;
  void deleteAllDynamicLights() override;
  // The result is signed while getDynamicLight takes an unsigned index. Test for a negative value
  // before passing it on, since -1 would turn into 4294967295.
  s32 addDynamicLight(const SLight& light) override;
  u32 getMaximalDynamicLightAmount() const override;
  u32 getDynamicLightCount() const override;
  const SLight& getDynamicLight(u32 idx) const override;
  void turnLightOn(s32 lightIndex, bool turnOn) override;
  const wchar_t* getName() const override;
  void addExternalImageLoader(IImageLoader* loader) override;
  void addExternalImageWriter(IImageWriter* writer) override;
  u32 getMaximalPrimitiveCount() const override;
  void setTextureCreationFlag(E_TEXTURE_CREATION_FLAG flag, bool enabled = true) override;
  bool getTextureCreationFlag(E_TEXTURE_CREATION_FLAG flag) const override;
  IImage* createImageFromFile(io::IReadFile* file) override;
  IImage* createImageFromFile(const io::path& filename) override;
  bool writeImageToFile(IImage* image, io::IWriteFile* file, u32 param = 0) override;
  bool writeImageToFile(IImage* image, const io::path& filename, u32 param = 0) override;
  IImage* createImageFromData(ECOLOR_FORMAT format, const core::dimension2d<u32>& size, void* data,
                              bool ownForeignMemory = false, bool deleteMemoryWhenDropped = true) override;
  // Copies part of a texture into a new image. The result is null for a null texture, an empty
  // one, an area that lies wholly past the right or bottom edge, or a failed lock, so callers have
  // to check it.
  IImage* createImage(ITexture* texture, const core::vector2d<s32>& pos, const core::dimension2d<u32>& size) override;
  IImage* createImage(IImage* imageToCopy, const core::vector2d<s32>& pos, const core::dimension2d<u32>& size) override;
  IImage* createImage(ECOLOR_FORMAT format, IImage* imageToCopy) override;
  IImage* createImage(ECOLOR_FORMAT format, const core::dimension2d<u32>& size) override;
  void OnResize(const core::dimension2d<u32>& size) override;
  // Returns a signed index, while getMaterialRenderer and getMaterialRendererName take an unsigned
  // one; a negative result must not be passed on to them.
  s32 addMaterialRenderer(IMaterialRenderer* renderer, const c8* name = nullptr) override;
  IMaterialRenderer* getMaterialRenderer(u32 idx) override;
  u32 getMaterialRendererCount() const override;
  const c8* getMaterialRendererName(u32 idx) const override;
  void setMaterialRendererName(s32 idx, const c8* name) override;
  io::IAttributes* createAttributesFromMaterial(const SMaterial& material) override;
  void fillMaterialStructureFromAttributes(SMaterial& outMaterial, io::IAttributes* attributes) override;
  const SExposedVideoData& getExposedVideoData() override;
  E_DRIVER_TYPE getDriverType() const override;
  IGPUProgrammingServices* getGPUProgrammingServices() override;
  scene::IMeshManipulator* getMeshManipulator() override;
  void clearZBuffer() override;
  IImage* createScreenShot(ECOLOR_FORMAT format = static_cast<ECOLOR_FORMAT>(17),
                           E_RENDER_TARGET target = ERT_FRAME_BUFFER) override;
  ITexture* findTexture(const io::path& filename) override;
  // With the default enable = false, passing a plane does not ask for it to be switched on; give
  // true here or call enableClipPlane afterwards.
  bool setClipPlane(u32 index, const core::plane3df& plane, bool enable = false) override;
  void enableClipPlane(u32 index, bool enable) override;
  void setMinHardwareBufferVertexCount(u32 count) override;
  // Returns a mutable reference, so callers edit the material in place and no setter runs when it
  // changes. Code that depends on it has to read it again at the time of use. getMaterial2D has
  // the same form.
  SOverrideMaterial& getOverrideMaterial() override;
  SMaterial& getMaterial2D() override;
  void enableMaterial2D(bool enable = true) override;
  core::stringc getVendorInfo() override;
  core::stringc getRendererInfo() override;
  void setAmbientLight(const SColorf& color) override;
  void setAllowZWriteOnTransparent(bool flag) override;
  core::dimension2du getMaxTextureSize() const override;

  // Hardware-buffer link kept per mesh buffer (holds one reference on it).
  struct SHWBufferLink {
    // Accepts null, in which case no reference is taken. Both change counters start at 0 and both
    // mappings at EHM_NEVER, so a backend has to fill them in once it has uploaded data.
    explicit SHWBufferLink(const scene::IMeshBuffer* meshBuffer)
        : MeshBuffer(meshBuffer), ChangedID_Vertex(0), ChangedID_Index(0), LastUsed(0),
          Mapped_Vertex(scene::EHM_NEVER), Mapped_Index(scene::EHM_NEVER) {
      // Taking a reference through a pointer to const works because the count is bookkeeping, not
      // part of the mesh data.
      if (MeshBuffer) MeshBuffer->grab();
    }
    // Virtual, so a backend's derived link can be deleted through a SHWBufferLink pointer and
    // still release its own resources. The drop mirrors the constructor's grab under the same null
    // test. Handle links by pointer: a plain copy would drop a reference it had not taken.
    virtual ~SHWBufferLink() {
      if (MeshBuffer) MeshBuffer->drop();
    }
    // HWBufferMap uses mesh buffer addresses as keys. The reference held here stops the buffer
    // from being destroyed while its link lives; without it, a new buffer allocated at the same
    // address could find the old link. In return, a mesh buffer stays in memory until its link is
    // deleted.
    const scene::IMeshBuffer* MeshBuffer;
    // Separate vertex and index counters let the two halves of a mesh buffer be in different
    // states of update.
    u32 ChangedID_Vertex;
    u32 ChangedID_Index;
    u32 LastUsed;
    // Vertex and index mappings are stored apart, so a link can describe static indices beside
    // vertices that change often.
    scene::E_HARDWARE_MAPPING Mapped_Vertex;
    scene::E_HARDWARE_MAPPING Mapped_Index;
  };

  // From here to createDeviceDependentTexture the virtuals are new in this class and cannot be
  // called through IVideoDriver. A backend may return a type derived from SHWBufferLink from
  // createHardwareBuffer; the other methods receive it as a base pointer, so their overrides have
  // to cast it back.
  virtual SHWBufferLink* getBufferLink(const scene::IMeshBuffer* mb);
  virtual bool updateHardwareBuffer(SHWBufferLink* hwBuffer);
  virtual SHWBufferLink* createHardwareBuffer(const scene::IMeshBuffer* mb);
  virtual void drawHardwareBuffer(SHWBufferLink* hwBuffer);
  virtual void updateAllHardwareBuffers();
  virtual void deleteHardwareBuffer(SHWBufferLink* hwBuffer);
  virtual bool isHardwareBufferRecommended(const scene::IMeshBuffer* mb);
  virtual ITexture* createRenderTargetTexture(const core::dimension2d<u32>& size, const c8* name);
  virtual ITexture* createDeviceDependentTexture(IImage* surface, const io::path& name, void* mipmapData = nullptr);

  // IGPUProgrammingServices
  s32 addHighLevelShaderMaterial(const c8* vertexShaderProgram, const c8* vertexShaderEntryPointName,
                                 E_VERTEX_SHADER_TYPE vsCompileTarget, const c8* pixelShaderProgram,
                                 const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
                                 const c8* geometryShaderProgram, const c8* geometryShaderEntryPointName,
                                 E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType,
                                 E_PRIMITIVE_TYPE outType, u32 verticesOut, IShaderConstantSetCallBack* callback,
                                 E_MATERIAL_TYPE baseMaterial, s32 userData) override;
  // The shader methods have no default arguments here, so a call through CNullDriver must spell
  // out the geometry-shader part as well, even for a material that uses only vertex and pixel
  // shaders.
  s32 addHighLevelShaderMaterialFromFiles(io::IReadFile* vertexShaderProgram, const c8* vertexShaderEntryPointName,
                                          E_VERTEX_SHADER_TYPE vsCompileTarget, io::IReadFile* pixelShaderProgram,
                                          const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
                                          io::IReadFile* geometryShaderProgram,
                                          const c8* geometryShaderEntryPointName,
                                          E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType,
                                          E_PRIMITIVE_TYPE outType, u32 verticesOut,
                                          IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                          s32 userData) override;
  s32 addHighLevelShaderMaterialFromFiles(const io::path& vertexShaderProgramFileName,
                                          const c8* vertexShaderEntryPointName, E_VERTEX_SHADER_TYPE vsCompileTarget,
                                          const io::path& pixelShaderProgramFileName,
                                          const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
                                          const io::path& geometryShaderProgramFileName,
                                          const c8* geometryShaderEntryPointName,
                                          E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType,
                                          E_PRIMITIVE_TYPE outType, u32 verticesOut,
                                          IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                          s32 userData) override;
  s32 addShaderMaterial(const c8* vertexShaderProgram, const c8* pixelShaderProgram,
                        IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial, s32 userData) override;
  s32 addShaderMaterialFromFiles(const io::path& vertexShaderProgramFileName,
                                 const io::path& pixelShaderProgramFileName, IShaderConstantSetCallBack* callback,
                                 E_MATERIAL_TYPE baseMaterial, s32 userData) override;
  s32 addShaderMaterialFromFiles(io::IReadFile* vertexShaderProgram, io::IReadFile* pixelShaderProgram,
                                 IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                 s32 userData) override;

 protected:
  // Renderer is a plain pointer: copying or destroying an entry leaves the reference count alone.
  // Code that adds or clears entries has to do the counting itself, unlike with SHWBufferLink,
  // whose constructor and destructor do it.
  struct SMaterialRenderer {
    core::stringc Name;
    IMaterialRenderer* Renderer;
  };

  // Placeholder texture of the null driver: a name and nothing else.
  class SDummyTexture : public ITexture {
   public:
    // The size is 0 x 0, so no pixel position lies inside the texture: colour keying by position
    // stops at its bounds test, and createImage returns null before it tries a lock.
    explicit SDummyTexture(const io::path& name) : ITexture(name), size(0, 0) {}
    // Null tells the caller that there are no texels. Colour keying by colour and normal mapping
    // log an error on it and leave without calling unlock.
    void* lock(bool = false, u32 = 0) override { return nullptr; }
    void unlock() override {}
    const core::dimension2d<u32>& getImageSize() const override { return size; }
    const core::dimension2d<u32>& getSize() const override { return size; }
    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL; }
    // A keyable format, so this texture passes the format test of the texel utilities and is
    // turned away by their later checks instead.
    ECOLOR_FORMAT getColorFormat() const override { return ECF_A1R5G5B5; }
    u32 getPitch() const override { return 0; }
    void rebuildMipMaps(const void* = nullptr) override {}

   private:
    // Stored as a member because the two size getters return a reference, which must refer to
    // something that outlives the call.
    core::dimension2d<u32> size;
  };

  // Adds a texture (grabbed) to the list, which shows it in name-key order.
  void addTexture(ITexture* surface);
  // Loads a texture from the file; null when no image loads. One reference for the caller.
  ITexture* loadTextureFromFile(io::IReadFile* file, const io::path& hashName = "");

  // Members are initialised in the order declared here and destroyed in reverse, whatever order a
  // constructor lists them in. Keep that in mind when moving one that depends on another.
  CTextureList Textures;
  // Loaders and writers are held as plain pointers, so the arrays do no reference counting of
  // their own when they shrink or are destroyed.
  core::array<IImageLoader*> SurfaceLoader;
  core::array<IImageWriter*> SurfaceWriter;
  core::array<SLight> Lights;
  core::array<SMaterialRenderer> MaterialRenderers;
  // Holds plain pointers, so erasing an entry does not free its link. The link has to be deleted
  // as well, or its reference on the mesh buffer is not given back.
  core::map<const scene::IMeshBuffer*, SHWBufferLink*> HWBufferMap;
  io::IFileSystem* FileSystem;
  scene::IMeshManipulator* MeshManipulator;
  core::rect<s32> ViewPort;
  core::dimension2d<u32> ScreenSize;
  // The only matrix stored in this class, although setTransform and getTransform take a state. A
  // backend that needs different matrices per state has to keep them itself.
  core::CMatrix4 TransformationMatrix;
  CFPSCounter FPSCounter;
  u32 PrimitivesDrawn;
  u32 MinVertexCountForVBO;
  u32 TextureCreationFlags;
  // The fog fields from here on mirror the parameters of setFog and getFog; a new fog setting
  // needs a field and a place in both signatures.
  f32 FogStart;
  f32 FogEnd;
  f32 FogDensity;
  SColor FogColor;
  SExposedVideoData ExposedData;
  SOverrideMaterial OverrideMaterial;
  SMaterial OverrideMaterial2D;
  SMaterial InitMaterial2D;
  bool OverrideMaterial2DEnabled;
  E_FOG_TYPE FogType;
  bool PixelFog;
  bool RangeFog;
  bool AllowZWriteOnTransparent;
  // Indexed by the feature value, so valid indices run from 0 to EVDF_COUNT - 1 and the enum's
  // count has to stay above its real features. A plain bool array has no initial values of its
  // own; the constructor has to set them.
  bool FeatureEnabled[EVDF_COUNT];
};

// The null driver with a placeholder renderer for each of the 24 built-in material types.
CNullDriver* createNullDriver(io::IFileSystem* io, const core::dimension2d<u32>& screenSize);

}  // namespace video
}  // namespace vela

#endif
