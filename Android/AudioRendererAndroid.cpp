/*
 * Plays blocks of 16-bit sound through OpenSL ES and adapts a movie texture's float samples to
 * that player. AndroidMovieAudioOutput converts a block and passes it to queueBuffer(), which
 * copies it into a ring slot and enqueues the slot's memory; bufferQueueCallback() later moves the
 * read index on. The two ring indices are shared between the writer and the callback and are
 * guarded by m_mutex. The engine is created by the first renderer, shared through file-level
 * globals, and must outlive the players made from it.
 */
#include "Android/AudioRendererAndroid.h"

#include "Common/System/Logging.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace trelvo {
namespace android {

namespace {

SLObjectItf g_engineObject = nullptr;
SLEngineItf g_engine = nullptr;

typedef std::lock_guard<common::Mutex> Lock;

}  // namespace

bool AudioRendererAndroid::createEngine()
{
    SLresult result = slCreateEngine(&g_engineObject, 0, nullptr, 0, nullptr, nullptr);
    if (result != SL_RESULT_SUCCESS) {
        g_engineObject = nullptr;
        logError("AudioRendererAndroid: slCreateEngine failed with error %i", static_cast<int>(result));
        return false;
    }
    // An OpenSL ES object gives out its interfaces only after Realize. SL_BOOLEAN_FALSE makes the
    // call synchronous, so the result is final when it returns.
    result = (*g_engineObject)->Realize(g_engineObject, SL_BOOLEAN_FALSE);
    if (result != SL_RESULT_SUCCESS) {
        logError("AudioRendererAndroid: engineObject Realize failed with error %i", static_cast<int>(result));
        return false;
    }
    result = (*g_engineObject)->GetInterface(g_engineObject, SL_IID_ENGINE, &g_engine);
    if (result != SL_RESULT_SUCCESS) {
        g_engine = nullptr;
        logError("AudioRendererAndroid: engineObject GetInterface SL_IID_ENGINE failed with error %i",
                 static_cast<int>(result));
        return false;
    }
    return true;
}

void AudioRendererAndroid::destroyEngine()
{
    // Only the object is destroyed: g_engine is an interface of it and becomes invalid with it.
    // With both pointers null, the next renderer constructed creates a new engine.
    if (g_engineObject)
        (*g_engineObject)->Destroy(g_engineObject);
    g_engineObject = nullptr;
    g_engine = nullptr;
}

SLEngineItf AudioRendererAndroid::getEngine() { return g_engine; }

// The read index names the slot finished last, the write index the slot to fill next. Starting at
// 3 and 0 means an empty ring: slots 0, 1 and 2 can be filled before the write index reaches 3 and
// the ring counts as full.
AudioRendererAndroid::AudioRendererAndroid(int channels, int sampleRate)
    : m_channels(channels), m_sampleRate(sampleRate), m_outputMix(nullptr), m_player(nullptr), m_play(nullptr),
      m_bufferQueue(nullptr), m_buffers(new ByteBuffer[4]), m_bufferCount(4), m_readIndex(3), m_writeIndex(0)
{
    if (!g_engineObject)
        createEngine();
}

AudioRendererAndroid::~AudioRendererAndroid()
{
    // The player must be gone before the slots are released, because queued blocks are played
    // straight from their memory.
    stop();
    for (int i = 0; i < m_bufferCount; ++i)
        m_buffers[i].release();
    delete[] m_buffers;
}

// Builds the chain in the order OpenSL ES needs: output mix, player that feeds the mix, the
// player's interfaces, callback, playing state. The first failing step is logged and ends the
// method with false.
bool AudioRendererAndroid::createPlayer(int channels, int sampleRate, int bitsPerSample)
{
    if (!g_engine)
        return false;
    const SLInterfaceID mixIds[1] = {SL_IID_ENVIRONMENTALREVERB};
    // Reverb is optional, so a device without it still gets an output mix.
    const SLboolean mixRequired[1] = {SL_BOOLEAN_FALSE};
    SLresult result = (*g_engine)->CreateOutputMix(g_engine, &m_outputMix, 1, mixIds, mixRequired);
    if (result != SL_RESULT_SUCCESS) {
        m_outputMix = nullptr;
        logError("AudioRendererAndroid: engineObject CreateOutputMix failed with error %i", static_cast<int>(result));
        return false;
    }
    result = (*m_outputMix)->Realize(m_outputMix, SL_BOOLEAN_FALSE);
    if (result != SL_RESULT_SUCCESS) {
        logError("AudioRendererAndroid: outputMixObject Realize failed with error %i", static_cast<int>(result));
        return false;
    }

    // The queue has room for four blocks while the ring lets at most three wait, so the ring fills
    // up first.
    SLDataLocator_AndroidSimpleBufferQueue queueLocator = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, 4};
    SLDataFormat_PCM pcm = {SL_DATAFORMAT_PCM,
                            static_cast<SLuint32>(channels),
                            static_cast<SLuint32>(sampleRate),
                            static_cast<SLuint32>(bitsPerSample),
                            static_cast<SLuint32>(bitsPerSample),
                            channels == 1 ? SL_SPEAKER_FRONT_CENTER : (SL_SPEAKER_FRONT_LEFT | SL_SPEAKER_FRONT_RIGHT),
                            SL_BYTEORDER_LITTLEENDIAN};
    SLDataSource source = {&queueLocator, &pcm};
    SLDataLocator_OutputMix mixLocator = {SL_DATALOCATOR_OUTPUTMIX, m_outputMix};
    SLDataSink sink = {&mixLocator, nullptr};
    const SLInterfaceID ids[3] = {SL_IID_BUFFERQUEUE, SL_IID_EFFECTSEND, SL_IID_VOLUME};
    // These interfaces are mandatory: creating the player fails if the device lacks one of them.
    const SLboolean required[3] = {SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE};
    result = (*g_engine)->CreateAudioPlayer(g_engine, &m_player, &source, &sink, 3, ids, required);
    if (result != SL_RESULT_SUCCESS) {
        m_player = nullptr;
        logError("AudioRendererAndroid: engineEngine CreateAudioPlayer failed with error %i", static_cast<int>(result));
        return false;
    }
    result = (*m_player)->Realize(m_player, SL_BOOLEAN_FALSE);
    if (result != SL_RESULT_SUCCESS) {
        logError("AudioRendererAndroid: bqPlayerObject Realize failed with error %i", static_cast<int>(result));
        return false;
    }
    result = (*m_player)->GetInterface(m_player, SL_IID_PLAY, &m_play);
    if (result != SL_RESULT_SUCCESS) {
        m_play = nullptr;
        logError("AudioRendererAndroid: bqPlayerObject GetInterface SL_IID_PLAY failed with error %i",
                 static_cast<int>(result));
        return false;
    }
    result = (*m_player)->GetInterface(m_player, SL_IID_BUFFERQUEUE, &m_bufferQueue);
    if (result != SL_RESULT_SUCCESS) {
        m_bufferQueue = nullptr;
        logError("AudioRendererAndroid: bqPlayerObject GetInterface SL_IID_BUFFERQUEUE failed with error %i",
                 static_cast<int>(result));
        return false;
    }
    // m_bufferQueue is already set here, which the callback needs for its comparison. Registration
    // comes before playback because OpenSL ES accepts a callback only while the player is stopped.
    result = (*m_bufferQueue)->RegisterCallback(m_bufferQueue, bufferQueueCallback, this);
    if (result != SL_RESULT_SUCCESS) {
        logError("AudioRendererAndroid: bqPlayerBufferQueue RegisterCallback failed with error %i",
                 static_cast<int>(result));
        return false;
    }
    result = (*m_play)->SetPlayState(m_play, SL_PLAYSTATE_PLAYING);
    if (result != SL_RESULT_SUCCESS) {
        logError("AudioRendererAndroid: bqPlayerBufferQueue SetPlayState SL_PLAYSTATE_PLAYING failed with error %i",
                 static_cast<int>(result));
        return false;
    }
    return true;
}

