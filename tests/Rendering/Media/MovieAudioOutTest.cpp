// A movie's sound blocks: free-block counting, the bounded wait on an output
// that stops freeing blocks, and reset.
#include "Rendering/Media/MovieAudioOut.h"

#include "Rendering/Media/MovieTexture.h"

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace trelvo {
namespace {

// Accepts every block and never reports one played.
class StalledOutput : public platform::audio::IAudioOutput {
public:
    // Counts writes across all instances. The output is created through a hook and the tests get
    // no pointer to it, so the count has to be reachable through the class. SetUp() sets it back
    // to zero.
    static int& writes()
    {
        static int n = 0;
        return n;
    }
    // The listener is stored but never called, so no block is reported done by itself; a test
    // plays that part by calling onAudioBlockDone().
    bool open(int rate, int channelCount, platform::audio::IAudioOutputListener* l) override
    {
        sampleRate = rate;
        channels = channelCount;
        listener = l;
        return true;
    }
    bool isOpen() const override { return true; }
    int getSampleRate() const override { return sampleRate; }
    int getChannels() const override { return channels; }
    bool write(const void*, size_t) override
    {
        ++writes();
        return true;
    }
    void pause() override {}
    void restart() override {}
    bool isPaused() const override { return false; }
    void reset() override {}
    void close() override {}
    const char* getDeviceName() const override { return "stalled"; }

    int sampleRate = 0, channels = 0;
    platform::audio::IAudioOutputListener* listener = nullptr;
};

platform::audio::IAudioOutput* createStalled()
{
    return new StalledOutput();
}

class MovieAudioOutTest : public ::testing::Test {
protected:
    // The hooks are in place before a test opens its MovieAudioOut, and TearDown() takes them away
    // after that local object is gone.
    void SetUp() override
    {
        level = getLogLevel();
        MovieTextureHooks hooks;
        hooks.createAudioOutput = &createStalled;
        setMovieTextureHooks(hooks);
        StalledOutput::writes() = 0;
        // Exactly one block's worth of bytes, so writing it once to an empty buffer fills one
        // block.
        block.assign(MovieAudioOut::kBlockSize, 1);
    }
    void TearDown() override
    {
        // Hooks and log level are global, so both are put back for the tests that follow.
        setMovieTextureHooks(MovieTextureHooks());
        setGlobalLogLevel(level);
    }
    int level = 1;
    std::vector<unsigned char> block;
};

TEST_F(MovieAudioOutTest, FullBlocksGoOutAndDoneNoticesFreeThem)
{
    MovieAudioOut out;
    ASSERT_TRUE(out.open(44100, 2));
    EXPECT_EQ(out.getFreeBlocks(), MovieAudioOut::kBlockCount);
    // Bytes gather until a block is full.
    out.write(block.data(), 5000, true);
    EXPECT_EQ(StalledOutput::writes(), 0);
    // 10000 bytes have now come in and one block has gone out; the bytes beyond kBlockSize stay
    // behind for the next one.
    out.write(block.data(), 5000, true);
    EXPECT_EQ(StalledOutput::writes(), 1);
    EXPECT_EQ(out.getFreeBlocks(), MovieAudioOut::kBlockCount - 1);
    // Three blocks' worth adds exactly three writes whatever remainder was waiting: 1 + 3 = 4.
    const std::vector<unsigned char> three(3 * MovieAudioOut::kBlockSize, 2);
    out.write(three.data(), three.size(), true);
    EXPECT_EQ(StalledOutput::writes(), 4);
    out.onAudioBlockDone();
    // Four blocks went out and one came back, so three are still in use.
    EXPECT_EQ(out.getFreeBlocks(), MovieAudioOut::kBlockCount - 3);
    out.reset();
    // Reset makes all blocks free again, including the three for which no notice came.
    EXPECT_EQ(out.getFreeBlocks(), MovieAudioOut::kBlockCount);
}

// An output that frees no block costs the writer one bounded wait, then the
// sound is dropped until a block comes free.
TEST_F(MovieAudioOutTest, StalledOutputNeverHangsTheWriter)
{
    MovieAudioOut out;
    ASSERT_TRUE(out.open(44100, 2));
    // Leaves one block free, so the timed part below begins just before the output runs out of
    // blocks.
    for (int i = 0; i < MovieAudioOut::kBlockCount - 1; ++i)
        out.write(block.data(), block.size(), true);
    EXPECT_EQ(out.getFreeBlocks(), 1);
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    // Uses the last free block and brings the count of writes to kBlockCount. The 50 writes after
    // it find nothing free, and the time is taken over all 51.
    out.write(block.data(), block.size(), true);
    for (int i = 0; i < 50; ++i)
        out.write(block.data(), block.size(), true);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string err = testing::internal::GetCapturedStderr();
    // The lower limit leaves 10 percent for timer inaccuracy. The upper one, 2.5 waits, is far
    // below what a wait in each write would take.
    EXPECT_GE(took, MovieAudioOut::kMaxWaitMilliseconds / 1000.0 * 0.9);
    EXPECT_LT(took, MovieAudioOut::kMaxWaitMilliseconds / 1000.0 * 2.5) << "one wait, not one per write";
    EXPECT_NE(err.find("ERROR: Audio output is not freeing blocks, dropping audio"), std::string::npos) << err;
    EXPECT_EQ(StalledOutput::writes(), MovieAudioOut::kBlockCount) << "dropped sound is not written";
    // A freed block lets sound through again.
    out.onAudioBlockDone();
    // Two notices rather than one: the write takes one block and the other stays free, so the
    // writer has no reason to wait again.
    out.onAudioBlockDone();
    setGlobalLogLevel(2);
    out.write(block.data(), block.size(), true);
    EXPECT_EQ(StalledOutput::writes(), MovieAudioOut::kBlockCount + 1);
}

TEST_F(MovieAudioOutTest, WaitingOnAPausedOutputGivesUpAtOnce)
{
    MovieAudioOut out;
    ASSERT_TRUE(out.open(48000, 1));
    for (int i = 0; i < MovieAudioOut::kBlockCount - 1; ++i)
        out.write(block.data(), block.size(), true);
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    // The last argument false says that the sound is not playing. No block could come free then,
    // so the call must report this and return instead of waiting its full time.
    out.write(block.data(), block.size(), false);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(took, 0.2);
    EXPECT_NE(err.find("ERROR: Waiting for free audio blocks but buffer is not playing"), std::string::npos) << err;
}

// Calls 1 to 10 return memory and 11 to 19 return null; at call 20 the remainder is 0, so memory
// is returned and the cycle starts over. The counter is never reset, and the failure is reached
// only if open() asks for more than ten blocks.
void* failAfterTen(size_t bytes)
{
    static int calls = 0;
    return ++calls % 20 > 10 ? nullptr : std::malloc(bytes);
}

TEST_F(MovieAudioOutTest, FailedBlockAllocationClosesTheOutput)
{
    MovieTextureHooks hooks;
    // Setting hooks replaces the whole set from SetUp(), so the stalled output has to be named
    // again beside the failing allocator.
    hooks.createAudioOutput = &createStalled;
    hooks.allocateAudioBlock = &failAfterTen;
    setMovieTextureHooks(hooks);
    setGlobalLogLevel(1);
    MovieAudioOut out;
    testing::internal::CaptureStderr();
    // The failure comes after ten blocks were obtained, so this covers giving up halfway, not just
    // at the first block.
    EXPECT_FALSE(out.open(44100, 2));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Memory allocation error"), std::string::npos) << err;
    EXPECT_FALSE(out.isOpen());
    out.write(block.data(), block.size(), true);  // silently nothing
    EXPECT_EQ(StalledOutput::writes(), 0);
}

}  // namespace
}  // namespace trelvo
