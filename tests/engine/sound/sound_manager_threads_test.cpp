#include "engine/sound/sound_manager.h"

#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_source.h"
#include "tests/engine/sound/sound_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

namespace tq {
namespace {

using namespace std::chrono_literals;

// A published manager whose thread the test starts, on a loopback device.
class SoundManagerThreadsTest : public testing::Test {
protected:
    void SetUp() override {
        if (!audio_.ready())
            GTEST_SKIP() << "no loopback audio device";
        SoundManager::current = &manager_;
    }
    void TearDown() override { SoundManager::current = nullptr; }

    const test::TempDir dir_;
    test::LoopbackAudio audio_;
    ResourceManager resources_;
    SoundManager manager_;
};

// The streaming thread itself, at a short period: after each frame's update the test waits
// (bounded) for a whole pass to follow, and what is rendered is exactly the decoded stream.
TEST_F(SoundManagerThreadsTest, TheStreamingThreadKeepsAStreamFed) {
    manager_.period = 0.005f;
    const std::vector<int16_t> samples = test::decodeFile(test::writeSound(dir_, "theme.ogg", 2, test::kTestRate * 3));
    const std::string xml = dir_.write("theme.xml", "<sound rid=\"SoundBuffer\"><buffers count=\"4\" size=\"26460\"/>"
                                                    "<datastream rid=\"file://theme.ogg\"/></sound>");
    SoundSource source;
    source.playBuffer(castToSoundBuffer(resources_.get(xml)));
    manager_.start(audio_.context());
    std::vector<float> rendered;
    for (int block = 0; block < 32; ++block) {
        const std::vector<float> frames = audio_.render(test::kTestRate / 10);
        rendered.insert(rendered.end(), frames.begin(), frames.end());
        manager_.update();
        ASSERT_TRUE(manager_.waitForPasses(manager_.passes() + 2, 30s));
    }
    manager_.stop();
    EXPECT_EQ(source.soundManager.load(), nullptr);
    EXPECT_LT(test::renderError(rendered, samples, 2, 1.0), 1e-6);
}

// Sources start and stop, immediately and deferred, and frames update while the thread's passes
// run: no race, and once stopped no source names the manager.
TEST_F(SoundManagerThreadsTest, AttachDetachAndUpdateBesideThePasses) {
    manager_.period = 0.001f;
    test::writeSound(dir_, "theme.ogg", 1, 3000);
    std::array<SoundSource, 6> sources;
    std::array<SoundBuffer*, 6> buffers{};
    for (size_t i = 0; i < sources.size(); ++i) {
        // Streamed ones, a buffer each, and whole ones.
        const std::string body = i % 2 == 0 ? "<buffers count=\"3\" size=\"512\"/>" : "";
        const std::string path = dir_.write("s" + std::to_string(i) + ".xml",
                                            "<sound rid=\"SoundBuffer\">" + body +
                                                "<datastream rid=\"file://theme.ogg\"/></sound>");
        buffers[i] = castToSoundBuffer(resources_.get(path));
        ASSERT_NE(buffers[i], nullptr);
    }
    manager_.start(audio_.context());
    for (int step = 0; step < 400; ++step) {
        SoundSource& source = sources[static_cast<size_t>(step * 7) % sources.size()];
        switch (step % 5) {
        case 0:
        case 3:
            source.playBuffer(buffers[static_cast<size_t>(&source - sources.data())]);
            break;
        case 1:
            source.stop(Detach::Deferred);
            break;
        case 2:
            source.stop(Detach::Immediate);
            break;
        default:
            source.play();
            break;
        }
        audio_.render(64);
        manager_.update();
    }
    manager_.stop();
    for (const SoundSource& source : sources)
        EXPECT_EQ(source.soundManager.load(), nullptr);
}

// With an hour between passes, stop still returns at once: the sleeping thread wakes for it.
TEST_F(SoundManagerThreadsTest, StopWakesTheSleepingThread) {
    manager_.period = 3600.0f;
    manager_.start(nullptr);
    ASSERT_TRUE(manager_.waitForPasses(1, 30s));
    manager_.stop();
    EXPECT_FALSE(manager_.isRunning());
    EXPECT_EQ(manager_.passes(), 1u);
}

} // namespace
} // namespace tq
