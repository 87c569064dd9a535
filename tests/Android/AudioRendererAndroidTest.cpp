// Movie sound through OpenSL ES: the ring of four blocks, the player's
// callback, stopping and restarting, the channel masks, and every creation
// step's failure message.
#include "JvmFixture.h"

#include "Android/AudioRendererAndroid.h"
#include "platform/opensles/OpenSLES.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace trelvo {
namespace androidtest {
namespace {

using android::AudioRendererAndroid;
namespace sles = platform::opensles;

class AudioRendererAndroidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        jvm();
        // The null device plays in real time: half-second blocks stay queued.
        unsetenv("TRELVO_AUDIO_OUTPUT");
        block.assign(44100, 1);
    }
    void TearDown() override
    {
        sles::clearStepResults();
        AudioRendererAndroid::destroyEngine();
    }
    std::vector<unsigned char> block;
};

TEST_F(AudioRendererAndroidTest, ThreeBlocksQueueTheFourthWaitsForACallback)
{
    AudioRendererAndroid audio(1, 44100 * 1000);
    EXPECT_FALSE(audio.queueBuffer(block.data(), static_cast<int>(block.size())));
    ASSERT_TRUE(audio.play());
    ASSERT_NE(audio.getBufferQueue(), nullptr);
    EXPECT_EQ(audio.getReadIndex(), 3);
    EXPECT_EQ(audio.getWriteIndex(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(audio.queueBuffer(block.data(), static_cast<int>(block.size()))) << i;
    EXPECT_FALSE(audio.queueBuffer(block.data(), static_cast<int>(block.size())));

    // A callback of another queue changes nothing.
    AudioRendererAndroid other(2, 44100 * 1000);
    ASSERT_TRUE(other.play());
    AudioRendererAndroid::bufferQueueCallback(other.getBufferQueue(), &audio);
    EXPECT_EQ(audio.getReadIndex(), 3);

    AudioRendererAndroid::bufferQueueCallback(audio.getBufferQueue(), &audio);
    EXPECT_EQ(audio.getReadIndex(), 0);
    EXPECT_TRUE(audio.queueBuffer(block.data(), static_cast<int>(block.size())));
    EXPECT_EQ(audio.getWriteIndex(), 0);
    // The read index never reaches the write index.
    for (int i = 0; i < 5; ++i)
        AudioRendererAndroid::bufferQueueCallback(audio.getBufferQueue(), &audio);
    EXPECT_EQ(audio.getReadIndex(), 3);
}

TEST_F(AudioRendererAndroidTest, StopResetsTheRingUntilTheNextPlay)
{
    AudioRendererAndroid audio(2, 48000 * 1000);
    ASSERT_TRUE(audio.play());
    EXPECT_TRUE(audio.queueBuffer(block.data(), static_cast<int>(block.size())));
    EXPECT_TRUE(audio.pause());
    EXPECT_TRUE(audio.stop());
    EXPECT_EQ(sles::liveObjects("player"), 0);
    EXPECT_EQ(audio.getReadIndex(), 3);
    EXPECT_EQ(audio.getWriteIndex(), 0);
    EXPECT_FALSE(audio.queueBuffer(block.data(), static_cast<int>(block.size())));
    ASSERT_TRUE(audio.play());
    EXPECT_EQ(sles::liveObjects("player"), 1);
    EXPECT_TRUE(audio.queueBuffer(block.data(), static_cast<int>(block.size())));
}

// Played blocks come back through the player's own callback (the null
// device plays 2 ms blocks in real time).
TEST_F(AudioRendererAndroidTest, ASlotKeepsItsMemoryWhileTheSizeStays)
{
    AudioRendererAndroid audio(1, 44100 * 1000);
    ASSERT_TRUE(audio.play());
    std::vector<unsigned char> shortBlock(88 * 2, 3);
    auto queue = [&](const std::vector<unsigned char>& data) {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (audio.queueBuffer(data.data(), static_cast<int>(data.size())))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(queue(shortBlock));
    const unsigned char* first = audio.getBuffer(0).buffer;
    ASSERT_NE(first, nullptr);
    // Four more blocks: the ring comes round to slot 0 again.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(queue(shortBlock)) << i;
    EXPECT_EQ(audio.getWriteIndex(), 1);
    EXPECT_EQ(audio.getBuffer(0).buffer, first);
    std::vector<unsigned char> longer(shortBlock.size() * 2, 4);
    ASSERT_TRUE(queue(longer));
    EXPECT_EQ(audio.getBuffer(1).length, static_cast<int>(longer.size()));
    EXPECT_EQ(audio.getBuffer(0).length, static_cast<int>(shortBlock.size()));
}

TEST_F(AudioRendererAndroidTest, ChannelMasksFollowTheChannelCount)
{
    // The player refuses a mask that does not fit its channels, so both
    // creating a player proves the masks.
    for (int channels : {1, 2}) {
        AudioRendererAndroid audio(channels, 22050 * 1000);
        ASSERT_TRUE(audio.play());
        EXPECT_NE(audio.getBufferQueue(), nullptr) << channels;
    }
}

TEST_F(AudioRendererAndroidTest, EveryFailingStepLogsItsMessage)
{
    struct Case {
        const char* step;
        const char* message;
    };
    const Case cases[] = {
        {"CreateOutputMix", "AudioRendererAndroid: engineObject CreateOutputMix failed with error 4"},
        {"OutputMix.Realize", "AudioRendererAndroid: outputMixObject Realize failed with error 4"},
        {"CreateAudioPlayer", "AudioRendererAndroid: engineEngine CreateAudioPlayer failed with error 4"},
        {"Player.Realize", "AudioRendererAndroid: bqPlayerObject Realize failed with error 4"},
        {"Player.GetInterface.PLAY", "AudioRendererAndroid: bqPlayerObject GetInterface SL_IID_PLAY failed with error 4"},
        {"Player.GetInterface.BUFFERQUEUE",
         "AudioRendererAndroid: bqPlayerObject GetInterface SL_IID_BUFFERQUEUE failed with error 4"},
        {"RegisterCallback", "AudioRendererAndroid: bqPlayerBufferQueue RegisterCallback failed with error 4"},
        {"SetPlayState",
         "AudioRendererAndroid: bqPlayerBufferQueue SetPlayState SL_PLAYSTATE_PLAYING failed with error 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        AudioRendererAndroid audio(1, 44100 * 1000);
        sles::setStepResult(c.step, SL_RESULT_RESOURCE_ERROR);
        LogRecorder log;
        audio.play();
        EXPECT_TRUE(log.contains(c.message));
        sles::clearStepResults();
        audio.stop();
        EXPECT_EQ(sles::liveObjects("player"), 0);
        EXPECT_EQ(sles::liveObjects("mix"), 0);
    }
}

TEST_F(AudioRendererAndroidTest, EngineFailuresAreRetriedByTheNextConstruction)
{
    AudioRendererAndroid::destroyEngine();
    {
        sles::setStepResult("slCreateEngine", SL_RESULT_MEMORY_FAILURE);
        LogRecorder log;
        AudioRendererAndroid audio(1, 44100 * 1000);
        EXPECT_TRUE(log.contains("AudioRendererAndroid: slCreateEngine failed with error 3"));
        // No player without an engine: play answers true, blocks are refused.
        EXPECT_TRUE(audio.play());
        EXPECT_FALSE(audio.queueBuffer(block.data(), static_cast<int>(block.size())));
        sles::clearStepResults();
    }
    AudioRendererAndroid audio(1, 44100 * 1000);
    EXPECT_NE(AudioRendererAndroid::getEngine(), nullptr);
    ASSERT_TRUE(audio.play());
    EXPECT_TRUE(audio.queueBuffer(block.data(), static_cast<int>(block.size())));
}

// A movie's float blocks reach the ring as 16-bit PCM; each block is free
// again for the movie once the ring holds its copy or drops it.
TEST_F(AudioRendererAndroidTest, MovieSoundGoesThroughTheRing)
{
    struct Listener : platform::audio::IAudioOutputListener {
        int done = 0;
        void onAudioBlockDone() override { ++done; }
    } listener;
    std::unique_ptr<platform::audio::IAudioOutput> output(android::createAndroidMovieAudioOutput());
    ASSERT_TRUE(output->open(22050, 2, &listener));
    EXPECT_STREQ(output->getDeviceName(), "opensles");
    EXPECT_EQ(sles::liveObjects("player"), 1);
    std::vector<float> samples(22050 * 2 / 2, 0.5f);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(output->write(samples.data(), samples.size() * sizeof(float)));
    EXPECT_EQ(listener.done, 5);
    output->close();
    EXPECT_EQ(sles::liveObjects("player"), 0);
}

}  // namespace
}  // namespace androidtest
}  // namespace trelvo
