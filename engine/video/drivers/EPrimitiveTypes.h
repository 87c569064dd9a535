/*
 * Names the ways a vertex or index list is cut into points, lines, triangles, quads or polygons.
 */
#ifndef VELA_VIDEO_E_PRIMITIVE_TYPES_H
#define VELA_VIDEO_E_PRIMITIVE_TYPES_H

namespace vela {
namespace video {

enum E_PRIMITIVE_TYPE {
  EPT_POINTS = 0,
  EPT_LINE_STRIP,
  EPT_LINE_LOOP,
  EPT_LINES,
  EPT_TRIANGLE_STRIP,
  EPT_TRIANGLE_FAN,
  EPT_TRIANGLES,
  EPT_QUAD_STRIP,
  EPT_QUADS,
  EPT_POLYGON,
  EPT_POINT_SPRITES
};

}  // namespace video
}  // namespace vela

#endif
