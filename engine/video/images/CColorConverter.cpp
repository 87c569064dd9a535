/*
 * Converts pixels between 16-bit, 24-bit and 32-bit formats, at three levels. Functions on a
 * single colour pack and unpack bits; the run converters walk sN pixels from source to
 * destination; the row converters expand or copy whole bitmaps and deal with row padding and
 * vertical flipping. convert_viaFormat picks a run converter from a pair of formats. A8R8G8B8
 * means a little-endian word, whose bytes lie as B, G, R, A, while RGB8 and RGBA8 name the byte
 * order in memory, so mixing the two exchanges red and blue. Nothing is kept between calls.
 */
#include "engine/video/images/CColorConverter.h"

#include <cstring>

namespace vela
{
namespace video
{

namespace
{
// Unaligned-safe little-endian loads and stores (the host is little-endian).
inline u16 ld16(const u8* p) { u16 v; std::memcpy(&v, p, 2); return v; }
inline u32 ld32(const u8* p) { u32 v; std::memcpy(&v, p, 4); return v; }
inline void st16(u8* p, u16 v) { std::memcpy(p, &v, 2); }
inline void st32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

// Forces the alpha byte to 0xFF before packing, so palette pixels come out opaque whatever the
// entry's top byte holds: 0x00FF0000 gives 0xFC00, the alpha bit plus full red.
inline u16 paletteTo16(s32 entry)
{
	return A8R8G8B8toA1R5G5B5(static_cast<u32>(entry) | 0xFF000000u);
}

// height rows of rowBytes each; every source row is followed by linepad
// bytes, and flip writes the rows bottom-up.
void copyRows(const u8* in, u8* out, size_t rowBytes, s32 height, s32 linepad, bool flip)
{
	// With flip, out starts one past the last row and steps back before each copy: 3 rows of 6
	// bytes land at offsets 12, 6 and 0.
	if (flip)
		out += rowBytes * static_cast<size_t>(height);
	for (s32 y = 0; y < height; ++y)
	{
		if (flip)
			out -= rowBytes;
		std::memcpy(out, in, rowBytes);
		if (!flip)
			out += rowBytes;
		in += rowBytes + linepad;
	}
}
} // namespace

// Widens 5 bits to 8 by repeating the top three bits at the bottom, which keeps the ends of the
// range exact: 0 stays 0, 16 becomes 128 | 4 = 132 and 31 becomes 248 | 7 = 255. The alpha bit
// becomes 0 or 255.
u32 A1R5G5B5toA8R8G8B8(u16 color)
{
	const u32 r = (color >> 10) & 0x1F;
	const u32 g = (color >> 5) & 0x1F;
	const u32 b = color & 0x1F;
	const u32 a = (color & 0x8000) ? 0xFFu : 0u;
	return (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
}

// Moves each channel to the top of its byte and leaves the low bits zero, so 0xFFFF gives
// 0xFFF8FCF8. Alpha is opaque because the source has none.
u32 R5G6B5toA8R8G8B8(u16 color)
{
	return 0xFF000000u | ((color & 0xF800u) << 8) | ((color & 0x07E0u) << 5) | ((color & 0x001Fu) << 3);
}

// Cuts each channel to its top five bits without rounding, and alpha to its top bit, so alpha
// counts as opaque from 128 up. 0xFF336699 gives 0x8000 | 0x1800 | 0x0180 | 0x13 = 0x9993.
u16 A8R8G8B8toA1R5G5B5(u32 color)
{
	return static_cast<u16>(((color & 0x80000000u) >> 16) | ((color & 0x00F80000u) >> 9) |
	                        ((color & 0x0000F800u) >> 6) | ((color & 0x000000F8u) >> 3));
}

// Green keeps six bits, red and blue five, and alpha is dropped: 0xFF336699 gives 0x3000 | 0x0320
// | 0x13 = 0x3333.
u16 A8R8G8B8toR5G6B5(u32 color)
{
	return static_cast<u16>(((color & 0x00F80000u) >> 8) | ((color & 0x0000FC00u) >> 5) | ((color & 0x000000F8u) >> 3));
}

// Masking with 0xFFC0 removes green's lowest bit, so that one shift moves red and the remaining
// green into place together; blue stays where it is.
u16 R5G6B5toA1R5G5B5(u16 color)
{
	return static_cast<u16>(0x8000u | ((color & 0xFFC0u) >> 1) | (color & 0x1Fu));
}

// The inverse shift: green's new lowest bit is 0 and the alpha bit is lost, so 0xFFFF gives
// 0xFFDF. Going back through R5G6B5toA1R5G5B5 restores the colour bits, with alpha set.
u16 A1R5G5B5toR5G6B5(u16 color)
{
	return static_cast<u16>(((color & 0x7FE0u) << 1) | (color & 0x1Fu));
}

// Computes dst + (src - dst) * alpha / 256 per channel. Only the top byte is treated as alpha, so
// red and blue may be in either order as long as both words agree. src 0x80FFFFFF over dst
// 0xFF000000 gives 0x80808080.
u32 PixelBlend32(u32 dst, u32 src)
{
	u32 alpha = src & 0xFF000000u;
	if (alpha == 0)
		return dst;
	if (alpha == 0xFF000000u)
		return src;
	alpha >>= 24;
	// Adding one from 128 up brings the later division by 256 closer to a division by 255: 128
	// becomes 129 and 254 becomes 255.
	alpha += (alpha >> 7); // 0..256

	// Red and blue share a word with eight free bits above each, which take the growth from the
	// multiplication; green is handled alone for the same reason.
	u32 srcRB = src & 0x00FF00FFu;
	u32 dstRB = dst & 0x00FF00FFu;
	u32 srcG = src & 0x0000FF00u;
	u32 dstG = dst & 0x0000FF00u;

	// Packed arithmetic in unsigned wrap-around, masked back to the channels.
	u32 rb = srcRB - dstRB;
	u32 g = srcG - dstG;
	rb *= alpha;
	g *= alpha;
	rb >>= 8;
	g >>= 8;
	rb += dstRB;
	g += dstG;
	rb &= 0x00FF00FFu;
	g &= 0x0000FF00u;
	return (src & 0xFF000000u) | rb | g;
}

// ---------------------------------------------------------------- rows

void CColorConverter::convert1BitTo16Bit(const u8* in, s16* out, s32 width, s32 height, s32 linepad, bool flip)
{
	if (!in || !out || width <= 0 || height <= 0)
		return;
	if (flip)
		out += width * height;
	for (s32 y = 0; y < height; ++y)
	{
		// The leftmost pixel is the highest bit of the byte.
		s32 shift = 7;
		if (flip)
			out -= width;
		for (s32 x = 0; x < width; ++x)
		{
			// A set bit becomes opaque white, a clear bit opaque black, which is the alpha bit
			// alone.
			out[x] = (*in >> shift & 0x01) ? static_cast<s16>(0xFFFF) : static_cast<s16>(0x8000);
			if ((--shift) < 0)
			{
				shift = 7;
				++in;
			}
		}
		// Each row starts on a new byte. With width 10, two bits of the second byte are used,
		// shift is 5 and the other six bits are skipped; with width 8, shift is back at 7 and in
		// has already moved on.
		if (shift != 7) // the row ended inside a byte
			++in;
		if (!flip)
			out += width;
		in += linepad;
	}
}

void CColorConverter::convert4BitTo16Bit(const u8* in, s16* out, s32 width, s32 height, const s32* palette, s32 linepad, bool flip)
{
	if (!in || !out || !palette || width <= 0 || height <= 0)
		return;
	if (flip)
		out += width * height;
	for (s32 y = 0; y < height; ++y)
	{
		// The high nibble holds the left pixel of each pair.
		s32 shift = 4;
		if (flip)
			out -= width;
		for (s32 x = 0; x < width; ++x)
		{
			out[x] = static_cast<s16>(paletteTo16(palette[(*in >> shift) & 0xF]));
			if (shift == 0)
			{
				shift = 4;
				++in;
			}
			else
				shift = 0;
		}
		// With width 3 the third pixel uses only the high nibble of the second byte, so in still
		// has to step past that byte.
		if (shift == 0) // the row ended on a high nibble
			++in;
		if (!flip)
			out += width;
		in += linepad;
	}
}

void CColorConverter::convert8BitTo16Bit(const u8* in, s16* out, s32 width, s32 height, const s32* palette, s32 linepad, bool flip)
{
	if (!in || !out || !palette || width <= 0 || height <= 0)
		return;
	if (flip)
		out += width * height;
	for (s32 y = 0; y < height; ++y)
	{
		if (flip)
			out -= width;
		for (s32 x = 0; x < width; ++x)
		{
			// The index is not checked against a palette size, so the palette must cover every
			// value in the data, up to 256 entries.
			out[x] = static_cast<s16>(paletteTo16(palette[*in]));
			++in;
		}
		if (!flip)
			out += width;
		in += linepad;
	}
}

void CColorConverter::convert16BitTo16Bit(const s16* in, s16* out, s32 width, s32 height, s32 linepad, bool flip)
{
	if (!in || !out || width <= 0 || height <= 0)
		return;
	// linepad counts bytes here too, although in points to 16-bit values; hence the casts to u8.
	copyRows(reinterpret_cast<const u8*>(in), reinterpret_cast<u8*>(out), static_cast<size_t>(width) * 2, height, linepad, flip);
}

void CColorConverter::convert24BitTo24Bit(const u8* in, u8* out, s32 width, s32 height, s32 linepad, bool flip, bool bgr)
{
	if (!in || !out || width <= 0 || height <= 0)
		return;
	const s32 lineWidth = 3 * width;
	if (flip)
		out += lineWidth * height;
	for (s32 y = 0; y < height; ++y)
	{
		if (flip)
			out -= lineWidth;
		// Exchanges the first and third byte of each pixel. out[x] is written before in[x] is
		// read, so in and out must be different buffers in this branch.
		if (bgr)
		{
			for (s32 x = 0; x < lineWidth; x += 3)
			{
				out[x + 0] = in[x + 2];
				out[x + 1] = in[x + 1];
				out[x + 2] = in[x + 0];
			}
		}
		else
			std::memcpy(out, in, lineWidth);
		if (!flip)
			out += lineWidth;
		in += lineWidth + linepad;
	}
}

void CColorConverter::convert32BitTo32Bit(const s32* in, s32* out, s32 width, s32 height, s32 linepad, bool flip)
{
	if (!in || !out || width <= 0 || height <= 0)
		return;
	copyRows(reinterpret_cast<const u8*>(in), reinterpret_cast<u8*>(out), static_cast<size_t>(width) * 4, height, linepad, flip);
}

// ---------------------------------------------------------------- runs

void CColorConverter::convert_A1R5G5B5toBGR8(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 3)
	{
		const u16 p = ld16(s);
		// Places each 5-bit field at the top of its byte with zero low bits, so a full channel
		// gives 248, where convert_A1R5G5B5toA8R8G8B8 gives 255. The alpha bit is dropped.
		d[0] = static_cast<u8>((p & 0x001F) << 3);
		d[1] = static_cast<u8>((p & 0x03E0) >> 2);
		d[2] = static_cast<u8>((p & 0x7C00) >> 7);
	}
}

void CColorConverter::convert_A1R5G5B5toRGB8(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 3)
	{
		const u16 p = ld16(s);
		d[0] = static_cast<u8>((p & 0x7C00) >> 7);
		d[1] = static_cast<u8>((p & 0x03E0) >> 2);
		d[2] = static_cast<u8>((p & 0x001F) << 3);
	}
}

void CColorConverter::convert_A1R5G5B5toA8R8G8B8(const void* sP, s32 sN, void* dP)
{
	// The pixels grow from two bytes to four, so a run converted in place would overwrite source
	// pixels before they are read.
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 4)
		st32(d, A1R5G5B5toA8R8G8B8(ld16(s)));
}

