#ifndef VELA_VIDEO_TFBX_CENSUS_H
#define VELA_VIDEO_TFBX_CENSUS_H

// A first pass over a tfbx message that counts what reading it would create,
// without keeping any of it, so that a file which would need more objects
// than a model may have is refused before anything is allocated.

#include <string>
#include <vector>

#include "engine/core/velaTypes.h"

namespace google {
namespace protobuf {
namespace io {
class CodedInputStream;
}
}  // namespace protobuf
}  // namespace google

namespace vela {
namespace scene {

// What one model may hold. A buffer's vertices are addressed by 16-bit
// indices; weights name their buffer in 16 bits.
struct TfbxLimits {
  static constexpr u64 BufferVertices = 65536;
  static constexpr u64 Buffers = 65536;
  static constexpr u64 Vertices = u64(1) << 22;
  static constexpr u64 Indices = u64(1) << 24;
  static constexpr u64 Joints = 65536;
  static constexpr u64 Keys = u64(1) << 22;
  static constexpr u64 Weights = u64(1) << 22;
  static constexpr u64 MatrixValues = u64(1) << 22;
  static constexpr u64 Loops = 65536;
  static constexpr u64 Materials = 65536;
  static constexpr u64 Names = u64(1) << 20;
};

struct TfbxCensus {
  bool HasVersion = false;
  s32 Version = 0;
  u64 Buffers = 0;
  std::vector<u64> BufferVertices;  // one entry per mesh buffer, in order
  u64 Vertices = 0;
  u64 Indices = 0;
  u64 Joints = 0;
  u64 Keys = 0;
  u64 Weights = 0;
  u64 MatrixValues = 0;
  u64 Loops = 0;
  u64 Materials = 0;
  u64 Names = 0;
  // Set when a count passed its limit: "more than <limit> <what>".
  std::string OverLimit;
};

enum class ETfbxCensus { Ok, Malformed, OverLimit };

// Walks the whole message on the stream (its total-bytes limit applies).
// Ok needs well-formed data that ends exactly at the end of the stream.
ETfbxCensus takeTfbxCensus(google::protobuf::io::CodedInputStream& in, TfbxCensus& census);

}  // namespace scene
}  // namespace vela

#endif