bool AudioRendererAndroid::play()
{
    // The player is built on first use and again after stop(), which clears these pointers.
    // Samples are fixed at 16 bits here, matching the int16_t blocks of the movie output.
    if (!m_outputMix || !m_player || !m_bufferQueue)
        createPlayer(m_channels, m_sampleRate, 16);
    if (!m_play)
        return true;
    return (*m_play)->SetPlayState(m_play, SL_PLAYSTATE_PLAYING) == SL_RESULT_SUCCESS;
}

bool AudioRendererAndroid::pause()
{
    if (!m_play)
        return true;
    return (*m_play)->SetPlayState(m_play, SL_PLAYSTATE_PAUSED) == SL_RESULT_SUCCESS;
}

bool AudioRendererAndroid::stop()
{
    if (m_play)
        (*m_play)->SetPlayState(m_play, SL_PLAYSTATE_STOPPED);
    // The player goes before the output mix because it plays into that mix. m_mutex is not held
    // during Destroy, so a callback still running can take it and finish.
    if (m_player)
        (*m_player)->Destroy(m_player);
    m_player = nullptr;
    m_play = nullptr;
    m_bufferQueue = nullptr;
    if (m_outputMix)
        (*m_outputMix)->Destroy(m_outputMix);
    m_outputMix = nullptr;
    Lock lock(m_mutex);
    // Back to the constructor's empty ring. The slots keep their memory for the next player.
    m_writeIndex = 0;
    m_readIndex = m_bufferCount - 1;
    return true;
}

