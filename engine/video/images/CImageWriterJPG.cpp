/*
 * Compresses an image to JPEG through libjpeg and streams the result to a file. writeImage passes
 * grey rows directly and converts other supported formats to RGB one row at a time. The library
 * fills a 4 KiB buffer in a custom destination object, whose callbacks write it out when full and
 * once more at the end. Failed writes raise a library error, which jumps back to the setjmp point
 * in writeImage and ends in false.
 */
#include "engine/video/images/CImageWriterJPG.h"

#include "engine/video/images/CColorConverter.h"
#include "engine/video/images/CImageFileHelpers.h"
#include "engine/video/images/CJpegErrorHandler.h"

#include <jerror.h>

#include <new>

namespace vela
{
namespace video
{

namespace
{
const u32 OUTPUT_BUF_SIZE = 4096;

struct mem_destination_mgr
{
	// Must stay the first member, because the callbacks cast cinfo->dest back to the whole
	// structure.
	jpeg_destination_mgr pub;
	io::IWriteFile* file;
	JOCTET buffer[OUTPUT_BUF_SIZE];
};

// Called by jpeg_start_compress, before any output is produced.
void jpeg_init_destination(j_compress_ptr cinfo)
{
	mem_destination_mgr* dest = reinterpret_cast<mem_destination_mgr*>(cinfo->dest);
	dest->pub.next_output_byte = dest->buffer;
	dest->pub.free_in_buffer = OUTPUT_BUF_SIZE;
}

// Writes the full buffer whatever free_in_buffer says, as libjpeg calls this when the buffer is
// used up. Both fields must be reset here, or the encoder would go on writing past the end.
boolean jpeg_empty_output_buffer(j_compress_ptr cinfo)
{
	mem_destination_mgr* dest = reinterpret_cast<mem_destination_mgr*>(cinfo->dest);
	if (dest->file->write(dest->buffer, OUTPUT_BUF_SIZE) != static_cast<s32>(OUTPUT_BUF_SIZE))
		ERREXIT(cinfo, JERR_FILE_WRITE);
	dest->pub.next_output_byte = dest->buffer;
	dest->pub.free_in_buffer = OUTPUT_BUF_SIZE;
	return TRUE;
}

// Called by jpeg_finish_compress to write the remainder: with 4000 bytes still free, 96 are
// written. Leaving out the finish would lose this tail.
void jpeg_term_destination(j_compress_ptr cinfo)
{
	mem_destination_mgr* dest = reinterpret_cast<mem_destination_mgr*>(cinfo->dest);
	const s32 datacount = static_cast<s32>(OUTPUT_BUF_SIZE - dest->pub.free_in_buffer);
	if (datacount > 0 && dest->file->write(dest->buffer, datacount) != datacount)
		ERREXIT(cinfo, JERR_FILE_WRITE);
}

void jpeg_file_dest(j_compress_ptr cinfo, io::IWriteFile* file)
{
	if (cinfo->dest == 0)
	{
		// The permanent pool belongs to the compressor, so jpeg_destroy_compress frees this
		// together with its buffer.
		cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
			reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(mem_destination_mgr)));
	}
	mem_destination_mgr* dest = reinterpret_cast<mem_destination_mgr*>(cinfo->dest);
	dest->pub.init_destination = jpeg_init_destination;
	dest->pub.empty_output_buffer = jpeg_empty_output_buffer;
	dest->pub.term_destination = jpeg_term_destination;
	dest->file = file;
}

typedef void (*tRowConverter)(const void* sP, s32 sN, void* dP);

// Yields a converter that produces red, green, blue bytes, or null for a format that cannot be
// written. Grey is handled by the caller before it gets here.
tRowConverter rowConverterFor(ECOLOR_FORMAT format)
{
	switch (format)
	{
	case ECF_A1R5G5B5: return CColorConverter::convert_A1R5G5B5toRGB8;
	case ECF_R5G6B5: return CColorConverter::convert_R5G6B5toRGB8;
	case ECF_RGB8: return CColorConverter::convert_3ByteCopy;
	case ECF_BGR8: return CColorConverter::convert_3ByteSwapped;
	case ECF_RGBA8: return CColorConverter::convert_4ByteTo3Byte;
	case ECF_BGRA8: return CColorConverter::convert_4ByteTo3ByteSwapped;
	default: return 0;
	}
}

} // namespace

