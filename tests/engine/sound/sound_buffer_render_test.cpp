// Buffers played through a plain OpenAL source driven by hand, the way a sound source drives
// one, and rendered by a loopback device: what comes out must be the decoded samples.
#include "engine/sound/sound_buffer.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/sound/sound_fixtures.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Queues what the buffer hands out, refills it at once and unqueues what was played.
class HandDrivenSource {
public:
    // Needs a current OpenAL context, so the loopback audio must exist before this object and
    // outlive it. The buffer is only referred to and must outlive it too.
    explicit HandDrivenSource(SoundBuffer& buffer) : buffer_(buffer) { alGenSources(1, &source_); }
    ~HandDrivenSource() {
        // The stop comes first because OpenAL refuses to change AL_BUFFER on a playing source.
        // Setting it to 0 then lets go of the attached or queued buffers, which cannot be deleted
        // while a source still holds them.
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
    }
    HandDrivenSource(const HandDrivenSource&) = delete;
    HandDrivenSource& operator=(const HandDrivenSource&) = delete;

    void play() {
        if (buffer_.isStreamed()) {
            // The buffer may have been played by an earlier source, so it is put back to its first
            // chunk.
            buffer_.rewind();
            queue(buffer_.takeBuffers(2), 2);
            buffer_.refill();
        } else {
            alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_.singleBuffer()));
        }
        alSourcePlay(source_);
    }

    // After each rendered block.
    void feed() {
        ALint processed = 0, queued = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        if (!buffer_.isStreamed() || processed < 1)
            return;
        // AL_BUFFERS_QUEUED counts the processed buffers too, so queued - processed are still to
        // play and n is what remains of the ring. With 4 buffers, 2 queued and 1 processed, n is 4
        // + (1 - 2) = 3. The negative difference wraps when made unsigned, and the addition wraps
        // it back.
        const uint64_t n = buffer_.bufferCount() + static_cast<uint64_t>(processed - queued);
        const uint32_t* ids = buffer_.takeBuffers(n);
        // Without a hand-out the processed buffers stay on the source and are counted again at the
        // next call.
        if (!ids)
            return;
        queue(ids, n);
        buffer_.refill();
        std::vector<ALuint> done(static_cast<size_t>(processed));
        alSourceUnqueueBuffers(source_, processed, done.data());
    }

private:
    // A hand-out is padded with 0 when fewer than n chunks are left, so only the ids before the
    // first 0 are queued. A null list queues nothing.
    void queue(const uint32_t* ids, uint64_t n) {
        uint64_t count = 0;
        while (ids && count < n && ids[count] != 0)
            ++count;
        if (count > 0)
            alSourceQueueBuffers(source_, static_cast<ALsizei>(count), ids);
    }

    SoundBuffer& buffer_;
    ALuint source_ = 0;
};

struct Stream {
    const char* name;
    uint32_t channels;
    uint64_t frames;
    // In a looping buffer such a stream plays once if it comes first, and is not reached if it
    // stands after the looped ones, as the cases below expect.
    bool discard = false;
};

struct RenderCase {
    const char* name;
    std::vector<Stream> streams;
    // Inside <sound>: the "buffers" element, and the buffer's attributes.
    const char* layout;
    const char* attributes;
    // Indices into streams in the order they should sound, then those of `then` over and over
    // (silence when it is empty).
    std::vector<int> order;
    std::vector<int> then;
    // Frames to render and compare. For a sound that does not loop this lies past its end, so the
    // silence after it is checked too.
    size_t frames;
};

