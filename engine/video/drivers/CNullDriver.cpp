/*
 * Base video driver that keeps all the bookkeeping of a renderer while drawing nothing: geometry
 * calls just add to PrimitivesDrawn, and the other drawing hooks are empty, for derived drivers to
 * fill in. A texture request goes from the cache to the file system, then through the image
 * loaders to createDeviceDependentTexture, and the result is added to the cache, which keeps it
 * alive. A frame runs from beginScene, which clears the primitive count, through the draw calls to
 * endScene, which feeds the count to FPSCounter and ages the hardware buffer links. Objects are
 * reference counted: whatever the driver creates or grabs it drops in its destructor. Material
 * renderers are found by index, and that index is the material type, so the order of registration
 * matters.
 */
#include "engine/video/drivers/CNullDriver.h"

#include <cmath>
#include <vector>

#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/os.h"
#include "engine/scene/meshes/CMeshManipulator.h"
#include "engine/video/images/CImage.h"

#include "engine/io/CAttributes.h"

namespace vela {
namespace video {

namespace {

// Counted in passes of updateAllHardwareBuffers, one per endScene, not in milliseconds. A link
// goes once LastUsed is above this value, so at 60 frames per second an idle buffer lasts roughly
// 333 seconds.
const u32 HW_BUFFER_MAX_AGE = 20000;

// Reads a whole file into a zero-terminated buffer; empty for no file.
std::vector<c8> readWhole(io::IReadFile* file) {
  std::vector<c8> text;
  // The empty vector stands for "no source": the shader methods below turn it into a null pointer.
  // An existing file of zero length gives one zero byte instead, and so an empty string.
  if (!file) return text;
  const s64 size = file->getSize();
  // The upper bound keeps the size within the s32 that read() takes below.
  if (size < 0 || size > 0x7FFFFFFF) return text;
  // The caller may have read from the file already, so start again from the beginning.
  file->seek(0);
  text.resize(static_cast<size_t>(size) + 1, 0);
  const s32 got = file->read(text.data(), static_cast<s32>(size));
  // Terminates right after the bytes really read: with size 10 and got 6, text[6] becomes 0. A
  // failed read leaves an empty string, but the vector itself is not empty.
  text[got > 0 ? static_cast<size_t>(got) : 0] = 0;
  return text;
}

}  // namespace

// A null file system is accepted, and the methods that open files check for it. The driver takes
// its own reference to a given one, so the caller keeps and still has to drop its own.
CNullDriver::CNullDriver(io::IFileSystem* io, const core::dimension2d<u32>& screenSize)
    : FileSystem(io), MeshManipulator(nullptr), ViewPort(0, 0, 0, 0), ScreenSize(screenSize), PrimitivesDrawn(0),
      MinVertexCountForVBO(500), TextureCreationFlags(0), FogStart(50.0f), FogEnd(100.0f), FogDensity(0.01f),
      FogColor(0, 255, 255, 255), OverrideMaterial2DEnabled(false), FogType(EFT_FOG_LINEAR), PixelFog(false),
      RangeFog(false), AllowZWriteOnTransparent(false) {
  VELA_SET_DEBUG_NAME("CNullDriver");
  // Stores permissions, not abilities: queryFeature of this class answers false whatever is set
  // here.
  for (u32 i = 0; i < EVDF_COUNT; ++i) FeatureEnabled[i] = true;
  setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
  setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, true);
  // Covers the whole screen at first, which is the state OnResize looks for when it decides
  // whether the viewport follows the window.
  ViewPort = core::rect<s32>(core::position2di(0, 0), core::dimension2di(screenSize));
  if (FileSystem) FileSystem->grab();
  MeshManipulator = new scene::CMeshManipulator();

  // createImageFromFile tries the loaders in the order of this list. Those added later by
  // addExternalImageLoader come after the built-in ones.
  SurfaceLoader.push_back(createImageLoaderBMP());
  SurfaceLoader.push_back(createImageLoaderJPG());
  SurfaceLoader.push_back(createImageLoaderPNG());
  SurfaceLoader.push_back(createImageLoaderPPM());
  SurfaceWriter.push_back(createImageWriterBMP());
  SurfaceWriter.push_back(createImageWriterJPG());
  SurfaceWriter.push_back(createImageWriterPNG());
  SurfaceWriter.push_back(createImageWriterPPM());

  // Defaults for 2D drawing: no lighting and no depth writes, with filtering off and repeating
  // coordinates on each texture layer.
  InitMaterial2D.Lighting = false;
  InitMaterial2D.ZWriteEnable = false;
  InitMaterial2D.ZBuffer = ECFN_NEVER;
  InitMaterial2D.AntiAliasing = 0;
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) {
    InitMaterial2D.TextureLayer[i].BilinearFilter = false;
    InitMaterial2D.TextureLayer[i].TextureWrapU = ETC_REPEAT;
    InitMaterial2D.TextureLayer[i].TextureWrapV = ETC_REPEAT;
  }
  // The editable copy starts out equal to the defaults. getMaterial2D hands out this copy, so
  // changes made by callers leave InitMaterial2D as it is.
  OverrideMaterial2D = InitMaterial2D;
}

// Calls made from here reach this class's own versions even when the object was a derived driver,
// whose part is already destroyed. A derived driver therefore has to release its API objects in
// its own destructor. Each drop below pairs with a creation or grab in the constructor or one of
// the add methods.
CNullDriver::~CNullDriver() {
  if (FileSystem) FileSystem->drop();
  if (MeshManipulator) MeshManipulator->drop();
  removeAllTextures();
  for (u32 i = 0; i < SurfaceLoader.size(); ++i)
    if (SurfaceLoader[i]) SurfaceLoader[i]->drop();
  for (u32 i = 0; i < SurfaceWriter.size(); ++i)
    if (SurfaceWriter[i]) SurfaceWriter[i]->drop();
  for (u32 i = 0; i < MaterialRenderers.size(); ++i)
    if (MaterialRenderers[i].Renderer) MaterialRenderers[i].Renderer->drop();
  MaterialRenderers.clear();
  // The links only: a derived driver has released its own buffers already.
  while (HWBufferMap.getRoot()) CNullDriver::deleteHardwareBuffer(HWBufferMap.getRoot()->getValue());
}

// Starts the count for the frame. Primitives drawn after the last endScene but before this call
// are lost from the statistics.
bool CNullDriver::beginScene(bool, bool, SColor, const SExposedVideoData&, core::rect<s32>*) {
  PrimitivesDrawn = 0;
  return true;
}

// Must follow the frame's draw calls, since it hands their sum to the counter. It also moves every
// remaining buffer link towards its age limit, so skipping it stops both the statistics and the
// clean-up.
bool CNullDriver::endScene() {
  FPSCounter.registerFrame(os::Timer::getRealTime(), PrimitivesDrawn);
  updateAllHardwareBuffers();
  return true;
}

bool CNullDriver::queryFeature(E_VIDEO_DRIVER_FEATURE) const { return false; }

// The flag means "disable", so true stores false. The unsigned cast turns a negative value into a
// large one, and the single comparison then rejects it along with those past the end.
void CNullDriver::disableFeature(E_VIDEO_DRIVER_FEATURE feature, bool flag) {
  if (static_cast<u32>(feature) < EVDF_COUNT) FeatureEnabled[feature] = !flag;
}

