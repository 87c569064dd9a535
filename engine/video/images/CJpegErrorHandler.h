#ifndef VELA_C_JPEG_ERROR_HANDLER_H_INCLUDED
#define VELA_C_JPEG_ERROR_HANDLER_H_INCLUDED

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vela
{
namespace video
{

// libjpeg error manager that hands fatal errors back to the caller through
// longjmp instead of ending the process.
struct SJpegErrorManager
{
	jpeg_error_mgr pub;
	std::jmp_buf setjmp_buffer;
};

// Installs the handler on err (the std error manager with error_exit and
// output_message replaced) and returns &err->pub for cinfo.err.
jpeg_error_mgr* initJpegErrorManager(SJpegErrorManager* err);

} // end namespace video
} // end namespace vela

#endif
