#ifndef VELA_IO_C_XML_READER_H
#define VELA_IO_C_XML_READER_H

#include "engine/io/IReadFile.h"
#include "engine/io/IXMLReader.h"

namespace vela {
namespace io {

// Reader input over an engine read file (grabbed while the callback lives).
class CXMLFileReadCallBack : public IFileReadCallBack {
 public:
  explicit CXMLFileReadCallBack(IReadFile* file);
  ~CXMLFileReadCallBack() override;

  s32 read(void* buffer, s32 size) override;
  s32 getSize() const override;

 private:
  IReadFile* File;
};

}  // namespace io
}  // namespace vela

#endif
