#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tq::tools {

enum class Waveform : uint8_t { Sine, Ramp, Silence };

// What tq-soundgen writes: frameCount frames of a waveform, channel c at frequency × (1 + c / 2)
// so that swapped or merged channels show.
struct SoundDescription {
    uint32_t channels = 1;
    uint32_t sampleRate = 22050;
    uint64_t frameCount = 0;
    Waveform waveform = Waveform::Sine;
    float frequency = 440.0f;
    // Peak value, 0 to 1 of full scale.
    float amplitude = 0.5f;
    // Vorbis quality, -0.1 to 1.
    float quality = 0.4f;
    // The Ogg stream's serial number; fixed, so that the same description gives the same file.
    int32_t serial = 1;
};

// The samples of the description, interleaved, before encoding.
std::vector<float> synthesize(const SoundDescription& description);

// Encodes the description as an Ogg Vorbis file (0 frames give a stream of headers only).
// False, with the reason in error, when the encoder refuses the format or the file cannot be
// written.
bool writeOggVorbis(const std::string& path, const SoundDescription& description, std::string& error);

// The tool, given its command-line words (the first being the program's name):
//   tq-soundgen --out FILE --channels N --rate HZ --frames N
//               [--wave sine|ramp|silence] [--frequency HZ] [--amplitude A] [--quality Q]
// Returns 0 when written, 1 when encoding or writing fails, 2 for wrong usage.
int runSoundGen(int argc, const char* const* argv, std::ostream& errors);

} // namespace tq::tools
