#ifndef VELA_I_IMAGE_LOADER_H_INCLUDED
#define VELA_I_IMAGE_LOADER_H_INCLUDED

#include "engine/core/IReferenceCounted.h"
#include "engine/io/IReadFile.h"
#include "engine/io/path.h"
#include "engine/video/images/IImage.h"

namespace vela
{
namespace video
{

// Turns an image file into an engine image. Callers rewind the file to its
// start before loadImage.
class IImageLoader : public virtual IReferenceCounted
{
public:
	// True when the text after the last '.' names a format of this loader.
	virtual bool canLoadFileExtension(const io::path& filename) const = 0;
	// Looks at the data from the current position; leaves the file wherever
	// it stopped reading.
	virtual bool canLoadFileContent(io::IReadFile* file) const = 0;
	// A new image holding one reference, or null.
	virtual IImage* loadImage(io::IReadFile* file) const = 0;
};

IImageLoader* createImageLoaderJPG();
// A JPEG loader that also refuses data the decoder reports as corrupt (it
// would otherwise fill the damaged part and go on).
IImageLoader* createStrictImageLoaderJPG();
IImageLoader* createImageLoaderPNG();
IImageLoader* createImageLoaderBMP();
IImageLoader* createImageLoaderPPM();

} // end namespace video
} // end namespace vela

#endif
