/*
 * Turns OBJ text and its material files into an animated mesh, with separate buffers for each
 * material and group in use. createMesh reads the whole file into memory and walks it by line:
 * coordinates go into lists, group and material names are remembered, and each face adds vertices
 * and indices to the buffer of the material that findMtl returns. Materials are owned by one list,
 * and two maps hold positions in it, so entries are only appended during a load. cleanUp empties
 * list and maps after each load, which the next one needs because entry 0 has to be its default
 * material.
 */
#include "engine/scene/loaders/COBJMeshFileLoader.h"

#include <string.h>

#include <cmath>
#include <string>

#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/os.h"
#include "engine/scene/meshes/IMeshManipulator.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

// 16-bit indices address at most this many vertices per buffer.
const u32 MAX_BUFFER_VERTICES = 65536;
// What one model may hold: positions, normals and texture coordinates of
// each kind, vertices of all buffers, and indices of all buffers.
const u32 MAX_MODEL_LIST_ENTRIES = 1u << 22;
const u32 MAX_MODEL_VERTICES = 1u << 22;
const u32 MAX_MODEL_INDICES = 1u << 24;
// Counts the terminator, so a word keeps at most 511 characters.
const u32 WORD_BUFFER_LENGTH = 512;

bool isWhitespace(c8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isLineEnd(c8 c) { return c == '\n' || c == '\r'; }
bool isDigit(c8 c) { return c >= '0' && c <= '9'; }

// Past the first line end, then past all whitespace (blank lines, leading blanks).
const c8* goNextLine(const c8* p, const c8* end) {
  while (p < end && !isLineEnd(*p)) ++p;
  // For a line ending in "\r\n" this passes the '\r', and the next loop takes the '\n' with the
  // blanks. The cursor then stands on the first character of the next statement, which the parsers
  // switch on.
  if (p < end) ++p;
  while (p < end && isWhitespace(*p)) ++p;
  return p;
}

// Copies the next word of the current line into out (cut to outSize - 1 characters).
const c8* readWord(const c8* p, const c8* end, c8* out, u32 outSize) {
  while (p < end && isWhitespace(*p) && !isLineEnd(*p)) ++p;
  u32 n = 0;
  while (p < end && !isWhitespace(*p)) {
    // Characters that do not fit are dropped but still passed over, so the cursor ends behind the
    // whole word and not in its middle.
    if (n + 1 < outSize) out[n++] = *p;
    ++p;
  }
  // At the end of a line the result is an empty word, and the cursor stays on the line end. The
  // face loop stops on that.
  out[n] = 0;
  return p;
}

// Skips the keyword the cursor stands on.
const c8* skipWord(const c8* p, const c8* end) {
  c8 tmp[WORD_BUFFER_LENGTH];
  return readWord(p, end, tmp, WORD_BUFFER_LENGTH);
}

const c8* readFloat(const c8* p, const c8* end, f32& out, u32 maxLength) {
  c8 word[256];
  // A maxLength of 15 gives a size of 16, which is 15 characters and the terminator; 255 uses the
  // full array.
  p = readWord(p, end, word, maxLength + 1 < sizeof(word) ? maxLength + 1 : sizeof(word));
  out = core::fast_atof(word);
  return p;
}

// Maps 0..1 to 0..255 and cuts the fraction off: 0.5 becomes 127.5 and then 127.
u32 colorByte(f32 v) {
  const f32 scaled = v * 255.f;
  // Written as a negated comparison so that a NaN also gives 0. Converting a NaN, a negative or an
  // oversized float to u32 would be undefined.
  if (!(scaled > 0.f)) return 0;
  if (scaled >= 255.f) return 255;
  return static_cast<u32>(scaled);
}

// Position, texture and normal indices of one face corner; -1 where absent.
void retrieveVertexIndices(const c8* word, s32 idx[3], const u32 counts[3]) {
  c8 num[16];
  u32 len = 0;
  u32 which = 0;
  idx[0] = idx[1] = idx[2] = -1;
  const c8* p = word;
  while (*p && isWhitespace(*p)) ++p;
  // Fields are separated by '/'. "7/2/5" gives 6, 1 and 4; in "7//5" the middle field is empty and
  // keeps its -1, while the next number still lands in the normal's slot.
  for (;; ++p) {
    const c8 c = *p;
    if (isDigit(c) || c == '-') {
      if (len < 15) num[len++] = c;
    } else if (c == '/' || c == ' ' || c == 0) {
      num[len] = 0;
      if (len) {
        const s32 v = core::strtol10(num);
        // Positive numbers count from 1, negative ones back from the end of what has been read so
        // far: with 8 positions, -1 gives 8 - 1 = 7, the last one. Results may still be out of
        // range, so the caller has to check them against counts.
        idx[which] = num[0] == '-' ? static_cast<s32>(counts[which]) + v : v - 1;
      }
      len = 0;
      // Stops after the third field or at the end of the word, so which never indexes past the
      // arrays.
      if (++which > 2 || c == 0) break;
    }
  }
}

core::stringw widen(const c8* s) { return core::stringw(s); }

// 1-based number of the line the cursor stands on (for messages only).
u32 lineNumber(const c8* start, const c8* at) {
  u32 line = 1;
  // Scans from the start of the text on each call, so it is used when a problem is recorded and
  // not for every line.
  for (const c8* p = start; p < at; ++p) line += *p == '\n';
  return line;
}

// Backslashes become slashes and a leading "./" goes.
void tidyTextureName(core::stringw& s) {
  // Done first so that a leading ".\" is also found by the next test: ".\tex\a.png" becomes
  // "./tex/a.png" and then "tex/a.png".
  s.replace(L'\\', L'/');
  if (s.size() >= 2 && s[0] == L'.' && s[1] == L'/') s = s.subString(2, static_cast<s32>(s.size()) - 2);
}

}  // namespace