void CNullDriver::setTransform(E_TRANSFORMATION_STATE, const core::CMatrix4&) {}

// The same matrix is returned for every state, and setTransform above leaves it unchanged.
const core::CMatrix4& CNullDriver::getTransform(E_TRANSFORMATION_STATE) const { return TransformationMatrix; }

u32 CNullDriver::getImageLoaderCount() const { return SurfaceLoader.size(); }
IImageLoader* CNullDriver::getImageLoader(u32 n) { return n < SurfaceLoader.size() ? SurfaceLoader[n] : nullptr; }
u32 CNullDriver::getImageWriterCount() const { return SurfaceWriter.size(); }
IImageWriter* CNullDriver::getImageWriter(u32 n) { return n < SurfaceWriter.size() ? SurfaceWriter[n] : nullptr; }

void CNullDriver::setMaterial(const SMaterial&) {}

// Goes through the two setters, so that a driver which remembers its material or render node
// replaces them with neutral values.
void CNullDriver::releaseBoundState() {
  setMaterial(DefaultMaterial());
  setCurrentRenderNode(nullptr);
}

ITexture* CNullDriver::getTextureByIndex(u32 i) { return Textures.at(i); }

u32 CNullDriver::getTextureCount() const { return Textures.size(); }

void CNullDriver::renameTexture(ITexture* texture, const io::path& newName) { Textures.rename(texture, newName); }

void CNullDriver::addTexture(ITexture* texture) { Textures.add(texture); }

// Every matching entry loses the driver's reference and leaves the list at once,
// so the list never names a texture it does not hold.
void CNullDriver::removeTexture(ITexture* texture) { Textures.remove(texture); }

// The material is reset before the list is cleared. A driver that remembers its last material
// would otherwise still point at textures that may be destroyed by the next step.
void CNullDriver::removeAllTextures() {
  setMaterial(SMaterial());
  Textures.clear();
}

ITexture* CNullDriver::findTexture(const io::path& filename) { return Textures.findName(filename); }

// The lower-cased absolute name serves only as the cache key; the file is
// opened by the name as given (names are case-sensitive here).
ITexture* CNullDriver::getTexture(const io::path& filename) {
  // First of three lookups. Without a file system the given name stands in for the absolute path,
  // lower-cased in the same way.
  io::path absolute = FileSystem ? FileSystem->getAbsolutePath(filename) : filename;
  absolute.make_lower();
  ITexture* texture = findTexture(absolute);
  if (texture) return texture;
  // Finds textures stored under the name as given, such as those added from an image with a name
  // that is no path at all.
  texture = findTexture(filename);
  if (texture) return texture;

  io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(filename) : nullptr;
  if (!file) {
    os::Printer::log("Could not open file of texture", filename, ELL_WARNING);
    return nullptr;
  }
  // The opened file may report a different name from the one asked for, and loaded textures can be
  // stored under that name. Looking again here avoids loading a second copy.
  texture = findTexture(file->getFileName());
  if (texture) {
    file->drop();
    return texture;
  }
  texture = loadTextureFromFile(file);
  file->drop();
  if (texture) {
    // The order matters: the cache takes its reference before the creation reference is dropped.
    // The returned pointer is then kept alive by the cache, so a caller that needs it beyond
    // removal from there has to grab it.
    addTexture(texture);
    texture->drop();
  } else {
    os::Printer::log("Could not load texture", filename, ELL_ERROR);
  }
  return texture;
}

// Looks up just the name the file reports, without the absolute path step of the other overload.
// The file stays the caller's and is not dropped here; a null file is logged and gives null.
ITexture* CNullDriver::getTexture(io::IReadFile* file) {
  ITexture* texture = nullptr;
  if (file) {
    texture = findTexture(file->getFileName());
    if (texture) return texture;
    texture = loadTextureFromFile(file);
    if (texture) {
      addTexture(texture);
      texture->drop();
    }
  }
  if (!texture) {
    if (file)
      os::Printer::log("Could not load texture", file->getFileName(), ELL_WARNING);
    else
      os::Printer::log("Could not load texture", ELL_WARNING);
  }
  return texture;
}

// A non-empty hashName becomes the texture's name, otherwise the file's own name is used. The
// caller receives a new reference and must drop it after adding the texture to the cache.
ITexture* CNullDriver::loadTextureFromFile(io::IReadFile* file, const io::path& hashName) {
  IImage* image = createImageFromFile(file);
  if (!image) return nullptr;
  ITexture* texture = createDeviceDependentTexture(image, hashName.size() ? hashName : file->getFileName());
  os::Printer::log("Loaded texture", file->getFileName());
  // The image ends here unless someone else grabbed it, so a driver's createDeviceDependentTexture
  // must copy or grab whatever it needs from it.
  image->drop();
  return texture;
}

ITexture* CNullDriver::addTexture(const io::path& name, IImage* image, void* mipmapData) {
  // The name is the key by which findTexture finds the entry again, so a nameless texture is
  // refused. An existing texture of the same name is not looked for. The image remains the
  // caller's.
  if (name.empty() || !image) return nullptr;
  ITexture* t = createDeviceDependentTexture(image, name, mipmapData);
  if (t) {
    addTexture(t);
    t->drop();
  }
  return t;
}

ITexture* CNullDriver::addTexture(const core::dimension2d<u32>& size, const io::path& name, ECOLOR_FORMAT format) {
  if (name.empty()) return nullptr;
  // A temporary image whose purpose is to carry size and format to createDeviceDependentTexture,
  // so both named overloads share one creation path.
  IImage* image = new CImage(format, size);
  ITexture* t = createDeviceDependentTexture(image, name);
  image->drop();
  if (t) {
    addTexture(t);
    t->drop();
  }
  return t;
}

// The hook a real driver replaces to upload the image. Here the placeholder keeps the name and
// ignores the pixels, which is enough for the cache to work. The new object's single reference
// belongs to the caller.
ITexture* CNullDriver::createDeviceDependentTexture(IImage*, const io::path& name, void*) {
  return new SDummyTexture(name);
}

ITexture* CNullDriver::addRenderTargetTexture(const core::dimension2d<u32>&, const io::path&, const ECOLOR_FORMAT) {
  return nullptr;
}

// Differs from addRenderTargetTexture in ownership: the extra grab gives the caller a reference of
// its own, which it must drop. In this class the result is null, because addRenderTargetTexture
// makes none.
ITexture* CNullDriver::createRenderTargetTexture(const core::dimension2d<u32>& size, const c8* name) {
  os::Printer::log("createRenderTargetTexture is deprecated, use addRenderTargetTexture instead");
  ITexture* tex = addRenderTargetTexture(size, io::path(name ? name : ""), static_cast<ECOLOR_FORMAT>(17));
  if (tex) tex->grab();
  return tex;
}

// Colour keys, normal maps and texel copies need locked texels; the null
// driver's placeholders have none.
// The colour key, normal map and texture image utilities are in CNullDriverTextureUtils.cpp.

bool CNullDriver::setRenderTarget(const core::array<IRenderTarget>&, bool, bool, SColor) { return false; }

