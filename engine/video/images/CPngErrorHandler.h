#ifndef VELA_C_PNG_ERROR_HANDLER_H_INCLUDED
#define VELA_C_PNG_ERROR_HANDLER_H_INCLUDED

#include <png.h>

namespace vela
{
namespace video
{

// libpng error function of the PNG loader and writer: logs the library's
// message and jumps back to the caller's setjmp instead of ending the process.
void png_cpexcept_error(png_structp png_ptr, png_const_charp msg);

} // end namespace video
} // end namespace vela

#endif
