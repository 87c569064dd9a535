#ifndef TRELVO_IDORVINTERPRETER_H
#define TRELVO_IDORVINTERPRETER_H

/// The host of a DORV scene: it owns the content client, shows the scene's
/// page and joins its script to the SDK. The desktop host is a Qt WebKit view
/// (CreateDORVInterpreterQT); on Android the Java application's web view does
/// the same through the binding.

#include <trelvo/Config.h>
#include <trelvo/GestureHandler.h>
#include <trelvo/IDORVObject.h>
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/Path.h>
#include <trelvo/PathOrString.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

class QGraphicsScene;
class QGraphicsWebView;

namespace trelvo {

/// The application's side of an interpreter. A true result means the
/// application handled the request and the host does nothing more.
class TRELVO_API IDORVInterpreterCallback {
public:
    /// Deletes the callback.
    virtual ~IDORVInterpreterCallback() {}
    /// The scene wants a video shown (a local file or a web address).
    virtual bool playVideo(const PathOrURL& /*video*/) { return false; }
    /// The scene wants a web page opened, in an outside application when asked.
    virtual bool openWebsite(const stlcompat::String& /*url*/, bool /*openInExternalApp*/ = false) { return false; }
    /// The SDK has started up.
    virtual void onSDKReady() {}
    /// The scene's options (those the content client does not apply itself).
    virtual void onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& /*options*/) {}
    /// Everything of the scene has loaded.
    virtual void onSceneReady() {}
    /// image: JPEG data, not owned.
    virtual bool shareScreenshot(ByteBuffer* /*image*/, bool /*saveToGalleryWithoutDialog*/) { return false; }
    /// The scene wants the detail view of an object (not owned).
    virtual void openPOIDetail(IDORVObject* /*object*/) {}
};

/// A DORV scene host; see the top of this file.
class TRELVO_API IDORVInterpreter {
public:
    /// Deletes the host and its content client.
    virtual ~IDORVInterpreter() {}
    /// Once per rendered frame.
    virtual void update() = 0;
    /// Creates the content client over the SDK (not owned).
    virtual void initialize(ITrelvoSDK* sdk, GestureHandler* gestureHandler = nullptr) = 0;
    /// Loads a scene document (index.xml); its folder becomes the scene folder.
    virtual bool loadDORVFile(const Path& file) = 0;
    /// Loads a channel of the content service (the desktop host does nothing).
    virtual void loadChannel(int channelID) = 0;
    /// The scene page finished loading.
    virtual void loadFinished() = 0;
    /// Places the radar: an anchor, a translation and a scale.
    virtual void setRadarProperties(int anchor, const Vector3d& translation, const Vector3d& scale) = 0;
    /// The application closed its detail view of an object.
    virtual void onDetailViewClosed() = 0;
    /// Not owned; null removes it.
    virtual void registerCallback(IDORVInterpreterCallback* /*callback*/) {}
};

/// An interpreter that also loads packed scenes.
class TRELVO_API IDORVInterpreterWithSignedZipSupport {
public:
    /// Deletes the host.
    virtual ~IDORVInterpreterWithSignedZipSupport() {}
    /// Unpacks and loads the scene archive; folder (when given) receives the
    /// folder it was unpacked into, or an empty Path on failure.
    virtual bool loadDORVZip(const PathOrURL& archive, Path* folder = nullptr) = 0;
};

/// A desktop interpreter showing scenes in the web view (placed in scene);
/// owned by the caller, deleted through the interface. Needs a running
/// QApplication (null, with an error line, without one or when it cannot be made).
TRELVO_API IDORVInterpreter* CreateDORVInterpreterQT(QGraphicsScene* scene, QGraphicsWebView* view);

}  // namespace trelvo

#endif
