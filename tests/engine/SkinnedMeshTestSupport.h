#ifndef TESTS_ENGINE_SKINNED_MESH_TEST_SUPPORT_H
#define TESTS_ENGINE_SKINNED_MESH_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "engine/ILogger.h"
#include "engine/os.h"
#include "engine/video/CSkinnedMesh.h"

namespace vela_skin_test {

using namespace vela;
using scene::CSkinnedMesh;
using scene::ISkinnedMesh;

// Collects engine log lines ("text" or "text hint") while installed.
class CapturingLogger : public ILogger {
 public:
  CapturingLogger() : Previous(os::Printer::Logger.load()) { os::Printer::Logger = this; }
  ~CapturingLogger() override { os::Printer::Logger = Previous; }
  ELogLevel getLogLevel() const override { return ELL_INFORMATION; }
  void setLogLevel(ELogLevel) override {}
  void log(const wchar_t* text, ELogLevel ll) override { add(narrow(text), ll); }
  void log(const wchar_t* text, const wchar_t* hint, ELogLevel ll) override {
    add(narrow(text) + " " + narrow(hint), ll);
  }
  void log(const c8* text, const wchar_t* hint, ELogLevel ll) override { add(std::string(text) + " " + narrow(hint), ll); }
  void log(const c8* text, const c8* hint, ELogLevel ll) override { add(std::string(text) + " " + hint, ll); }
  void log(const c8* text, ELogLevel ll) override { add(text, ll); }

  bool has(const std::string& line, ELogLevel ll) const {
    for (size_t i = 0; i < Lines.size(); ++i)
      if (Lines[i] == line && Levels[i] == ll) return true;
    return false;
  }
  size_t count(const std::string& line) const {
    size_t n = 0;
    for (const std::string& l : Lines) n += l == line ? 1 : 0;
    return n;
  }

  std::vector<std::string> Lines;
  std::vector<ELogLevel> Levels;

 private:
  static std::string narrow(const wchar_t* t) {
    std::string s;
    for (; t && *t; ++t) s.push_back(static_cast<char>(*t));
    return s;
  }
  void add(const std::string& s, ELogLevel ll) {
    Lines.push_back(s);
    Levels.push_back(ll);
  }
  ILogger* Previous;
};

inline scene::SSkinMeshBuffer* addQuadBuffer(CSkinnedMesh* mesh, u32 vertexCount, f32 x0 = 0.f) {
  scene::SSkinMeshBuffer* b = mesh->addSkinBuffer();
  for (u32 i = 0; i < vertexCount; ++i)
    b->StandardVertices.push_back(video::S3DVertex(core::vector3df(x0 + static_cast<f32>(i), 1.f, 0.f),
                                                   core::vector3df(0, 1, 0), video::SColor(255, 255, 255, 255),
                                                   core::vector2df(0, 0)));
  for (u32 i = 0; i + 2 < vertexCount; ++i) {
    b->Indices.push_back(static_cast<u16>(i));
    b->Indices.push_back(static_cast<u16>(i + 1));
    b->Indices.push_back(static_cast<u16>(i + 2));
  }
  return b;
}

inline void addWeight(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, u16 buffer, u32 vertex, f32 strength) {
  ISkinnedMesh::SWeight* w = mesh->addWeight(joint);
  w->BufferId = buffer;
  w->VertexId = vertex;
  w->Strength = strength;
}

inline void addPosKey(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, f32 frame, const core::vector3df& p) {
  ISkinnedMesh::SPositionKey* k = mesh->addPositionKey(joint);
  k->Frame = frame;
  k->Position = p;
}

inline void addRotKey(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, f32 frame, const core::quaternion& q) {
  ISkinnedMesh::SRotationKey* k = mesh->addRotationKey(joint);
  k->Frame = frame;
  k->Rotation = q;
}

inline void addScaleKey(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, f32 frame, const core::vector3df& s) {
  ISkinnedMesh::SScaleKey* k = mesh->addScaleKey(joint);
  k->Frame = frame;
  k->Scale = s;
}

}  // namespace vela_skin_test

#endif
