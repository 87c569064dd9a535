/*
 * Loads MD2 models into byte-sized key frames and blends two of them into one vertex buffer on
 * demand. loadFile checks the file, then fills the frames, transforms, boxes, animation list and
 * triangle indices; getMesh picks a frame and has updateInterpolationBuffer write positions and
 * normals. Callers count frames in quarter steps, four to a key frame. getMesh returns this same
 * object, so a later call overwrites the pose of an earlier one.
 */
#include "engine/scene/meshes/CAnimatedMeshMD2.h"

#include <string.h>

#include <cmath>
#include <string>

#include <vector>

#include "engine/core/velaEndian.h"
#include "engine/io/IReadFile.h"
#include "engine/os.h"
#include "engine/scene/meshes/MD2NormalTable.h"

namespace vela {
namespace scene {

namespace {

// Both ends are key frames and belong to the range; the rate is in key frames per second.
// getFrameLoop turns all three into quarter steps.
struct SMD2AnimationType {
  s32 begin;
  s32 end;
  s32 fps;
};

// The rows are indexed by EMD2_ANIMATION_TYPE, so their order must follow that enum.
const SMD2AnimationType MD2AnimationTypeList[EMAT_COUNT] = {
    {0, 39, 9},     {40, 45, 10},   {46, 53, 10},   {54, 57, 7},    {58, 61, 7},    {62, 65, 7},    {66, 71, 7},
    {72, 83, 7},    {84, 94, 7},    {95, 111, 10},  {112, 122, 7},  {123, 134, 6},  {135, 153, 10}, {154, 159, 7},
    {160, 168, 10}, {169, 172, 7},  {173, 177, 5},  {178, 183, 7},  {184, 189, 7},  {190, 197, 7},  {198, 198, 5},
};

// Seventeen 32-bit integers of 4 bytes each.
const u32 MD2_HEADER_SIZE = 68;
// Twelve bytes of scale, twelve of translation and sixteen of name come before the vertices of a
// frame.
const u32 MD2_FRAME_HEADER_SIZE = 40;
// Corners are numbered with 16-bit indices, which reach 65535 at most.
const u32 MD2_MAX_INDICES = 65536;

// Assembles the bits as an integer first, so neither the byte order of the machine nor the
// alignment of p matters.
f32 readF32(const u8* p) {
  const u32 bits = core::readLE32(p);
  f32 f;
  memcpy(&f, &bits, 4);
  return f;
}

// True when count records of size bytes at offset lie inside a file of fileSize bytes.
bool fits(s32 offset, s32 count, u32 size, s64 fileSize) {
  if (offset < 0 || count < 0) return false;
  // The sum is done in 64 bits because offset plus count times size can exceed 32 bits.
  return static_cast<s64>(offset) + static_cast<s64>(count) * size <= fileSize;
}

// Swaps the second and third components, as loadFile does for positions, and limits the index to
// the last table entry.
core::vector3df tableNormal(u8 index) {
  const f32* n = MD2_NORMALS[index < MD2_NORMAL_COUNT ? index : MD2_NORMAL_COUNT - 1];
  return core::vector3df(n[0], n[2], n[1]);
}

}  // namespace

CAnimatedMeshMD2::CAnimatedMeshMD2() : FrameCount(0), LastFrame(-1), TriangleCount(0) {
  VELA_SET_DEBUG_NAME("CAnimatedMeshMD2");
  InterpolationBuffer = new SMeshBuffer();
}

CAnimatedMeshMD2::~CAnimatedMeshMD2() { InterpolationBuffer->drop(); }

IMeshBuffer* CAnimatedMeshMD2::getMeshBuffer(const video::SMaterial& material) const {
  return InterpolationBuffer->Material == material ? InterpolationBuffer : nullptr;
}

// A frame above the count wraps round: ten key frames give a count of 40, so frame 41 becomes 1.
IMesh* CAnimatedMeshMD2::getMesh(s32 frame, s32 detailLevel, s32 startFrameLoop, s32 endFrameLoop) {
  (void)detailLevel;
  if (getFrameCount() && static_cast<u32>(frame) > getFrameCount()) frame = static_cast<s32>(static_cast<u32>(frame) % getFrameCount());
  if (startFrameLoop == -1 && endFrameLoop == -1) {
    startFrameLoop = 0;
    endFrameLoop = static_cast<s32>(getFrameCount());
  }
  updateInterpolationBuffer(frame, startFrameLoop, endFrameLoop);
  return this;
}

// Expands the stored bytes with the scale and translation of their own key frame. Both arrays must
// already hold that key frame.
core::vector3df CAnimatedMeshMD2::decode(u32 keyFrame, u32 vertex) const {
  const SMD2Vert& v = FrameList[keyFrame][vertex];
  const SKeyFrameTransform& t = FrameTransforms[keyFrame];
  return core::vector3df(v.Pos[0] * t.scale.X + t.translate.X, v.Pos[1] * t.scale.Y + t.translate.Y,
                         v.Pos[2] * t.scale.Z + t.translate.Z);
}

void CAnimatedMeshMD2::updateInterpolationBuffer(s32 frame, s32 startFrame, s32 endFrame) {
  // A repeated request for the same frame costs nothing, and a mesh without loaded frames keeps
  // its buffer as it is.
  if (frame == LastFrame || FrameCount <= 0) return;
  LastFrame = frame;
  InterpolationBuffer->setDirty(EBT_VERTEX);

  const u32 lastKey = static_cast<u32>(FrameCount - 1);
  // Frame 6 lies between key frames 1 and 2: 6 / 4 gives 1, and the remainder 2 gives a weight of
  // 0.5.
  u32 first = static_cast<u32>(frame) / 4;
  u32 second;
  f32 div;
  if (startFrame == endFrame) {
    if (first > lastKey) first = lastKey;
    second = first;
    div = 1.0f;
  } else {
    second = first + 1;
    if (second > static_cast<u32>(endFrame / 4)) second = static_cast<u32>(startFrame / 4);
    // The default loop end lies one past the last key frame: with ten key frames it is 40, which
    // yields key 10 while FrameList stops at 9.
    if (first > lastKey) first = lastKey;
    if (second > lastKey) second = lastKey;
    if (second < first) second = first;
    div = (static_cast<u32>(frame) % 4) * 0.25f;
  }

  video::S3DVertex* out = InterpolationBuffer->Vertices.pointer();
  // The vertex buffer holds one vertex per triangle corner, so corner i writes out[i] but reads
  // its shared model vertex through Indices[i].
  const u32 corners = static_cast<u32>(TriangleCount) * 3;
  for (u32 i = 0; i < corners; ++i) {
    const u32 u = Indices[i];
    const core::vector3df p1 = decode(first, u);
    const core::vector3df p2 = decode(second, u);
    out[i].Pos = p1 + (p2 - p1) * div;
    const core::vector3df n1 = tableNormal(FrameList[first][u].NormalIdx);
    const core::vector3df n2 = tableNormal(FrameList[second][u].NormalIdx);
    out[i].Normal = n1 + (n2 - n1) * div;
  }
  // The box comes from the stored boxes of the same two key frames, without visiting the vertices
  // again.
  InterpolationBuffer->BoundingBox = BoxList[second].getInterpolated(BoxList[first], div);
}

// Reads the whole file into memory and checks header, counts and offsets before any member
// changes.
bool CAnimatedMeshMD2::loadFile(io::IReadFile* file) {
  if (!file) return false;
  const s64 fileSize = file->getSize();
  if (fileSize < static_cast<s64>(MD2_HEADER_SIZE)) return false;
  std::vector<u8> data(static_cast<size_t>(fileSize));
  if (!file->seek(0) || file->read(data.data(), static_cast<s32>(fileSize)) != static_cast<s32>(fileSize)) return false;

  const u8* h = data.data();
  if (memcmp(h, "IDP2", 4) != 0) return false;
  s32 hv[17];
  for (u32 i = 0; i < 17; ++i) hv[i] = static_cast<s32>(core::readLE32(h + 4 * i));
  const s32 version = hv[1], skinWidth = hv[2], skinHeight = hv[3], frameSize = hv[4];
  const s32 numVertices = hv[6], numTexcoords = hv[7], numTriangles = hv[8], numFrames = hv[10];
  const s32 offsetTexcoords = hv[12], offsetTriangles = hv[13], offsetFrames = hv[14];
  if (version != 8) return false;

  // Counts and offsets must describe data inside the file.
  if (numFrames <= 0 || numVertices < 0 || numTriangles < 0 || numTexcoords < 0) return false;
  if (static_cast<s64>(numTriangles) * 3 > static_cast<s64>(MD2_MAX_INDICES)) return false;
  if (numVertices > 255 * 255 * 255 || frameSize < 0) return false;
  // Each frame must have room for its header and four bytes per vertex; 100 vertices need at least
  // 440 bytes.
  if (static_cast<s64>(frameSize) < MD2_FRAME_HEADER_SIZE + static_cast<s64>(numVertices) * 4) return false;
  // A texture coordinate takes two 16-bit values, 4 bytes, and a triangle six of them, 12 bytes.
  if (!fits(offsetTexcoords, numTexcoords, 4, fileSize) || !fits(offsetTriangles, numTriangles, 12, fileSize) ||
      !fits(offsetFrames, numFrames, static_cast<u32>(frameSize), fileSize))
    return false;

  // Refusals above this point leave an earlier model untouched; from here on it is replaced.
  FrameList.clear();
  FrameTransforms.clear();
  BoxList.clear();
  AnimationData.clear();
  Indices.clear();
  FrameCount = numFrames;
  TriangleCount = numTriangles;
  // Without this reset, getMesh would skip the rebuild when asked for the frame number last shown
  // by the earlier model.
  LastFrame = -1;

  // Triangles: three vertex indices, then three texture coordinate indices.
  core::array<u16> texIndices;
  Indices.reallocate(static_cast<u32>(numTriangles) * 3);
  texIndices.reallocate(static_cast<u32>(numTriangles) * 3);
  for (s32 t = 0; t < numTriangles; ++t) {
    const u8* p = h + offsetTriangles + 12 * t;
    for (u32 c = 0; c < 3; ++c) {
      const u16 vi = core::readLE16(p + 2 * c);
      const u16 ti = core::readLE16(p + 6 + 2 * c);
      // The indices are used later without another check, so one out of range refuses the file.
      if (vi >= numVertices || ti >= numTexcoords) return false;
      Indices.push_back(vi);
      texIndices.push_back(ti);
    }
  }

  FrameList.reallocate(static_cast<u32>(numFrames));
  FrameTransforms.reallocate(static_cast<u32>(numFrames));
  BoxList.reallocate(static_cast<u32>(numFrames));
  for (s32 k = 0; k < numFrames; ++k) {
    const u8* f = h + offsetFrames + static_cast<s64>(frameSize) * k;
    SKeyFrameTransform tr;
    // The file's second and third axes change places here; the vertex bytes and normals are
    // swapped the same way and must stay in step.
    tr.scale.set(readF32(f), readF32(f + 8), readF32(f + 4));
    tr.translate.set(readF32(f + 12), readF32(f + 20), readF32(f + 16));
    FrameTransforms.push_back(tr);

    // The animation name is the frame name up to its first digit after the first character.
    c8 name[17];
    // A name that fills all 16 bytes has no terminator, hence the seventeenth byte.
    memcpy(name, f + 24, 16);
    name[16] = 0;
    for (u32 i = 1; name[i]; ++i)
      if (name[i] >= '0' && name[i] <= '9') {
        name[i] = 0;
        break;
      }
    // Neighbouring frames with the same shortened name form one animation: "run1" to "run6" become
    // "run" with six key frames.
    if (!AnimationData.empty() && AnimationData.getLast().name == name) {
      ++AnimationData.getLast().end;
    } else {
      SAnimationData a;
      a.name = name;
      a.begin = a.end = k;
      a.fps = 7;
      AnimationData.push_back(a);
    }

    FrameList.push_back(core::array<SMD2Vert>());
    core::array<SMD2Vert>& verts = FrameList.getLast();
    verts.reallocate(static_cast<u32>(numVertices));
    core::aabbox3df box(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
    for (s32 j = 0; j < numVertices; ++j) {
      const u8* v = f + MD2_FRAME_HEADER_SIZE + 4 * j;
      SMD2Vert mv;
      mv.Pos[0] = v[0];
      mv.Pos[1] = v[2];
      mv.Pos[2] = v[1];
      mv.NormalIdx = v[3] < MD2_NORMAL_COUNT ? v[3] : static_cast<u8>(MD2_NORMAL_COUNT - 1);
      verts.push_back(mv);
      // decode reads FrameTransforms and FrameList, so the transform and this vertex have to be
      // stored first.
      const core::vector3df pos = decode(static_cast<u32>(k), static_cast<u32>(j));
      // A frame's scale or translation can put a vertex at an infinite or
      // undefined place: such a model has no bounding box and is refused.
      if (!std::isfinite(pos.X) || !std::isfinite(pos.Y) || !std::isfinite(pos.Z)) {
        os::Printer::log("MD2 file refused, a vertex position is not a finite number in frame",
                         (std::to_string(k) + " of " + io::toNativePath(file->getFileName())).c_str(), ELL_ERROR);
        // Emptying everything leaves a mesh with no frames, for which getMesh does no blending.
        FrameList.clear();
        FrameTransforms.clear();
        BoxList.clear();
        AnimationData.clear();
        Indices.clear();
        FrameCount = 0;
        TriangleCount = 0;
        return false;
      }
      // The first vertex replaces the box at the origin, which would otherwise always be included.
      if (j == 0)
        box.reset(pos);
      else
        box.addInternalPoint(pos);
    }
    BoxList.push_back(box);
  }

  const u32 corners = static_cast<u32>(numTriangles) * 3;
  InterpolationBuffer->Vertices.clear();
  InterpolationBuffer->Indices.clear();
  InterpolationBuffer->Vertices.reallocate(corners);
  InterpolationBuffer->Indices.reallocate(corners);
  const f32 sw = static_cast<f32>(skinWidth), sh = static_cast<f32>(skinHeight);
  // Corners are not shared, because one model vertex may carry different texture coordinates in
  // different triangles. Positions and normals are filled in by updateInterpolationBuffer.
  for (u32 i = 0; i < corners; ++i) {
    const u8* tc = h + offsetTexcoords + 4 * texIndices[i];
    const s16 s = static_cast<s16>(core::readLE16(tc));
    const s16 t = static_cast<s16>(core::readLE16(tc + 2));
    video::S3DVertex vtx;
    vtx.Color = video::SColor(255, 255, 255, 255);
    // Half a texel is added to hit its centre: s = 0 on a skin 256 wide gives 0.5 / 256. A zero
    // skin size gives 0 instead of a division by zero.
    vtx.TCoords.set(sw != 0.f ? (s + 0.5f) / sw : 0.f, sh != 0.f ? (t + 0.5f) / sh : 0.f);
    InterpolationBuffer->Vertices.push_back(vtx);
    InterpolationBuffer->Indices.push_back(static_cast<u16>(i));
  }
  InterpolationBuffer->BoundingBox = BoxList[numFrames > 1 ? 1 : 0];
  return true;
}

// Takes the first animation whose shortened name matches exactly; the outputs stay unchanged when
// there is none.
bool CAnimatedMeshMD2::getFrameLoop(const c8* name, s32& outBegin, s32& outEnd, s32& outFPS) const {
  if (!name) return false;
  for (u32 i = 0; i < AnimationData.size(); ++i) {
    if (AnimationData[i].name == name) {
      outBegin = AnimationData[i].begin * 4;
      outEnd = AnimationData[i].end * 4;
      outFPS = AnimationData[i].fps * 4;
      return true;
    }
  }
  return false;
}

// The added 3 takes in the quarter steps of the last key frame: {40, 45, 10} becomes 160, 183 and
// 40. An unknown type leaves the outputs unchanged.
void CAnimatedMeshMD2::getFrameLoop(EMD2_ANIMATION_TYPE type, s32& outBegin, s32& outEnd, s32& outFPS) const {
  if (static_cast<u32>(type) >= EMAT_COUNT) return;
  outBegin = MD2AnimationTypeList[type].begin * 4;
  outEnd = MD2AnimationTypeList[type].end * 4 + 3;
  outFPS = MD2AnimationTypeList[type].fps * 4;
}

// The text belongs to AnimationData, which the next loadFile clears.
const c8* CAnimatedMeshMD2::getAnimationName(s32 nr) const {
  if (nr < 0 || static_cast<u32>(nr) >= AnimationData.size()) return nullptr;
  return AnimationData[static_cast<u32>(nr)].name.c_str();
}

}  // namespace scene
}  // namespace vela