bool CNullDriver::setRenderTarget(E_RENDER_TARGET target, bool clearTarget, bool clearZBuffer, SColor color) {
  // The cast selects the overload that takes a texture; a null texture there stands for the frame
  // buffer. Other targets are refused without reaching a driver's override.
  if (target == ERT_FRAME_BUFFER) return setRenderTarget(static_cast<ITexture*>(nullptr), clearTarget, clearZBuffer, color);
  return false;
}

bool CNullDriver::setRenderTarget(ITexture*, bool, bool, SColor) { return false; }

void CNullDriver::setViewPortClipped(const core::rect<s32>&, bool) {}
void CNullDriver::setViewPort(const core::rect<s32>&) {}
const core::rect<s32>& CNullDriver::getViewPort() const { return ViewPort; }

// Counts primitives and checks the index range. A 16-bit index reaches 0 to 65535, so 65536
// vertices still pass and 65537 give the warning. It is a warning alone: the primitives are
// counted either way.
void CNullDriver::drawVertexPrimitiveList(const void*, u32 vertexCount, const void*, u32 primitiveCount,
                                          E_VERTEX_TYPE, E_PRIMITIVE_TYPE, E_INDEX_TYPE iType) {
  if ((iType == EIT_16BIT) && (vertexCount > 65536))
    os::Printer::log("Too many vertices for 16bit index type, render artifacts may occur.");
  PrimitivesDrawn += primitiveCount;
}

// Adds to the same counter as the 3D version, so the frame's figure is the sum of 2D and 3D
// primitives.
void CNullDriver::draw2DVertexPrimitiveList(const void*, u32 vertexCount, const void*, u32 primitiveCount,
                                            E_VERTEX_TYPE, E_PRIMITIVE_TYPE, E_INDEX_TYPE iType) {
  if ((iType == EIT_16BIT) && (vertexCount > 65536))
    os::Printer::log("Too many vertices for 16bit index type, render artifacts may occur.");
  PrimitivesDrawn += primitiveCount;
}

void CNullDriver::draw3DLine(const core::vector3df&, const core::vector3df&, SColor) {}

void CNullDriver::draw3DLineWithTexCoords(const core::vector3df&, const core::vector3df&, const core::vector2df&,
                                          const core::vector2df&, SColor) {
  os::Printer::log("draw3DLineWithTexCoords not implemented yet in this driver, sorry.");
}

