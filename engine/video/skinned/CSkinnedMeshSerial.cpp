// tfbx files: a skinned mesh as one gzip-compressed protobuf message.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/KX_SkinnedMeshSerial.pb.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/core/velaUtf8.h"
#include "engine/os.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/skinned/CSkinnedMesh.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/skinned/TfbxCensus.h"

namespace vela {
namespace scene {

namespace pb = trelvo::skinnedmesh;

namespace {

// Decompressed message data accepted from a tfbx file.
const int MaxTfbxMessageBytes = 524288000;
// Indices are stored as u16, so 65535 is the largest that fits; readBuffer refuses this value and
// anything above it.
const u32 MaxIndexValue = 65536;

void setVector3(pb::Vector3d* out, const core::vector3df& v) {
  out->set_x(v.X);
  out->set_y(v.Y);
  out->set_z(v.Z);
}

core::vector3df getVector3(const pb::Vector3d& v) { return core::vector3df(v.x(), v.y(), v.z()); }

// Appends, so the target must still be empty; getMatrix takes the first 16 values back in the same
// order.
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
  // Converting a float outside the s32 range is undefined, so such values and NaN give 0 first.
  // Otherwise 300.7 becomes 300 and then 44, and -1.5 becomes -1 and then 255.
  if (!(v > -2147483648.f && v < 2147483648.f)) return 0;
  return static_cast<u32>(static_cast<s32>(v)) & 0xFFu;
}

video::SColor getMaterialColor(const pb::Vector4d& v) {
  // SColor takes alpha first, so w leads here. This undoes setMaterialColor; vertex colours use
  // another order, see readBuffer.
  return video::SColor(channel(v.w()), channel(v.x()), channel(v.y()), channel(v.z()));
}

// Texture names are stored as UTF-8.
std::string narrow(const io::path& p) {
  const core::stringc utf8 = core::wideToUtf8(p.c_str());
  return std::string(utf8.c_str(), utf8.size());
}

// UTF-8 names decode; a name that is not UTF-8 (one byte per character, as
// older writers stored them) keeps its bytes as the code points 0 to 255.
io::path widen(const std::string& s) {
  const u8* bytes = reinterpret_cast<const u8*>(s.data());
  // One malformed sequence anywhere switches the whole name to bytes, so a name is never read half
  // one way and half the other. A lone byte E9 followed by a plain letter, for example, becomes
  // the code point E9.
  bool utf8 = true;
  for (size_t i = 0; i < s.size() && utf8;) {
    const core::Utf8Decoded d = core::decodeUtf8(bytes + i, s.size() - i);
    utf8 = core::isWellFormedUtf8(d);
    // A decoded length of 0 still moves on by one byte, so the scan cannot stall.
    i += d.length ? d.length : 1;
  }
  io::path p;
  p.reallocate(static_cast<u32>(s.size()) + 1);
  for (size_t i = 0; i < s.size();) {
    if (!utf8) {
      p.append(static_cast<wchar_t>(bytes[i++]));
      continue;
    }
    const core::Utf8Decoded d = core::decodeUtf8(bytes + i, s.size() - i);
    p.append(static_cast<wchar_t>(d.codePoint));
    i += d.length;
  }
  return p;
}

}  // namespace

// Builds the whole message in memory, compresses it into a string and writes that in one go. It
// also changes the mesh: weighted vertices go back to the bind pose, and finalize runs at the end
// whether or not the file was written. Only a missing file name returns before anything is
// touched.
bool CSkinnedMesh::writeSkinnedMeshMessage(io::IAttributes* attributes, io::SAttributeReadWriteOptions* options) {
  (void)attributes;
  if (!options || !options->Filename || !options->Filename[0]) {
    os::Printer::log("Could not write tfbx file: no file name given", ELL_ERROR);
    return false;
  }
  const io::path fileName(options->Filename);

  pb::SkinnedMesh message;
  // The reader accepts 2 and 3 and flips the Z of normals for 2. Normals are written below as they
  // stand, so the number must stay 3 for them to come back unchanged.
  message.set_version(3);

  bool isStaticMesh = false;
  pb::AnimationLoops* loops = message.mutable_loops();
  for (AnimationLoopMap::const_iterator it = AnimationLoops.begin(); it != AnimationLoops.end(); ++it) {
    // The dummy take marks a mesh without real animation. It is not written as a loop, and it
    // keeps all joints, with their keys and weights, out of the skeleton.
    if (it->first == DUMMY_TAKE_FOR_STATIC_MESH.c_str()) {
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
        // The message has no field for StaticPos and StaticNormal, so the bind pose has to travel
        // in the vertices. This must happen before the buffers are written below, or an animated
        // pose would be saved. A weight with numbers out of range is still written but moves no
        // vertex.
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
      // Vertex colours are stored as alpha, red, green, blue in x to w, unlike material colours,
      // which put alpha in w. readBuffer depends on this order.
      pb::Vector4d* color = vertex->mutable_color();
      color->set_x(static_cast<f32>(v->Color.getAlpha()));
      color->set_y(static_cast<f32>(v->Color.getRed()));
      color->set_z(static_cast<f32>(v->Color.getGreen()));
      color->set_w(static_cast<f32>(v->Color.getBlue()));
      pb::Vector2d* tc = vertex->mutable_texcoords();
      tc->set_x(v->TCoords.X);
      tc->set_y(v->TCoords.Y);
    }
    for (u32 k = 0; k < buffer->Indices.size(); ++k) mb->add_indices(buffer->Indices[k]);
    // Each buffer gets one full material, added in the same order, and the reader pairs the two by
    // position. The id is therefore just the buffer number.
    mb->set_materialid(static_cast<s32>(i));

    const video::SMaterial& material = buffer->Material;
    pb::MaterialProperty* mp = message.add_materialfull();
    for (u32 layer = 0; layer < 4; ++layer) {
      // An empty name holds the place of a layer without a texture, so that later names keep their
      // layer number when read.
      const video::ITexture* tex = material.TextureLayer[layer].Texture;
      mp->add_texture(tex ? narrow(tex->getName().getPath()) : std::string());
    }
    setMaterialColor(mp->mutable_ambientcolor(), material.AmbientColor);
    setMaterialColor(mp->mutable_diffusecolor(), material.DiffuseColor);
    setMaterialColor(mp->mutable_emissivecolor(), material.EmissiveColor);
    setMaterialColor(mp->mutable_specularcolor(), material.SpecularColor);
    mp->set_shininess(material.Shininess);
  }
  // Vertices and counters have changed by now, so WeightsBound is reset and finalize called below
  // even if the file cannot be written.
  InfluenceCounters.clear();

  std::string bytes;
  {
    google::protobuf::io::StringOutputStream raw(&bytes);
    google::protobuf::io::GzipOutputStream::Options gzOptions;
    gzOptions.format = google::protobuf::io::GzipOutputStream::GZIP;
    // Level 1 is the fastest that zlib offers, at the price of a larger file.
    gzOptions.compression_level = 1;
    gzOptions.buffer_size = 65536;
    google::protobuf::io::GzipOutputStream gz(&raw, gzOptions);
    message.SerializePartialToZeroCopyStream(&gz);
    // Close flushes the last block and the gzip trailer into bytes. Without it the data would be
    // cut short, so it has to come before bytes is used.
    gz.Close();
  }

  bool written = false;
  io::IWriteFile* file = io::createWriteFile(fileName, false);
  if (file) {
    // A short write counts as a failure: the number of bytes written must match the full size.
    written = file->write(bytes.data(), static_cast<s32>(bytes.size())) == static_cast<s32>(bytes.size());
    file->drop();
  }
  if (!written) os::Printer::log("Could not write tfbx file", fileName, ELL_ERROR);

  WeightsBound = false;
  finalize();
  return written;
}

namespace {

// A read file as a protobuf input stream.
class ReadFileStream : public google::protobuf::io::CopyingInputStream {
 public:
  explicit ReadFileStream(io::IReadFile* file) : File(file) {}
  int Read(void* buffer, int size) override {
    // The protobuf stream expects 0 at the end of the data and -1 on an error, so every negative
    // result is mapped to -1. The file is only borrowed and is not dropped here.
    const s32 got = File->read(buffer, size);
    return got < 0 ? -1 : got;
  }

