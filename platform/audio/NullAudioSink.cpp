#include "platform/audio/AudioSink.h"

#include <chrono>
#include <thread>

namespace trelvo {
namespace platform {
namespace audio {
namespace {

// Consumes blocks at the pace a device of the same format would: each block
// ends its duration after the previous one ended.
class NullSink : public AudioSink {
public:
    bool open(int sampleRate, int channels) override
    {
        if (sampleRate <= 0 || channels <= 0)
            return false;
        bytesPerSecond = 4.0 * channels * sampleRate;
        resync();
        return true;
    }
    void play(const unsigned char*, size_t bytes) override
    {
        const auto now = Clock::now();
        if (next < now)
            next = now;
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bytes / bytesPerSecond));
        std::this_thread::sleep_until(next);
    }
    void resync() override { next = Clock::now(); }
    void finish(bool) override {}
    const char* name() const override { return "null"; }

private:
    using Clock = std::chrono::steady_clock;
    double bytesPerSecond = 1.0;
    Clock::time_point next;
};

}  // namespace

std::unique_ptr<AudioSink> createNullSink()
{
    return std::unique_ptr<AudioSink>(new NullSink());
}

}  // namespace audio
}  // namespace platform
}  // namespace trelvo
