#ifndef VELA_I_IMAGE_WRITER_H_INCLUDED
#define VELA_I_IMAGE_WRITER_H_INCLUDED

#include "engine/core/IReferenceCounted.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/path.h"
#include "engine/video/images/IImage.h"

namespace vela
{
namespace video
{

// Stores an engine image in a file format, at the file's current position.
class IImageWriter : public IReferenceCounted
{
public:
	virtual ~IImageWriter() {}
	virtual bool canWriteFileExtension(const io::path& filename) const = 0;
	// param: the JPEG quality 1..100 (0 means 75); ignored by other writers.
	virtual bool writeImage(io::IWriteFile* file, IImage* image, u32 param = 0) const = 0;
};

IImageWriter* createImageWriterJPG();
IImageWriter* createImageWriterPNG();
IImageWriter* createImageWriterBMP();
IImageWriter* createImageWriterPPM();

} // end namespace video
} // end namespace vela

#endif