// Meant for a single writer: the write index is read and advanced under two separate locks, so two
// concurrent calls could pick the same slot.
bool AudioRendererAndroid::queueBuffer(const void* data, int size)
{
    int write;
    {
        Lock lock(m_mutex);
        // Equal indices mean full. After three blocks write is 3 and read is 3; one callback moves
        // read to (3 + 1) % 4 = 0, and slot 3 can be filled.
        if (m_writeIndex == m_readIndex)
            return false;
        write = m_writeIndex;
    }
    if (!m_bufferQueue || !data || size <= 0)
        return false;
    // The slot is filled without the lock: it is not queued at this point, and the callback
    // changes only the read index.
    ByteBuffer& slot = m_buffers[write];
    // A slot keeps its memory while the block size stays.
    if (slot.length != size || !slot.buffer) {
        slot.release();
        slot.buffer = new unsigned char[static_cast<size_t>(size)];
        slot.length = size;
    }
    std::memcpy(slot.buffer, data, static_cast<size_t>(size));
    // Enqueue keeps the pointer and does not copy, so the slot must stay untouched until it has
    // been played. If the queue refuses the block, the write index stays and the next call reuses
    // the slot.
    if ((*m_bufferQueue)->Enqueue(m_bufferQueue, slot.buffer, static_cast<SLuint32>(size)) != SL_RESULT_SUCCESS)
        return false;
    Lock lock(m_mutex);
    m_writeIndex = (m_writeIndex + 1) % m_bufferCount;
    return true;
}

void AudioRendererAndroid::bufferQueueCallback(SLAndroidSimpleBufferQueueItf queue, void* context)
{
    AudioRendererAndroid* self = static_cast<AudioRendererAndroid*>(context);
    // A call from a queue that is not the current player's must not move the indices.
    if (!self || queue != self->m_bufferQueue)
        return;
    Lock lock(self->m_mutex);
    const int next = (self->m_readIndex + 1) % self->m_bufferCount;
    // The read index stops one slot behind the write index. With write 3 and read 2 the ring is
    // empty, and next = 3 leaves it unchanged.
    if (next != self->m_writeIndex)
        self->m_readIndex = next;
}

int AudioRendererAndroid::getReadIndex()
{
    Lock lock(m_mutex);
    return m_readIndex;
}

int AudioRendererAndroid::getWriteIndex()
{
    Lock lock(m_mutex);
    return m_writeIndex;
}

namespace {

class AndroidMovieAudioOutput : public platform::audio::IAudioOutput {
public:
    bool open(int sampleRate, int channels, platform::audio::IAudioOutputListener* newListener) override
    {
        // An open output must be closed before it can be opened again. More than two channels are
        // refused, since the player's speaker mask covers mono and stereo only.
        if (renderer || sampleRate <= 0 || channels < 1 || channels > 2)
            return false;
        // OpenSL ES takes the rate in milliHertz: 44100 Hz is passed as 44100000.
        renderer.reset(new AudioRendererAndroid(channels, sampleRate * 1000));
        rate = sampleRate;
        channelCount = channels;
        listener = newListener;
        paused = false;
        renderer->play();
        return true;
    }
    bool isOpen() const override { return renderer != nullptr; }
    int getSampleRate() const override { return rate; }
    int getChannels() const override { return channelCount; }
    // Converts the block in pcm, a member reused from call to call; queueBuffer() copies it before
    // returning. The listener is called on the caller's thread, before write() returns.
    bool write(const void* data, size_t bytes) override
    {
        if (!renderer)
            return false;
        const size_t count = bytes / sizeof(float);
        pcm.resize(count);
        const float* in = static_cast<const float*>(data);
        for (size_t i = 0; i < count; ++i) {
            // Clamping keeps the product inside int16_t: 2.0 becomes 1.0 and then 32767, -1.0
            // becomes -32767, and 0.5 gives 16383.5, rounded to 16384.
            const float v = std::max(-1.0f, std::min(1.0f, in[i]));
            pcm[i] = static_cast<int16_t>(std::lround(v * 32767.0f));
        }
        // A full ring drops the block; either way the caller's block is free.
        renderer->queueBuffer(pcm.data(), static_cast<int>(count * sizeof(int16_t)));
        if (listener)
            listener->onAudioBlockDone();
        return true;
    }
    void pause() override
    {
        if (renderer)
            renderer->pause();
        paused = true;
    }
    void restart() override
    {
        if (renderer)
            renderer->play();
        paused = false;
    }
    bool isPaused() const override { return paused; }
    // Drops queued sound by destroying the player. While paused no new player is built; restart()
    // does that through play().
    void reset() override
    {
        if (renderer) {
            renderer->stop();
            if (!paused)
                renderer->play();
        }
    }
    // Destroying the renderer stops its player and frees the slots. Rate and channel count keep
    // their last values.
    void close() override { renderer.reset(); }
    const char* getDeviceName() const override { return "opensles"; }

private:
    std::unique_ptr<AudioRendererAndroid> renderer;
    platform::audio::IAudioOutputListener* listener = nullptr;
    std::vector<int16_t> pcm;
    int rate = 0;
    int channelCount = 0;
    bool paused = false;
};

}  // namespace

platform::audio::IAudioOutput* createAndroidMovieAudioOutput() { return new AndroidMovieAudioOutput(); }

}  // namespace android
}  // namespace trelvo
