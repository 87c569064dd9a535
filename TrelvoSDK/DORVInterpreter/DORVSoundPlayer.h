#ifndef TRELVO_SDK_DORVINTERPRETER_DORVSOUNDPLAYER_H
#define TRELVO_SDK_DORVINTERPRETER_DORVSOUNDPLAYER_H

// One sound of a scene. The desktop player is Qt Multimedia's; where it has
// no media service (no GStreamer), sounds complete at once without output.

#include <trelvo/Path.h>

#include <functional>

namespace trelvo {

class IDORVSoundPlayer {
public:
    enum State { STOPPED = 0, PLAYING = 1, PAUSED = 2 };

    virtual ~IDORVSoundPlayer() {}
    // 0, or the player's error number.
    virtual int open(const Path& file) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Milliseconds.
    virtual long long position() const = 0;
    virtual long long duration() const = 0;
    // Called on the GUI thread with every new state.
    virtual void setStateListener(std::function<void(State)> listener) = 0;
};

typedef IDORVSoundPlayer* (*DORVSoundPlayerFactory)();
// Null restores the Qt Multimedia player.
void setDORVSoundPlayerFactory(DORVSoundPlayerFactory factory);
// A new player (null when none can be made).
IDORVSoundPlayer* createDORVSoundPlayer();

}  // namespace trelvo

#endif
