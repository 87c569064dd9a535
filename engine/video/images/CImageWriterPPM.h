/*
 * Declares the PPM writer behind IImageWriter; it adds no fields of its own, so one object can
 * write several images in turn.
 */
#ifndef VELA_C_IMAGE_WRITER_PPM_H_INCLUDED
#define VELA_C_IMAGE_WRITER_PPM_H_INCLUDED

#include "engine/video/images/IImageWriter.h"

namespace vela
{
namespace video
{

class CImageWriterPPM : public IImageWriter
{
public:
	CImageWriterPPM() { VELA_SET_DEBUG_NAME("CImageWriterPPM"); }

	bool canWriteFileExtension(const io::path& filename) const override;
	bool writeImage(io::IWriteFile* file, IImage* image, u32 param = 0) const override;
};

} // end namespace video
} // end namespace vela

#endif
