/*
 * Decodes PNG files through libpng into RGB8, RGBA8 or, for 16-bit grey, D16 images. loadImage
 * checks the signature, lets libpng read the header through a callback on the file, and requests
 * conversions that reduce the many PNG layouts to those few. It then has the rows written directly
 * into the image's memory. Once setjmp is armed, a library error returns there, where the libpng
 * structures, the row table and the image are released and null is returned.
 */
#include "engine/video/images/CImageLoaderPNG.h"

#include "engine/os.h"
#include "engine/video/images/CImage.h"
#include "engine/video/images/CImageFileHelpers.h"
#include "engine/video/images/CPngErrorHandler.h"

#include <png.h>

#include <new>

namespace vela
{
namespace video
{

namespace
{
// Reads exactly the requested count or fails the decode.
void user_read_data_fcn(png_structp png_ptr, png_bytep data, png_size_t length)
{
	io::IReadFile* file = static_cast<io::IReadFile*>(png_get_io_ptr(png_ptr));
	while (length > 0)
	{
		// The file takes a signed 32-bit count, so large requests are split: 2.5 GiB is read as 1,
		// 1 and 0.5 GiB.
		const s32 chunk = length > 0x40000000u ? 0x40000000 : static_cast<s32>(length);
		const s32 check = file->read(data, chunk);
		// png_error does not return, so a short read cannot reach the pointer updates below.
		if (check != chunk)
			png_error(png_ptr, "Read Error");
		data += chunk;
		length -= static_cast<png_size_t>(chunk);
	}
}
} // namespace

bool CImageLoaderPng::canLoadFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"png"};
	return hasImageExtension(filename, exts, 1);
}

// Reads eight bytes and leaves the file behind them. loadImage expects the signature at the
// current position, so the caller has to seek back first.
bool CImageLoaderPng::canLoadFileContent(io::IReadFile* file) const
{
	if (!file)
		return false;
	png_byte buffer[8];
	if (file->read(buffer, 8) != 8)
		return false;
	return !png_sig_cmp(buffer, 0, 8);
}

