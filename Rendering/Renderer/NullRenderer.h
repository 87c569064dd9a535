/*
 * Fills in the part of the renderer interface that RendererBase leaves open, so an object without
 * an OpenGL scene can be used wherever a RendererBase is expected. The stereo cameras, the packed
 * colours and the blur and depth of field values live in the base, and their accessors are not
 * overridden here. The state added is a render size, lists of visualisation lines and points with
 * a mutex of their own, and three remembered values. Render size and screen rotation meet in
 * applyResolution, which writes to the camera it is handed and leaves the renderer unchanged.
 */
#ifndef TRELVO_RENDERING_NULLRENDERER_H
#define TRELVO_RENDERING_NULLRENDERER_H

// The renderer that draws nothing with OpenGL. It keeps every setting the
// facade carries from renderer to renderer and prepares the frame's camera
// image for an application that draws by itself: see-through fill and the
// tracking visualisation painted into the rendering image.

#include "Rendering/Renderer/RendererBase.h"

#include "Common/System/Mutex.h"
#include "Common/Types/VisualizationLines.h"

namespace trelvo {

class NullRenderer : public RendererBase {
public:
    static NullRenderer* create(int screenRotation, ITrelvoSDK* sdk);

    // RendererBase's constructor also takes an ITrelvoSDKPrivate pointer; that argument does not
    // come from the caller here.
    NullRenderer(int screenRotation, ITrelvoSDK* sdk);
    ~NullRenderer() override;

    int getRendererType() override;
    bool loadShaderMaterials(const std::vector<ShaderMaterialDefinition>& materials) override;
    void reloadOpenGLResources() override;
    void setScreenRotation(int rotation) override;
    bool setTexture(IGeometry* geometry, const stlcompat::String& textureName, const unsigned char* pixels,
                    int width, int height, common::ECOLOR_FORMAT colorFormat, bool updateable) override;
    bool setTexture(IGeometry* geometry, const stlcompat::String& textureName, const graphics::Image& image) override;
    bool setTexture(IGeometry* geometry, const Path& textureFile) override;
    // getRenderingCamera in the base returns monoCamera, and CarriedRendererSettings reads the
    // camera through that getter. A camera that is not stored in monoCamera is therefore lost when
    // the settings move to another renderer.
    void setRenderingCamera(const MobileCamera& camera) override;
    void getProjectionMatrix(float* matrix) override;
    ImageStruct* getScreenshot(int frameBuffer, int renderBuffer) override;
    int saveScreenshot(const Path& path, int frameBuffer, int renderBuffer) override;
    Vector3d get3DPositionFromViewportCoordinates(int coordinateSystemID, int x, int y, const Vector3d& planePoint,
                                                  const Vector3d& planeNormal) override;
    Vector3d get3DWorldPositionFromScreenCoordinates(int x, int y, const Vector3d& a, const Vector3d& b,
                                                     const Vector3d& c) override;
    Vector2d getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point,
                                                  bool centred) override;
    // In EngineRenderer's version of this call a maxNumberOfHits of 0 means no limit, and a null
    // list means all loaded geometries.
    stlcompat::Vector<GeometryHit> getAllGeometriesFromViewportCoordinates(
        int x, int y, bool testTriangles, unsigned int maxNumberOfHits,
        const stlcompat::Vector<IGeometry*>* geometries) override;
    bool releaseGeometry(IGeometry* geometry) override;
    void setAnnotatedGeometriesGroup(IAnnotatedGeometriesGroup* group) override;
    void beginFrame() override;
    void drawFrame(ITrelvoSDKCallback* callback) override;
    void endFrame() override;
    void setVisualizationLines(const VisualizationLines* lines) override;
    void updateCameraImage(Frame* frame, bool showCameraImage, bool* imageChanged) override;
    void setTrackingValues(const std::map<int32_t, TrackingValues>& values, bool configurationLoaded) override;
    IGeometry* createGeometry(const Path& modelPath, const Path& archivePath) override;
    IGeometry* createBillboard(const stlcompat::String& name, const unsigned char* pixels, int width, int height,
                               common::ECOLOR_FORMAT colorFormat, bool flag) override;
    IGeometry* createBillboard(const stlcompat::String& name, const graphics::Image& image) override;
    IGeometry* createBillboard(const Path& imagePath) override;
    ILight* createLight() override;
    IGeometry* createPlaneGeometry(float width, float height, bool flag) override;
    IRadar* createRadar(float size) override;
    Vector3d getAmbientLight() override;
    stlcompat::Vector<IGeometry*> getLoadedGeometries() override;
    IRadar* getRadar() override;
    void removeLight(ILight* light) override;
    void setAmbientLight(const Vector3d& color) override;
    bool unloadGeometry(IGeometry* geometry) override;
    graphics::Image* loadImage(const Path& file) override;
    bool addArchive(const Path& archive) override;
    void setViewport(int x, int y, int width, int height) override;
    Vector2di getRenderSize() override;
    void setCameraDownsample(int factor) override;

private:
    // (height, width) of the render size for rotations 1 and 3, else (width, height).
    void applyResolution(MobileCamera& camera) const;
    void paintVisualization(graphics::Image& image);

    // Kept unrotated; the swap happens only in applyResolution. With 1280 x 720, rotation 1 gives
    // (720, 1280) and rotation 2 gives (1280, 720).
    int renderWidth;
    int renderHeight;
    // Separate from the base's colorMutex, which covers only the clear and see-through colours.
    common::Mutex visualizationMutex;
    std::vector<VisualizationLines::Line> visualizationLines;
    std::vector<VisualizationLines::Point> visualizationPoints;
    // This and the two members below have no initialiser here, so the constructor has to set them
    // before anything compares against them.
    uint32_t lastFillColor;
    bool lastShow;
    int lastScreenRotation;
};

}  // namespace trelvo

#endif
