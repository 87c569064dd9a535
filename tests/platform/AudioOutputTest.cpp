// The audio-output layer: the null device's real-time pacing, pause,
// restart, reset and close, and the choice of back-end.
#include "platform/audio/AudioOutput.h"

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trelvo {
namespace {

using platform::audio::IAudioOutput;
using Clock = std::chrono::steady_clock;

// The tests only sleep and poll while the count rises, so notices arrive on another thread and the
// counter has to be atomic.
struct DoneCounter : public platform::audio::IAudioOutputListener {
    void onAudioBlockDone() override { ++done; }
    std::atomic<int> done{0};
};

// 48 kHz stereo float: a block of 3840 bytes lasts 10 ms.
const int kRate = 48000;
const int kChannels = 2;
// 480 frames of 2 channels at 4 bytes each give 3840 bytes, and 480 / 48000 s is 10 ms. The waits
// and time limits below are worked out from this length, so they must change with it.
const size_t kBlock = 3840;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Polls about once a millisecond until the count reaches the wanted value or the time runs out.
// The last read decides the result, so a notice landing right at the deadline still counts. A
// count above the target also passes, so tests that need an exact number compare it themselves.
bool waitFor(const std::atomic<int>& value, int wanted, double seconds)
{
    const auto start = Clock::now();
    while (value < wanted && secondsSince(start) < seconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return value >= wanted;
}

class NullAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        output.reset(platform::audio::createNullAudioOutput());
        ASSERT_TRUE(output->open(kRate, kChannels, &counter));
        block.assign(kBlock, 0);
    }
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    void writeBlocks(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(output->write(block.data(), block.size()));
    }
    std::unique_ptr<IAudioOutput> output;
    DoneCounter counter;
    std::vector<unsigned char> block;
};

TEST_F(NullAudioOutputTest, BlocksAreConsumedInRealTime)
{
    EXPECT_TRUE(output->isOpen());
    EXPECT_STREQ(output->getDeviceName(), "null");
    EXPECT_EQ(output->getSampleRate(), kRate);
    EXPECT_EQ(output->getChannels(), kChannels);
    const auto start = Clock::now();
    writeBlocks(20);  // 200 ms
    EXPECT_LT(counter.done, 20) << "not all at once";
    ASSERT_TRUE(waitFor(counter.done, 20, 2.0));
    const double took = secondsSince(start);
    // 20 blocks last 200 ms; the bound allows 10 ms less.
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 1.5);
    // Three more block lengths, so that a surplus notice would have time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(counter.done, 20) << "one notice per block";
}

TEST_F(NullAudioOutputTest, PauseHoldsBlocksAndRestartPlaysThem)
{
    // Pausing comes before the writes, so none of the five blocks can start playing.
    output->pause();
    EXPECT_TRUE(output->isPaused());
    writeBlocks(5);
    // More than twice the 50 ms that the five blocks would need if they were playing.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(counter.done, 0);
    output->restart();
    EXPECT_FALSE(output->isPaused());
    EXPECT_TRUE(waitFor(counter.done, 5, 2.0));
}

TEST_F(NullAudioOutputTest, ResetDropsQueuedBlocksWithoutNotices)
{
    writeBlocks(50);  // 500 ms
    // Long enough for about three blocks, so the reset meets a device in mid-playback with most of
    // its queue left.
    std::this_thread::sleep_for(std::chrono::milliseconds(35));
    const auto start = Clock::now();
    output->reset();
    EXPECT_LT(secondsSince(start), 0.25) << "waits at most for the block being played";
    // Read only after reset() has returned, so a block that finished during the call is already
    // included.
    const int atReset = counter.done;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(counter.done, atReset);
    EXPECT_LT(atReset, 50);
    // Still open and playing.
    writeBlocks(2);
    // The reset does not clear the listener's count, so the target is relative to it.
    EXPECT_TRUE(waitFor(counter.done, atReset + 2, 2.0));
}