// The normal is (B - A) x (C - A), so the order of the points decides which way it faces. For A
// (0,0,0), B (0,1,0), C (1,0,0) it is (0,0,-1); swapping B and C turns it round.
void CNullDriver::draw3DTriangle(const core::triangle3df& triangle, SColor color) {
  core::vector3df normal = (triangle.pointB - triangle.pointA).crossProduct(triangle.pointC - triangle.pointA);
  normal.normalize();
  S3DVertex vertices[3];
  vertices[0] = S3DVertex(triangle.pointA, normal, color, core::vector2df(0.0f, 0.0f));
  vertices[1] = S3DVertex(triangle.pointB, normal, color, core::vector2df(0.5f, 1.0f));
  vertices[2] = S3DVertex(triangle.pointC, normal, color, core::vector2df(1.0f, 0.0f));
  const u16 indexList[] = {0, 1, 2};
  // Vertices and indices live on this stack frame, so an override has to finish with them or copy
  // them before it returns.
  drawVertexPrimitiveList(vertices, 3, indexList, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
}

// Draws the outline as 12 separate lines through drawVertexPrimitiveList, so a box adds 12 to the
// frame's primitive count. Just position and colour are set on the vertices; the rest keeps the
// defaults of S3DVertex.
void CNullDriver::draw3DBox(const core::aabbox3df& box, SColor color) {
  core::vector3df edges[8];
  box.getEdges(edges);
  S3DVertex v[8];
  for (u32 i = 0; i < 8; ++i) {
    v[i].Pos = edges[i];
    v[i].Color = color;
  }
  // Twelve index pairs: four lines around one face, four around the opposite face, four joining
  // the two. The two numbers of each pair differ in one binary digit, as 5 and 1 do, so the table
  // depends on the corner numbering of getEdges.
  const u16 box_indices[24] = {5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6, 6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4};
  drawVertexPrimitiveList(v, 8, box_indices, 12, EVT_STANDARD, EPT_LINES, EIT_16BIT);
}

// Fallback without scaling: just the upper left corner of destRect is used, and the image keeps
// the size of sourceRect. Of the corner colours the first one tints everything, and no colours
// means opaque white. A driver that can stretch or blend has to override this.
void CNullDriver::draw2DImage(const ITexture* texture, const core::rect<s32>& destRect,
                              const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                              const SColor* const colors, bool useAlphaChannelOfTexture) {
  draw2DImage(texture, destRect.UpperLeftCorner, sourceRect, clipRect, colors ? colors[0] : SColor(0xffffffff),
              useAlphaChannelOfTexture);
}

void CNullDriver::draw2DImage(const ITexture*, const core::position2di&, const core::rect<s32>&,
                              const core::rect<s32>*, SColor, bool) {}

void CNullDriver::draw2DImage(const ITexture* texture, const core::position2di& destPos) {
  // Needed before the call below, which asks the texture for its size.
  if (!texture) return;
  draw2DImage(texture, destPos,
              core::rect<s32>(core::position2di(0, 0), core::dimension2di(texture->getImageSize())));
}

void CNullDriver::draw2DImageBatch(const ITexture* texture, const core::array<core::position2di>& positions,
                                   const core::array<core::rect<s32> >& sourceRects, const core::rect<s32>* clipRect,
                                   SColor color, bool useAlphaChannelOfTexture) {
  // Positions and source rectangles are paired by index, and the surplus of the longer array is
  // ignored: 5 positions with 3 rectangles draw 3 images.
  const u32 drawCount = core::min_(positions.size(), sourceRects.size());
  for (u32 i = 0; i < drawCount; ++i)
    draw2DImage(texture, positions[i], sourceRects[i], clipRect, color, useAlphaChannelOfTexture);
}

// Lays images out in a row, as for a line of text: each index picks a source rectangle, and the
// pen moves right by its width plus kerningWidth. Starting at X 10 with widths 8 and 6 and kerning
// 1, the images land at 10 and 19, and the pen ends at 26.
void CNullDriver::draw2DImageBatch(const ITexture* texture, const core::position2di& pos,
                                   const core::array<core::rect<s32> >& sourceRects, const core::array<s32>& indices,
                                   s32 kerningWidth, const core::rect<s32>* clipRect, SColor color,
                                   bool useAlphaChannelOfTexture) {
  core::position2di target(pos);
  for (u32 i = 0; i < indices.size(); ++i) {
    const s32 idx = indices[i];
    // The sign is tested before the cast to unsigned. A bad index is skipped without moving the
    // pen, so it leaves no gap in the row.
    if (idx < 0 || static_cast<u32>(idx) >= sourceRects.size()) continue;
    draw2DImage(texture, target, sourceRects[static_cast<u32>(idx)], clipRect, color, useAlphaChannelOfTexture);
    target.X += sourceRects[static_cast<u32>(idx)].getWidth() + kerningWidth;
  }
}

void CNullDriver::draw2DRectangle(const core::rect<s32>&, SColor, SColor, SColor, SColor, const core::rect<s32>*) {}

// Passes one colour for all four corners, so a driver that overrides the gradient version gets
// plain rectangles and clipping from it too.
void CNullDriver::draw2DRectangle(SColor color, const core::rect<s32>& pos, const core::rect<s32>* clip) {
  draw2DRectangle(pos, color, color, color, color, clip);
}

// Goes round the rectangle as a closed path of top, right, bottom and left, each line starting
// where the previous one ended.
void CNullDriver::draw2DRectangleOutline(const core::recti& pos, SColor color) {
  draw2DLine(pos.UpperLeftCorner, core::position2di(pos.LowerRightCorner.X, pos.UpperLeftCorner.Y), color);
  draw2DLine(core::position2di(pos.LowerRightCorner.X, pos.UpperLeftCorner.Y), pos.LowerRightCorner, color);
  draw2DLine(pos.LowerRightCorner, core::position2di(pos.UpperLeftCorner.X, pos.LowerRightCorner.Y), color);
  draw2DLine(core::position2di(pos.UpperLeftCorner.X, pos.LowerRightCorner.Y), pos.UpperLeftCorner, color);
}

void CNullDriver::draw2DLine(const core::position2di&, const core::position2di&, SColor) {}
void CNullDriver::drawPixel(u32, u32, const SColor&) {}

// Places count points evenly on a circle and joins neighbours. With count 4 and radius 10 the
// offsets are (0,10), (10,0), (0,-10) and (-10,0). Fewer than two points give no line and draw
// nothing; two points draw the same segment forth and back.
void CNullDriver::draw2DPolygon(core::position2di center, f32 radius, SColor color, s32 count) {
  if (count < 2) return;
  core::position2di first;
  core::position2di a, b;
  for (s32 j = 0; j < count; ++j) {
    // Keeps the previous point in b before a moves on. The first round has no previous point, so
    // it just records the start.
    b = a;
    const f32 p = j / static_cast<f32>(count) * (core::PI * 2);
    // The casts cut off the fraction towards zero, so points can lie up to a pixel inside the true
    // circle on each axis.
    a = center + core::position2di(static_cast<s32>(std::sin(p) * radius), static_cast<s32>(std::cos(p) * radius));
    if (j == 0)
      first = a;
    else
      draw2DLine(a, b, color);
  }
  // Closes the shape. The loop draws count - 1 lines, and this one from the last point to the
  // first makes it count.
  draw2DLine(a, first, color);
}

void CNullDriver::drawStencilShadowVolume(const core::vector3df*, u32, bool) {}
void CNullDriver::drawStencilShadow(bool, SColor, SColor, SColor, SColor) {}

// Uses the hardware buffer when getBufferLink supplies one and otherwise sends the data from
// memory. The fallback treats the indices as a triangle list, and the division drops an incomplete
// triangle: 10 indices count as 3.
void CNullDriver::drawMeshBuffer(const scene::IMeshBuffer* mb) {
  if (!mb) return;
  SHWBufferLink* hw = getBufferLink(mb);
  if (hw)
    drawHardwareBuffer(hw);
  else
    drawVertexPrimitiveList(mb->getVertices(), mb->getVertexCount(), mb->getIndices(), mb->getIndexCount() / 3,
                            mb->getVertexType(), EPT_TRIANGLES, mb->getIndexType());
}

// Just stores the values for getFog to return; a driver that renders fog has to override this and
// apply them.
void CNullDriver::setFog(SColor color, E_FOG_TYPE fogType, f32 start, f32 end, f32 density, bool pixelFog,
                         bool rangeFog) {
  FogColor = color;
  FogType = fogType;
  FogStart = start;
  FogEnd = end;
  FogDensity = density;
  PixelFog = pixelFog;
  RangeFog = rangeFog;
}

void CNullDriver::getFog(SColor& color, E_FOG_TYPE& fogType, f32& start, f32& end, f32& density, bool& pixelFog,
                         bool& rangeFog) {
  color = FogColor;
  fogType = FogType;
  start = FogStart;
  end = FogEnd;
  density = FogDensity;
  pixelFog = PixelFog;
  rangeFog = RangeFog;
}

ECOLOR_FORMAT CNullDriver::getColorFormat() const { return ECF_R5G6B5; }
const core::dimension2d<u32>& CNullDriver::getScreenSize() const { return ScreenSize; }
// The same as the screen size, as this class has no render target that could differ from it.
const core::dimension2d<u32>& CNullDriver::getCurrentRenderTargetSize() const { return ScreenSize; }
s32 CNullDriver::getFPS() const { return FPSCounter.getFPS(); }

// 0 gives the primitives of the last finished frame, 1 the average, any other value the running
// total. The average is per second, not per frame: 90 frames of 100 primitives within 1500 ms give
// 6000. The frame in progress is not included until endScene.
u32 CNullDriver::getPrimitiveCountDrawn(u32 param) const {
  return (0 == param) ? FPSCounter.getPrimitive()
                      : (1 == param) ? FPSCounter.getPrimitiveAverage() : FPSCounter.getPrimitiveTotal();
}

void CNullDriver::deleteAllDynamicLights() { Lights.set_used(0); }

// The returned index is the light's position in the list, and it stays valid until
// deleteAllDynamicLights empties the list.
s32 CNullDriver::addDynamicLight(const SLight& light) {
  Lights.push_back(light);
  return static_cast<s32>(Lights.size() - 1);
}

u32 CNullDriver::getMaximalDynamicLightAmount() const { return 0; }
u32 CNullDriver::getDynamicLightCount() const { return Lights.size(); }

// Past the count: a default light rather than a reference through null.
const SLight& CNullDriver::getDynamicLight(u32 idx) const {
  // Static, so that the returned reference still refers to a living object after the call.
  static const SLight none;
  return idx < Lights.size() ? Lights[idx] : none;
}

void CNullDriver::turnLightOn(s32, bool) {}

const wchar_t* CNullDriver::getName() const { return L"Pelquard NullDevice"; }

// The driver takes its own reference, which its destructor drops, so the caller should drop its
// own when done with the loader. Adding the same loader twice stores and references it twice.
void CNullDriver::addExternalImageLoader(IImageLoader* loader) {
  if (!loader) return;
  loader->grab();
  SurfaceLoader.push_back(loader);
}

// Ownership works as for loaders. A new writer is tried after the built-in ones, so it handles an
// extension they share only if they fail to write the image.
void CNullDriver::addExternalImageWriter(IImageWriter* writer) {
  if (!writer) return;
  writer->grab();
  SurfaceWriter.push_back(writer);
}

u32 CNullDriver::getMaximalPrimitiveCount() const { return 0xFFFFFFFFu; }

// The two bit depth flags and the two optimisation flags exclude one another: enabling one first
// clears all four. The nested calls pass false and so skip this block, which ends the recursion
// after one level. Enabling ETCF_ALWAYS_16_BIT on a new driver removes ETCF_ALWAYS_32_BIT and
// leaves the mip map flag set. Disabling a flag puts no other in its place.
void CNullDriver::setTextureCreationFlag(E_TEXTURE_CREATION_FLAG flag, bool enabled) {
  if (enabled && ((flag == ETCF_ALWAYS_16_BIT) || (flag == ETCF_ALWAYS_32_BIT) ||
                  (flag == ETCF_OPTIMIZED_FOR_QUALITY) || (flag == ETCF_OPTIMIZED_FOR_SPEED))) {
    setTextureCreationFlag(ETCF_ALWAYS_16_BIT, false);
    setTextureCreationFlag(ETCF_ALWAYS_32_BIT, false);
    setTextureCreationFlag(ETCF_OPTIMIZED_FOR_QUALITY, false);
    setTextureCreationFlag(ETCF_OPTIMIZED_FOR_SPEED, false);
  }
  // The bit is removed first and added back only when enabled, so setting the same value twice
  // changes nothing.
  TextureCreationFlags = (TextureCreationFlags & ~static_cast<u32>(flag)) | ((enabled ? 1u : 0u) * static_cast<u32>(flag));
}

bool CNullDriver::getTextureCreationFlag(E_TEXTURE_CREATION_FLAG flag) const {
  return (TextureCreationFlags & static_cast<u32>(flag)) != 0;
}

IImage* CNullDriver::createImageFromFile(const io::path& filename) {
  if (filename.empty()) return nullptr;
  io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(filename) : nullptr;
  if (!file) {
    os::Printer::log("Could not open file of image", filename, ELL_WARNING);
    return nullptr;
  }
  IImage* image = createImageFromFile(file);
  // The file was opened here and is released whether or not decoding worked. The image, if there
  // is one, belongs to the caller.
  file->drop();
  return image;
}

// Finds a loader in two passes, by file extension and then by content. PNG data in a file named
// .jpg fails with the JPG loader in the first pass, and the PNG loader can still recognise it in
// the second. A loader that fails does not end the search.
IImage* CNullDriver::createImageFromFile(io::IReadFile* file) {
  if (!file) return nullptr;
  for (u32 i = 0; i < SurfaceLoader.size(); ++i) {
    if (SurfaceLoader[i]->canLoadFileExtension(file->getFileName())) {
      // An earlier loader may have read part of the file before giving up, so each attempt starts
      // from the beginning.
      file->seek(0);
      IImage* image = SurfaceLoader[i]->loadImage(file);
      if (image) return image;
    }
  }
  for (u32 i = 0; i < SurfaceLoader.size(); ++i) {
    file->seek(0);
    if (SurfaceLoader[i]->canLoadFileContent(file)) {
      // The content check may have moved the position by reading, so rewind again before the real
      // load.
      file->seek(0);
      IImage* image = SurfaceLoader[i]->loadImage(file);
      if (image) return image;
    }
  }
  return nullptr;
}

bool CNullDriver::writeImageToFile(IImage* image, const io::path& filename, u32 param) {
  io::IWriteFile* file = FileSystem ? FileSystem->createWriteFile(filename) : nullptr;
  if (!file) return false;
  const bool result = writeImageToFile(image, file, param);
  file->drop();
  return result;
}

// Writers are chosen by extension alone, as there is no content to go by. The first one that
// reports success ends the search, and false means that none matched or none succeeded. The file
// stays open and belongs to the caller.
bool CNullDriver::writeImageToFile(IImage* image, io::IWriteFile* file, u32 param) {
  if (!file) return false;
  for (u32 i = 0; i < SurfaceWriter.size(); ++i) {
    if (SurfaceWriter[i]->canWriteFileExtension(file->getFileName()) && SurfaceWriter[i]->writeImage(file, image, param))
      return true;
  }
  return false;
}

// Both ownership flags pass unchanged to CImage, so they decide what becomes of data. The caller
// must drop the returned image.
IImage* CNullDriver::createImageFromData(ECOLOR_FORMAT format, const core::dimension2d<u32>& size, void* data,
                                         bool ownForeignMemory, bool deleteMemoryWhenDropped) {
  return new CImage(format, size, data, ownForeignMemory, deleteMemoryWhenDropped);
}

IImage* CNullDriver::createImage(ECOLOR_FORMAT format, const core::dimension2d<u32>& size) {
  return new CImage(format, size);
}

IImage* CNullDriver::createImage(ECOLOR_FORMAT format, IImage* imageToCopy) {
  os::Printer::log("Deprecated method, please create an empty image instead and use copyTo().", ELL_WARNING);
  if (!imageToCopy) return nullptr;
  // The new image has the requested format and the old size; any conversion of the pixels is left
  // to copyTo.
  CImage* tmp = new CImage(format, imageToCopy->getDimension());
  imageToCopy->copyTo(tmp);
  return tmp;
}

IImage* CNullDriver::createImage(IImage* imageToCopy, const core::vector2d<s32>& pos,
                                 const core::dimension2d<u32>& size) {
  os::Printer::log("Deprecated method, please create an empty image instead and use copyTo().", ELL_WARNING);
  if (!imageToCopy) return nullptr;
  CImage* tmp = new CImage(imageToCopy->getColorFormat(), size);
  // Copies the area that starts at pos in the source to the top left corner of the new image,
  // which has the source's format.
  imageToCopy->copyTo(tmp, core::vector2d<s32>(0, 0), core::recti(pos, core::dimension2di(size)));
  return tmp;
}

// The viewport follows the window only if it had the full size of the old screen. Going from
// 800x600 to 1024x768, an 800x600 viewport becomes 1024x768, while a 400x600 one for a split
// screen is kept.
void CNullDriver::OnResize(const core::dimension2d<u32>& size) {
  if (ViewPort.getWidth() == static_cast<s32>(ScreenSize.Width) &&
      ViewPort.getHeight() == static_cast<s32>(ScreenSize.Height))
    ViewPort = core::rect<s32>(core::position2di(0, 0), core::dimension2di(size));
  // Must stay after the comparison above, which needs the old size.
  ScreenSize = size;
}

// Returns the position in the list, which serves as the material type, or -1 for null. The list
// takes its own reference, so the caller drops the one from creation. Entries are not reordered
// here, so earlier indices stay valid.
s32 CNullDriver::addMaterialRenderer(IMaterialRenderer* renderer, const c8* name) {
  if (!renderer) return -1;
  SMaterialRenderer r;
  r.Renderer = renderer;
  r.Name = name;
  // The name table ends with a null entry, and the - 1 leaves it out. A nameless renderer takes
  // the built-in name of its slot: the third one added gets entry 2 and returns 2.
  if (name == nullptr && MaterialRenderers.size() < (sizeof(sBuiltInMaterialTypeNames) / sizeof(c8*)) - 1)
    r.Name = sBuiltInMaterialTypeNames[MaterialRenderers.size()];
  MaterialRenderers.push_back(r);
  renderer->grab();
  return static_cast<s32>(MaterialRenderers.size() - 1);
}

IMaterialRenderer* CNullDriver::getMaterialRenderer(u32 idx) {
  return idx < MaterialRenderers.size() ? MaterialRenderers[idx].Renderer : nullptr;
}

u32 CNullDriver::getMaterialRendererCount() const { return MaterialRenderers.size(); }

// The pointer refers to the text held in the list, so it should not be kept across a rename or the
// adding of another renderer.
const c8* CNullDriver::getMaterialRendererName(u32 idx) const {
  return idx < MaterialRenderers.size() ? MaterialRenderers[idx].Name.c_str() : nullptr;
}

void CNullDriver::setMaterialRendererName(s32 idx, const c8* name) {
  // Refuses the slots of the built-in names, negative indices and indices past the end. Built-in
  // names have to stay fixed because createAttributesFromMaterial writes them and
  // fillMaterialStructureFromAttributes finds the type by comparing with them.
  if (idx < static_cast<s32>(sizeof(sBuiltInMaterialTypeNames) / sizeof(c8*)) - 1 ||
      idx >= static_cast<s32>(MaterialRenderers.size()))
    return;
  MaterialRenderers[static_cast<u32>(idx)].Name = name;
}

namespace {
// Builds names that count from one: numbered("Texture", 1) is "Texture1". The result is a
// temporary at its call sites, so its c_str() is valid just within the call it is passed to.
core::stringc numbered(const c8* name, u32 n) {
  core::stringc s = name;
  s += core::stringc(n);
  return s;
}
}  // namespace

// Writes a material under the names that fillMaterialStructureFromAttributes reads, so a change
// here needs the same change there. Layer attributes are numbered from 1 while the array counts
// from 0. The caller owns the returned object and must drop it.
io::IAttributes* CNullDriver::createAttributesFromMaterial(const SMaterial& material) {
  io::CAttributes* attr = new io::CAttributes(this);
  attr->addEnum("Type", material.MaterialType, sBuiltInMaterialTypeNames);
  attr->addColor("Ambient", material.AmbientColor);
  attr->addColor("Diffuse", material.DiffuseColor);
  attr->addColor("Emissive", material.EmissiveColor);
  attr->addColor("Specular", material.SpecularColor);
  attr->addFloat("Shininess", material.Shininess);
  attr->addFloat("Param1", material.MaterialTypeParam);
  attr->addFloat("Param2", material.MaterialTypeParam2);
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i)
    attr->addTexture(numbered("Texture", i + 1).c_str(), material.getTexture(i));
  attr->addBool("Wireframe", material.Wireframe);
  attr->addBool("GouraudShading", material.GouraudShading);
  attr->addBool("Lighting", material.Lighting);
  attr->addBool("ZWriteEnable", material.ZWriteEnable);
  attr->addInt("ZBuffer", material.ZBuffer);
  attr->addBool("BackfaceCulling", material.BackfaceCulling);
  attr->addBool("FrontfaceCulling", material.FrontfaceCulling);
  attr->addBool("FogEnable", material.FogEnable);
  attr->addBool("NormalizeNormals", material.NormalizeNormals);
  attr->addInt("AntiAliasing", material.AntiAliasing);
  attr->addInt("ColorMask", material.ColorMask);
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) {
    const SMaterialLayer& l = material.TextureLayer[i];
    attr->addBool(numbered("BilinearFilter", i + 1).c_str(), l.BilinearFilter);
    attr->addBool(numbered("TrilinearFilter", i + 1).c_str(), l.TrilinearFilter);
    attr->addInt(numbered("AnisotropicFilter", i + 1).c_str(), l.AnisotropicFilter);
    attr->addEnum(numbered("TextureWrapU", i + 1).c_str(), l.TextureWrapU, aTextureClampNames);
    attr->addEnum(numbered("TextureWrapV", i + 1).c_str(), l.TextureWrapV, aTextureClampNames);
    attr->addInt(numbered("LODBias", i + 1).c_str(), l.LODBias);
  }
  return attr;
}

