#ifndef VELA_IO_S_NAMED_PATH_H
#define VELA_IO_S_NAMED_PATH_H

#include "engine/io/path.h"

namespace vela {
namespace io {

// A name as given plus its lookup key: '\' becomes '/', A-Z become a-z.
struct SNamedPath {
  SNamedPath() {}
  SNamedPath(const path& p) : Path(p), InternalName(makeKey(p)) {}  // NOLINT: implicit by design

  bool operator<(const SNamedPath& other) const { return InternalName < other.InternalName; }

  void setPath(const path& p) {
    Path = p;
    InternalName = makeKey(p);
  }
  const path& getPath() const { return Path; }
  const path& getInternalName() const { return InternalName; }
  operator const path&() const { return Path; }  // NOLINT

  static path makeKey(const path& p) {
    path key = p;
    key.replace(L'\\', L'/');
    key.make_lower();
    return key;
  }

 private:
  path Path;
  path InternalName;
};

}  // namespace io
}  // namespace vela

#endif
