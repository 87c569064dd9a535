/*
 * Walks a serialized mesh message tag by tag and counts what it holds without building message
 * objects, so that a file with too many elements is refused before memory is spent on it. The walk
 * starts at the root and calls itself for nested messages, with a stream limit marking the end of
 * each. All counts go into one shared census, and the first malformed field or exceeded limit ends
 * the walk.
 */
#include "engine/video/skinned/TfbxCensus.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>

namespace vela {
namespace scene {

namespace {

using google::protobuf::io::CodedInputStream;
using WFL = google::protobuf::internal::WireFormatLite;

// The message kinds whose fields are counted; leaf messages are skipped whole.
enum EKind { ROOT, LOOPS, BUFFER, SKELETON, JOINT, MATERIAL, PROPERTY, MATRIX };

// Holds only a reference to the census, which must outlive it. The fixed child kinds keep the
// nesting to four levels at most: root, skeleton, joint, matrix.
class Walker {
 public:
  explicit Walker(TfbxCensus& census) : C(census) {}

  ETfbxCensus walk(CodedInputStream& in, EKind kind) {
    for (;;) {
      const u32 tag = in.ReadTag();
      // ReadTag gives 0 at the end of the data or limit, but also for a real zero tag or a read
      // error; ConsumedEntireMessage tells the proper end from the others.
      if (tag == 0) return in.ConsumedEntireMessage() ? ETfbxCensus::Ok : ETfbxCensus::Malformed;
      const u32 field = tag >> 3;
      const WFL::WireType type = WFL::GetTagWireType(tag);
      // Groups are skipped whole by SkipField, so an end tag seen here has no start.
      if (type == WFL::WIRETYPE_END_GROUP) return ETfbxCensus::Malformed;
      ETfbxCensus r = ETfbxCensus::Ok;
      if (type == WFL::WIRETYPE_LENGTH_DELIMITED)
        r = delimited(in, kind, field);
      else if (kind == ROOT && field == 5 && type == WFL::WIRETYPE_VARINT)
        r = version(in);
      else if (kind == BUFFER && field == 2 && type == WFL::WIRETYPE_VARINT)
        r = add(C.Indices, 1, TfbxLimits::Indices, "indices") ? skip(in, tag) : ETfbxCensus::OverLimit;
      else if (kind == MATRIX && field == 1 && type == WFL::WIRETYPE_FIXED32)
        r = add(C.MatrixValues, 1, TfbxLimits::MatrixValues, "matrix values") ? skip(in, tag) : ETfbxCensus::OverLimit;
      else
        r = skip(in, tag);
      if (r != ETfbxCensus::Ok) return r;
    }
  }

 private:
  static ETfbxCensus skip(CodedInputStream& in, u32 tag) {
    return WFL::SkipField(&in, tag) ? ETfbxCensus::Ok : ETfbxCensus::Malformed;
  }

  ETfbxCensus version(CodedInputStream& in) {
    google::protobuf::uint64 v;
    if (!in.ReadVarint64(&v)) return ETfbxCensus::Malformed;
    C.HasVersion = true;
    // Keeps the low 32 bits, as protobuf does for an int32: -1 arrives as 64 set bits and comes
    // out as -1 again. If the field is repeated, the last one wins.
    C.Version = static_cast<s32>(static_cast<u32>(v));
    return ETfbxCensus::Ok;
  }

  // Reaching the limit exactly is allowed; one more fails. The text left in OverLimit completes
  // the reader's "it holds" message.
  bool add(u64& counter, u64 n, u64 limit, const char* what) {
    counter += n;
    if (counter <= limit) return true;
    C.OverLimit = "more than " + std::to_string(limit) + " " + what;
    return false;
  }