void CNullDriver::fillMaterialStructureFromAttributes(SMaterial& outMaterial, io::IAttributes* attr) {
  if (!attr) return;
  // Stays in force when no renderer has the stored name, so an unknown type falls back to solid.
  outMaterial.MaterialType = EMT_SOLID;
  const core::stringc name = attr->getAttributeAsString("Type");
  for (u32 i = 0; i < MaterialRenderers.size(); ++i) {
    if (name == MaterialRenderers[i].Name) {
      // The renderer's position is the material type, so the names of added renderers work here as
      // well as the built-in ones. The first match wins when two share a name.
      outMaterial.MaterialType = static_cast<E_MATERIAL_TYPE>(i);
      break;
    }
  }
  outMaterial.AmbientColor = attr->getAttributeAsColor("Ambient");
  outMaterial.DiffuseColor = attr->getAttributeAsColor("Diffuse");
  outMaterial.EmissiveColor = attr->getAttributeAsColor("Emissive");
  outMaterial.SpecularColor = attr->getAttributeAsColor("Specular");
  outMaterial.Shininess = attr->getAttributeAsFloat("Shininess");
  outMaterial.MaterialTypeParam = attr->getAttributeAsFloat("Param1");
  outMaterial.MaterialTypeParam2 = attr->getAttributeAsFloat("Param2");
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i)
    outMaterial.setTexture(i, attr->getAttributeAsTexture(numbered("Texture", i + 1).c_str()));
  outMaterial.Wireframe = attr->getAttributeAsBool("Wireframe");
  outMaterial.GouraudShading = attr->getAttributeAsBool("GouraudShading");
  outMaterial.Lighting = attr->getAttributeAsBool("Lighting");
  outMaterial.ZWriteEnable = attr->getAttributeAsBool("ZWriteEnable");
  outMaterial.ZBuffer = static_cast<u8>(attr->getAttributeAsInt("ZBuffer"));
  outMaterial.BackfaceCulling = attr->getAttributeAsBool("BackfaceCulling");
  outMaterial.FrontfaceCulling = attr->getAttributeAsBool("FrontfaceCulling");
  outMaterial.FogEnable = attr->getAttributeAsBool("FogEnable");
  outMaterial.NormalizeNormals = attr->getAttributeAsBool("NormalizeNormals");
  outMaterial.AntiAliasing = static_cast<u8>(attr->getAttributeAsInt("AntiAliasing"));
  // Without this attribute the material keeps the mask it came with. The & 0xF limits the value to
  // the low four bits, so 0x1F is stored as 0xF.
  if (attr->existsAttribute("ColorMask"))
    outMaterial.ColorMask = static_cast<u8>(attr->getAttributeAsInt("ColorMask") & 0xF);

  // An attribute without a number applies to all layers and takes precedence over the numbered
  // ones. createAttributesFromMaterial writes the numbered form, which the else branch reads. The
  // trilinear and anisotropic filters below follow the same pattern.
  if (attr->existsAttribute("BilinearFilter")) {
    const bool v = attr->getAttributeAsBool("BilinearFilter");
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) outMaterial.TextureLayer[i].BilinearFilter = v;
  } else {
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i)
      outMaterial.TextureLayer[i].BilinearFilter = attr->getAttributeAsBool(numbered("BilinearFilter", i + 1).c_str());
  }
  if (attr->existsAttribute("TrilinearFilter")) {
    const bool v = attr->getAttributeAsBool("TrilinearFilter");
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) outMaterial.TextureLayer[i].TrilinearFilter = v;
  } else {
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i)
      outMaterial.TextureLayer[i].TrilinearFilter =
          attr->getAttributeAsBool(numbered("TrilinearFilter", i + 1).c_str());
  }
  if (attr->existsAttribute("AnisotropicFilter")) {
    // The form without a number is a yes or no, so yes becomes the largest value a u8 can hold.
    // The numbered form stores the actual number.
    const u8 v = attr->getAttributeAsBool("AnisotropicFilter") ? 0xFF : 0;
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) outMaterial.TextureLayer[i].AnisotropicFilter = v;
  } else {
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i)
      outMaterial.TextureLayer[i].AnisotropicFilter =
          static_cast<u8>(attr->getAttributeAsInt(numbered("AnisotropicFilter", i + 1).c_str()));
  }
  // A wrap mode read as an enumeration; one outside the names counts as the first.
  auto wrap = [attr](const core::stringc& n) -> u8 {
    const s32 v = attr->getAttributeAsEnumeration(n.c_str(), aTextureClampNames);
    return static_cast<u8>(v < 0 ? 0 : v);
  };
  if (attr->existsAttribute("TextureWrap")) {
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) {
      const u8 w = wrap(numbered("TextureWrap", i + 1));
      outMaterial.TextureLayer[i].TextureWrapU = w;
      outMaterial.TextureLayer[i].TextureWrapV = w;
    }
  } else {
    // Reads the two directions separately, as createAttributesFromMaterial writes them.
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) {
      outMaterial.TextureLayer[i].TextureWrapU = wrap(numbered("TextureWrapU", i + 1));
      outMaterial.TextureLayer[i].TextureWrapV = wrap(numbered("TextureWrapV", i + 1));
    }
  }
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i)
    outMaterial.TextureLayer[i].LODBias = static_cast<s8>(attr->getAttributeAsInt(numbered("LODBias", i + 1).c_str()));
}

