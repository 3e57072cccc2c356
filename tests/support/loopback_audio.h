#pragma once

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <vector>

namespace tq::test {

inline constexpr uint32_t kTestRate = 22050;

// A loopback device rendering stereo floats at the rate, with its context current for the
// process (the current context of every thread that sets none of its own).
class LoopbackAudio {
public:
    explicit LoopbackAudio(uint32_t rate = kTestRate) {
        device_ = alcLoopbackOpenDeviceSOFT(nullptr);
        if (!device_)
            return;
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, static_cast<ALCint>(rate), 0};
        context_ = alcCreateContext(device_, attributes);
        if (context_)
            alcMakeContextCurrent(context_);
    }
    ~LoopbackAudio() {
        alcMakeContextCurrent(nullptr);
        if (context_)
            alcDestroyContext(context_);
        if (device_)
            alcCloseDevice(device_);
    }
    LoopbackAudio(const LoopbackAudio&) = delete;
    LoopbackAudio& operator=(const LoopbackAudio&) = delete;

    bool ready() const { return context_ != nullptr; }
    ALCcontext* context() const { return context_; }

    // The next frames of the mix, left and right interleaved.
    std::vector<float> render(size_t frames) {
        std::vector<float> out(frames * 2);
        alcRenderSamplesSOFT(device_, out.data(), static_cast<ALCsizei>(frames));
        return out;
    }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
};

} // namespace tq::test
