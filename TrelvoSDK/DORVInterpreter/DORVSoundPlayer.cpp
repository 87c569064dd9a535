/*
 * Supplies the players behind a scene's sounds and decides which kind a caller gets. A factory
 * installed from outside wins; otherwise one probe of Qt Multimedia chooses between a wrapper
 * around QMediaPlayer and a silent player. Both report state changes through a single listener, so
 * code waiting for STOPPED works the same with either.
 */
#include "TrelvoSDK/DORVInterpreter/DORVSoundPlayer.h"

#include "Common/System/Logging.h"

#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <new>

namespace trelvo {

namespace {

std::atomic<DORVSoundPlayerFactory> g_factory{nullptr};

class QtSoundPlayer : public IDORVSoundPlayer {
public:
    QtSoundPlayer() : m_player(new QMediaPlayer())
    {
        // The cast relies on both enums using the same numbers: 0 stopped, 1 playing, 2 paused.
        QObject::connect(m_player, &QMediaPlayer::stateChanged, [this](QMediaPlayer::State state) {
            if (m_listener)
                m_listener(static_cast<State>(state));
        });
    }
    ~QtSoundPlayer() override
    {
        // Cleared first, so a state change during the deletion cannot reach the listener.
        m_listener = nullptr;
        delete m_player;
    }
    int open(const Path& file) override
    {
        // setMedia returns before the file is loaded, so a result of 0 does not prove that it can
        // be played.
        m_player->setMedia(QMediaContent(QUrl::fromLocalFile(QString::fromUtf8(file.asStringForLogging()))));
        return static_cast<int>(m_player->error());
    }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    long long position() const override { return m_player->position(); }
    long long duration() const override { return m_player->duration(); }
    void setStateListener(std::function<void(State)> listener) override { m_listener = std::move(listener); }

private:
    QMediaPlayer* m_player;
    std::function<void(State)> m_listener;
};

// Without a media service: playing ends at once (reported from the event
// loop, as a real player would), pausing and stopping report as usual.
class SilentSoundPlayer : public IDORVSoundPlayer {
public:
    SilentSoundPlayer() : m_context(new QObject()), m_state(STOPPED) {}
    ~SilentSoundPlayer() override
    {
        m_listener = nullptr;
        delete m_context;
    }
    int open(const Path&) override { return 0; }
    void play() override
    {
        set(PLAYING);
        // The listener sees PLAYING inside play() and STOPPED only from the event loop. With
        // m_context as receiver, deleting the player cancels a pending shot. The state check keeps
        // a sound paused in the meantime from being reported as stopped.
        QTimer::singleShot(0, m_context, [this] {
            if (m_state == PLAYING)
                set(STOPPED);
        });
    }
    void pause() override
    {
        if (m_state == PLAYING)
            set(PAUSED);
    }
    void stop() override
    {
        if (m_state != STOPPED)
            set(STOPPED);
    }
    long long position() const override { return 0; }
    long long duration() const override { return 0; }
    void setStateListener(std::function<void(State)> listener) override { m_listener = std::move(listener); }

private:
    void set(State state)
    {
        // Stored before the call, so a listener that calls back into the player meets the new
        // state.
        m_state = state;
        if (m_listener)
            m_listener(state);
    }

    QObject* m_context;
    State m_state;
    std::function<void(State)> m_listener;
};

bool mediaServiceAvailable()
{
    QMediaPlayer probe;
    return probe.isAvailable();
}

}  // namespace

void setDORVSoundPlayerFactory(DORVSoundPlayerFactory factory) { g_factory.store(factory); }

IDORVSoundPlayer* createDORVSoundPlayer()
{
    if (DORVSoundPlayerFactory factory = g_factory.load())
        return factory();
    // Probed once, on the first call without a factory, and kept for the life of the process.
    static const bool available = mediaServiceAvailable();
    if (!available) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            logWarning("No media service (GStreamer) found: scene sounds complete without output");
        return new (std::nothrow) SilentSoundPlayer();
    }
    return new (std::nothrow) QtSoundPlayer();
}

}  // namespace trelvo
