#ifndef TRELVO_PLATFORM_OPENSLES_OPENSLES_H
#define TRELVO_PLATFORM_OPENSLES_OPENSLES_H

// The part of the OpenSL ES 1.0.1 audio interface that movie sound uses, with
// the standard shape (objects and interfaces are pointers to pointers to
// tables of operations taking the interface itself first) and the Android
// simple buffer queue. Players play through the SDK's audio output (the null
// device, or ALSA when TRELVO_AUDIO_OUTPUT says so).

#include <cstdint>

typedef uint8_t SLuint8;
typedef int16_t SLint16;
typedef uint16_t SLuint16;
typedef int32_t SLint32;
typedef uint32_t SLuint32;
typedef SLuint32 SLboolean;
typedef SLuint32 SLresult;
typedef SLint16 SLmillibel;

#define SL_BOOLEAN_FALSE ((SLboolean)0x00000000)
#define SL_BOOLEAN_TRUE ((SLboolean)0x00000001)

#define SL_RESULT_SUCCESS ((SLuint32)0x00000000)
#define SL_RESULT_PRECONDITIONS_VIOLATED ((SLuint32)0x00000001)
#define SL_RESULT_PARAMETER_INVALID ((SLuint32)0x00000002)
#define SL_RESULT_MEMORY_FAILURE ((SLuint32)0x00000003)
#define SL_RESULT_RESOURCE_ERROR ((SLuint32)0x00000004)
#define SL_RESULT_BUFFER_INSUFFICIENT ((SLuint32)0x00000007)
#define SL_RESULT_FEATURE_UNSUPPORTED ((SLuint32)0x0000000C)
#define SL_RESULT_INTERNAL_ERROR ((SLuint32)0x0000000D)

#define SL_PLAYSTATE_STOPPED ((SLuint32)0x00000001)
#define SL_PLAYSTATE_PAUSED ((SLuint32)0x00000002)
#define SL_PLAYSTATE_PLAYING ((SLuint32)0x00000003)

#define SL_DATAFORMAT_PCM ((SLuint32)0x00000002)
#define SL_DATALOCATOR_OUTPUTMIX ((SLuint32)0x00000004)
#define SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE ((SLuint32)0x800007BD)

#define SL_PCMSAMPLEFORMAT_FIXED_16 ((SLuint16)0x0010)
#define SL_BYTEORDER_BIGENDIAN ((SLuint32)0x00000001)
#define SL_BYTEORDER_LITTLEENDIAN ((SLuint32)0x00000002)

#define SL_SPEAKER_FRONT_LEFT ((SLuint32)0x00000001)
#define SL_SPEAKER_FRONT_RIGHT ((SLuint32)0x00000002)
#define SL_SPEAKER_FRONT_CENTER ((SLuint32)0x00000004)

#define SL_SAMPLINGRATE_44_1 ((SLuint32)44100000)
#define SL_SAMPLINGRATE_48 ((SLuint32)48000000)

// Interface identifiers: compared by address.
struct SLInterfaceID_ {
    const char* name;
};
typedef const struct SLInterfaceID_* SLInterfaceID;

extern const SLInterfaceID SL_IID_ENGINE;
extern const SLInterfaceID SL_IID_PLAY;
extern const SLInterfaceID SL_IID_BUFFERQUEUE;
extern const SLInterfaceID SL_IID_ANDROIDSIMPLEBUFFERQUEUE;
extern const SLInterfaceID SL_IID_EFFECTSEND;
extern const SLInterfaceID SL_IID_VOLUME;
extern const SLInterfaceID SL_IID_ENVIRONMENTALREVERB;

struct SLObjectItf_;
typedef const struct SLObjectItf_* const* SLObjectItf;
struct SLObjectItf_ {
    SLresult (*Realize)(SLObjectItf self, SLboolean async);
    SLresult (*GetInterface)(SLObjectItf self, const SLInterfaceID iid, void* pInterface);
    void (*Destroy)(SLObjectItf self);
};

