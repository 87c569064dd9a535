/*
 * Declares a complete IRenderer whose own state is plain settings, three cameras and the lists of
 * lines and points to paint. Callers reach it through the IRenderer interface, apart from two
 * inline getters. No field declared here holds a geometry, a light or a radar, so the calls that
 * deal in those have no storage of their own in this class.
 */
#ifndef TRELVO_RENDERING_NULLRENDERER_H
#define TRELVO_RENDERING_NULLRENDERER_H

// The renderer that draws nothing with OpenGL. It keeps every setting the
// facade carries from renderer to renderer and prepares the frame's camera
// image for an application that draws by itself: see-through fill and the
// tracking visualisation painted into the rendering image.

#include "Rendering/IRenderer.h"

#include "Common/Mutex.h"
#include "Common/VisualizationLines.h"

namespace trelvo {

class NullRenderer : public IRenderer {
public:
    // Takes the same arguments as the constructor, which is public too, so an object can also be
    // built directly.
    static NullRenderer* create(int screenRotation, ITrelvoSDK* sdk);

    NullRenderer(int screenRotation, ITrelvoSDK* sdk);
    // Being an override, it shows that the base destructor is virtual, so deleting through an
    // IRenderer pointer runs this one.
    ~NullRenderer() override;

    int getRendererType() override;
    bool loadShaderMaterials(const std::vector<ShaderMaterial>& materials) override;
    void reloadOpenGLResources() override;
    void setScreenRotation(int rotation) override;
    // The pointer carries no length, so the buffer has to match the size and format: 64 by 32
    // pixels in RGBA8 take 8192 bytes. Declaring one setTexture here hides the base's other
    // overloads for calls through this type, so keep the whole set together.
    bool setTexture(IGeometry* geometry, const stlcompat::String& textureName, const unsigned char* pixels,
                    int width, int height, common::ECOLOR_FORMAT colorFormat, bool updateable) override;
    bool setTexture(IGeometry* geometry, const stlcompat::String& textureName, const graphics::Image& image) override;
    bool setTexture(IGeometry* geometry, const Path& textureFile) override;
    void setRenderingCamera(const MobileCamera& camera) override;
    // Returned by value: to change the camera, edit the copy and pass it back to
    // setRenderingCamera(). The two stereo getters work alike.
    MobileCamera getRenderingCamera() override;
    void setStereoLeftCamera(const MobileCamera& camera) override;
    void setStereoRightCamera(const MobileCamera& camera) override;
    MobileCamera getStereoLeftCamera() override;
    MobileCamera getStereoRightCamera() override;
    void getProjectionMatrix(float* matrix) override;
    void setClippingPlaneLimits(float nearLimit, float farLimit) override;
    // Both limits come back through the references; nothing is returned.
    void getClippingPlaneLimits(float& nearLimit, float& farLimit) override;
    ImageStruct* getScreenshot(int frameBuffer, int renderBuffer) override;
    int saveScreenshot(const Path& path, int frameBuffer, int renderBuffer) override;
    Vector3d get3DPositionFromViewportCoordinates(int coordinateSystemID, int x, int y, const Vector3d& planePoint,
                                                  const Vector3d& planeNormal) override;
    Vector3d get3DWorldPositionFromScreenCoordinates(int x, int y, const Vector3d& a, const Vector3d& b,
                                                     const Vector3d& c) override;
    Vector2d getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point,
                                                  bool centred) override;
    stlcompat::Vector<GeometryHit> getAllGeometriesFromViewportCoordinates(
        int x, int y, bool testTriangles, bool flag, const stlcompat::Vector<IGeometry*>* geometries) override;
    bool releaseGeometry(IGeometry* geometry) override;
    void setAnnotatedGeometriesGroup(IAnnotatedGeometriesGroup* group) override;
    void setClearColor(int red, int green, int blue, int alpha) override;
    // All four channels share 32 bits, eight for each if split evenly, while the setter takes four
    // full ints.
    uint32_t getClearColor() override;
    void restoreClearColor() override;
    void setSeeThroughColor(int red, int green, int blue, int alpha) override;
    uint32_t getSeeThroughColor() override;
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
    Path getEnvironmentMapPath() override;
    bool loadEnvironmentMap(const Path& path, int kind) override;
    void setAdvancedRenderingFeatures(bool enable) override;
    bool isAdvancedRenderingEnabled() override;
    void setDepthOfFieldParameters(float a, float b, float c) override;
    // Returns the three parameters as one vector, though the setter takes them as separate floats.
    Vector3d getDepthOfFieldParameters() override;
    void setMotionBlurIntensity(float intensity) override;
    float getMotionBlurIntensity() override;
    void setConstantBlur(bool enable) override;
    bool isConstantBlurEnabled() override;
    void setConstantBlurIntensity(float intensity) override;
    float getConstantBlurIntensity() override;
    void setStereoRendering(bool enable) override;
    void setStereoRenderingMask(int mask) override;
    int getStereoRenderingMask() override;
    void setCameraDownsample(int factor) override;
    void setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation,
                               unsigned int cameraTypes) override;
    void getHandEyeCalibration(Vector3d* translation, Rotation* rotation, int cameraType) override;

    // These two getters are not marked as overrides and read the fields directly, without a lock.
    bool isStereoRenderingEnabled() const { return stereoRendering; }
    int getCameraDownsample() const { return cameraDownsample; }

private:
    // (height, width) of the render size for rotations 1 and 3, else (width, height).
    void applyResolution(MobileCamera& camera) const;
    // Takes the image by non-const reference, so the marks go into the caller's picture rather
    // than a copy.
    void paintVisualization(graphics::Image& image);

    // The numbers and flags from here on have no default values, so the constructor must set each
    // one; a new field needs the same care or it starts with an undefined value.
    float nearLimit;
    float farLimit;
    // Size before rotation; applyResolution() swaps the two where needed, so these should not be
    // swapped in advance.
    int renderWidth;
    int renderHeight;
    // With a render size of 1280 by 720, rotation 1 or 3 gives a camera resolution of (720, 1280),
    // and other values give (1280, 720).
    int screenRotation;
    // Three separate objects, so a change to the mono camera does not by itself reach the stereo
    // pair.
    MobileCamera monoCamera;
    MobileCamera leftCamera;
    MobileCamera rightCamera;
    Path environmentMapPath;
    // A vector must not be changed while another thread reads it, so code sharing the two lists
    // below between threads needs this lock around the whole read or update.
    common::Mutex visualizationMutex;
    // Lines and points are held by value, so the lists own their elements and need no outside
    // object to stay alive for them.
    std::vector<VisualizationLines::Line> visualizationLines;
    std::vector<VisualizationLines::Point> visualizationPoints;
    uint32_t seeThroughColor;
    uint32_t fillColor;
    bool stereoRendering;
    int stereoMask;
    int cameraDownsample;
    bool advancedRendering;
    Vector3d depthOfField;
    float motionBlurIntensity;
    bool constantBlur;
    float constantBlurIntensity;
    // Held apart from fillColor, so an earlier value can stay here after fillColor has changed;
    // lastScreenRotation stands beside screenRotation in the same way.
    uint32_t lastFillColor;
    bool lastShow;
    int lastScreenRotation;
};

}  // namespace trelvo

#endif
