#ifndef TRELVO_ANDROID_AUDIORENDERERANDROID_H
#define TRELVO_ANDROID_AUDIORENDERERANDROID_H

// The sound of a movie texture on Android: signed 16-bit interleaved PCM
// blocks streamed through an OpenSL ES buffer-queue player. A ring of four
// blocks: at most three are queued at a time, the player's callback frees
// them in order. The OpenSL ES engine is shared by all players of the
// process and ended with the SDK.

#include "Common/System/Mutex.h"
#include "platform/audio/AudioOutput.h"
#include "platform/opensles/OpenSLES.h"

#include <trelvo/TrelvoTypes.h>

namespace trelvo {
namespace android {

class AudioRendererAndroid {
public:
    // sampleRate in milliHertz (Hz x 1000).
    AudioRendererAndroid(int channels, int sampleRate);
    ~AudioRendererAndroid();
    AudioRendererAndroid(const AudioRendererAndroid&) = delete;
    AudioRendererAndroid& operator=(const AudioRendererAndroid&) = delete;

    bool play();
    bool pause();
    bool stop();
    // Copies one block into the next slot and queues it; false when the ring
    // is full, there is no player or the queue refuses it.
    bool queueBuffer(const void* data, int size);

    static bool createEngine();
    static void destroyEngine();
    static void bufferQueueCallback(SLAndroidSimpleBufferQueueItf queue, void* context);

    // For tests.
    SLAndroidSimpleBufferQueueItf getBufferQueue() const { return m_bufferQueue; }
    int getReadIndex();
    int getWriteIndex();
    const ByteBuffer& getBuffer(int slot) const { return m_buffers[slot]; }
    static SLEngineItf getEngine();

private:
    bool createPlayer(int channels, int sampleRate, int bitsPerSample);

    int m_channels;
    int m_sampleRate;
    SLObjectItf m_outputMix;
    SLObjectItf m_player;
    SLPlayItf m_play;
    SLAndroidSimpleBufferQueueItf m_bufferQueue;
    ByteBuffer* m_buffers;
    int m_bufferCount;
    int m_readIndex;
    int m_writeIndex;
    common::Mutex m_mutex;
};

// A movie texture's audio output over an AudioRendererAndroid: float blocks
// become 16-bit PCM; a block counts as played once the ring holds its copy
// (or drops it because the ring is full).
platform::audio::IAudioOutput* createAndroidMovieAudioOutput();

}  // namespace android
}  // namespace trelvo

#endif