// Starts with one reference to an empty buffer, whose material holds the colours used when a
// material file sets none.
COBJMeshFileLoader::SObjMtl::SObjMtl()
    : Meshbuffer(new SMeshBuffer()), Bumpiness(1.0f), Illumination(0), RecalculateNormals(false) {
  video::SMaterial& m = Meshbuffer->Material;
  m.AmbientColor = video::SColorf(0.2f, 0.2f, 0.2f, 1.0f).toSColor();
  m.DiffuseColor = video::SColorf(0.8f, 0.8f, 0.8f, 1.0f).toSColor();
  m.SpecularColor = video::SColorf(1.0f, 1.0f, 1.0f, 1.0f).toSColor();
  m.Shininess = 0.0f;
}

// Copies the look of a material but none of its geometry. The new buffer is empty, and VertMap and
// FullBuffers stay empty too, because their contents belong to the source's buffers.
// RecalculateNormals starts at false since it depends on the faces added later.
COBJMeshFileLoader::SObjMtl::SObjMtl(const SObjMtl& o)
    : Meshbuffer(new SMeshBuffer()),
      Name(o.Name),
      Group(o.Group),
      Bumpiness(o.Bumpiness),
      Illumination(o.Illumination),
      RecalculateNormals(false) {
  Meshbuffer->Material = o.Meshbuffer->Material;
}

// Gives up only this material's references; createMesh counts on the mesh holding its own to the
// buffers that were added to it.
COBJMeshFileLoader::SObjMtl::~SObjMtl() {
  Meshbuffer->drop();
  for (u32 i = 0; i < FullBuffers.size(); ++i) FullBuffers[i]->drop();
}

COBJMeshFileLoader::COBJMeshFileLoader(ISceneManager* smgr, io::IFileSystem* fs) : SceneManager(smgr), FileSystem(fs) {
  VELA_SET_DEBUG_NAME("COBJMeshFileLoader");
  // Held until the destructor drops it. The scene manager is stored without a reference, so it has
  // to outlive its use here.
  if (FileSystem) FileSystem->grab();
}

COBJMeshFileLoader::~COBJMeshFileLoader() {
  cleanUp();
  if (FileSystem) FileSystem->drop();
}

bool COBJMeshFileLoader::isALoadableFileExtension(const io::path& filename) const {
  return core::hasFileExtension(filename, "obj");
}

// The maps store positions in Materials, so they have to be cleared together with it.
void COBJMeshFileLoader::cleanUp() {
  for (u32 i = 0; i < Materials.size(); ++i) delete Materials[i];
  Materials.clear();
  FirstByNameAndGroup.clear();
  LastByName.clear();
}

namespace {

std::string key(const core::stringc& s) { return std::string(s.c_str(), s.size()); }

std::string key(const core::stringc& name, const core::stringc& group) {
  std::string k = key(name);
  // The zero byte keeps pairs apart that would otherwise join to the same text, such as "ab" with
  // "c" and "a" with "bc".
  k += '\0';
  k += key(group);
  return k;
}

}  // namespace

