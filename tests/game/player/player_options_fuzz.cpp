// Offers arbitrary bytes as the options file, as they are and scrambled with the options key.
// Whatever a document holds, the options read from it are values the game can use and write a
// file that reads back to what it wrote, and a document without a root changes nothing.
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "game/player/player_options.h"
#include "tests/game/player/written_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using tq::test::writtenText;

std::string rewrittenText(const std::string& text) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        std::abort();
    PlayerOptions options;
    options.read(doc);
    return writtenText(options);
}

bool usable(const PlayerOptions& options) {
    const auto volume = [](float gain) { return gain >= 0 && gain <= 1; };
    const auto control = [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; };
    return volume(options.masterGain) && volume(options.sfxGain) && volume(options.bgmGain) &&
           std::none_of(options.languageId.begin(), options.languageId.end(), control) && options.lastProfile >= 0 &&
           options.lastProfile <= 3 && options.width >= 0 && options.height >= 0 && options.freq >= 0 &&
           options.msaa >= 0 && options.msaa <= 8 && options.msaa % 2 == 0;
}

void check(std::string_view bytes) {
    const tq::NumberKey& key = tq::platformSettings().optionsKey;
    tinyxml2::XMLDocument doc;
    if (tq::ParseBytes(doc, bytes, key.data(), key.size()) != tinyxml2::XML_SUCCESS)
        return;
    PlayerOptions options;
    const std::string before = writtenText(options);
    options.read(doc);
    if ((!doc.RootElement() && writtenText(options) != before) || !usable(options))
        std::abort();
    // Six decimals may round a gain once; from then on the file stays the same.
    const std::string once = rewrittenText(writtenText(options));
    if (rewrittenText(once) != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        tq::setLogSink([](std::string_view) {});
        return true;
    }();
    static_cast<void>(quiet);
    const tq::NumberKey& key = tq::platformSettings().optionsKey;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    std::string scrambled(4, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        scrambled.push_back(static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ key[i % key.size()]));
    check(scrambled);
    return 0;
}
