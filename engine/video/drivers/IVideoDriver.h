/*
 * Declares the interface through which the engine draws and through which textures, images,
 * lights, materials and buffers are managed. A frame runs from beginScene to endScene; between
 * them a caller sets transforms, a material and a render target, and the draw calls that follow
 * work with that state. Most methods are pure virtual, while a few optional ones have bodies that
 * do nothing or answer no support. Ownership follows the verb in a method's name, so callers must
 * know whether to drop what they get.
 */
#ifndef VELA_VIDEO_I_VIDEO_DRIVER_H
#define VELA_VIDEO_I_VIDEO_DRIVER_H

#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/plane3d.h"
#include "engine/core/rect.h"
#include "engine/core/triangle3d.h"
#include "engine/core/velaArray.h"
#include "engine/io/path.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/video/drivers/EDriverTypes.h"
#include "engine/video/drivers/EPrimitiveTypes.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/images/IImage.h"
#include "engine/video/images/IImageLoader.h"
#include "engine/video/images/IImageWriter.h"
#include "engine/video/materials/IMaterialRenderer.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/materials/SLight.h"
#include "engine/video/materials/SOverrideMaterial.h"

namespace vela {
namespace io {
// Forward declarations suffice, as these types appear here just as pointers; code that calls into
// them needs their headers.
class IAttributes;
class IReadFile;
class IWriteFile;
}  // namespace io
namespace scene {
class IMeshManipulator;
class ISceneNode;
}  // namespace scene

namespace video {

// 0 view, 1 world, 2 projection, 3..10 the texture matrices of layers 0..7.
enum E_TRANSFORMATION_STATE {
  ETS_VIEW = 0,
  ETS_WORLD,
  ETS_PROJECTION,
  // The matrix of layer n is ETS_TEXTURE_0 + n: layer 5 gives 3 + 5 = 8, which is ETS_TEXTURE_5.
  // The texture states must therefore stay consecutive.
  ETS_TEXTURE_0,
  ETS_TEXTURE_1,
  ETS_TEXTURE_2,
  ETS_TEXTURE_3,
  ETS_TEXTURE_4,
  ETS_TEXTURE_5,
  ETS_TEXTURE_6,
  ETS_TEXTURE_7,
  // Equals 11, one past the last state, so it fits as the size of a table indexed by state.
  ETS_COUNT
};

// Feature numbers answered by queryFeature.
enum E_VIDEO_DRIVER_FEATURE {
  EVDF_RENDER_TO_TARGET = 0,
  EVDF_HARDWARE_TL,
  EVDF_MULTITEXTURE,
  EVDF_BILINEAR_FILTER,
  EVDF_MIP_MAP,
  EVDF_MIP_MAP_AUTO_UPDATE,
  EVDF_STENCIL_BUFFER,
  EVDF_VERTEX_SHADER_1_1,
  EVDF_VERTEX_SHADER_2_0,
  EVDF_VERTEX_SHADER_3_0,
  EVDF_PIXEL_SHADER_1_1,
  EVDF_PIXEL_SHADER_1_2,
  EVDF_PIXEL_SHADER_1_3,
  EVDF_PIXEL_SHADER_1_4,
  EVDF_PIXEL_SHADER_2_0,
  EVDF_PIXEL_SHADER_3_0,
  EVDF_ARB_VERTEX_PROGRAM_1,
  EVDF_ARB_FRAGMENT_PROGRAM_1,
  EVDF_ARB_GLSL,
  EVDF_HLSL,
  EVDF_TEXTURE_NSQUARE,
  EVDF_TEXTURE_NPOT,
  EVDF_FRAMEBUFFER_OBJECT,
  EVDF_VERTEX_BUFFER_OBJECT,
  EVDF_ALPHA_TO_COVERAGE,
  EVDF_COLOR_MASK,
  EVDF_MULTIPLE_RENDER_TARGETS,
  EVDF_MRT_COLOR_MASK,
  EVDF_MRT_BLEND,
  EVDF_MRT_BLEND_FUNC,
  EVDF_GEOMETRY_SHADER,
  // Equals 31, the number of features above. A new feature goes before it, and inserting one in
  // the middle renumbers those that follow.
  EVDF_COUNT
};

// By the usual fog formulas, linear fog works from start and end, the two exponential kinds from
// density.
enum E_FOG_TYPE { EFT_FOG_EXP = 0, EFT_FOG_LINEAR, EFT_FOG_EXP2 };

// Special render targets; only the frame buffer exists here.
enum E_RENDER_TARGET {
  ERT_FRAME_BUFFER = 0,
  ERT_STEREO_LEFT_BUFFER,
  ERT_STEREO_RIGHT_BUFFER,
  ERT_STEREO_BOTH_BUFFERS,
  ERT_AUX_BUFFER0,
  ERT_AUX_BUFFER1,
  ERT_AUX_BUFFER2,
  ERT_AUX_BUFFER3,
  ERT_AUX_BUFFER4
};

// One target of a multiple-render-target set.
struct IRenderTarget {
  // Not explicit on purpose of use: a texture pointer converts to a target by itself, with every
  // colour plane enabled. TargetType then still says frame buffer, so RenderTexture has to be
  // looked at first.
  IRenderTarget(ITexture* texture = nullptr) : RenderTexture(texture), TargetType(ERT_FRAME_BUFFER), ColorMask(ECP_ALL) {}  // NOLINT
  explicit IRenderTarget(E_RENDER_TARGET target) : RenderTexture(nullptr), TargetType(target), ColorMask(ECP_ALL) {}
  ITexture* RenderTexture;
  // Eight bits hold every enumerator above, the largest being 8. As a bit-field it cannot have its
  // address taken or be bound to a non-const reference.
  E_RENDER_TARGET TargetType : 8;
  E_COLOR_PLANE ColorMask : 8;
};

// The driver's window-system handles (device context, rendering context, window).
struct SExposedVideoData {
  SExposedVideoData() : HDc(nullptr), HRc(nullptr), HWnd(nullptr) {}
  // Fills in the window alone and leaves both contexts null. Being explicit, it keeps a stray
  // pointer from turning into a set of handles.
  explicit SExposedVideoData(void* window) : HDc(nullptr), HRc(nullptr), HWnd(window) {}
  void* HDc;
  void* HRc;
  void* HWnd;
};

// The engine's video driver. Textures answered by add/get operations belong to
// the driver; create operations answer one reference for the caller.
class IVideoDriver : public virtual IReferenceCounted {
 public:
  // Default arguments of a virtual method come from the static type of the pointer, not from the
  // override that runs. Calls through this interface use the values written here, so an override
  // should repeat them unchanged.
  virtual bool beginScene(bool backBuffer = true, bool zBuffer = true, SColor color = SColor(255, 0, 0, 0),
                          const SExposedVideoData& videoData = SExposedVideoData(),
                          core::rect<s32>* sourceRect = nullptr) = 0;
  virtual bool endScene() = 0;
  virtual bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const = 0;
  // The flag reads in reverse: true turns the feature off, and false lifts that again.
  virtual void disableFeature(E_VIDEO_DRIVER_FEATURE feature, bool flag = true) = 0;
  virtual bool queryReserved() const = 0;
  virtual void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4& mat) = 0;
  // Answers a reference and not a copy, so take a copy before changing a transform that is to be
  // restored later.
  virtual const core::CMatrix4& getTransform(E_TRANSFORMATION_STATE state) const = 0;
  virtual u32 getImageLoaderCount() const = 0;
  // Loaders and writers are each numbered from 0 to one below their count.
  virtual IImageLoader* getImageLoader(u32 n) = 0;
  virtual u32 getImageWriterCount() const = 0;
  virtual IImageWriter* getImageWriter(u32 n) = 0;
  virtual void setMaterial(const SMaterial& material) = 0;
  // The driver keeps ownership, so the caller does not drop the result. Code that holds on to the
  // texture beyond its removal from the driver needs a grab of its own.
  virtual ITexture* getTexture(io::IReadFile* file) = 0;
  virtual ITexture* getTexture(const io::path& filename) = 0;
  // Where CTextureList holds the textures, an index is a place in name-key order. Adding, removing
  // or renaming can shift it, so an index should not be kept across such calls.
  virtual ITexture* getTextureByIndex(u32 index) = 0;
  virtual u32 getTextureCount() const = 0;
  // The name is also the lookup key. Calling ITexture::setName directly would leave a CTextureList
  // entry filed under the old name's hash, so renaming a listed texture has to go through the
  // list.
  virtual void renameTexture(ITexture* texture, const io::path& newName) = 0;
  virtual ITexture* addTexture(const io::path& name, IImage* image, void* mipmapData = nullptr) = 0;
  virtual ITexture* addTexture(const core::dimension2d<u32>& size, const io::path& name,
                               ECOLOR_FORMAT format = ECF_A1R5G5B5) = 0;
  // The default format is given as a number, and the cast is needed because an integer does not
  // convert to an enum by itself.
  virtual ITexture* addRenderTargetTexture(const core::dimension2d<u32>& size, const io::path& name = "rt",
                                           const ECOLOR_FORMAT format = static_cast<ECOLOR_FORMAT>(17)) = 0;
  // Optional: without an override the answer is null, so callers need a path for drivers that have
  // no shadow maps.
  virtual ITexture* addShadowMap(const core::dimension2d<u32>& size, const io::path& name = "shadowmap") {
    (void)size;
    (void)name;
    return nullptr;
  }
  // Answers false unless a driver says otherwise, so support has to be declared by an override.
  virtual bool queryFloatTextureSupport() const { return false; }
  // Removal gives up the driver's reference; a texture that somebody else has grabbed lives on
  // until that reference is dropped.
  virtual void removeTexture(ITexture* texture) = 0;
  virtual void removeAllTextures() = 0;
  virtual void removeHardwareBuffer(const scene::IMeshBuffer* mb) = 0;
  virtual void removeAllHardwareBuffers() = 0;
  // False only when the driver holds no hardware buffer at all.
  virtual bool hasHardwareBuffers() const { return true; }
  // Takes the key colour from a pixel of the texture, while the next overload is given the colour.
  // Both are const for the driver, yet they work on the texture passed in.
  virtual void makeColorKeyTexture(ITexture* texture, core::vector2d<s32> colorKeyPixelPos,
                                   bool zeroTexels = false) const = 0;
  virtual void makeColorKeyTexture(ITexture* texture, SColor color, bool zeroTexels = false) const = 0;
  virtual void makeNormalMapTexture(ITexture* texture, f32 amplitude = 1.0f) const = 0;
  // Takes several targets at once, each with its own colour mask; the two overloads below take one
  // special target or one texture.
  virtual bool setRenderTarget(const core::array<IRenderTarget>& texture, bool clearBackBuffer = true,
                               bool clearZBuffer = true, SColor color = SColor(0, 0, 0, 0)) = 0;
  virtual bool setRenderTarget(E_RENDER_TARGET target, bool clearTarget = true, bool clearZBuffer = true,
                               SColor color = SColor(0, 0, 0, 0)) = 0;
  virtual bool setRenderTarget(ITexture* texture, bool clearBackBuffer = true, bool clearZBuffer = true,
                               SColor color = SColor(0, 0, 0, 0)) = 0;
  virtual void setViewPortClipped(const core::rect<s32>& area, bool clip) = 0;
  virtual void setViewPort(const core::rect<s32>& area) = 0;
  virtual const core::rect<s32>& getViewPort() const = 0;
  // Both arrays come untyped, so vType and iType must match their real layout or the data is
  // misread. primCount counts primitives, not indices: 12 triangles take 36 indices as
  // EPT_TRIANGLES but 14 as EPT_TRIANGLE_STRIP.
  virtual void drawVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                       u32 primCount, E_VERTEX_TYPE vType = EVT_STANDARD,
                                       E_PRIMITIVE_TYPE pType = EPT_TRIANGLES, E_INDEX_TYPE iType = EIT_16BIT) = 0;
  virtual void draw2DVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                         u32 primCount, E_VERTEX_TYPE vType = EVT_STANDARD,
                                         E_PRIMITIVE_TYPE pType = EPT_TRIANGLES, E_INDEX_TYPE iType = EIT_16BIT) = 0;
  virtual void draw3DLine(const core::vector3df& start, const core::vector3df& end,
                          SColor color = SColor(255, 255, 255, 255)) = 0;
  virtual void draw3DLineWithTexCoords(const core::vector3df& start, const core::vector3df& end,
                                       const core::vector2df& tcoordStart, const core::vector2df& tcoordEnd,
                                       SColor color = SColor(255, 255, 255, 255)) = 0;
  virtual void draw3DTriangle(const core::triangle3df& triangle, SColor color = SColor(255, 255, 255, 255)) = 0;
  virtual void draw3DBox(const core::aabbox3df& box, SColor color = SColor(255, 255, 255, 255)) = 0;
  // Source and destination are both rectangles, so the image can be scaled; the overloads that
  // take a position have no destination size. The optional pointers may be null, as their defaults
  // show.
  virtual void draw2DImage(const ITexture* texture, const core::rect<s32>& destRect,
                           const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect = nullptr,
                           const SColor* const colors = nullptr, bool useAlphaChannelOfTexture = false) = 0;
  virtual void draw2DImage(const ITexture* texture, const core::position2di& destPos,
                           const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect = nullptr,
                           SColor color = SColor(255, 255, 255, 255), bool useAlphaChannelOfTexture = false) = 0;
  virtual void draw2DImage(const ITexture* texture, const core::position2di& destPos) = 0;
  // Positions and source rectangles belong together by index, so the two arrays should be of equal
  // length.
  virtual void draw2DImageBatch(const ITexture* texture, const core::array<core::position2di>& positions,
                                const core::array<core::rect<s32> >& sourceRects,
                                const core::rect<s32>* clipRect = nullptr, SColor color = SColor(255, 255, 255, 255),
                                bool useAlphaChannelOfTexture = false) = 0;
  // Starts from one position and picks the rectangles through indices, which may repeat, as
  // letters do in a text: indices 0, 1, 0 name three images out of two rectangles. Each index must
  // lie within sourceRects.
  virtual void draw2DImageBatch(const ITexture* texture, const core::position2di& pos,
                                const core::array<core::rect<s32> >& sourceRects, const core::array<s32>& indices,
                                s32 kerningWidth = 0, const core::rect<s32>* clipRect = nullptr,
                                SColor color = SColor(255, 255, 255, 255), bool useAlphaChannelOfTexture = false) = 0;
  virtual void draw2DRectangle(const core::rect<s32>& pos, SColor colorLeftUp, SColor colorRightUp,
                               SColor colorLeftDown, SColor colorRightDown,
                               const core::rect<s32>* clip = nullptr) = 0;
  // The colour comes first here and the rectangle first in the overload above, which tells the two
  // apart.
  virtual void draw2DRectangle(SColor color, const core::rect<s32>& pos, const core::rect<s32>* clip = nullptr) = 0;
  virtual void draw2DRectangleOutline(const core::recti& pos, SColor color = SColor(255, 255, 255, 255)) = 0;
  virtual void draw2DLine(const core::position2di& start, const core::position2di& end,
                          SColor color = SColor(255, 255, 255, 255)) = 0;
  virtual void drawPixel(u32 x, u32 y, const SColor& color) = 0;
  // The polygon stands in for a circle: 10 corners lie 36 degrees apart, and more corners make it
  // rounder.
  virtual void draw2DPolygon(core::position2di center, f32 radius, SColor color = SColor(100, 255, 255, 255),
                             s32 vertexCount = 10) = 0;
  // Stencil shadows take two steps: the volumes mark the stencil buffer first, then
  // drawStencilShadow darkens the marked pixels. In the other order there would be no marks to go
  // by.
  virtual void drawStencilShadowVolume(const core::vector3df* triangles, u32 count, bool zfail = true) = 0;
  virtual void drawStencilShadow(bool clearStencilBuffer = false, SColor leftUpEdge = SColor(255, 0, 0, 0),
                                 SColor rightUpEdge = SColor(255, 0, 0, 0), SColor leftDownEdge = SColor(255, 0, 0, 0),
                                 SColor rightDownEdge = SColor(255, 0, 0, 0)) = 0;
  virtual void drawMeshBuffer(const scene::IMeshBuffer* mb) = 0;
  // With the usual linear formula the defaults leave things clear up to 50, half fogged at 75 and
  // fully fogged from 100 on.
  virtual void setFog(SColor color = SColor(0, 255, 255, 255), E_FOG_TYPE fogType = EFT_FOG_LINEAR,
                      f32 start = 50.0f, f32 end = 100.0f, f32 density = 0.01f, bool pixelFog = false,
                      bool rangeFog = false) = 0;
  // Hands the values back through its reference parameters, in the order setFog takes them, so
  // they can be saved and set again.
  virtual void getFog(SColor& color, E_FOG_TYPE& fogType, f32& start, f32& end, f32& density, bool& pixelFog,
                      bool& rangeFog) = 0;
  virtual ECOLOR_FORMAT getColorFormat() const = 0;
  virtual const core::dimension2d<u32>& getScreenSize() const = 0;
  // Can differ from the screen size while a texture is the target, so work that depends on the
  // target's size should ask here.
  virtual const core::dimension2d<u32>& getCurrentRenderTargetSize() const = 0;
  virtual s32 getFPS() const = 0;
  // 0: last frame, 1: per second, other: in total.
  virtual u32 getPrimitiveCountDrawn(u32 param = 0) const = 0;
  virtual void deleteAllDynamicLights() = 0;
  // The answer is the index that turnLightOn takes. Indices from before deleteAllDynamicLights
  // should not be used after it.
  virtual s32 addDynamicLight(const SLight& light) = 0;
  virtual u32 getMaximalDynamicLightAmount() const = 0;
  virtual u32 getDynamicLightCount() const = 0;
  // A reference cannot report a bad index, so idx has to be below getDynamicLightCount.
  virtual const SLight& getDynamicLight(u32 idx) const = 0;
  virtual void turnLightOn(s32 lightIndex, bool turnOn) = 0;
  virtual const wchar_t* getName() const = 0;
  virtual void addExternalImageLoader(IImageLoader* loader) = 0;
  virtual void addExternalImageWriter(IImageWriter* writer) = 0;
  virtual u32 getMaximalPrimitiveCount() const = 0;
  virtual void setTextureCreationFlag(E_TEXTURE_CREATION_FLAG flag, bool enabled = true) = 0;
  virtual bool getTextureCreationFlag(E_TEXTURE_CREATION_FLAG flag) const = 0;
  // Unlike getTexture, this hands over a reference: the caller must drop the image when done, as
  // with the other create methods.
  virtual IImage* createImageFromFile(io::IReadFile* file) = 0;
  virtual IImage* createImageFromFile(const io::path& filename) = 0;
  virtual bool writeImageToFile(IImage* image, io::IWriteFile* file, u32 param = 0) = 0;
  virtual bool writeImageToFile(IImage* image, const io::path& filename, u32 param = 0) = 0;
  virtual IImage* createImageFromData(ECOLOR_FORMAT format, const core::dimension2d<u32>& size, void* data,
                                      bool ownForeignMemory = false, bool deleteMemoryWhenDropped = true) = 0;
  virtual IImage* createImage(ITexture* texture, const core::vector2d<s32>& pos,
                              const core::dimension2d<u32>& size) = 0;
  virtual IImage* createImage(IImage* imageToCopy, const core::vector2d<s32>& pos,
                              const core::dimension2d<u32>& size) = 0;
  virtual IImage* createImage(ECOLOR_FORMAT format, IImage* imageToCopy) = 0;
  virtual IImage* createImage(ECOLOR_FORMAT format, const core::dimension2d<u32>& size) = 0;
  virtual void OnResize(const core::dimension2d<u32>& size) = 0;
  // The result is signed while getMaterialRenderer takes an unsigned index, so check for a
  // negative answer first: -1 would turn into 4294967295.
  virtual s32 addMaterialRenderer(IMaterialRenderer* renderer, const c8* name = nullptr) = 0;
  virtual IMaterialRenderer* getMaterialRenderer(u32 idx) = 0;
  virtual u32 getMaterialRendererCount() const = 0;
  virtual const c8* getMaterialRendererName(u32 idx) const = 0;
  virtual void setMaterialRendererName(s32 idx, const c8* name) = 0;
  // The caller owns the attributes answered here and drops them after use; the method below goes
  // the other way and writes into a material the caller provides.
  virtual io::IAttributes* createAttributesFromMaterial(const SMaterial& material) = 0;
  virtual void fillMaterialStructureFromAttributes(SMaterial& outMaterial, io::IAttributes* attributes) = 0;
  virtual const SExposedVideoData& getExposedVideoData() = 0;
  virtual E_DRIVER_TYPE getDriverType() const = 0;
  virtual IGPUProgrammingServices* getGPUProgrammingServices() = 0;
  virtual scene::IMeshManipulator* getMeshManipulator() = 0;
  virtual void clearZBuffer() = 0;
  virtual IImage* createScreenShot(ECOLOR_FORMAT format = static_cast<ECOLOR_FORMAT>(17),
                                   E_RENDER_TARGET target = ERT_FRAME_BUFFER) = 0;
  virtual ITexture* findTexture(const io::path& filename) = 0;
  // enable defaults to false, so setting a plane does not by itself ask for clipping; pass true or
  // call enableClipPlane with the same index.
  virtual bool setClipPlane(u32 index, const core::plane3df& plane, bool enable = false) = 0;
  virtual void enableClipPlane(u32 index, bool enable) = 0;
  virtual void setMinHardwareBufferVertexCount(u32 count) = 0;
  // Answers a reference that can be written to, so changes reach the driver's own object without a
  // setter. getMaterial2D works alike, and enableMaterial2D switches the use of that material on
  // or off.
  virtual SOverrideMaterial& getOverrideMaterial() = 0;
  virtual SMaterial& getMaterial2D() = 0;
  virtual void enableMaterial2D(bool enable = true) = 0;
  virtual core::stringc getVendorInfo() = 0;
  virtual core::stringc getRendererInfo() = 0;
  virtual void setAmbientLight(const SColorf& color) = 0;
  virtual void setAllowZWriteOnTransparent(bool flag) = 0;
  virtual core::dimension2du getMaxTextureSize() const = 0;
  // The scene node being drawn: the driver keeps the object the node carries
  // for the application (its UserObject), which shader callbacks read.
  virtual void setCurrentRenderNode(scene::ISceneNode* node) { (void)node; }
  // The pointer is the application's object and not the scene node, so it must be cast back to the
  // type the application stored. It is null on drivers that keep the default.
  virtual void* getCurrentRenderNode() const { return nullptr; }
  // Lets go of what the last material and the current render node name (its
  // textures, the node's object), as setting DefaultMaterial() and no render
  // node does, but another texture unit may stay active.
  virtual void releaseBoundState() = 0;
  // Lost-context recovery (nothing on drivers without a context).
  virtual void resetMaterialRenderers() {}
  virtual void releaseAllHardwareBuffers() {}
  virtual void reloadTextures() {}
};

}  // namespace video
}  // namespace vela

#endif
