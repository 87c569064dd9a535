#ifndef VELA_C_IMAGE_LOADER_PNG_H_INCLUDED
#define VELA_C_IMAGE_LOADER_PNG_H_INCLUDED

#include "engine/video/images/IImageLoader.h"

namespace vela
{
namespace video
{

// PNG files through libpng: RGB, RGBA, palette and grey images.
class CImageLoaderPng : public IImageLoader
{
public:
	CImageLoaderPng() { VELA_SET_DEBUG_NAME("CImageLoaderPng"); }

	bool canLoadFileExtension(const io::path& filename) const override;
	bool canLoadFileContent(io::IReadFile* file) const override;
	IImage* loadImage(io::IReadFile* file) const override;
};

} // end namespace video
} // end namespace vela

#endif
