#ifndef VELA_C_IMAGE_LOADER_BMP_H_INCLUDED
#define VELA_C_IMAGE_LOADER_BMP_H_INCLUDED

#include "engine/video/images/IImageLoader.h"

namespace vela
{
namespace video
{

// Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel, plain or
// run-length encoded (8 and 4 bits).
class CImageLoaderBMP : public IImageLoader
{
public:
	CImageLoaderBMP() { VELA_SET_DEBUG_NAME("CImageLoaderBMP"); }

	bool canLoadFileExtension(const io::path& filename) const override;
	bool canLoadFileContent(io::IReadFile* file) const override;
	IImage* loadImage(io::IReadFile* file) const override;

	// Expands run-length data into rows of rowBytes bytes (padding
	// included); never writes outside out. Exposed for tests.
	static void decompress8BitRLE(const u8* in, u32 inSize, u8* out, u32 rowBytes, u32 height);
	static void decompress4BitRLE(const u8* in, u32 inSize, u8* out, u32 rowBytes, u32 height);
};

} // end namespace video
} // end namespace vela

#endif