void CColorConverter::convert_A1R5G5B5toRGBA8(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 4)
	{
		// Unpacks to the colour word first, then writes its bytes one by one, since storing the
		// word whole would put blue first.
		const u32 c = A1R5G5B5toA8R8G8B8(ld16(s));
		d[0] = static_cast<u8>(c >> 16);
		d[1] = static_cast<u8>(c >> 8);
		d[2] = static_cast<u8>(c);
		d[3] = static_cast<u8>(c >> 24);
	}
}

void CColorConverter::convert_A1R5G5B5toR5G6B5(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 2)
		st16(d, A1R5G5B5toR5G6B5(ld16(s)));
}

void CColorConverter::convert_R5G6B5toA1R5G5B5(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 2)
		st16(d, R5G6B5toA1R5G5B5(ld16(s)));
}

void CColorConverter::convert_R5G6B5toRGB8(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 3)
	{
		const u16 p = ld16(s);
		d[0] = static_cast<u8>((p & 0xF800) >> 8);
		// Green has six bits and reaches 252, while red and blue stop at 248.
		d[1] = static_cast<u8>((p & 0x07E0) >> 3);
		d[2] = static_cast<u8>((p & 0x001F) << 3);
	}
}

void CColorConverter::convert_R5G6B5toBGR8(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 3)
	{
		const u16 p = ld16(s);
		d[0] = static_cast<u8>((p & 0x001F) << 3);
		d[1] = static_cast<u8>((p & 0x07E0) >> 3);
		d[2] = static_cast<u8>((p & 0xF800) >> 8);
	}
}

