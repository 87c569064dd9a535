/*
 * Implements the part of OpenSL ES that plays 16-bit PCM buffer queues, on top of the platform's
 * audio output. slCreateEngine gives an engine, which creates output mixes and players; an object
 * must be realized before it hands out interfaces. Enqueued blocks are converted to float and
 * written to the player's output, whose thread reports finished blocks back to the registered
 * callback. Named steps can be given a failing result, and live objects are counted by kind.
 */
#include "platform/opensles/OpenSLES.h"

#include "platform/audio/AudioOutput.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Interface ids are compared by address, not by text, so the public SL_IID constants must point at
// these very objects.
const SLInterfaceID_ kEngine = {"ENGINE"};
const SLInterfaceID_ kPlay = {"PLAY"};
const SLInterfaceID_ kBufferQueue = {"BUFFERQUEUE"};
const SLInterfaceID_ kAndroidBufferQueue = {"ANDROIDSIMPLEBUFFERQUEUE"};
const SLInterfaceID_ kEffectSend = {"EFFECTSEND"};
const SLInterfaceID_ kVolume = {"VOLUME"};
const SLInterfaceID_ kEnvironmentalReverb = {"ENVIRONMENTALREVERB"};

// Injected step results.
std::mutex g_stepMutex;
// Callers hold g_stepMutex while they use the returned map.
std::map<std::string, SLresult>& stepResults()
{
    static std::map<std::string, SLresult> results;
    return results;
}

SLresult injected(const char* step)
{
    std::lock_guard<std::mutex> lock(g_stepMutex);
    auto it = stepResults().find(step);
    // A step without an entry succeeds, so normal operation needs no set-up.
    return it == stepResults().end() ? SL_RESULT_SUCCESS : it->second;
}

// Raised in the constructors and lowered in the destructors, so an object counts from creation to
// Destroy, realized or not.
std::atomic<int> g_engines{0};
std::atomic<int> g_mixes{0};
std::atomic<int> g_players{0};

// An interface handle is the address of 'table'; 'owner' leads back to the object.
template <typename Table>
struct Slot {
    // Must stay the first member: a handle is the address of this field, and ownerOf() casts that
    // address back to the whole slot.
    const Table* table;
    void* owner;
};

// A handle is a pointer to a const pointer to a const table; the four traits peel off those layers
// to name the slot type. Owner must be the very type whose pointer was stored, because the way
// through void* adjusts no base class offset.
template <typename Owner, typename Handle>
Owner* ownerOf(Handle self)
{
    if (!self)
        return nullptr;
    using Table = typename std::remove_const<typename std::remove_pointer<
        typename std::remove_const<typename std::remove_pointer<Handle>::type>::type>::type>::type;
    const Slot<Table>* slot = reinterpret_cast<const Slot<Table>*>(self);
    return static_cast<Owner*>(slot->owner);
}

enum Kind { KIND_ENGINE, KIND_MIX, KIND_PLAYER };

// Common base of engine, mix and player. The virtual destructor lets objectDestroy delete any of
// them through this type.
struct Object {
    Slot<SLObjectItf_> object;
    Kind kind;
    bool realized = false;
    virtual ~Object() {}
    virtual SLresult realize() = 0;
    virtual SLresult getInterface(SLInterfaceID iid, void* out) = 0;
};

SLresult objectRealize(SLObjectItf self, SLboolean)
{
    Object* o = ownerOf<Object>(self);
    if (!o)
        return SL_RESULT_PARAMETER_INVALID;
    // Realizing twice is refused, but a failed attempt leaves the flag false and may be repeated.
    if (o->realized)
        return SL_RESULT_PRECONDITIONS_VIOLATED;
    return o->realize();
}

SLresult objectGetInterface(SLObjectItf self, const SLInterfaceID iid, void* out)
{
    Object* o = ownerOf<Object>(self);
    if (!o || !out)
        return SL_RESULT_PARAMETER_INVALID;
    if (!o->realized)
        return SL_RESULT_PRECONDITIONS_VIOLATED;
    return o->getInterface(iid, out);
}

// A null handle gives a null owner, and deleting that does nothing. The interface handles lie
// inside the object and end with it.
void objectDestroy(SLObjectItf self) { delete ownerOf<Object>(self); }

const SLObjectItf_ kObjectTable = {objectRealize, objectGetInterface, objectDestroy};