const SExposedVideoData& CNullDriver::getExposedVideoData() { return ExposedData; }
E_DRIVER_TYPE CNullDriver::getDriverType() const { return EDT_NULL; }
// The driver implements this interface itself, so the pointer lasts just as long as the driver.
IGPUProgrammingServices* CNullDriver::getGPUProgrammingServices() { return this; }
// No extra reference is taken for the caller, so it must grab the manipulator to keep it beyond
// the driver's life.
scene::IMeshManipulator* CNullDriver::getMeshManipulator() { return MeshManipulator; }
void CNullDriver::clearZBuffer() {}
IImage* CNullDriver::createScreenShot(ECOLOR_FORMAT, E_RENDER_TARGET) { return nullptr; }
bool CNullDriver::setClipPlane(u32, const core::plane3df&, bool) { return false; }
void CNullDriver::enableClipPlane(u32, bool) {}
// Takes effect at the next isHardwareBufferRecommended, which getBufferLink asks each time. Links
// that already exist stay in the map but are not handed out while their buffer is below the new
// limit.
void CNullDriver::setMinHardwareBufferVertexCount(u32 count) { MinVertexCountForVBO = count; }
// This and getMaterial2D return references to the driver's own state, so a caller's edits apply
// without a setter.
SOverrideMaterial& CNullDriver::getOverrideMaterial() { return OverrideMaterial; }
SMaterial& CNullDriver::getMaterial2D() { return OverrideMaterial2D; }
void CNullDriver::enableMaterial2D(bool enable) { OverrideMaterial2DEnabled = enable; }
core::stringc CNullDriver::getVendorInfo() { return "Not available on this driver."; }
core::stringc CNullDriver::getRendererInfo() { return "No render info available: NullDriver"; }
void CNullDriver::setAmbientLight(const SColorf&) {}
void CNullDriver::setAllowZWriteOnTransparent(bool flag) { AllowZWriteOnTransparent = flag; }
core::dimension2du CNullDriver::getMaxTextureSize() const { return core::dimension2du(0x10000, 0x10000); }

