/*
 * Defines the abstract contract between the SDK facade and a concrete renderer, plus the factory
 * that chooses one. Apart from the destructor and getSDK the virtual functions are pure, so a
 * concrete class needs an implementation of the whole set before it can be created. The base
 * itself stores just two SDK pointers; cameras, colours and sizes live in the implementations. A
 * caller must be ready for the null renderer, which answers requests it can't serve with false,
 * null, zero or empty values.
 */
#ifndef TRELVO_RENDERING_IRENDERER_H
#define TRELVO_RENDERING_IRENDERER_H

// The interface through which the SDK facade drives drawing. The facade owns
// one renderer at a time and calls it from the application's rendering
// thread, under its renderer lock. The virtual-function order is fixed.

#include <trelvo/ITrelvoSDK.h>
#include <trelvo/Path.h>
#include <trelvo/Rotation.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include "Common/Camera/MobileCamera.h"
#include "Rendering/Shaders/ShaderMaterial.h"

#include <cstdint>
#include <map>
#include <vector>

namespace trelvo {

// These are named here through pointers only, so a declaration is enough; an implementation that
// looks inside one includes its header itself.
class Frame;
class IAnnotatedGeometriesGroup;
class IGeometry;
class ILight;
class IRadar;
class ITrelvoSDKCallback;
class ITrelvoSDKPrivate;
class VisualizationLines;

namespace graphics {
class Image;
}

class IRenderer {
public:
    // Kinds answered by getRendererType.
    static constexpr int RENDERER_TYPE_NULL = 0;
    // Kinds are not render system numbers: createRenderer tries the engine renderer for systems 1,
    // 2 and 3 alike, and no kind has the value 1.
    static constexpr int RENDERER_TYPE_CUSTOM = 2;
    static constexpr int RENDERER_TYPE_ENGINE = 3;

    // Takes both pointers as they are and without a check; the null renderer is created without an
    // ITrelvoSDKPrivate.
    IRenderer(ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate);
    // Virtual because createRenderer gives out an IRenderer pointer, and deleting through it must
    // run the concrete destructor.
    virtual ~IRenderer();

    // Assigning through two IRenderer references would copy the base pointers alone and leave the
    // implementations' own state behind, so copying is ruled out.
    IRenderer(const IRenderer&) = delete;
    IRenderer& operator=(const IRenderer&) = delete;

