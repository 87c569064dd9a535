/*
 * Decodes a JPEG held wholly in memory into an RGB8 image with libjpeg. loadImage() reads the rest
 * of the file into a buffer, and setMemorySource() hands that buffer to the decoder through a
 * source manager built from the small callbacks here. Decoder errors jump back to the setjmp in
 * loadImage(), so what is allocated there is released by hand on the way out. CMYK pictures are
 * decoded as four channels and converted to RGB afterwards.
 */
#include "engine/video/CImageLoaderJPG.h"

#include "engine/os.h"
#include "engine/video/CImage.h"
#include "engine/video/CImageFileHelpers.h"
#include "engine/video/CJpegErrorHandler.h"

#include <cstring>
#include <new>

namespace vela
{
namespace video
{

namespace
{
// End-of-image marker handed to the decoder when the data runs out.
const JOCTET FAKE_EOI[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr) {}

// Runs only once the decoder has used up the buffer, as all the data was supplied at the start.
// The made-up end marker lets a truncated picture finish instead of waiting for more input.
boolean fill_input_buffer(j_decompress_ptr cinfo)
{
	// Out of data: the image ends here.
	cinfo->src->next_input_byte = FAKE_EOI;
	cinfo->src->bytes_in_buffer = 2;
	return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count)
{
	jpeg_source_mgr* src = cinfo->src;
	if (count <= 0)
		return;
	// A skip past the end just empties the buffer, so the decoder's next read goes to
	// fill_input_buffer() and meets the end marker.
	if (static_cast<size_t>(count) > src->bytes_in_buffer)
	{
		src->next_input_byte += src->bytes_in_buffer;
		src->bytes_in_buffer = 0;
		return;
	}
	src->next_input_byte += count;
	src->bytes_in_buffer -= static_cast<size_t>(count);
}

void term_source(j_decompress_ptr) {}

void setMemorySource(j_decompress_ptr cinfo, jpeg_source_mgr* src, const u8* data, size_t size)
{
	src->init_source = init_source;
	src->fill_input_buffer = fill_input_buffer;
	src->skip_input_data = skip_input_data;
	src->resync_to_restart = jpeg_resync_to_restart;
	src->term_source = term_source;
	src->next_input_byte = data;
	src->bytes_in_buffer = size;
	cinfo->src = src;
}

} // namespace

bool CImageLoaderJPG::canLoadFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"jpg", "jpeg"};
	return hasImageExtension(filename, exts, 2);
}

bool CImageLoaderJPG::canLoadFileContent(io::IReadFile* file) const
{
	if (!file)
		return false;
	u8 head[10];
	if (file->read(head, 10) != 10)
		return false;
	// Offset 6 comes after the 2-byte start marker, the 2-byte APP0 marker and the 2-byte segment
	// length. The 10 bytes stay consumed and loadImage() starts at the current position, so the
	// caller must rewind in between.
	return std::memcmp(head + 6, "JFIF", 4) == 0 || std::memcmp(head + 6, "FIFJ", 4) == 0;
}

