#pragma once

// Shared by the sound tests: Ogg Vorbis files written by the sound generator into a temporary
// folder, their samples decoded for reference, and what a loopback device renders of them (a mono
// 16-bit source at the listener renders gain × s / 32768 on both channels, a stereo one each
// channel as is).

#include "engine/sound/vorbis_loader.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/temp_dir.h"
#include "tools/sound_generator.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tq::test {

// Writes a generated sound into the folder and returns its path.
inline std::string writeSound(const TempDir& dir, const std::string& name, tools::SoundDescription description) {
    std::string error;
    const std::string path = dir.file(name);
    EXPECT_TRUE(tools::writeOggVorbis(path, description, error)) << error;
    return path;
}

inline std::string writeSound(const TempDir& dir, const std::string& name, uint32_t channels, uint64_t frames,
                              tools::Waveform waveform = tools::Waveform::Sine, uint32_t rate = kTestRate) {
    return writeSound(dir, name,
                      {.channels = channels, .sampleRate = rate, .frameCount = frames, .waveform = waveform});
}

// Every sample of the file, decoded by a loader of its own from start to end.
inline std::vector<int16_t> decodeFile(const std::string& path) {
    VorbisLoader loader;
    EXPECT_EQ(loader.loadFromFile(path, nullptr), ResourceState::Loaded) << path;
    std::vector<int16_t> samples;
    while (true) {
        const int64_t got = loader.decode(loader.capacity());
        const size_t old = samples.size();
        samples.resize(old + static_cast<size_t>(got) / 2);
        std::memcpy(samples.data() + old, loader.pcm(), static_cast<size_t>(got));
        if (got < loader.capacity())
            return samples;
    }
}

// The samples repeated until there are at least `count` of them.
inline std::vector<int16_t> repeated(const std::vector<int16_t>& samples, size_t count) {
    std::vector<int16_t> out;
    while (out.size() < count)
        out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// An XML document read from text; root() is its root element.
class XmlText {
public:
    explicit XmlText(const std::string& text) {
        EXPECT_EQ(document_.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
    }
    const tinyxml2::XMLElement* root() const { return document_.RootElement(); }

private:
    tinyxml2::XMLDocument document_;
};

// OpenAL's gain for a mono source at the listener: the rendered value over the sample, at the
// largest sample.
inline double monoGain(const std::vector<float>& rendered, const std::vector<int16_t>& samples) {
    size_t best = 0;
    for (size_t i = 0; i < samples.size() && i * 2 < rendered.size(); ++i)
        if (std::abs(samples[i]) > std::abs(samples[best]))
            best = i;
    return samples.empty() || samples[best] == 0 ? 0 : rendered[best * 2] * 32768.0 / samples[best];
}

// The largest difference between the rendered frames and gain × the samples (a mono sample on
// both channels, stereo ones each on its own), samples past the end counting as silence.
inline double renderError(const std::vector<float>& rendered, const std::vector<int16_t>& samples, uint32_t channels,
                          double gain) {
    double worst = 0;
    for (size_t i = 0; i < rendered.size(); ++i) {
        const size_t frame = i / 2;
        const size_t index = channels == 1 ? frame : i;
        const double sample = index < samples.size() ? samples[index] : 0;
        worst = std::max(worst, std::abs(rendered[i] - gain * sample / 32768.0));
    }
    return worst;
}

} // namespace tq::test
