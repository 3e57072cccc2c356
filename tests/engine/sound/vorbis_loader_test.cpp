/*
 * Checks the Ogg Vorbis loader against sounds generated on the spot: what it measures on loading,
 * how it hands out PCM block by block, and which files it refuses. Most tests write a file to a
 * temporary directory, load it, then compare the loader's fields and block with numbers worked out
 * from the channels, rate and frames. The decoding tests share a fixture whose reference samples
 * come from decoding the same file separately. Each decode continues where the last one stopped,
 * so the calls in a test depend on their order.
 */
#include "engine/sound/vorbis_loader.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/sound/sound_fixtures.h"
#include "tests/support/hostile_paths.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tq {
namespace {

using test::decodeFile;
using test::writeSound;

// Binary mode keeps the bytes as they are on platforms that translate line ends, so the size and
// the cut made from them are exact.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(VorbisLoaderTest, MeasuresTheStreamAndGivesShortOnesABlockOfTheirSize) {
    struct Case {
        uint32_t channels;
        uint32_t rate;
        uint64_t frames;
    };
    const test::TempDir dir;
    for (const Case c : {Case{1, 22050, 1000}, Case{2, 11025, 1000}, Case{2, 44100, 300000}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.rate << " Hz, " << c.frames << " frames");
        const std::string path = writeSound(dir, "sound.ogg", {.channels = c.channels, .sampleRate = c.rate,
                                                               .frameCount = c.frames});
        VorbisLoader loader;
        ASSERT_EQ(loader.loadFromFile(path, nullptr), ResourceState::Loaded);
        EXPECT_EQ(loader.state(), ResourceState::Loaded);
        EXPECT_EQ(loader.channels, c.channels);
        EXPECT_EQ(loader.sampleRate, c.rate);
        EXPECT_EQ(loader.frameCount, static_cast<int64_t>(c.frames));
        EXPECT_NEAR(loader.durationSeconds, static_cast<double>(c.frames) / c.rate, 1e-9);
        // Two bytes for each sample of each channel: 1000 stereo frames give 1000 * 2 * 2 = 4000
        // bytes.
        EXPECT_EQ(loader.totalBytes, static_cast<int64_t>(c.frames * c.channels * 2));
        // The compressed size depends on the encoder, so it is only bounded: above zero and no
        // larger than the file.
        EXPECT_GT(loader.compressedBytes, 0);
        EXPECT_LE(loader.compressedBytes, static_cast<int64_t>(fileBytes(path).size()));
        // The block is the smaller of the whole stream and the default capacity. The mono case
        // needs 2000 bytes and the longest one 1200000.
        EXPECT_EQ(loader.capacity(), std::min<int64_t>(loader.totalBytes, VorbisLoader::kDefaultCapacity));
        ASSERT_NE(loader.pcm(), nullptr);
    }
}

// Interleaved 16-bit samples in the generator's channel order: each channel near what was
// encoded (the codec is lossy), which a swapped channel or byte order would be far from.
TEST(VorbisLoaderTest, DecodesWhatWasEncoded) {
    const test::TempDir dir;
    const tools::SoundDescription description{.channels = 2, .sampleRate = 22050, .frameCount = 2000};
    const std::vector<int16_t> decoded = decodeFile(writeSound(dir, "tone.ogg", description));
    const std::vector<float> encoded = tools::synthesize(description);
    // The loop below pairs samples by index, so the lengths have to agree first.
    ASSERT_EQ(decoded.size(), encoded.size());
    double worst = 0;
    // Dividing by 32768 brings a 16-bit sample into the range -1 to 1 that the generator's floats
    // use.
    for (size_t i = 0; i < decoded.size(); ++i)
        worst = std::max(worst, std::abs(decoded[i] / 32768.0 - encoded[i]));
    EXPECT_LT(worst, 0.05);
}

// A mono stream of 650 frames: 1300 bytes, decoded 1000 at a time.
class VorbisLoaderDecodeTest : public testing::Test {
protected:
    // The lossy codec makes the generator's own samples useless for an exact comparison, so the
    // reference is the decoded file. The sizes are asserted because the tests count in bytes: 650
    // mono samples of 2 bytes fill a block of 1300.
    void SetUp() override {
        path_ = writeSound(dir_, "tone.ogg", 1, 650);
        samples_ = decodeFile(path_);
        ASSERT_EQ(samples_.size(), 650u);
        ASSERT_EQ(loader_.loadFromFile(path_, nullptr), ResourceState::Loaded);
        ASSERT_EQ(loader_.capacity(), 1300);
    }

    // The block's bytes [from, to) equal the stream's bytes from `first` on.
    void expectBlock(int64_t from, int64_t to, int64_t first) const {
        EXPECT_EQ(std::memcmp(loader_.pcm() + from, reinterpret_cast<const uint8_t*>(samples_.data()) + first,
                              static_cast<size_t>(to - from)),
                  0)
            << "bytes " << from << " to " << to;
    }

    test::TempDir dir_;
    std::string path_;
    std::vector<int16_t> samples_;
    VorbisLoader loader_;
};