    // Tells a fallback from the renderer asked for: render system 1 without a valid engine
    // renderer yields RENDERER_TYPE_NULL.
    virtual int getRendererType() = 0;
    virtual ITrelvoSDK* getSDK();
    virtual bool loadShaderMaterials(const std::vector<ShaderMaterialDefinition>& materials) = 0;
    virtual void reloadOpenGLResources() = 0;
    // In the null renderer, 1 and 3 swap width and height of the camera resolution; other values
    // keep them.
    virtual void setScreenRotation(int rotation) = 0;
    virtual bool setTexture(IGeometry* geometry, const stlcompat::String& textureName, const unsigned char* pixels,
                            int width, int height, common::ECOLOR_FORMAT colorFormat, bool updateable) = 0;
    virtual bool setTexture(IGeometry* geometry, const stlcompat::String& textureName,
                            const graphics::Image& image) = 0;
    virtual bool setTexture(IGeometry* geometry, const Path& textureFile) = 0;
    // The camera read back may differ from the one set: the null renderer replaces its resolution
    // with the render size.
    virtual void setRenderingCamera(const MobileCamera& camera) = 0;
    virtual MobileCamera getRenderingCamera() = 0;
    virtual void setStereoLeftCamera(const MobileCamera& camera) = 0;
    virtual void setStereoRightCamera(const MobileCamera& camera) = 0;
    virtual MobileCamera getStereoLeftCamera() = 0;
    virtual MobileCamera getStereoRightCamera() = 0;
    virtual void getProjectionMatrix(float* matrix) = 0;
    virtual void setClippingPlaneLimits(float nearLimit, float farLimit) = 0;
    virtual void getClippingPlaneLimits(float& nearLimit, float& farLimit) = 0;
    // A new image owned by the caller, or null.
    virtual ImageStruct* getScreenshot(int frameBuffer, int renderBuffer) = 0;
    // 0 on success.
    virtual int saveScreenshot(const Path& path, int frameBuffer, int renderBuffer) = 0;
    // There is no failure flag: the null renderer answers (0, 0, 0), which is also a possible
    // position.
    virtual Vector3d get3DPositionFromViewportCoordinates(int coordinateSystemID, int x, int y,
                                                          const Vector3d& planePoint,
                                                          const Vector3d& planeNormal) = 0;
    virtual Vector3d get3DWorldPositionFromScreenCoordinates(int x, int y, const Vector3d& a, const Vector3d& b,
                                                             const Vector3d& c) = 0;
    virtual Vector2d getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point,
                                                          bool centred) = 0;
    // At most maxNumberOfHits hits (0: no limit), nearest first.
    virtual stlcompat::Vector<GeometryHit> getAllGeometriesFromViewportCoordinates(
        int x, int y, bool testTriangles, unsigned int maxNumberOfHits,
        const stlcompat::Vector<IGeometry*>* geometries) = 0;
    // False also when the renderer holds no geometries, as the null renderer does.
    virtual bool releaseGeometry(IGeometry* geometry) = 0;
    virtual void setAnnotatedGeometriesGroup(IAnnotatedGeometriesGroup* group) = 0;
    // Takes red, green, blue, alpha, whereas the packed form has alpha on top: 255, 128, 0, 255 is
    // 0xFFFF8000 in ARGB.
    virtual void setClearColor(int red, int green, int blue, int alpha) = 0;
    // Packed ARGB.
    virtual uint32_t getClearColor() = 0;
    virtual void restoreClearColor() = 0;
    virtual void setSeeThroughColor(int red, int green, int blue, int alpha) = 0;
    virtual uint32_t getSeeThroughColor() = 0;
    // The null renderer leaves beginFrame, drawFrame and endFrame empty, so the same frame loop
    // runs with either renderer.
    virtual void beginFrame() = 0;
    virtual void drawFrame(ITrelvoSDKCallback* callback) = 0;
    virtual void endFrame() = 0;
    // Copies of the frame's debug lines and points, or none for null. Guards
    // itself: called from the processing thread.
    virtual void setVisualizationLines(const VisualizationLines* lines) = 0;
    // Null keeps the last image.
    virtual void updateCameraImage(Frame* frame, bool showCameraImage, bool* imageChanged) = 0;
    virtual void setTrackingValues(const std::map<int32_t, TrackingValues>& values, bool configurationLoaded) = 0;
    // The create functions give null when the object can't be made, and the null renderer does so
    // for each of them; check before use.
    virtual IGeometry* createGeometry(const Path& modelPath, const Path& archivePath) = 0;
    virtual IGeometry* createBillboard(const stlcompat::String& name, const unsigned char* pixels, int width,
                                       int height, common::ECOLOR_FORMAT colorFormat, bool flag) = 0;
    virtual IGeometry* createBillboard(const stlcompat::String& name, const graphics::Image& image) = 0;
    virtual IGeometry* createBillboard(const Path& imagePath) = 0;
    virtual ILight* createLight() = 0;
    virtual IGeometry* createPlaneGeometry(float width, float height, bool flag) = 0;
    virtual IRadar* createRadar(float size) = 0;
    virtual Vector3d getAmbientLight() = 0;
    // Returned by value: the vector does not follow later loading or unloading, while its pointers
    // still name the renderer's own geometries.
    virtual stlcompat::Vector<IGeometry*> getLoadedGeometries() = 0;
    virtual IRadar* getRadar() = 0;
    virtual void removeLight(ILight* light) = 0;
    virtual void setAmbientLight(const Vector3d& color) = 0;
    virtual bool unloadGeometry(IGeometry* geometry) = 0;
    // A new image owned by the caller, or null.
    virtual graphics::Image* loadImage(const Path& file) = 0;
    virtual bool addArchive(const Path& archive) = 0;
    // Also sets what getRenderSize reports; the null renderer ignores x and y.
    virtual void setViewport(int x, int y, int width, int height) = 0;
    virtual Vector2di getRenderSize() = 0;
    virtual Path getEnvironmentMapPath() = 0;
    virtual bool loadEnvironmentMap(const Path& path, int kind) = 0;
    virtual void setAdvancedRenderingFeatures(bool enable) = 0;
    virtual bool isAdvancedRenderingEnabled() = 0;
    virtual void setDepthOfFieldParameters(float a, float b, float c) = 0;
    virtual Vector3d getDepthOfFieldParameters() = 0;
    virtual void setMotionBlurIntensity(float intensity) = 0;
    virtual float getMotionBlurIntensity() = 0;
    virtual void setConstantBlur(bool enable) = 0;
    virtual bool isConstantBlurEnabled() = 0;
    virtual void setConstantBlurIntensity(float intensity) = 0;
    virtual float getConstantBlurIntensity() = 0;
    virtual void setStereoRendering(bool enable) = 0;
    virtual void setStereoRenderingMask(int mask) = 0;
    virtual int getStereoRenderingMask() = 0;
    // The null renderer multiplies visualization coordinates by this factor: with 2, a point at
    // (100, 50) is painted at (200, 100).
    virtual void setCameraDownsample(int factor) = 0;
    virtual void setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation,
                                       unsigned int cameraTypes) = 0;
    virtual void getHandEyeCalibration(Vector3d* translation, Rotation* rotation, int cameraType) = 0;

protected:
    // Neither pointer is owned, so both objects have to outlive their use by the renderer.
    // sdkPrivate can't be relied on in code shared with the null renderer.
    ITrelvoSDK* sdk;
    ITrelvoSDKPrivate* sdkPrivate;
};

// A new renderer owned by the caller: render system 0 the null renderer,
// 1 to 3 the engine renderer; any other value logs an error and gives the
// null renderer.
IRenderer* createRenderer(int width, int height, ESCREEN_ROTATION rotation, unsigned int renderSystem,
                          ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate, void* window);

}  // namespace trelvo

#endif
