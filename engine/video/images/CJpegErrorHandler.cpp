#include "engine/video/images/CJpegErrorHandler.h"

#include "engine/os.h"

namespace vela
{
namespace video
{

namespace
{
void output_message(j_common_ptr cinfo)
{
	char temp1[JMSG_LENGTH_MAX];
	(*cinfo->err->format_message)(cinfo, temp1);
	temp1[JMSG_LENGTH_MAX - 1] = 0;
	os::Printer::log("JPEG FATAL ERROR", temp1, ELL_ERROR);
}

void error_exit(j_common_ptr cinfo)
{
	// Let the library put out its message, then return to the caller.
	(*cinfo->err->output_message)(cinfo);
	SJpegErrorManager* myerr = reinterpret_cast<SJpegErrorManager*>(cinfo->err);
	std::longjmp(myerr->setjmp_buffer, 1);
}
} // namespace

jpeg_error_mgr* initJpegErrorManager(SJpegErrorManager* err)
{
	jpeg_error_mgr* pub = jpeg_std_error(&err->pub);
	pub->error_exit = error_exit;
	pub->output_message = output_message;
	return pub;
}

} // end namespace video
} // end namespace vela
