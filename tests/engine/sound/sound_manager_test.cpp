#include "engine/sound/sound_manager.h"

#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_source.h"
#include "tests/engine/sound/sound_fixtures.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

using test::writeSound;

bool contains(const std::vector<SoundSource*>& list, const SoundSource* source) {
    return std::find(list.begin(), list.end(), source) != list.end();
}

// A published manager whose passes the test runs by hand, sounds on a loopback device: a whole
// one of 1000 frames and a streamed one of 2000 frames in chunks of 256.
class SoundManagerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!audio_.ready())
            GTEST_SKIP() << "no loopback audio device";
        writeSound(dir_, "hit.ogg", 1, 1000);
        writeSound(dir_, "theme.ogg", 1, 2000);
        SoundManager::current = &manager_;
    }
    void TearDown() override { SoundManager::current = nullptr; }

    SoundBuffer* whole() { return buffer("hit.xml", "<datastream rid=\"file://hit.ogg\"/>"); }
    // A streamed buffer of its own for each name.
    SoundBuffer* streamed(const std::string& name = "theme.xml") {
        return buffer(name, "<buffers count=\"4\" size=\"512\"/><datastream rid=\"file://theme.ogg\"/>");
    }

    test::TempDir dir_;
    test::LoopbackAudio audio_;
    ResourceManager resources_;
    SoundManager manager_;

private:
    SoundBuffer* buffer(const std::string& name, const std::string& body) {
        const std::string path = dir_.file(name);
        if (!dir_.exists(name))
            dir_.write(name, "<sound rid=\"SoundBuffer\">" + body + "</sound>");
        return castToSoundBuffer(resources_.get(path));
    }
};

TEST_F(SoundManagerTest, AWholeSoundIsForgottenAtOnceWhenItEnds) {
    SoundSource source;
    source.playBuffer(whole());
    EXPECT_EQ(source.soundManager.load(), &manager_);
    EXPECT_TRUE(contains(manager_.attached(), &source));
    EXPECT_EQ(manager_.pendingChanges(), 0u);
    manager_.update();
    EXPECT_TRUE(contains(manager_.attached(), &source));
    audio_.render(1100);
    manager_.update();
    EXPECT_FALSE(contains(manager_.attached(), &source));
    EXPECT_EQ(source.soundManager.load(), nullptr);
    EXPECT_FALSE(source.playing);
    EXPECT_FALSE(source.sounding());
}

TEST_F(SoundManagerTest, AStreamedSoundJoinsTheStreamingListAtTheNextPass) {
    SoundSource source;
    source.playBuffer(streamed());
    EXPECT_EQ(manager_.pendingChanges(), 1u);
    EXPECT_FALSE(manager_.isStreaming(&source));
    manager_.streamingPass();
    EXPECT_TRUE(manager_.isStreaming(&source));
    EXPECT_EQ(manager_.pendingChanges(), 0u);
    // The first chunk played: the update hands out its successors, the next pass fills them.
    audio_.render(300);
    manager_.update();
    EXPECT_FALSE(source.buffer->isRefilled());
    manager_.streamingPass();
    EXPECT_TRUE(source.buffer->isRefilled());
}

TEST_F(SoundManagerTest, DetachingImmediateOrDeferred) {
    SoundSource a, b;
    a.playBuffer(streamed("a.xml"));
    b.playBuffer(streamed("b.xml"));
    manager_.streamingPass();
    {  // deferred: the manager field stays until the streaming thread's next pass
        a.stop(Detach::Deferred);
        EXPECT_FALSE(contains(manager_.attached(), &a));
        EXPECT_EQ(a.soundManager.load(), &manager_);
        EXPECT_TRUE(manager_.isStreaming(&a));
        manager_.streamingPass();
        EXPECT_EQ(a.soundManager.load(), nullptr);
        EXPECT_FALSE(manager_.isStreaming(&a));
    }
    {  // another manager's source is left alone
        SoundManager other;
        other.detach(&b, Detach::Immediate);
        EXPECT_EQ(b.soundManager.load(), &manager_);
        // attached there, it leaves this one at once
        other.attach(&b);
        EXPECT_EQ(b.soundManager.load(), &other);
        EXPECT_FALSE(contains(manager_.attached(), &b));
        EXPECT_FALSE(manager_.isStreaming(&b));
        other.detach(&b, Detach::Immediate);
    }
    {  // immediate: gone from every list when it returns
        b.play();
        manager_.streamingPass();
        b.stop(Detach::Immediate);
        EXPECT_EQ(b.soundManager.load(), nullptr);
        EXPECT_FALSE(manager_.isStreaming(&b));
        EXPECT_EQ(manager_.pendingChanges(), 0u);
    }
}

