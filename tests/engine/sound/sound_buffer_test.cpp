/*
 * Checks the bookkeeping of sound buffers without playing them: how a sound is laid out in OpenAL
 * buffers, which ids are handed out in which order, and which streams and layouts are turned away.
 * The tests of the ring follow one cycle, takeBuffers and then refill, because a second hand-out
 * is answered with null until the first is filled; rewind breaks that cycle off. The tests of bad
 * input read a buffer while the log is captured, then compare its state, the streams it kept and
 * the message.
 */
#include "engine/sound/sound_buffer.h"

#include "engine/core/resource_manager.h"
#include "tests/engine/sound/sound_fixtures.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>

namespace tq {
namespace {

using test::writeSound;

// Buffers read through a resource manager from XML files beside their sounds, on a loopback
// device's context.
class SoundBufferTest : public testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own.
    void SetUp() override {
        if (!audio_.ready())
            GTEST_SKIP() << "no loopback audio device";
    }

    // The buffer of an XML file written with the given body under <sound rid="SoundBuffer" ...>.
    SoundBuffer* read(const std::string& attributes, const std::string& body) {
        // Each call writes a file of its own, so the manager is asked for a new path and cannot
        // answer with a buffer read earlier in the test.
        const std::string path =
            dir_.write("buffer" + std::to_string(++files_) + ".xml",
                       "<sound rid=\"SoundBuffer\" " + attributes + ">" + body + "</sound>");
        return castToSoundBuffer(manager_.get(path));
    }

    // Members are destroyed in reverse order, so the manager goes while the OpenAL context and the
    // folder still exist.
    test::TempDir dir_;
    test::LoopbackAudio audio_;
    ResourceManager manager_;
    int files_ = 0;
};

TEST_F(SoundBufferTest, WithoutBuffersTheWholeSoundGoesIntoOneOpenAlBuffer) {
    // As many frames as the sample rate, so the sound lasts exactly one second.
    writeSound(dir_, "second.ogg", 2, test::kTestRate);
    SoundBuffer* buffer = read("", "<datastream rid=\"file://second.ogg\"/>");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->state(), ResourceState::Loaded);
    EXPECT_EQ(buffer->bufferCount(), 1u);
    EXPECT_EQ(buffer->streamCount(), 0u);
    EXPECT_TRUE(buffer->dependents().empty());
    EXPECT_NE(buffer->singleBuffer(), 0u);
    // Measured from the OpenAL buffer, the streams being gone.
    EXPECT_DOUBLE_EQ(buffer->lengthSeconds(), 1.0);
    // A whole sound has no chunks to hand out. The answer is a list starting with 0, not null,
    // which stands for a hand-out still waiting for its refill.
    EXPECT_EQ(buffer->takeBuffers(2)[0], 0u);
    EXPECT_EQ(castToSoundBuffer(nullptr), nullptr);
}