// Takes ownership of mtl. Its name and group must be final by now, because they become keys.
void COBJMeshFileLoader::addMaterial(SObjMtl* mtl) {
  const u32 index = Materials.size();
  Materials.push_back(mtl);
  // emplace leaves an existing entry alone, while the assignment below overwrites it. If entries 1
  // and 2 share name and group, the first map answers 1 and the second 2.
  FirstByNameAndGroup.emplace(key(mtl->Name, mtl->Group), index);
  LastByName[key(mtl->Name)] = index;
}

IAnimatedMesh* COBJMeshFileLoader::createMesh(io::IReadFile* file) {
  if (!file) return nullptr;
  const s64 fileSize = file->getSize();
  // read() takes the size as s32, so larger files are refused before the cast.
  if (fileSize <= 0 || fileSize > 0x7FFFFFFF) return nullptr;

  core::array<core::vector3df> vertexBuffer;
  core::array<core::vector3df> normalsBuffer;
  core::array<core::vector2df> textureCoordBuffer;

  // The default material sits at index 0 with an empty name and group. It receives faces that come
  // before any material is chosen, and findMtl copies it for names it does not know.
  SObjMtl* currMtl = new SObjMtl();
  addMaterial(currMtl);
  u32 smoothingGroup = 0;
  (void)smoothingGroup;

  const io::path relPath = FileSystem ? FileSystem->getFileDirectory(file->getFileName()) + "/" : io::path();

  c8* buf = new c8[static_cast<size_t>(fileSize) + 1];
  memset(buf, 0, static_cast<size_t>(fileSize) + 1);
  file->seek(0);
  s32 got = file->read(buf, static_cast<s32>(fileSize));
  if (got < 0) got = 0;
  // Parsing ends at the bytes really read, so a short read does not run on into the zeroed rest.
  const c8* const bufEnd = buf + got;

  io::IAttributes* params = SceneManager ? SceneManager->getParameters() : nullptr;
  // Without a scene manager or parameters both options stay on. With groups ignored, grpName
  // remains empty and faces are sorted by material name alone.
  const bool useGroups = !(params && params->getAttributeAsBool("OBJ_IgnoreGroups"));
  const bool useMaterials = !(params && params->getAttributeAsBool("OBJ_IgnoreMaterialFiles"));

  core::stringc grpName, mtlName;
  // A group or material line only sets this flag; the lookup waits for the next face. Names can
  // thus change in either order with one lookup, and a group without faces creates no material.
  bool mtlChanged = false;
  bool failed = false;
  core::array<video::S3DVertex> corners;
  core::array<u16> faceCorners;
  u32 nonFiniteFaces = 0;
  u32 firstNonFiniteLine = 0;
  std::string badCorner;
  u32 badCornerLine = 0;
  u32 modelVertices = 0;
  u32 modelIndices = 0;
  const char* overLimit = nullptr;
  c8 word[WORD_BUFFER_LENGTH];

  const c8* p = buf;
  while (p < bufEnd && !failed) {
    // Only the first character decides here, so a keyword is recognised by its initial, and
    // unknown lines are skipped.
    switch (*p) {
      case 'v':
        // Checked before a line is added. The break leaves only the switch; failed then ends the
        // loop.
        if (vertexBuffer.size() >= MAX_MODEL_LIST_ENTRIES || normalsBuffer.size() >= MAX_MODEL_LIST_ENTRIES ||
            textureCoordBuffer.size() >= MAX_MODEL_LIST_ENTRIES) {
          overLimit = "positions, normals or texture coordinates";
          failed = true;
          break;
        }
        if (p + 1 < bufEnd && p[1] == ' ') {
          core::vector3df v;
          const c8* q = readFloat(p + 1, bufEnd, v.X, 255);
          q = readFloat(q, bufEnd, v.Y, 255);
          readFloat(q, bufEnd, v.Z, 255);
          // Positions and normals are both mirrored on X. Mirroring reverses the winding of a
          // face, which is why the triangles below are written in reverse corner order.
          v.X = -v.X;
          vertexBuffer.push_back(v);
        } else if (p + 1 < bufEnd && p[1] == 'n') {
          core::vector3df v;
          const c8* q = readFloat(p + 2, bufEnd, v.X, 255);
          q = readFloat(q, bufEnd, v.Y, 255);
          readFloat(q, bufEnd, v.Z, 255);
          v.X = -v.X;
          normalsBuffer.push_back(v);
        } else if (p + 1 < bufEnd && p[1] == 't') {
          core::vector2df t;
          const c8* q = readFloat(p + 2, bufEnd, t.X, 255);
          readFloat(q, bufEnd, t.Y, 255);
          // Turns the vertical texture axis over: 0.25 becomes 0.75.
          t.Y = 1.f - t.Y;
          textureCoordBuffer.push_back(t);
        }
        break;
      case 'g':
        readWord(skipWord(p, bufEnd), bufEnd, word, WORD_BUFFER_LENGTH);
        if (useGroups) grpName = word[0] ? word : "default";
        mtlChanged = true;
        break;
      case 'u':
        readWord(skipWord(p, bufEnd), bufEnd, word, WORD_BUFFER_LENGTH);
        mtlName = word;
        mtlChanged = true;
        break;
      case 'm':
        if (useMaterials) {
          readWord(skipWord(p, bufEnd), bufEnd, word, WORD_BUFFER_LENGTH);
          // Appends to Materials in the middle of the walk. currMtl stays valid because the list
          // stores pointers, not the objects themselves.
          readMTL(word, relPath);
        }
        break;
      case 's':
        readWord(skipWord(p, bufEnd), bufEnd, word, WORD_BUFFER_LENGTH);
        break;
      case 'f': {
        if (mtlChanged) {
          SObjMtl* found = findMtl(mtlName, grpName);
          // A null result means an unknown name outside any group; faces then go on into the
          // current material.
          if (found) currMtl = found;
          mtlChanged = false;
        }
        const video::SColor color = currMtl->Meshbuffer->Material.DiffuseColor;
        // Taken anew for each face, since negative indices count back from the entries read up to
        // this line.
        const u32 counts[3] = {vertexBuffer.size(), textureCoordBuffer.size(), normalsBuffer.size()};
        corners.set_used(0);
        bool finite = true;
        const c8* q = skipWord(p, bufEnd);
        for (;;) {
          q = readWord(q, bufEnd, word, WORD_BUFFER_LENGTH);
          if (!word[0]) break;
          s32 idx[3];
          retrieveVertexIndices(word, idx, counts);
          // Without a position the corner cannot be placed, so the whole file is refused. A bad
          // texture or normal index only falls back to a default below.
          if (idx[0] < 0 || static_cast<u32>(idx[0]) >= counts[0]) {
            badCorner = word;
            badCornerLine = lineNumber(buf, p);
            failed = true;
            break;
          }
          video::S3DVertex v;
          v.Pos = vertexBuffer[static_cast<u32>(idx[0])];
          finite = finite && std::isfinite(v.Pos.X) && std::isfinite(v.Pos.Y) && std::isfinite(v.Pos.Z);
          v.Color = color;
          if (idx[1] >= 0 && static_cast<u32>(idx[1]) < counts[1])
            v.TCoords = textureCoordBuffer[static_cast<u32>(idx[1])];
          else
            v.TCoords.set(0.f, 0.f);
          if (idx[2] >= 0 && static_cast<u32>(idx[2]) < counts[2]) {
            v.Normal = normalsBuffer[static_cast<u32>(idx[2])];
          } else {
            v.Normal.set(0.f, 0.f, 0.f);
            // One corner without a normal is enough to have the normals of all this material's
            // buffers recalculated at the end.
            currMtl->RecalculateNormals = true;
          }
          corners.push_back(v);
        }
        // Faces with fewer than three corners are skipped without a message, as are those too
        // large for one buffer.
        if (failed || corners.size() < 3 || corners.size() > MAX_BUFFER_VERTICES) break;
        // A corner at an infinite or undefined place would spoil the bounding box.
        if (!finite) {
          // The line number is worked out for the first such face only, as that means scanning the
          // text from its start.
          if (!nonFiniteFaces++) firstNonFiniteLine = lineNumber(buf, p);
          break;
        }
        // A buffer that could pass the 16-bit limit with this face is closed and a fresh one started.
        if (currMtl->Meshbuffer->Vertices.size() + corners.size() > MAX_BUFFER_VERTICES) {
          // The full buffer is kept for the final mesh, and the new one takes over its material.
          // VertMap has to be cleared because its indices refer to the old buffer.
          SMeshBuffer* fresh = new SMeshBuffer();
          fresh->Material = currMtl->Meshbuffer->Material;
          currMtl->FullBuffers.push_back(currMtl->Meshbuffer);
          currMtl->Meshbuffer = fresh;
          currMtl->VertMap.clear();
        }
        // Counts every corner as a new vertex, so the check may refuse slightly before the limit
        // is truly passed. A face of n corners makes n - 2 triangles: a quad adds 3 * 2 = 6
        // indices.
        if (modelVertices + corners.size() > MAX_MODEL_VERTICES ||
            modelIndices + 3 * (corners.size() - 2) > MAX_MODEL_INDICES) {
          overLimit = modelVertices + corners.size() > MAX_MODEL_VERTICES ? "vertices" : "indices";
          failed = true;
          break;
        }
        modelIndices += 3 * (corners.size() - 2);
        SMeshBuffer* mb = currMtl->Meshbuffer;
        faceCorners.set_used(0);
        for (u32 i = 0; i < corners.size(); ++i) {
          // Corners that compare equal share one vertex, which keeps the buffer small and lets
          // neighbouring faces share indices.
          core::map<video::S3DVertex, u16>::Node* n = currMtl->VertMap.find(corners[i]);
          if (n) {
            faceCorners.push_back(n->getValue());
          } else {
            // The cast loses nothing: the check above keeps the buffer at 65536 vertices or fewer,
            // so the highest index is 65535.
            const u16 index = static_cast<u16>(mb->Vertices.size());
            ++modelVertices;
            mb->Vertices.push_back(corners[i]);
            currMtl->VertMap.insert(corners[i], index);
            faceCorners.push_back(index);
          }
        }
        // Splits the face into a fan around its first corner. A quad 0 1 2 3 gives the triangles 2
        // 1 0 and 3 2 0, reversed to match the mirrored X axis.
        for (u32 k = 1; k + 1 < faceCorners.size(); ++k) {
          mb->Indices.push_back(faceCorners[k + 1]);
          mb->Indices.push_back(faceCorners[k]);
          mb->Indices.push_back(faceCorners[0]);
        }
        break;
      }
      default:
        break;
    }
    p = goNextLine(p, bufEnd);
  }
  // The text may go now: the messages below use copies, such as badCorner, and not pointers into
  // it.
  delete[] buf;

  const std::string fileName = io::toNativePath(file->getFileName()).c_str();
  if (!failed && nonFiniteFaces)
    os::Printer::log("OBJ file: faces dropped, a corner's position is not a finite number",
                     (std::to_string(nonFiniteFaces) + " faces in " + fileName + ", the first on line " +
                      std::to_string(firstNonFiniteLine))
                         .c_str(),
                     ELL_WARNING);
  if (!badCorner.empty())
    os::Printer::log(("OBJ file refused, line " + std::to_string(badCornerLine) + ": the face corner \"" +
                      badCorner.substr(0, 64) + "\" names no position (the file has " +
                      std::to_string(vertexBuffer.size()) + " positions up to there)")
                         .c_str(),
                     fileName.c_str(), ELL_ERROR);
  if (overLimit) {
    // The first letter of the message tells which limit was passed: 'v' for vertices, 'i' for
    // indices, anything else for the coordinate lists. New texts for overLimit must keep this
    // distinction.
    const u32 limit = overLimit[0] == 'v' ? MAX_MODEL_VERTICES
                      : overLimit[0] == 'i' ? MAX_MODEL_INDICES
                                            : MAX_MODEL_LIST_ENTRIES;
    os::Printer::log(("OBJ file refused, it holds more than " + std::to_string(limit) + " " + overLimit).c_str(),
                     file->getFileName(), ELL_ERROR);
  }
  if (failed) {
    cleanUp();
    return nullptr;
  }

  IMeshManipulator* manip = SceneManager ? SceneManager->getMeshManipulator() : nullptr;
  SMesh* mesh = new SMesh();
  for (u32 m = 0; m < Materials.size(); ++m) {
    SObjMtl* mtl = Materials[m];
    // The closed buffers come first, then the one still being filled.
    const u32 count = mtl->FullBuffers.size() + 1;
    for (u32 b = 0; b < count; ++b) {
      SMeshBuffer* mb = b < mtl->FullBuffers.size() ? mtl->FullBuffers[b] : mtl->Meshbuffer;
      // Materials that no face used, among them unused entries of a material file, leave no buffer
      // in the mesh.
      if (mb->Indices.empty()) continue;
      mb->recalculateBoundingBox();
      if (mtl->RecalculateNormals && manip) manip->recalculateNormals(mb, false, false);
      // Parallax mapping needs tangents in the vertices, so the buffer is wrapped in a temporary
      // mesh and converted. The converted buffer goes into the result in place of the original,
      // before the mesh that came with it is dropped.
      if (mb->Material.MaterialType == video::EMT_PARALLAX_MAP_SOLID && manip) {
        SMesh* tmp = new SMesh();
        tmp->addMeshBuffer(mb);
        IMesh* tangents = manip->createMeshWithTangents(tmp, false, false, false, true);
        if (tangents && tangents->getMeshBufferCount()) mesh->addMeshBuffer(tangents->getMeshBuffer(0));
        if (tangents) tangents->drop();
        tmp->drop();
      } else {
        mesh->addMeshBuffer(mb);
      }
    }
  }

  IAnimatedMesh* result = nullptr;
  if (mesh->getMeshBufferCount()) {
    mesh->recalculateBoundingBox();
    SAnimatedMesh* am = new SAnimatedMesh(mesh, EAMT_OBJ);
    am->recalculateBoundingBox();
    result = am;
  } else if (!nonFiniteFaces) {
    // Not logged when faces were dropped for bad positions, since the warning above already
    // explains the empty result.
    os::Printer::log("OBJ file holds no face of three or more corners", fileName.c_str(), ELL_ERROR);
  }
  // The animated mesh holds its own reference, so this gives up only the one from new. If no
  // buffer was added, the empty mesh is freed here.
  mesh->drop();
  cleanUp();
  return result;
}

