#ifndef TRELVO_RENDERING_MOVIEAUDIOOUT_H
#define TRELVO_RENDERING_MOVIEAUDIOOUT_H

// A movie's sound: a ring of fixed-size blocks filled with interleaved float
// samples and handed to the audio output as each becomes full. The output's
// thread reports played blocks; the writer waits (bounded) for a free one.

#include "platform/audio/AudioOutput.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace trelvo {

class MovieAudioOut : public platform::audio::IAudioOutputListener {
public:
    static constexpr int kBlockCount = 500;
    static constexpr int kBlockSize = 8192;
    // Longest wait for a free block before audio is dropped.
    static constexpr int kMaxWaitMilliseconds = 1000;

    MovieAudioOut();
    ~MovieAudioOut() override;
    MovieAudioOut(const MovieAudioOut&) = delete;
    MovieAudioOut& operator=(const MovieAudioOut&) = delete;

    // Opens the output for sampleRate and channels of 32-bit float. False
    // (and no sound) when the device or the blocks are not available.
    bool open(int sampleRate, int channels);
    bool isOpen() const { return output != nullptr; }
    int getSampleRate() const { return sampleRate; }
    int getChannels() const { return channels; }

    // Appends bytes, handing full blocks to the output. running tells whether
    // the output is playing (a paused output frees no block).
    void write(const unsigned char* bytes, size_t count, bool running);
    void pause();
    void restart();
    // Drops everything queued: all blocks free, the ring back at block 0.
    void reset();
    // Plays what is queued, then closes the output and frees the blocks.
    void close();

    int getFreeBlocks();
    // Blocks handed to the output so far (for tests).
    long getBlocksWritten() const { return blocksWritten; }

    void onAudioBlockDone() override;

private:
    bool allocateBlocks();
    void freeBlocks();

    std::unique_ptr<platform::audio::IAudioOutput> output;
    std::vector<unsigned char*> blocks;
    int used = 0;
    int current = 0;
    int sampleRate = 0;
    int channels = 0;
    bool formatSet = false;
    bool stalled = false;
    long blocksWritten = 0;
    std::mutex freeMutex;
    int freeBlockCount = 0;
};

}  // namespace trelvo

#endif
