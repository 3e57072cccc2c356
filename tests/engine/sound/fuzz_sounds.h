#pragma once

// What the sound fuzz targets' inputs may name: a few generated sounds ("file://mono.ogg",
// "file://short.ogg", "file://stereo.ogg", "file://slow.ogg") and buffers of them ("file://whole.xml",
// "file://streamed.xml"), in a folder made the current directory of the calling thread, with a
// loopback device's context current.

#include "engine/core/resource_manager.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/temp_dir.h"
#include "tools/sound_generator.h"

#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tq::test {

// False when some "buffers" element asks for rings of more than 8 MiB in all: the bounds allow a
// gigabyte of OpenAL storage, which the fuzzer would spend its memory on.
inline bool withinRingBudget(const tinyxml2::XMLElement* element, uint64_t& spent) {
    for (; element; element = element->NextSiblingElement()) {
        if (std::string_view(element->Name()) == "buffers") {
            const uint64_t size = element->UnsignedAttribute("size", 0);
            spent += element->UnsignedAttribute("count", 0) * (size == 0 ? uint64_t{1} << 20 : size);
        }
        if (spent > (uint64_t{8} << 20) || !withinRingBudget(element->FirstChildElement(), spent))
            return false;
    }
    return true;
}

inline bool withinRingBudget(const tinyxml2::XMLElement* root) {
    uint64_t spent = 0;
    return withinRingBudget(root, spent);
}

// The input's root element when it is XML within the ring budget; null otherwise.
inline const tinyxml2::XMLElement* readFuzzInput(tinyxml2::XMLDocument& document, const uint8_t* data, size_t size) {
    if (!data || document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return nullptr;
    const tinyxml2::XMLElement* root = document.RootElement();
    return root && withinRingBudget(root) ? root : nullptr;
}

class FuzzSounds {
public:
    FuzzSounds() {
        const auto write = [this](const char* name, uint32_t channels, uint32_t rate, uint64_t frames) {
            std::string error;
            tools::writeOggVorbis(dir_.file(name), {.channels = channels, .sampleRate = rate, .frameCount = frames},
                                  error);
        };
        write("mono.ogg", 1, kTestRate, 450);
        write("short.ogg", 1, kTestRate, 40);
        write("stereo.ogg", 2, kTestRate, 300);
        write("slow.ogg", 1, kTestRate / 2, 300);
        dir_.write("whole.xml", "<sound rid=\"SoundBuffer\"><datastream rid=\"file://short.ogg\"/></sound>");
        dir_.write("streamed.xml", "<sound rid=\"SoundBuffer\" loop=\"true\"><buffers count=\"3\" size=\"256\"/>"
                                   "<datastream rid=\"file://mono.ogg\"/></sound>");
    }

    // Relative references of the calling thread resolve in the folder while it lives.
    ResourceManager::DirectoryScope enter() const { return {dir_.file("input.xml"), true}; }

private:
    TempDir dir_;
    LoopbackAudio audio_;
};

} // namespace tq::test
