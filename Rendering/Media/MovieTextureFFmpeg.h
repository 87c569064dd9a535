#ifndef TRELVO_RENDERING_MOVIETEXTUREFFMPEG_H
#define TRELVO_RENDERING_MOVIETEXTUREFFMPEG_H

// The movie texture over FFmpeg: demultiplexing into two packet queues,
// decoding on the renderer's thread paced by the playback clock, pictures
// converted to RGBA and sound resampled to interleaved float.

#include "Rendering/Media/MovieAudioOut.h"
#include "Rendering/Media/MovieTexture.h"

#include "Common/System/Mutex.h"

#include <cstdint>
#include <deque>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace trelvo {

class ClarvexMobileMovieTextureFFmpeg : public IMovieTexture {
public:
    // Read-ahead limits of the packet queues, in bytes.
    static constexpr int64_t kAudioQueueLimit = 81920;
    static constexpr int64_t kVideoQueueLimit = 0x140000;

    ClarvexMobileMovieTextureFFmpeg(IGeometry* geometry, IMovieTextureCallback* callback, const Path& path,
                                    IRenderer* renderer, bool transparent);
    ~ClarvexMobileMovieTextureFFmpeg() override;

    void update() override;
    void play(bool loop) override;
    void pause() override;
    void stop() override;
    const Path& getPath() const override { return path; }
    void onApplicationPause() override;
    void onApplicationResume() override;
    void prepareFirstFrame() override;
    float getPosition() override;

    bool hasAudioStream() const { return hasAudio; }
    // Bytes held by the packet queues (for tests).
    int64_t getQueuedVideoBytes();
    int64_t getQueuedAudioBytes();
    // Seconds of the picture decoded last, and of the sound decoded so far.
    float getVideoTime() const { return videoTime; }
    float getAudioTime() const { return audioTime; }
    MovieAudioOut& getAudioOut() { return audioOut; }

private:
    struct PacketQueue {
        std::deque<AVPacket*> packets;
        int64_t bytes = 0;
        common::Mutex mutex{true};
        void push(AVPacket* packet);
        AVPacket* pop();
        void clear();
    };

    bool open();
    void closeFile();
    void setUpMovieTexture();
    int readPackets();
    int decodeVideoFrame(bool skipConversion);
    int decodeAudio();
    bool convertPicture();
    void copyFrameToImage();
    void showFrame();
    // Gives the current picture to the geometry (when it takes pictures).
    void handOverFrame();
    void endOfMovie();
    void deleteTimer();
    void sizeGeometry();

    PacketQueue audioQueue;
    PacketQueue videoQueue;
    common::Mutex stateMutex{true};

    float nextVideoTime = 0.0f;
    float videoTime = 0.0f;
    float audioTime = 0.0f;
    float playbackTime = 0.0f;
    float position = 0.0f;

    AVFormatContext* formatContext = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    AVCodecContext* videoContext = nullptr;
    AVCodecContext* audioContext = nullptr;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    AVFrame* frame = nullptr;
    std::vector<unsigned char> rgbaBuffer;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    bool resamplerFailed = false;
    int resamplerChannels = 0;
    int resamplerRate = 0;
    std::vector<unsigned char> resampleBuffer;
    bool hasAudio = false;
    bool endOfFile = false;
    bool videoDrainSent = false;
    bool audioDrainSent = false;

    EPLAYBACK_STATUS savedStatus = EPLAYBACK_STATUS_STOPPED;
    float savedPosition = 0.0f;
    bool savedLooping = false;

    MovieAudioOut audioOut;
    bool audioRunning = true;
};

}  // namespace trelvo

#endif
