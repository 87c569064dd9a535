/*
 * Decodes JPEG data from a file into an RGB8 image through libjpeg. loadImage gives the library a
 * source object whose callbacks refill a 64 KiB buffer from the file, reads the header, checks the
 * size and then pulls scanlines, straight into the image for RGB or through a small converted
 * buffer for CMYK. A library error jumps back to the setjmp point in loadImage, which frees what
 * was allocated so far and returns null. The default loader tolerates decoder warnings; the strict
 * one drops the picture.
 */
#include "engine/video/images/CImageLoaderJPG.h"

#include "engine/os.h"
#include "engine/video/images/CImage.h"
#include "engine/video/images/CImageFileHelpers.h"
#include "engine/video/images/CJpegErrorHandler.h"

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
const size_t INPUT_CHUNK = 1 << 16;

// Compressed data taken from the file in chunks, as the decoder asks.
struct SFileSource
{
	// Must stay the first member: cinfo->src points here and the callbacks cast that pointer back
	// to the whole SFileSource.
	jpeg_source_mgr pub;
	io::IReadFile* file;
	// Room for INPUT_CHUNK bytes; loadImage allocates and frees it, this struct just borrows it.
	JOCTET* buffer;
};

void init_source(j_decompress_ptr) {}

// Replaces the used-up buffer with the next chunk. It returns TRUE even at the end of the file, so
// the decoder is never suspended; a further call there supplies the marker again.
boolean fill_input_buffer(j_decompress_ptr cinfo)
{
	SFileSource* src = reinterpret_cast<SFileSource*>(cinfo->src);
	const s32 got = src->file->read(src->buffer, static_cast<s32>(INPUT_CHUNK));
	if (got <= 0)
	{
		// Out of data: the image ends here.
		src->pub.next_input_byte = FAKE_EOI;
		src->pub.bytes_in_buffer = 2;
		return TRUE;
	}
	src->pub.next_input_byte = src->buffer;
	src->pub.bytes_in_buffer = static_cast<size_t>(got);
	return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count)
{
	SFileSource* src = reinterpret_cast<SFileSource*>(cinfo->src);
	if (count <= 0)
		return;
	// The file position is already past the buffered bytes, so just the rest is sought: with 100
	// bytes buffered, a skip of 250 moves the file 150 further. The zero count then makes the
	// decoder refill before its next byte.
	if (static_cast<size_t>(count) > src->pub.bytes_in_buffer)
	{
		const s64 rest = count - static_cast<s64>(src->pub.bytes_in_buffer);
		src->pub.next_input_byte += src->pub.bytes_in_buffer;
		src->pub.bytes_in_buffer = 0;
		// Past the end the next fill ends the image.
		if (!src->file->seek(rest, true))
			src->file->seek(src->file->getSize());
		return;
	}
	src->pub.next_input_byte += count;
	src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void term_source(j_decompress_ptr) {}

void setFileSource(j_decompress_ptr cinfo, SFileSource* src, io::IReadFile* file, JOCTET* buffer)
{
	src->pub.init_source = init_source;
	src->pub.fill_input_buffer = fill_input_buffer;
	src->pub.skip_input_data = skip_input_data;
	src->pub.resync_to_restart = jpeg_resync_to_restart;
	src->pub.term_source = term_source;
	// An empty buffer sends the decoder's first access through fill_input_buffer.
	src->pub.next_input_byte = 0;
	src->pub.bytes_in_buffer = 0;
	src->file = file;
	src->buffer = buffer;
	cinfo->src = &src->pub;
}

} // namespace

bool CImageLoaderJPG::canLoadFileExtension(const io::path& filename) const
{
	static const char* const exts[] = {"jpg", "jpeg"};
	return hasImageExtension(filename, exts, 2);
}

// The identifier sits at offset 6, after the two-byte start marker, the two-byte segment marker
// and the two-byte length. The read advances the file, and loadImage decodes from the current
// position, so the caller has to seek back in between.
bool CImageLoaderJPG::canLoadFileContent(io::IReadFile* file) const
{
	if (!file)
		return false;
	u8 head[10];
	if (file->read(head, 10) != 10)
		return false;
	return std::memcmp(head + 6, "JFIF", 4) == 0 || std::memcmp(head + 6, "FIFJ", 4) == 0;
}

