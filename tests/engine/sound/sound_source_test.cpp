#include "engine/sound/sound_source.h"

#include "engine/core/gl_context_pool.h"
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "tests/engine/sound/sound_fixtures.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <thread>

namespace tq {
namespace {

using test::writeSound;

float sourceFloat(const SoundSource& s, ALenum parameter) {
    float value = -1;
    alGetSourcef(s.source, parameter, &value);
    return value;
}

int sourceInt(const SoundSource& s, ALenum parameter) {
    ALint value = -1;
    alGetSourcei(s.source, parameter, &value);
    return value;
}

Vector3 sourceVector(const SoundSource& s, ALenum parameter) {
    Vector3 value{-1, -1, -1};
    alGetSource3f(s.source, parameter, &value.x, &value.y, &value.z);
    return value;
}

// Sources read from XML files (their sounds beside them) on a loopback device's context.
class SoundSourceTest : public testing::Test {
protected:
    void SetUp() override {
        if (!audio_.ready())
            GTEST_SKIP() << "no loopback audio device";
    }

    SoundSource* read(const std::string& body) {
        const std::string path = dir_.write("source" + std::to_string(++files_) + ".xml",
                                            "<soundsource rid=\"SoundSource\">" + body + "</soundsource>");
        return resourceCast<SoundSource>(manager_.get(path));
    }

    test::TempDir dir_;
    test::LoopbackAudio audio_;
    ResourceManager manager_;
    int files_ = 0;
};

TEST_F(SoundSourceTest, TheOpenAlSourceIsMadeLazilyWithTheXmlParameters) {
    SoundSource* s = read("<transform type=\"euler\">1 2 3</transform>"
                          "<parameters loop=\"true\" relative=\"true\" pitch=\"1.5\" gain=\"0.8\" minGain=\"0.1\" "
                          "maxGain=\"0.9\" refDistance=\"2\" rolloffFactor=\"0.5\" innerCOne=\"6.2831855\"/>");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state(), ResourceState::Loaded);
    EXPECT_EQ(s->source, 0u);  // no "soundbuffer": nothing made yet
    EXPECT_FLOAT_EQ(s->gain, 0.8f);
    s->setVolume(0.5f);  // no source to apply it to, and none made
    EXPECT_EQ(s->source, 0u);
    s->setMuted(false);
    ASSERT_NE(s->source, 0u);
    EXPECT_EQ(sourceInt(*s, AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(sourceInt(*s, AL_LOOPING), AL_TRUE);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_PITCH), 1.5f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_GAIN), 0.8f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_MIN_GAIN), 0.1f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_MAX_GAIN), 0.9f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_REFERENCE_DISTANCE), 2.0f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_ROLLOFF_FACTOR), 0.5f);
    EXPECT_TRUE(test::isNear(sourceVector(*s, AL_POSITION), Vector3{1, 2, 3}));
}

TEST_F(SoundSourceTest, ConesBelowAFullTurnPointAlongTheSourcesZAxis) {
    struct Case {
        const char* parameters;
        Vector3 direction;
        float inner, outer, outerGain;
    };
    // Turned a quarter about y, the z axis points along +x.
    const std::string turned = "<transform type=\"euler\">0 0 0  0 1.5707964 0</transform>";
    for (const Case& c : {Case{"", {0, 0, 0}, 360, 360, 0},
                          Case{"innerCOne=\"1.0\" outerCone=\"2.0\" outerGain=\"0.25\"", {1, 0, 0}, 57.29578f,
                               114.59156f, 0.25f}}) {
        SCOPED_TRACE(c.parameters);
        SoundSource* s = read(turned + "<parameters " + c.parameters + "/>");
        ASSERT_NE(s, nullptr);
        s->createSource();
        EXPECT_TRUE(test::isNear(sourceVector(*s, AL_DIRECTION), c.direction, 1e-5f));
        EXPECT_NEAR(sourceFloat(*s, AL_CONE_INNER_ANGLE), c.inner, 1e-3);
        EXPECT_NEAR(sourceFloat(*s, AL_CONE_OUTER_ANGLE), c.outer, 1e-3);
        EXPECT_FLOAT_EQ(sourceFloat(*s, AL_CONE_OUTER_GAIN), c.outerGain);
    }
}

TEST_F(SoundSourceTest, VolumeScalesTheGainsAndUnmutingRestoresTheUnscaledOnes) {
    SoundSource* s = read("<parameters gain=\"0.8\" minGain=\"0\" maxGain=\"1\"/>");
    ASSERT_NE(s, nullptr);
    s->createSource();
    s->setVolume(0.5f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_GAIN), 0.4f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_MIN_GAIN), 0.0f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_MAX_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(s->gain, 0.8f);
    EXPECT_FLOAT_EQ(s->maxGain, 1.0f);
    s->setMuted(true);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_GAIN), 0.0f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_MAX_GAIN), 0.5f);
    s->setMuted(false);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_GAIN), 0.8f);
    EXPECT_FLOAT_EQ(sourceFloat(*s, AL_MAX_GAIN), 0.5f);
}

