#ifndef VELA_C_IMAGE_H_INCLUDED
#define VELA_C_IMAGE_H_INCLUDED

#include "engine/video/images/IImage.h"

namespace vela
{
namespace video
{

// Blitter operations understood by Blit.
enum eBlitter
{
	BLITTER_INVALID = 0,
	BLITTER_COLOR,
	BLITTER_COLOR_ALPHA,
	BLITTER_TEXTURE,
	BLITTER_TEXTURE_ALPHA_BLEND,
	BLITTER_TEXTURE_ALPHA_COLOR_BLEND
};

struct SBlitJob
{
	core::rect<s32> Dest;
	core::rect<s32> Source;
	u32 argb;
	void* src;
	void* dst;
	s32 width;
	s32 height;
	u32 srcPitch;
	u32 dstPitch;
	u32 srcPixelMul;
	u32 dstPixelMul;
};

// Clipped copy or blend of source onto dest; returns 1 when something was
// drawn, 0 when no executor fits the format pair or the clipped area is empty.
s32 Blit(eBlitter operation, IImage* source, const core::vector2d<s32>* destPos, IImage* dest,
         const core::rect<s32>* destClipping, const core::rect<s32>* sourceClipping, u32 argb);

class CImage : public IImage
{
public:
	// New image with its own (uninitialised) pixel memory.
	CImage(ECOLOR_FORMAT format, const core::dimension2d<u32>& size);

	// With useForeignMemory the image works on data directly (freed with
	// delete[] when deleteMemory is set); otherwise the pixels are copied.
	CImage(ECOLOR_FORMAT format, const core::dimension2d<u32>& size, void* data,
	       bool useForeignMemory = true, bool deleteMemory = true);

	// An image over the caller's pixels, neither copied nor freed.
	static CImage* CImageWithData(ECOLOR_FORMAT format, const core::dimension2d<u32>& size, void* data,
	                              bool ownForeignMemory = true, bool deleteMemory = false);

	~CImage() override;

	void* lock() override { return Data; }
	void unlock() override {}
	const core::dimension2d<u32>& getDimension() const override { return Size; }
	u32 getBitsPerPixel() const override;
	u32 getBytesPerPixel() const override { return BytesPerPixel; }
	u32 getDataSizeInBytes() const override { return Pitch * Size.Height; }
	u32 getPixelCount() const override { return Size.Width * Size.Height; }
	SColor getPixel(u32 x, u32 y) const override;
	void setPixel(u32 x, u32 y, const SColor& color, bool blend = false) override;
	ECOLOR_FORMAT getColorFormat() const override { return Format; }
	u32 getRedMask() const override;
	u32 getGreenMask() const override;
	u32 getBlueMask() const override;
	u32 getAlphaMask() const override;
	u32 getPitch() const override { return Pitch; }
	void copyScaledTo(IImage* target) override;
	void copyScaledTo(void* target, u32 width, u32 height, ECOLOR_FORMAT format = ECF_RGBA8, u32 pitch = 0) override;
	void copyTo(IImage* target, const core::vector2d<s32>& pos, const core::rect<s32>& sourceRect,
	            const core::rect<s32>* clipRect = 0) override;
	void copyTo(IImage* target, const core::vector2d<s32>& pos = core::vector2d<s32>(0, 0)) override;
	void copyToWithAlpha(IImage* target, const core::vector2d<s32>& pos, const core::rect<s32>& sourceRect,
	                     const SColor& color, const core::rect<s32>* clipRect = 0) override;
	void copyScaledBoxFilterTo(IImage* target, s32 bias = 0, bool blend = false) override;
	void fill(const SColor& color) override;

private:
	void initData();

	u8* Data;
	core::dimension2d<u32> Size;
	u32 BytesPerPixel;
	u32 Pitch;
	ECOLOR_FORMAT Format;
	bool OwnsData;
};

} // end namespace video
} // end namespace vela

#endif
