/*
 * Holds a pixel buffer of one format and reads, writes, fills, copies, blends and scales it.
 * Copies at original size go through Blit, which finds a routine for the two formats in a table,
 * clips both rectangles, locks both images and hands the routine a job with start pointers and
 * pitches. Scaled copies take the nearest source pixel or average a box of pixels. Colours travel
 * as 0xAARRGGBB words while RGBA8 memory holds the bytes R, G, B, A, so red and blue are swapped
 * between them. CImage rows have no padding: Pitch is the width times BytesPerPixel.
 */
#include "engine/video/images/CImage.h"

#include "engine/video/images/CColorConverter.h"

#include <cmath>
#include <cstring>
#include <new>

namespace vela
{
namespace video
{

namespace
{
inline u32 wordOf(const SColor& c) { return c.color; }

inline u32 ld32(const u8* p) { u32 v; std::memcpy(&v, p, 4); return v; }
inline void st32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
inline u16 ld16(const u8* p) { u16 v; std::memcpy(&v, p, 2); return v; }
inline void st16(u8* p, u16 v) { std::memcpy(p, &v, 2); }

// An SColor word (0xAARRGGBB) as the little-endian word of the bytes
// R, G, B, A, and back: the same swap of red and blue.
inline u32 swapRB(u32 c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

// A half-open rectangle: x1 and y1 lie one past the last pixel. The 64-bit members keep sums of
// 32-bit positions and sizes from overflowing.
struct Box
{
	s64 x0, y0, x1, y1;
};

inline s64 clampS64(s64 v, s64 lo, s64 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Cuts a rectangle to the image; a null one means the whole image. The far corner is clamped from
// the near one, so a reversed rectangle comes out empty, not negative: with width 100, X from -10
// to 150 becomes 0 to 100, and 80 to 20 becomes 80 to 80.
Box clipTo(const core::rect<s32>* r, const IImage* img)
{
	const s64 w = img->getDimension().Width;
	const s64 h = img->getDimension().Height;
	if (!r)
		return Box{0, 0, w, h};
	Box b;
	b.x0 = clampS64(r->UpperLeftCorner.X, 0, w);
	b.x1 = clampS64(r->LowerRightCorner.X, b.x0, w);
	b.y0 = clampS64(r->UpperLeftCorner.Y, 0, h);
	b.y1 = clampS64(r->LowerRightCorner.Y, b.y0, h);
	return b;
}

typedef void (*tExecuteBlit)(const SBlitJob* job);

void executeBlit_TextureCopy_x_to_x(const SBlitJob* job)
{
	const u8* src = static_cast<const u8*>(job->src);
	u8* dst = static_cast<u8*>(job->dst);
	// Both images have the same format here, so the destination's pixel size serves for the source
	// too.
	const size_t rowBytes = static_cast<size_t>(job->width) * job->dstPixelMul;
	for (s32 dy = 0; dy < job->height; ++dy)
	{
		std::memmove(dst, src, rowBytes);
		src += job->srcPitch;
		dst += job->dstPitch;
	}
}

template <typename F>
void forEachPixel(const SBlitJob* job, F f)
{
	// Passes f the addresses of each source and destination pixel. Pitches are in bytes and may
	// exceed the row's pixels, so every row starts from its own base.
	const u8* src = static_cast<const u8*>(job->src);
	u8* dst = static_cast<u8*>(job->dst);
	for (s32 dy = 0; dy < job->height; ++dy)
	{
		for (s32 dx = 0; dx < job->width; ++dx)
			f(src + static_cast<size_t>(dx) * job->srcPixelMul, dst + static_cast<size_t>(dx) * job->dstPixelMul);
		src += job->srcPitch;
		dst += job->dstPitch;
	}
}

void executeBlit_TextureCopy_32_to_16(const SBlitJob* job)
{
	forEachPixel(job, [](const u8* s, u8* d) {
		const u32 a = s[3];
		// Widens alpha from 0..255 to 0..256, so the shift by 8 leaves the colours of an opaque
		// pixel unchanged.
		const u32 alpha = a + (a >> 7);
		const u32 r = (s[0] * alpha) >> 8;
		const u32 g = (s[1] * alpha) >> 8;
		const u32 b = (s[2] * alpha) >> 8;
		// The colours are darkened by alpha before packing, and the alpha bit is set from 128 up.
		// A red byte of 200 with alpha 128 gives 200 * 129 >> 8 = 100, stored as 12.
		st16(d, static_cast<u16>((a >= 128 ? 0x8000u : 0u) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
	});
}

void executeBlit_TextureCopy_24_to_16(const SBlitJob* job)
{
	forEachPixel(job, [](const u8* s, u8* d) {
		st16(d, static_cast<u16>(0x8000u | ((s[0] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[2] >> 3)));
	});
}

void executeBlit_TextureCopy_16_to_32(const SBlitJob* job)
{
	// swapRB makes the little-endian store write red first, as RGBA8 needs.
	forEachPixel(job, [](const u8* s, u8* d) { st32(d, swapRB(A1R5G5B5toA8R8G8B8(ld16(s)))); });
}

void executeBlit_TextureCopy_24_to_32(const SBlitJob* job)
{
	forEachPixel(job, [](const u8* s, u8* d) {
		d[0] = s[0];
		d[1] = s[1];
		d[2] = s[2];
		d[3] = 0xFF;
	});
}

// One grey byte a pixel into R, G, B (and an opaque A).
void executeBlit_TextureCopy_8_to_24(const SBlitJob* job)
{
	forEachPixel(job, [](const u8* s, u8* d) { d[0] = d[1] = d[2] = s[0]; });
}

void executeBlit_TextureCopy_8_to_32(const SBlitJob* job)
{
	forEachPixel(job, [](const u8* s, u8* d) {
		d[0] = d[1] = d[2] = s[0];
		d[3] = 0xFF;
	});
}

void executeBlit_TextureCopy_16_to_24(const SBlitJob* job)
{
	forEachPixel(job, [](const u8* s, u8* d) {
		const u32 c = A1R5G5B5toA8R8G8B8(ld16(s));
		d[0] = static_cast<u8>(c >> 16);
		d[1] = static_cast<u8>(c >> 8);
		d[2] = static_cast<u8>(c);
	});
}

void executeBlit_TextureCopy_32_to_24(const SBlitJob* job)
{
	forEachPixel(job, [](const u8* s, u8* d) {
		// Alpha is dropped without darkening the colours, unlike in the copy to 16 bits.
		d[0] = s[0];
		d[1] = s[1];
		d[2] = s[2];
	});
}

void executeBlit_TextureBlend_16_to_16(const SBlitJob* job)
{
	forEachPixel(job, [](const u8* s, u8* d) {
		const u16 sp = ld16(s);
		const u16 dp = ld16(d);
		// A source pixel with its alpha bit set replaces the colour and leaves the destination's
		// alpha bit as it was. Otherwise the destination keeps its colour and its alpha bit is
		// cleared.
		if (sp & 0x8000)
			st16(d, static_cast<u16>((sp & 0x7FFF) | (dp & 0x8000)));
		else
			st16(d, static_cast<u16>(dp & 0x7FFF));
	});
}

void executeBlit_TextureBlend_32_to_32(const SBlitJob* job)
{
	// Both words hold red and blue in swapped places, which does not matter to PixelBlend32
	// because alpha is still the top byte in each.
	forEachPixel(job, [](const u8* s, u8* d) { st32(d, PixelBlend32(ld32(d), ld32(s))); });
}

void executeBlit_TextureBlendColor_16_to_16(const SBlitJob* job)
{
	// The colour is the same for the whole job, so it is packed to 16 bits once and captured.
	const u16 c = A8R8G8B8toA1R5G5B5(job->argb);
	forEachPixel(job, [c](const u8* s, u8* d) {
		const u16 sp = ld16(s);
		// Pixels without the alpha bit leave the destination untouched.
		if (!(sp & 0x8000))
			return;
		// Multiplies the 5-bit channels and divides by 32, so 31 with 31 gives 30 and 16 with 31
		// gives 15.
		const u32 r = ((((c >> 10) & 0x1F) * ((sp >> 10) & 0x1F)) >> 5) & 0x1F;
		const u32 g = ((((c >> 5) & 0x1F) * ((sp >> 5) & 0x1F)) >> 5) & 0x1F;
		const u32 b = (((c & 0x1F) * (sp & 0x1F)) >> 5) & 0x1F;
		// The written alpha bit is set only if both the source pixel and the colour have it.
		st16(d, static_cast<u16>((sp & c & 0x8000) | (r << 10) | (g << 5) | b));
	});
}

void executeBlit_TextureBlendColor_32_to_32(const SBlitJob* job)
{
	// The memory word holds the bytes R, G, B, A; bring the colour into the
	// same channel order before modulating.
	const u32 c = swapRB(job->argb);
	forEachPixel(job, [c](const u8* s, u8* d) {
		const u32 sp = ld32(s);
		u32 product = 0;
		// Modulates all four bytes, alpha included, before blending. Channel 200 with colour 128
		// gives 100; 255 with 255 gives 254. An opaque pixel with colour alpha 128 therefore
		// blends at alpha 127.
		for (u32 shift = 0; shift < 32; shift += 8)
			product |= ((((sp >> shift) & 0xFF) * ((c >> shift) & 0xFF)) >> 8) << shift;
		st32(d, PixelBlend32(ld32(d), product));
	});
}

// One row of the lookup below: the routine for an operation and a pair of formats. The formats are
// s32 so that -1 can stand beside the ECOLOR_FORMAT values.
struct blitterTable
{
	eBlitter operation;
	s32 destFormat; // -1: equal to the source format
	s32 sourceFormat; // -1: any
	tExecuteBlit func;
};

// Searched from the top, first match wins. The first row serves plain copies between equal
// formats, including formats named in no other row. The blending rows require both images to share
// A1R5G5B5 or RGBA8; a pair that is not listed cannot be blitted.
const blitterTable blitTable[] = {
	{BLITTER_TEXTURE, -1, -1, executeBlit_TextureCopy_x_to_x},
	{BLITTER_TEXTURE, ECF_A1R5G5B5, ECF_RGBA8, executeBlit_TextureCopy_32_to_16},
	{BLITTER_TEXTURE, ECF_A1R5G5B5, ECF_RGB8, executeBlit_TextureCopy_24_to_16},
	{BLITTER_TEXTURE, ECF_RGBA8, ECF_A1R5G5B5, executeBlit_TextureCopy_16_to_32},
	{BLITTER_TEXTURE, ECF_RGBA8, ECF_RGB8, executeBlit_TextureCopy_24_to_32},
	{BLITTER_TEXTURE, ECF_RGB8, ECF_A1R5G5B5, executeBlit_TextureCopy_16_to_24},
	{BLITTER_TEXTURE, ECF_RGB8, ECF_RGBA8, executeBlit_TextureCopy_32_to_24},
	{BLITTER_TEXTURE, ECF_RGBA8, ECF_GRAY8, executeBlit_TextureCopy_8_to_32},
	{BLITTER_TEXTURE, ECF_RGB8, ECF_GRAY8, executeBlit_TextureCopy_8_to_24},
	{BLITTER_TEXTURE_ALPHA_BLEND, ECF_A1R5G5B5, ECF_A1R5G5B5, executeBlit_TextureBlend_16_to_16},
	{BLITTER_TEXTURE_ALPHA_BLEND, ECF_RGBA8, ECF_RGBA8, executeBlit_TextureBlend_32_to_32},
	{BLITTER_TEXTURE_ALPHA_COLOR_BLEND, ECF_A1R5G5B5, ECF_A1R5G5B5, executeBlit_TextureBlendColor_16_to_16},
	{BLITTER_TEXTURE_ALPHA_COLOR_BLEND, ECF_RGBA8, ECF_RGBA8, executeBlit_TextureBlendColor_32_to_32},
};

tExecuteBlit getBlitter(eBlitter operation, const IImage* dest, const IImage* source)
{
	if (!dest || !source)
		return 0;
	const s32 df = static_cast<s32>(dest->getColorFormat());
	const s32 sf = static_cast<s32>(source->getColorFormat());
	for (const blitterTable& b : blitTable)
	{
		if (b.operation != operation)
			continue;
		// With destFormat -1 only equality of the two formats counts and sourceFormat is not
		// looked at.
		if (b.destFormat == -1 ? df == sf : (b.destFormat == df && (b.sourceFormat == -1 || b.sourceFormat == sf)))
			return b.func;
	}
	return 0;
}

} // namespace

s32 Blit(eBlitter operation, IImage* source, const core::vector2d<s32>* destPos, IImage* dest,
         const core::rect<s32>* destClipping, const core::rect<s32>* sourceClipping, u32 argb)
{
	// Looked up before any locking, so an unsupported pair or a null image ends here with 0.
	tExecuteBlit blitter = getBlitter(operation, dest, source);
	if (!blitter)
		return 0;

	const Box sourceClip = clipTo(sourceClipping, source);
	const Box destClip = clipTo(destClipping, dest);

	// The area the clipped source would cover in the destination if nothing there cut it off. A
	// null destPos means the top left corner.
	Box v;
	v.x0 = destPos ? destPos->X : 0;
	v.y0 = destPos ? destPos->Y : 0;
	v.x1 = v.x0 + (sourceClip.x1 - sourceClip.x0);
	v.y1 = v.y0 + (sourceClip.y1 - sourceClip.y0);

	// The overlap of that area with the destination clip is what gets drawn; an empty overlap
	// returns before any lock is taken.
	Box d;
	d.x0 = destClip.x0 > v.x0 ? destClip.x0 : v.x0;
	d.y0 = destClip.y0 > v.y0 ? destClip.y0 : v.y0;
	d.x1 = destClip.x1 < v.x1 ? destClip.x1 : v.x1;
	d.y1 = destClip.y1 < v.y1 ? destClip.y1 : v.y1;
	if (d.x0 >= d.x1 || d.y0 >= d.y1)
		return 0;

	SBlitJob job;
	job.width = static_cast<s32>(d.x1 - d.x0);
	job.height = static_cast<s32>(d.y1 - d.y0);
	// Whatever was cut off at the left or top of the destination is skipped in the source as well.
	// A 64 by 64 source placed at X -10 covers -10 to 54, is drawn from 0 to 54, and is read from
	// column 0 + (0 - -10) = 10.
	const s64 sx0 = sourceClip.x0 + (d.x0 - v.x0);
	const s64 sy0 = sourceClip.y0 + (d.y0 - v.y0);
	job.Dest.UpperLeftCorner.X = static_cast<s32>(d.x0);
	job.Dest.UpperLeftCorner.Y = static_cast<s32>(d.y0);
	job.Dest.LowerRightCorner.X = static_cast<s32>(d.x1);
	job.Dest.LowerRightCorner.Y = static_cast<s32>(d.y1);
	job.Source.UpperLeftCorner.X = static_cast<s32>(sx0);
	job.Source.UpperLeftCorner.Y = static_cast<s32>(sy0);
	job.Source.LowerRightCorner.X = static_cast<s32>(sx0 + job.width);
	job.Source.LowerRightCorner.Y = static_cast<s32>(sy0 + job.height);
	job.argb = argb;

	u8* srcMem = static_cast<u8*>(source->lock());
	u8* dstMem = static_cast<u8*>(dest->lock());
	// Both images are unlocked even when only one lock failed, which keeps the lock and unlock
	// calls paired.
	if (!srcMem || !dstMem)
	{
		source->unlock();
		dest->unlock();
		return 0;
	}
	job.srcPitch = source->getPitch();
	job.srcPixelMul = source->getBytesPerPixel();
	job.dstPitch = dest->getPitch();
	job.dstPixelMul = dest->getBytesPerPixel();
	// The routines get pointers to the first pixel of the drawn area, so they need no offsets of
	// their own.
	job.src = srcMem + static_cast<size_t>(sy0) * job.srcPitch + static_cast<size_t>(sx0) * job.srcPixelMul;
	job.dst = dstMem + static_cast<size_t>(d.y0) * job.dstPitch + static_cast<size_t>(d.x0) * job.dstPixelMul;

	blitter(&job);

	source->unlock();
	dest->unlock();
	return 1;
}

// ---------------------------------------------------------------- CImage

CImage::CImage(ECOLOR_FORMAT format, const core::dimension2d<u32>& size)
	: Data(0), Size(size), BytesPerPixel(0), Pitch(0), Format(format), OwnsData(true)
{
	VELA_SET_DEBUG_NAME("CImage");
	initData();
}

CImage::CImage(ECOLOR_FORMAT format, const core::dimension2d<u32>& size, void* data, bool useForeignMemory,
               bool deleteMemory)
	: Data(0), Size(size), BytesPerPixel(0), Pitch(0), Format(format), OwnsData(deleteMemory)
{
	VELA_SET_DEBUG_NAME("CImage");
	// With useForeignMemory the image works directly on the caller's buffer, which must be tightly
	// packed and outlive the image. deleteMemory then decides whether the destructor releases it
	// with delete[], so such a buffer must come from new[].
	if (useForeignMemory)
	{
		Data = static_cast<u8*>(data);
		BytesPerPixel = getBitsPerPixelFromFormat(Format) / 8;
		Pitch = BytesPerPixel * Size.Width;
	}
	else
	{
		// Copies the caller's pixels into a buffer of its own. initData sets OwnsData, so
		// deleteMemory has no effect on this path, and data must hold Pitch * Height bytes.
		initData();
		if (Data && data)
			std::memcpy(Data, data, static_cast<size_t>(Pitch) * Size.Height);
	}
}

CImage* CImage::CImageWithData(ECOLOR_FORMAT format, const core::dimension2d<u32>& size, void* data,
                               bool ownForeignMemory, bool deleteMemory)
{
	// Returns null if the object itself cannot be allocated. If only its pixel buffer fails, the
	// image exists with a null Data.
	return new (std::nothrow) CImage(format, size, data, ownForeignMemory, deleteMemory);
}

CImage::~CImage()
{
	if (OwnsData)
		delete[] Data;
}

// Sets the pixel size and pitch from Format and Size, then allocates unless a buffer is already
// there. The new pixels are not cleared.
void CImage::initData()
{
	BytesPerPixel = getBitsPerPixelFromFormat(Format) / 8;
	Pitch = BytesPerPixel * Size.Width;
	if (!Data)
	{
		OwnsData = true;
		const size_t bytes = static_cast<size_t>(Pitch) * Size.Height;
		// An empty image still gets one byte, so a null Data means that the allocation failed.
		Data = new (std::nothrow) u8[bytes ? bytes : 1];
	}
}

u32 CImage::getBitsPerPixel() const
{
	return getBitsPerPixelFromFormat(Format);
}

SColor CImage::getPixel(u32 x, u32 y) const
{
	// Coordinates outside the image and a missing buffer read as 0, the same value as a fully
	// transparent black pixel. copyScaledBoxFilterTo clamps its coordinates first to stay clear of
	// this.
	if (x >= Size.Width || y >= Size.Height || !Data)
		return SColor(0);
	const u8* p = Data + static_cast<size_t>(y) * Pitch + static_cast<size_t>(x) * BytesPerPixel;
	switch (Format)
	{
	case ECF_A1R5G5B5:
		return SColor(A1R5G5B5toA8R8G8B8(ld16(p)));
	case ECF_R5G6B5:
		return SColor(R5G6B5toA8R8G8B8(ld16(p)));
	case ECF_RGB8:
		// Three-byte pixels have no alpha and read as opaque.
		return SColor(0xFF000000u | (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2]);
	case ECF_RGBA8:
		return SColor((u32(p[3]) << 24) | (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2]);
	default:
		break;
	}
	return SColor(0);
}

void CImage::setPixel(u32 x, u32 y, const SColor& color, bool blend)
{
	// Writes outside the image are ignored, so callers may draw across the edges.
	if (x >= Size.Width || y >= Size.Height || !Data)
		return;
	u8* p = Data + static_cast<size_t>(y) * Pitch + static_cast<size_t>(x) * BytesPerPixel;
	const u32 c = wordOf(color);
	switch (Format)
	{
	case ECF_A1R5G5B5:
		st16(p, A8R8G8B8toA1R5G5B5(c));
		break;
	case ECF_R5G6B5:
		st16(p, A8R8G8B8toR5G6B5(c));
		break;
	case ECF_RGB8:
		p[0] = static_cast<u8>(c >> 16);
		p[1] = static_cast<u8>(c >> 8);
		p[2] = static_cast<u8>(c);
		break;
	case ECF_RGBA8:
	{
		// Stored as the bytes R, G, B, A, the order getPixel reads.
		const u32 v = swapRB(c);
		// blend is honoured for this format only; the others overwrite the pixel. The colour is
		// swapped first so that both words given to PixelBlend32 have the same channel order.
		st32(p, blend ? PixelBlend32(ld32(p), v) : v);
		break;
	}
	default:
		break;
	}
}

// For RGB8 and RGBA8 these masks fit the 0xAARRGGBB word that getPixel returns, not the bytes in
// memory, where red comes first. The 16-bit masks fit the stored value. Other formats give 0.
u32 CImage::getRedMask() const
{
	switch (Format)
	{
	case ECF_A1R5G5B5: return 0x7C00;
	case ECF_R5G6B5: return 0xF800;
	case ECF_RGB8:
	case ECF_RGBA8: return 0x00FF0000;
	default: return 0;
	}
}

u32 CImage::getGreenMask() const
{
	switch (Format)
	{
	case ECF_A1R5G5B5: return 0x03E0;
	case ECF_R5G6B5: return 0x07E0;
	case ECF_RGB8:
	case ECF_RGBA8: return 0x0000FF00;
	default: return 0;
	}
}

u32 CImage::getBlueMask() const
{
	switch (Format)
	{
	case ECF_A1R5G5B5:
	case ECF_R5G6B5: return 0x001F;
	case ECF_RGB8:
	case ECF_RGBA8: return 0x000000FF;
	default: return 0;
	}
}

u32 CImage::getAlphaMask() const
{
	switch (Format)
	{
	case ECF_A1R5G5B5: return 0x8000;
	case ECF_RGBA8: return 0xFF000000;
	default: return 0;
	}
}

void CImage::copyTo(IImage* target, const core::vector2d<s32>& pos)
{
	// The result of Blit is not passed on: if the formats have no routine or nothing overlaps,
	// target is left unchanged.
	Blit(BLITTER_TEXTURE, this, &pos, target, 0, 0, 0);
}

void CImage::copyTo(IImage* target, const core::vector2d<s32>& pos, const core::rect<s32>& sourceRect,
                    const core::rect<s32>* clipRect)
{
	Blit(BLITTER_TEXTURE, this, &pos, target, clipRect, &sourceRect, 0);
}

void CImage::copyToWithAlpha(IImage* target, const core::vector2d<s32>& pos, const core::rect<s32>& sourceRect,
                             const SColor& color, const core::rect<s32>* clipRect)
{
	const u32 c = wordOf(color);
	// Opaque white changes nothing, so it takes the plain blend; modulating by it would turn each
	// 255 into 254.
	Blit(c == 0xFFFFFFFFu ? BLITTER_TEXTURE_ALPHA_BLEND : BLITTER_TEXTURE_ALPHA_COLOR_BLEND, this, &pos, target,
	     clipRect, &sourceRect, c);
}

void CImage::copyScaledTo(void* target, u32 width, u32 height, ECOLOR_FORMAT format, u32 pitch)
{
	if (!target || !width || !height || !Data)
		return;
	const u32 bpp = getBitsPerPixelFromFormat(format) / 8;
	// A pitch of 0 stands for tightly packed rows in the target.
	if (pitch == 0)
		pitch = width * bpp;
	u8* dst = static_cast<u8*>(target);

	if (Format == format && Size.Width == width && Size.Height == height)
	{
		// Equal pitches allow the whole image to be copied in one block.
		if (pitch == Pitch)
		{
			std::memcpy(dst, Data, static_cast<size_t>(Pitch) * height);
			return;
		}
		const size_t rowBytes = static_cast<size_t>(width) * bpp;
		// Never writes past the end of a target row, even if pitch is shorter than the pixels of a
		// row; a longer pitch has its extra bytes zeroed.
		const size_t copyBytes = rowBytes < pitch ? rowBytes : pitch;
		const u8* src = Data;
		for (u32 y = 0; y < height; ++y)
		{
			std::memcpy(dst, src, copyBytes);
			if (pitch > rowBytes)
				std::memset(dst + rowBytes, 0, pitch - rowBytes);
			src += Pitch;
			dst += pitch;
		}
		return;
	}

	// The clamps below compute Size.Width - 1 and Size.Height - 1, which would wrap around for an
	// empty image.
	if (!Size.Width || !Size.Height)
		return;
	// Nearest-neighbour scaling: the steps say how far to move in the source for each target
	// pixel. From width 4 to width 2 the step is 2 and columns 0 and 2 are taken.
	const f32 sourceXStep = static_cast<f32>(Size.Width) / static_cast<f32>(width);
	const f32 sourceYStep = static_cast<f32>(Size.Height) / static_cast<f32>(height);
	f32 sy = 0.0f;
	for (u32 y = 0; y < height; ++y)
	{
		u32 srcY = static_cast<u32>(sy);
		// Adding a float step again and again gathers rounding error, which may push the index
		// past the last row; the same holds for srcX below.
		if (srcY >= Size.Height)
			srcY = Size.Height - 1;
		f32 sx = 0.0f;
		for (u32 x = 0; x < width; ++x)
		{
			u32 srcX = static_cast<u32>(sx);
			if (srcX >= Size.Width)
				srcX = Size.Width - 1;
			// Converts one pixel at a time. A pair of formats unknown to convert_viaFormat leaves
			// the target pixel as it was.
			CColorConverter::convert_viaFormat(Data + static_cast<size_t>(srcY) * Pitch + static_cast<size_t>(srcX) * BytesPerPixel,
			                                   Format, 1, dst + static_cast<size_t>(x) * bpp, format);
			sx += sourceXStep;
		}
		sy += sourceYStep;
		dst += pitch;
	}
}

void CImage::copyScaledTo(IImage* target)
{
	if (!target)
		return;
	const core::dimension2d<u32>& targetSize = target->getDimension();
	// Equal sizes go through Blit, which clips and respects the target's own pitch.
	if (targetSize.Width == Size.Width && targetSize.Height == Size.Height)
	{
		copyTo(target);
		return;
	}
	// Passing 0 as the pitch requires the target's rows to be tightly packed. If lock returns
	// null, the call does nothing.
	copyScaledTo(target->lock(), targetSize.Width, targetSize.Height, target->getColorFormat(), 0);
	target->unlock();
}

void CImage::copyScaledBoxFilterTo(IImage* target, s32 bias, bool blend)
{
	if (!target || !Data)
		return;
	// Taken as a copy, so the loop bounds stay fixed while setPixel changes the target.
	const core::dimension2d<u32> destSize = target->getDimension();
	if (!destSize.Width || !destSize.Height || !Size.Width || !Size.Height)
		return;

	const f32 sourceXStep = static_cast<f32>(Size.Width) / static_cast<f32>(destSize.Width);
	const f32 sourceYStep = static_cast<f32>(Size.Height) / static_cast<f32>(destSize.Height);
	// The box is rounded up to whole pixels, so neighbouring boxes may share some: from width 5 to
	// 2 the step is 2.5 and the box 3 wide, covering columns 0 to 2 and 2 to 4. When enlarging,
	// the box is a single pixel.
	const s32 fx = static_cast<s32>(std::ceil(sourceXStep));
	const s32 fy = static_cast<s32>(std::ceil(sourceYStep));
	const s64 area = static_cast<s64>(fx) * fy;

	target->lock();
	f32 sy = 0.0f;
	for (u32 y = 0; y != destSize.Height; ++y)
	{
		f32 sx = 0.0f;
		for (u32 x = 0; x != destSize.Width; ++x)
		{
			const u32 x0 = static_cast<u32>(std::floor(sx));
			const u32 y0 = static_cast<u32>(std::floor(sy));
			s64 a = 0, r = 0, g = 0, b = 0;
			for (s32 dy = 0; dy < fy; ++dy)
			{
				u32 yy = y0 + static_cast<u32>(dy);
				// At the edges the last row or column is counted again, so every box has exactly
				// area samples and the division stays right.
				if (yy > Size.Height - 1)
					yy = Size.Height - 1;
				for (s32 dx = 0; dx < fx; ++dx)
				{
					u32 xx = x0 + static_cast<u32>(dx);
					if (xx > Size.Width - 1)
						xx = Size.Width - 1;
					const u32 c = wordOf(getPixel(xx, yy));
					a += c >> 24;
					r += (c >> 16) & 0xFF;
					g += (c >> 8) & 0xFF;
					b += c & 0xFF;
				}
			}
			auto avg = [area, bias](s64 sum) -> u32 {
				// bias is added after the division and to all four channels, alpha too; the clamp
				// then keeps the result within a byte. A sum of 1000 over 4 samples with bias 10
				// gives 260, stored as 255.
				s64 v = sum / area + bias;
				return static_cast<u32>(v < 0 ? 0 : (v > 255 ? 255 : v));
			};
			const u32 c = (avg(a) << 24) | (avg(r) << 16) | (avg(g) << 8) | avg(b);
			// Writing through setPixel lets the target handle its own format and blending.
			target->setPixel(x, y, SColor(c), blend);
			sx += sourceXStep;
		}
		sy += sourceYStep;
	}
	target->unlock();
}

void CImage::fill(const SColor& color)
{
	if (!Data)
		return;
	const u32 c = wordOf(color);
	// Treats the buffer as one run of pixels, which relies on Pitch having no padding; with padded
	// rows the fill would drift.
	const size_t pixels = static_cast<size_t>(Size.Width) * Size.Height;
	switch (Format)
	{
	case ECF_A1R5G5B5:
	case ECF_R5G6B5:
	{
		const u16 v = Format == ECF_A1R5G5B5 ? A8R8G8B8toA1R5G5B5(c) : A8R8G8B8toR5G6B5(c);
		for (size_t i = 0; i < pixels; ++i)
			st16(Data + i * 2, v);
		break;
	}
	case ECF_RGB8:
	{
		const u8 bytes[3] = {static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c)};
		for (size_t i = 0; i < pixels; ++i)
			std::memcpy(Data + i * 3, bytes, 3);
		break;
	}
	case ECF_RGBA8:
	{
		// Swapped once before the loop, so each store puts R, G, B, A in memory as setPixel does.
		// The old pixels are overwritten, not blended, whatever the colour's alpha.
		const u32 v = swapRB(c);
		for (size_t i = 0; i < pixels; ++i)
			st32(Data + i * 4, v);
		break;
	}
	default:
		break;
	}
}

} // end namespace video
} // end namespace vela
