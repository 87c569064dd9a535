#ifndef VELA_C_COLOR_CONVERTER_H_INCLUDED
#define VELA_C_COLOR_CONVERTER_H_INCLUDED

#include "engine/core/velaTypes.h"
#include "engine/video/images/IImage.h"

namespace vela
{
namespace video
{

// Single-pixel conversions between the 16-bit formats and the 32-bit
// colour word 0xAARRGGBB.
u32 A1R5G5B5toA8R8G8B8(u16 color);
u32 R5G6B5toA8R8G8B8(u16 color);
u16 A8R8G8B8toA1R5G5B5(u32 color);
u16 A8R8G8B8toR5G6B5(u32 color);
u16 R5G6B5toA1R5G5B5(u16 color);
u16 A1R5G5B5toR5G6B5(u16 color);
// Blends src over dst by src's alpha; the result takes src's alpha.
u32 PixelBlend32(u32 dst, u32 src);

// Stateless pixel-run and row converters shared by images, loaders and
// writers. Run converters take (source, pixel count, destination).
class CColorConverter
{
public:
	// Bitmap row converters: rows of width pixels, linepad bytes skipped
	// after each input row; with flip the output is written bottom-up.
	static void convert1BitTo16Bit(const u8* in, s16* out, s32 width, s32 height, s32 linepad = 0, bool flip = false);
	static void convert4BitTo16Bit(const u8* in, s16* out, s32 width, s32 height, const s32* palette, s32 linepad = 0, bool flip = false);
	static void convert8BitTo16Bit(const u8* in, s16* out, s32 width, s32 height, const s32* palette, s32 linepad = 0, bool flip = false);
	static void convert16BitTo16Bit(const s16* in, s16* out, s32 width, s32 height, s32 linepad = 0, bool flip = false);
	static void convert24BitTo24Bit(const u8* in, u8* out, s32 width, s32 height, s32 linepad = 0, bool flip = false, bool bgr = false);
	static void convert32BitTo32Bit(const s32* in, s32* out, s32 width, s32 height, s32 linepad, bool flip = false);

	static void convert_A1R5G5B5toBGR8(const void* sP, s32 sN, void* dP);
	static void convert_A1R5G5B5toRGB8(const void* sP, s32 sN, void* dP);
	static void convert_A1R5G5B5toA8R8G8B8(const void* sP, s32 sN, void* dP);
	static void convert_A1R5G5B5toR5G6B5(const void* sP, s32 sN, void* dP);
	static void convert_A1R5G5B5toRGBA8(const void* sP, s32 sN, void* dP);

	static void convert_R5G6B5toA1R5G5B5(const void* sP, s32 sN, void* dP);
	static void convert_R5G6B5toRGB8(const void* sP, s32 sN, void* dP);
	static void convert_R5G6B5toA8R8G8B8(const void* sP, s32 sN, void* dP);
	static void convert_R5G6B5toRGBA8(const void* sP, s32 sN, void* dP);
	static void convert_R5G6B5toBGR8(const void* sP, s32 sN, void* dP);

	static void convert_RGB8toA1R5G5B5(const void* sP, s32 sN, void* dP);
	static void convert_RGB8toR5G6B5(const void* sP, s32 sN, void* dP);
	static void convert_BGR8toA8R8G8B8(const void* sP, s32 sN, void* dP);

	static void convert_A8R8G8B8toA1R5G5B5(const void* sP, s32 sN, void* dP);
	static void convert_A8R8G8B8toR5G6B5(const void* sP, s32 sN, void* dP);
	static void convert_RGBA8toA1R5G5B5(const void* sP, s32 sN, void* dP);
	static void convert_RGBA8toR5G6B5(const void* sP, s32 sN, void* dP);

	static void convert_4ByteTo3Byte(const void* sP, s32 sN, void* dP);
	static void convert_4ByteTo3ByteSwapped(const void* sP, s32 sN, void* dP);
	static void convert_4ByteSwapRB(const void* sP, s32 sN, void* dP);
	static void convert_3ByteCopy(const void* sP, s32 sN, void* dP);
	static void convert_3ByteSwapped(const void* sP, s32 sN, void* dP);

	// Converts sN pixels from sF to dF; pairs without a conversion leave
	// the destination untouched.
	static void convert_viaFormat(const void* sP, ECOLOR_FORMAT sF, s32 sN, void* dP, ECOLOR_FORMAT dF);
};

} // end namespace video
} // end namespace vela

#endif
