#ifndef TRELVO_TESTS_RENDERING_VIEWFILLINGQUAD_H
#define TRELVO_TESTS_RENDERING_VIEWFILLINGQUAD_H

// A loaded model that fills the view: a square 2000 across in one colour,
// 1000 in front of the camera (coordinate system 1 tracked there).

#include "GeometryFixtures.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Renderer/IRenderer.h"

#include <map>
#include <string>

namespace trelvo {
namespace rendertest {

// Writes quad.obj, quad.mtl and quad.png (of colour) into dir (ending in a
// slash), tracks coordinate system 1 and loads the model; null when it fails.
inline Geometry* loadViewFillingQuad(IRenderer* renderer, const std::string& dir, const geomtest::RGBA& colour)
{
    geomtest::writeSolidImage(dir + "quad.png", colour);
    geomtest::writeText(dir + "quad.obj", geomtest::objText("quad.mtl", 2000.0f));
    geomtest::writeText(dir + "quad.mtl", geomtest::mtlText("quad.png"));
    std::map<int32_t, TrackingValues> values;
    values[1].state = ETS_TRACKING;
    values[1].translation = Vector3d(0, 0, -1000);
    renderer->setTrackingValues(values, true);
    return dynamic_cast<Geometry*>(renderer->createGeometry(Path::fromUTF8((dir + "quad.obj").c_str()), Path()));
}

}  // namespace rendertest
}  // namespace trelvo

#endif