struct OutputMix : Object {
    OutputMix()
    {
        // The owner is stored as Object*, the type that the object functions ask ownerOf() for.
        object = {&kObjectTable, static_cast<Object*>(this)};
        kind = KIND_MIX;
        ++g_mixes;
    }
    ~OutputMix() override { --g_mixes; }
    SLresult realize() override
    {
        const SLresult r = injected("OutputMix.Realize");
        if (r == SL_RESULT_SUCCESS)
            realized = true;
        return r;
    }
    SLresult getInterface(SLInterfaceID, void*) override { return SL_RESULT_FEATURE_UNSUPPORTED; }
};

// A buffer-queue player: 16-bit PCM blocks go to the audio output as float
// samples; the output's thread reports each played block to the callback.
struct Player : Object, trelvo::platform::audio::IAudioOutputListener {
    Slot<SLPlayItf_> play;
    Slot<SLAndroidSimpleBufferQueueItf_> queue;
    // A copy, so the caller's format description is not needed after creation.
    SLDataFormat_PCM format;
    SLuint32 maxBuffers;
    std::unique_ptr<trelvo::platform::audio::IAudioOutput> output;
    // Guards the play state, the counters, the callback pair and the sample buffer, which API
    // callers and the output's thread share.
    std::mutex mutex;
    SLuint32 state = SL_PLAYSTATE_STOPPED;
    // Blocks written to the output and not yet reported as done; kept at or below maxBuffers.
    SLuint32 queued = 0;
    // Blocks reported as done since creation; neither stopping nor clearing sets it back.
    SLuint32 played = 0;
    slAndroidSimpleBufferQueueCallback callback = nullptr;
    void* context = nullptr;
    std::vector<float> samples;

    Player(const SLDataFormat_PCM& pcm, SLuint32 buffers);
    ~Player() override;
    SLresult realize() override;
    SLresult getInterface(SLInterfaceID iid, void* out) override;
    void onAudioBlockDone() override;
};

SLresult playSetState(SLPlayItf self, SLuint32 state)
{
    Player* p = ownerOf<Player>(self);
    // The range test works because the stopped, paused and playing states are consecutive values,
    // in that order.
    if (!p || state < SL_PLAYSTATE_STOPPED || state > SL_PLAYSTATE_PLAYING)
        return SL_RESULT_PARAMETER_INVALID;
    const SLresult r = injected("SetPlayState");
    if (r != SL_RESULT_SUCCESS)
        return r;
    if (state == SL_PLAYSTATE_PLAYING) {
        p->output->restart();
    } else {
        // The output is called without holding the mutex. A notice on its thread takes that mutex
        // too, so a reset() that waits for the notice would otherwise never return.
        p->output->pause();
        if (state == SL_PLAYSTATE_STOPPED) {
            // Stopping drops what is queued; no notice follows for it.
            p->output->reset();
            std::lock_guard<std::mutex> lock(p->mutex);
            p->queued = 0;
        }
    }
    // The lock taken for stopping ended with its block; std::mutex is not recursive, so the two
    // must not overlap.
    std::lock_guard<std::mutex> lock(p->mutex);
    p->state = state;
    return SL_RESULT_SUCCESS;
}

SLresult playGetState(SLPlayItf self, SLuint32* state)
{
    Player* p = ownerOf<Player>(self);
    if (!p || !state)
        return SL_RESULT_PARAMETER_INVALID;
    std::lock_guard<std::mutex> lock(p->mutex);
    *state = p->state;
    return SL_RESULT_SUCCESS;
}

const SLPlayItf_ kPlayTable = {playSetState, playGetState};

