#include "Unity/UnityCallbacks.h"

#include "Common/System/Logging.h"
#include "Unity/UnityEventQueue.h"
#include "Unity/UnityCommunication.pb.h"

#include <trelvo/Rotation.h>

#include <cstdint>
#include <exception>
#include <string>

namespace trelvo {
namespace unity {

namespace pb = trelvo::unitycommunication;

TrelvoSDKCallback::TrelvoSDKCallback() {}

TrelvoSDKCallback::~TrelvoSDKCallback() {}

void TrelvoSDKCallback::onSDKReady() { addUnityCallbackEvent(EUCE_SDK_READY, std::string()); }

void TrelvoSDKCallback::onMovieEnd(IGeometry* geometry, const Path&)
{
    addUnityCallbackEvent(EUCE_MOVIE_END, std::to_string(reinterpret_cast<uintptr_t>(geometry)));
}

void TrelvoSDKCallback::onCameraImageSaved(const Path& filePath)
{
    addUnityCallbackEvent(EUCE_CAMERA_IMAGE_SAVED, filePath.asUTF8());
}

void TrelvoSDKCallback::onInstantTrackingEvent(bool, const Path& file)
{
    addUnityCallbackEvent(EUCE_INSTANT_TRACKING_EVENT, file.asUTF8());
}

void TrelvoSDKCallback::onTrackingEvent(const stlcompat::Vector<TrackingValues>& trackingValues)
{
    if (trackingValues.size() == 0)
        return;
    try {
        pb::OnTrackingEventProtocol message;
        for (unsigned long i = 0; i < trackingValues.size(); ++i) {
            const TrackingValues& v = trackingValues[i];
            pb::TrackingValues* out = message.add_trackingvalues();
            out->set_state(static_cast<int>(v.state));
            out->mutable_translation()->set_x(v.translation.x);
            out->mutable_translation()->set_y(v.translation.y);
            out->mutable_translation()->set_z(v.translation.z);
            Vector4d q = v.rotation.getQuaternion();
            out->mutable_rotation()->set_x(q.x);
            out->mutable_rotation()->set_y(q.y);
            out->mutable_rotation()->set_z(q.z);
            out->mutable_rotation()->set_w(q.w);
            pb::LLACoordinate* lla = out->mutable_llacoordinate();
            lla->set_latitude(v.llaCoordinate.latitude);
            lla->set_longitude(v.llaCoordinate.longitude);
            lla->set_altitude(v.llaCoordinate.altitude);
            lla->set_accuracy(v.llaCoordinate.accuracy);
            lla->set_timestamp(v.llaCoordinate.timestamp);
            out->set_quality(v.quality);
            out->set_timeelapsed(v.timeElapsed);
            out->set_trackingtimems(v.trackingTimeMs);
            out->set_timestampinseconds(v.timestampInSeconds);
            out->set_coordinatesystemid(v.coordinateSystemID);
            out->set_cosname(std::string(v.cosName.c_str(), v.cosName.size()));
            out->set_additionalvalues(std::string(v.additionalValues.c_str(), v.additionalValues.size()));
            out->set_sensor(std::string(v.sensor.c_str(), v.sensor.size()));
        }
        std::string bytes;
        if (!message.SerializeToString(&bytes)) {
            trelvo::logError("onTrackingEvent: Failed to serialize communication");
            return;
        }
        addUnityCallbackEvent(EUCE_TRACKING_EVENT, bytes);
    } catch (const std::exception& e) {
        trelvo::logError("onTrackingEvent: Failed to serialize communication: %s", e.what());
    }
}

VisualSearchCallback::~VisualSearchCallback() {}

void VisualSearchCallback::onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response,
                                                int errorCode)
{
    try {
        pb::OnVisualSearchResultProtocol message;
        message.set_errorcode(errorCode);
        for (unsigned long i = 0; i < response.size(); ++i) {
            const VisualSearchResponse& r = response[i];
            pb::VisualSearchResponse* out = message.add_responses();
            out->set_trackingconfigurationname(
                std::string(r.trackingConfigurationName.c_str(), r.trackingConfigurationName.size()));
            out->set_trackingconfiguration(std::string(r.trackingConfiguration.c_str(), r.trackingConfiguration.size()));
            out->set_visualsearchscore(r.visualSearchScore);
            out->set_metadata(std::string(r.metadata.c_str(), r.metadata.size()));
        }
        std::string bytes;
        if (!message.SerializeToString(&bytes)) {
            trelvo::logError("onVisualSearchResult: Failed to serialize communication");
            return;
        }
        addUnityCallbackEvent(EUCE_VISUAL_SEARCH_RESULT, bytes);
    } catch (const std::exception& e) {
        trelvo::logError("onVisualSearchResult: Failed to serialize communication: %s", e.what());
    }
}

void VisualSearchCallback::onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state)
{
    const char* name = "Unknown";
    switch (static_cast<int>(state)) {
    case 0: name = "EVSS_IDLE"; break;
    case 1: name = "EVSS_DEVICE_MOVING"; break;
    case 2: name = "EVSS_SERVER_COMMUNICATION"; break;
    default: break;
    }
    addUnityCallbackEvent(EUCE_VISUAL_SEARCH_STATUS_CHANGED, name);
}

}  // namespace unity
}  // namespace trelvo
