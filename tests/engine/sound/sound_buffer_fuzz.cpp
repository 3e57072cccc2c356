// Reads arbitrary XML as a sound buffer whose data streams may name a few generated sounds, then
// plays it by hand for a while: hand-outs, refills, looping switched, rewound.
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "tests/support/temp_dir.h"
#include "tools/sound_generator.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <tinyxml2.h>

#include <cstdint>

namespace {

// The sounds an input may name ("file://mono.ogg" and so on), written once.
struct Sounds {
    Sounds() {
        std::string error;
        tq::tools::writeOggVorbis(dir.file("mono.ogg"), {.channels = 1, .sampleRate = 22050, .frameCount = 450}, error);
        tq::tools::writeOggVorbis(dir.file("short.ogg"), {.channels = 1, .sampleRate = 22050, .frameCount = 40}, error);
        tq::tools::writeOggVorbis(dir.file("stereo.ogg"), {.channels = 2, .sampleRate = 22050, .frameCount = 300}, error);
        tq::tools::writeOggVorbis(dir.file("slow.ogg"), {.channels = 1, .sampleRate = 11025, .frameCount = 300}, error);
        device = alcLoopbackOpenDeviceSOFT(nullptr);
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, 22050, 0};
        alcMakeContextCurrent(device ? alcCreateContext(device, attributes) : nullptr);
    }
    tq::test::TempDir dir;
    ALCdevice* device = nullptr;
};

// Inputs whose ring would take more than this are skipped: the bounds allow a gigabyte.
constexpr uint64_t kRingBudget = uint64_t{8} << 20;

bool withinBudget(const tinyxml2::XMLElement* root) {
    const tinyxml2::XMLElement* buffers = root->FirstChildElement("buffers");
    if (!buffers)
        return true;
    const uint64_t count = buffers->UnsignedAttribute("count", 0);
    const uint64_t size = buffers->UnsignedAttribute("size", 0);
    return count * (size == 0 ? uint64_t{1} << 20 : size) <= kRingBudget;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Sounds sounds;
    tinyxml2::XMLDocument doc;
    if (!data || doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS ||
        !doc.RootElement() || !withinBudget(doc.RootElement()))
        return 0;
    tq::ResourceManager manager;
    const tq::ResourceManager::DirectoryScope directory(sounds.dir.file("input.xml"), true);
    tq::SoundBuffer buffer;
    buffer.readXml(doc.RootElement(), &manager);
    buffer.lengthSeconds();
    buffer.rewind();
    for (int i = 0; i < 40; ++i) {
        if (i % 13 == 12)
            buffer.setLooping(!buffer.looping());
        if (i % 17 == 16)
            buffer.rewind();
        buffer.takeBuffers(static_cast<uint64_t>(i % 5));
        buffer.refill();
    }
    return 0;
}