IImage* CImageLoaderPng::loadImage(io::IReadFile* file) const
{
	if (!file)
		return 0;

	png_byte buffer[8];
	if (file->read(buffer, 8) != 8)
	{
		os::Printer::log("LOAD PNG: can't read file\n", file->getFileName(), ELL_ERROR);
		return 0;
	}
	if (png_sig_cmp(buffer, 0, 8))
	{
		os::Printer::log("LOAD PNG: not really a png\n", file->getFileName(), ELL_ERROR);
		return 0;
	}

	png_structp png_ptr = png_create_read_struct(PNG_LIBPNG_VER_STRING, 0, png_cpexcept_error, 0);
	if (!png_ptr)
	{
		os::Printer::log("LOAD PNG: Internal PNG create read struct failure\n", file->getFileName(), ELL_ERROR);
		return 0;
	}
	png_infop info_ptr = png_create_info_struct(png_ptr);
	if (!info_ptr)
	{
		os::Printer::log("LOAD PNG: Internal PNG create info struct failure\n", file->getFileName(), ELL_ERROR);
		png_destroy_read_struct(&png_ptr, 0, 0);
		return 0;
	}

	// Written after setjmp and read after a longjmp back.
	png_bytep* volatile RowPointers = 0;
	IImage* volatile image = 0;

	// Both pointers start as null, so an error at any later stage can be cleaned up here without
	// knowing how far the decode got.
	if (setjmp(png_jmpbuf(png_ptr)))
	{
		png_destroy_read_struct(&png_ptr, &info_ptr, 0);
		delete[] RowPointers;
		if (image)
			image->drop();
		return 0;
	}

	png_set_read_fn(png_ptr, file, user_read_data_fcn);
	// The signature was consumed above; without this call libpng would look for it again in the
	// bytes that follow.
	png_set_sig_bytes(png_ptr, 8);
	png_read_info(png_ptr, info_ptr);

	png_uint_32 Width;
	png_uint_32 Height;
	s32 BitDepth;
	s32 ColorType;
	png_get_IHDR(png_ptr, info_ptr, &Width, &Height, &BitDepth, &ColorType, 0, 0, 0);
	// Checked before the image and row table are allocated, so a header with huge dimensions costs
	// no pixel memory.
	if (!checkDecodedImageSize(Width, Height, file->getFileName()))
	{
		png_destroy_read_struct(&png_ptr, &info_ptr, 0);
		return 0;
	}

	if (ColorType == PNG_COLOR_TYPE_PALETTE)
		png_set_palette_to_rgb(png_ptr);
	if (BitDepth < 8)
	{
		if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
			png_set_expand_gray_1_2_4_to_8(png_ptr);
		else
			png_set_packing(png_ptr);
	}
	// Transparency kept in a separate chunk becomes a real alpha channel: a palette image with it
	// ends up as RGBA, one without it as RGB.
	if (png_get_valid(png_ptr, info_ptr, PNG_INFO_tRNS))
		png_set_tRNS_to_alpha(png_ptr);
	// Colour samples are cut to 8 bits, but 16-bit grey keeps its precision for the D16 format
	// below.
	if (BitDepth == 16 && ColorType != PNG_COLOR_TYPE_GRAY && ColorType != PNG_COLOR_TYPE_GRAY_ALPHA)
		png_set_strip_16(png_ptr);
	// A 4-bit grey image was widened to 8 bits above and is tripled to RGB here, so it ends as
	// RGB8.
	if ((ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) && BitDepth != 16)
		png_set_gray_to_rgb(png_ptr);
	// Lets png_read_image run the passes of an interlaced file over the same rows. It has to be
	// requested before png_read_update_info fixes the row layout.
	png_set_interlace_handling(png_ptr);

	png_read_update_info(png_ptr, info_ptr);
	// Fetched again because the info now describes the rows after conversion, which is what the
	// format choice needs.
	png_get_IHDR(png_ptr, info_ptr, &Width, &Height, &BitDepth, &ColorType, 0, 0, 0);
	if (ColorType == PNG_COLOR_TYPE_GRAY && BitDepth == 16)
		png_set_swap(png_ptr);

	ECOLOR_FORMAT format;
	if (ColorType == PNG_COLOR_TYPE_RGB_ALPHA && BitDepth == 8)
		format = ECF_RGBA8;
	else if (ColorType == PNG_COLOR_TYPE_RGB && BitDepth == 8)
		format = ECF_RGB8;
	else if (ColorType == PNG_COLOR_TYPE_GRAY && BitDepth == 8)
		format = ECF_GRAY8;
	else if (ColorType == PNG_COLOR_TYPE_GRAY && BitDepth == 16)
		format = ECF_D16;
	else
	{
		os::Printer::log("LOAD PNG: Internal PNG create image struct failure\n", file->getFileName(), ELL_ERROR);
		png_destroy_read_struct(&png_ptr, &info_ptr, 0);
		return 0;
	}

	// The row size expected by the image must equal what libpng will write: 5 RGBA pixels give 20
	// bytes on both sides. Any difference would make libpng write across row borders, so it is
	// refused.
	const u64 pitch = u64(Width) * (getBitsPerPixelFromFormat(format) / 8);
	if (pitch * Height > MAX_DECODED_IMAGE_BYTES || png_get_rowbytes(png_ptr, info_ptr) != pitch)
	{
		os::Printer::log("LOAD PNG: Internal PNG create image struct failure\n", file->getFileName(), ELL_ERROR);
		png_destroy_read_struct(&png_ptr, &info_ptr, 0);
		return 0;
	}

	CImage* img = new (std::nothrow) CImage(format, core::dimension2d<u32>(Width, Height));
	if (!img || !img->lock())
	{
		if (img)
			img->drop();
		os::Printer::log("LOAD PNG: Internal PNG create image struct failure\n", file->getFileName(), ELL_ERROR);
		png_destroy_read_struct(&png_ptr, &info_ptr, 0);
		return 0;
	}
	// Handed to the error handler before the next libpng call that can fail.
	image = img;

	RowPointers = new (std::nothrow) png_bytep[Height];
	if (!RowPointers)
	{
		os::Printer::log("LOAD PNG: Internal PNG create row pointers failure\n", file->getFileName(), ELL_ERROR);
		png_destroy_read_struct(&png_ptr, &info_ptr, 0);
		img->drop();
		return 0;
	}
	u8* data = static_cast<u8*>(img->lock());
	for (u32 i = 0; i < Height; ++i)
	{
		RowPointers[i] = data;
		data += img->getPitch();
	}

	png_read_image(png_ptr, RowPointers);
	// Reads the chunks after the pixels. A file that breaks off here still fails as a whole, since
	// the error handler drops the finished image.
	png_read_end(png_ptr, 0);
	delete[] RowPointers;
	img->unlock();
	png_destroy_read_struct(&png_ptr, &info_ptr, 0);
	return img;
}

IImageLoader* createImageLoaderPNG()
{
	return new (std::nothrow) CImageLoaderPng();
}

} // end namespace video
} // end namespace vela
