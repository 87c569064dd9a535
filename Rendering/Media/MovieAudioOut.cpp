/*
 * Collects a movie's sound bytes into fixed-size blocks and passes each full block to the audio
 * output. open() must succeed before write() has any effect, and close() undoes it and may be
 * repeated. The free block count is shared with the output's callback and guarded by freeMutex,
 * while the ring position, fill level and stall flag have no lock and belong to the writing side.
 */
#include "Rendering/Media/MovieAudioOut.h"

#include "Rendering/Media/MovieTexture.h"

#include "Common/System/Logging.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace trelvo {

MovieAudioOut::MovieAudioOut() = default;

MovieAudioOut::~MovieAudioOut()
{
    close();
}

bool MovieAudioOut::open(int rate, int channelCount)
{
    // Makes reopening possible: an earlier output and its blocks are gone before the new format is
    // stored.
    close();
    sampleRate = rate;
    channels = channelCount;
    formatSet = true;
    const MovieTextureHooks& hooks = getMovieTextureHooks();
    output.reset(hooks.createAudioOutput ? hooks.createAudioOutput() : platform::audio::createAudioOutput());
    if (!output || !output->open(rate, channelCount, this)) {
        output.reset();
        logError("Unable to open wave mapper device, sound will not play");
        return false;
    }
    if (!allocateBlocks()) {
        // No sound rather than no process.
        logError("Memory allocation error");
        output->reset();
        output->close();
        output.reset();
        return false;
    }
    return true;
}

bool MovieAudioOut::allocateBlocks()
{
    freeBlocks();
    void* (*allocate)(size_t) = getMovieTextureHooks().allocateAudioBlock;
    // Starting with null entries lets freeBlocks run after a partial failure, since freeing null
    // does nothing.
    blocks.assign(kBlockCount, nullptr);
    for (unsigned char*& block : blocks) {
        // A block from the hook must come from an allocator that std::free accepts, because
        // freeBlocks releases it that way.
        block = static_cast<unsigned char*>(allocate ? allocate(kBlockSize) : std::calloc(1, kBlockSize));
        if (!block) {
            freeBlocks();
            return false;
        }
        std::memset(block, 0, kBlockSize);
    }
    std::lock_guard<std::mutex> lock(freeMutex);
    freeBlockCount = kBlockCount;
    current = 0;
    used = 0;
    stalled = false;
    return true;
}

void MovieAudioOut::freeBlocks()
{
    for (unsigned char* block : blocks)
        std::free(block);
    blocks.clear();
}

void MovieAudioOut::onAudioBlockDone()
{
    std::lock_guard<std::mutex> lock(freeMutex);
    ++freeBlockCount;
}

int MovieAudioOut::getFreeBlocks()
{
    std::lock_guard<std::mutex> lock(freeMutex);
    return freeBlockCount;
}

void MovieAudioOut::write(const unsigned char* bytes, size_t count, bool running)
{
    if (!output || blocks.empty())
        return;
    while (count > 0) {
        if (stalled) {
            // After a stall, audio is dropped until the output frees a block.
            if (getFreeBlocks() <= 0)
                return;
            stalled = false;
        }
        // Writing 10000 bytes into an empty ring fills block 0 with 8192 and hands it over; the
        // second pass puts the other 1808 into block 1. Those stay there until later writes fill
        // the block.
        const size_t n = std::min(count, static_cast<size_t>(kBlockSize - used));
        std::memcpy(blocks[current] + used, bytes, n);
        used += static_cast<int>(n);
        bytes += n;
        count -= n;
        if (used < kBlockSize)
            return;
        output->write(blocks[current], kBlockSize);
        ++blocksWritten;
        {
            std::lock_guard<std::mutex> lock(freeMutex);
            --freeBlockCount;
        }
        // A steady clock keeps the limit independent of changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxWaitMilliseconds);
        while (getFreeBlocks() <= 0) {
            if (!running) {
                logError("Waiting for free audio blocks but buffer is not playing");
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                logError("Audio output is not freeing blocks, dropping audio");
                // The rest of this call's bytes is lost, and the flag spares later calls from
                // waiting the full time again.
                stalled = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Blocks are reused in the order they were queued; after block 499 comes block 0.
        current = (current + 1) % kBlockCount;
        used = 0;
        if (stalled)
            return;
    }
}

void MovieAudioOut::pause()
{
    if (output)
        output->pause();
}

void MovieAudioOut::restart()
{
    if (output)
        output->restart();
}

void MovieAudioOut::reset()
{
    if (!formatSet || !output)
        return;
    // The output must let go of the queued blocks before they are zeroed. The lock is taken only
    // afterwards, because a callback during this call would need the same mutex.
    output->reset();
    std::lock_guard<std::mutex> lock(freeMutex);
    for (unsigned char* block : blocks)
        std::memset(block, 0, kBlockSize);
    freeBlockCount = kBlockCount;
    current = 0;
    used = 0;
    stalled = false;
}

void MovieAudioOut::close()
{
    if (output) {
        // The output was given pointers into the blocks, so it is closed before they are freed.
        output->close();
        output.reset();
    }
    freeBlocks();
}

}  // namespace trelvo
