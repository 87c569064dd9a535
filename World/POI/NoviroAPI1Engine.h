#ifndef TRELVO_WORLD_POI_NOVIROAPI1ENGINE_H
#define TRELVO_WORLD_POI_NOVIROAPI1ENGINE_H

// Gives channels of the older content API their behaviour: each object's
// customizations (event-action rules) and behaviours (animations on click,
// hit or idle) run on the events the POI manager forwards.

#include "World/DORV/IDORVEngine.h"

#include <map>
#include <string>
#include <vector>

namespace trelvo {

namespace common {
class ITimer;
}

namespace world {

class ITrelvoWorldPOIManagerDelegate;
class NoviroDataSource;
class TrelvoWorldPOI;
class TrelvoWorldPOIManager;

class NoviroAPI1Engine : public IDORVEngine {
public:
    NoviroAPI1Engine(TrelvoWorldPOIManager* manager, NoviroDataSource* dataSource,
                     ITrelvoWorldPOIManagerDelegate* delegate);
    ~NoviroAPI1Engine() override;
    NoviroAPI1Engine(const NoviroAPI1Engine&) = delete;
    NoviroAPI1Engine& operator=(const NoviroAPI1Engine&) = delete;

    void onTouchStarted(TrelvoWorldPOI* object) override;
    void onTouchEnded(TrelvoWorldPOI*) override {}
    void onRenderEvent(RenderEvent) override {}
    void onTrackingEvent(std::vector<TrackingValues> values) override;
    void onSceneReady() override;
    bool handleCalls(const std::string&) override { return false; }
    void onAnimationEnd(TrelvoWorldPOI* object, const std::string& animationName) override;
    void onMovieEnd(TrelvoWorldPOI*, const Path&) override {}
    void onObjectReady(TrelvoWorldPOI*, bool) override {}
    void onObjectLoad(TrelvoWorldPOI*) override {}
    void onWillRemoveObject(TrelvoWorldPOI* object) override;
    void reset() override { m_lossTimes.clear(); }
    void onMediaEvent(const std::string& media, EDORV_MEDIA_EVENT kind) override;
    bool onScreenshot(const ImageStruct*) override { return false; }
    void onLocationUpdate(LLACoordinate) override {}
    void setReady(bool ready) override;

    // True when the event switched the channel.
    bool handleEvent(TrelvoWorldPOI* object, const std::string& event, bool alert, const std::string& filter);
    void startBehaviours(TrelvoWorldPOI* object, int kind);
    bool startIdle(TrelvoWorldPOI* object);

    // Milliseconds on the engine's clock (tests may set a clock of their own).
    double now() const;
    void setClock(double (*clock)(void*), void* context)
    {
        m_clock = clock;
        m_clockContext = context;
    }
    const std::map<int, double>& lossTimes() const { return m_lossTimes; }

private:
    template <typename F>
    void forEveryObject(F f);

    TrelvoWorldPOIManager* m_manager;
    NoviroDataSource* m_dataSource;
    ITrelvoWorldPOIManagerDelegate* m_delegate;
    std::map<int, double> m_lossTimes;
    common::ITimer* m_timer;
    double (*m_clock)(void*) = nullptr;
    void* m_clockContext = nullptr;
};

}  // namespace world
}  // namespace trelvo

#endif
