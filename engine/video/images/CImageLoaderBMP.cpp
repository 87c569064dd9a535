/*
 * Recognises BMP files by extension or by their first two bytes and decodes them into a new
 * CImage. loadImage drives the work: it parses the fixed header, rejects unsupported depths and
 * sizes, reads the palette, then brings the pixels into one zeroed buffer of padded rows.
 * Run-length data is expanded into that same row layout through RleOut, so one set of converters
 * serves packed and plain files. Depths up to 16 bits become ECF_A1R5G5B5, 24 becomes ECF_RGB8 and
 * 32 becomes ECF_RGBA8. A failed load returns null.
 */
#include "engine/video/images/CImageLoaderBMP.h"

#include "engine/core/velaEndian.h"
#include "engine/os.h"
#include "engine/video/images/CColorConverter.h"
#include "engine/video/images/CImage.h"
#include "engine/video/images/CImageFileHelpers.h"

#include <cmath>
#include <cstring>
#include <new>

namespace vela
{
namespace video
{

namespace
{
// 14 bytes of file header plus the 40-byte info header.
const u32 BMP_HEADER_SIZE = 54;

// Filled field by field rather than by copying raw bytes over it: padding after the 16-bit Id can
// make the memory layout differ from the file's.
struct SBMPHeader
{
	u16 Id;
	u32 FileSize;
	u32 Reserved;
	u32 BitmapDataOffset;
	u32 BitmapHeaderSize;
	s32 Width;
	s32 Height;
	u16 Planes;
	u16 BPP;
	u32 Compression;
	u32 BitmapDataSize;
	u32 PixelPerMeterX;
	u32 PixelPerMeterY;
	u32 Colors;
	u32 ImportantColors;
};

// b must hold at least BMP_HEADER_SIZE bytes. Width and Height are turned into signed values
// because a negative height marks rows stored top-down.
void parseHeader(const u8* b, SBMPHeader& h)
{
	h.Id = core::readLE16(b + 0);
	h.FileSize = core::readLE32(b + 2);
	h.Reserved = core::readLE32(b + 6);
	h.BitmapDataOffset = core::readLE32(b + 10);
	h.BitmapHeaderSize = core::readLE32(b + 14);
	h.Width = static_cast<s32>(core::readLE32(b + 18));
	h.Height = static_cast<s32>(core::readLE32(b + 22));
	h.Planes = core::readLE16(b + 26);
	h.BPP = core::readLE16(b + 28);
	h.Compression = core::readLE32(b + 30);
	h.BitmapDataSize = core::readLE32(b + 34);
	h.PixelPerMeterX = core::readLE32(b + 38);
	h.PixelPerMeterY = core::readLE32(b + 42);
	h.Colors = core::readLE32(b + 46);
	h.ImportantColors = core::readLE32(b + 50);
}

// Output cursor for run-length data: every write is checked against the end.
struct RleOut
{
	u8* out;
	u64 size;
	// May run past size: the put functions then drop the value but still advance, so atEnd() stays
	// true and the decoding loop ends.
	u64 pos;
	u64 lineStart;
	u32 rowBytes;
	bool high;