SLresult queueEnqueue(SLAndroidSimpleBufferQueueItf self, const void* buffer, SLuint32 size)
{
    Player* p = ownerOf<Player>(self);
    if (!p || !buffer || size == 0)
        return SL_RESULT_PARAMETER_INVALID;
    const SLresult r = injected("Enqueue");
    if (r != SL_RESULT_SUCCESS)
        return r;
    // An odd last byte is dropped: 4097 bytes give 2048 samples.
    const size_t count = size / sizeof(int16_t);
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        // With two buffers, a third Enqueue is refused until a block has been reported as done or
        // the queue is emptied.
        if (p->queued >= p->maxBuffers)
            return SL_RESULT_BUFFER_INSUFFICIENT;
        ++p->queued;
        p->samples.resize(count);
        const int16_t* in = static_cast<const int16_t*>(buffer);
        // Scales to the range from -1 up to just below 1: -32768 becomes -1.0 and 16384 becomes
        // 0.5.
        for (size_t i = 0; i < count; ++i)
            p->samples[i] = static_cast<float>(in[i]) / 32768.0f;
        // The size passed is in bytes of float, twice that of the 16-bit input. The mutex is still
        // held, so a notice cannot change the counters before a failed write is taken back.
        if (!p->output->write(p->samples.data(), count * sizeof(float))) {
            --p->queued;
            return SL_RESULT_INTERNAL_ERROR;
        }
    }
    return SL_RESULT_SUCCESS;
}

SLresult queueClear(SLAndroidSimpleBufferQueueItf self)
{
    Player* p = ownerOf<Player>(self);
    if (!p)
        return SL_RESULT_PARAMETER_INVALID;
    // Reset comes first and outside the mutex, as when stopping; the count is zeroed once the
    // output has dropped its blocks.
    p->output->reset();
    std::lock_guard<std::mutex> lock(p->mutex);
    p->queued = 0;
    return SL_RESULT_SUCCESS;
}

SLresult queueGetState(SLAndroidSimpleBufferQueueItf self, SLAndroidSimpleBufferQueueState* state)
{
    Player* p = ownerOf<Player>(self);
    if (!p || !state)
        return SL_RESULT_PARAMETER_INVALID;
    std::lock_guard<std::mutex> lock(p->mutex);
    state->count = p->queued;
    state->index = p->played;
    return SL_RESULT_SUCCESS;
}

SLresult queueRegisterCallback(SLAndroidSimpleBufferQueueItf self, slAndroidSimpleBufferQueueCallback callback,
                               void* context)
{
    Player* p = ownerOf<Player>(self);
    if (!p)
        return SL_RESULT_PARAMETER_INVALID;
    const SLresult r = injected("RegisterCallback");
    if (r != SL_RESULT_SUCCESS)
        return r;
    std::lock_guard<std::mutex> lock(p->mutex);
    // The callback can change only while stopped, and pausing is not enough. A new player starts
    // out stopped, so it can be registered before the first play.
    if (p->state != SL_PLAYSTATE_STOPPED)
        return SL_RESULT_PRECONDITIONS_VIOLATED;
    p->callback = callback;
    p->context = context;
    return SL_RESULT_SUCCESS;
}

const SLAndroidSimpleBufferQueueItf_ kQueueTable = {queueEnqueue, queueClear, queueGetState, queueRegisterCallback};

Player::Player(const SLDataFormat_PCM& pcm, SLuint32 buffers) : format(pcm), maxBuffers(buffers)
{
    // Player has two bases, so the cast to Object* matters here: the object functions read the
    // owner back as Object*, while the play and queue functions read it as Player*.
    object = {&kObjectTable, static_cast<Object*>(this)};
    play = {&kPlayTable, this};
    queue = {&kQueueTable, this};
    kind = KIND_PLAYER;
    ++g_players;
}

Player::~Player()
{
    // There is no output when the player was never realized or its realize() failed.
    if (output) {
        // No notice is in flight once reset returns.
        output->pause();
        output->reset();
        output->close();
    }
    --g_players;
}

SLresult Player::realize()
{
    const SLresult r = injected("Player.Realize");
    if (r != SL_RESULT_SUCCESS)
        return r;
    output.reset(trelvo::platform::audio::createAudioOutput());
    // OpenSL ES gives samplesPerSec in millihertz: 44100000 becomes 44100 Hz.
    if (!output || !output->open(static_cast<int>(format.samplesPerSec / 1000), static_cast<int>(format.numChannels),
                                 this)) {
        // Dropped so that the destructor does not close an output that never opened, and a later
        // Realize starts afresh.
        output.reset();
        return SL_RESULT_RESOURCE_ERROR;
    }
    // Matches the initial stopped state: blocks may be enqueued now and are held until the state
    // is set to playing.
    output->pause();
    realized = true;
    return SL_RESULT_SUCCESS;
}