 private:
  io::IReadFile* File;
};

// The message on the file as it is stored: plain, or gzip or zlib data.
class MessageStream {
 public:
  // Goes back to the start of the file, so one file can be read by several of these in turn,
  // though not by two at once, since they share its position.
  MessageStream(io::IReadFile* file, bool compressed) : Source(file), Raw(&Source) {
    file->seek(0);
    if (compressed) Gzip.reset(new google::protobuf::io::GzipInputStream(&Raw, google::protobuf::io::GzipInputStream::AUTO));
    Coded.reset(new google::protobuf::io::CodedInputStream(Gzip ? static_cast<google::protobuf::io::ZeroCopyInputStream*>(Gzip.get()) : &Raw));
    // The limit sits on the outermost stream and so counts bytes after decompression, which also
    // bounds a small file that unpacks to a huge one.
    Coded->SetTotalBytesLimit(MaxTfbxMessageBytes);
  }
  google::protobuf::io::CodedInputStream& coded() { return *Coded; }
  // A zlib error ends the data just as a normal end does, so parsing alone cannot tell them apart.
  // Negative zlib codes are errors; a plain stream has no such state and counts as intact.
  bool streamIntact() const { return !Gzip || Gzip->ZlibErrorCode() >= 0; }

 private:
  // Each member reads from the ones above it. Keep this order: they are built from top to bottom
  // and destroyed in reverse, so no stream outlives its source.
  ReadFileStream Source;
  google::protobuf::io::CopyingInputStreamAdaptor Raw;
  std::unique_ptr<google::protobuf::io::GzipInputStream> Gzip;
  std::unique_ptr<google::protobuf::io::CodedInputStream> Coded;
};

// Parses one length-delimited sub-message in place.
template <typename M>
bool parseDelimited(google::protobuf::io::CodedInputStream& in, M& message) {
  u32 length;
  if (!in.ReadVarint32(&length)) return false;
  // The limit makes parsing stop at the end of the sub-message. ConsumedEntireMessage then tells
  // that end from a stray end tag, and the old limit is restored on failure too. Missing required
  // fields are no error here; callers check IsInitialized.
  const google::protobuf::io::CodedInputStream::Limit limit = in.PushLimit(static_cast<int>(length));
  const bool ok = message.MergePartialFromCodedStream(&in) && in.ConsumedEntireMessage();
  in.PopLimit(limit);
  return ok;
}

// Steps over a sub-message without building it, leaving the stream at the next tag.
bool skipDelimited(google::protobuf::io::CodedInputStream& in) {
  u32 length;
  return in.ReadVarint32(&length) && in.Skip(static_cast<int>(length));
}

void readJoint(CSkinnedMesh* mesh, const pb::Joint& j) {
  // The joint is added without a parent, since the message holds a flat list with no links between
  // joints. The stored global matrices carry the placement instead.
  ISkinnedMesh::SJoint* joint = mesh->addJoint(nullptr);
  joint->Name = j.name().c_str();
  for (int k = 0; k < j.positionkeys_size(); ++k) {
    ISkinnedMesh::SPositionKey* key = mesh->addPositionKey(joint);
    key->Frame = j.positionkeys(k).frame();
    key->Position = getVector3(j.positionkeys(k).position());
  }
  for (int k = 0; k < j.rotationkeys_size(); ++k) {
    ISkinnedMesh::SRotationKey* key = mesh->addRotationKey(joint);
    key->Frame = j.rotationkeys(k).frame();
    const pb::Vector4d& r = j.rotationkeys(k).rotation();
    key->Rotation.set(r.x(), r.y(), r.z(), r.w());
  }
  for (int k = 0; k < j.scalekeys_size(); ++k) {
    ISkinnedMesh::SScaleKey* key = mesh->addScaleKey(joint);
    key->Frame = j.scalekeys(k).frame();
    key->Scale = getVector3(j.scalekeys(k).scale());
  }
  for (int k = 0; k < j.weights_size(); ++k) {
    ISkinnedMesh::SWeight* w = mesh->addWeight(joint);
    w->BufferId = static_cast<u16>(j.weights(k).bufferid());
    w->VertexId = j.weights(k).vertexid();
    w->Strength = j.weights(k).strength();
  }
  joint->LocalMatrix = getMatrix(j.localmatrix());
  joint->LocalAnimatedMatrix = getMatrix(j.localanimatedmatrix());
  joint->GlobalMatrix = getMatrix(j.globalmatrix());
  joint->GlobalAnimatedMatrix = getMatrix(j.globalanimatedmatrix());
  joint->GlobalInversedMatrix = getMatrix(j.globalinversedmatrix());
}

// Colours missing from the message become zero in all four channels, alpha included. Texture names
// keep their position as layer number: an empty first name and a second name fill only layer 1.
video::SMaterial readMaterial(const pb::MaterialProperty& mp, video::IVideoDriver* driver,
                              io::IFileSystem* fs, const io::path& modelPath) {
  video::SMaterial material;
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
    // Second try for models moved along with their textures: the file name alone, looked up in the
    // model's own folder. On success the texture is renamed to the path that worked.
    if (!tex && fs) {
      const io::path alt = fs->getFileDirectory(modelPath) + L"/" + fs->getFileBasename(texName, true);
      tex = driver->getTexture(alt);
      if (tex) driver->renameTexture(tex, alt);
    }
    material.TextureLayer[t].Texture = tex;
  }
  return material;
}

// All indices are checked before anything is stored, so a refused buffer stays empty instead of
// half filled. With three vertices the indices 0 to 2 pass and 3 refuses the buffer. The rest of
// the file still loads.
void readBuffer(const pb::MeshBuffer& mb, SSkinMeshBuffer* buffer, bool version2, size_t index) {
  const u32 vertexCount = static_cast<u32>(mb.vertices_size());
  for (int k = 0; k < mb.indices_size(); ++k)
    if (mb.indices(k) >= vertexCount || mb.indices(k) >= MaxIndexValue) {
      os::Printer::log("tfbx file: mesh buffer refused, an index is out of range", std::to_string(index).c_str(),
                       ELL_ERROR);
      return;
    }
  buffer->StandardVertices.reallocate(vertexCount);
  for (u32 k = 0; k < vertexCount; ++k) {
    const pb::Vertex& v = mb.vertices(static_cast<int>(k));
    video::S3DVertex vertex;
    vertex.Pos = getVector3(v.position());
    vertex.Normal = getVector3(v.normal());
    // Version 2 data has the Z of its normals reversed against version 3; positions are taken
    // unchanged.
    if (version2) vertex.Normal.Z = -vertex.Normal.Z;
    const pb::Vector4d& c = v.color();
    vertex.Color = video::SColor(channel(c.x()), channel(c.y()), channel(c.z()), channel(c.w()));
    if (v.has_texcoords()) vertex.TCoords = core::vector2df(v.texcoords().x(), v.texcoords().y());
    buffer->StandardVertices.push_back(vertex);
  }
  buffer->Indices.reallocate(static_cast<u32>(mb.indices_size()));
  for (int k = 0; k < mb.indices_size(); ++k) buffer->Indices.push_back(static_cast<u16>(mb.indices(k)));
}

}  // namespace