// Tries an exact match of name and group, then the same name in another group, then the default
// material. The last two add a copy under the wanted group, so each group gets its own buffers.
// For example, "red" used in groups a and b ends up as two entries with the same look.
COBJMeshFileLoader::SObjMtl* COBJMeshFileLoader::findMtl(const core::stringc& mtlName, const core::stringc& grpName) {
  // Looked up by name and group instead of searched: files with many groups
  // stay linear.
  const auto same = FirstByNameAndGroup.find(key(mtlName, grpName));
  if (same != FirstByNameAndGroup.end()) return Materials[same->second];
  const auto named = LastByName.find(key(mtlName));
  if (named != LastByName.end()) {
    SObjMtl* copy = new SObjMtl(*Materials[named->second]);
    copy->Group = grpName;
    addMaterial(copy);
    return copy;
  }
  // Without a group there is no reason to split off a copy, so the caller keeps its current
  // material.
  if (grpName.empty()) return nullptr;
  SObjMtl* copy = new SObjMtl(*Materials[0]);
  copy->Group = grpName;
  addMaterial(copy);
  return copy;
}

void COBJMeshFileLoader::readMTL(const c8* fileName, const io::path& relPath) {
  if (!FileSystem) return;
  const io::path wide = widen(fileName);
  // The name is decoded in two ways, character by character and as UTF-8, because the file does
  // not say which one applies.
  const io::path utf = core::utf8ToWide(fileName);
  const io::path base = FileSystem->getFileBasename(wide, true);
  io::path chosen = relPath + base;
  // The first existing file wins: the name as written, then beside the model, then both again in
  // UTF-8 form, then the bare file name. If none exists, the bare name beside the model is tried.
  const io::path candidates[] = {wide, relPath + wide, utf, relPath + utf, base};
  for (const io::path& c : candidates)
    if (!c.empty() && FileSystem->fileExists(c)) {
      chosen = c;
      break;
    }
  io::IReadFile* mtl = FileSystem->createAndOpenFile(chosen);
  // A missing material file is only a warning; the geometry still loads, with default materials.
  if (!mtl) {
    os::Printer::log("Could not open material file", wide, ELL_WARNING);
    return;
  }
  const s64 size = mtl->getSize();
  if (size <= 0 || size > 0x7FFFFFFF) {
    if (size <= 0) os::Printer::log("Skipping empty material file", wide, ELL_WARNING);
    mtl->drop();
    return;
  }
  c8* buf = new c8[static_cast<size_t>(size) + 1];
  memset(buf, 0, static_cast<size_t>(size) + 1);
  s32 got = mtl->read(buf, static_cast<s32>(size));
  if (got < 0) got = 0;
  const c8* const bufEnd = buf + got;

  // Null until the first material starts, so property lines before it are ignored.
  SObjMtl* curr = nullptr;
  c8 word[WORD_BUFFER_LENGTH];
  const c8* p = buf;
  while (p < bufEnd) {
    const c8 second = p + 1 < bufEnd ? p[1] : 0;
    switch (*p) {
      case 'n':
        // A material is registered only when the next one starts or the file ends, after its name
        // has been set. Until then it belongs to this function alone.
        if (curr) addMaterial(curr);
        readWord(skipWord(p, bufEnd), bufEnd, word, WORD_BUFFER_LENGTH);
        curr = new SObjMtl();
        curr->Name = word;
        break;
      case 'K':
        if (curr && (second == 'a' || second == 'd' || second == 'e' || second == 's')) {
          f32 rgb[3];
          const c8* q = skipWord(p, bufEnd);
          for (f32& c : rgb) q = readFloat(q, bufEnd, c, 15);
          video::SMaterial& m = curr->Meshbuffer->Material;
          video::SColor& target = second == 'a'   ? m.AmbientColor
                                  : second == 'd' ? m.DiffuseColor
                                  : second == 'e' ? m.EmissiveColor
                                                  : m.SpecularColor;
          target.setAlpha(255);
          target.setRed(colorByte(rgb[0]));
          target.setGreen(colorByte(rgb[1]));
          target.setBlue(colorByte(rgb[2]));
        }
        break;
      case 'N':
        if (curr && second == 's') {
          f32 ns;
          readFloat(skipWord(p, bufEnd), bufEnd, ns, 15);
          // Scales 0..1000 to 0..128: a value of 500 gives 64.
          curr->Meshbuffer->Material.Shininess = ns * 0.128f;
        }
        break;
      case 'T':
      case 'd':
        if (curr && (*p == 'd' || second == 'f')) {
          f32 opacity;
          const c8* q = skipWord(p, bufEnd);
          if (*p == 'T') {
            f32 t[3];
            for (f32& c : t) q = readFloat(q, bufEnd, c, 15);
            // The three colour factors are averaged into a single opacity: 0.3, 0.6 and 0.9 give
            // 0.6.
            opacity = (t[0] + t[1] + t[2]) / 3.f;
          } else {
            readFloat(q, bufEnd, opacity, 15);
          }
          curr->Meshbuffer->Material.DiffuseColor.setAlpha(colorByte(opacity));
          // A value of 1 leaves the material type alone, so opaque materials are not drawn as
          // transparent ones.
          if (opacity < 1.0f) curr->Meshbuffer->Material.MaterialType = video::EMT_TRANSPARENT_VERTEX_ALPHA;
        }
        break;
      case 'i':
        if (curr) {
          readWord(skipWord(p, bufEnd), bufEnd, word, 16);
          curr->Illumination = static_cast<u8>(core::strtol10(word));
        }
        break;
      case 'b':
      case 'm':
        if (curr) readTextures(p, bufEnd, curr, relPath);
        break;
      default:
        break;
    }
    // The cases do not move p, so this starts from the beginning of the statement just handled.
    p = goNextLine(p, bufEnd);
  }
  if (curr) addMaterial(curr);
  delete[] buf;
  mtl->drop();
}

