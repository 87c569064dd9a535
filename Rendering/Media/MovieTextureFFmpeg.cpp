/*
 * Plays a movie file through FFmpeg, handing its pictures to a geometry and its sound to an audio
 * output. readPackets() fills two packet queues that decodeVideoFrame() and decodeAudio() empty;
 * update() drives all three against playbackTime, which advances only while the movie plays and
 * its geometry is rendered. One picture is decoded ahead and waits in rgbaBuffer until its time
 * has passed. A null timer tells update() to prime the first picture, and stop() leaves that state
 * behind. The playback methods take stateMutex and some call others, so its owner must be able to
 * lock it again.
 */
#include "Rendering/Media/MovieTextureFFmpeg.h"

#include "Rendering/Media/MovieFrameSink.h"

#include <trelvo/IMovieTextureCallback.h>

#include "Common/Images/Image.h"
#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace trelvo {

namespace {

typedef std::lock_guard<common::Mutex> Lock;

// The caller owns the result; deleteTimer() frees it. The hooks are looked up on each call, so a
// replaced hook takes effect with the next timer.
common::ITimer* newTimer()
{
    const MovieTextureHooks& hooks = getMovieTextureHooks();
    return hooks.createTimer ? hooks.createTimer() : common::createTimer();
}

// Seconds per picture of a stream when pictures carry no duration.
double nominalFrameDuration(const AVStream* stream)
{
    // Both terms are checked because the rate is inverted: 30000/1001 pictures per second becomes
    // 1001/30000, about 0.0334 seconds. The average rate comes first, then r_frame_rate, then 25
    // pictures per second.
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
        return av_q2d(av_inv_q(stream->avg_frame_rate));
    if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
        return av_q2d(av_inv_q(stream->r_frame_rate));
    return 1.0 / 25.0;
}

}  // namespace

// The queue takes over the packet; whoever pops it has to free it. The byte count covers the
// payload alone, and pop() subtracts the same size, so a queued packet must not be resized.
void ClarvexMobileMovieTextureFFmpeg::PacketQueue::push(AVPacket* packet)
{
    Lock lock(mutex);
    packets.push_back(packet);
    bytes += packet->size;
}

// Null means the queue is empty at this moment, not that the file has ended; the decoders check
// endOfFile to tell the two apart.
AVPacket* ClarvexMobileMovieTextureFFmpeg::PacketQueue::pop()
{
    Lock lock(mutex);
    if (packets.empty())
        return nullptr;
    AVPacket* packet = packets.front();
    packets.pop_front();
    bytes -= packet->size;
    return packet;
}

void ClarvexMobileMovieTextureFFmpeg::PacketQueue::clear()
{
    Lock lock(mutex);
    // av_packet_free() nulls just the loop's copy of the pointer, so the deque holds dangling
    // pointers until it is cleared below, still under the lock.
    for (AVPacket* packet : packets)
        av_packet_free(&packet);
    packets.clear();
    bytes = 0;
}

ClarvexMobileMovieTextureFFmpeg::ClarvexMobileMovieTextureFFmpeg(IGeometry* geometry, IMovieTextureCallback* callback,
                                                                 const Path& path, IRenderer* renderer,
                                                                 bool transparent)
    : IMovieTexture(geometry, callback, path, renderer, transparent)
{
    looping = false;
    audioRunning = true;
    // A failed open leaves opened false, and play() uses that to try opening the file again.
    if (!open()) {
        status = EPLAYBACK_STATUS_ERROR;
        return;
    }
    setUpMovieTexture();
    status = EPLAYBACK_STATUS_STOPPED;
}

// No lock is taken here, so no other thread may still be inside a method of this movie.
ClarvexMobileMovieTextureFFmpeg::~ClarvexMobileMovieTextureFFmpeg()
{
    closeFile();
    deleteTimer();
}

// Works from any half-opened state, which lets open() call it on its failure paths: the FFmpeg
// release functions accept null, and the stream indexes go back to -1.
void ClarvexMobileMovieTextureFFmpeg::closeFile()
{
    audioQueue.clear();
    videoQueue.clear();
    avcodec_free_context(&videoContext);
    avcodec_free_context(&audioContext);
    av_frame_free(&frame);
    sws_freeContext(scaler);
    // sws_freeContext() takes the pointer by value, unlike the other release calls, so it has to
    // be nulled by hand to avoid a second free.
    scaler = nullptr;
    avformat_close_input(&formatContext);
    if (audioOut.isOpen()) {
        audioOut.reset();
        audioOut.close();
    }
    // The resampler is built for one stream's layout and rate; dropping it makes decodeAudio()
    // build a new one after the next open().
    swr_free(&resampler);
    resampleBuffer.clear();
    resampleBuffer.shrink_to_fit();
    videoStream = -1;
    audioStream = -1;
    opened = false;
}

