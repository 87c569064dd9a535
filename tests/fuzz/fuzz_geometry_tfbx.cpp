// createGeometry over a tfbx file from arbitrary bytes: the first byte picks
// the plain message or the gzip form (the rest is compressed first). Each
// input is read anew: the mesh cache is emptied after each one.
#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/scene/IMeshCache.h"
#include "engine/scene/ISceneManager.h"
#include "tests/fuzz/FuzzGeometryRenderer.h"

static std::string gzip(const uint8_t* data, size_t size) {
  std::string out;
  google::protobuf::io::StringOutputStream raw(&out);
  google::protobuf::io::GzipOutputStream::Options options;
  options.format = google::protobuf::io::GzipOutputStream::GZIP;
  google::protobuf::io::GzipOutputStream gz(&raw, options);
  void* buffer;
  int n;
  size_t done = 0;
  while (done < size && gz.Next(&buffer, &n)) {
    const size_t take = static_cast<size_t>(n) < size - done ? static_cast<size_t>(n) : size - done;
    std::memcpy(buffer, data + done, take);
    done += take;
    if (take < static_cast<size_t>(n)) gz.BackUp(n - static_cast<int>(take));
  }
  gz.Close();
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const std::string bytes =
      (data[0] & 1) ? gzip(data + 1, size - 1) : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzzgeom::World& w = fuzzgeom::world();
  const std::string name = "m.tfbx";
  w.write(name, bytes);
  w.load(name);
  if (w.renderer) static_cast<trelvo::EngineRenderer*>(w.renderer.get())->getSceneManager()->getMeshCache()->clear();
  return 0;
}
