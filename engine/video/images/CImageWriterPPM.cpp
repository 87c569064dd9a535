/*
 * Writes an image as a binary PPM: a text header of three lines, then the pixels as R, G, B bytes,
 * one row at a time from row 0. A failed write ends the call with false and leaves the bytes
 * written so far in the file.
 */
#include "engine/video/images/CImageWriterPPM.h"

#include "engine/video/images/CImageFileHelpers.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vela
{
namespace video
{

bool CImageWriterPPM::canWriteFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"ppm"};
	return hasImageExtension(filename, exts, 1);
}

bool CImageWriterPPM::writeImage(io::IWriteFile* file, IImage* image, u32) const
{
	if (!file || !image)
		return false;

	char cache[70];
	s32 size;

	size = std::snprintf(cache, sizeof(cache), "P6\n");
	if (file->write(cache, size) != size)
		return false;

	const core::dimension2d<u32> dim = image->getDimension();
	size = std::snprintf(cache, sizeof(cache), "%d %d\n", static_cast<s32>(dim.Width), static_cast<s32>(dim.Height));
	if (file->write(cache, size) != size)
		return false;

	size = std::snprintf(cache, sizeof(cache), "255\n");
	if (file->write(cache, size) != size)
		return false;

	std::vector<u8> row;
	try
	{
		row.resize(static_cast<size_t>(dim.Width) * 3);
	}
	catch (...)
	{
		return false;
	}
	for (u32 h = 0; h < dim.Height; ++h)
	{
		for (u32 c = 0; c < dim.Width; ++c)
		{
			// P6 has no fourth channel, so alpha is dropped.
			const SColor col = image->getPixel(c, h);
			row[c * 3 + 0] = static_cast<u8>(col.getRed());
			row[c * 3 + 1] = static_cast<u8>(col.getGreen());
			row[c * 3 + 2] = static_cast<u8>(col.getBlue());
		}
		const s32 n = static_cast<s32>(row.size());
		// A width of 0 gives n = 0 and skips the write, so the result is just the header and still
		// counts as success.
		if (n > 0 && file->write(row.data(), n) != n)
			return false;
	}
	return true;
}

IImageWriter* createImageWriterPPM()
{
	return new (std::nothrow) CImageWriterPPM();
}

} // end namespace video
} // end namespace vela
