/*
 * Writes an image as an 8-bit PNG file through libpng. writeImage looks up a layout for the colour
 * format, which names the PNG colour type, the bytes per pixel, an optional row converter and
 * whether libpng must swap red and blue. writePng then copies the whole picture into a temporary
 * buffer in that layout and hands libpng a table of row pointers. Library errors, including failed
 * writes, return to the setjmp point in writePng and give false.
 */
#include "engine/video/images/CImageWriterPNG.h"

#include "engine/os.h"
#include "engine/video/images/CColorConverter.h"
#include "engine/video/images/CImageFileHelpers.h"
#include "engine/video/images/CPngErrorHandler.h"

#include <png.h>

#include <cstring>
#include <new>

namespace vela
{
namespace video
{

namespace
{
void user_write_data_fcn(png_structp png_ptr, png_bytep data, png_size_t length)
{
	io::IWriteFile* file = static_cast<io::IWriteFile*>(png_get_io_ptr(png_ptr));
	while (length > 0)
	{
		// The file takes a signed 32-bit count, so longer blocks are written in pieces of at most
		// 1 GiB.
		const s32 chunk = length > 0x40000000u ? 0x40000000 : static_cast<s32>(length);
		if (file->write(data, chunk) != chunk)
			png_error(png_ptr, "Write Error");
		data += chunk;
		length -= static_cast<png_size_t>(chunk);
	}
}

// The library flushes at the end of the stream; the file needs nothing.
void user_flush_data_fcn(png_structp) {}

// Describes how rows of one colour format are prepared and what libpng is told about them.
struct SPngLayout
{
	int colorType;
	u32 bytesPerPixel;
	// Null means the source row already has the right layout and is copied as it is.
	void (*convert)(const void*, s32, void*);
	// Set when the prepared rows hold blue first; libpng then swaps red and blue while writing,
	// since PNG stores red first.
	bool swapRB;
};

// Colour type and row preparation of a format; false for formats not written.
bool layoutFor(ECOLOR_FORMAT format, SPngLayout& l)
{
	l.convert = 0;
	l.swapRB = false;
	switch (format)
	{
	case ECF_A1R5G5B5:
		l.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
		l.bytesPerPixel = 4;
		l.convert = CColorConverter::convert_A1R5G5B5toA8R8G8B8;
		// The converter yields 32-bit A8R8G8B8 values, which lie in little-endian memory with blue
		// first.
		l.swapRB = true;
		break;
	case ECF_R5G6B5:
		l.colorType = PNG_COLOR_TYPE_RGB;
		l.bytesPerPixel = 3;
		l.convert = CColorConverter::convert_R5G6B5toRGB8;
		break;
	case ECF_RGB8:
		l.colorType = PNG_COLOR_TYPE_RGB;
		l.bytesPerPixel = 3;
		break;
	case ECF_BGR8:
		l.colorType = PNG_COLOR_TYPE_RGB;
		l.bytesPerPixel = 3;
		l.convert = CColorConverter::convert_3ByteSwapped;
		break;
	case ECF_RGBA8:
		l.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
		l.bytesPerPixel = 4;
		// Red and blue are exchanged here and again by libpng, so the file receives the original
		// order. Converter and flag have to be changed together.
		l.convert = CColorConverter::convert_4ByteSwapRB;
		l.swapRB = true;
		break;
	case ECF_BGRA8:
		l.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
		l.bytesPerPixel = 4;
		// Already blue first in memory, so a plain copy and the swap in libpng are enough.
		l.swapRB = true;
		break;
	case ECF_GRAY8:
		l.colorType = PNG_COLOR_TYPE_GRAY;
		l.bytesPerPixel = 1;
		break;
	default:
		return false;
	}
	return true;
}

// Declared ahead because writeImage calls it before its definition; both unnamed namespace blocks
// are the same namespace within this source file.
bool writePng(io::IWriteFile* file, IImage* image, const SPngLayout& layout);

} // namespace

bool CImageWriterPNG::canWriteFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"png"};
	return hasImageExtension(filename, exts, 1);
}

bool CImageWriterPNG::writeImage(io::IWriteFile* file, IImage* image, u32) const
{
	if (!file || !image)
		return false;

	SPngLayout layout;
	if (!layoutFor(image->getColorFormat(), layout))
		return false;
	return writePng(file, image, layout);
}