TEST_F(SoundSourceTest, BindsOnlySoundBuffers) {
    writeSound(dir_, "hit.ogg", 1, 1000);
    dir_.write("hit.xml", "<sound rid=\"SoundBuffer\"><datastream rid=\"file://hit.ogg\"/></sound>");
    dir_.write("table.xml", "<table rid=\"XML\"/>");
    {  // a whole buffer, bound at once
        SoundSource* s = read("<soundbuffer rid=\"file://hit.xml\"/>");
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->buffer, nullptr);
        EXPECT_EQ(sourceInt(*s, AL_BUFFER), static_cast<int>(s->buffer->singleBuffer()));
        // playBuffer of nothing does nothing at all
        s->playBuffer(nullptr);
        EXPECT_NE(s->buffer, nullptr);
        EXPECT_FALSE(s->playing);
    }
    {  // anything else leaves it without one
        SoundSource* s = read("<soundbuffer rid=\"file://table.xml\"/>");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->buffer, nullptr);
        EXPECT_EQ(sourceInt(*s, AL_BUFFER), 0);
    }
    {  // typed references
        test::XmlText xml("<entity><soundsource rid=\"SoundSource\"><parameters gain=\"0.3\"/></soundsource>"
                          "<other rid=\"file://" + dir_.file("hit.xml") + "\"/></entity>");
        SoundSource owner;
        SoundSource* inline_ =
            getSoundSourceResource(manager_, xml.root()->FirstChildElement("soundsource"), "", &owner);
        ASSERT_NE(inline_, nullptr);
        EXPECT_FLOAT_EQ(inline_->gain, 0.3f);
        EXPECT_EQ(getSoundSourceResource(manager_, xml.root()->FirstChildElement("other"), "", &owner), nullptr);
        EXPECT_EQ(getSoundSourceResource(manager_, nullptr, "", &owner), nullptr);
    }
    {  // without a resource manager nothing is read
        SoundSource s;
        test::XmlText xml("<soundsource rid=\"SoundSource\"><parameters gain=\"0.3\"/></soundsource>");
        EXPECT_EQ(s.readXml(xml.root(), nullptr), ResourceState::Refused);
    }
}

// What the pool needs to bind a pair: only the audio half matters here.
class AudioBinder : public ContextBinder {
public:
    void makeGlCurrent(uint64_t, void*) override {}
    void* currentGlContext() const override { return nullptr; }
    void setAudioContext(void* context) override { alcSetThreadContext(static_cast<ALCcontext*>(context)); }
};

// The pool pairs every context with the one audio context, as the window fills it: a source and
// its buffer read on a loader thread play on the game thread.
TEST_F(SoundSourceTest, ASourceReadOnALoaderThreadPlaysOnTheGameThread) {
    const std::vector<int16_t> samples = test::decodeFile(writeSound(dir_, "hit.ogg", 1, 2000));
    dir_.write("hit.xml", "<sound rid=\"SoundBuffer\"><datastream rid=\"file://hit.ogg\"/></sound>");
    AudioBinder binder;
    GLContextPool pool;
    pool.setBinder(&binder);
    for (int i = 0; i < 2; ++i)
        pool.entries().push_back({0, nullptr, audio_.context(), 0});
    SoundSource* s = nullptr;
    std::thread([&] {
        pool.acquire();
        s = read("<soundbuffer rid=\"file://hit.xml\"/>");
        pool.release();
    }).join();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->source, 0u);
    s->rewind();
    s->play();
    const std::vector<float> rendered = audio_.render(2500);
    EXPECT_NEAR(test::monoGain(rendered, samples), 0.596, 0.01);
    EXPECT_LT(test::renderError(rendered, samples, 1, test::monoGain(rendered, samples)), 1e-6);
}

// A streamed source that ran dry (its refill came late) starts again from the chunk after the
// last one it played, not from the played buffers still queued.
TEST_F(SoundSourceTest, ADrySourceRestartsWithoutReplaying) {
    const std::vector<int16_t> samples = test::decodeFile(writeSound(dir_, "theme.ogg", 1, 2000));
    dir_.write("theme.xml", "<sound rid=\"SoundBuffer\"><buffers count=\"4\" size=\"512\"/>"
                            "<datastream rid=\"file://theme.ogg\"/></sound>");
    SoundSource* s = read("<soundbuffer rid=\"file://theme.xml\"/>");
    ASSERT_NE(s, nullptr);
    SoundBuffer& buffer = *s->buffer;
    s->rewind();  // the first two chunks, 256 frames each, queued and filled
    s->play();
    std::vector<float> rendered = audio_.render(600);  // past both: the source stops
    ASSERT_FALSE(s->isPlaying());
    s->updateStream();  // more chunks handed out and queued, not filled yet: it stays silent
    const std::vector<float> waiting = audio_.render(100);
    EXPECT_TRUE(std::all_of(waiting.begin(), waiting.end(), [](float v) { return v == 0.0f; }));
    buffer.refill();
    s->updateStream();
    EXPECT_TRUE(s->isPlaying());
    const std::vector<float> resumed = audio_.render(1000);
    const std::vector<int16_t> rest(samples.begin() + 512, samples.end());
    const double gain = test::monoGain(rendered, samples);
    EXPECT_LT(test::renderError({rendered.begin(), rendered.begin() + 512 * 2}, samples, 1, gain), 1e-6);
    EXPECT_LT(test::renderError(resumed, rest, 1, gain), 1e-6);
}

} // namespace
} // namespace tq