// Hardware buffers: links are bookkeeping of the driver; creating the buffers
// themselves needs a graphics API.
CNullDriver::SHWBufferLink* CNullDriver::getBufferLink(const scene::IMeshBuffer* mb) {
  // Null tells the caller to draw from memory. The recommendation is checked on each call, even
  // when a link exists already.
  if (!mb || !isHardwareBufferRecommended(mb)) return nullptr;
  core::map<const scene::IMeshBuffer*, SHWBufferLink*>::Node* node = HWBufferMap.find(mb);
  if (node) return node->getValue();
  // The result is not stored here, so an override of createHardwareBuffer has to enter its link
  // into HWBufferMap itself. Otherwise the next draw would create another one.
  return createHardwareBuffer(mb);
}

bool CNullDriver::updateHardwareBuffer(SHWBufferLink*) { return false; }
CNullDriver::SHWBufferLink* CNullDriver::createHardwareBuffer(const scene::IMeshBuffer*) { return nullptr; }
void CNullDriver::drawHardwareBuffer(SHWBufferLink*) {}

// Ages the links by one pass and deletes those past HW_BUFFER_MAX_AGE. Links visited before a
// deletion can be visited again in the same pass, so LastUsed is an approximate age.
void CNullDriver::updateAllHardwareBuffers() {
  typedef core::map<const scene::IMeshBuffer*, SHWBufferLink*>::Node Node;
  // Parent first, then the left and the right subtree. A deletion goes on from
  // the root as if the root had just been visited.
  core::array<Node*> stack;
  Node* root = HWBufferMap.getRoot();
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    Node* node = stack.getLast();
    stack.erase(stack.size() - 1);
    SHWBufferLink* link = node->getValue();
    // A driver that draws from the buffers has to set LastUsed back on use, or a buffer in
    // constant use would be deleted as well.
    ++link->LastUsed;
    if (link->LastUsed > HW_BUFFER_MAX_AGE) {
      deleteHardwareBuffer(link);
      // The removal frees a node and may rearrange the tree, so the nodes still on the stack can
      // no longer be relied on. The walk restarts from the present root; as each deletion shrinks
      // the map, it still comes to an end.
      stack.set_used(0);
      root = HWBufferMap.getRoot();
      if (root) {
        if (root->getRightChild()) stack.push_back(root->getRightChild());
        if (root->getLeftChild()) stack.push_back(root->getLeftChild());
      }
      continue;
    }
    // The right child goes on first so that the left one is taken off first.
    if (node->getRightChild()) stack.push_back(node->getRightChild());
    if (node->getLeftChild()) stack.push_back(node->getLeftChild());
  }
}

void CNullDriver::deleteHardwareBuffer(SHWBufferLink* hwBuffer) {
  if (!hwBuffer) return;
  // The map entry goes before the link, because the key is read from the link. An override has to
  // release its API buffers and also do these two steps.
  HWBufferMap.remove(hwBuffer->MeshBuffer);
  delete hwBuffer;
}

// Meant to be called before the mesh buffer is destroyed: the map is keyed by address, so a new
// mesh buffer at the same address would find the old link. A buffer without a link is ignored.
void CNullDriver::removeHardwareBuffer(const scene::IMeshBuffer* mb) {
  core::map<const scene::IMeshBuffer*, SHWBufferLink*>::Node* node = HWBufferMap.find(mb);
  if (node) deleteHardwareBuffer(node->getValue());
}

// Takes off the root until the map is empty. This ends only because deleteHardwareBuffer removes
// the entry, a rule that overrides must keep.
void CNullDriver::removeAllHardwareBuffers() {
  while (HWBufferMap.getRoot()) deleteHardwareBuffer(HWBufferMap.getRoot()->getValue());
}