IImage* CImageLoaderJPG::loadImage(io::IReadFile* file) const
{
	if (!file)
		return 0;
	const s64 remaining = file->getSize() - file->getPos();
	if (remaining <= 0 || remaining > 0x7FFFFFFF)
		return 0;
	u8* input = new (std::nothrow) u8[static_cast<size_t>(remaining)];
	if (!input)
		return 0;
	const s32 inputSize = file->read(input, static_cast<s32>(remaining));
	if (inputSize <= 0)
	{
		delete[] input;
		return 0;
	}

	jpeg_decompress_struct cinfo;
	SJpegErrorManager jerr;
	jpeg_source_mgr source;
	// Written after setjmp and read after a longjmp back.
	u8* volatile output = 0;
	u8** volatile rowPtr = 0;

	cinfo.err = initJpegErrorManager(&jerr);
	// input is set before this point and not changed afterwards, so unlike output and rowPtr it
	// keeps its value across the jump without volatile. Those two may still be null here, which
	// delete[] accepts.
	if (setjmp(jerr.setjmp_buffer))
	{
		jpeg_destroy_decompress(&cinfo);
		delete[] input;
		delete[] output;
		delete[] rowPtr;
		return 0;
	}

	jpeg_create_decompress(&cinfo);
	// Working memory beyond this fails the decode instead of the process.
	cinfo.mem->max_memory_to_use = static_cast<long>(2 * MAX_DECODED_IMAGE_BYTES);
	setMemorySource(&cinfo, &source, input, static_cast<size_t>(inputSize));
	jpeg_read_header(&cinfo, TRUE);

	const bool useCMYK = cinfo.jpeg_color_space == JCS_CMYK;
	if (useCMYK)
	{
		// libjpeg has no CMYK to RGB conversion, so the four channels are taken as they are.
		// out_color_components is set by hand because the library fills it in only at
		// jpeg_start_decompress(), and the size check below needs it earlier.
		cinfo.out_color_space = JCS_CMYK;
		cinfo.out_color_components = 4;
	}
	else
	{
		cinfo.out_color_space = JCS_RGB;
		cinfo.out_color_components = 3;
	}
	cinfo.do_fancy_upsampling = FALSE;

	// Refuse oversized pictures before the decoder allocates for them.
	if (u64(cinfo.image_width) * cinfo.out_color_components > 0xFFFF ||
	    u64(cinfo.image_width) * cinfo.image_height * cinfo.out_color_components > MAX_DECODED_IMAGE_BYTES)
	{
		jpeg_destroy_decompress(&cinfo);
		delete[] input;
		return 0;
	}

	jpeg_start_decompress(&cinfo);

	const u32 width = cinfo.output_width;
	const u32 height = cinfo.output_height;
	const u64 rowLength = u64(width) * cinfo.out_color_components;
	// Rows are limited to 65535 bytes.
	if (rowLength == 0 || height == 0 || rowLength > 0xFFFF || rowLength * height > MAX_DECODED_IMAGE_BYTES ||
	    cinfo.output_components != cinfo.out_color_components)
	{
		jpeg_destroy_decompress(&cinfo);
		delete[] input;
		return 0;
	}

	output = new (std::nothrow) u8[rowLength * height];
	rowPtr = new (std::nothrow) u8*[height];
	if (!output || !rowPtr)
	{
		jpeg_destroy_decompress(&cinfo);
		delete[] input;
		delete[] output;
		delete[] rowPtr;
		return 0;
	}
	for (u32 i = 0; i < height; ++i)
		rowPtr[i] = output + i * rowLength;

	while (cinfo.output_scanline < cinfo.output_height)
	{
		const JDIMENSION got = jpeg_read_scanlines(&cinfo, reinterpret_cast<JSAMPARRAY>(&rowPtr[cinfo.output_scanline]),
		                                           cinfo.output_height - cinfo.output_scanline);
		if (got == 0)
			break;
	}
	// Rows the decoder did not deliver stay black.
	if (cinfo.output_scanline < height)
		std::memset(output + u64(cinfo.output_scanline) * rowLength, 0, (height - cinfo.output_scanline) * rowLength);

	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
	delete[] rowPtr;
	rowPtr = 0;
	delete[] input;

	const core::dimension2d<u32> dim(width, height);
	IImage* image = 0;
	if (useCMYK)
	{
		CImage* rgb = new (std::nothrow) CImage(ECF_RGB8, dim);
		u8* data = rgb ? static_cast<u8*>(rgb->lock()) : 0;
		if (data)
		{
			const u8* s = output;
			for (u64 i = 0, n = u64(width) * height; i < n; ++i, s += 4, data += 3)
			{
				// Inverted (Adobe) CMYK: each channel scaled by the key.
				const double k = s[3] / 255.0;
				// For channels 200, 100, 50 and a key of 128, k is about 0.502 and the RGB result
				// is 100, 50, 25. A key of 255 leaves the channels unchanged.
				data[0] = static_cast<u8>(static_cast<int>(s[0] * k));
				data[1] = static_cast<u8>(static_cast<int>(s[1] * k));
				data[2] = static_cast<u8>(static_cast<int>(s[2] * k));
			}
			rgb->unlock();
			image = rgb;
		}
		else if (rgb)
			rgb->drop();
		delete[] output;
	}
	else
	{
		// On success output is left to the image; it is deleted here only when no image could be
		// made.
		image = new (std::nothrow) CImage(ECF_RGB8, dim, output);
		if (!image)
			delete[] output;
	}
	return image;
}

IImageLoader* createImageLoaderJPG()
{
	return new (std::nothrow) CImageLoaderJPG();
}

} // end namespace video
} // end namespace vela
