#ifndef VELA_I_IMAGE_H_INCLUDED
#define VELA_I_IMAGE_H_INCLUDED

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/rect.h"
#include "engine/core/vector2d.h"
#include "engine/core/velaTypes.h"
#include "engine/video/materials/SColor.h"

namespace vela
{
namespace video
{

// Pixel formats of engine images. The numbers are fixed: callers outside the
// engine map their own formats onto them.
enum ECOLOR_FORMAT : u32
{
	ECF_A1R5G5B5 = 0,     // 16-bit word: alpha bit 15, red 10-14, green 5-9, blue 0-4
	ECF_R5G6B5 = 1,       // 16-bit word: red 11-15, green 5-10, blue 0-4
	ECF_RGB8 = 2,         // bytes R, G, B
	ECF_BGR8 = 3,         // bytes B, G, R
	ECF_RGBA8 = 4,        // bytes R, G, B, A
	ECF_R16 = 5,
	ECF_G16R16 = 6,
	ECF_A16B16G16R16 = 7,
	ECF_R32 = 8,
	ECF_G32R32 = 9,
	ECF_A32B32G32R32 = 10,
	ECF_BGRA8 = 11,       // bytes B, G, R, A (an SColor word as stored)
	ECF_NV21 = 12,        // luminance plane, then interleaved chroma
	ECF_L8 = 13,
	ECF_L8A8 = 14,
	ECF_GRAY8 = 15,
	ECF_D16 = 16          // 16-bit little-endian grey or depth
};

// Bits per pixel of a format; 0 for unknown formats.
inline u32 getBitsPerPixelFromFormat(ECOLOR_FORMAT format)
{
	switch (format)
	{
	case ECF_A1R5G5B5:
	case ECF_R5G6B5:
	case ECF_R16:
	case ECF_D16:
		return 16;
	case ECF_RGB8:
	case ECF_BGR8:
		return 24;
	case ECF_RGBA8:
	case ECF_G16R16:
	case ECF_R32:
	case ECF_BGRA8:
		return 32;
	case ECF_A16B16G16R16:
	case ECF_G32R32:
		return 64;
	case ECF_A32B32G32R32:
		return 128;
	case ECF_NV21:
		return 12;
	case ECF_L8:
	case ECF_L8A8:
	case ECF_GRAY8:
		return 8;
	}
	return 0;
}

// A rectangle of pixels in one colour format.
class IImage : public virtual IReferenceCounted
{
public:
	virtual void* lock() = 0;
	virtual void unlock() = 0;
	virtual const core::dimension2d<u32>& getDimension() const = 0;
	virtual u32 getBitsPerPixel() const = 0;
	virtual u32 getBytesPerPixel() const = 0;
	virtual u32 getDataSizeInBytes() const = 0;
	virtual u32 getPixelCount() const = 0;
	virtual SColor getPixel(u32 x, u32 y) const = 0;
	virtual void setPixel(u32 x, u32 y, const SColor& color, bool blend = false) = 0;
	virtual ECOLOR_FORMAT getColorFormat() const = 0;
	virtual u32 getRedMask() const = 0;
	virtual u32 getGreenMask() const = 0;
	virtual u32 getBlueMask() const = 0;
	virtual u32 getAlphaMask() const = 0;
	virtual u32 getPitch() const = 0;
	virtual void copyScaledTo(IImage* target) = 0;
	virtual void copyScaledTo(void* target, u32 width, u32 height, ECOLOR_FORMAT format = ECF_RGBA8, u32 pitch = 0) = 0;
	virtual void copyTo(IImage* target, const core::vector2d<s32>& pos, const core::rect<s32>& sourceRect,
	                    const core::rect<s32>* clipRect = 0) = 0;
	virtual void copyTo(IImage* target, const core::vector2d<s32>& pos = core::vector2d<s32>(0, 0)) = 0;
	virtual void copyToWithAlpha(IImage* target, const core::vector2d<s32>& pos, const core::rect<s32>& sourceRect,
	                             const SColor& color, const core::rect<s32>* clipRect = 0) = 0;
	virtual void copyScaledBoxFilterTo(IImage* target, s32 bias = 0, bool blend = false) = 0;
	virtual void fill(const SColor& color) = 0;
};

} // end namespace video
} // end namespace vela

#endif
