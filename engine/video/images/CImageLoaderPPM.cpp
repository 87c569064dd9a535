/*
 * Reads the portable any-map kinds P1 to P6 from one in-memory copy of the file. A small token
 * reader walks the header and, for the ASCII kinds, the samples as well; binary samples are taken
 * directly from the bytes behind the header. Bitmaps are gathered as packed bits and converted to
 * A1R5G5B5, while grey and colour maps become RGBA8 with full alpha. Sizes are checked against the
 * bytes left before the output image is allocated, and each refusal returns null.
 */
#include "engine/video/images/CImageLoaderPPM.h"

#include "engine/video/images/CColorConverter.h"
#include "engine/video/images/CImage.h"
#include "engine/video/images/CImageFileHelpers.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vela
{
namespace video
{

namespace
{
inline bool isWhite(u8 c)
{
	return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Token reader over the file's bytes; '#' comments are skipped anywhere.
class TokenReader
{
public:
	TokenReader(const u8* data, u64 size, u64 pos) : Data(data), Size(size), Pos(pos) {}

	// Gives 0 instead of wrapping when Pos lies past Size, which advance() does not prevent.
	u64 remaining() const { return Pos < Size ? Size - Pos : 0; }
	u64 pos() const { return Pos; }
	void advance(u64 n) { Pos += n; }

	// Skips whitespace and comments; the next character stays unread.
	void skipWhite()
	{
		while (Pos < Size)
		{
			if (Data[Pos] == '#')
				skipComment();
			else if (isWhite(Data[Pos]))
				++Pos;
			else
				break;
		}
	}

	// The next token; its ending whitespace character is consumed.
	std::string token()
	{
		skipWhite();
		std::string t;
		while (Pos < Size)
		{
			const u8 c = Data[Pos];
			if (c == '#')
			{
				skipComment();
				continue;
			}
			++Pos;
			if (isWhite(c))
				break;
			t.push_back(static_cast<char>(c));
		}
		// Empty when the data has run out; number() turns that into 0.
		return t;
	}

	// Unsigned decimal value of the next token (saturating).
	u64 number()
	{
		const std::string t = token();
		u64 v = 0;
		for (char c : t)
		{
			// Stops at the first character that is no digit: "12a" gives 12 and "abc" gives 0.
			if (c < '0' || c > '9')
				break;
			// Ends before the multiplication could overflow 64 bits. The value returned is far
			// above 32 bits, so an absurd width or height is still refused by loadImage.
			if (v > (u64(1) << 40))
				return v;
			v = v * 10 + static_cast<u64>(c - '0');
		}
		return v;
	}

private:
	void skipComment()
	{
		while (Pos < Size)
		{
			const u8 c = Data[Pos++];
			if (c == '\n' || c == '\r')
				break;
		}
	}

	const u8* Data;
	u64 Size;
	u64 Pos;
};

} // namespace

bool CImageLoaderPPM::canLoadFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"ppm", "pgm", "pbm"};
	return hasImageExtension(filename, exts, 3);
}

// Advances the file by two bytes; loadImage expects the 'P' at the current position, so the caller
// has to seek back first.
bool CImageLoaderPPM::canLoadFileContent(io::IReadFile* file) const
{
	if (!file)
		return false;
	u8 id[2] = {0, 0};
	if (file->read(id, 2) != 2)
		return false;
	return id[0] == 'P' && id[1] >= '1' && id[1] <= '6';
}

IImage* CImageLoaderPPM::loadImage(io::IReadFile* file) const
{
	if (!file)
		return 0;
	const s64 start = file->getPos();
	const s64 fileSize = file->getSize();
	if (fileSize - start < 12)
		return 0;
	const u64 total = static_cast<u64>(fileSize - start);
	// The read below takes and returns a signed 32-bit count, which must hold the whole size.
	if (total > 0x7FFFFFFFu)
		return 0;

	std::vector<u8> bytes;
	try
	{
		bytes.resize(total);
	}
	catch (...)
	{
		return 0;
	}
	if (file->read(bytes.data(), static_cast<s32>(total)) != static_cast<s32>(total))
		return 0;
	if (bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6')
		return 0;
	// Kinds 1 to 3 are ASCII and 4 to 6 binary, each in the order bitmap, grey, colour.
	const int kind = bytes[1] - '0';
	const bool binary = kind >= 4;

	TokenReader in(bytes.data(), total, 2);
	const u64 width = in.number();
	const u64 height = in.number();
	// Two 32-bit factors keep width * height within 64 bits further down.
	if (width == 0 || height == 0 || width > 0xFFFFFFFFu || height > 0xFFFFFFFFu)
		return 0;
	if (!checkDecodedImageSize(width, height, file->getFileName()))
		return 0;
	const u64 size = width * height;
	// Leaves room for the four bytes per pixel of the RGBA8 output.
	if (size > MAX_DECODED_IMAGE_BYTES / 4)
		return 0;
	const core::dimension2d<u32> dim(static_cast<u32>(width), static_cast<u32>(height));

	if (kind == 1 || kind == 4)
	{
		// Rows start on a byte border: a width of 10 takes 2 bytes, and pixel 9 is bit 0x40 of the
		// second one.
		const u64 rowBytes = (width + 7) / 8;
		const u64 bitBytes = rowBytes * height;
		std::vector<u8> bits;
		if (binary)
		{
			// The single whitespace after the height already went with the
			// token: the bit data starts right here, whatever its bytes are.
			if (in.remaining() < bitBytes)
				return 0;
			bits.assign(bytes.data() + in.pos(), bytes.data() + in.pos() + bitBytes);
		}
		else
		{
			in.skipWhite();
			// Each ASCII pixel counts as a digit and a separator. Testing this first keeps a tiny
			// file with a large header from causing the allocation below.
			if (in.remaining() < 2 * size)
				return 0;
			bits.assign(bitBytes, 0);
			for (u64 y = 0; y < height; ++y)
				for (u64 x = 0; x < width; ++x)
					if (in.token() == "1")
						bits[y * rowBytes + x / 8] |= static_cast<u8>(0x80u >> (x % 8));
		}
		// In the file 1 is black; the row converter makes set bits white.
		for (u8& b : bits)
			b = static_cast<u8>(~b);
		CImage* image = new (std::nothrow) CImage(ECF_A1R5G5B5, dim);
		if (!image || !image->lock())
		{
			if (image)
				image->drop();
			return 0;
		}
		CColorConverter::convert1BitTo16Bit(bits.data(), static_cast<s16*>(image->lock()), static_cast<s32>(width),
		                                    static_cast<s32>(height), 0, false);
		image->unlock();
		return image;
	}

	const u64 maxValue = in.number();
	// In the binary kinds a larger maximum means two-byte samples, which the loop below does not
	// read.
	if (maxValue > 255)
		return 0;

	const bool pixmap = kind == 3 || kind == 6;
	// Bytes the samples take at least: a 2x2 picture needs 12 for P6 and 24 for P3, where each
	// sample is a digit and a separator. For the binary kinds this test is what keeps src inside
	// the data.
	const u64 needed = pixmap ? (binary ? 3 * size : 6 * size) : (binary ? size : 2 * size);
	if (in.remaining() < needed)
		return 0;

	CImage* image = new (std::nothrow) CImage(ECF_RGBA8, dim);
	if (!image || !image->lock())
	{
		if (image)
			image->drop();
		return 0;
	}
	u8* out = static_cast<u8*>(image->lock());
	// Used by the binary kinds; the ASCII kinds go on reading through the token reader.
	const u8* src = bytes.data() + in.pos();
	for (u64 i = 0; i < size; ++i, out += 4)
	{
		if (pixmap)
		{
			if (binary)
			{
				out[0] = src[0];
				out[1] = src[1];
				out[2] = src[2];
				src += 3;
			}
			else
			{
				out[0] = static_cast<u8>(in.number());
				out[1] = static_cast<u8>(in.number());
				out[2] = static_cast<u8>(in.number());
			}
		}
		else
		{
			const u8 g = binary ? *src++ : static_cast<u8>(in.number());
			out[0] = out[1] = out[2] = g;
		}
		out[3] = 0xFF;
	}
	image->unlock();
	return image;
}

IImageLoader* createImageLoaderPPM()
{
	return new (std::nothrow) CImageLoaderPPM();
}

} // end namespace video
} // end namespace vela
