// The engine renderer's side of the annotated-geometries group: it runs the
// group's frame steps and tells it of geometries that go away.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Overlays/AnnotatedGeometriesGroup.h"

#include "engine/scene/manager/ISceneManager.h"

namespace trelvo {

// The old group is detached before the new one is attached, and setting the same group again does
// nothing. Another implementation of the interface is stored, but the casts in this file then
// yield null and it gets no calls from here.
void EngineRenderer::setAnnotatedGeometriesGroup(IAnnotatedGeometriesGroup* group)
{
    if (group == annotatedGroup)
        return;
    if (AnnotatedGeometriesGroup* old = dynamic_cast<AnnotatedGeometriesGroup*>(annotatedGroup))
        old->attachRenderer(nullptr);
    annotatedGroup = group;
    if (AnnotatedGeometriesGroup* ours = dynamic_cast<AnnotatedGeometriesGroup*>(annotatedGroup))
        ours->attachRenderer(this);
}

void EngineRenderer::updateAnnotations()
{
    AnnotatedGeometriesGroup* group = dynamic_cast<AnnotatedGeometriesGroup*>(annotatedGroup);
    // The group is updated only on the renderer thread and with an active camera; otherwise the
    // frame is skipped.
    if (group && isRendererThread() && sceneManager && sceneManager->getActiveCamera())
        group->update();
}

void EngineRenderer::drawAnnotations(bool stereo)
{
    if (AnnotatedGeometriesGroup* group = dynamic_cast<AnnotatedGeometriesGroup*>(annotatedGroup))
        group->draw(centredProjection, nearLimit, stereo);
}

// The group's records point to their geometry and layout reads it, so the group has to hear of an
// unloaded one.
void EngineRenderer::forgetAnnotatedGeometry(IGeometry* geometry)
{
    if (AnnotatedGeometriesGroup* group = dynamic_cast<AnnotatedGeometriesGroup*>(annotatedGroup))
        group->onGeometryUnloaded(geometry);
}

}  // namespace trelvo