// After 1000 of the 1300 bytes, the second call has 300 left. It returns 300 and zeroes bytes 300
// to 1000 of the block, so the samples of the first call do not linger in the part that was asked
// for. At the end of the stream a decode returns 0.
TEST_F(VorbisLoaderDecodeTest, TheLastDecodeIsShortAndSilencesTheRest) {
    EXPECT_EQ(loader_.decode(1000), 1000);
    expectBlock(0, 1000, 0);
    EXPECT_EQ(loader_.decode(1000), 300);
    EXPECT_EQ(loader_.filled, 300);
    expectBlock(0, 300, 1000);
    EXPECT_TRUE(std::all_of(loader_.pcm() + 300, loader_.pcm() + 1000, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(loader_.decode(1000), 0);
}

TEST_F(VorbisLoaderDecodeTest, ALoopingDecodeWrapsToTheFirstSamples) {
    loader_.loop = true;
    EXPECT_EQ(loader_.decode(1000), 1000);
    EXPECT_EQ(loader_.decode(1000), 1000);
    // The second decode takes the last 300 bytes of the stream and then 700 from its start, which
    // leaves the position at 700.
    expectBlock(0, 300, 1000);
    expectBlock(300, 1000, 0);
    // Asked for more than the whole stream, it wraps within one decode.
    EXPECT_EQ(loader_.decode(5000), 1300);
    // The request for 5000 is cut to the capacity of 1300. From position 700, 600 bytes reach the
    // end and the remaining 700 come from the start.
    expectBlock(0, 600, 700);
    expectBlock(600, 1300, 0);
}

TEST_F(VorbisLoaderDecodeTest, RemainingChunksCountsWhatIsLeftRoundedUp) {
    // 1300 / 520 = 2.5, which counts as 3 chunks. Two decodes consume 1040 bytes, and the 260 left
    // still count as one chunk.
    loader_.resizeBlock(520);  // the stream is 2.5 blocks
    EXPECT_EQ(loader_.remainingChunks(), 3u);
    loader_.decode(520);
    loader_.decode(520);
    EXPECT_EQ(loader_.remainingBytes(), 260);
    EXPECT_EQ(loader_.remainingChunks(), 1u);
    loader_.loop = true;  // a looping stream always has all of them left
    EXPECT_EQ(loader_.remainingChunks(), 3u);
    loader_.loop = false;
    // Looping is switched off first, since a looping stream reports 3 chunks wherever it stands
    // and would hide whether the seek worked.
    ASSERT_TRUE(loader_.seekToStart());
    EXPECT_EQ(loader_.decodedBytes(), 0);
    EXPECT_EQ(loader_.remainingChunks(), 3u);
}

TEST(VorbisLoaderTest, RefusesWhatIsNotAMeasurableStream) {
    const test::TempDir dir;
    const std::string tone = writeSound(dir, "tone.ogg", 1, 100);
    {  // no such file
        VorbisLoader loader;
        EXPECT_EQ(loader.loadFromFile(dir.file("missing.ogg"), nullptr), ResourceState::FileMissing);
        EXPECT_EQ(loader.pcm(), nullptr);
    }
    {  // text
        test::LogCapture log;
        VorbisLoader loader;
        EXPECT_EQ(loader.loadFromFile(dir.write("text.ogg", "this is not a sound\n"), nullptr), ResourceState::Refused);
        EXPECT_NE(log.text().find("not an Ogg Vorbis stream"), std::string::npos);
    }
    {  // the first pages of a stream, cut short
        VorbisLoader loader;
        // The whole file is valid, so cutting it to its first 200 bytes is the sole reason for the
        // refusal.
        const std::string cut = dir.write("cut.ogg", fileBytes(tone).substr(0, 200));
        EXPECT_EQ(loader.loadFromFile(cut, nullptr), ResourceState::Refused);
    }
    {  // a stream of no frames, which would loop for ever and divide by a capacity of 0
        test::LogCapture log;
        VorbisLoader loader;
        EXPECT_EQ(loader.loadFromFile(writeSound(dir, "empty.ogg", 2, 0), nullptr), ResourceState::Refused);
        EXPECT_NE(log.text().find("holds no samples"), std::string::npos);
        // The refused stream has not shrunk the block to its own size of 0, and decoding from it
        // yields nothing.
        EXPECT_EQ(loader.capacity(), VorbisLoader::kDefaultCapacity);
        EXPECT_EQ(loader.decode(100), 0);
    }
}

// What is no regular file is refused at once with one log line, and a FIFO is never waited on.
TEST(VorbisLoaderTest, RefusesWhatIsNoRegularFile) {
    // Each path gets its own log capture and loader, so the count of one line covers that path
    // alone. The result is the same as for a file that does not exist.
    const test::HostilePaths hostile;
    for (const test::HostilePath& path : hostile.all()) {
        test::LogCapture log;
        VorbisLoader loader;
        EXPECT_EQ(loader.loadFromFile(path.path, nullptr), ResourceState::FileMissing) << path.what;
        EXPECT_EQ(loader.pcm(), nullptr) << path.what;
        EXPECT_EQ(test::linesNaming(log.text(), path.path), 1) << path.what << log.text();
        EXPECT_NE(log.text().find(path.logged), std::string::npos) << path.what << log.text();
    }
}

TEST(VorbisLoaderTest, TheManagerPicksTheLoaderByTheFilesFirstBytes) {
    const test::TempDir dir;
    ResourceManager manager;
    // No type is named here, so the cast below succeeds only if the manager chose this loader from
    // the file. The total is 500 frames * 2 channels * 2 bytes = 2000.
    Resource* made = manager.createInstance(writeSound(dir, "tone.ogg", 2, 500), false, ResourceOwnership::Manager);
    auto* loader = resourceCast<VorbisLoader>(made);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->state(), ResourceState::Loaded);
    EXPECT_EQ(loader->totalBytes, 2000);
}

} // namespace
} // namespace tq
