/*
 * Computes a described waveform sample by sample and encodes it as an Ogg Vorbis file. runSoundGen
 * reads option and value pairs into one SoundDescription, then writeOggVorbis has Encoder write
 * the header packets, feeds it blocks of frames and ends with an empty block. synthesize and
 * Encoder::encode both take their values from sampleAt, so the plain samples and the encoder's
 * input agree. Encoder::open has to succeed before encode is called, and a failed page write is
 * only remembered until writeOggVorbis asks for it after the last block.
 */
#include "tools/sound_generator.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

namespace tq::tools {
namespace {

// Frames handed to the encoder at a time.
constexpr uint64_t kBlockFrames = 1024;
constexpr uint64_t kMaxFrames = uint64_t{1} << 31;

float sampleAt(const SoundDescription& d, uint32_t channel, uint64_t frame) {
    // At 440 Hz, channel 0 gets 440, channel 1 gets 660 and channel 2 gets 880.
    const double frequency = d.frequency * (1.0 + channel / 2.0);
    // The phase comes from the frame number rather than a running sum, so a block can start at any
    // frame without a jump or drift. At 441 Hz and 22050 frames a second, frame 25 lies at 0.5
    // cycles.
    const double cycles = frequency * static_cast<double>(frame) / d.sampleRate;
    switch (d.waveform) {
    case Waveform::Sine:
        return static_cast<float>(d.amplitude * std::sin(2.0 * std::numbers::pi * cycles));
    case Waveform::Ramp:
        // The fraction of the cycle, from 0 up to but not including 1, is stretched to -1 up to 1:
        // a fraction of 0.75 gives 0.5, which an amplitude of 0.5 turns into 0.25.
        return static_cast<float>(d.amplitude * (2.0 * (cycles - std::floor(cycles)) - 1.0));
    case Waveform::Silence:
        break;
    }
    return 0.0f;
}

// The encoder's state, released in the right order whatever happens.
class Encoder {
public:
    Encoder() {
        vorbis_info_init(&info_);
        vorbis_comment_init(&comment_);
    }
    // The two flags keep a failed open from clearing state that was never set up. The block goes
    // before the analysis state it belongs to, and info_ goes last because the analysis state
    // refers to it.
    ~Encoder() {
        if (streamReady_)
            ogg_stream_clear(&stream_);
        if (analysisReady_) {
            vorbis_block_clear(&block_);
            vorbis_dsp_clear(&dsp_);
        }
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }
    // A copy would share the libraries' buffers and free them a second time.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool open(const SoundDescription& d, std::FILE* file, std::string& error) {
        file_ = file;
        if (vorbis_encode_init_vbr(&info_, static_cast<long>(d.channels), static_cast<long>(d.sampleRate),
                                   d.quality) != 0) {
            error = "the encoder refuses " + std::to_string(d.channels) + " channels at " +
                    std::to_string(d.sampleRate) + " Hz";
            return false;
        }
        vorbis_comment_add_tag(&comment_, "ENCODER", "tq-soundgen");
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        analysisReady_ = true;
        ogg_stream_init(&stream_, d.serial);
        streamReady_ = true;
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&dsp_, &comment_, &header, &comments, &codebooks);
        ogg_stream_packetin(&stream_, &header);
        ogg_stream_packetin(&stream_, &comments);
        ogg_stream_packetin(&stream_, &codebooks);
        ogg_page page;
        // Flushing, unlike pageout, also writes a page that is not yet full. This ends the headers
        // on their own pages, so audio begins on a fresh one as Vorbis in Ogg requires.
        while (ogg_stream_flush(&stream_, &page) != 0)
            writePage(page);
        return true;
    }

    // Hands frames [first, first + count) to the encoder; count 0 ends the stream.
    void encode(const SoundDescription& d, uint64_t first, uint64_t count) {
        if (count > 0) {
            // The encoder wants one array per channel, not the interleaved order synthesize gives.
            float** channels = vorbis_analysis_buffer(&dsp_, static_cast<int>(count));
            for (uint32_t c = 0; c < d.channels; ++c)
                for (uint64_t i = 0; i < count; ++i)
                    channels[c][i] = sampleAt(d, c, first + i);
        }
        // A count of 0 marks the end of the input, so flushBlocks can then draw out the remaining
        // blocks and the last packet; no more frames may follow.
        vorbis_analysis_wrote(&dsp_, static_cast<int>(count));
        flushBlocks();
    }

    bool failed() const { return failed_; }

private:
    // Moves whatever is ready from analysis block to packet to page to file. One call to encode
    // may yield no block or several, since the encoder holds frames back until a block is
    // complete.
    void flushBlocks() {
        ogg_packet packet;
        ogg_page page;
        while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
            // No packet is asked for here because the bitrate calls below hand the packets out.
            vorbis_analysis(&block_, nullptr);
            vorbis_bitrate_addblock(&block_);
            while (vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) {
                ogg_stream_packetin(&stream_, &packet);
                while (ogg_stream_pageout(&stream_, &page) != 0)
                    writePage(page);
            }
        }
        // Pages that are not full are written too, so no packet waits in the stream between calls
        // to encode.
        while (ogg_stream_flush(&stream_, &page) != 0)
            writePage(page);
    }

    void writePage(const ogg_page& page) {
        const auto header = static_cast<size_t>(page.header_len);
        const auto body = static_cast<size_t>(page.body_len);
        // Once set, failed_ is not cleared, so a later successful write cannot hide an earlier
        // short one.
        if (std::fwrite(page.header, 1, header, file_) != header || std::fwrite(page.body, 1, body, file_) != body)
            failed_ = true;
    }

    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    ogg_stream_state stream_{};
    bool analysisReady_ = false;
    bool streamReady_ = false;
    bool failed_ = false;
    std::FILE* file_ = nullptr;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// strtoull accepts a minus sign and wraps the value round, hence the check for one. Empty text
