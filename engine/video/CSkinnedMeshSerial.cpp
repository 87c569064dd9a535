// tfbx files: a skinned mesh as one gzip-compressed protobuf message.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/KX_SkinnedMeshSerial.pb.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/os.h"
#include "engine/scene/ISceneManager.h"
#include "engine/video/CSkinnedMesh.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace vela {
namespace scene {

namespace pb = trelvo::skinnedmesh;

namespace {

// A loop under this name only marks the mesh as static. The writer then leaves out the skeleton
// and the marker itself.
const char* const StaticMeshTake = "trelvoDummyTakeForStaticMesh";
// Decompressed message data accepted from a tfbx file.
const int MaxTfbxMessageBytes = 524288000;
// Mesh buffers hold their indices as u16, so 65535 is the highest one a file may use.
const u32 MaxIndexValue = 65536;

void setVector3(pb::Vector3d* out, const core::vector3df& v) {
  out->set_x(v.X);
  out->set_y(v.Y);
  out->set_z(v.Z);
}

core::vector3df getVector3(const pb::Vector3d& v) { return core::vector3df(v.x(), v.y(), v.z()); }

void setMatrix(pb::Matrix4* out, const core::CMatrix4& m) {
  for (u32 i = 0; i < 16; ++i) out->add_m(m[i]);
}

// A matrix with fewer than 16 values reads as the identity.
core::CMatrix4 getMatrix(const pb::Matrix4& m) {
  core::CMatrix4 out;
  if (m.m_size() < 16) return out;
  for (int i = 0; i < 16; ++i) out[static_cast<u32>(i)] = m.m(i);
  return out;
}

// Material colours: x red, y green, z blue, w alpha.
void setMaterialColor(pb::Vector4d* out, video::SColor c) {
  out->set_x(static_cast<f32>(c.getRed()));
  out->set_y(static_cast<f32>(c.getGreen()));
  out->set_z(static_cast<f32>(c.getBlue()));
  out->set_w(static_cast<f32>(c.getAlpha()));
}

// Channels truncate toward zero; the low 8 bits are kept.
u32 channel(f32 v) {
  // Casting a float outside the s32 range is undefined, so such values give 0, and the negated
  // test catches NaN as well. Otherwise 255.9 gives 255, 300 gives 44 and -1 gives 255.
  if (!(v > -2147483648.f && v < 2147483648.f)) return 0;
  return static_cast<u32>(static_cast<s32>(v)) & 0xFFu;
}

video::SColor getMaterialColor(const pb::Vector4d& v) {
  return video::SColor(channel(v.w()), channel(v.x()), channel(v.y()), channel(v.z()));
}

std::string narrow(const io::path& p) {
  std::string s;
  s.reserve(p.size());
  for (u32 i = 0; i < p.size(); ++i) s.push_back(static_cast<char>(p[i] & 0xFF));
  return s;
}

io::path widen(const std::string& s) {
  io::path p;
  // Bytes from 0x80 up are sign-extended, so 0xE9 becomes a wide character whose low byte is still
  // 0xE9. The mask in narrow() brings that byte back.
  for (size_t i = 0; i < s.size(); ++i) p.append(static_cast<wchar_t>(static_cast<signed char>(s[i])));
  return p;
}

}  // namespace

// Builds the whole message first, compresses it in memory and only then opens the file. The mesh
// is changed on the way: weighted vertices go back to their static position and normal, so that
// the file does not hold whichever pose was last skinned, and finalize() runs again at the end.
// Without a file name it answers false and leaves the mesh alone; a short write also answers
// false.
bool CSkinnedMesh::writeSkinnedMeshMessage(io::IAttributes* attributes, io::SAttributeReadWriteOptions* options) {
  (void)attributes;
  if (!options || !options->Filename || !options->Filename[0]) {
    os::Printer::log("Could not write tfbx file: no file name given", ELL_ERROR);
    return false;
  }
  const io::path fileName(options->Filename);

  pb::SkinnedMesh message;
  // Version 3 stores normals as they are in memory; the reader negates the normal's Z only for
  // version 2.
  message.set_version(3);

  bool isStaticMesh = false;
  pb::AnimationLoops* loops = message.mutable_loops();
  for (AnimationLoopMap::const_iterator it = AnimationLoops.begin(); it != AnimationLoops.end(); ++it) {
    if (it->first == StaticMeshTake) {
      isStaticMesh = true;
      continue;
    }
    pb::AnimationLoop* loop = loops->add_loops();
    loop->set_name(it->first);
    loop->set_begin(it->second.first);
    loop->set_end(it->second.second);
  }

  pb::Skeleton* skeleton = message.mutable_skeleton();
  if (!isStaticMesh) {
    // No parent link goes into the message. The reader adds each joint with a null parent and
    // takes its local and global matrices as stored.
    for (u32 i = 0; i < Joints.size(); ++i) {
      const SJoint* joint = Joints[i];
      pb::Joint* j = skeleton->add_joints();
      j->set_name(joint->Name.c_str());
      for (u32 k = 0; k < joint->PositionKeys.size(); ++k) {
        pb::PositionKey* key = j->add_positionkeys();
        key->set_frame(joint->PositionKeys[k].Frame);
        setVector3(key->mutable_position(), joint->PositionKeys[k].Position);
      }
      for (u32 k = 0; k < joint->RotationKeys.size(); ++k) {
        pb::RotationKey* key = j->add_rotationkeys();
        key->set_frame(joint->RotationKeys[k].Frame);
        const core::quaternion& q = joint->RotationKeys[k].Rotation;
        pb::Vector4d* r = key->mutable_rotation();
        r->set_x(q.X);
        r->set_y(q.Y);
        r->set_z(q.Z);
        r->set_w(q.W);
      }
      for (u32 k = 0; k < joint->ScaleKeys.size(); ++k) {
        pb::ScaleKey* key = j->add_scalekeys();
        key->set_frame(joint->ScaleKeys[k].Frame);
        setVector3(key->mutable_scale(), joint->ScaleKeys[k].Scale);
      }
      for (u32 k = 0; k < joint->Weights.size(); ++k) {
        const SWeight& w = joint->Weights[k];
        pb::Weight* weight = j->add_weights();
        weight->set_bufferid(w.BufferId);
        weight->set_vertexid(w.VertexId);
        weight->set_strength(w.Strength);
        // A weight naming a buffer or vertex the mesh lacks is still written, but has no vertex to
        // reset. The reset must come before the buffers are written below, or the skinned
        // positions would be saved instead of StaticPos.
        if (w.BufferId < Buffers.size() && w.VertexId < Buffers[w.BufferId]->getVertexCount()) {
          video::S3DVertex* v = Buffers[w.BufferId]->getVertex(w.VertexId);
          v->Pos = w.StaticPos;
          v->Normal = w.StaticNormal;
          Buffers[w.BufferId]->BoundingBoxDirty = true;
        }
      }
      setMatrix(j->mutable_localmatrix(), joint->LocalMatrix);
      setMatrix(j->mutable_localanimatedmatrix(), joint->LocalAnimatedMatrix);
      setMatrix(j->mutable_globalmatrix(), joint->GlobalMatrix);
      setMatrix(j->mutable_globalanimatedmatrix(), joint->GlobalAnimatedMatrix);
      setMatrix(j->mutable_globalinversedmatrix(), joint->GlobalInversedMatrix);
    }
  }

  for (u32 i = 0; i < Buffers.size(); ++i) {
    SSkinMeshBuffer* buffer = Buffers[i];
    pb::MeshBuffer* mb = message.add_meshbuffer();
    const u32 vertexCount = buffer->getVertexCount();
    for (u32 k = 0; k < vertexCount; ++k) {
      const video::S3DVertex* v = buffer->getVertex(k);
      pb::Vertex* vertex = mb->add_vertices();
      setVector3(vertex->mutable_position(), v->Pos);
      setVector3(vertex->mutable_normal(), v->Normal);
      pb::Vector4d* color = vertex->mutable_color();
      // Vertex colours put alpha first, unlike materials: opaque red is stored as 255, 255, 0, 0
      // here and as 255, 0, 0, 255 by setMaterialColor(). The reader relies on both orders.
      color->set_x(static_cast<f32>(v->Color.getAlpha()));
      color->set_y(static_cast<f32>(v->Color.getRed()));
      color->set_z(static_cast<f32>(v->Color.getGreen()));
      color->set_w(static_cast<f32>(v->Color.getBlue()));
      pb::Vector2d* tc = vertex->mutable_texcoords();
      tc->set_x(v->TCoords.X);
      tc->set_y(v->TCoords.Y);
    }
    for (u32 k = 0; k < buffer->Indices.size(); ++k) mb->add_indices(buffer->Indices[k]);
    // Buffer i and its material are added in the same pass, so this id equals the position of the
    // buffer's entry in materialfull.
    mb->set_materialid(static_cast<s32>(i));

    const video::SMaterial& material = buffer->Material;
    pb::MaterialProperty* mp = message.add_materialfull();
    for (u32 layer = 0; layer < 4; ++layer) {
      const video::ITexture* tex = material.TextureLayer[layer].Texture;
      // A layer without a texture gets an empty name, so the names keep their layer numbers:
      // textures on layers 0 and 2 alone give name, empty, name, empty. Layers from 4 up are not
      // written.
      mp->add_texture(tex ? narrow(tex->getName().getPath()) : std::string());
    }
    setMaterialColor(mp->mutable_ambientcolor(), material.AmbientColor);
    setMaterialColor(mp->mutable_diffusecolor(), material.DiffuseColor);
    setMaterialColor(mp->mutable_emissivecolor(), material.EmissiveColor);
    setMaterialColor(mp->mutable_specularcolor(), material.SpecularColor);
    mp->set_shininess(material.Shininess);
  }
  InfluenceCounters.clear();

  std::string bytes;
  {
    google::protobuf::io::StringOutputStream raw(&bytes);
    google::protobuf::io::GzipOutputStream::Options gzOptions;
    gzOptions.format = google::protobuf::io::GzipOutputStream::GZIP;
    gzOptions.compression_level = 1;
    gzOptions.buffer_size = 65536;
    google::protobuf::io::GzipOutputStream gz(&raw, gzOptions);
    message.SerializePartialToZeroCopyStream(&gz);
    // The gzip trailer arrives only when the stream is closed, so both streams are finished inside
    // this block before bytes goes to the file.
    gz.Close();
  }

  bool written = false;
  io::IWriteFile* file = io::createWriteFile(fileName, false);
  if (file) {
    written = file->write(bytes.data(), static_cast<s32>(bytes.size())) == static_cast<s32>(bytes.size());
    file->drop();
  }
  if (!written) os::Printer::log("Could not write tfbx file", fileName, ELL_ERROR);

  // The vertices were put back to their static pose above, so the weights no longer count as bound
  // and finalize() must run, even when the write failed.
  WeightsBound = false;
  finalize();
  return written;
}

// Takes over one reference to file and drops it on each path past the null check. Data that cannot
// be parsed, or a version other than 2 or 3, fails before anything is added to the mesh. From then
// on loops, joints and buffers are added to what the mesh already holds, as nothing is cleared
// here.
bool CSkinnedMesh::readSkinnedMeshMessage(io::IAttributes* attributes, io::SAttributeReadWriteOptions* options,
                                          io::IReadFile* file) {
  if (!file) return false;

  std::vector<char> data;
  const s64 size = file->getSize();
  bool readOk = size >= 0 && size <= 0x7FFFFFFF;
  if (readOk) {
    data.resize(static_cast<size_t>(size));
    readOk = size == 0 || file->read(data.data(), static_cast<s32>(size)) == static_cast<s32>(size);
  }
  // Taken before the drop, which may free the file. The directory of this path is also where
  // textures are looked for a second time.
  const io::path modelPath = options && options->Filename ? io::path(options->Filename) : file->getFileName();
  file->drop();
  if (!readOk) {
    os::Printer::log("Could not read tfbx file", modelPath, ELL_ERROR);
    return false;
  }

  std::unique_ptr<pb::SkinnedMesh> message(new pb::SkinnedMesh);
  // An uncompressed message is tried first. A gzip file starts with 0x1F, which protobuf reads as
  // field 3 with wire type 7; no such type exists, so the plain parse fails at once and the gzip
  // path takes over.
  if (!message->ParsePartialFromArray(data.data(), static_cast<int>(data.size()))) {
    // Removes what the failed attempt may have left, because the merge below adds to the message.
    message->Clear();
    google::protobuf::io::ArrayInputStream raw(data.data(), static_cast<int>(data.size()));
    google::protobuf::io::GzipInputStream gz(&raw, google::protobuf::io::GzipInputStream::AUTO);
    google::protobuf::io::CodedInputStream coded(&gz);
    coded.SetTotalBytesLimit(MaxTfbxMessageBytes);
    // Parsing can also stop early on a damaged stream, so the end of the message and zlib's state
    // are checked too; negative zlib codes are errors.
    const bool parsed =
        message->MergePartialFromCodedStream(&coded) && coded.ConsumedEntireMessage() && gz.ZlibErrorCode() >= 0;
    if (!parsed) {
      os::Printer::log("tfbx file could not be parsed", modelPath, ELL_ERROR);
      return false;
    }
    if (!message->IsInitialized())
      os::Printer::log("tfbx file lacks required fields", message->InitializationErrorString().c_str(), ELL_WARNING);
  }

  if (message->version() != 2 && message->version() != 3) {
    std::fputs("tfbx file has invalid version number. can't load this file.\r\n", stdout);
    std::fflush(stdout);
    os::Printer::log("tfbx file has invalid version number. can't load this file.", ELL_ERROR);
    return false;
  }
  const bool version2 = message->version() == 2;

  if (message->has_loops()) {
    const pb::AnimationLoops& loops = message->loops();
    for (int i = 0; i < loops.loops_size(); ++i) {
      const pb::AnimationLoop& loop = loops.loops(i);
      AnimationLoops.insert(std::make_pair(loop.name(), std::make_pair(loop.begin(), loop.end())));
    }
  }
  message->clear_loops();

  if (message->has_skeleton()) {
    pb::Skeleton* skeleton = message->mutable_skeleton();
    for (int i = 0; i < skeleton->joints_size(); ++i) {
      pb::Joint* j = skeleton->mutable_joints(i);
      SJoint* joint = addJoint(nullptr);
      joint->Name = j->name().c_str();
      for (int k = 0; k < j->positionkeys_size(); ++k) {
        SPositionKey* key = addPositionKey(joint);
        key->Frame = j->positionkeys(k).frame();
        key->Position = getVector3(j->positionkeys(k).position());
      }
      for (int k = 0; k < j->rotationkeys_size(); ++k) {
        SRotationKey* key = addRotationKey(joint);
        key->Frame = j->rotationkeys(k).frame();
        const pb::Vector4d& r = j->rotationkeys(k).rotation();
        key->Rotation.set(r.x(), r.y(), r.z(), r.w());
      }
      for (int k = 0; k < j->scalekeys_size(); ++k) {
        SScaleKey* key = addScaleKey(joint);
        key->Frame = j->scalekeys(k).frame();
        key->Scale = getVector3(j->scalekeys(k).scale());
      }
      for (int k = 0; k < j->weights_size(); ++k) {
        SWeight* w = addWeight(joint);
        w->BufferId = static_cast<u16>(j->weights(k).bufferid());
        w->VertexId = j->weights(k).vertexid();
        w->Strength = j->weights(k).strength();
      }
      joint->LocalMatrix = getMatrix(j->localmatrix());
      joint->LocalAnimatedMatrix = getMatrix(j->localanimatedmatrix());
      joint->GlobalMatrix = getMatrix(j->globalmatrix());
      joint->GlobalAnimatedMatrix = getMatrix(j->globalanimatedmatrix());
      joint->GlobalInversedMatrix = getMatrix(j->globalinversedmatrix());
      j->Clear();
    }
  }
  message->clear_skeleton();

  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  io::IFileSystem* fs = SceneManager ? SceneManager->getFileSystem() : nullptr;
  std::vector<video::SMaterial> materials(static_cast<size_t>(message->materialfull_size()));
  for (int i = 0; i < message->materialfull_size(); ++i) {
    const pb::MaterialProperty& mp = message->materialfull(i);
    video::SMaterial& material = materials[static_cast<size_t>(i)];
    // A colour missing from the file becomes 0 in all four channels, alpha included, instead of
    // keeping the material's default.
    material.AmbientColor = mp.has_ambientcolor() ? getMaterialColor(mp.ambientcolor()) : video::SColor(0);
    material.DiffuseColor = mp.has_diffusecolor() ? getMaterialColor(mp.diffusecolor()) : video::SColor(0);
    material.EmissiveColor = mp.has_emissivecolor() ? getMaterialColor(mp.emissivecolor()) : video::SColor(0);
    material.SpecularColor = mp.has_specularcolor() ? getMaterialColor(mp.specularcolor()) : video::SColor(0);
    material.Shininess = mp.shininess();
    // The material has eight layers; further names are ignored.
    for (int t = 0; t < mp.texture_size() && t < static_cast<int>(video::MATERIAL_MAX_TEXTURES); ++t) {
      const std::string& name = mp.texture(t);
      if (!driver || name.empty()) continue;
      const io::path texName = widen(name);
      video::ITexture* tex = driver->getTexture(texName);
      // When the stored path yields no texture, the same file name is tried in the model's own
      // directory.
      if (!tex && fs) {
        const io::path alt = fs->getFileDirectory(modelPath) + L"/" + fs->getFileBasename(texName, true);
        tex = driver->getTexture(alt);
        if (tex) driver->renameTexture(tex, alt);
      }
      material.TextureLayer[t].Texture = tex;
    }
  }
  message->clear_materialfull();

  core::array<core::stringw> materialIds;
  // Full materials are matched to buffers by position, and materialid is ignored. Without them the
  // ids are collected instead and passed to the caller through attributes.
  const bool hasFullMaterials = !materials.empty();
  for (int i = 0; i < message->meshbuffer_size(); ++i) {
    pb::MeshBuffer* mb = message->mutable_meshbuffer(i);
    // Added before the indices are checked, so a refused buffer stays in the list, empty. The
    // buffer numbers in the joint weights and the material positions therefore still match the
    // file.
    SSkinMeshBuffer* buffer = addSkinBuffer();
    const u32 vertexCount = static_cast<u32>(mb->vertices_size());
    bool indicesOk = true;
    // One index out of range refuses the whole buffer. With 100 vertices the highest valid index
    // is 99, with 70000 it is 65535.
    for (int k = 0; k < mb->indices_size(); ++k)
      if (mb->indices(k) >= vertexCount || mb->indices(k) >= MaxIndexValue) {
        indicesOk = false;
        break;
      }
    if (indicesOk) {
      buffer->StandardVertices.reallocate(vertexCount);
      for (u32 k = 0; k < vertexCount; ++k) {
        const pb::Vertex& v = mb->vertices(static_cast<int>(k));
        video::S3DVertex vertex;
        vertex.Pos = getVector3(v.position());
        vertex.Normal = getVector3(v.normal());
        if (version2) vertex.Normal.Z = -vertex.Normal.Z;
        const pb::Vector4d& c = v.color();
        vertex.Color = video::SColor(channel(c.x()), channel(c.y()), channel(c.z()), channel(c.w()));
        if (v.has_texcoords()) vertex.TCoords = core::vector2df(v.texcoords().x(), v.texcoords().y());
        buffer->StandardVertices.push_back(vertex);
      }
      buffer->Indices.reallocate(static_cast<u32>(mb->indices_size()));
      // The cast loses nothing, since the check above kept each index below MaxIndexValue.
      for (int k = 0; k < mb->indices_size(); ++k) buffer->Indices.push_back(static_cast<u16>(mb->indices(k)));
    } else {
      os::Printer::log("tfbx file: mesh buffer refused, an index is out of range",
                       std::to_string(i).c_str(), ELL_ERROR);
    }
    if (!hasFullMaterials)
      materialIds.push_back(core::stringw(std::to_wstring(mb->materialid()).c_str()));
    else if (static_cast<size_t>(i) < materials.size())
      buffer->Material = materials[static_cast<size_t>(i)];
    mb->Clear();
  }

  if (attributes) {
    if (message->has_material() && message->material().texture_size() > 0) {
      core::array<core::stringw> textures;
      for (int i = 0; i < message->material().texture_size(); ++i)
        textures.push_back(widen(message->material().texture(i)));
      attributes->addArray("Textures", textures);
    }
    // The list stays empty when the file has full materials, so MaterialIds appears only for files
    // without them.
    if (!materialIds.empty()) attributes->addArray("MaterialIds", materialIds);
  }

  message.reset();
  // Comes last, once the joints, weights and buffers are all in the mesh.
  finalize();
  return true;
}

}  // namespace scene
}  // namespace vela
