/*
 * Sorts the triangles of several index lists into nested boxes once, at construction, and
 * afterwards answers box queries by copying whole lists out. The root starts with every triangle;
 * a cell hands down those that fit wholly in one of its eight octants and keeps the rest, so no
 * triangle is stored twice. A query walks down from the root and appends to one output buffer per
 * chunk, which the caller then reads through getIndexData. Those buffers are shared by all
 * queries, so each calculatePolys overwrites the previous result.
 */
#ifndef VELA_SCENE_OCTREE_H
#define VELA_SCENE_OCTREE_H

#include <vector>

#include "engine/core/aabbox3d.h"
#include "engine/scene/meshes/CMeshBuffer.h"

namespace vela {

// A spatial tree over the triangles of per-material mesh chunks. A query
// gathers the indices of the cells a box touches into lists allocated once.
template <class T>
class Octree {
 public:
  struct SMeshChunk : public scene::CMeshBuffer<T> {
    SMeshChunk() : MaterialId(0) {}
    s32 MaterialId;
  };

  // One chunk's triangles within one cell. The entry's place in its list equals the chunk's place
  // in chunks, which is how the vertices and the output buffer are found.
  struct SIndexChunk {
    std::vector<u16> Indices;
    s32 MaterialId = 0;
  };

  // Only the first CurrentSize entries of Data belong to the last query; Data is never shrunk, so
  // what follows them is stale.
  struct SIndexData {
    std::vector<u16> Data;
    s32 CurrentSize = 0;
    s32 MaxSize = 0;
  };

  // chunks: one per material; each chunk is held by the caller while the tree lives.
  Octree(const std::vector<SMeshChunk*>& chunks, s32 minimalPolysPerNode = 128) : NodeCount(0) {
    IndexData.resize(chunks.size());
    // Ownership passes to the root cell, which keeps the lists or frees them when they hold no
    // index.
    std::vector<SIndexChunk>* lists = new std::vector<SIndexChunk>(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
      const u32 n = chunks[i]->Indices.size();
      IndexData[i].MaxSize = static_cast<s32>(n);
      // Room for the whole chunk: as each triangle sits in one cell, even a query that touches
      // every cell cannot write past the end.
      IndexData[i].Data.resize(n);
      (*lists)[i].Indices.assign(chunks[i]->Indices.const_pointer(), chunks[i]->Indices.const_pointer() + n);
      (*lists)[i].MaterialId = chunks[i]->MaterialId;
    }
    Root = new OctreeNode(NodeCount, 0, chunks, lists, minimalPolysPerNode);
  }
  ~Octree() { delete Root; }

  // Gathers the indices of every cell the box touches.
  void calculatePolys(const core::aabbox3df& box) {
    for (SIndexData& d : IndexData) d.CurrentSize = 0;
    Root->getPolys(box, IndexData, 0);
  }

  // Appends the boxes of the cells the box touches.
  void getBoundingBoxes(const core::aabbox3df& box, std::vector<const core::aabbox3df*>& out) const {
    Root->getBoundingBoxes(box, out);
  }

  const SIndexData* getIndexData() const { return IndexData.data(); }
  u32 getIndexDataCount() const { return static_cast<u32>(IndexData.size()); }
  u32 getNodeCount() const { return NodeCount; }

