#ifndef TRELVO_SDK_ITRELVOSDKPRIVATE_H
#define TRELVO_SDK_ITRELVOSDKPRIVATE_H

// The facade's internal interface: what the renderer, the scripting layer and
// the platform layers reach of the SDK besides its public operations.

#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include "Common/Types/VisualizationLines.h"

#include <cstdint>
#include <map>
#include <string>

namespace trelvo {

class IGeometry;
class IRenderer;
class ITrelvoSDKCallback;

namespace tracking {
class TrackingManager;
}

class ITrelvoSDKPrivate {
public:
    virtual ~ITrelvoSDKPrivate() {}

    // Calls render until a tracked frame delivered results (true) or the
    // time-out in milliseconds passed (false).
    virtual bool waitForTrackingResults(unsigned int timeoutMs) = 0;
    // The tracking manager's numeric sensor type, 0 without a sensor.
    virtual int getTrackingSensorType() = 0;
    // Applies the default 320 x 240 camera to every camera type.
    virtual bool resetCameraParameters() = 0;
    virtual tracking::TrackingManager* getTrackingManager() = 0;
    // The device readings of the last camera frame drawn.
    virtual SensorValues getLastSensorValues() = 0;
    // A tracking configuration was loaded successfully.
    virtual bool isTrackingConfigurationLoaded() = 0;
    // A copy of the values of the last tracked frame.
    virtual std::map<int32_t, TrackingValues> getCurrentTrackingValues() = 0;
    // The frame loop has moved past its first step (ready pending or signalled).
    virtual bool isReady() = 0;
    // A visual search of the next camera image within a channel (-1 for none).
    virtual void requestVisualSearchWithChannel(const std::string& databaseID, bool returnFullTrackingConfig,
                                                const std::string& serverURL, int channelID)
    {
        (void)databaseID;
        (void)returnFullTrackingConfig;
        (void)serverURL;
        (void)channelID;
    }

    // Geometry creation workers. Kind 0 a model, 1 a billboard, 2 a plane.
    virtual IGeometry* loadGeometry(const Path& file, int kind, bool isMovie, bool transparentMovie) = 0;
    virtual IGeometry* createGeometryFromImageStruct(const stlcompat::String& name, const ImageStruct& image,
                                                     int kind) = 0;
    virtual bool loadShaderMaterialsInternal(const stlcompat::String& text, bool isFile) = 0;
    // Hands the archive to the renderer and mounts it in the shared engine
    // file system (left mounted); whether that gave a file list.
    virtual bool registerArchive(const Path& archive) = 0;
    // The renderer lock (recursive), for several renderer calls in a row.
    virtual void lockRenderer() = 0;
    virtual void unlockRenderer() = 0;
    virtual IRenderer* getRenderer() = 0;
    // A new image of the default frame buffer owned by the caller, or null.
    virtual ImageStruct* getScreenshotImage() = 0;
    // The point (SDK frame) in clip space of the coordinate system's content.
    virtual Vector4d projectToClipSpace(int coordinateSystemID, const Vector3d& point) = 0;
    // Named debug-drawing lists of the renderer; nothing with the null renderer.
    virtual void addVisualizationLines(const char* name, const std::vector<VisualizationLines::Line>& lines) = 0;
    virtual void addVisualizationLine(const char* name, const VisualizationLines::Line& line) = 0;
    virtual void addVisualizationPoints(const char* name, const std::vector<VisualizationLines::Point>& points) = 0;
    virtual void addVisualizationPoint(const char* name, const VisualizationLines::Point& point) = 0;
    virtual void removeVisualizationLines(const char* name) = 0;
    virtual void removeVisualizationPoints(const char* name) = 0;
    virtual void setVisualizationLinesStyle(const char* name, int coordinateSystemID, float lineWidth, bool depthTest,
                                            bool depthWrite) = 0;
    virtual void setVisualizationPointsStyle(const char* name, int coordinateSystemID, bool depthTest,
                                             bool depthWrite) = 0;
};

}  // namespace trelvo

#endif