void CColorConverter::convert_R5G6B5toA8R8G8B8(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 4)
		st32(d, R5G6B5toA8R8G8B8(ld16(s)));
}

void CColorConverter::convert_R5G6B5toRGBA8(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 2, d += 4)
	{
		const u32 c = R5G6B5toA8R8G8B8(ld16(s));
		d[0] = static_cast<u8>(c >> 16);
		d[1] = static_cast<u8>(c >> 8);
		d[2] = static_cast<u8>(c);
		d[3] = 0xFF;
	}
}

void CColorConverter::convert_RGB8toA1R5G5B5(const void* sP, s32 sN, void* dP)
{
	// Cuts each byte to five bits and sets the alpha bit, as the source has no alpha: bytes 255,
	// 128, 0 give 0x8000 | 0x7C00 | 0x0200 = 0xFE00.
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 3, d += 2)
		st16(d, static_cast<u16>(0x8000u | ((s[0] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[2] >> 3)));
}

void CColorConverter::convert_RGB8toR5G6B5(const void* sP, s32 sN, void* dP)
{
	// Green is shifted by two instead of three to keep its sixth bit: bytes 255, 128, 0 give
	// 0xF800 | 0x0400 = 0xFC00.
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 3, d += 2)
		st16(d, static_cast<u16>(((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3)));
}

