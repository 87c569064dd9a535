#ifndef VELA_IO_I_ATTRIBUTE_EXCHANGING_OBJECT_H
#define VELA_IO_I_ATTRIBUTE_EXCHANGING_OBJECT_H

#include "engine/core/IReferenceCounted.h"

namespace vela {
namespace io {

class IAttributes;

enum E_ATTRIBUTE_READ_WRITE_FLAGS {
  EARWF_FOR_FILE = 0x00000001,
  // Reading or writing for an editor.
  EARWF_FOR_EDITOR = 0x00000002,
  EARWF_USE_RELATIVE_PATHS = 0x00000004
};

// Options handed to attribute writing and reading.
struct SAttributeReadWriteOptions {
  SAttributeReadWriteOptions() : Flags(0), Filename(nullptr) {}
  s32 Flags;
  const fschar_t* Filename;
};

// An object that describes itself as an attribute set and restores itself from one.
class IAttributeExchangingObject : public virtual IReferenceCounted {
 public:
  virtual void serializeAttributes(IAttributes* out, SAttributeReadWriteOptions* options = nullptr) const {
    (void)out;
    (void)options;
  }
  virtual void deserializeAttributes(IAttributes* in, SAttributeReadWriteOptions* options = nullptr) {
    (void)in;
    (void)options;
  }
};

}  // namespace io
}  // namespace vela

#endif