// Played again before its deferred removal is applied, a source stays attached and streaming:
// the removal is withdrawn instead of dropping a playing source at the next pass.
TEST_F(SoundManagerTest, PlayingAgainWithdrawsAPendingRemoval) {
    for (bool passBetween : {false, true}) {
        SCOPED_TRACE(passBetween ? "removal taken by a pass" : "removal still pending");
        SoundSource source;
        source.playBuffer(streamed());
        manager_.streamingPass();
        source.stop(Detach::Deferred);
        if (passBetween)
            manager_.streamingPass();
        source.play();
        manager_.streamingPass();
        EXPECT_EQ(source.soundManager.load(), &manager_);
        EXPECT_TRUE(contains(manager_.attached(), &source));
        EXPECT_TRUE(manager_.isStreaming(&source));
        source.stop(Detach::Immediate);
    }
}

// A streamed source that ran dry while its chunks waited for a pass stays, and plays on.
TEST_F(SoundManagerTest, ADrySourceStaysAttached) {
    SoundSource source;
    source.playBuffer(streamed());
    manager_.streamingPass();
    audio_.render(600);  // past the two chunks queued at the start: the source stops
    ASSERT_FALSE(source.isPlaying());
    EXPECT_TRUE(source.sounding()) << "more of its sequence to come";
    manager_.update();
    EXPECT_TRUE(contains(manager_.attached(), &source));
    EXPECT_TRUE(source.playing);
    manager_.streamingPass();
    manager_.update();
    EXPECT_TRUE(source.isPlaying());
    source.stop(Detach::Immediate);
    EXPECT_FALSE(source.sounding()) << "stopped with chunks left";
}

TEST_F(SoundManagerTest, UpdatePlacesThePlayingSources) {
    Transform parent;
    parent.position = {10, 0, 0};
    SoundSource source;
    source.setParent(&parent);
    source.position = {0, 1, 0};
    source.playBuffer(whole());
    parent.moveTo({20, 0, 0});
    manager_.update();
    Vector3 at;
    alGetSource3f(source.source, AL_POSITION, &at.x, &at.y, &at.z);
    EXPECT_TRUE(test::isNear(at, Vector3{20, 1, 0}));
}

TEST_F(SoundManagerTest, AfterStopNothingIsAttached) {
    SoundSource whole1, streamed1;
    whole1.playBuffer(whole());
    streamed1.playBuffer(streamed());
    manager_.stop();
    EXPECT_EQ(SoundManager::current.load(), nullptr);
    EXPECT_EQ(whole1.soundManager.load(), nullptr);
    EXPECT_EQ(streamed1.soundManager.load(), nullptr);
    EXPECT_TRUE(manager_.attached().empty());
    EXPECT_FALSE(manager_.isStreaming(&streamed1));
    whole1.rewind();
    whole1.play();
    EXPECT_EQ(whole1.soundManager.load(), nullptr);
}

// What a loopback device renders while the frame loop updates and a pass follows each frame
// (as the streaming thread would, only sooner): exactly the decoded stream.
struct StreamingCase {
    const char* name;
    uint64_t frames;
    bool loop;
    size_t blocks;  // of 0.1 s
};

void PrintTo(const StreamingCase& c, std::ostream* out) { *out << c.name; }

class SoundManagerStreamingTest : public testing::TestWithParam<StreamingCase> {};

TEST_P(SoundManagerStreamingTest, RendersTheStreamChunkAfterChunk) {
    const StreamingCase& c = GetParam();
    const test::TempDir dir;
    test::LoopbackAudio audio;
    if (!audio.ready())
        GTEST_SKIP() << "no loopback audio device";
    ResourceManager resources;
    SoundManager manager;
    SoundManager::current = &manager;
    const std::vector<int16_t> samples = test::decodeFile(writeSound(dir, "theme.ogg", 2, c.frames));
    // Chunks of 0.3 s: 6615 stereo frames.
    const std::string xml = dir.write("theme.xml", "<sound rid=\"SoundBuffer\"><buffers count=\"4\" size=\"26460\"/>"
                                                   "<datastream rid=\"file://theme.ogg\"/></sound>");
    SoundSource source;
    source.loop = c.loop;
    source.playBuffer(castToSoundBuffer(resources.get(xml)));
    std::vector<float> rendered;
    for (size_t block = 0; block < c.blocks; ++block) {
        const std::vector<float> frames = audio.render(test::kTestRate / 10);
        rendered.insert(rendered.end(), frames.begin(), frames.end());
        manager.update();
        manager.streamingPass();
    }
    const std::vector<int16_t> expected = c.loop ? test::repeated(samples, rendered.size()) : samples;
    EXPECT_LT(test::renderError(rendered, expected, 2, 1.0), 1e-6);
    source.stop(Detach::Immediate);
    SoundManager::current = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Streams, SoundManagerStreamingTest,
                         testing::Values(StreamingCase{"twenty_seconds", test::kTestRate * 20, false, 205},
                                         StreamingCase{"looping_three_times", test::kTestRate * 2, true, 65}),
                         [](const testing::TestParamInfo<StreamingCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tq