TEST_F(NullAudioOutputTest, CloseWaitsOnlyForQueuedBlocks)
{
    // The lower bound for 15 blocks is below 150 ms because playback may begin while they are
    // still being written, before the clock starts. Playing out the 50 paused blocks would take
    // 500 ms, far over their 0.1 s limit.
    const struct {
        int blocks;
        bool paused;
        double atLeast, atMost;
    } cases[] = {
        {0, false, 0.0, 0.1},     // nothing queued: at once
        {15, false, 0.12, 1.0},   // 150 ms of sound plays out
        {50, true, 0.0, 0.1},     // paused: dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        DoneCounter done;
        std::unique_ptr<IAudioOutput> out(platform::audio::createNullAudioOutput());
        ASSERT_TRUE(out->open(kRate, kChannels, &done));
        if (c.paused)
            out->pause();
        for (int i = 0; i < c.blocks; ++i)
            out->write(block.data(), block.size());
        const auto start = Clock::now();
        out->close();
        const double took = secondsSince(start);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.atMost);
        EXPECT_FALSE(out->isOpen());
        // Checked without waiting: the notices for played blocks must have arrived by the time
        // close() returns.
        EXPECT_EQ(done.done, c.paused ? 0 : c.blocks);
        EXPECT_FALSE(out->write(block.data(), block.size()));
    }
}

TEST(AudioOutput, RefusesBadFormatsAndChoosesTheBackEnd)
{
    DoneCounter counter;
    std::unique_ptr<IAudioOutput> out(platform::audio::createNullAudioOutput());
    EXPECT_FALSE(out->write("x", 1)) << "not open yet";
    EXPECT_FALSE(out->open(0, 2, &counter));
    EXPECT_FALSE(out->open(44100, 0, &counter));
    EXPECT_FALSE(out->isOpen());

    const int level = getLogLevel();
    setGlobalLogLevel(2);
    const char* previous = std::getenv("TRELVO_AUDIO_OUTPUT");
    // Copied because setenv() may invalidate the text getenv() returned; afterwards the old
    // pointer only tells whether the variable was set.
    const std::string saved = previous ? previous : "";
    setenv("TRELVO_AUDIO_OUTPUT", "none-such", 1);
    std::unique_ptr<IAudioOutput> byDefault(platform::audio::createAudioOutput());
    ASSERT_TRUE(byDefault->open(44100, 2, &counter));
    EXPECT_STREQ(byDefault->getDeviceName(), "null");
    // ALSA on a PCM that does not exist falls back to the null device.
    setenv("TRELVO_AUDIO_OUTPUT", "alsa:trelvo-no-such-device", 1);
    std::unique_ptr<IAudioOutput> alsa(platform::audio::createAudioOutput());
    ASSERT_TRUE(alsa->open(44100, 2, &counter));
    EXPECT_STREQ(alsa->getDeviceName(), "null");
    if (previous)
        setenv("TRELVO_AUDIO_OUTPUT", saved.c_str(), 1);
    else
        unsetenv("TRELVO_AUDIO_OUTPUT");
    setGlobalLogLevel(level);
}

// The ALSA back-end on ALSA's own "null" PCM (no sound card needed).
TEST(AudioOutput, AlsaBackEndPlaysOnTheNullPcm)
{
    std::unique_ptr<IAudioOutput> out(platform::audio::createAlsaAudioOutput("null"));
    if (!out)
        GTEST_SKIP() << "built without ALSA";
    DoneCounter counter;
    const int level = getLogLevel();
    setGlobalLogLevel(2);
    ASSERT_TRUE(out->open(kRate, kChannels, &counter));
    setGlobalLogLevel(level);
    // open() can succeed on another device, so the name shows whether ALSA is really in use.
    if (std::string(out->getDeviceName()) != "alsa")
        GTEST_SKIP() << "ALSA has no null PCM here";
    std::vector<unsigned char> block(kBlock, 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(out->write(block.data(), block.size()));
    EXPECT_TRUE(waitFor(counter.done, 10, 2.0));
    out->pause();
    // Written while paused and then dropped by the reset, so this eleventh block gives no notice
    // and the final count stays at 10.
    out->write(block.data(), block.size());
    out->reset();
    out->restart();
    out->close();
    EXPECT_EQ(counter.done, 10);
    EXPECT_FALSE(out->isOpen());
}

}  // namespace
}  // namespace trelvo
