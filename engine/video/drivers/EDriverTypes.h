#ifndef VELA_VIDEO_E_DRIVER_TYPES_H
#define VELA_VIDEO_E_DRIVER_TYPES_H

namespace vela {
namespace video {

// Only the null driver and OpenGL exist; 1 to 4 are "not compiled in".
enum E_DRIVER_TYPE {
  EDT_NULL = 0,
  EDT_SOFTWARE = 1,
  EDT_BURNINGSVIDEO = 2,
  EDT_DIRECT3D8 = 3,
  EDT_DIRECT3D9 = 4,
  EDT_OPENGL = 5,
  EDT_COUNT
};

}  // namespace video
}  // namespace vela

#endif
