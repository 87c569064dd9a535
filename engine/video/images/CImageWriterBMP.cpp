/*
 * Writes an image as an uncompressed 24-bit Windows bitmap. writeImage picks a row converter by
 * colour format, writes a 54-byte header and then sends the rows one at a time, last row first,
 * through a single padded buffer. Alpha is not stored, and formats without a converter are refused
 * before anything is written.
 */
#include "engine/video/images/CImageWriterBMP.h"

#include "engine/core/velaEndian.h"
#include "engine/video/images/CColorConverter.h"
#include "engine/video/images/CImageFileHelpers.h"

#include <cstring>
#include <new>

namespace vela
{
namespace video
{

namespace
{
// Row preparation into the file's blue, green, red byte order.
void rgb8ToBgr8(const void* sP, s32 sN, void* dP)
{
	CColorConverter::convert24BitTo24Bit(static_cast<const u8*>(sP), static_cast<u8*>(dP), sN, 1, 0, false, true);
}
} // namespace

bool CImageWriterBMP::canWriteFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"bmp"};
	return hasImageExtension(filename, exts, 1);
}

bool CImageWriterBMP::writeImage(io::IWriteFile* file, IImage* image, u32) const
{
	if (!file || !image)
		return false;

	void (*convert)(const void*, s32, void*) = 0;
	switch (image->getColorFormat())
	{
	case ECF_A1R5G5B5: convert = CColorConverter::convert_A1R5G5B5toBGR8; break;
	case ECF_R5G6B5: convert = CColorConverter::convert_R5G6B5toBGR8; break;
	case ECF_RGB8: convert = rgb8ToBgr8; break;
	case ECF_RGBA8: convert = CColorConverter::convert_4ByteTo3ByteSwapped; break;
	default: return false;
	}

	const core::dimension2d<u32> dim = image->getDimension();
	// Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16.
	const u64 rowSize = (u64(dim.Width) * 3 + 3) & ~u64(3);
	const u64 dataSize = rowSize * dim.Height;
	// The header stores the file size in 32 bits and the dimensions as signed values, so larger
	// pictures cannot be described.
	if (dim.Width == 0 || dim.Height == 0 || dim.Width > 0x7FFFFFFFu || dim.Height > 0x7FFFFFFFu ||
	    dataSize + 54 > 0xFFFFFFFFu)
		return false;

	u8 header[54];
	std::memset(header, 0, sizeof(header));
	header[0] = 'B';
	header[1] = 'M';
	core::writeLE32(header + 2, static_cast<u32>(dataSize + 54));
	// Pixels start after the 14-byte file header and the 40-byte info header, 54 bytes in.
	core::writeLE32(header + 10, 54);
	core::writeLE32(header + 14, 40);
	core::writeLE32(header + 18, dim.Width);
	core::writeLE32(header + 22, dim.Height);
	core::writeLE16(header + 26, 1);
	core::writeLE16(header + 28, 24);
	core::writeLE32(header + 30, 0);
	core::writeLE32(header + 34, static_cast<u32>(dataSize));

	if (file->write(header, 54) != 54)
		return false;

	const u8* scan_lines = static_cast<const u8*>(image->lock());
	if (!scan_lines)
		return false;

	u8* row_pointer = new (std::nothrow) u8[rowSize];
	if (!row_pointer)
	{
		image->unlock();
		return false;
	}
	// Clears the padding at the end of the row, which would otherwise carry uninitialised memory
	// into the file.
	std::memset(row_pointer, 0, rowSize);

	const u64 srcStride = u64(image->getBytesPerPixel()) * dim.Width;
	u32 written = 0;
	// A positive height in the header means the bottom row comes first. Counting y from Height
	// down to 1 keeps the unsigned counter from wrapping.
	for (u32 y = dim.Height; y > 0; --y)
	{
		convert(scan_lines + srcStride * (y - 1), static_cast<s32>(dim.Width), row_pointer);
		if (file->write(row_pointer, static_cast<s32>(rowSize)) < static_cast<s32>(rowSize))
			break;
		++written;
	}

	delete[] row_pointer;
	image->unlock();
	// A short write left the loop early, so the count falls behind and the result is false, with
	// part of the file already written.
	return written == dim.Height;
}

IImageWriter* createImageWriterBMP()
{
	return new (std::nothrow) CImageWriterBMP();
}

} // end namespace video
} // end namespace vela