// Builds everything from the demuxer to the pixel buffer and sets opened last. Trouble with the
// video fails the whole open; trouble with the sound just leaves a silent movie.
bool ClarvexMobileMovieTextureFFmpeg::open()
{
    if (audioStream >= 0 || audioOut.isOpen()) {
        audioOut.reset();
        audioOut.close();
    }
    closeFile();
    hasAudio = true;
    // FFmpeg's own messages follow the library's log level.
    av_log_set_level(getLogLevel() <= 1 ? AV_LOG_ERROR : AV_LOG_QUIET);
    // The file as a plain local file: no protocol prefix in its name counts,
    // and nothing inside it (playlists, references) reaches other protocols.
    const std::string url = std::string("file:") + path.asFSEncoding().c_str();
    // A named pipe or a device would block the opening thread.
    if (common::isSpecialFile(path)) {
        logError("Couldn't load video file '%s', it is not a regular file", path.asStringForLogging());
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int openResult = avformat_open_input(&formatContext, url.c_str(), nullptr, &options);
    // avformat_open_input() leaves the options it did not use in the dictionary, so it is freed
    // whether the open succeeded or not.
    av_dict_free(&options);
    if (openResult < 0) {
        formatContext = nullptr;
        logError("Couldn't load video file '%s', probably invalid file or unsupported codec?",
                 path.asStringForLogging());
        return false;
    }
    avformat_find_stream_info(formatContext, nullptr);

    // A later stream of the same kind replaces an earlier one: with video at 0 and sound at 1 and
    // 2, audioStream ends as 2.
    for (unsigned int i = 0; i < formatContext->nb_streams; ++i) {
        const AVMediaType type = formatContext->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO) {
            videoStream = static_cast<int>(i);
            videoQueue.clear();
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            audioStream = static_cast<int>(i);
            audioQueue.clear();
        }
    }
    if (videoStream < 0) {
        logError("Couldn't load video file '%s', probably invalid file or unsupported codec?",
                 path.asStringForLogging());
        closeFile();
        return false;
    }

    // Video.
    AVStream* vstream = formatContext->streams[videoStream];
    videoCodec = avcodec_find_decoder(vstream->codecpar->codec_id);
    if (!videoCodec) {
        logError("Video codec not found (%i)", static_cast<int>(vstream->codecpar->codec_id));
        closeFile();
        return false;
    }
    videoContext = avcodec_alloc_context3(videoCodec);
    if (!videoContext || avcodec_parameters_to_context(videoContext, vstream->codecpar) < 0) {
        logError("Unable to decode video codec");
        closeFile();
        return false;
    }
    // Gives the decoder the unit of the packet timestamps; decodeVideoFrame() converts with the
    // same time base.
    videoContext->pkt_timebase = vstream->time_base;
    if (avcodec_open2(videoContext, videoCodec, nullptr) < 0) {
        logError("Unable to decode video codec");
        closeFile();
        return false;
    }
    width = videoContext->width;
    height = videoContext->height;
    // The size is checked before it goes into the buffer arithmetic below, where width * height *
    // 4 bytes are allocated.
    if (width <= 0 || height <= 0 || av_image_check_size(width, height, 0, nullptr) < 0) {
        logError("Unable to decode video codec");
        closeFile();
        return false;
    }
    colorFormat = common::ECF_RGBA8;
    // A missing or zero sample aspect ratio means square pixels.
    AVRational sar = vstream->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = vstream->codecpar->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    // Pixel shape counts as well as size: 720 by 576 with 16:15 pixels gives 11520 / 8640, about
    // 1.333. A transparent movie carries colour and alpha side by side, so half its width is
    // shown.
    displayAspect = static_cast<float>((static_cast<double>(sar.num) * width) / (static_cast<double>(sar.den) * height));
    if (transparent)
        displayAspect *= 0.5f;

    // Audio: only decoders that deliver planar float.
    if (audioStream >= 0) {
        AVStream* astream = formatContext->streams[audioStream];
        audioCodec = avcodec_find_decoder(astream->codecpar->codec_id);
        bool planarFloat = false;
        if (audioCodec && audioCodec->sample_fmts)
            for (const AVSampleFormat* f = audioCodec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                planarFloat = planarFloat || *f == AV_SAMPLE_FMT_FLTP;
        if (audioCodec && planarFloat) {
            audioContext = avcodec_alloc_context3(audioCodec);
            bool ok = audioContext && avcodec_parameters_to_context(audioContext, astream->codecpar) >= 0;
            if (ok) {
                audioContext->pkt_timebase = astream->time_base;
                // This is a request the decoder may ignore, which is why sample_fmt is checked
                // again once it is open.
                audioContext->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
                const int channels = audioContext->ch_layout.nb_channels;
                ok = audioContext->sample_rate > 0 && channels > 0;
                if (ok)
                    audioOut.open(audioContext->sample_rate, channels);
                ok = ok && avcodec_open2(audioContext, audioCodec, nullptr) >= 0;
            }
            if (!ok) {
                logError("Unable to decode audio codec");
            } else if (audioContext->sample_fmt != AV_SAMPLE_FMT_FLTP) {
                logError("Assertion failed: FFmpeg decoder not outputting AV_SAMPLE_FMT_FLTP");
                ok = false;
            }
            // Resetting audioStream turns hasAudio off below, and readPackets() then frees sound
            // packets instead of queueing them.
            if (!ok) {
                avcodec_free_context(&audioContext);
                audioOut.close();
                audioStream = -1;
            }
        } else if (audioCodec) {
            logError("Assertion failed: FFmpeg decoder not outputting AV_SAMPLE_FMT_FLTP");
            audioStream = -1;
        } else {
            logError("Unable to decode audio codec");
            audioStream = -1;
        }
    }
    if (audioStream < 0)
        hasAudio = false;

    scaler = sws_getContext(width, height, videoContext->pix_fmt == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P
                                                                                    : videoContext->pix_fmt,
                            width, height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
    frame = av_frame_alloc();
    // Running out of memory leaves the buffer empty, so it is handled by the same check as a
    // missing scaler or frame.
    try {
        rgbaBuffer.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        rgbaBuffer.clear();
    }
    if (!scaler || !frame || rgbaBuffer.empty()) {
        logError("Unable to decode video codec");
        closeFile();
        return false;
    }
    // A reopened file starts with fresh flags; a set resamplerFailed would keep decodeAudio() from
    // ever trying the new stream.
    resamplerFailed = false;
    endOfFile = false;
    videoDrainSent = false;
    audioDrainSent = false;
    opened = true;
    return true;
}

// Needs the size found by open(), so it runs after a successful open, from the constructor or from
// play(). The geometry gets a zeroed picture of the shown size to start with.
void ClarvexMobileMovieTextureFFmpeg::setUpMovieTexture()
{
    const int w = transparent ? (width >> 1) : width;
    // play() can come here again after a reopen, so the previous image is released first. A
    // transparent movie needs pixels of its own for the merged picture; otherwise
    // copyFrameToImage() assigns a view of rgbaBuffer.
    delete frameImage;
    if (transparent)
        frameImage = new graphics::Image(w, height, colorFormat);
    else
        frameImage = new graphics::Image();
    if (!geometry) {
        logError("setUpMovieTexture called without a valid geometry!");
        return;
    }
    try {
        std::vector<unsigned char> zeros(static_cast<size_t>(w) * height * 4, 0);
        ImageStruct blank(zeros.data(), w, height, common::ECF_RGBA8, true, 0, nullptr, 0);
        geometry->setTexture(stlcompat::String(path.asUTF8()), blank, true);
    } catch (const std::bad_alloc&) {
        logError("Memory allocation error");
    }
}

int64_t ClarvexMobileMovieTextureFFmpeg::getQueuedVideoBytes()
{
    Lock lock(videoQueue.mutex);
    return videoQueue.bytes;
}

int64_t ClarvexMobileMovieTextureFFmpeg::getQueuedAudioBytes()
{
    Lock lock(audioQueue.mutex);
    return audioQueue.bytes;
}

// Reads until a queue limit stops it and returns 1, or returns -1 without a file, without memory
// or when reading ends. Limits are tested before each read, so a queue can pass its limit by up to
// one packet.
int ClarvexMobileMovieTextureFFmpeg::readPackets()
{
    if (!formatContext)
        return -1;
    // The video queue bounds reading; the audio one only with a sound stream,
    // and never while no picture is queued.
    for (;;) {
        const int64_t videoBytes = getQueuedVideoBytes();
        if (videoBytes >= kVideoQueueLimit)
            break;
        // Sound alone cannot stop reading: with 90000 bytes of sound and no video packet queued,
        // reading goes on until a picture arrives, as decodeVideoFrame() would otherwise find
        // nothing.
        if (hasAudio && getQueuedAudioBytes() >= kAudioQueueLimit) {
            Lock lock(videoQueue.mutex);
            if (!videoQueue.packets.empty())
                break;
        }
        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return -1;
        if (av_read_frame(formatContext, packet) < 0) {
            av_packet_free(&packet);
            // Any read error counts as the end of the file; the decoders may then drain what they
            // still hold.
            endOfFile = true;
            return -1;
        }
        if (packet->stream_index == videoStream)
            videoQueue.push(packet);
        else if (hasAudio && packet->stream_index == audioStream)
            audioQueue.push(packet);
        else
            av_packet_free(&packet);
    }
    return 1;
}

// Leaves one picture's time in videoTime and, unless skipConversion is set, its pixels in
// rgbaBuffer. It returns 1 for a picture and -1 for none; update() takes -1 as the end of the
// movie.
int ClarvexMobileMovieTextureFFmpeg::decodeVideoFrame(bool skipConversion)
{
    if (!videoContext || !frame)
        return -1;
    for (;;) {
        const int rc = avcodec_receive_frame(videoContext, frame);
        if (rc == 0)
            break;
        // EAGAIN means the decoder wants more input. Anything else ends the call, including the
        // end-of-stream code that follows a completed drain.
        if (rc != AVERROR(EAGAIN))
            return -1;
        AVPacket* packet = videoQueue.pop();
        if (!packet) {
            // At the end of the file the decoder gives up the pictures it holds.
            if (!endOfFile || videoDrainSent)
                return -1;
            // The null packet that starts draining is sent once per pass through the file; stop()
            // clears the flag together with the decoder's state.
            videoDrainSent = true;
            if (avcodec_send_packet(videoContext, nullptr) < 0)
                return -1;
            continue;
        }
        const int sent = avcodec_send_packet(videoContext, packet);
        av_packet_free(&packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return -1;
    }
    const AVStream* stream = formatContext->streams[videoStream];
    float t = 0.0f;
    // A picture without a timestamp is timed by the prediction, as 0 is.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        t = static_cast<float>(frame->best_effort_timestamp * av_q2d(stream->time_base));
    // A real timestamp also resets the prediction, so rounding errors do not pile up. At 25
    // pictures per second without timestamps, pictures land at 0, 0.04 and 0.08 seconds.
    if (t == 0.0f)
        t = nextVideoTime;
    else
        nextVideoTime = t;
    // The packet's own duration wins over the nominal rate. Each repeat adds half a picture: 0.04
    // seconds with repeat_pict 1 becomes 0.06.
    double duration = frame->pkt_duration > 0 ? frame->pkt_duration * av_q2d(stream->time_base)
                                               : nominalFrameDuration(stream);
    nextVideoTime += static_cast<float>(duration * (1.0 + 0.5 * frame->repeat_pict));
    videoTime = t;
    if (!skipConversion)
        convertPicture();
    av_frame_unref(frame);
    return 1;
}

// Writes tightly packed RGBA rows of width * 4 bytes into rgbaBuffer, replacing the picture there,
// so that one must be shown before the next is converted.
bool ClarvexMobileMovieTextureFFmpeg::convertPicture()
{
    // Pictures whose size or format differ from the stream's are scaled to it.
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                  height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler || frame->width <= 0 || frame->height <= 0)
        return false;
    uint8_t* dst[4] = {rgbaBuffer.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 4, 0, 0, 0};
    return sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0;
}

// Decodes one sound frame and passes it on. It returns 0 when a frame was consumed, even a dropped
// one, and -1 when no more can be had now, which ends the loop in update().
int ClarvexMobileMovieTextureFFmpeg::decodeAudio()
{
    if (status != EPLAYBACK_STATUS_PLAYING || !audioContext || resamplerFailed)
        return -1;
    // update() pauses the output while the geometry is hidden; the first decode after it is shown
    // again restarts it here.
    if (!audioRunning && audioOut.isOpen()) {
        audioOut.restart();
        audioRunning = true;
    }
    AVFrame* samples = av_frame_alloc();
    if (!samples)
        return -1;
    for (;;) {
        const int rc = avcodec_receive_frame(audioContext, samples);
        if (rc == 0)
            break;
        if (rc != AVERROR(EAGAIN)) {
            av_frame_free(&samples);
            return -1;
        }
        AVPacket* packet = audioQueue.pop();
        if (!packet) {
            // With the queue empty, the decoder is drained once at the end of the file; before
            // that, the call gives up until readPackets() brings more.
            if (!endOfFile || audioDrainSent || avcodec_send_packet(audioContext, nullptr) < 0) {
                av_frame_free(&samples);
                return -1;
            }
            audioDrainSent = true;
            continue;
        }
        const int sent = avcodec_send_packet(audioContext, packet);
        av_packet_free(&packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            av_frame_free(&samples);
            return -1;
        }
    }
    const int inRate = audioContext->sample_rate;
    // Sound is resampled to the output's rate. Without an open output the stream's own values are
    // used, so decoding and audioTime carry on.
    const int outRate = audioOut.isOpen() ? audioOut.getSampleRate() : inRate;
    const int outChannels = audioOut.isOpen() ? audioOut.getChannels() : audioContext->ch_layout.nb_channels;
    if (!resampler) {
        const int rc = swr_alloc_set_opts2(&resampler, &audioContext->ch_layout, AV_SAMPLE_FMT_FLT, outRate,
                                           &audioContext->ch_layout, audioContext->sample_fmt, inRate, 0, nullptr);
        // The same channel layout is given for both sides, so the resampler changes rate and
        // sample layout but not the channel count; an output with a different count is refused.
        if (rc < 0 || !resampler || swr_init(resampler) < 0 ||
            outChannels != audioContext->ch_layout.nb_channels) {
            logError("Could not initialize audio resampling");
            swr_free(&resampler);
            // Stays set until the next open(), so later calls return at once instead of failing
            // and logging for every frame.
            resamplerFailed = true;
            av_frame_free(&samples);
            return -1;
        }
        resamplerChannels = audioContext->ch_layout.nb_channels;
        resamplerRate = inRate;
    }
    const int frameSamples = samples->nb_samples;
    // A frame that does not match the resampler's input is dropped unread.
    if (samples->ch_layout.nb_channels != resamplerChannels || samples->sample_rate != resamplerRate ||
        samples->format != AV_SAMPLE_FMT_FLTP || frameSamples <= 0) {
        av_frame_free(&samples);
        return 0;
    }
    // Counts the samples still held in the resampler and rounds up, so the output always fits.
    // From 44100 to 48000 with no delay, 1024 samples need 1115, or 8920 bytes for two channels.
    const int64_t outSamples =
        av_rescale_rnd(swr_get_delay(resampler, inRate) + frameSamples, outRate, inRate, AV_ROUND_UP);
    const int64_t bytes = outSamples * 4 * outChannels;
    // The buffer grows and is kept for later frames, so allocation soon stops.
    if (bytes > static_cast<int64_t>(resampleBuffer.size())) {
        try {
            resampleBuffer.resize(static_cast<size_t>(bytes));
        } catch (...) {
            logError("Cannot allocate %d bytes buffer for audio resampling", static_cast<int>(bytes));
            av_frame_free(&samples);
            return -1;
        }
    }
    uint8_t* out = resampleBuffer.data();
    const int converted = swr_convert(resampler, &out, static_cast<int>(outSamples),
                                      const_cast<const uint8_t**>(samples->extended_data), frameSamples);
    if (converted < 0) {
        logError("Failed to resample audio");
    } else {
        // Fewer samples than estimated may come out, so the length written follows converted: 4
        // bytes for each float of each channel.
        audioOut.write(resampleBuffer.data(), static_cast<size_t>(converted) * 4 * outChannels, audioRunning);
    }
    // Counts input samples, 1024 at 44100 being about 0.023 seconds, and moves on even when
    // conversion failed. It measures sound decoded, not sound heard.
    audioTime += static_cast<float>(frameSamples) / static_cast<float>(inRate);
    av_frame_free(&samples);
    return 0;
}

void ClarvexMobileMovieTextureFFmpeg::copyFrameToImage()
{
    if (!frameImage || rgbaBuffer.empty())
        return;
    if (!transparent) {
        *frameImage = graphics::Image::view(rgbaBuffer.data(), width, height, width * 4, common::ECF_RGBA8);
        frameImage->setOriginIsUpperLeft(true);
        return;
    }
    // Colour from the left half, alpha from the red of the right half.
    const int w = width >> 1;
    unsigned char* dst = frameImage->getData();
    if (!dst)
        return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rgbaBuffer.data() + static_cast<size_t>(y) * width * 4;
        // The image's own stride is used for the target, as its rows need not be packed like those
        // of rgbaBuffer.
        unsigned char* out = dst + static_cast<size_t>(y) * frameImage->getStride();
        for (int j = 0; j < w; ++j) {
            out[4 * j] = row[4 * j];
            out[4 * j + 1] = row[4 * j + 1];
            out[4 * j + 2] = row[4 * j + 2];
            out[4 * j + 3] = row[4 * (w + j)];
        }
    }
    frameImage->setOriginIsUpperLeft(true);
}

void ClarvexMobileMovieTextureFFmpeg::showFrame()
{
    copyFrameToImage();
    handOverFrame();
}

void ClarvexMobileMovieTextureFFmpeg::handOverFrame()
{
    // The cast gives null for a null geometry as well as for one that takes no pictures, so both
    // cases are skipped.
    IMovieFrameSink* sink = dynamic_cast<IMovieFrameSink*>(geometry);
    if (sink && frameImage)
        sink->uploadMovieFrame(*frameImage);
}

void ClarvexMobileMovieTextureFFmpeg::deleteTimer()
{
    delete timer;
    timer = nullptr;
}

// Called by update() with stateMutex held, so other threads' commands wait until the callback
// returns.
void ClarvexMobileMovieTextureFFmpeg::endOfMovie()
{
    stop();
    // The movie is already stopped and rewound when the callback runs. looping is read afterwards,
    // so a play(false) made in the callback is respected; the movie has to outlive the callback.
    if (callback)
        callback->onMovieTextureEnd(this, geometry);
    if (looping) {
        play(true);
        deleteTimer();
    }
}

// The order matters: advance the clock, top up the sound, catch up if late, then show the waiting
// picture and decode the next.
void ClarvexMobileMovieTextureFFmpeg::update()
{
    Lock lock(stateMutex);
    if (!formatContext)
        return;
    const bool playing = status == EPLAYBACK_STATUS_PLAYING && geometry && geometry->getIsRendered();
    if (!playing) {
        // Hidden or paused time does not count.
        if (timer)
            timer->start();
        // The flag makes the pause happen once rather than on every hidden frame.
        if (audioRunning) {
            audioRunning = false;
            audioOut.pause();
        }
        return;
    }
    // First step after opening, stopping or looping: a picture is decoded before the clock starts,
    // so the time spent on that does not count as playback.
    if (!timer) {
        readPackets();
        videoTime = 0.0f;
        if (decodeVideoFrame(false) < 0) {
            endOfMovie();
            return;
        }
        timer = newTimer();
        timer->start();
        playbackTime = 0.0f;
        audioTime = 0.0f;
    }
    // The timer is restarted below, so each step adds just the time since the last one: frames 16
    // ms apart add 0.016 seconds each.
    playbackTime += timer->getElapsedMilliseconds() / 1000.0f;
    position = playbackTime;
    timer->start();

    // Keeps sound about 0.15 seconds ahead of the clock. At 2.00 with sound decoded to 2.10, three
    // frames of 0.023 seconds carry it past 2.15.
    while (playbackTime + 0.15f > audioTime)
        if (decodeAudio() == -1)
            break;

    // Two thresholds keep small delays from dropping pictures. With the clock at 10.0 and the
    // picture at 9.4, skipping starts and goes on until a picture reaches 9.945.
    if (videoTime + 0.5f < playbackTime) {
        // Far behind: pictures are skipped unconverted until nearly due.
        while (videoTime + 0.055f < playbackTime) {
            readPackets();
            // Skipped pictures still pass through the decoder, since later ones may be built from
            // them; just the conversion is saved.
            if (decodeVideoFrame(true) < 0) {
                endOfMovie();
                return;
            }
        }
    }
    if (videoTime < playbackTime) {
        // The waiting picture is handed over before the next decode, which overwrites rgbaBuffer.
        showFrame();
        readPackets();
        if (decodeVideoFrame(false) < 0)
            endOfMovie();
    }
}

void ClarvexMobileMovieTextureFFmpeg::play(bool loop)
{
    Lock lock(stateMutex);
    status = EPLAYBACK_STATUS_PLAYING;
    looping = loop;
    // Retries a file that did not open earlier; the image and the blank texture depend on the size
    // found by open().
    if (!opened && open())
        setUpMovieTexture();
    if (!opened) {
        status = EPLAYBACK_STATUS_ERROR;
        return;
    }
    // Restarting the timer keeps the time spent paused out of playbackTime.
    if (timer)
        timer->start();
    if (!audioRunning) {
        audioOut.restart();
        audioRunning = true;
    }
}

void ClarvexMobileMovieTextureFFmpeg::pause()
{
    Lock lock(stateMutex);
    status = EPLAYBACK_STATUS_PAUSED;
    audioOut.pause();
    audioRunning = false;
}

// Rewinds the demuxer, queues, decoders and clocks together; a part left behind would mix data
// from the old position with the new start.
void ClarvexMobileMovieTextureFFmpeg::stop()
{
    Lock lock(stateMutex);
    if (!formatContext)
        return;
    status = EPLAYBACK_STATUS_STOPPED;
    // Streams without timestamps rewind by bytes.
    if (av_seek_frame(formatContext, videoStream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(formatContext, -1, 0, AVSEEK_FLAG_BYTE) < 0 && formatContext->pb) {
        // Last resort when both seeks fail: the raw file position is moved, and the demuxer must
        // then drop what it had buffered.
        avio_seek(formatContext->pb, 0, SEEK_SET);
        avformat_flush(formatContext);
    }
    videoQueue.clear();
    audioQueue.clear();
    // Besides dropping old reference pictures, the flush ends draining; a drained decoder accepts
    // no packets until then.
    if (videoContext)
        avcodec_flush_buffers(videoContext);
    if (audioContext)
        avcodec_flush_buffers(audioContext);
    endOfFile = false;
    videoDrainSent = false;
    audioDrainSent = false;
    nextVideoTime = 0.0f;
    videoTime = 0.0f;
    audioTime = 0.0f;
    playbackTime = 0.0f;
    position = 0.0f;
    // With no timer, the next playing update() primes the first picture again.
    deleteTimer();
    audioOut.reset();
    if (audioOut.isOpen() && audioRunning)
        audioOut.pause();
    audioRunning = false;
}

void ClarvexMobileMovieTextureFFmpeg::onApplicationPause()
{
    Lock lock(stateMutex);
    // Saved before pause() overwrites the status, so that onApplicationResume() restarts a movie
    // that was playing and leaves a paused or stopped one alone.
    savedStatus = status;
    savedPosition = position;
    savedLooping = looping;
    pause();
}

void ClarvexMobileMovieTextureFFmpeg::onApplicationResume()
{
    Lock lock(stateMutex);
    if (savedStatus == EPLAYBACK_STATUS_PLAYING)
        play(savedLooping);
}

void ClarvexMobileMovieTextureFFmpeg::sizeGeometry()
{
    IMovieFrameSink* sink = dynamic_cast<IMovieFrameSink*>(geometry);
    if (!sink || displayAspect <= 0.0f)
        return;
    // The width is fixed at 100 and the height follows from the aspect: 1.7778 gives about 56.25.
    // The check above keeps a zero aspect out of the division.
    sink->fitToMovie(100.0f, 100.0f / displayAspect);
}

void ClarvexMobileMovieTextureFFmpeg::prepareFirstFrame()
{
    Lock lock(stateMutex);
    if (!formatContext)
        return;
    readPackets();
    decodeVideoFrame(false);
    copyFrameToImage();
    sizeGeometry();
    handOverFrame();
    // Decoding the preview used up packets and moved the clocks, so the movie is rewound to let
    // play() begin with the same picture. This also stops a movie that is already playing.
    stop();
}

// The position moves in update(), once per rendered frame, so calls between two frames return the
// same value; a movie in error reports 0.
float ClarvexMobileMovieTextureFFmpeg::getPosition()
{
    Lock lock(stateMutex);
    return status != EPLAYBACK_STATUS_ERROR ? position : 0.0f;
}

}  // namespace trelvo
