#ifndef TRELVO_ITRELVOWORLDPOIMANAGERDELEGATE_H
#define TRELVO_ITRELVOWORLDPOIMANAGERDELEGATE_H

// The application side of the content client: the host that shows a scene
// (web view, media, alerts) and runs script texts in its page.

#include <trelvo/Config.h>
#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/IDORVObject.h>
#include <trelvo/IGeometry.h>
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/Path.h>
#include <trelvo/PathOrString.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include <string>

namespace trelvo {

namespace world {

/// Alert sounds of playAlert.
enum TrelvoWorldAlertType {
    TrelvoWorldAlertTypeDefault = 0,
    TrelvoWorldAlertTypeVibrate = 2,
    TrelvoWorldAlertTypePick = 3
};

/// Implemented by the application (or the DORV interpreter); called on the rendering thread.
class TRELVO_API ITrelvoWorldPOIManagerDelegate {
public:
    virtual ~ITrelvoWorldPOIManagerDelegate() {}

    /// Plays a video: the link as given and the video to show.
    virtual void playVideo(const std::string& url, const PathOrURL& video) = 0;
    /// soundKey names the sound for a later stopSound.
    virtual void playSound(const std::string& soundKey, const PathOrURL& sound, const Path& localFile) = 0;
    /// Stops (or with pauseOnly pauses) the sound of soundKey.
    virtual void stopSound(const std::string& soundKey, const PathOrURL& sound, const Path& localFile,
                           bool pauseOnly) = 0;
    /// Speaks the text.
    virtual void textToSpeech(const std::string& text) = 0;
    /// target: the resolved address or the local file (UTF-8) to show.
    virtual void openWebsite(const std::string& url, const std::string& target, bool external = false) = 0;
    /// Shows the detail view of an object (not owned).
    virtual void openPOIDetail(IDORVObject* object) = 0;
    /// The annotation geometry of an object, or null.
    virtual IGeometry* loadPOIAnnotationForAnnotatedGeometriesGroup(IDORVObject* object, const Path& thumbnail,
                                                                    ITrelvoSDK* sdk) = 0;
    /// A new billboard geometry, or null.
    virtual IGeometry* loadPOIGeometryForAnnotatedGeometriesGroup(ITrelvoSDK* sdk) = 0;
    /// The focus state of an object's geometry in the annotation group changed.
    virtual void onPOIGeometryInAnnotatedGeometriesGroupChangedState(IGeometry* geometry, IDORVObject* object,
                                                                     EGEOMETRY_FOCUS_STATE oldState,
                                                                     EGEOMETRY_FOCUS_STATE newState) = 0;
    /// Plays an alert sound.
    virtual void playAlert(TrelvoWorldAlertType type = TrelvoWorldAlertTypeDefault) = 0;
    /// Shows or hides the map and list view.
    virtual void setMapListVisibility(bool visible) = 0;
    /// The radar was shown or hidden.
    virtual void onRadarVisibilityChanged(bool /*visible*/) {}
    /// A camera image no engine consumed; the SDK owns it.
    virtual void onNewCameraFrame(ImageStruct* image) = 0;
    /// The device's location changed.
    virtual void onDidUpdatePosition(LLACoordinate location) = 0;
    /// Runs one script text in the scene page.
    virtual void executeJavaScript(const std::string& script) = 0;
    /// Switches the camera light.
    virtual void setTorchEnabled(bool enabled) = 0;
    /// The visual-search state changed.
    virtual void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE /*state*/) {}
    /// image: JPEG data, or null when no picture could be taken; not owned.
    virtual void shareScreenshot(ByteBuffer* /*image*/, bool /*saveToGalleryOnly*/) {}
    /// The radar was touched.
    virtual void onRadarPicked() {}
    /// The SDK has started up.
    virtual void onSDKReady() {}
    /// A geometry became visible or invisible.
    virtual void onRenderEvent(RenderEvent /*event*/) {}
    /// Tracking states changed.
    virtual void onTrackingEvent(const stlcompat::Vector<TrackingValues>& /*values*/) {}
    /// start and end in seconds since 1970.
    virtual void createCalendarEvent(long start, long end, const std::string& title, const std::string& location,
                                     const std::string& description) = 0;
};

}  // namespace world
}  // namespace trelvo

#endif
