/*
 * Checks the sound tool at two levels: the first test runs it with command-line words and looks at
 * the exit status, the message and the file, while the second calls synthesize() directly and
 * compares samples. run() serves the first, handing the words to the tool and returning its
 * status. The statuses expected are 0 for a written file, 1 for a file that cannot be written and
 * 2 for wrong usage.
 */
#include "tools/sound_generator.h"

#include "tests/support/temp_dir.h"
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tq {
namespace {

int run(const std::vector<std::string>& words, std::string& errors) {
    return test::runTool(tools::runSoundGen, "tq-soundgen", words, errors);
}

TEST(SoundGeneratorTest, WritesAnOggVorbisFileOrSaysWhatIsWrong) {
    const test::TempDir dir;
    const std::string out = dir.file("tone.ogg");
    std::string errors;
    ASSERT_EQ(run({"--out", out, "--channels", "2", "--rate", "22050", "--frames", "100", "--wave", "ramp"}, errors), 0)
        << errors;
    // An Ogg page begins with these four bytes, so this tells an Ogg stream from raw samples
    // without decoding it.
    EXPECT_EQ(dir.read("tone.ogg").substr(0, 4), "OggS");
    // Zero frames is a valid length and still succeeds, unlike a missing --frames, which is wrong
    // usage below.
    EXPECT_EQ(run({"--out", dir.file("empty.ogg"), "--frames", "0"}, errors), 0) << errors;

    struct Usage {
        std::vector<std::string> words;
        const char* said;
    };
    // Each row holds a single mistake, so the message it expects can be traced to that one.
    for (const Usage& c : {Usage{{"--frames", "10"}, "--out and --frames are required"},
                           Usage{{"--out", out}, "--out and --frames are required"},
                           Usage{{"--out", out, "--frames"}, "needs a value"},
                           Usage{{"--out", out, "--frames", "-3"}, "does not accept -3"},
                           Usage{{"--out", out, "--frames", "10", "--channels", "0"}, "does not accept 0"},
                           Usage{{"--out", out, "--frames", "10", "--wave", "square"}, "does not accept square"},
                           Usage{{"--out", out, "--frames", "10", "--amplitude", "2"}, "does not accept 2"},
                           Usage{{"--out", out, "--frames", "10", "--loud", "yes"}, "unknown option --loud"}}) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(run(c.words, errors), 2);
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
    }
    EXPECT_EQ(run({"--out", dir.file("no/such/folder.ogg"), "--frames", "10"}, errors), 1);
    EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
}

TEST(SoundGeneratorTest, SynthesisesEachChannelAtItsOwnFrequency) {
    const tools::SoundDescription d{.channels = 2, .sampleRate = 8000, .frameCount = 4, .frequency = 1000,
                                    .amplitude = 0.5f};
    // Samples are interleaved by frame: 4 frames of 2 channels make 8 values, with channel c of
    // frame f at f * 2 + c.
    const std::vector<float> samples = tools::synthesize(d);
    ASSERT_EQ(samples.size(), 8u);
    // Channel 0 at 1000 Hz, channel 1 at 1500 Hz: an eighth and three sixteenths of a turn a frame.
    for (size_t frame = 0; frame < 4; ++frame) {
        EXPECT_NEAR(samples[frame * 2], 0.5 * std::sin(2 * M_PI * frame / 8.0), 1e-6);
        EXPECT_NEAR(samples[frame * 2 + 1], 0.5 * std::sin(2 * M_PI * frame * 3 / 16.0), 1e-6);
    }
    const std::vector<float> ramp = tools::synthesize({.channels = 1, .sampleRate = 8000, .frameCount = 4,
                                                       .waveform = tools::Waveform::Ramp, .frequency = 2000,
                                                       .amplitude = 1});
    // At 2000 Hz and 8000 samples a second a period takes 4 frames, so the ramp climbs from -1 in
    // steps of 2 / 4 = 0.5.
    EXPECT_EQ(ramp, (std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f}));
}

} // namespace
} // namespace tq
