/*
 * Keeps a list of named animated meshes and holds one reference to each, taken in addMesh and
 * given back when the entry is removed or cleared. Lookup by mesh pointer walks the list, while
 * lookup by name sorts it and then searches by halves. Sorting, renaming and removing move
 * entries, so an index or a name reference obtained earlier may afterwards belong to another
 * entry.
 */
#include "engine/scene/meshes/CMeshCache.h"

#include "engine/scene/meshes/IAnimatedMesh.h"

namespace vela {
namespace scene {

const io::SNamedPath EmptyNamedPath;

CMeshCache::CMeshCache() { VELA_SET_DEBUG_NAME("CMeshCache"); }

CMeshCache::~CMeshCache() { clear(); }

void CMeshCache::addMesh(const io::path& name, IAnimatedMesh* mesh) {
  // Names are not checked for duplicates: adding a name twice makes two entries, each with its own
  // reference.
  if (!mesh) return;
  mesh->grab();
  Meshes.push_back(MeshEntry(name, mesh));
}

s32 CMeshCache::findStatic(const IMesh* mesh, bool alsoAnimated) const {
  if (!mesh) return -1;
  for (u32 i = 0; i < Meshes.size(); ++i) {
    IAnimatedMesh* am = Meshes[i].Mesh;
    if ((alsoAnimated && static_cast<const IMesh*>(am) == mesh) || am->getMesh(0, 255, -1, -1) == mesh)
      return static_cast<s32>(i);
  }
  return -1;
}

void CMeshCache::removeMesh(const IMesh* const mesh) {
  const s32 i = findStatic(mesh, false);
  if (i < 0) return;
  Meshes[static_cast<u32>(i)].Mesh->drop();
  Meshes.erase(static_cast<u32>(i));
}

void CMeshCache::removeMesh(const IAnimatedMesh* const mesh) {
  const s32 i = getMeshIndex(mesh);
  if (i < 0) return;
  Meshes[static_cast<u32>(i)].Mesh->drop();
  Meshes.erase(static_cast<u32>(i));
}

s32 CMeshCache::getMeshIndex(const IMesh* const mesh) const { return findStatic(mesh, false); }

s32 CMeshCache::getMeshIndex(const IAnimatedMesh* const mesh) const {
  if (!mesh) return -1;
  // The remembered index is only a hint and is checked against the entry itself, so relaxed
  // ordering is enough and a stale value merely leads to the full search.
  const u32 last = LastFound.load(std::memory_order_relaxed);
  if (last < Meshes.size() && Meshes[last].Mesh == mesh) return static_cast<s32>(last);
  for (u32 i = 0; i < Meshes.size(); ++i)
    if (Meshes[i].Mesh == mesh) {
      LastFound.store(i, std::memory_order_relaxed);
      return static_cast<s32>(i);
    }
  return -1;
}

IAnimatedMesh* CMeshCache::getMeshByIndex(u32 index) { return index < Meshes.size() ? Meshes[index].Mesh : nullptr; }

IAnimatedMesh* CMeshCache::getMeshByName(const io::path& name) {
  // The entries in key order; only the key of the name is made.
  Meshes.sort();
  const io::path key = io::SNamedPath::makeKey(name);
  // Finds the first entry whose key is not less than the wanted one, within the range of count
  // entries starting at first. The test after the loop tells a match from the place where the key
  // would have stood.
  u32 first = 0;
  for (u32 count = Meshes.size(); count > 0;) {
    const u32 half = count / 2;
    if (Meshes[first + half].NamedPath.getInternalName() < key) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first < Meshes.size() && !(key < Meshes[first].NamedPath.getInternalName()) ? Meshes[first].Mesh : nullptr;
}

const io::SNamedPath& CMeshCache::getMeshName(const IMesh* const mesh) const {
  const s32 i = findStatic(mesh, true);
  return i >= 0 ? Meshes[static_cast<u32>(i)].NamedPath : EmptyNamedPath;
}

const io::SNamedPath& CMeshCache::getMeshName(const IAnimatedMesh* const mesh) const {
  const s32 i = getMeshIndex(mesh);
  return i >= 0 ? Meshes[static_cast<u32>(i)].NamedPath : EmptyNamedPath;
}

const io::SNamedPath& CMeshCache::getMeshName(u32 index) const {
  return index < Meshes.size() ? Meshes[index].NamedPath : EmptyNamedPath;
}

bool CMeshCache::renameAt(s32 index, const io::path& name) {
  if (index < 0 || static_cast<u32>(index) >= Meshes.size()) return false;
  // The entry is copied before it is erased. Its mesh reference moves with the copy, so neither
  // grab nor drop is called.
  MeshEntry e = Meshes[static_cast<u32>(index)];
  e.NamedPath.setPath(name);
  // Re-appending clears the sorted mark; the entries go back in order.
  Meshes.erase(static_cast<u32>(index));
  Meshes.push_back(e);
  Meshes.sort();
  return true;
}

bool CMeshCache::renameMesh(const IMesh* const mesh, const io::path& name) {
  return renameAt(findStatic(mesh, true), name);
}

bool CMeshCache::renameMesh(const IAnimatedMesh* const mesh, const io::path& name) {
  return renameAt(getMeshIndex(mesh), name);
}

bool CMeshCache::renameMesh(u32 index, const io::path& name) {
  return index < Meshes.size() && renameAt(static_cast<s32>(index), name);
}

void CMeshCache::clear() {
  for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i].Mesh->drop();
  Meshes.clear();
}

void CMeshCache::clearUnusedMeshes() {
  for (u32 i = 0; i < Meshes.size();) {
    // A count of 1 means that only the cache still holds the mesh. After an erase the next entry
    // slides into position i, so i advances only when an entry is kept.
    if (Meshes[i].Mesh->getReferenceCount() == 1) {
      Meshes[i].Mesh->drop();
      Meshes.erase(i);
    } else {
      ++i;
    }
  }
}

}  // namespace scene
}  // namespace vela
