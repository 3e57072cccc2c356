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

// The streaming thread itself, at a short period: after each frame's update the test waits
// (bounded) for a whole pass to follow, and what is rendered is exactly the decoded stream.
TEST(SoundManagerThreadsTest, TheStreamingThreadKeepsAStreamFed) {
    const test::TempDir dir;
    test::LoopbackAudio audio;
    if (!audio.ready())
        GTEST_SKIP() << "no loopback audio device";
    ResourceManager resources;
    SoundManager manager;
    manager.period = 0.005f;
    SoundManager::current = &manager;
    const std::vector<int16_t> samples = test::decodeFile(test::writeSound(dir, "theme.ogg", 2, test::kTestRate * 3));
    const std::string xml = dir.write("theme.xml", "<sound rid=\"SoundBuffer\"><buffers count=\"4\" size=\"26460\"/>"
                                                   "<datastream rid=\"file://theme.ogg\"/></sound>");
    SoundSource source;
    source.playBuffer(castToSoundBuffer(resources.get(xml)));
    manager.start(audio.context());
    std::vector<float> rendered;
    for (int block = 0; block < 32; ++block) {
        const std::vector<float> frames = audio.render(test::kTestRate / 10);
        rendered.insert(rendered.end(), frames.begin(), frames.end());
        manager.update();
        ASSERT_TRUE(manager.waitForPasses(manager.passes() + 2, 30s));
    }
    manager.stop();
    EXPECT_EQ(source.soundManager.load(), nullptr);
    EXPECT_LT(test::renderError(rendered, samples, 2, 1.0), 1e-6);
}

// Sources start and stop, immediately and deferred, and frames update while the thread's passes
// run: no race, and once stopped no source names the manager.
TEST(SoundManagerThreadsTest, AttachDetachAndUpdateBesideThePasses) {
    const test::TempDir dir;
    test::LoopbackAudio audio;
    if (!audio.ready())
        GTEST_SKIP() << "no loopback audio device";
    ResourceManager resources;
    SoundManager manager;
    manager.period = 0.001f;
    SoundManager::current = &manager;
    test::writeSound(dir, "theme.ogg", 1, 3000);
    std::array<SoundSource, 6> sources;
    std::array<SoundBuffer*, 6> buffers{};
    for (size_t i = 0; i < sources.size(); ++i) {
        // Streamed ones, a buffer each, and whole ones.
        const std::string body = i % 2 == 0 ? "<buffers count=\"3\" size=\"512\"/>" : "";
        const std::string path = dir.write("s" + std::to_string(i) + ".xml",
                                           "<sound rid=\"SoundBuffer\">" + body +
                                               "<datastream rid=\"file://theme.ogg\"/></sound>");
        buffers[i] = castToSoundBuffer(resources.get(path));
        ASSERT_NE(buffers[i], nullptr);
    }
    manager.start(audio.context());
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
        audio.render(64);
        manager.update();
    }
    manager.stop();
    for (const SoundSource& source : sources)
        EXPECT_EQ(source.soundManager.load(), nullptr);
}

} // namespace
} // namespace tq
