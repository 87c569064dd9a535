#ifndef VELA_C_IMAGE_LOADER_JPG_H_INCLUDED
#define VELA_C_IMAGE_LOADER_JPG_H_INCLUDED

#include "engine/video/images/IImageLoader.h"

namespace vela
{
namespace video
{

// JPEG files through libjpeg; library errors end the load with null.
class CImageLoaderJPG : public IImageLoader
{
public:
	explicit CImageLoaderJPG(bool refuseCorruptData = false) : RefuseCorruptData(refuseCorruptData)
	{
		VELA_SET_DEBUG_NAME("CImageLoaderJPG");
	}

	bool canLoadFileExtension(const io::path& filename) const override;
	bool canLoadFileContent(io::IReadFile* file) const override;
	IImage* loadImage(io::IReadFile* file) const override;

private:
	// Corrupt-data warnings of the decoder fail the load.
	bool RefuseCorruptData;
};

} // end namespace video
} // end namespace vela

#endif