struct SLDataLocator_AndroidSimpleBufferQueue {
    SLuint32 locatorType;
    SLuint32 numBuffers;
};

struct SLDataLocator_OutputMix {
    SLuint32 locatorType;
    SLObjectItf outputMix;
};

struct SLDataFormat_PCM {
    SLuint32 formatType;
    SLuint32 numChannels;
    SLuint32 samplesPerSec;  // milliHertz
    SLuint32 bitsPerSample;
    SLuint32 containerSize;
    SLuint32 channelMask;
    SLuint32 endianness;
};

struct SLDataSource {
    void* pLocator;
    void* pFormat;
};

struct SLDataSink {
    void* pLocator;
    void* pFormat;
};

struct SLEngineOption {
    SLuint32 feature;
    SLuint32 data;
};

struct SLEngineItf_;
typedef const struct SLEngineItf_* const* SLEngineItf;
struct SLEngineItf_ {
    SLresult (*CreateAudioPlayer)(SLEngineItf self, SLObjectItf* pPlayer, SLDataSource* pAudioSrc,
                                  SLDataSink* pAudioSnk, SLuint32 numInterfaces, const SLInterfaceID* pInterfaceIds,
                                  const SLboolean* pInterfaceRequired);
    SLresult (*CreateOutputMix)(SLEngineItf self, SLObjectItf* pMix, SLuint32 numInterfaces,
                                const SLInterfaceID* pInterfaceIds, const SLboolean* pInterfaceRequired);
};

struct SLPlayItf_;
typedef const struct SLPlayItf_* const* SLPlayItf;
struct SLPlayItf_ {
    SLresult (*SetPlayState)(SLPlayItf self, SLuint32 state);
    SLresult (*GetPlayState)(SLPlayItf self, SLuint32* pState);
};

struct SLAndroidSimpleBufferQueueItf_;
typedef const struct SLAndroidSimpleBufferQueueItf_* const* SLAndroidSimpleBufferQueueItf;
typedef void (*slAndroidSimpleBufferQueueCallback)(SLAndroidSimpleBufferQueueItf caller, void* pContext);
struct SLAndroidSimpleBufferQueueState {
    SLuint32 count;
    SLuint32 index;
};
struct SLAndroidSimpleBufferQueueItf_ {
    SLresult (*Enqueue)(SLAndroidSimpleBufferQueueItf self, const void* pBuffer, SLuint32 size);
    SLresult (*Clear)(SLAndroidSimpleBufferQueueItf self);
    SLresult (*GetState)(SLAndroidSimpleBufferQueueItf self, SLAndroidSimpleBufferQueueState* pState);
    SLresult (*RegisterCallback)(SLAndroidSimpleBufferQueueItf self, slAndroidSimpleBufferQueueCallback callback,
                                 void* pContext);
};

SLresult slCreateEngine(SLObjectItf* pEngine, SLuint32 numOptions, const SLEngineOption* pEngineOptions,
                        SLuint32 numInterfaces, const SLInterfaceID* pInterfaceIds,
                        const SLboolean* pInterfaceRequired);

namespace trelvo {
namespace platform {
namespace opensles {

// Makes the named step answer 'result' from now on (0 clears it), so that
// callers' failure paths can be exercised: "slCreateEngine",
// "Engine.Realize", "Engine.GetInterface", "CreateOutputMix",
// "OutputMix.Realize", "CreateAudioPlayer", "Player.Realize",
// "Player.GetInterface.PLAY", "Player.GetInterface.BUFFERQUEUE",
// "RegisterCallback", "SetPlayState", "Enqueue".
void setStepResult(const char* step, SLresult result);
void clearStepResults();

// Live objects of each kind (engines, output mixes, players), for tests.
int liveObjects(const char* kind);

}  // namespace opensles
}  // namespace platform
}  // namespace trelvo

#endif
