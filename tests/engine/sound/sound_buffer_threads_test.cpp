#include "engine/sound/sound_buffer.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/sound/sound_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace tq {
namespace {

// Refills the buffer without pause on a thread of its own, as the streaming thread would, until
// stopped; the thread is joined at the latest when the object goes.
class Refiller {
public:
    Refiller(SoundBuffer& buffer, ALCcontext* context)
        : thread_([this, &buffer, context] {
              alcSetThreadContext(context);
              while (!done_.load()) {
                  refilled_ += buffer.refill();
                  std::this_thread::yield();
              }
              alcSetThreadContext(nullptr);
          }) {}
    ~Refiller() { stop(); }
    Refiller(const Refiller&) = delete;
    Refiller& operator=(const Refiller&) = delete;

    void stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    uint64_t refilled() const { return refilled_.load(); }

private:
    std::atomic<bool> done_{false};
    std::atomic<uint64_t> refilled_{0};
    std::thread thread_;
};

// The game thread hands out and switches looping on and off while the streaming thread refills
// without pause: every hand-out is answered at once, is made of distinct ring buffers (or the
// tail), and every buffer handed out is refilled exactly once.
TEST(SoundBufferThreadsTest, HandOutsAndLoopingChangesRunBesideTheRefills) {
    const test::TempDir dir;
    test::LoopbackAudio audio;
    if (!audio.ready())
        GTEST_SKIP() << "no loopback audio device";
    ResourceManager manager;
    test::writeSound(dir, "theme.ogg", 2, 3000);
    const std::string xml = dir.write("theme.xml", "<sound rid=\"SoundBuffer\" loop=\"true\"><buffers count=\"4\" "
                                                   "size=\"1024\"/><datastream rid=\"file://theme.ogg\"/></sound>");
    SoundBuffer* buffer = castToSoundBuffer(manager.get(xml));
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint32_t> ring = buffer->ringBuffers();
    const uint32_t tail = buffer->singleBuffer();

    Refiller streaming(*buffer, audio.context());
    const auto waitForRefill = [&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool refilled = false;
        while (!(refilled = buffer->isRefilled()) && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        return refilled;
    };

    uint64_t handed = 0, answered = 0, rewinds = 0;
    bool looping = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (answered < 400 && std::chrono::steady_clock::now() < limit) {
        buffer->setLooping(looping);
        if (!buffer->hasChunksLeft()) {
            ASSERT_TRUE(waitForRefill());
            buffer->rewind();
            ++rewinds;
        }
        const uint32_t* ids = buffer->takeBuffers(3);
        if (!ids || ids[0] == 0)
            continue;
        // Three hand-outs looping, three not: the sequence ends now and then.
        looping = ++answered % 6 < 3;
        std::set<uint32_t> seen;
        for (int k = 0; k < 4 && ids[k] != 0; ++k) {
            EXPECT_TRUE(std::find(ring.begin(), ring.end(), ids[k]) != ring.end() || ids[k] == tail);
            EXPECT_TRUE(seen.insert(ids[k]).second);
            ++handed;
        }
    }
    ASSERT_TRUE(waitForRefill());
    streaming.stop();
    EXPECT_EQ(answered, 400u);
    EXPECT_GT(rewinds, 0u);
    EXPECT_EQ(streaming.refilled(), handed);
}

} // namespace
} // namespace tq