// Requires a mapping hint other than EHM_NEVER for the indices or the vertices, and enough
// vertices. With the initial limit of 500, a buffer of 499 vertices is drawn from memory and one
// of 500 qualifies.
bool CNullDriver::isHardwareBufferRecommended(const scene::IMeshBuffer* mb) {
  if (!mb || (mb->getHardwareMappingHint_Index() == scene::EHM_NEVER &&
              mb->getHardwareMappingHint_Vertex() == scene::EHM_NEVER))
    return false;
  return mb->getVertexCount() >= MinVertexCountForVBO;
}

// Both FromFiles versions below end up here, so a driver that supports shaders can override this
// one method and gets loading from files with it.
s32 CNullDriver::addHighLevelShaderMaterial(const c8*, const c8*, E_VERTEX_SHADER_TYPE, const c8*, const c8*,
                                            E_PIXEL_SHADER_TYPE, const c8*, const c8*, E_GEOMETRY_SHADER_TYPE,
                                            E_PRIMITIVE_TYPE, E_PRIMITIVE_TYPE, u32, IShaderConstantSetCallBack*,
                                            E_MATERIAL_TYPE, s32) {
  os::Printer::log("High level shader materials not available (yet) in this driver, sorry");
  return -1;
}

s32 CNullDriver::addHighLevelShaderMaterialFromFiles(
    io::IReadFile* vertexShaderProgram, const c8* vertexShaderEntryPointName, E_VERTEX_SHADER_TYPE vsCompileTarget,
    io::IReadFile* pixelShaderProgram, const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
    io::IReadFile* geometryShaderProgram, const c8* geometryShaderEntryPointName,
    E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType, E_PRIMITIVE_TYPE outType, u32 verticesOut,
    IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial, s32 userData) {
  const std::vector<c8> vs = readWhole(vertexShaderProgram);
  const std::vector<c8> ps = readWhole(pixelShaderProgram);
  const std::vector<c8> gs = readWhole(geometryShaderProgram);
  // A missing stage is passed as null, an empty file as an empty string. The sources live in local
  // buffers that end with this method, so an override must compile or copy them before it returns.
  return addHighLevelShaderMaterial(vs.empty() ? nullptr : vs.data(), vertexShaderEntryPointName, vsCompileTarget,
                                    ps.empty() ? nullptr : ps.data(), pixelShaderEntryPointName, psCompileTarget,
                                    gs.empty() ? nullptr : gs.data(), geometryShaderEntryPointName, gsCompileTarget,
                                    inType, outType, verticesOut, callback, baseMaterial, userData);
}

s32 CNullDriver::addHighLevelShaderMaterialFromFiles(
    const io::path& vertexShaderProgramFileName, const c8* vertexShaderEntryPointName,
    E_VERTEX_SHADER_TYPE vsCompileTarget, const io::path& pixelShaderProgramFileName,
    const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
    const io::path& geometryShaderProgramFileName, const c8* geometryShaderEntryPointName,
    E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType, E_PRIMITIVE_TYPE outType, u32 verticesOut,
    IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial, s32 userData) {
  // Null is returned both for an empty name, where the stage is not wanted, and for a failed open,
  // which is logged too. The call below goes ahead in either case, unlike
  // addShaderMaterialFromFiles with names, which gives up with -1.
  auto open = [this](const io::path& name, const c8* message) -> io::IReadFile* {
    if (name.empty() || !FileSystem) return nullptr;
    io::IReadFile* f = FileSystem->createAndOpenFile(name);
    if (!f) os::Printer::log(message, name, ELL_WARNING);
    return f;
  };
  io::IReadFile* vsfile = open(vertexShaderProgramFileName, "Could not open vertex shader program file");
  io::IReadFile* psfile = open(pixelShaderProgramFileName, "Could not open pixel shader program file");
  io::IReadFile* gsfile = open(geometryShaderProgramFileName, "Could not open geometry shader program file");
  const s32 result = addHighLevelShaderMaterialFromFiles(
      vsfile, vertexShaderEntryPointName, vsCompileTarget, psfile, pixelShaderEntryPointName, psCompileTarget, gsfile,
      geometryShaderEntryPointName, gsCompileTarget, inType, outType, verticesOut, callback, baseMaterial, userData);
  // Dropped after the call, because the sources are read from the files inside it.
  if (psfile) psfile->drop();
  if (vsfile) vsfile->drop();
  if (gsfile) gsfile->drop();
  return result;
}

s32 CNullDriver::addShaderMaterial(const c8*, const c8*, IShaderConstantSetCallBack*, E_MATERIAL_TYPE, s32) {
  os::Printer::log("Shader materials not implemented yet in this driver, sorry.");
  return -1;
}

s32 CNullDriver::addShaderMaterialFromFiles(io::IReadFile* vertexShaderProgram, io::IReadFile* pixelShaderProgram,
                                            IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                            s32 userData) {
  const std::vector<c8> vs = readWhole(vertexShaderProgram);
  const std::vector<c8> ps = readWhole(pixelShaderProgram);
  return addShaderMaterial(vs.empty() ? nullptr : vs.data(), ps.empty() ? nullptr : ps.data(), callback,
                           baseMaterial, userData);
}

// An empty name means that the stage is not used and is passed on as null. A name that cannot be
// opened ends the call with -1, as does any name when there is no file system.
s32 CNullDriver::addShaderMaterialFromFiles(const io::path& vertexShaderProgramFileName,
                                            const io::path& pixelShaderProgramFileName,
                                            IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                            s32 userData) {
  io::IReadFile* vsfile = nullptr;
  io::IReadFile* psfile = nullptr;
  if (vertexShaderProgramFileName.size()) {
    vsfile = FileSystem ? FileSystem->createAndOpenFile(vertexShaderProgramFileName) : nullptr;
    if (!vsfile) {
      os::Printer::log("Could not open vertex shader program file", vertexShaderProgramFileName, ELL_WARNING);
      return -1;
    }
  }
  if (pixelShaderProgramFileName.size()) {
    psfile = FileSystem ? FileSystem->createAndOpenFile(pixelShaderProgramFileName) : nullptr;
    if (!psfile) {
      os::Printer::log("Could not open pixel shader program file", pixelShaderProgramFileName, ELL_WARNING);
      // The vertex shader file may be open by now and has to be released on this early way out.
      if (vsfile) vsfile->drop();
      return -1;
    }
  }
  const s32 result = addShaderMaterialFromFiles(vsfile, psfile, callback, baseMaterial, userData);
  if (psfile) psfile->drop();
  if (vsfile) vsfile->drop();
  return result;
}

// Registers one plain renderer per built-in name, up to the null that ends the table, so each
// built-in material type has a renderer at its own index. Passing no name lets addMaterialRenderer
// fill in the one for the slot. The caller owns the returned driver.
CNullDriver* createNullDriver(io::IFileSystem* io, const core::dimension2d<u32>& screenSize) {
  CNullDriver* nullDriver = new CNullDriver(io, screenSize);
  for (u32 i = 0; sBuiltInMaterialTypeNames[i]; ++i) {
    IMaterialRenderer* imr = new IMaterialRenderer();
    nullDriver->addMaterialRenderer(imr);
    // The driver holds its own reference by now, so this gives up the one from creation.
    imr->drop();
  }
  return nullDriver;
}

}  // namespace video
}  // namespace vela