namespace
{
bool writePng(io::IWriteFile* file, IImage* image, const SPngLayout& layout)
{
	const int colorType = layout.colorType;
	const u32 bytesPerPixel = layout.bytesPerPixel;
	void (*const convert)(const void*, s32, void*) = layout.convert;
	const bool swapRB = layout.swapRB;


	const core::dimension2d<u32> dim = image->getDimension();
	// Bytes per prepared row, without padding: 100 RGBA pixels take 400. The source rows are
	// stepped by the image's own pitch instead, which may differ.
	const u64 lineWidth = u64(dim.Width) * bytesPerPixel;
	if (dim.Width == 0 || dim.Height == 0 || lineWidth * dim.Height > MAX_DECODED_IMAGE_BYTES || !image->lock())
		return false;

	png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, 0, png_cpexcept_error, 0);
	if (!png_ptr)
	{
		os::Printer::log("PNGWriter: Internal PNG create write struct failure\n", file->getFileName(), ELL_ERROR);
		return false;
	}
	png_infop info_ptr = png_create_info_struct(png_ptr);
	if (!info_ptr)
	{
		os::Printer::log("PNGWriter: Internal PNG create info struct failure\n", file->getFileName(), ELL_ERROR);
		png_destroy_write_struct(&png_ptr, 0);
		return false;
	}

	// Written after setjmp and read after a longjmp back.
	u8* volatile tmpImage = 0;
	u8** volatile RowPointers = 0;

	// Reached on any later library error. Both pointers start as null, so whatever was not yet
	// allocated is skipped by delete[].
	if (setjmp(png_jmpbuf(png_ptr)))
	{
		png_destroy_write_struct(&png_ptr, &info_ptr);
		delete[] RowPointers;
		delete[] tmpImage;
		return false;
	}

	png_set_write_fn(png_ptr, file, user_write_data_fcn, user_flush_data_fcn);
	png_set_IHDR(png_ptr, info_ptr, dim.Width, dim.Height, 8, colorType, PNG_INTERLACE_NONE,
	             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

	// Holds the complete picture, because png_write_png takes the rows in one call and not one by
	// one.
	tmpImage = new (std::nothrow) u8[lineWidth * dim.Height];
	if (!tmpImage)
	{
		os::Printer::log("PNGWriter: Internal PNG create image failure\n", file->getFileName(), ELL_ERROR);
		png_destroy_write_struct(&png_ptr, &info_ptr);
		return false;
	}

	const u8* data = static_cast<const u8*>(image->lock());
	const u32 pitch = image->getPitch();
	for (u32 y = 0; y < dim.Height; ++y)
	{
		const u8* src = data + u64(y) * pitch;
		u8* dst = tmpImage + u64(y) * lineWidth;
		if (convert)
			convert(src, static_cast<s32>(dim.Width), dst);
		else
			std::memcpy(dst, src, lineWidth);
	}
	image->unlock();

	RowPointers = new (std::nothrow) u8*[dim.Height];
	if (!RowPointers)
	{
		os::Printer::log("PNGWriter: Internal PNG create row pointers failure\n", file->getFileName(), ELL_ERROR);
		png_destroy_write_struct(&png_ptr, &info_ptr);
		delete[] tmpImage;
		return false;
	}
	// The table points into tmpImage, so both must stay alive until png_write_png has returned.
	for (u32 y = 0; y < dim.Height; ++y)
		RowPointers[y] = tmpImage + u64(y) * lineWidth;

	png_set_rows(png_ptr, info_ptr, RowPointers);
	// Writes header, pixels and end of file in one step. A failed write inside it jumps to the
	// handler above, so the lines after it run on success.
	png_write_png(png_ptr, info_ptr, swapRB ? PNG_TRANSFORM_BGR : PNG_TRANSFORM_IDENTITY, 0);

	delete[] RowPointers;
	delete[] tmpImage;
	png_destroy_write_struct(&png_ptr, &info_ptr);
	return true;
}
} // namespace

IImageWriter* createImageWriterPNG()
{
	return new (std::nothrow) CImageWriterPNG();
}

} // end namespace video
} // end namespace vela
