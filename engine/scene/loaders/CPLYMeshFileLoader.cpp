/*
 * Streams a PLY file into a single mesh buffer. createMesh resets the streaming state, and
 * readHeaderAndBody turns the header into ElementList, then walks the body in that same order,
 * handing entries to readVertex, readFace or skipElement. Those draw values through getFloat and
 * getInt, which take words from the current line in ASCII files and bytes from takeBinary in
 * binary ones. The readers share one window, StartPointer to EndPointer inside Buffer, and
 * fillBuffer slides it, so a pointer into the buffer holds only until the next refill. Vertices
 * have to come before faces, because corners are checked against the vertices already stored.
 */
#include "engine/scene/loaders/CPLYMeshFileLoader.h"

#include <string.h>

#include <string>

#include "engine/io/IReadFile.h"
#include "engine/os.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"

namespace vela {
namespace scene {

namespace {

// Buffer is allocated one byte larger than this, so a terminator still fits at EndPointer when the
// window is full.
const u32 PLY_INPUT_BUFFER_SIZE = 51200;

// Float to integer without overflow: NaN gives 0, out-of-range values saturate.
s32 toInt(f64 v) {
  // NaN is the one value that compares unequal to itself. It has to go first, since it would fail
  // both range tests below and reach the cast.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<s32>(v);
}

// Scales a colour in 0 to 1 to a byte, truncating and then clamping: 0.5 gives 127.5 and so 127,
// 1.2 gives 306 and so 255, and negative input gives 0.
u32 colorByte(f64 floatValue) {
  const s32 v = toInt(floatValue * 255.0);
  return static_cast<u32>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

CPLYMeshFileLoader::CPLYMeshFileLoader()
    : File(nullptr),
      Buffer(nullptr),
      StartPointer(nullptr),
      EndPointer(nullptr),
      LineEndPointer(nullptr),
      LineEndChar(0),
      IsBinaryFile(false),
      IsWrongEndian(false),
      EndOfFile(false),
      ReadPastEnd(false) {
  VELA_SET_DEBUG_NAME("CPLYMeshFileLoader");
}

CPLYMeshFileLoader::~CPLYMeshFileLoader() {
  delete[] Buffer;
  clearElements();
}

// ElementList holds owning raw pointers, so the elements are deleted before the list is cleared.
// They outlive createMesh and are freed by the next load or by the destructor.
void CPLYMeshFileLoader::clearElements() {
  for (u32 i = 0; i < ElementList.size(); ++i) delete ElementList[i];
  ElementList.clear();
}

bool CPLYMeshFileLoader::isALoadableFileExtension(const io::path& filename) const {
  return core::hasFileExtension(filename, "ply");
}

// Signed and unsigned names share one type because only the width is kept here; getInt and
// getFloat decide how the sign is treated.
E_PLY_PROPERTY_TYPE CPLYMeshFileLoader::getPropertyType(const c8* t) {
  if (!strcmp(t, "char") || !strcmp(t, "uchar") || !strcmp(t, "int8") || !strcmp(t, "uint8")) return EPLYPT_INT8;
  if (!strcmp(t, "int16") || !strcmp(t, "uint16") || !strcmp(t, "short") || !strcmp(t, "ushort")) return EPLYPT_INT16;
  if (!strcmp(t, "uint") || !strcmp(t, "int") || !strcmp(t, "long") || !strcmp(t, "ulong") || !strcmp(t, "int32") ||
      !strcmp(t, "uint32"))
    return EPLYPT_INT32;
  if (!strcmp(t, "float") || !strcmp(t, "float32")) return EPLYPT_FLOAT32;
  if (!strcmp(t, "float64") || !strcmp(t, "double")) return EPLYPT_FLOAT64;
  if (!strcmp(t, "list")) return EPLYPT_LIST;
  return EPLYPT_UNKNOWN;
}

// Lists and unknown types give 0, as neither has a width known in advance. Callers that consume
// data must handle that 0 themselves.
u32 CPLYMeshFileLoader::propertySize(E_PLY_PROPERTY_TYPE t) {
  switch (t) {
    case EPLYPT_INT8: return 1;
    case EPLYPT_INT16: return 2;
    case EPLYPT_INT32:
    case EPLYPT_FLOAT32: return 4;
    case EPLYPT_FLOAT64: return 8;
    default: return 0;
  }
}

// The loader can be reused: state left by an earlier file is reset before reading, and the buffer
// and the reference to the file are released on success and failure alike.
IAnimatedMesh* CPLYMeshFileLoader::createMesh(io::IReadFile* file) {
  if (!file) return nullptr;
  File = file;
  File->grab();
  clearElements();
  if (!Buffer) Buffer = new c8[PLY_INPUT_BUFFER_SIZE + 1];
  memset(Buffer, 0, PLY_INPUT_BUFFER_SIZE + 1);
  StartPointer = EndPointer = Buffer;
  LineEndPointer = nullptr;
  LineEndChar = 0;
  IsBinaryFile = IsWrongEndian = EndOfFile = ReadPastEnd = false;

  IAnimatedMesh* result = nullptr;
  CDynamicMeshBuffer* mb = nullptr;
  u32 vertexCount = 0;
  // On failure mb is null, either not yet created or already dropped by readHeaderAndBody, so
  // there is nothing to release here.
  if (readHeaderAndBody(mb, vertexCount) && mb) {
    mb->recalculateBoundingBox();
    SMesh* m = new SMesh();
    m->addMeshBuffer(mb);
    m->recalculateBoundingBox();
    // Each local reference is given up once the object sits in its container, which leaves the
    // caller holding just the animated mesh.
    mb->drop();
    SAnimatedMesh* am = new SAnimatedMesh();
    am->addMesh(m);
    am->recalculateBoundingBox();
    m->drop();
    result = am;
  }

  delete[] Buffer;
  Buffer = nullptr;
  StartPointer = EndPointer = LineEndPointer = nullptr;
  File->drop();
  File = nullptr;
  return result;
}

bool CPLYMeshFileLoader::readHeaderAndBody(CDynamicMeshBuffer*& mb, u32& vertexCount) {
  fillBuffer();
  const c8* line = getNextLine();
  if (!line || strcmp(line, "ply") != 0) {
    os::Printer::log("Not a valid PLY file", File->getFileName(), ELL_ERROR);
    return false;
  }

  // Words point into the current line, so anything kept must be copied before the next
  // getNextLine. A file that ends before end_header is refused while mb is still null.
  for (;;) {
    line = getNextLine();
    if (!line) return false;
    const c8* word = getNextWord();
    if (!strcmp(word, "comment")) continue;
    if (!strcmp(word, "format")) {
      word = getNextWord();
      if (!strcmp(word, "binary_little_endian")) {
        IsBinaryFile = true;
      } else if (!strcmp(word, "binary_big_endian")) {
        IsBinaryFile = true;
        IsWrongEndian = true;
      } else if (strcmp(word, "ascii") != 0) {
        os::Printer::log("Unsupported PLY mesh format", word, ELL_ERROR);
        return false;
      }
      word = getNextWord();
      if (strcmp(word, "1.0") != 0) os::Printer::log("Unsupported PLY mesh version", word, ELL_WARNING);
    } else if (!strcmp(word, "element")) {
      SPLYElement* el = new SPLYElement();
      el->Name = getNextWord();
      el->Count = core::strtol10(getNextWord());
      el->IsFixedWidth = true;
      el->KnownSize = 0;
      ElementList.push_back(el);
      // This count only picks the index width and the reservation. A negative count becomes 0, and
      // faces are checked against the vertices really read.
      if (el->Name == "vertex") vertexCount = el->Count > 0 ? static_cast<u32>(el->Count) : 0;
    } else if (!strcmp(word, "property")) {
      word = getNextWord();
      if (ElementList.empty()) {
        os::Printer::log("PLY property found before element", word, ELL_WARNING);
        continue;
      }
      SPLYElement* el = ElementList.getLast();
      SPLYProperty prop;
      prop.Type = getPropertyType(word);
      prop.CountType = prop.ItemType = EPLYPT_UNKNOWN;
      // Sums the byte width of one binary entry: three floats and three uchars make 12 + 3 = 15. A
      // list adds 0, so the sum is the full entry size only while IsFixedWidth stays true.
      el->KnownSize += propertySize(prop.Type);
      if (prop.Type == EPLYPT_LIST) {
        el->IsFixedWidth = false;
        word = getNextWord();
        prop.CountType = getPropertyType(word);
        // A binary value of unknown width cannot be stepped over, so everything after it would be
        // misread. In ASCII an unknown type is still just one word, so it is accepted.
        if (IsBinaryFile && prop.CountType == EPLYPT_UNKNOWN) {
          os::Printer::log("Cannot read binary PLY file containing data types of unknown length", word, ELL_ERROR);
          return false;
        }
        word = getNextWord();
        prop.ItemType = getPropertyType(word);
        if (IsBinaryFile && prop.ItemType == EPLYPT_UNKNOWN) {
          os::Printer::log("Cannot read binary PLY file containing data types of unknown length", word, ELL_ERROR);
          return false;
        }
      } else if (IsBinaryFile && prop.Type == EPLYPT_UNKNOWN) {
        os::Printer::log("Cannot read binary PLY file containing data types of unknown length", word, ELL_ERROR);
        return false;
      }
      prop.Name = getNextWord();
      el->Properties.push_back(prop);
    } else if (!strcmp(word, "end_header")) {
      break;
    } else {
      os::Printer::log("Unknown item in PLY file", word, ELL_WARNING);
    }
  }

  if (IsBinaryFile) {
    // Binary data starts right after the header's line end; only a CR LF pair
    // counts as one line end here, since the next byte is already data.
    StartPointer = LineEndPointer < EndPointer ? LineEndPointer + 1 : EndPointer;
    // The LF of a CR LF pair may lie in the next block, hence the refill before looking. After a
    // lone LF the next byte is kept even if it is 0x0A, since it may be the first data byte.
    if (LineEndChar == '\r') {
      if (StartPointer >= EndPointer) fillBuffer();
      if (StartPointer < EndPointer && *StartPointer == '\n') ++StartPointer;
    }
    LineEndPointer = nullptr;
  }

  // 65535 vertices have 65534 as their highest index, which fits in 16 bits; from 65536 vertices
  // on, 32-bit indices are used.
  mb = new CDynamicMeshBuffer(video::EVT_STANDARD, vertexCount > 65535 ? video::EIT_32BIT : video::EIT_16BIT);
  // Every entry takes at least one byte, so the file size bounds the reservation.
  const s64 fileSize = File->getSize();
  // A header declaring 1000000 vertices in a 2000-byte file reserves only 2000 entries.
  const u32 reserve = static_cast<s64>(vertexCount) < fileSize ? vertexCount : static_cast<u32>(fileSize > 0 ? fileSize : 0);
  mb->getVertexBuffer().reallocate(reserve);
  mb->getIndexBuffer().reallocate(reserve);
  mb->setHardwareMappingHint(EHM_STATIC);

  // The body has no markers between elements, so header order and the declared counts alone tell
  // where each element starts.
  for (u32 e = 0; e < ElementList.size(); ++e) {
    const SPLYElement& el = *ElementList[e];
    const bool isVertex = el.Name == "vertex";
    const bool isFace = el.Name == "face";
    // Binary entries of an element without properties carry no data: one stands for all.
    const bool empty = IsBinaryFile && el.Properties.empty();
    // If the data has already ended, the single pass stops at once, and the check after the loop
    // lets that go for such an element.
    const s32 count = empty && el.Count > 1 ? 1 : el.Count;
    s32 read = 0;
    for (; read < count; ++read) {
      if (IsBinaryFile) {
        if (atEndOfData()) break;
      } else if (!getNextLine()) {
        break;
      }
      if (isVertex)
        readVertex(el, mb);
      else if (isFace)
        readFace(el, mb);
      else
        skipElement(el);
      // Leaves before the increment, so a partly read entry is not counted: if the third of three
      // is cut short, the log says 2 of 3.
      if (ReadPastEnd) break;
    }
    // A file cut short is refused rather than shown in part.
    if ((read < count || ReadPastEnd) && !empty) {
      const std::string counts = std::string(el.Name.c_str()) + ": " + std::to_string(read) +
                                 " of " + std::to_string(el.Count) + " entries read, in " +
                                 io::toNativePath(File->getFileName());
      os::Printer::log("PLY file ends before its declared elements", counts.c_str(), ELL_ERROR);
      mb->drop();
      mb = nullptr;
      return false;
    }
  }
  return true;
}

// Properties the file lacks keep the defaults set here: origin, upward normal, opaque white, zero
// texture coordinates. The file's y goes to Z and its z to Y; swapping two axes mirrors the model,
// which readFace offsets by reversing the corner order.
void CPLYMeshFileLoader::readVertex(const SPLYElement& element, CDynamicMeshBuffer* mb) {
  video::S3DVertex vert;
  vert.Pos.set(0, 0, 0);
  vert.Normal.set(0, 1, 0);
  vert.Color = video::SColor(255, 255, 255, 255);
  vert.TCoords.set(0, 0);
  // Properties are consumed in declared order, unused ones included; leaving one unread would
  // shift the values after it.
  for (u32 i = 0; i < element.Properties.size(); ++i) {
    const SPLYProperty& p = element.Properties[i];
    if (p.Type == EPLYPT_LIST) {
      skipProperty(p);
      continue;
    }
    const bool isFloat = p.Type == EPLYPT_FLOAT32 || p.Type == EPLYPT_FLOAT64;
    const c8* n = p.Name.c_str();
    if (!strcmp(n, "x"))
      vert.Pos.X = getFloat(p.Type);
    else if (!strcmp(n, "y"))
      vert.Pos.Z = getFloat(p.Type);
    else if (!strcmp(n, "z"))
      vert.Pos.Y = getFloat(p.Type);
    else if (!strcmp(n, "nx"))
      vert.Normal.X = getFloat(p.Type);
    else if (!strcmp(n, "ny"))
      vert.Normal.Z = getFloat(p.Type);
    else if (!strcmp(n, "nz"))
      vert.Normal.Y = getFloat(p.Type);
    else if (!strcmp(n, "u"))
      vert.TCoords.X = getFloat(p.Type);
    else if (!strcmp(n, "v"))
      vert.TCoords.Y = getFloat(p.Type);
    else if (!strcmp(n, "red") || !strcmp(n, "green") || !strcmp(n, "blue") || !strcmp(n, "alpha")) {
      // getInt sign-extends 8-bit values, so a binary uchar of 200 arrives as 0xFFFFFFC8 and the
      // mask restores 200. Float colours are taken as 0 to 1 instead.
      const u32 value = isFloat ? colorByte(getFloat(p.Type)) : (getInt(p.Type) & 0xFFu);
      if (n[0] == 'r')
        vert.Color.setRed(value);
      else if (n[0] == 'g')
        vert.Color.setGreen(value);
      else if (n[0] == 'b')
        vert.Color.setBlue(value);
      else
        vert.Color.setAlpha(value);
    } else {
      skipProperty(p);
    }
  }
  mb->getVertexBuffer().push_back(vert);
}

void CPLYMeshFileLoader::readFace(const SPLYElement& element, CDynamicMeshBuffer* mb) {
  for (u32 i = 0; i < element.Properties.size(); ++i) {
    const SPLYProperty& p = element.Properties[i];
    if (p.Type != EPLYPT_LIST || (p.Name != "vertex_indices" && p.Name != "vertex_index")) {
      skipProperty(p);
      continue;
    }
    const u32 count = getInt(p.CountType);
    FaceIndices.set_used(0);
    // The end test bounds the loop, so a count larger than the data stops at the end of the line
    // in ASCII or of the file in binary.
    for (u32 k = 0; k < count && !atEndOfData(); ++k) FaceIndices.push_back(getInt(p.ItemType));
    // Faces with fewer than three corners or a corner past the vertices are dropped.
    if (FaceIndices.size() < 3) continue;
    const u32 vertexCount = mb->getVertexBuffer().size();
    bool valid = true;
    for (u32 k = 0; k < FaceIndices.size(); ++k)
      if (FaceIndices[k] >= vertexCount) valid = false;
    // Moves on to the next property rather than returning, so the rest of the entry is still
    // consumed. An ASCII index of -1 becomes 0xFFFFFFFF and is dropped by the same test.
    if (!valid) continue;
    IIndexBuffer& ib = mb->getIndexBuffer();
    // Splits the polygon into a fan around corner 0 with reversed winding: corners 0 1 2 3 give
    // the triangles 0 2 1 and 0 3 2. This suits convex faces.
    ib.push_back(FaceIndices[0]);
    ib.push_back(FaceIndices[2]);
    ib.push_back(FaceIndices[1]);
    for (u32 k = 3; k < FaceIndices.size(); ++k) {
      ib.push_back(FaceIndices[0]);
      ib.push_back(FaceIndices[k]);
      ib.push_back(FaceIndices[k - 1]);
    }
  }
}

// ASCII needs no work, because the next getNextLine passes over the unread words. Binary entries
// containing lists must be walked, since their length is stored in the data.
void CPLYMeshFileLoader::skipElement(const SPLYElement& element) {
  if (!IsBinaryFile) return;
  if (element.IsFixedWidth) {
    moveForward(element.KnownSize);
    return;
  }
  for (u32 i = 0; i < element.Properties.size(); ++i) skipProperty(element.Properties[i]);
}

// A list's count comes first and its items are read only to advance. Any other ASCII property is
// one word whatever its type.
void CPLYMeshFileLoader::skipProperty(const SPLYProperty& property) {
  if (property.Type == EPLYPT_LIST) {
    const u32 count = getInt(property.CountType);
    for (u32 i = 0; i < count && !atEndOfData(); ++i) getInt(property.ItemType);
  } else if (IsBinaryFile) {
    moveForward(propertySize(property.Type));
  } else {
    getNextWord();
  }
}

// The end means the end of the file in binary but the end of the current line in ASCII, which
// keeps list loops from running into the next entry.
bool CPLYMeshFileLoader::atEndOfData() const {
  if (IsBinaryFile) return EndOfFile && StartPointer >= EndPointer;
  return !LineEndPointer || StartPointer >= LineEndPointer;
}

// Moves the unread bytes to the front and reads behind them: with 100 bytes left, up to 51100 more
// are requested. A full window leaves no room, so the call then adds nothing.
void CPLYMeshFileLoader::fillBuffer() {
  if (EndOfFile) return;
  const u32 length = static_cast<u32>(EndPointer - StartPointer);
  if (length && StartPointer != Buffer) memmove(Buffer, StartPointer, length);
  StartPointer = Buffer;
  EndPointer = Buffer + length;
  if (File->getPos() >= File->getSize()) {
    EndOfFile = true;
  } else {
    const s32 want = static_cast<s32>(PLY_INPUT_BUFFER_SIZE - length);
    s32 got = File->read(EndPointer, want);
    if (got < 0) got = 0;
    EndPointer += got;
    // A short read marks the end. If the file ends exactly on a full read, the flag is set only by
    // the following call.
    if (got < want) EndOfFile = true;
  }
  if (EndOfFile) memset(EndPointer, 0, static_cast<size_t>(Buffer + PLY_INPUT_BUFFER_SIZE + 1 - EndPointer));
}

// Returns the next line, terminated in place, or null at the end of the file. The overwritten
// character and its position are remembered so that the following call knows where to resume.
c8* CPLYMeshFileLoader::getNextLine() {
  if (LineEndPointer) {
    StartPointer = LineEndPointer < EndPointer ? LineEndPointer + 1 : EndPointer;
    LineEndPointer = nullptr;
    if (LineEndChar == '\n' || LineEndChar == '\r') {
      if (StartPointer >= EndPointer) fillBuffer();
      // Swallows one more CR or LF, so CR LF counts as one line end; a single blank line after an
      // LF is passed over in the same way.
      if (StartPointer < EndPointer && (*StartPointer == '\n' || *StartPointer == '\r')) ++StartPointer;
    }
  }
  for (;;) {
    c8* p = StartPointer;
    while (p < EndPointer && *p != 0 && *p != '\n' && *p != '\r') ++p;
    if (p < EndPointer || (EndOfFile && StartPointer < EndPointer)) {
      // At the end of the file the zeroed tail ends the last line.
      LineEndChar = *p;
      *p = 0;
      LineEndPointer = p;
      return StartPointer;
    }
    if (EndOfFile) return nullptr;
    // Refilling a full window would add nothing and the loop would not end, so the line is ended
    // here and its remainder comes back as the next line.
    if (StartPointer == Buffer && EndPointer == Buffer + PLY_INPUT_BUFFER_SIZE) {
      // A line longer than the whole buffer is cut.
      p = EndPointer - 1;
      LineEndChar = *p;
      *p = 0;
      LineEndPointer = p;
      return StartPointer;
    }
    fillBuffer();
  }
}

// Splits the current line in place. At the end of the line it returns an empty string rather than
// null, so callers can compare the result without a check.
c8* CPLYMeshFileLoader::getNextWord() {
  static c8 empty[1] = {0};
  if (!LineEndPointer) return empty;
  c8* p = StartPointer;
  while (p < LineEndPointer && (*p == ' ' || *p == '\t')) ++p;
  c8* w = p;
  while (p < LineEndPointer && *p != ' ' && *p != '\t') ++p;
  if (p < LineEndPointer) {
    *p = 0;
    StartPointer = p + 1;
  } else {
    // The last word is already terminated by the zero getNextLine put at LineEndPointer.
    StartPointer = LineEndPointer;
  }
  return w;
}

// Works in steps because a skip may exceed the buffer: from an empty window, 120000 bytes go as
// 51200, 51200 and 17600.
void CPLYMeshFileLoader::moveForward(u32 bytes) {
  while (bytes) {
    if (static_cast<u32>(EndPointer - StartPointer) < bytes) fillBuffer();
    u32 step = static_cast<u32>(EndPointer - StartPointer);
    if (step > bytes) step = bytes;
    // Still nothing after a refill means the data is over, and the flag makes readHeaderAndBody
    // refuse the file.
    if (!step) {
      ReadPastEnd = true;
      return;
    }
    StartPointer += step;
    bytes -= step;
  }
}

const u8* CPLYMeshFileLoader::takeBinary(u32 bytes) {
  // Eight bytes is the widest value, so refilling below that keeps a value that straddles two
  // blocks contiguous.
  if (EndPointer - StartPointer < 8) fillBuffer();
  if (static_cast<u32>(EndPointer - StartPointer) < bytes) {
    // Emptying the window makes atEndOfData true, so list loops stop instead of retrying.
    StartPointer = EndPointer;
    ReadPastEnd = true;
    return nullptr;
  }
  const u8* p = reinterpret_cast<const u8*>(StartPointer);
  StartPointer += bytes;
  return p;
}

namespace {

// Builds the value by shifts, so the host's byte order does not matter: bytes 01 02 give 0x0201
// read as little endian and 0x0102 as big endian.
u64 readOrdered(const u8* p, u32 n, bool bigEndian) {
  u64 v = 0;
  for (u32 i = 0; i < n; ++i) v |= static_cast<u64>(p[bigEndian ? n - 1 - i : i]) << (8 * i);
  return v;
}

}  // namespace

f32 CPLYMeshFileLoader::getFloat(E_PLY_PROPERTY_TYPE t) {
  if (!IsBinaryFile) {
    switch (t) {
      case EPLYPT_INT8:
      case EPLYPT_INT16:
      case EPLYPT_INT32: return static_cast<f32>(core::strtol10(getNextWord()));
      case EPLYPT_FLOAT32:
      case EPLYPT_FLOAT64: return core::fast_atof(getNextWord());
      default: getNextWord(); return 0.f;  // consumed, so list loops end with the line
    }
  }
  const u32 size = propertySize(t);
  // A type without a width still takes one byte, so loops over such items advance; the value
  // returned is 0.
  const u8* p = takeBinary(size ? size : 1);
  if (!p) return 0.f;
  const u64 bits = readOrdered(p, size, IsWrongEndian);
  switch (t) {
    case EPLYPT_INT8: return static_cast<f32>(static_cast<s8>(bits));
    case EPLYPT_INT16: return static_cast<f32>(static_cast<s16>(bits));
    case EPLYPT_INT32: return static_cast<f32>(static_cast<s32>(bits));
    case EPLYPT_FLOAT32: {
      const u32 b = static_cast<u32>(bits);
      f32 f;
      // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
      memcpy(&f, &b, 4);
      return f;
    }
    case EPLYPT_FLOAT64: {
      f64 d;
      memcpy(&d, &bits, 8);
      return static_cast<f32>(d);
    }
    default: return 0.f;
  }
}

u32 CPLYMeshFileLoader::getInt(E_PLY_PROPERTY_TYPE t) {
  if (!IsBinaryFile) {
    switch (t) {
      case EPLYPT_INT8:
      case EPLYPT_INT16:
      case EPLYPT_INT32: return static_cast<u32>(core::strtol10(getNextWord()));
      case EPLYPT_FLOAT32:
      // Goes through toInt because casting an out-of-range float to an integer is undefined; 3.7
      // gives 3.
      case EPLYPT_FLOAT64: return static_cast<u32>(toInt(core::fast_atof(getNextWord())));
      default: getNextWord(); return 0;  // consumed, so list loops end with the line
    }
  }
  const u32 size = propertySize(t);
  const u8* p = takeBinary(size ? size : 1);
  if (!p) return 0;
  const u64 bits = readOrdered(p, size, IsWrongEndian);
  switch (t) {
    case EPLYPT_INT8: return static_cast<u32>(static_cast<s32>(static_cast<s8>(bits)));
    // Zero-extended, so 16-bit indices up to 65535 keep their value.
    case EPLYPT_INT16: return static_cast<u32>(static_cast<u16>(bits));
    case EPLYPT_INT32: return static_cast<u32>(bits);
    case EPLYPT_FLOAT32: {
      const u32 b = static_cast<u32>(bits);
      f32 f;
      memcpy(&f, &b, 4);
      return static_cast<u32>(toInt(f));
    }
    case EPLYPT_FLOAT64: {
      f64 d;
      memcpy(&d, &bits, 8);
      return static_cast<u32>(toInt(d));
    }
    default: return 0;
  }
}

}  // namespace scene
}  // namespace vela