SLresult Player::getInterface(SLInterfaceID iid, void* out)
{
    if (iid == SL_IID_PLAY) {
        const SLresult r = injected("Player.GetInterface.PLAY");
        if (r != SL_RESULT_SUCCESS)
            return r;
        *static_cast<SLPlayItf*>(out) = &play.table;
        return SL_RESULT_SUCCESS;
    }
    // Both ids lead to the same queue interface.
    if (iid == SL_IID_BUFFERQUEUE || iid == SL_IID_ANDROIDSIMPLEBUFFERQUEUE) {
        const SLresult r = injected("Player.GetInterface.BUFFERQUEUE");
        if (r != SL_RESULT_SUCCESS)
            return r;
        *static_cast<SLAndroidSimpleBufferQueueItf*>(out) = &queue.table;
        return SL_RESULT_SUCCESS;
    }
    // Effect send and volume are accepted at creation but not served.
    return SL_RESULT_FEATURE_UNSUPPORTED;
}

void Player::onAudioBlockDone()
{
    slAndroidSimpleBufferQueueCallback cb;
    void* ctx;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The count may already be zero when a stop or clear has reset it; without the test the
        // unsigned value would wrap around.
        if (queued > 0)
            --queued;
        ++played;
        // Callback and context are copied together under the lock, so the pair always comes from
        // the same registration.
        cb = callback;
        ctx = context;
    }
    // Called after the mutex is released, because a callback usually enqueues the next block and
    // Enqueue takes the same mutex.
    if (cb)
        cb(&queue.table, ctx);
}

bool supportedForPlayer(SLInterfaceID iid)
{
    return iid == SL_IID_PLAY || iid == SL_IID_BUFFERQUEUE || iid == SL_IID_ANDROIDSIMPLEBUFFERQUEUE ||
           iid == SL_IID_EFFECTSEND || iid == SL_IID_VOLUME;
}

struct Engine : Object {
    Slot<SLEngineItf_> engine;
    Engine();
    ~Engine() override { --g_engines; }
    SLresult realize() override
    {
        // Nothing is opened here; audio resources are acquired when a player is realized.
        const SLresult r = injected("Engine.Realize");
        if (r == SL_RESULT_SUCCESS)
            realized = true;
        return r;
    }
    SLresult getInterface(SLInterfaceID iid, void* out) override
    {
        if (iid != SL_IID_ENGINE)
            return SL_RESULT_FEATURE_UNSUPPORTED;
        const SLresult r = injected("Engine.GetInterface");
        if (r != SL_RESULT_SUCCESS)
            return r;
        *static_cast<SLEngineItf*>(out) = &engine.table;
        return SL_RESULT_SUCCESS;
    }
};

SLresult engineCreateAudioPlayer(SLEngineItf self, SLObjectItf* pPlayer, SLDataSource* source, SLDataSink* sink,
                                 SLuint32 numInterfaces, const SLInterfaceID* ids, const SLboolean* required)
{
    if (!ownerOf<Engine>(self) || !pPlayer || !source || !sink || !source->pLocator || !source->pFormat ||
        !sink->pLocator)
        return SL_RESULT_PARAMETER_INVALID;
    const SLresult r = injected("CreateAudioPlayer");
    if (r != SL_RESULT_SUCCESS)
        return r;
    const auto* locator = static_cast<const SLDataLocator_AndroidSimpleBufferQueue*>(source->pLocator);
    const auto* pcm = static_cast<const SLDataFormat_PCM*>(source->pFormat);
    const auto* mix = static_cast<const SLDataLocator_OutputMix*>(sink->pLocator);
    // Each descriptor starts with its type field, and || stops at the first mismatch, so
    // numBuffers and outputMix are read only once the type before them is confirmed.
    if (locator->locatorType != SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE || locator->numBuffers == 0 ||
        pcm->formatType != SL_DATAFORMAT_PCM || mix->locatorType != SL_DATALOCATOR_OUTPUTMIX || !mix->outputMix)
        return SL_RESULT_PARAMETER_INVALID;
    // The lower limit of 1000 millihertz is 1 Hz; anything less would become a rate of 0 in
    // Player::realize().
    if (pcm->bitsPerSample != 16 || pcm->containerSize != 16 || pcm->endianness != SL_BYTEORDER_LITTLEENDIAN ||
        pcm->numChannels < 1 || pcm->numChannels > 2 || pcm->samplesPerSec < 1000)
        return SL_RESULT_FEATURE_UNSUPPORTED;
    // The mask has to match the channel count exactly: front centre for mono, front left plus
    // front right for stereo.
    const SLuint32 expectedMask =
        pcm->numChannels == 1 ? SL_SPEAKER_FRONT_CENTER : (SL_SPEAKER_FRONT_LEFT | SL_SPEAKER_FRONT_RIGHT);
    if (pcm->channelMask != expectedMask)
        return SL_RESULT_PARAMETER_INVALID;
    // Only interfaces marked as required can fail the creation; a null array marks none, and
    // unsupported optional ones are ignored.
    for (SLuint32 i = 0; i < numInterfaces; ++i)
        if (required && required[i] && !supportedForPlayer(ids[i]))
            return SL_RESULT_FEATURE_UNSUPPORTED;
    // The player does not keep the mix: it opens an output of its own when realized. The caller
    // owns the player and ends it with Destroy.
    Player* player = new Player(*pcm, locator->numBuffers);
    *pPlayer = &player->object.table;
    return SL_RESULT_SUCCESS;
}