// The count is in samples, not frames. Whole passes are appended, so a loop may end past it: in
// loop_a_sequence a pass is 470 samples and 2500 are asked for, which gives 6 passes, 2820
// samples. The streams in `then` must not all be empty, or the loop would not end.
std::vector<int16_t> expectedSamples(const RenderCase& c, const std::vector<std::vector<int16_t>>& decoded,
                                     size_t count) {
    std::vector<int16_t> out;
    const auto append = [&](int index) {
        const std::vector<int16_t>& samples = decoded[static_cast<size_t>(index)];
        out.insert(out.end(), samples.begin(), samples.end());
    };
    for (int index : c.order)
        append(index);
    while (!c.then.empty() && out.size() < count)
        for (int index : c.then)
            append(index);
    return out;
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

class SoundBufferRenderTest : public testing::TestWithParam<RenderCase> {};

TEST_P(SoundBufferRenderTest, RendersTheDecodedSamples) {
    const RenderCase& c = GetParam();
    const test::TempDir dir;
    test::LoopbackAudio audio;
    if (!audio.ready())
        GTEST_SKIP() << "no loopback audio device";
    ResourceManager manager;
    std::string body = c.layout;
    std::vector<std::vector<int16_t>> decoded;
    for (const Stream& s : c.streams) {
        const std::string path = test::writeSound(dir, s.name, s.channels, s.frames);
        // The reference is the decoded file, not the generated wave, because Vorbis is lossy. The
        // list runs parallel to c.streams, so the case's indices fit both.
        decoded.push_back(test::decodeFile(path));
        body +=
            std::string("<datastream rid=\"file://") + s.name + "\"" + (s.discard ? " discard=\"true\"" : "") + "/>";
    }
    const std::string xml = dir.write("sound.xml", std::string("<sound rid=\"SoundBuffer\" ") + c.attributes + ">" +
                                                       body + "</sound>");
    SoundBuffer* buffer = castToSoundBuffer(manager.get(xml));
    ASSERT_NE(buffer, nullptr);

    // Declared after the audio and the manager, so it is destroyed first and lets go of the
    // buffers while both still exist.
    HandDrivenSource source(*buffer);
    source.play();
    std::vector<float> rendered;
    constexpr size_t kBlock = 64;  // well under what a ring of 256-byte chunks holds
    // The device renders two floats per frame. Whole blocks overshoot: 1500 frames take 24 blocks,
    // 1536 frames, and are cut back below.
    while (rendered.size() < c.frames * 2) {
        const std::vector<float> block = audio.render(kBlock);
        rendered.insert(rendered.end(), block.begin(), block.end());
        source.feed();
    }
    rendered.resize(c.frames * 2);
    const uint32_t channels = c.streams.front().channels;
    const std::vector<int16_t> expected = expectedSamples(c, decoded, c.frames * channels);
    const double gain = channels == 1 ? test::monoGain(rendered, expected) : 1.0;
    if (channels == 1) {
        // The gain is measured from the output itself, so it needs a check of its own: silence
        // would give a gain of 0 and then a render error of 0.
        EXPECT_NEAR(gain, 0.596, 0.01);
    }
    // One step of a 16-bit sample is about 3e-5, or 1.8e-5 at the mono gain, so a single sample
    // off by one step fails.
    EXPECT_LT(test::renderError(rendered, expected, channels, gain), 1e-6);
}

// Sizes are in bytes and lengths in frames, a mono frame being 2 bytes and a stereo one 4. So 450
// mono frames fill three chunks of 256 and leave 132 bytes, 512 fill exactly four, and 192 make
// one and a half.
const RenderCase kCases[] = {
        RenderCase{"whole", {{"a.ogg", 2, 1000}}, "", "", {0}, {}, 1500},
        RenderCase{"whole_mono_sequence", {{"a.ogg", 1, 300}, {"b.ogg", 1, 500}}, "", "", {0, 1}, {}, 1000},
        RenderCase{"tail_then_silence", {{"a.ogg", 1, 450}}, "<buffers count=\"4\" size=\"256\"/>", "", {0}, {}, 900},
        RenderCase{"chunk_multiple", {{"a.ogg", 1, 512}}, "<buffers count=\"4\" size=\"256\"/>", "", {0}, {}, 900},
        RenderCase{"chunk_multiple_then_short",
                   {{"a.ogg", 1, 512}, {"b.ogg", 1, 50}},
                   "<buffers count=\"4\" size=\"256\"/>",
                   "",
                   {0, 1},
                   {},
                   900},
        RenderCase{"stereo_two_streams",
                   {{"a.ogg", 2, 700}, {"b.ogg", 2, 333}},
                   "<buffers count=\"3\" size=\"512\"/>",
                   "",
                   {0, 1},
                   {},
                   1400},
        RenderCase{"discard_then_loop",
                   {{"intro.ogg", 1, 300, true}, {"theme.ogg", 1, 200}},
                   "<buffers count=\"4\" size=\"256\"/>",
                   "loop=\"true\"",
                   {0, 1},
                   {1},
                   2500},
        RenderCase{"loop_one_and_a_half_chunks",
                   {{"a.ogg", 1, 192}},
                   "<buffers count=\"4\" size=\"256\"/>",
                   "loop=\"true\"",
                   {0},
                   {0},
                   192 * 10 + 100},
        RenderCase{"loop_before_a_discard_stream",
                   {{"a.ogg", 1, 300}, {"outro.ogg", 1, 100, true}},
                   "<buffers count=\"4\" size=\"256\"/>",
                   "loop=\"true\"",
                   {},
                   {0},
                   2000},
        RenderCase{"loop_short_streams_in_large_chunks",
                   {{"a.ogg", 1, 40}, {"b.ogg", 1, 70}},
                   "<buffers count=\"3\" size=\"2048\"/>",
                   "loop=\"true\"",
                   {},
                   {0, 1},
                   3000},
        RenderCase{"loop_a_sequence",
                   {{"a.ogg", 1, 300}, {"b.ogg", 1, 170}},
                   "<buffers count=\"4\" size=\"256\"/>",
                   "loop=\"true\"",
                   {},
                   {0, 1},
                   2500},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, SoundBufferRenderTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// Looping switched off while a stream plays: the pass under way plays to its end, whole, and then
// silence (the last chunk's size is what remains of the stream then, not of the whole stream).
TEST(SoundBufferStopLoopingTest, ThePassUnderWayEndsWhole) {
    const test::TempDir dir;
    test::LoopbackAudio audio;
    if (!audio.ready())
        GTEST_SKIP() << "no loopback audio device";
    ResourceManager manager;
    const std::vector<int16_t> samples = test::decodeFile(test::writeSound(dir, "a.ogg", 1, 190));
    const std::string xml = dir.write("a.xml", "<sound rid=\"SoundBuffer\" loop=\"true\"><buffers count=\"3\" "
                                               "size=\"256\"/><datastream rid=\"file://a.ogg\"/></sound>");
    // Multiples of the 64-frame block, so the equality test below is met exactly once. With passes
    // of 190 frames they fall in the first, second and fourth pass.
    for (size_t switchAt : {64u, 320u, 704u}) {
        SCOPED_TRACE(testing::Message() << "looping off after " << switchAt << " frames");
        SoundBuffer* buffer = castToSoundBuffer(manager.get(xml));
        ASSERT_NE(buffer, nullptr);
        // The turn before switched looping off, and the manager may return the same buffer.
        buffer->setLooping(true);
        HandDrivenSource source(*buffer);
        source.play();
        std::vector<float> rendered;
        while (rendered.size() < 3000 * 2) {
            if (rendered.size() == switchAt * 2)
                buffer->setLooping(false);
            const std::vector<float> block = audio.render(64);
            rendered.insert(rendered.end(), block.begin(), block.end());
            source.feed();
        }
        // Counts the frames up to the last one that is not silent, looking at the left channel
        // only, since a mono source sounds the same on both.
        size_t sounding = rendered.size() / 2;
        while (sounding > 0 && rendered[sounding * 2 - 2] == 0.0f)
            --sounding;
        // Rounded up, because a pass may end in samples of 0: 569 sounding frames still make 3
        // passes of 190. A pass cut short is rounded up as well, and then fails the comparison
        // with whole passes.
        const size_t passes = (sounding + samples.size() - 1) / samples.size();
        EXPECT_GT(passes * samples.size(), switchAt);
        const std::vector<int16_t> expected = test::repeated(samples, passes * samples.size());
        EXPECT_LT(test::renderError(rendered, {expected.begin(), expected.begin() + passes * samples.size()}, 1,
                                    test::monoGain(rendered, expected)),
                  1e-6);
    }
}

} // namespace
} // namespace tq