TEST_F(SoundBufferTest, HandsOutRingBuffersChunkByChunkAndEndsInTheTail) {
    writeSound(dir_, "short.ogg", 1, 450);  // 900 bytes: three chunks of 256 and 132
    SoundBuffer* buffer = read("", "<buffers count=\"4\" size=\"256\"/><datastream rid=\"file://short.ogg\"/>");
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint32_t> ring = buffer->ringBuffers();
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(buffer->streamCount(), 1u);
    EXPECT_EQ(buffer->tailSize(), 132u);
    // In a streamed buffer this is the tail, a separate OpenAL buffer outside the ring for the
    // last, shorter chunk.
    const uint32_t tail = buffer->singleBuffer();
    ASSERT_NE(tail, 0u);
    EXPECT_DOUBLE_EQ(buffer->lengthSeconds(), 450.0 / test::kTestRate);

    // Copies four ids whatever the maximum, to show that the places past the hand-out are 0. A
    // null answer becomes four zeros.
    const auto handOut = [&](uint64_t maximum) {
        const uint32_t* ids = buffer->takeBuffers(maximum);
        return ids ? std::array<uint32_t, 4>{ids[0], ids[1], ids[2], ids[3]} : std::array<uint32_t, 4>{};
    };
    // The ring is entered at its second buffer; ring[0] comes after ring[3], as the test of the
    // chunk boundary below shows.
    EXPECT_EQ(handOut(2), (std::array<uint32_t, 4>{ring[1], ring[2], 0, 0}));
    // The first hand-out has not been filled yet.
    EXPECT_EQ(buffer->takeBuffers(2), nullptr);
    EXPECT_FALSE(buffer->isRefilled());
    EXPECT_EQ(buffer->refill(), 2u);
    EXPECT_TRUE(buffer->isRefilled());
    // Each hand-out is filled once, so a second refill finds nothing to do.
    EXPECT_EQ(buffer->refill(), 0u);
    // Two chunks are left, the last of them in the tail; asked for four, the rest stay 0.
    EXPECT_EQ(handOut(4), (std::array<uint32_t, 4>{ring[3], tail, 0, 0}));
    EXPECT_EQ(buffer->refill(), 2u);
    EXPECT_FALSE(buffer->hasChunksLeft());
    // At the end of the sequence the answer is again a list of zeros, even though the last
    // hand-out has been refilled.
    EXPECT_EQ(buffer->takeBuffers(4)[0], 0u);

    buffer->rewind();
    EXPECT_TRUE(buffer->hasChunksLeft());
    EXPECT_EQ(handOut(2), (std::array<uint32_t, 4>{ring[1], ring[2], 0, 0}));
    // Rewound before its refill, a hand-out is forgotten: the next refill fills only the new one.
    buffer->rewind();
    EXPECT_EQ(handOut(2), (std::array<uint32_t, 4>{ring[1], ring[2], 0, 0}));
    EXPECT_EQ(buffer->refill(), 2u);

    // Read again, the buffer gets a tail buffer again (its size unchanged).
    ASSERT_EQ(buffer->reload(ResourceState::LoadRequested, &manager_), ResourceState::Loaded);
    EXPECT_EQ(buffer->tailSize(), 132u);
    EXPECT_NE(buffer->singleBuffer(), 0u);
}

TEST_F(SoundBufferTest, AStreamEndingOnAChunkBoundaryNeedsNoTail) {
    writeSound(dir_, "exact.ogg", 1, 512);  // 1024 bytes: four chunks of 256
    SoundBuffer* buffer = read("", "<buffers count=\"4\" size=\"256\"/><datastream rid=\"file://exact.ogg\"/>");
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint32_t> ring = buffer->ringBuffers();
    EXPECT_EQ(buffer->tailSize(), 0u);
    // Takes two of the four chunks. Without the refill that follows, the next call would return
    // null.
    ASSERT_NE(buffer->takeBuffers(2), nullptr);
    buffer->refill();
    const uint32_t* ids = buffer->takeBuffers(4);
    ASSERT_NE(ids, nullptr);
    // The last chunk stays in its ring buffer, and nothing past it is handed out.
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 4), (std::vector<uint32_t>{ring[3], ring[0], 0, 0}));
    EXPECT_FALSE(buffer->hasChunksLeft());
}