  // Child message kind of a length-delimited field, or counts it as a leaf.
  ETfbxCensus delimited(CodedInputStream& in, EKind kind, u32 field) {
    u32 length;
    if (!in.ReadVarint32(&length) || length > static_cast<u32>(INT_MAX)) return ETfbxCensus::Malformed;
    const int size = static_cast<int>(length);
    int child = -1;
    bool counted = true;
    switch (kind) {
      case ROOT:
        if (field == 1) child = LOOPS;
        if (field == 2) {
          counted = add(C.Buffers, 1, TfbxLimits::Buffers, "mesh buffers");
          // The new entry must exist before the walk enters the buffer, because each vertex found
          // there is counted on the last entry.
          C.BufferVertices.push_back(0);
          child = BUFFER;
        }
        if (field == 3) child = SKELETON;
        if (field == 4) child = MATERIAL;
        if (field == 6) {
          counted = add(C.Materials, 1, TfbxLimits::Materials, "materials");
          child = PROPERTY;
        }
        break;
      case LOOPS:
        if (field == 1) counted = add(C.Loops, 1, TfbxLimits::Loops, "animation loops");
        break;
      case BUFFER:
        if (field == 1) {
          ++C.BufferVertices.back();
          counted = add(C.Vertices, 1, TfbxLimits::Vertices, "vertices");
        }
        // Repeated numbers may come packed in one field or one per tag. Both forms feed the same
        // counter, the single ones in walk.
        if (field == 2) return packedVarints(in, size);
        break;
      case SKELETON:
        if (field == 1) {
          counted = add(C.Joints, 1, TfbxLimits::Joints, "joints");
          child = JOINT;
        }
        break;
      case JOINT:
        if (field >= 2 && field <= 4) counted = add(C.Keys, 1, TfbxLimits::Keys, "animation keys");
        if (field == 5) counted = add(C.Weights, 1, TfbxLimits::Weights, "weights");
        if (field >= 6 && field <= 10) child = MATRIX;
        break;
      case MATERIAL:
      case PROPERTY:
        if (field == 1) counted = add(C.Names, 1, TfbxLimits::Names, "texture names");
        break;
      case MATRIX:
        if (field == 1) {
          // Packed matrix values take four bytes each, so 64 bytes count as 16 values and 62 bytes
          // are malformed.
          if (size % 4) return ETfbxCensus::Malformed;
          counted = add(C.MatrixValues, static_cast<u64>(size / 4), TfbxLimits::MatrixValues, "matrix values");
        }
        break;
    }
    if (!counted) return ETfbxCensus::OverLimit;
    if (child < 0) return in.Skip(size) ? ETfbxCensus::Ok : ETfbxCensus::Malformed;
    const CodedInputStream::Limit limit = in.PushLimit(size);
    const ETfbxCensus r = walk(in, static_cast<EKind>(child));
    in.PopLimit(limit);
    return r;
  }

  // Packed indices: one per byte without its continuation bit.
  ETfbxCensus packedVarints(CodedInputStream& in, int size) {
    u8 chunk[4096];
    u8 last = 0;
    while (size > 0) {
      const int n = size < static_cast<int>(sizeof(chunk)) ? size : static_cast<int>(sizeof(chunk));
      if (!in.ReadRaw(chunk, n)) return ETfbxCensus::Malformed;
      u64 ends = 0;
      for (int i = 0; i < n; ++i) ends += (chunk[i] & 0x80) ? 0 : 1;
      if (!add(C.Indices, ends, TfbxLimits::Indices, "indices")) return ETfbxCensus::OverLimit;
      last = chunk[n - 1];
      size -= n;
    }
    // A last byte with the top bit set means the final index is cut off. An empty field leaves
    // last at 0 and is fine.
    return (last & 0x80) ? ETfbxCensus::Malformed : ETfbxCensus::Ok;
  }

  TfbxCensus& C;
};

}  // namespace

ETfbxCensus takeTfbxCensus(CodedInputStream& in, TfbxCensus& census) {
  // Starts from zero each time, so counts from a failed plain attempt do not add to those of the
  // compressed one.
  census = TfbxCensus();
  return Walker(census).walk(in, ROOT);
}

}  // namespace scene
}  // namespace vela
