/*
 * Creates scene nodes from a type or a type name, using fixed default arguments. The constructor
 * fills a table of type and name pairs, which serves both the name lookup behind addSceneNode and
 * the queries that let a caller list what is on offer. Creation itself is a switch that forwards
 * to the scene manager, so a new node type needs both a table entry, to be found by name, and a
 * case, to be built.
 */
#include "engine/scene/manager/CDefaultSceneNodeFactory.h"

#include <cstring>

#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/shapes/ITextSceneNode.h"
#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "engine/scene/nodes/ILightSceneNode.h"
#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/particles/IParticleSystemSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/terrain/ITerrainSceneNode.h"

namespace vela {
namespace scene {

CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(ISceneManager* mgr) : Manager(mgr) {
  VELA_SET_DEBUG_NAME("CDefaultSceneNodeFactory");
  // Order matters: a position in this list is the index callers enumerate by, and the first entry
  // of a type supplies its name. ESNT_OCTREE is listed twice so that both spellings resolve, while
  // looking up its name gives "octree".
  static const struct {
    ESCENE_NODE_TYPE type;
    const c8* name;
  } pairs[] = {{ESNT_CUBE, "cube"},
               {ESNT_SPHERE, "sphere"},
               {ESNT_TEXT, "text"},
               {ESNT_WATER_SURFACE, "waterSurface"},
               {ESNT_TERRAIN, "terrain"},
               {ESNT_SKY_BOX, "skyBox"},
               {ESNT_SKY_DOME, "skyDome"},
               {ESNT_SHADOW_VOLUME, "shadowVolume"},
               {ESNT_OCTREE, "octree"},
               {ESNT_OCTREE, "octTree"},
               {ESNT_MESH, "mesh"},
               {ESNT_LIGHT, "light"},
               {ESNT_EMPTY, "empty"},
               {ESNT_DUMMY_TRANSFORMATION, "dummyTransformation"},
               {ESNT_CAMERA, "camera"},
               {ESNT_BILLBOARD, "billBoard"},
               {ESNT_ANIMATED_MESH, "animatedMesh"},
               {ESNT_PARTICLE_SYSTEM, "particleSystem"},
               {ESNT_CAMERA_MAYA, "cameraMaya"},
               {ESNT_CAMERA_FPS, "cameraFPS"},
               {ESNT_Q3SHADER_SCENE_NODE, "quake3Shader"}};
  for (const auto& p : pairs) SupportedSceneNodeTypes.push_back(SSceneNodeTypePair(p.type, p.name));
}

// A null or unlisted name becomes ESNT_UNKNOWN, which has no case in the switch, so the result is
// null.
ISceneNode* CDefaultSceneNodeFactory::addSceneNode(const c8* typeName, ISceneNode* parent) {
  return addSceneNode(getTypeFromName(typeName), parent);
}

// Meshes and textures are passed as null and sizes are fixed, so the caller has to give the node
// its real content afterwards. Callers must be ready for null even when a type is listed in the
// table.
ISceneNode* CDefaultSceneNodeFactory::addSceneNode(ESCENE_NODE_TYPE type, ISceneNode* parent) {
  // Neutral values shared by the cases: zero for positions and rotations, one for scales.
  const core::vector3df zero(0, 0, 0), one(1, 1, 1);
  switch (type) {
    case ESNT_CUBE:
      return Manager->addCubeSceneNode(10, parent, -1, zero, zero, one);
    case ESNT_SPHERE:
      return Manager->addSphereSceneNode(5, 16, parent, -1, zero, zero, one);
    case ESNT_OCTREE:
      return Manager->addOctreeSceneNode(static_cast<IMesh*>(nullptr), parent, -1, 128, true);
    case ESNT_MESH:
      return Manager->addMeshSceneNode(nullptr, parent, -1, zero, zero, one, true);
    case ESNT_TERRAIN:
      return Manager->addTerrainSceneNode(io::path(), parent, -1, zero, zero, one, video::SColor(0xFFFFFFFF), 4, 17, 0,
                                          true);
    case ESNT_LIGHT:
      return Manager->addLightSceneNode(parent, zero, video::SColorf(1, 1, 1, 1), 100, -1);
    case ESNT_BILLBOARD:
      return Manager->addBillboardSceneNode(parent, core::dimension2d<f32>(10, 10), zero, -1, 0xFFFFFFFF,
                                            0xFFFFFFFF);
    case ESNT_PARTICLE_SYSTEM:
      return Manager->addParticleSystemSceneNode(true, parent, -1, zero, zero, one);
    case ESNT_TEXT:
      // No font to draw with: the scene manager answers null.
      return Manager->addTextSceneNode(nullptr, L"example", video::SColor(0x64FFFFFF), nullptr, zero, -1);
    case ESNT_WATER_SURFACE:
      return Manager->addWaterSurfaceSceneNode(nullptr, 2, 300, 10, parent, -1, zero, zero, one);
    case ESNT_SKY_BOX:
      return Manager->addSkyBoxSceneNode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, parent, -1);
    case ESNT_SKY_DOME:
      return Manager->addSkyDomeSceneNode(nullptr, 16, 8, 0.9f, 2.0f, 1000.0f, parent, -1);
    // The table knows this type, so its name resolves, but no node is made for it here.
    case ESNT_SHADOW_VOLUME:
      return nullptr;
    case ESNT_EMPTY:
      return Manager->addEmptySceneNode(parent, -1);
    case ESNT_DUMMY_TRANSFORMATION:
      return Manager->addDummyTransformationSceneNode(parent, -1);
    case ESNT_CAMERA:
      return Manager->addCameraSceneNode(parent, zero, core::vector3df(0, 0, 100), -1, true);
    case ESNT_ANIMATED_MESH:
      return Manager->addAnimatedMeshSceneNode(nullptr, parent, -1, zero, zero, one, true);
    case ESNT_CAMERA_MAYA:
      return Manager->addCameraSceneNodeMaya(parent, -1500.f, 200.f, 1500.f, -1, true);
    case ESNT_CAMERA_FPS:
      return Manager->addCameraSceneNodeFPS(parent, 100.f, 0.5f, -1, nullptr, 0, false, 0.f, false, true);
    // Reached by ESNT_UNKNOWN from a failed name lookup and by types without a case of their own.
    default:
      return nullptr;
  }
}

// Indices count table entries, not distinct types: 8 and 9 both give ESNT_OCTREE. An index past
// the end gives ESNT_UNKNOWN, which can end an enumeration.
ESCENE_NODE_TYPE CDefaultSceneNodeFactory::getCreateableSceneNodeType(u32 idx) const {
  return idx < SupportedSceneNodeTypes.size() ? SupportedSceneNodeTypes[idx].Type : ESNT_UNKNOWN;
}

// The first match wins. The returned pointer refers to the string held in the table, so it must
// not be freed or kept beyond the factory's life.
const c8* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(ESCENE_NODE_TYPE type) const {
  for (u32 i = 0; i < SupportedSceneNodeTypes.size(); ++i)
    if (SupportedSceneNodeTypes[i].Type == type) return SupportedSceneNodeTypes[i].TypeName.c_str();
  return nullptr;
}

// The argument's type picks the overload: the unsigned position 9 gives "octTree" here, while
// ESNT_OCTREE passed as a type gives "octree".
const c8* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(u32 idx) const {
  return idx < SupportedSceneNodeTypes.size() ? SupportedSceneNodeTypes[idx].TypeName.c_str() : nullptr;
}

ESCENE_NODE_TYPE CDefaultSceneNodeFactory::getTypeFromName(const c8* name) const {
  // Tested first so that the comparisons below do not receive a null string.
  if (!name) return ESNT_UNKNOWN;
  for (u32 i = 0; i < SupportedSceneNodeTypes.size(); ++i)
    if (SupportedSceneNodeTypes[i].TypeName == name) return SupportedSceneNodeTypes[i].Type;
  return ESNT_UNKNOWN;
}

}  // namespace scene
}  // namespace vela
