#ifndef TRELVO_UNITY_UNITYCALLBACKS_H
#define TRELVO_UNITY_UNITYCALLBACKS_H

// The SDK and visual-search callbacks of the Unity plug-in: they turn what
// the SDK reports into queued events and upload camera frames into Unity's
// texture.

#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/IVisualSearchCallback.h>

#include <atomic>

namespace trelvo {
namespace unity {

class TrelvoSDKCallback : public ITrelvoSDKCallback {
public:
    TrelvoSDKCallback();
    ~TrelvoSDKCallback() override;

    void onSDKReady() override;
    void onMovieEnd(IGeometry* geometry, const Path& moviePath) override;
    void onNewCameraFrame(ImageStruct* cameraFrame) override;
    void onCameraImageSaved(const Path& filePath) override;
    void onTrackingEvent(const stlcompat::Vector<TrackingValues>& trackingValues) override;
    void onInstantTrackingEvent(bool success, const Path& file) override;

    // The Unity texture of the camera image (the render event's id).
    std::atomic<int> textureTarget{0};
    std::atomic<int> lastUploadedTexture{-1};
};

class VisualSearchCallback : public IVisualSearchCallback {
public:
    ~VisualSearchCallback() override;
    void onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response, int errorCode) override;
    void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state) override;
};

}  // namespace unity
}  // namespace trelvo

#endif