IImage* CImageLoaderJPG::loadImage(io::IReadFile* file) const
{
	if (!file)
		return 0;
	if (file->getSize() - file->getPos() <= 0)
		return 0;
	JOCTET* input = new (std::nothrow) JOCTET[INPUT_CHUNK];
	if (!input)
		return 0;

	jpeg_decompress_struct cinfo;
	SJpegErrorManager jerr;
	SFileSource source;
	// Written after setjmp and read after a longjmp back.
	CImage* volatile image = 0;
	u8* volatile cmykRows = 0;
	u8** volatile rowPtr = 0;

	cinfo.err = initJpegErrorManager(&jerr);
	// Armed before jpeg_create_decompress because that call can fail too. Buffers not yet
	// allocated are still null, which delete[] accepts.
	if (setjmp(jerr.setjmp_buffer))
	{
		jpeg_destroy_decompress(&cinfo);
		delete[] input;
		delete[] cmykRows;
		delete[] rowPtr;
		if (image)
			image->drop();
		return 0;
	}

	jpeg_create_decompress(&cinfo);
	// Working memory beyond this fails the decode instead of the process.
	cinfo.mem->max_memory_to_use = static_cast<long>(2 * MAX_DECODED_IMAGE_BYTES);
	setFileSource(&cinfo, &source, file, input);
	jpeg_read_header(&cinfo, TRUE);

	// Output settings count from jpeg_start_decompress on, so they are chosen between the header
	// and that call. CMYK is taken as four raw components and converted to RGB in the loop below.
	const bool useCMYK = cinfo.jpeg_color_space == JCS_CMYK;
	if (useCMYK)
	{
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
	if (!checkDecodedImageSize(cinfo.image_width, cinfo.image_height, file->getFileName()) ||
	    u64(cinfo.image_width) * cinfo.out_color_components > 0xFFFF)
	{
		jpeg_destroy_decompress(&cinfo);
		delete[] input;
		return 0;
	}

	jpeg_start_decompress(&cinfo);

	const u32 width = cinfo.output_width;
	const u32 height = cinfo.output_height;
	// Computed in 64 bits so the product cannot wrap. An RGB row of 21845 pixels is exactly 65535
	// bytes and passes; 21846 pixels are refused.
	const u64 rowLength = u64(width) * cinfo.out_color_components;
	// Rows are limited to 65535 bytes.
	if (rowLength == 0 || height == 0 || rowLength > 0xFFFF || !checkDecodedImageSize(width, height, file->getFileName()) ||
	    cinfo.output_components != cinfo.out_color_components)
	{
		jpeg_destroy_decompress(&cinfo);
		delete[] input;
		return 0;
	}

	// RGB rows are decoded straight into the image; CMYK rows a few at a time
	// into a small buffer and converted from there.
	CImage* img = new (std::nothrow) CImage(ECF_RGB8, core::dimension2d<u32>(width, height));
	u8* data = img ? static_cast<u8*>(img->lock()) : 0;
	// CMYK uses the row count the decoder recommends per call, at least 1. RGB needs a pointer for
	// each image row, since rowPtr then addresses the whole picture.
	const u32 batch = useCMYK ? (cinfo.rec_outbuf_height > 0 ? static_cast<u32>(cinfo.rec_outbuf_height) : 1) : height;
	if (useCMYK)
		cmykRows = new (std::nothrow) u8[rowLength * batch];
	rowPtr = new (std::nothrow) u8*[batch];
	if (!data || !rowPtr || (useCMYK && !cmykRows))
	{
		jpeg_destroy_decompress(&cinfo);
		delete[] input;
		delete[] cmykRows;
		delete[] rowPtr;
		if (img)
			img->drop();
		return 0;
	}
	// From here on the error handler owns the cleanup of the image; no decoding call lies between
	// its creation and this line.
	image = img;
	const u32 pitch = img->getPitch();
	for (u32 i = 0; i < batch; ++i)
		rowPtr[i] = useCMYK ? cmykRows + i * rowLength : data + u64(i) * pitch;

	while (cinfo.output_scanline < height)
	{
		const u32 first = cinfo.output_scanline;
		// Capped at the rows left, so neither the pointer table nor the image is overrun by the
		// last batch.
		const u32 want = height - first < batch ? height - first : batch;
		u8** rows = useCMYK ? rowPtr : rowPtr + first;
		const JDIMENSION got = jpeg_read_scanlines(&cinfo, reinterpret_cast<JSAMPARRAY>(rows), want);
		// Without this exit a call that delivers nothing would repeat forever.
		if (got == 0)
			break;
		if (useCMYK)
		{
			for (u32 r = 0; r < got; ++r)
			{
				const u8* s = cmykRows + r * rowLength;
				u8* d = data + u64(first + r) * pitch;
				for (u32 x = 0; x < width; ++x, s += 4, d += 3)
				{
					// Inverted (Adobe) CMYK: each channel scaled by the key.
					const double k = s[3] / 255.0;
					// A sample of 200 with a key of 128 gives 200 * 128 / 255 = 100.39, stored as
					// 100.
					d[0] = static_cast<u8>(static_cast<int>(s[0] * k));
					d[1] = static_cast<u8>(static_cast<int>(s[1] * k));
					d[2] = static_cast<u8>(static_cast<int>(s[2] * k));
				}
			}
		}
	}
	// Rows the decoder did not deliver stay black.
	if (cinfo.output_scanline < height)
		std::memset(data + u64(cinfo.output_scanline) * pitch, 0, u64(height - cinfo.output_scanline) * pitch);

	jpeg_finish_decompress(&cinfo);
	// Taken after the finish, which reads on to the end marker and may add warnings, and before
	// the destroy.
	const bool corrupt = cinfo.err->num_warnings > 0 || cinfo.output_scanline < height;
	jpeg_destroy_decompress(&cinfo);
	delete[] rowPtr;
	delete[] cmykRows;
	delete[] input;
	img->unlock();
	if (RefuseCorruptData && corrupt)
	{
		img->drop();
		return 0;
	}
	return img;
}

IImageLoader* createImageLoaderJPG()
{
	return new (std::nothrow) CImageLoaderJPG();
}

IImageLoader* createStrictImageLoaderJPG()
{
	return new (std::nothrow) CImageLoaderJPG(true);
}

} // end namespace video
} // end namespace vela
