#include "platform/audio/AudioOutput.h"

#include "platform/audio/AudioSink.h"

#include "Common/System/Logging.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trelvo {
namespace platform {
namespace audio {
namespace {

// Blocks wait in a queue; one thread hands them to the sink in order and
// reports each played block.
class QueuedAudioOutput : public IAudioOutput {
public:
    // pcmName empty: the null device; otherwise ALSA with the null device as
    // the fallback.
    explicit QueuedAudioOutput(std::string pcmName) : pcmName(std::move(pcmName)) {}
    ~QueuedAudioOutput() override
    {
        reset();
        close();
    }

    bool open(int rate, int channelCount, IAudioOutputListener* newListener) override
    {
        close();
        if (rate <= 0 || channelCount <= 0)
            return false;
        std::unique_ptr<AudioSink> chosen;
        if (!pcmName.empty()) {
            chosen = createAlsaSink(pcmName.c_str());
            if (chosen && !chosen->open(rate, channelCount))
                chosen.reset();
            if (!chosen)
                logWarning("Audio plays on the null device");
        }
        if (!chosen) {
            chosen = createNullSink();
            if (!chosen->open(rate, channelCount))
                return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        sink = std::move(chosen);
        listener = newListener;
        sampleRate = rate;
        channels = channelCount;
        paused = false;
        quit = false;
        queue.clear();
        thread = std::thread(&QueuedAudioOutput::run, this);
        return true;
    }

    bool isOpen() const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sink != nullptr;
    }
    int getSampleRate() const override { return sampleRate; }
    int getChannels() const override { return channels; }

    bool write(const void* data, size_t bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!sink || quit)
            return false;
        const unsigned char* p = static_cast<const unsigned char*>(data);
        queue.emplace_back(p, p + bytes);
        wake.notify_all();
        return true;
    }

    void pause() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        paused = true;
    }

    void restart() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (paused)
            resyncPending = true;
        paused = false;
        wake.notify_all();
    }

    bool isPaused() const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return paused;
    }

    void reset() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        queue.clear();
        ++generation;
        resyncPending = true;
        idle.wait(lock, [this] { return !busy; });
    }

    void close() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!sink)
                return;
            quit = true;
            if (paused)
                queue.clear();
            wake.notify_all();
        }
        if (thread.joinable())
            thread.join();
        std::lock_guard<std::mutex> lock(mutex);
        sink.reset();
        listener = nullptr;
        queue.clear();
    }

    const char* getDeviceName() const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sink ? sink->name() : (pcmName.empty() ? "null" : "alsa");
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || (!paused && !queue.empty()); });
            if (queue.empty() || (quit && paused))
                break;
            std::vector<unsigned char> block = std::move(queue.front());
            queue.pop_front();
            const unsigned long blockGeneration = generation;
            const bool resync = resyncPending;
            resyncPending = false;
            busy = true;
            lock.unlock();
            if (resync)
                sink->resync();
            sink->play(block.data(), block.size());
            lock.lock();
            busy = false;
            // Under the lock: reset() returns only after this notice or
            // before it would be sent for a dropped generation.
            if (blockGeneration == generation && listener)
                listener->onAudioBlockDone();
            idle.notify_all();
        }
        busy = false;
        idle.notify_all();
        AudioSink* s = sink.get();
        lock.unlock();
        s->finish(true);
    }

    const std::string pcmName;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::vector<unsigned char>> queue;
    std::unique_ptr<AudioSink> sink;
    std::thread thread;
    IAudioOutputListener* listener = nullptr;
    int sampleRate = 0;
    int channels = 0;
    unsigned long generation = 0;
    bool paused = false;
    bool quit = false;
    bool busy = false;
    bool resyncPending = false;
};

}  // namespace

IAudioOutput* createNullAudioOutput()
{
    return new QueuedAudioOutput(std::string());
}

IAudioOutput* createAlsaAudioOutput(const char* pcmName)
{
    if (!createAlsaSink(pcmName ? pcmName : "default"))
        return nullptr;
    return new QueuedAudioOutput(pcmName && *pcmName ? pcmName : "default");
}

IAudioOutput* createAudioOutput()
{
    const char* choice = std::getenv("TRELVO_AUDIO_OUTPUT");
    if (choice && std::strncmp(choice, "alsa", 4) == 0 && (choice[4] == 0 || choice[4] == ':')) {
        IAudioOutput* alsa = createAlsaAudioOutput(choice[4] == ':' ? choice + 5 : "default");
        if (alsa)
            return alsa;
        logWarning("ALSA output is not built in; audio plays on the null device");
    }
    return createNullAudioOutput();
}

}  // namespace audio
}  // namespace platform
}  // namespace trelvo
