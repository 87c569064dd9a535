#ifndef VELA_C_IMAGE_FILE_HELPERS_H_INCLUDED
#define VELA_C_IMAGE_FILE_HELPERS_H_INCLUDED

#include "engine/core/velaTypes.h"
#include "engine/io/path.h"
#include "engine/os.h"

#include <cstdio>

namespace vela
{
namespace video
{

// Largest pixel buffer a loader allocates for one decoded image.
const u64 MAX_DECODED_IMAGE_BYTES = u64(1) << 30;
// Most pixels a decoded image may have (8192 x 8192), whatever its format:
// every image decoder refuses larger pictures before allocating for them.
const u64 MAX_DECODED_IMAGE_PIXELS = u64(1) << 26;

// True when width x height is within MAX_DECODED_IMAGE_PIXELS; otherwise an
// error line names the file and its size.
inline bool checkDecodedImageSize(u64 width, u64 height, const io::path& name)
{
	if (width <= MAX_DECODED_IMAGE_PIXELS && height <= MAX_DECODED_IMAGE_PIXELS &&
	    width * height <= MAX_DECODED_IMAGE_PIXELS)
		return true;
	char text[160];
	std::snprintf(text, sizeof(text), "Image of %llu x %llu pixels is larger than the limit of %llu pixels:",
	              static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
	              static_cast<unsigned long long>(MAX_DECODED_IMAGE_PIXELS));
	os::Printer::log(text, name, ELL_ERROR);
	return false;
}

// True when the text after the last '.' of name equals one of the
// extensions (ASCII case ignored); a name without '.' matches nothing.
inline bool hasImageExtension(const io::path& name, const char* const* exts, u32 count)
{
	const s32 dot = name.findLast(L'.');
	if (dot < 0)
		return false;
	const u32 start = static_cast<u32>(dot) + 1;
	const u32 len = name.size() - start;
	for (u32 e = 0; e < count; ++e)
	{
		const char* ext = exts[e];
		u32 i = 0;
		for (; i < len && ext[i]; ++i)
		{
			wchar_t c = name[start + i];
			if (c >= L'A' && c <= L'Z')
				c = static_cast<wchar_t>(c - L'A' + L'a');
			if (c != static_cast<wchar_t>(ext[i]))
				break;
		}
		if (i == len && ext[i] == 0)
			return true;
	}
	return false;
}

} // end namespace video
} // end namespace vela

#endif
