#ifndef TRELVO_COMMON_SCREENDPI_H
#define TRELVO_COMMON_SCREENDPI_H

namespace trelvo {
namespace common {

// Horizontal dots per inch of the screen the renderer draws on (96 on Linux).
float getScreenDPI();

}  // namespace common
}  // namespace trelvo

#endif