// would otherwise read as 0, and an overflowing number comes back as the largest value, which
// exceeds the limits used here.
bool readUnsigned(const char* text, uint64_t least, uint64_t most, uint64_t& out) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*text == '\0' || *text == '-' || *end != '\0' || value < least || value > most)
        return false;
    out = value;
    return true;
}

bool readFloat(const char* text, float& out) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // strtof also reads "inf" and "nan" and returns infinity on overflow; the finite check turns
    // all of these away.
    if (*text == '\0' || *end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool readWaveform(const std::string& text, Waveform& out) {
    if (text == "sine")
        out = Waveform::Sine;
    else if (text == "ramp")
        out = Waveform::Ramp;
    else if (text == "silence")
        out = Waveform::Silence;
    else
        return false;
    return true;
}

bool readNumberOption(const std::string& name, const char* value, SoundDescription& d) {
    uint64_t number = 0;
    if (name == "--channels") {
        if (!readUnsigned(value, 1, 255, number))
            return false;
        d.channels = static_cast<uint32_t>(number);
    } else if (name == "--rate") {
        if (!readUnsigned(value, 1, 384000, number))
            return false;
        d.sampleRate = static_cast<uint32_t>(number);
    } else if (name == "--frames") {
        return readUnsigned(value, 0, kMaxFrames, d.frameCount);
    } else if (name == "--frequency") {
        return readFloat(value, d.frequency);
    } else if (name == "--amplitude") {
        return readFloat(value, d.amplitude) && d.amplitude >= 0.0f && d.amplitude <= 1.0f;
    } else if (name == "--quality") {
        return readFloat(value, d.quality);
    }
    return true;
}

bool readOption(const std::string& name, const char* value, SoundDescription& d, std::string& out,
                std::string& error) {
    // These names must match the branches of readNumberOption, which returns true without storing
    // anything for a name it has no branch for.
    static const char* const kNumberOptions[] = {"--channels", "--rate", "--frames",
                                                 "--frequency", "--amplitude", "--quality"};
    const bool numeric = std::find(std::begin(kNumberOptions), std::end(kNumberOptions), name) !=
                         std::end(kNumberOptions);
    bool ok = true;
    if (name == "--out") {
        out = value;
    } else if (name == "--wave") {
        ok = readWaveform(value, d.waveform);
    } else if (numeric) {
        ok = readNumberOption(name, value, d);
    } else {
        error = "unknown option " + name;
        return false;
    }
    if (!ok)
        error = "option " + name + " does not accept " + value;
    return ok;
}

} // namespace

std::vector<float> synthesize(const SoundDescription& description) {
    std::vector<float> samples;
    samples.reserve(description.frameCount * description.channels);
    for (uint64_t frame = 0; frame < description.frameCount; ++frame)
        for (uint32_t c = 0; c < description.channels; ++c)
            samples.push_back(sampleAt(description, c, frame));
    return samples;
}

bool writeOggVorbis(const std::string& path, const SoundDescription& description, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    Encoder encoder;
    if (!encoder.open(description, file.get(), error))
        return false;
    // 2500 frames go out as blocks of 1024, 1024 and 452; with 0 frames the loop is skipped and
    // only the end marker follows.
    for (uint64_t first = 0; first < description.frameCount; first += kBlockFrames)
        encoder.encode(description, first, std::min(kBlockFrames, description.frameCount - first));
    encoder.encode(description, description.frameCount, 0);
    // Closing can fail while writing out buffered data, so its result counts as well. release
    // keeps FileCloser from closing the file twice; if the encoder failed, the file is still owned
    // and FileCloser closes it on return.
    if (encoder.failed() || std::fclose(file.release()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

int runSoundGen(int argc, const char* const* argv, std::ostream& errors) {
    SoundDescription description;
    std::string out, error;
    bool framesGiven = false;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            errors << "tq-soundgen: option " << argv[i] << " needs a value\n";
            return 2;
        }
        // 0 is a valid frame count and also the default, so a flag has to record whether the
        // option was present.
        framesGiven |= std::strcmp(argv[i], "--frames") == 0;
        if (!readOption(argv[i], argv[i + 1], description, out, error)) {
            errors << "tq-soundgen: " << error << "\n";
            return 2;
        }
    }
    if (out.empty() || !framesGiven) {
        errors << "tq-soundgen: --out and --frames are required\n";
        return 2;
    }
    if (!writeOggVorbis(out, description, error)) {
        errors << "tq-soundgen: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace tq::tools
