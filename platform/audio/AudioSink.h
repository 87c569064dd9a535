#ifndef TRELVO_PLATFORM_AUDIO_AUDIOSINK_H
#define TRELVO_PLATFORM_AUDIO_AUDIOSINK_H

// What actually consumes the blocks of a queued audio output. Called only
// from the output's thread (play, finish) or while that thread is stopped
// (open).

#include <cstddef>
#include <memory>

namespace trelvo {
namespace platform {
namespace audio {

class AudioSink {
public:
    virtual ~AudioSink() {}
    virtual bool open(int sampleRate, int channels) = 0;
    // Plays one block of interleaved float frames; returns once it is played
    // (or, for a buffered device, accepted by it).
    virtual void play(const unsigned char* data, size_t bytes) = 0;
    // Playing resumes after a pause or a reset: no catching up on lost time.
    virtual void resync() = 0;
    // Ends playback; drain plays what the device still buffers.
    virtual void finish(bool drain) = 0;
    virtual const char* name() const = 0;
};

std::unique_ptr<AudioSink> createNullSink();
// Null without ALSA support.
std::unique_ptr<AudioSink> createAlsaSink(const char* pcmName);

}  // namespace audio
}  // namespace platform
}  // namespace trelvo

#endif
