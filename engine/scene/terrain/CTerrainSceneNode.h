/*
 * Declares a scene node that turns a height map into a square vertex grid and draws it as patches
 * of varying detail. Both loaders build a fresh source buffer; finishLoad then smooths it,
 * computes normals, hands it to Mesh and fills RenderBuffer with a scaled, positioned copy before
 * patches and bounds are set up. TerrainData is the state these steps share: grid and patch sizes,
 * transform, bounds and the patch array. A load that fails after the old mesh was cleared ends in
 * clearGrid, which leaves a size of 0 and no patches.
 */
#ifndef VELA_SCENE_C_TERRAIN_SCENE_NODE_H
#define VELA_SCENE_C_TERRAIN_SCENE_NODE_H

#include "engine/io/path.h"
#include "engine/scene/terrain/ITerrainSceneNode.h"

namespace vela {
namespace io {
class IFileSystem;
}
namespace video {
class IVideoDriver;
}
namespace scene {

class CDynamicMeshBuffer;
class SMesh;

// A height-map terrain: the source grid in Mesh, its world-space copy in
// RenderBuffer, and one index list per frame with each visible patch at its
// LOD, borders snapped to coarser neighbours.
class CTerrainSceneNode : public ITerrainSceneNode {
 public:
  // patchSize counts vertices along a patch side, so 17 gives 16 quads a side. The default maxLOD
  // of 5 does not last: for patches of 17, capMaxLOD lowers it to 4 during loading.
  CTerrainSceneNode(ISceneNode* parent, ISceneManager* mgr, io::IFileSystem* fs, s32 id, s32 maxLOD = 5,
                    s32 patchSize = 17, const core::vector3df& position = core::vector3df(0.0f, 0.0f, 0.0f),
                    const core::vector3df& rotation = core::vector3df(0.0f, 0.0f, 0.0f),
                    const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~CTerrainSceneNode() override;

  void OnRegisterSceneNode() override;
  void render() override;
  // Returns a reference into TerrainData, so a later load or clearGrid changes the box a caller
  // still refers to.
  const core::aabbox3df& getBoundingBox() const override { return TerrainData.BoundingBox; }
  video::SMaterial& getMaterial(u32 i) override;
  u32 getMaterialCount() const override;
  const core::vector3df& getScale() const override { return TerrainData.Scale; }
  void setScale(const core::vector3df& scale) override;
  const core::vector3df& getRotation() const override { return TerrainData.Rotation; }
  void setRotation(const core::vector3df& rotation) override;
  const core::vector3df& getPosition() const override { return TerrainData.Position; }
  void setPosition(const core::vector3df& newpos) override;
  ESCENE_NODE_TYPE getType() const override { return ESNT_TERRAIN; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;

  const core::aabbox3df& getPatchBoundingBox(s32 patchX, s32 patchZ) const override;
  // Can be lower than the size of the index buffer: finishLoad sizes that buffer for full detail
  // while this count restarts at 0.
  u32 getIndexCount() const override { return IndicesToRender; }
  IMesh* getMesh() override;
  IMeshBuffer* getRenderBuffer() override;
  void getMeshBufferForLOD(IDynamicMeshBuffer& mb, s32 LOD = 0) const override;
  s32 getIndicesForPatch(core::array<u32>& indices, s32 patchX, s32 patchZ, s32 LOD = 0) override;
  s32 getPatchLODs(core::array<s32>& LODs) const override;
  void setPatchLOD(s32 patchX, s32 patchZ, s32 LOD) override;
  const core::vector3df& getTerrainCenter() const override { return TerrainData.Center; }
  f32 getHeight(f32 x, f32 z) const override;
  void setCameraMovementDelta(f32 delta) override { CameraMovementDelta = delta; }
  void setCameraRotationDelta(f32 delta) override { CameraRotationDelta = delta; }
  void setDynamicSelectorUpdate(bool bVal) override { DynamicSelectorUpdate = bVal; }
  bool setLODDistance(s32 LOD, f64 newDistance) override;
  void scaleTexture(f32 scale = 1.0f, f32 scale2 = 0.0f) override;
  // A null file returns false and leaves the current terrain alone. An unreadable picture, or one
  // with too many vertices, also returns false but empties the terrain.
  bool loadHeightMap(io::IReadFile* file, video::SColor vertexColor = video::SColor(255, 255, 255, 255),
                     s32 smoothFactor = 0) override;
  // Rejected arguments (null file, floats that are not 32 bits, fewer than 8 bits) leave the
  // current terrain alone, while later failures empty it. A width of 0 derives the side from the
  // file size, and signedData has no effect when floatValues is set.
  bool loadHeightMapRaw(io::IReadFile* file, s32 bitsPerPixel = 16, bool signedData = false, bool floatValues = false,
                        s32 width = 0, video::SColor vertexColor = video::SColor(255, 255, 255, 255),
                        s32 smoothFactor = 0) override;

  virtual void setRotationPivot(const core::vector3df& pivot);
  virtual void updatePatchLODs();
  virtual void buildRenderIndices();

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  // Plain accessors.
  s32 getSize() const { return TerrainData.Size; }
  // Counts patches along one side, so 4 means 16 patches in all.
  s32 getPatchCount() const { return TerrainData.PatchCount; }
  s32 getMaxLOD() const { return TerrainData.MaxLOD; }
  const core::array<f64>& getLODDistances() const { return TerrainData.LODDistances; }
  const io::path& getHeightmapFile() const { return HeightmapFile; }
  const core::vector3df& getRotationPivot() const { return TerrainData.RotationPivot; }
  f32 getTextureScale1() const { return TextureScale1; }
  f32 getTextureScale2() const { return TextureScale2; }

  // Grids of more vertices are refused by both loaders.
  static const u32 MaxGridVertices;

 private:
  // The neighbour links own nothing. They are plain pointers that must not outlive the patch
  // array.
  struct STerrainPatch {
    STerrainPatch()
        : CurrentLOD(-1),
          BoundingBox(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f),
          Center(0.0f, 0.0f, 0.0f),
          Top(nullptr),
          Bottom(nullptr),
          Right(nullptr),
          Left(nullptr) {}
    // Stays at -1 until a level is assigned; real levels start at 0.
    s32 CurrentLOD;
    core::aabbox3df BoundingBox;
    core::vector3df Center;
    STerrainPatch* Top;
    STerrainPatch* Bottom;
    STerrainPatch* Right;
    STerrainPatch* Left;
  };

  struct STerrainData {
    STerrainData(s32 patchSize, s32 maxLOD, const core::vector3df& position, const core::vector3df& rotation,
                 const core::vector3df& scale)
        : Size(0),
          Position(position),
          Rotation(rotation),
          RotationPivot(0.0f, 0.0f, 0.0f),
          Scale(scale),
          Center(0.0f, 0.0f, 0.0f),
          PatchSize(patchSize),
          PatchEdge(patchSize - 1),
          PatchCount(0),
          MaxLOD(maxLOD),
          BoundingBox(99999.9f, 99999.9f, 99999.9f, -99999.9f, -99999.9f, -99999.9f),
          Patches(nullptr) {}
    // Vertices along one side; 0 means there is no grid.
    s32 Size;
    core::vector3df Position;
    core::vector3df Rotation;
    core::vector3df RotationPivot;
    core::vector3df Scale;
    core::vector3df Center;
    s32 PatchSize;
    // Quads along a patch side. Derived from PatchSize once, in the constructor, so the two must
    // change together.
    s32 PatchEdge;
    s32 PatchCount;
    // capMaxLOD can lower this during a load, and the lower value stays for later loads.
    s32 MaxLOD;
    // Starts inverted, with the minimum above the maximum, so it encloses no point before bounds
    // are computed.
    core::aabbox3df BoundingBox;
    core::array<f64> LODDistances;
    // Owned array, released with delete[] in clearGrid, so it has to come from new[].
    STerrainPatch* Patches;
  };

  // Loading (CTerrainSceneNodeLoad.cpp).
  void capMaxLOD();
  CDynamicMeshBuffer* newSourceBuffer(u32 vertexCount);
  // Takes over the caller's reference to source; the caller must not drop it afterwards. realTime
  // has to name the clock startTime was read from.
  bool finishLoad(CDynamicMeshBuffer* source, s32 smoothFactor, u32 startTime, bool realTime);
  void clearGrid();
  void smoothHeights(CDynamicMeshBuffer* buffer, s32 passes) const;
  void computeNormals(CDynamicMeshBuffer* buffer) const;

  // Patches and transformation (CTerrainSceneNode.cpp).
  void applyTransformation();
  void computeLODDistances();
  f64 defaultLODDistance(s32 lod) const;
  void createPatches();
  void computePatchBounds();
  // Render-buffer index of vertex (vr, vc) of patch (pr, pc), border
  // vertices snapped to coarser neighbours.
  u32 patchVertexIndex(const STerrainPatch& patch, s32 pr, s32 pc, u32 vr, u32 vc) const;
  // Quads of a patch at lod through emit(i0..i5), stitched to the current
  // LODs of its neighbours when stitch is set.
  u32 patchQuadCount(s32 lod) const;
  template <class Emit>
  void tessellatePatch(s32 patchIndex, s32 lod, bool stitch, Emit&& emit) const;
  void drawDebugData(video::IVideoDriver* driver);

  STerrainData TerrainData;
  // Positions here stay in grid units, one unit per vertex step, without scale, position or
  // rotation.
  SMesh* Mesh;
  // Vertex i here matches vertex i of the source buffer, and newSourceBuffer gives both the same
  // index type.
  CDynamicMeshBuffer* RenderBuffer;
  u32 IndicesToRender;
  bool DynamicSelectorUpdate;
  bool LODDistancesOverridden;
  bool UseDefaultRotationPivot;
  bool ForceRecalculation;
  // A patch LOD changed since the last index build.
  bool IndicesOutdated = true;
  core::vector3df OldCameraPosition;
  core::vector3df OldCameraRotation;
  core::vector3df OldCameraUp;
  f32 OldCameraFOV;
  f32 CameraMovementDelta;
  f32 CameraRotationDelta;
  f32 CameraFOVDelta;
  f32 TextureScale1;
  f32 TextureScale2;
  // loadHeightMap changes this only after the picture has passed its size check, so a failed load
  // keeps the earlier name.
  io::path HeightmapFile;
  io::IFileSystem* FileSystem;
};

}  // namespace scene
}  // namespace vela

#endif