// Reads the file twice: a census that only counts and checks limits, then the conversion into this
// mesh. Once file is not null, its reference is released on every way out, so the caller must not
// drop it again.
bool CSkinnedMesh::readSkinnedMeshMessage(io::IAttributes* attributes, io::SAttributeReadWriteOptions* options,
                                          io::IReadFile* file) {
  if (!file) return false;
  const io::path modelPath = options && options->Filename ? io::path(options->Filename) : file->getFileName();
  const s64 size = file->getSize();
  // The protobuf streams count in int, so sizes beyond the signed 32-bit range are refused at
  // once.
  if (size < 0 || size > 0x7FFFFFFF) {
    os::Printer::log("Could not read tfbx file", modelPath, ELL_ERROR);
    file->drop();
    return false;
  }

  // First the census: the message as it stands, else as gzip or zlib data.
  TfbxCensus census;
  bool compressed = false;
  ETfbxCensus verdict;
  {
    MessageStream plain(file, false);
    // Gzip data fails here at once: its first byte 1F reads as field 3 with wire type 7, which
    // does not exist. That gives Malformed and leads to the second try.
    verdict = takeTfbxCensus(plain.coded(), census);
  }
  // Plain data that counts past a limit is refused as it is.
  if (verdict == ETfbxCensus::Malformed) {
    compressed = true;
    MessageStream gz(file, true);
    verdict = takeTfbxCensus(gz.coded(), census);
    // Damaged compressed data can end exactly between two fields and still count as Ok, so the
    // state of the stream is checked as well.
    if (verdict == ETfbxCensus::Ok && !gz.streamIntact()) verdict = ETfbxCensus::Malformed;
  }
  if (verdict != ETfbxCensus::Ok) {
    if (verdict == ETfbxCensus::OverLimit)
      os::Printer::log(("tfbx file refused, it holds " + census.OverLimit).c_str(), modelPath, ELL_ERROR);
    else
      os::Printer::log("tfbx file could not be parsed", modelPath, ELL_ERROR);
    file->drop();
    return false;
  }
  if (census.Version != 2 && census.Version != 3) {
    os::Printer::log("tfbx file has invalid version number. can't load this file.", modelPath, ELL_ERROR);
    file->drop();
    return false;
  }
  const bool version2 = census.Version == 2;

  // Then the conversion, one part at a time: each message is freed once converted.
  MessageStream stream(file, compressed);
  google::protobuf::io::CodedInputStream& in = stream.coded();
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  io::IFileSystem* fs = SceneManager ? SceneManager->getFileSystem() : nullptr;
  // Taken from the census because fields may come in any order: while a buffer is converted, the
  // materials may still lie ahead.
  const bool hasFullMaterials = census.Materials > 0;
  std::vector<video::SMaterial> materials;
  core::array<core::stringw> materialIds;
  core::array<core::stringw> textures;
  std::string incomplete = census.HasVersion ? std::string() : std::string("version");
  size_t bufferIndex = 0;
  bool ok = true;
  using WFL = google::protobuf::internal::WireFormatLite;

  while (ok) {
    const u32 tag = in.ReadTag();
    if (tag == 0) break;
    const u32 field = tag >> 3;
    // Field 5, the version, is already known from the census. It is skipped here along with
    // unknown fields and known ones of the wrong wire type, so files with extra fields still load.
    if (WFL::GetTagWireType(tag) != WFL::WIRETYPE_LENGTH_DELIMITED || field < 1 || field > 6 || field == 5) {
      ok = WFL::SkipField(&in, tag);
      continue;
    }
    if (field == 1) {
      pb::AnimationLoops loops;
      ok = parseDelimited(in, loops);
      if (incomplete.empty() && !loops.IsInitialized()) incomplete = loops.InitializationErrorString();
      for (int i = 0; ok && i < loops.loops_size(); ++i) {
        const pb::AnimationLoop& loop = loops.loops(i);
        AnimationLoops.insert(std::make_pair(loop.name(), std::make_pair(loop.begin(), loop.end())));
      }
    } else if (field == 3) {
      // The skeleton joint by joint.
      u32 length;
      ok = in.ReadVarint32(&length);
      const google::protobuf::io::CodedInputStream::Limit limit = in.PushLimit(static_cast<int>(length));
      while (ok) {
        const u32 jointTag = in.ReadTag();
        if (jointTag == 0) break;
        // Anything in the skeleton that is not a joint is skipped, and a tag of 0 marks the end of
        // the skeleton set by the limit.
        if (jointTag != WFL::MakeTag(1, WFL::WIRETYPE_LENGTH_DELIMITED)) {
          ok = WFL::SkipField(&in, jointTag);
          continue;
        }
        pb::Joint j;
        ok = parseDelimited(in, j);
        if (!ok) break;
        if (incomplete.empty() && !j.IsInitialized()) incomplete = j.InitializationErrorString();
        readJoint(this, j);
      }
      in.PopLimit(limit);
    } else if (field == 4) {
      pb::Material material;
      ok = parseDelimited(in, material);
      for (int i = 0; ok && i < material.texture_size(); ++i) textures.push_back(widen(material.texture(i)));
    } else if (field == 6) {
      pb::MaterialProperty mp;
      ok = parseDelimited(in, mp);
      if (incomplete.empty() && !mp.IsInitialized()) incomplete = mp.InitializationErrorString();
      if (ok) materials.push_back(readMaterial(mp, driver, fs, modelPath));
    } else {
      // Counts buffers in message order, as the census did, so the same number finds the vertex
      // count in BufferVertices.
      const size_t i = bufferIndex++;
      // The data changed since the census (a file rewritten meanwhile).
      if (i >= census.BufferVertices.size()) {
        ok = false;
        break;
      }
      // Added before the size check on purpose: a refused buffer stays as an empty one, so weights
      // and materials that refer to later buffers by number still match.
      SSkinMeshBuffer* buffer = addSkinBuffer();
      if (census.BufferVertices[i] > TfbxLimits::BufferVertices) {
        // 16-bit indices cannot reach the buffer's vertices.
        os::Printer::log(("tfbx file: mesh buffer refused, it has " + std::to_string(census.BufferVertices[i]) +
                          " vertices and indices reach " + std::to_string(TfbxLimits::BufferVertices) + ", buffer")
                             .c_str(),
                         std::to_string(i).c_str(), ELL_ERROR);
        ok = skipDelimited(in);
        // Keeps the id list in step with the buffers, one entry each, with -1 for the refused one.
        if (!hasFullMaterials) materialIds.push_back(L"-1");
        continue;
      }
      pb::MeshBuffer mb;
      ok = parseDelimited(in, mb);
      if (!ok) break;
      if (incomplete.empty() && !mb.IsInitialized()) incomplete = mb.InitializationErrorString();
      readBuffer(mb, buffer, version2, i);
      if (!hasFullMaterials) materialIds.push_back(core::stringw(std::to_wstring(mb.materialid()).c_str()));
    }
  }
  // The loop also ends on a tag of 0 inside the data. Only a true end of the message, with the
  // compressed stream intact, counts as success.
  ok = ok && in.ConsumedEntireMessage() && stream.streamIntact();
  file->drop();
  // On failure the loops, joints and buffers added so far stay in this mesh, and finalize is not
  // run.
  if (!ok) {
    os::Printer::log("tfbx file could not be parsed", modelPath, ELL_ERROR);
    return false;
  }
  // Missing required fields do not stop the load. The text names the first part found incomplete,
  // and the warning is given for compressed files only.
  if (compressed && !incomplete.empty())
    os::Printer::log("tfbx file lacks required fields", incomplete.c_str(), ELL_WARNING);

  // Done after the loop because materials may come before their buffers in the file. Extra
  // materials are dropped, and buffers beyond the last material keep the one they have.
  for (size_t i = 0; i < materials.size() && i < Buffers.size(); ++i) Buffers[i]->Material = materials[i];

  if (attributes) {
    if (!textures.empty()) attributes->addArray("Textures", textures);
    if (!materialIds.empty()) attributes->addArray("MaterialIds", materialIds);
  }
  finalize();
  return true;
}

}  // namespace scene
}  // namespace vela
