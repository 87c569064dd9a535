#include "platform/audio/AudioSink.h"

#include "Common/System/Logging.h"

#ifdef TRELVO_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <string>

namespace trelvo {
namespace platform {
namespace audio {

#ifdef TRELVO_HAVE_ALSA
namespace {

// Interleaved float frames written to an ALSA playback device with about
// 0.2 s of device buffering.
class AlsaSink : public AudioSink {
public:
    explicit AlsaSink(const char* pcmName) : pcmName(pcmName ? pcmName : "default") {}
    ~AlsaSink() override { finish(false); }

    bool open(int sampleRate, int channels) override
    {
        finish(false);
        if (sampleRate <= 0 || channels <= 0)
            return false;
        int rc = snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
        if (rc < 0) {
            pcm = nullptr;
            logWarning("ALSA device '%s' does not open: %s", pcmName.c_str(), snd_strerror(rc));
            return false;
        }
        rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                static_cast<unsigned int>(channels), static_cast<unsigned int>(sampleRate), 1, 200000);
        if (rc < 0) {
            logWarning("ALSA device '%s' cannot play %d Hz x %d float: %s", pcmName.c_str(), sampleRate, channels,
                       snd_strerror(rc));
            snd_pcm_close(pcm);
            pcm = nullptr;
            return false;
        }
        frameBytes = static_cast<size_t>(channels) * 4;
        return true;
    }

    void play(const unsigned char* data, size_t bytes) override
    {
        if (!pcm)
            return;
        snd_pcm_uframes_t left = bytes / frameBytes;
        while (left > 0) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, left);
            if (n < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
                    logWarning("ALSA playback failed: %s", snd_strerror(static_cast<int>(n)));
                    return;
                }
                continue;
            }
            left -= static_cast<snd_pcm_uframes_t>(n);
            data += static_cast<size_t>(n) * frameBytes;
        }
    }

    void resync() override {}

    void finish(bool drain) override
    {
        if (!pcm)
            return;
        if (drain)
            snd_pcm_drain(pcm);
        else
            snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
        pcm = nullptr;
    }

    const char* name() const override { return "alsa"; }

private:
    std::string pcmName;
    snd_pcm_t* pcm = nullptr;
    size_t frameBytes = 4;
};

}  // namespace

std::unique_ptr<AudioSink> createAlsaSink(const char* pcmName)
{
    return std::unique_ptr<AudioSink>(new AlsaSink(pcmName));
}
#else
std::unique_ptr<AudioSink> createAlsaSink(const char*)
{
    return nullptr;
}
#endif

}  // namespace audio
}  // namespace platform
}  // namespace trelvo
