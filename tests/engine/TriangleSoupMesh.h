#ifndef TESTS_ENGINE_TRIANGLE_SOUP_MESH_H
#define TESTS_ENGINE_TRIANGLE_SOUP_MESH_H

// A mesh of one buffer holding the given triangles, three vertices of their
// own each, for the collision and triangle-selector tests.

#include <vector>

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/meshes/SMesh.h"

namespace vela_scene_test {

inline vela::scene::SMesh* triangleSoupMesh(const std::vector<vela::core::triangle3df>& tris) {
  vela::scene::SMeshBuffer* b = new vela::scene::SMeshBuffer();
  for (const vela::core::triangle3df& t : tris)
    for (const vela::core::vector3df& p : {t.pointA, t.pointB, t.pointC}) {
      vela::video::S3DVertex v;
      v.Pos = p;
      b->Vertices.push_back(v);
      b->Indices.push_back(static_cast<vela::u16>(b->Vertices.size() - 1));
    }
  b->recalculateBoundingBox();
  vela::scene::SMesh* m = new vela::scene::SMesh();
  m->addMeshBuffer(b);
  b->drop();
  m->recalculateBoundingBox();
  return m;
}

}  // namespace vela_scene_test

#endif