TEST_F(SoundBufferTest, LeavesOutWhatItCannotPlayAndRefusesBadLayouts) {
    writeSound(dir_, "mono.ogg", 1, 300);
    writeSound(dir_, "stereo.ogg", 2, 300);
    // Half the sample rate of the other files, with the same channel count as the mono one, so
    // only the rate differs.
    writeSound(dir_, "slow.ogg", 1, 300, tools::Waveform::Sine, test::kTestRate / 2);
    writeSound(dir_, "empty.ogg", 1, 0);
    writeSound(dir_, "surround.ogg", 6, 300);
    // Starts with the marker of an Ogg page, so a look at the first four bytes would not be enough
    // to turn it away.
    dir_.write("text.ogg", "OggS but not really\n");
    const std::string mono = "<datastream rid=\"file://mono.ogg\"/>";
    {  // no resource manager
        // Read directly, because the fixture's own way of reading always passes a manager.
        SoundBuffer buffer;
        test::XmlText xml("<sound rid=\"SoundBuffer\">" + mono + "</sound>");
        EXPECT_EQ(buffer.readXml(xml.root(), nullptr), ResourceState::Refused);
        EXPECT_EQ(buffer.streamCount(), 0u);
    }
    {  // "buffers" without "count": no sound at all
        // A capture for each buffer, so a message logged for an earlier one cannot satisfy the
        // check.
        test::LogCapture log;
        SoundBuffer* buffer = read("", "<buffers size=\"256\"/>" + mono);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->bufferCount(), 0u);
        EXPECT_TRUE(buffer->ringBuffers().empty());
        EXPECT_EQ(buffer->singleBuffer(), 0u);
        EXPECT_EQ(buffer->streamCount(), 0u);
        EXPECT_NE(log.text().find("without \"count\""), std::string::npos);
    }
    struct Refused {
        const char* name;
        std::string body;
        const char* logged;
    };
    // The last two sizes show that the check depends on the stream's channels: 255 is no multiple
    // of a 2-byte mono frame, while 258 would hold 129 mono frames but leaves 2 bytes over in
    // 4-byte stereo frames. The negative size gets the same message as the one that is too large.
    for (const Refused& c : {
             Refused{"too many buffers", "<buffers count=\"65\" size=\"256\"/>" + mono, "at most"},
             Refused{"too large a chunk", "<buffers count=\"4\" size=\"16777217\"/>" + mono, "at most"},
             Refused{"a negative size", "<buffers count=\"4\" size=\"-4\"/>" + mono, "at most"},
             Refused{"half a mono frame", "<buffers count=\"4\" size=\"255\"/>" + mono, "whole sample frames"},
             Refused{"half a stereo frame",
                     "<buffers count=\"4\" size=\"258\"/><datastream rid=\"file://stereo.ogg\"/>",
                     "whole sample frames"},
         }) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        SoundBuffer* buffer = read("", c.body);
        // A refused buffer is still returned, so callers have to look at its state and not only
        // for null.
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->state(), ResourceState::Refused);
        EXPECT_EQ(buffer->streamCount(), 0u);
        EXPECT_TRUE(buffer->ringBuffers().empty());
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
    struct LeftOut {
        const char* rid;
        const char* logged;
    };
    // The bad stream stands between two good ones. The first sets the rate and format, which is
    // why the stereo file, fine on its own, is left out here; the last shows that reading goes on
    // after a stream is dropped.
    for (const LeftOut& c : {LeftOut{"file://missing.ogg", "missing or not an Ogg Vorbis stream"},
                             LeftOut{"file://text.ogg", "missing or not an Ogg Vorbis stream"},
                             LeftOut{"file://empty.ogg", "missing or not an Ogg Vorbis stream"},
                             LeftOut{"file://surround.ogg", "not a loaded mono or stereo stream"},
                             LeftOut{"file://slow.ogg", "rate or format"},
                             LeftOut{"file://stereo.ogg", "rate or format"}}) {
        SCOPED_TRACE(c.rid);
        test::LogCapture log;
        SoundBuffer* buffer =
            read("", "<buffers count=\"2\" size=\"256\"/>" + mono + "<datastream rid=\"" + c.rid + "\"/>" + mono);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->state(), ResourceState::Loaded);
        EXPECT_EQ(buffer->streamCount(), 2u);  // the two good ones play
        // Both good streams name the same file, yet each counts as a dependent of its own, and the
        // one left out does not count.
        EXPECT_EQ(buffer->dependents().size(), 2u);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
}

} // namespace
} // namespace tq
