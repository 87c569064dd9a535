#include "engine/video/images/CPngErrorHandler.h"

#include "engine/os.h"

namespace vela
{
namespace video
{

void png_cpexcept_error(png_structp png_ptr, png_const_charp msg)
{
	os::Printer::log("PNG FATAL ERROR", msg, ELL_ERROR);
	png_longjmp(png_ptr, 1);
}

} // end namespace video
} // end namespace vela
