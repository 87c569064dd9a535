#ifndef VELA_C_IMAGE_LOADER_PPM_H_INCLUDED
#define VELA_C_IMAGE_LOADER_PPM_H_INCLUDED

#include "engine/video/images/IImageLoader.h"

namespace vela
{
namespace video
{

// Portable any-maps: PBM, PGM and PPM, ASCII (P1-P3) and binary (P4-P6).
class CImageLoaderPPM : public IImageLoader
{
public:
	CImageLoaderPPM() { VELA_SET_DEBUG_NAME("CImageLoaderPPM"); }

	bool canLoadFileExtension(const io::path& filename) const override;
	bool canLoadFileContent(io::IReadFile* file) const override;
	IImage* loadImage(io::IReadFile* file) const override;
};

} // end namespace video
} // end namespace vela

#endif