void CColorConverter::convert_BGR8toA8R8G8B8(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 3, d += 4)
	{
		// Keeps the byte order and appends an opaque alpha. That turns B, G, R into the bytes of
		// an A8R8G8B8 word, and equally R, G, B into R, G, B, A, which is how convert_viaFormat
		// uses it.
		d[0] = s[0];
		d[1] = s[1];
		d[2] = s[2];
		d[3] = 0xFF;
	}
}

void CColorConverter::convert_A8R8G8B8toA1R5G5B5(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 4, d += 2)
		st16(d, A8R8G8B8toA1R5G5B5(ld32(s)));
}

void CColorConverter::convert_A8R8G8B8toR5G6B5(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 4, d += 2)
		st16(d, A8R8G8B8toR5G6B5(ld32(s)));
}

void CColorConverter::convert_RGBA8toA1R5G5B5(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 4, d += 2)
	{
		// Gathers the bytes R, G, B, A into the 0xAARRGGBB word that the packing function expects.
		const u32 c = (u32(s[3]) << 24) | (u32(s[0]) << 16) | (u32(s[1]) << 8) | s[2];
		st16(d, A8R8G8B8toA1R5G5B5(c));
	}
}

void CColorConverter::convert_RGBA8toR5G6B5(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 4, d += 2)
	{
		const u32 c = (u32(s[0]) << 16) | (u32(s[1]) << 8) | s[2];
		st16(d, A8R8G8B8toR5G6B5(c));
	}
}

void CColorConverter::convert_4ByteTo3Byte(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 4, d += 3)
	{
		// Writes never get ahead of reads, so this also works when source and destination are the
		// same buffer.
		d[0] = s[0];
		d[1] = s[1];
		d[2] = s[2];
	}
}

void CColorConverter::convert_4ByteTo3ByteSwapped(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 4, d += 3)
	{
		// Here the first output byte replaces s[0] before it is read, so unlike
		// convert_4ByteTo3Byte this must not run in place.
		d[0] = s[2];
		d[1] = s[1];
		d[2] = s[0];
	}
}

void CColorConverter::convert_4ByteSwapRB(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 4, d += 4)
	{
		const u8 b0 = s[0], b1 = s[1], b2 = s[2], b3 = s[3]; // safe in place
		d[0] = b2;
		d[1] = b1;
		d[2] = b0;
		d[3] = b3;
	}
}