	bool atEnd() const { return pos >= size; }
	void putByte(u8 v)
	{
		if (pos < size)
			out[pos] = v;
		++pos;
	}
	// Two calls fill one byte, upper half first: 0xA then 0xB gives 0xAB, and pos moves on only
	// after the lower half.
	void putNibble(u8 v)
	{
		if (pos < size)
		{
			if (high)
				out[pos] = static_cast<u8>((out[pos] & 0x0F) | (v << 4));
			else
				out[pos] = static_cast<u8>((out[pos] & 0xF0) | (v & 0x0F));
		}
		if (!high)
			++pos;
		high = !high;
	}
	void endOfLine()
	{
		// Counts from lineStart, not from pos, so a row that ends early keeps zeros in its
		// remaining bytes.
		lineStart += rowBytes;
		pos = lineStart;
		high = true;
	}
};

} // namespace

// Input comes in pairs. A non-zero first byte repeats the second, so 03 07 writes 7 three times;
// after a zero, the second byte is an escape code or a count of literal bytes. out must be zeroed
// beforehand because skipped pixels are not written, and rowBytes is the row length including
// padding.
void CImageLoaderBMP::decompress8BitRLE(const u8* in, u32 inSize, u8* out, u32 rowBytes, u32 height)
{
	RleOut o{out, u64(rowBytes) * height, 0, 0, rowBytes, true};
	u32 i = 0;
	while (i + 1 < inSize && !o.atEnd())
	{
		const u8 first = in[i++];
		const u8 second = in[i++];
		if (first > 0)
		{
			for (u32 k = 0; k < first && !o.atEnd(); ++k)
				o.putByte(second);
			continue;
		}
		switch (second)
		{
		case 0:
			o.endOfLine();
			break;
		case 1:
			return;
		case 2:
			if (i + 1 >= inSize)
				return;
			o.pos += in[i] + u64(in[i + 1]) * rowBytes;
			i += 2;
			break;
		default:
		{
			const u32 count = second;
			for (u32 k = 0; k < count && i < inSize; ++k)
				o.putByte(in[i++]);
			// Literal runs are padded to an even length: 3 bytes are followed by one filler byte.
			// Without this skip, later pairs would be read one byte off.
			if (count & 1)
				++i;
			break;
		}
		}
	}
}

void CImageLoaderBMP::decompress4BitRLE(const u8* in, u32 inSize, u8* out, u32 rowBytes, u32 height)
{
	RleOut o{out, u64(rowBytes) * height, 0, 0, rowBytes, true};
	u32 i = 0;
	while (i + 1 < inSize && !o.atEnd())
	{
		const u8 first = in[i++];
		const u8 second = in[i++];
		if (first > 0)
		{
			for (u32 k = 0; k < first && !o.atEnd(); ++k)
				o.putNibble(o.high ? static_cast<u8>(second >> 4) : static_cast<u8>(second & 0x0F));
			continue;
		}
		switch (second)
		{
		case 0:
			o.endOfLine();
			break;
		case 1:
			return;
		case 2:
		{
			if (i + 1 >= inSize)
				return;
			const u8 dx = in[i];
			const u8 dy = in[i + 1];
			i += 2;
			o.pos += dx / 2 + u64(dy) * rowBytes;
			o.high = (dx & 1) == 0;
			break;
		}
		default:
		{
			const u32 count = second;
			// Two pixels share a byte and the run is padded to an even byte count: 5 pixels take 3
			// bytes plus 1 filler, so i moves by 4.
			const u32 bytes = (count + 1) / 2;
			for (u32 k = 0; k < count && i + k / 2 < inSize; ++k)
			{
				const u8 b = in[i + k / 2];
				o.putNibble((k & 1) ? static_cast<u8>(b & 0x0F) : static_cast<u8>(b >> 4));
			}
			i += bytes;
			if (bytes & 1)
				++i;
			break;
		}
		}
	}
}

bool CImageLoaderBMP::canLoadFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"bmp"};
	return hasImageExtension(filename, exts, 1);
}

// Moves the read position by two bytes and does not restore it. loadImage reads its header from
// the current position, so the file must be rewound in between.
bool CImageLoaderBMP::canLoadFileContent(io::IReadFile* file) const
{
	if (!file)
		return false;
	u8 id[2] = {0, 0};
	if (file->read(id, 2) != 2)
		return false;
	return id[0] == 'B' && id[1] == 'M';
}