 private:
  class OctreeNode {
   public:
    OctreeNode(u32& nodeCount, u32 parentDepth, const std::vector<SMeshChunk*>& chunks,
               std::vector<SIndexChunk>* lists, s32 minimalPolysPerNode)
        : Box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)), IndexData(nullptr), Depth(parentDepth + 1) {
      ++nodeCount;
      for (OctreeNode*& c : Children) c = nullptr;

      // The first vertex must replace the initial -1..1 box; merely adding it would stretch the
      // box of a distant mesh back to the origin.
      bool first = true;
      s32 totalIndices = 0;
      for (size_t i = 0; i < lists->size(); ++i) {
        const std::vector<u16>& idx = (*lists)[i].Indices;
        totalIndices += static_cast<s32>(idx.size());
        for (u16 v : idx) {
          const core::vector3df& p = chunks[i]->Vertices[v].Pos;
          if (first) {
            Box.reset(p);
            first = false;
          } else {
            Box.addInternalPoint(p);
          }
        }
      }
      if (totalIndices == 0) {
        delete lists;
        return;
      }
      IndexData = lists;

      const core::vector3df ext = Box.MaxEdge - Box.MinEdge;
      const bool degenerate = core::equals(ext.X, 0.f, 0.000001f) && core::equals(ext.Y, 0.f, 0.000001f) &&
                              core::equals(ext.Z, 0.f, 0.000001f);
      // The limit is compared with indices, three per triangle: at 128, 42 triangles (126 indices)
      // stay together and 43 (129) are split. Coinciding points must stop here as well, since one
      // octant would take all the triangles again and the recursion would not end.
      if (totalIndices <= minimalPolysPerNode || degenerate) return;

      const core::vector3df middle = Box.getCenter();
      const core::vector3df half = ext * 0.5f;
      for (u32 ch = 0; ch < 8; ++ch) {
        // Bit 4 of ch picks the X side, bit 1 the Y side and bit 2 the Z side: ch 5 is +X, +Y, -Z.
        const core::vector3df corner(middle.X + ((ch & 4) ? half.X : -half.X),
                                     middle.Y + ((ch & 1) ? half.Y : -half.Y),
                                     middle.Z + ((ch & 2) ? half.Z : -half.Z));
        core::aabbox3df childBox(middle);
        childBox.addInternalPoint(corner);

        std::vector<SIndexChunk>* childLists = new std::vector<SIndexChunk>(IndexData->size());
        bool moved = false;
        for (size_t i = 0; i < IndexData->size(); ++i) {
          std::vector<u16>& own = (*IndexData)[i].Indices;
          (*childLists)[i].MaterialId = (*IndexData)[i].MaterialId;
          std::vector<u16> keep;
          keep.reserve(own.size());
          for (size_t t = 0; t + 2 < own.size(); t += 3) {
            const auto& vs = chunks[i]->Vertices;
            if (childBox.isPointInside(vs[own[t]].Pos) && childBox.isPointInside(vs[own[t + 1]].Pos) &&
                childBox.isPointInside(vs[own[t + 2]].Pos)) {
              (*childLists)[i].Indices.insert((*childLists)[i].Indices.end(), own.begin() + t, own.begin() + t + 3);
              moved = true;
            } else {
              keep.insert(keep.end(), own.begin() + t, own.begin() + t + 3);
            }
          }
          // Later octants see only what is left, so a triangle lying on a shared face goes to the
          // first octant that accepts it.
          own.swap(keep);
        }
        if (moved)
          Children[ch] = new OctreeNode(nodeCount, Depth, chunks, childLists, minimalPolysPerNode);
        else
          delete childLists;
      }
    }

    ~OctreeNode() {
      delete IndexData;
      for (OctreeNode* c : Children) delete c;
    }

    // state: 0 untested, 1 touching, 2 wholly inside the query box.
    void getPolys(const core::aabbox3df& box, std::vector<SIndexData>& out, u32 state) const {
      if (state != 2) {
        if (!Box.intersectsWithBox(box)) return;
        // Box was measured before any triangle moved down, so it encloses all descendants too: a
        // miss skips the subtree, and a cell wholly inside the query spares its subtree further
        // tests.
        state = Box.isFullInside(box) ? 2 : 1;
      }
      if (IndexData) {
        for (size_t i = 0; i < IndexData->size(); ++i) {
          const std::vector<u16>& idx = (*IndexData)[i].Indices;
          SIndexData& d = out[i];
          for (u16 v : idx) d.Data[static_cast<size_t>(d.CurrentSize++)] = v;
        }
      }
      for (const OctreeNode* c : Children)
        if (c) c->getPolys(box, out, state);
    }

    void getBoundingBoxes(const core::aabbox3df& box, std::vector<const core::aabbox3df*>& out) const {
      if (!Box.intersectsWithBox(box)) return;
      // Points into the tree itself, so the answer is valid only while the tree lives.
      out.push_back(&Box);
      for (const OctreeNode* c : Children)
        if (c) c->getBoundingBoxes(box, out);
    }

   private:
    core::aabbox3df Box;
    std::vector<SIndexChunk>* IndexData;
    OctreeNode* Children[8];
    u32 Depth;
  };

  OctreeNode* Root;
  std::vector<SIndexData> IndexData;
  u32 NodeCount;
};

}  // namespace vela

#endif
