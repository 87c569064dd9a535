#ifndef VELA_SCENE_C_PLY_MESH_FILE_LOADER_H
#define VELA_SCENE_C_PLY_MESH_FILE_LOADER_H

#include "engine/core/velaArray.h"
#include "engine/core/velaString.h"
#include "engine/scene/loaders/IMeshLoader.h"

namespace vela {
namespace scene {

class CDynamicMeshBuffer;

enum E_PLY_PROPERTY_TYPE {
  EPLYPT_INT8 = 0,
  EPLYPT_INT16,
  EPLYPT_INT32,
  EPLYPT_FLOAT32,
  EPLYPT_FLOAT64,
  EPLYPT_LIST,
  EPLYPT_UNKNOWN
};

// Reads ASCII and binary PLY files into one mesh buffer, streaming through a fixed buffer.
class CPLYMeshFileLoader : public IMeshLoader {
 public:
  CPLYMeshFileLoader();
  ~CPLYMeshFileLoader() override;

  bool isALoadableFileExtension(const io::path& filename) const override;
  IAnimatedMesh* createMesh(io::IReadFile* file) override;

  struct SPLYProperty {
    core::stringc Name;
    E_PLY_PROPERTY_TYPE Type;
    E_PLY_PROPERTY_TYPE CountType;
    E_PLY_PROPERTY_TYPE ItemType;
  };

  struct SPLYElement {
    core::stringc Name;
    s32 Count;
    core::array<SPLYProperty> Properties;
    bool IsFixedWidth;
    u32 KnownSize;
  };

 private:
  static E_PLY_PROPERTY_TYPE getPropertyType(const c8* typeString);
  static u32 propertySize(E_PLY_PROPERTY_TYPE t);

  // Creates mb once the header has been read and fills it from the body.
  bool readHeaderAndBody(CDynamicMeshBuffer*& mb, u32& vertexCount);
  void readVertex(const SPLYElement& element, CDynamicMeshBuffer* mb);
  void readFace(const SPLYElement& element, CDynamicMeshBuffer* mb);
  void skipElement(const SPLYElement& element);
  void skipProperty(const SPLYProperty& property);
  f32 getFloat(E_PLY_PROPERTY_TYPE t);
  u32 getInt(E_PLY_PROPERTY_TYPE t);
  bool atEndOfData() const;
  void fillBuffer();
  c8* getNextLine();
  c8* getNextWord();
  void moveForward(u32 bytes);
  const u8* takeBinary(u32 bytes);
  void clearElements();

  core::array<SPLYElement*> ElementList;
  core::array<u32> FaceIndices;
  io::IReadFile* File;
  c8* Buffer;
  c8* StartPointer;
  c8* EndPointer;
  c8* LineEndPointer;
  c8 LineEndChar;
  bool IsBinaryFile;
  bool IsWrongEndian;
  bool EndOfFile;
  // A binary value was asked for past the end of the data.
  bool ReadPastEnd;
};

}  // namespace scene
}  // namespace vela

#endif