IImage* CImageLoaderBMP::loadImage(io::IReadFile* file) const
{
	if (!file)
		return 0;

	u8 raw[BMP_HEADER_SIZE];
	if (file->read(raw, BMP_HEADER_SIZE) != static_cast<s32>(BMP_HEADER_SIZE))
		return 0;
	SBMPHeader header;
	parseHeader(raw, header);

	// 0x4D42 is "BM" read as a little-endian number. Compression 0 is plain, 1 is 8-bit run-length
	// and 2 is 4-bit run-length.
	if (header.Id != 0x4D42 || header.Compression > 2)
	{
		os::Printer::log("Compression mode not supported.", ELL_ERROR);
		return 0;
	}

	const u32 bpp = header.BPP;
	if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
		return 0;
	// Run-length data exists only for its own depth.
	if ((header.Compression == 1 && bpp != 8) || (header.Compression == 2 && bpp != 4))
		return 0;
	if (header.Width <= 0 || header.Height == 0)
		return 0;
	// Rows stored top-down (negative height) are read as they are; run-length
	// data is always bottom-up.
	const bool topDown = header.Height < 0;
	if (topDown && header.Compression != 0)
		return 0;
	const u32 width = static_cast<u32>(header.Width);
	// Negating as unsigned stays defined even for the smallest s32, which becomes 2147483648 and
	// is then refused by the size check.
	const u32 height = topDown ? 0u - static_cast<u32>(header.Height) : static_cast<u32>(header.Height);
	if (!checkDecodedImageSize(width, height, file->getFileName()))
		return 0;

	const s64 fileSize = file->getSize();
	const s64 dataOffset = header.BitmapDataOffset;
	if (dataOffset < static_cast<s64>(BMP_HEADER_SIZE) || dataOffset > fileSize)
		return 0;

	// The colour table follows the info header and ends where the pixels start.
	s64 paletteStart = 14 + static_cast<s64>(header.BitmapHeaderSize < 40 ? 40 : header.BitmapHeaderSize);
	if (paletteStart > dataOffset)
		paletteStart = dataOffset;
	// With a 40-byte info header the table starts at 54; pixels at 1078 then leave 1024 bytes, or
	// 256 entries.
	s64 paletteCount = (dataOffset - paletteStart) / 4;
	if (paletteCount > 256)
		paletteCount = 256;
	s32 palette[256];
	std::memset(palette, 0, sizeof(palette));
	if (paletteCount > 0)
	{
		u8 pal[256 * 4];
		if (!file->seek(paletteStart))
			return 0;
		const s32 got = file->read(pal, static_cast<s32>(paletteCount * 4));
		// Entries the file is too short to supply stay 0.
		for (s32 k = 0; k + 3 < got; k += 4)
			palette[k / 4] = static_cast<s32>(core::readLE32(pal + k));
	}

	// Row layout of the pixel data.
	const u64 rowBytes = (u64(width) * bpp + 7) / 8;
	// Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits take 30 bytes, so linePad is
	// 2 and stride 32.
	const u64 linePad = (4 - rowBytes % 4) % 4;
	const u64 stride = rowBytes + linePad;
	const u64 plainSize = stride * height;
	const u64 outBpp = bpp <= 16 ? 2 : bpp / 8;
	if (plainSize > MAX_DECODED_IMAGE_BYTES || u64(width) * height * outBpp > MAX_DECODED_IMAGE_BYTES)
		return 0;

	u64 dataSize = header.BitmapDataSize;
	dataSize = (dataSize + 3) & ~u64(3);
	// A header may leave the data size at zero; the size is then derived from the file size field,
	// and capped below by what the file really holds.
	if (dataSize == 0)
		dataSize = header.FileSize > dataOffset ? header.FileSize - dataOffset : 0;
	const u64 available = static_cast<u64>(fileSize - dataOffset);
	if (dataSize > available)
		dataSize = available;

	if (!file->seek(dataOffset))
		return 0;

	u8* data = 0;
	if (header.Compression == 0)
	{
		// Short files leave the missing rows black.
		data = new (std::nothrow) u8[plainSize];
		if (!data)
			return 0;
		std::memset(data, 0, plainSize);
		// Plain rows are read as far as the file holds them, whatever the
		// header claims their size to be.
		const u64 want = available < plainSize ? available : plainSize;
		// The cast cannot overflow, since plainSize was limited to MAX_DECODED_IMAGE_BYTES (1 <<
		// 30) above.
		file->read(data, static_cast<s32>(want));
	}
	else
	{
		if (dataSize > 0x7FFFFFFFu)
			dataSize = 0x7FFFFFFFu;
		u8* packed = new (std::nothrow) u8[dataSize ? dataSize : 1];
		if (!packed)
			return 0;
		const s32 got = file->read(packed, static_cast<s32>(dataSize));
		data = new (std::nothrow) u8[plainSize];
		if (!data)
		{
			delete[] packed;
			return 0;
		}
		std::memset(data, 0, plainSize);
		// A failed read counts as empty input, so the decoder writes nothing and the pixel indices
		// stay 0.
		const u32 inSize = got > 0 ? static_cast<u32>(got) : 0u;
		if (header.Compression == 1)
			decompress8BitRLE(packed, inSize, data, static_cast<u32>(stride), height);
		else
			decompress4BitRLE(packed, inSize, data, static_cast<u32>(stride), height);
		delete[] packed;
	}

	const core::dimension2d<u32> dim(width, height);
	const s32 w = static_cast<s32>(width);
	const s32 h = static_cast<s32>(height);
	const s32 pad = static_cast<s32>(linePad);
	const bool flip = !topDown;
	CImage* image = 0;
	switch (bpp)
	{
	case 1:
	case 4:
	case 8:
	case 16:
		image = new (std::nothrow) CImage(ECF_A1R5G5B5, dim);
		if (image && image->lock())
		{
			s16* out = static_cast<s16*>(image->lock());
			if (bpp == 1)
				CColorConverter::convert1BitTo16Bit(data, out, w, h, pad, flip);
			else if (bpp == 4)
				CColorConverter::convert4BitTo16Bit(data, out, w, h, palette, pad, flip);
			else if (bpp == 8)
				CColorConverter::convert8BitTo16Bit(data, out, w, h, palette, pad, flip);
			else
			{
				CColorConverter::convert16BitTo16Bit(reinterpret_cast<const s16*>(data), out, w, h, pad, flip);
				// 16-bit bitmaps carry no alpha: the top bit is unused.
				u8* px = static_cast<u8*>(image->lock());
				// The odd byte is the high byte of a little-endian pixel, so 0x80 sets the alpha
				// bit of A1R5G5B5 and makes the pixel opaque.
				for (u64 k = 0; k < u64(width) * height; ++k)
					px[k * 2 + 1] |= 0x80;
			}
		}
		break;
	case 24:
		image = new (std::nothrow) CImage(ECF_RGB8, dim);
		if (image && image->lock())
			CColorConverter::convert24BitTo24Bit(data, static_cast<u8*>(image->lock()), w, h, pad, flip, true);
		break;
	case 32:
		image = new (std::nothrow) CImage(ECF_RGBA8, dim);
		if (image && image->lock())
		{
			u8* px = static_cast<u8*>(image->lock());
			// pad is 0 here, as 32-bit rows are already a multiple of 4 bytes.
			CColorConverter::convert32BitTo32Bit(reinterpret_cast<const s32*>(data), reinterpret_cast<s32*>(px), w, h, pad, flip);
			// Stored as blue, green, red, alpha.
			CColorConverter::convert_4ByteSwapRB(px, w * h, px);
		}
		break;
	}
	if (image)
		image->unlock();
	// A null lock() means the image got no pixel memory, so it is dropped and the load fails.
	if (image && !image->lock())
	{
		image->drop();
		image = 0;
	}
	delete[] data;
	return image;
}

IImageLoader* createImageLoaderBMP()
{
	// Returns null when memory runs out.
	return new (std::nothrow) CImageLoaderBMP();
}

} // end namespace video
} // end namespace vela