void CColorConverter::convert_3ByteCopy(const void* sP, s32 sN, void* dP)
{
	// A negative count would turn into a huge size_t. The looping converters need no such test,
	// because their loops do not start.
	if (sN > 0)
		std::memmove(dP, sP, static_cast<size_t>(sN) * 3);
}

void CColorConverter::convert_3ByteSwapped(const void* sP, s32 sN, void* dP)
{
	const u8* s = static_cast<const u8*>(sP);
	u8* d = static_cast<u8*>(dP);
	for (s32 i = 0; i < sN; ++i, s += 3, d += 3)
	{
		// Reads the whole pixel before writing, so a buffer can be swapped in place.
		const u8 b0 = s[0], b1 = s[1], b2 = s[2];
		d[0] = b2;
		d[1] = b1;
		d[2] = b0;
	}
}

void CColorConverter::convert_viaFormat(const void* sP, ECOLOR_FORMAT sF, s32 sN, void* dP, ECOLOR_FORMAT dF)
{
	// Must come before the cast to size_t below, which feeds the memmove lengths.
	if (!sP || !dP || sN <= 0)
		return;
	const size_t n = static_cast<size_t>(sN);
	switch (sF)
	{
	case ECF_A1R5G5B5:
		switch (dF)
		{
		// Equal formats are copied as bytes; memmove allows the two runs to overlap.
		case ECF_A1R5G5B5: std::memmove(dP, sP, n * 2); break;
		case ECF_R5G6B5: convert_A1R5G5B5toR5G6B5(sP, sN, dP); break;
		case ECF_RGB8: convert_A1R5G5B5toRGB8(sP, sN, dP); break;
		case ECF_RGBA8: convert_A1R5G5B5toRGBA8(sP, sN, dP); break;
		default: break;
		}
		break;
	case ECF_R5G6B5:
		switch (dF)
		{
		case ECF_A1R5G5B5: convert_R5G6B5toA1R5G5B5(sP, sN, dP); break;
		case ECF_R5G6B5: std::memmove(dP, sP, n * 2); break;
		case ECF_RGB8: convert_R5G6B5toRGB8(sP, sN, dP); break;
		case ECF_RGBA8: convert_R5G6B5toRGBA8(sP, sN, dP); break;
		default: break;
		}
		break;
	case ECF_RGB8:
		switch (dF)
		{
		case ECF_A1R5G5B5: convert_RGB8toA1R5G5B5(sP, sN, dP); break;
		case ECF_R5G6B5: convert_RGB8toR5G6B5(sP, sN, dP); break;
		case ECF_RGB8: std::memmove(dP, sP, n * 3); break;
		// The converter's name says BGR8, but it only copies three bytes in order and adds alpha,
		// so it fits R, G, B as well.
		case ECF_RGBA8: convert_BGR8toA8R8G8B8(sP, sN, dP); break;
		default: break;
		}
		break;
	case ECF_RGBA8:
		switch (dF)
		{
		case ECF_A1R5G5B5: convert_RGBA8toA1R5G5B5(sP, sN, dP); break;
		case ECF_R5G6B5: convert_RGBA8toR5G6B5(sP, sN, dP); break;
		case ECF_RGB8: convert_4ByteTo3Byte(sP, sN, dP); break;
		case ECF_RGBA8: std::memmove(dP, sP, n * 4); break;
		case ECF_BGRA8: convert_4ByteSwapRB(sP, sN, dP); break;
		default: break;
		}
		break;
	case ECF_BGRA8:
		switch (dF)
		{
		// BGRA8 bytes loaded as a little-endian word are already 0xAARRGGBB, so the A8R8G8B8
		// converters apply directly.
		case ECF_A1R5G5B5: convert_A8R8G8B8toA1R5G5B5(sP, sN, dP); break;
		case ECF_R5G6B5: convert_A8R8G8B8toR5G6B5(sP, sN, dP); break;
		case ECF_RGB8: convert_4ByteTo3ByteSwapped(sP, sN, dP); break;
		case ECF_RGBA8: convert_4ByteSwapRB(sP, sN, dP); break;
		case ECF_BGRA8: std::memmove(dP, sP, n * 4); break;
		default: break;
		}
		break;
	default:
		break;
	}
}

} // end namespace video
} // end namespace vela