// Handles one texture line: the keyword gives the kind, options starting with '-' follow, and the
// next word is the file name. Keywords that are not matched here count as a diffuse map.
const c8* COBJMeshFileLoader::readTextures(const c8* p, const c8* end, SObjMtl* mtl, const io::path& relPath) {
  c8 word[WORD_BUFFER_LENGTH];
  p = readWord(p, end, word, WORD_BUFFER_LENGTH);
  enum { DIFFUSE, BUMP, OPACITY, REFLECTION } kind = DIFFUSE;
  if (!strncmp(word, "map_bump", 8) || !strncmp(word, "bump", 4))
    kind = BUMP;
  else if (!strncmp(word, "map_d", 5) || !strncmp(word, "map_opacity", 11))
    kind = OPACITY;
  else if (!strncmp(word, "map_refl", 8))
    kind = REFLECTION;

  video::SMaterial& material = mtl->Meshbuffer->Material;
  bool clamp = false;
  p = readWord(p, end, word, WORD_BUFFER_LENGTH);
  while (word[0] == '-') {
    if (!strncmp(word, "-bm", 3)) {
      p = readWord(p, end, word, WORD_BUFFER_LENGTH);
      material.MaterialTypeParam = core::fast_atof(word);
    } else if (!strncmp(word, "-blendu", 7) || !strncmp(word, "-blendv", 7) || !strncmp(word, "-cc", 3) ||
               !strncmp(word, "-texres", 7) || !strncmp(word, "-type", 5)) {
      // These options take one value. -texres and -type have to be tested before the branch for
      // -t, whose two-character comparison would match them as well.
      p = skipWord(p, end);
    } else if (!strncmp(word, "-clamp", 6)) {
      p = readWord(p, end, word, WORD_BUFFER_LENGTH);
      // Any value other than "off" turns clamping on.
      clamp = strcmp(word, "off") != 0;
    } else if (!strncmp(word, "-mm", 3)) {
      p = skipWord(skipWord(p, end), end);
    } else if (!strncmp(word, "-o", 2) || !strncmp(word, "-s", 2) || !strncmp(word, "-t", 2)) {
      p = skipWord(p, end);
      for (int i = 0; i < 2; ++i) {
        // The first value is required, up to two more are optional. The word is read ahead through
        // q and p moves only for a number, so in "-s 2 2 a.png" the file name is left for the read
        // at the end of the loop.
        const c8* q = readWord(p, end, word, WORD_BUFFER_LENGTH);
        if (!isDigit(word[0])) break;
        p = q;
      }
    }
    p = readWord(p, end, word, WORD_BUFFER_LENGTH);
  }
  // A bump line may carry its strength as a bare number before the file name.
  if (kind == BUMP && isDigit(word[0])) {
    material.MaterialTypeParam = core::fast_atof(word);
    p = readWord(p, end, word, WORD_BUFFER_LENGTH);
  }
  if (clamp)
    for (u32 i = 0; i < video::MATERIAL_MAX_TEXTURES; ++i) {
      material.TextureLayer[i].TextureWrapU = video::ETC_CLAMP;
      material.TextureLayer[i].TextureWrapV = video::ETC_CLAMP;
    }

  io::path wide = widen(word);
  io::path utf = core::utf8ToWide(word);
  tidyTextureName(wide);
  tidyTextureName(utf);
  if (wide.empty()) return p;

  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver || !FileSystem) return p;
  io::IAttributes* params = SceneManager->getParameters();
  const io::path texPath = params ? widen(params->getAttributeAsString("OBJ_TexturePath").c_str()) : io::path();

  video::ITexture* texture = nullptr;
  bool newTexture = false;
  // The configured texture folder is tried first and, when it has the file, overrides every place
  // searched below.
  if (!texPath.empty() && FileSystem->fileExists(texPath + "/" + wide)) {
    texture = driver->getTexture(texPath + "/" + wide);
  } else {
    io::path chosen = relPath + wide;
    const io::path candidates[] = {wide, utf, relPath + utf};
    for (const io::path& c : candidates)
      if (FileSystem->fileExists(c)) {
        chosen = c;
        break;
      }
    // Has to be asked before getTexture, since the texture would be found in any case once that
    // has loaded it.
    newTexture = driver->findTexture(chosen) == nullptr;
    texture = driver->getTexture(chosen);
  }
  // Without a texture the material keeps its type and colour, though options such as clamping have
  // already been applied.
  if (!texture) return p;

  switch (kind) {
    case DIFFUSE:
      material.TextureLayer[0].Texture = texture;
      break;
    case OPACITY:
      material.TextureLayer[0].Texture = texture;
      material.MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
      break;
    case BUMP:
      // Converts a height map to a normal map in place, so only for a texture loaded just now. One
      // the driver already had may have been converted for another material, and a second pass
      // would spoil it.
      if (newTexture) driver->makeNormalMapTexture(texture, 6.0f);
      material.TextureLayer[1].Texture = texture;
      material.MaterialType = video::EMT_PARALLAX_MAP_SOLID;
      material.MaterialTypeParam = 0.035f;
      break;
    case REFLECTION:
      // The texture is loaded but assigned to no layer.
      break;
  }
  // White keeps the diffuse colour from tinting the texture, as faces copy this colour into their
  // vertices. Alpha is left alone because it may hold the material's opacity.
  material.DiffuseColor.setRed(255);
  material.DiffuseColor.setGreen(255);
  material.DiffuseColor.setBlue(255);
  return p;
}

}  // namespace scene
}  // namespace vela