bool CImageWriterJPG::canWriteFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"jpg", "jpeg"};
	return hasImageExtension(filename, exts, 2);
}

bool CImageWriterJPG::writeImage(io::IWriteFile* file, IImage* image, u32 quality) const
{
	if (!file || !image)
		return false;
	const ECOLOR_FORMAT format = image->getColorFormat();
	const bool grey = format == ECF_GRAY8;
	const tRowConverter convert = grey ? 0 : rowConverterFor(format);
	if (!grey && !convert)
		return false;

	const core::dimension2d<u32> dim = image->getDimension();
	// Checked before compression starts, so an empty or too large image leaves the file untouched.
	if (dim.Width == 0 || dim.Height == 0 || dim.Width > JPEG_MAX_DIMENSION || dim.Height > JPEG_MAX_DIMENSION)
		return false;
	u8* source = static_cast<u8*>(image->lock());
	if (!source)
		return false;
	const u32 pitch = image->getPitch();

	jpeg_compress_struct cinfo;
	SJpegErrorManager jerr;
	// Written after setjmp and read after a longjmp back.
	u8* volatile dest = 0;

	cinfo.err = initJpegErrorManager(&jerr);
	// Armed before jpeg_create_compress, which can fail as well. dest is null until it is
	// allocated, so deleting it here is valid at any stage.
	if (setjmp(jerr.setjmp_buffer))
	{
		jpeg_destroy_compress(&cinfo);
		delete[] dest;
		image->unlock();
		return false;
	}

	jpeg_create_compress(&cinfo);
	jpeg_file_dest(&cinfo, file);
	cinfo.image_width = dim.Width;
	cinfo.image_height = dim.Height;
	cinfo.input_components = grey ? 1 : 3;
	cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;

	// Needs in_color_space to be set already, since the defaults are derived from it. It also sets
	// a default quality, so jpeg_set_quality has to follow.
	jpeg_set_defaults(&cinfo);
	// 0 stands for the default of 75, and values above 100 are cut to 100.
	if (quality == 0)
		quality = 75;
	if (quality > 100)
		quality = 100;
	jpeg_set_quality(&cinfo, static_cast<int>(quality), TRUE);
	jpeg_start_compress(&cinfo, TRUE);

	if (!grey)
	{
		dest = new (std::nothrow) u8[u64(dim.Width) * 3];
		if (!dest)
		{
			jpeg_destroy_compress(&cinfo);
			image->unlock();
			return false;
		}
	}

	JSAMPROW row_pointer[1];
	// next_scanline is advanced by the library, so it serves as loop counter and as source row.
	// The destination never suspends, hence each call takes its row.
	while (cinfo.next_scanline < cinfo.image_height)
	{
		u8* src = source + u64(cinfo.next_scanline) * pitch;
		if (grey)
			row_pointer[0] = src;
		else
		{
			convert(src, static_cast<s32>(dim.Width), dest);
			row_pointer[0] = dest;
		}
		jpeg_write_scanlines(&cinfo, row_pointer, 1);
	}

	delete[] dest;
	// jpeg_finish_compress can still fail and jump to the handler, which would delete the same
	// buffer again if the pointer were kept.
	dest = 0;
	image->unlock();
	jpeg_finish_compress(&cinfo);
	jpeg_destroy_compress(&cinfo);
	return true;
}

IImageWriter* createImageWriterJPG()
{
	return new (std::nothrow) CImageWriterJPG();
}

} // end namespace video
} // end namespace vela
