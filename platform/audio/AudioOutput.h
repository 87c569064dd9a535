#ifndef TRELVO_PLATFORM_AUDIO_AUDIOOUTPUT_H
#define TRELVO_PLATFORM_AUDIO_AUDIOOUTPUT_H

// Block-wise audio output of interleaved 32-bit float samples. Blocks are
// queued and played in order on the output's own thread, which reports every
// played block to the listener. The null device consumes blocks in real time
// without a sound card; ALSA plays them where a device exists.

#include <cstddef>

namespace trelvo {
namespace platform {
namespace audio {

// Called on the output's thread once per played block.
class IAudioOutputListener {
public:
    virtual ~IAudioOutputListener() {}
    virtual void onAudioBlockDone() = 0;
};

class IAudioOutput {
public:
    virtual ~IAudioOutput() {}

    // Opens the device for sampleRate and channels (interleaved float);
    // false when the device cannot play that. The output starts running.
    virtual bool open(int sampleRate, int channels, IAudioOutputListener* listener) = 0;
    virtual bool isOpen() const = 0;
    virtual int getSampleRate() const = 0;
    virtual int getChannels() const = 0;
    // Queues a copy of one block; false when the output is not open.
    virtual bool write(const void* data, size_t bytes) = 0;
    // Stops taking blocks (a block being played finishes) / resumes.
    virtual void pause() = 0;
    virtual void restart() = 0;
    virtual bool isPaused() const = 0;
    // Drops the queued blocks without notices. On return no notice is in
    // flight and none follows for anything written before. Stays open.
    virtual void reset() = 0;
    // Plays the queued blocks to their end (unless paused, then they are
    // dropped) and closes the device. Waits for nothing else.
    virtual void close() = 0;
    // Name of the back-end playing the blocks ("null", "alsa").
    virtual const char* getDeviceName() const = 0;
};

// The output for this process: the null device, or ALSA when the
// environment variable TRELVO_AUDIO_OUTPUT is "alsa" or "alsa:<pcm name>"
// (falling back to the null device when that device does not open).
IAudioOutput* createAudioOutput();
IAudioOutput* createNullAudioOutput();
// Null when the library was built without ALSA.
IAudioOutput* createAlsaAudioOutput(const char* pcmName = "default");

}  // namespace audio
}  // namespace platform
}  // namespace trelvo

#endif