SLresult engineCreateOutputMix(SLEngineItf self, SLObjectItf* pMix, SLuint32 numInterfaces, const SLInterfaceID* ids,
                               const SLboolean* required)
{
    if (!ownerOf<Engine>(self) || !pMix)
        return SL_RESULT_PARAMETER_INVALID;
    const SLresult r = injected("CreateOutputMix");
    if (r != SL_RESULT_SUCCESS)
        return r;
    // A mix serves no interfaces, so a single required one refuses the creation.
    for (SLuint32 i = 0; i < numInterfaces; ++i)
        if (required && required[i])
            return SL_RESULT_FEATURE_UNSUPPORTED;
    (void)ids;
    OutputMix* mix = new OutputMix();
    *pMix = &mix->object.table;
    return SL_RESULT_SUCCESS;
}

const SLEngineItf_ kEngineTable = {engineCreateAudioPlayer, engineCreateOutputMix};

Engine::Engine()
{
    object = {&kObjectTable, static_cast<Object*>(this)};
    engine = {&kEngineTable, this};
    kind = KIND_ENGINE;
    ++g_engines;
}

}  // namespace

const SLInterfaceID SL_IID_ENGINE = &kEngine;
const SLInterfaceID SL_IID_PLAY = &kPlay;
const SLInterfaceID SL_IID_BUFFERQUEUE = &kBufferQueue;
const SLInterfaceID SL_IID_ANDROIDSIMPLEBUFFERQUEUE = &kAndroidBufferQueue;
const SLInterfaceID SL_IID_EFFECTSEND = &kEffectSend;
const SLInterfaceID SL_IID_VOLUME = &kVolume;
const SLInterfaceID SL_IID_ENVIRONMENTALREVERB = &kEnvironmentalReverb;

SLresult slCreateEngine(SLObjectItf* pEngine, SLuint32, const SLEngineOption*, SLuint32 numInterfaces,
                        const SLInterfaceID*, const SLboolean* required)
{
    if (!pEngine)
        return SL_RESULT_PARAMETER_INVALID;
    const SLresult r = injected("slCreateEngine");
    if (r != SL_RESULT_SUCCESS)
        return r;
    for (SLuint32 i = 0; i < numInterfaces; ++i)
        if (required && required[i])
            return SL_RESULT_FEATURE_UNSUPPORTED;
    Engine* engine = new Engine();
    *pEngine = &engine->object.table;
    return SL_RESULT_SUCCESS;
}

namespace trelvo {
namespace platform {
namespace opensles {

void setStepResult(const char* step, SLresult result)
{
    std::lock_guard<std::mutex> lock(g_stepMutex);
    // Success is the default, so setting it removes the entry and the step behaves normally again.
    if (result == SL_RESULT_SUCCESS)
        stepResults().erase(step);
    else
        stepResults()[step] = result;
}

void clearStepResults()
{
    std::lock_guard<std::mutex> lock(g_stepMutex);
    stepResults().clear();
}

int liveObjects(const char* kind)
{
    const std::string k(kind ? kind : "");
    if (k == "engine") return g_engines.load();
    if (k == "mix") return g_mixes.load();
    if (k == "player") return g_players.load();
    // An unknown kind gives -1, which cannot be mistaken for a count of zero.
    return -1;
}

}  // namespace opensles
}  // namespace platform
}  // namespace trelvo
