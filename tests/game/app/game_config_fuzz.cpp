// Offers arbitrary bytes as the game configuration ("data/qbconfig.xml") to its readers: the
// system provider's languages and sound gains from "SystemConfig", the match module's cooldowns
// and income sharing and the default match definition's path from "GameConfig". The two entries
// are handed over as the inline XML resources the game reads; whatever else the file lists is
// the resource loaders' (see all_resources_fuzz).
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "engine/core/xml_resource.h"
#include "game/app/system_provider_win32.h"
#include "game/match/game_module.h"
#include "game/match/game_profile.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// <library rid="ResourceLibrary"> with the input's two entries as inline XML resources.
void buildLibrary(const tinyxml2::XMLElement* input, tinyxml2::XMLDocument& out) {
    tinyxml2::XMLElement* library = out.NewElement("library");
    out.InsertEndChild(library);
    library->SetAttribute("rid", "ResourceLibrary");
    for (const char* name : {"SystemConfig", "GameConfig"}) {
        const tinyxml2::XMLElement* entry = input ? input->FirstChildElement(name) : nullptr;
        if (!entry)
            continue;
        tinyxml2::XMLElement* copy = library->InsertNewChildElement(name);
        copy->SetAttribute("rid", "XMLResource");
        for (const tinyxml2::XMLNode* child = entry->FirstChild(); child; child = child->NextSibling())
            copy->InsertEndChild(child->DeepClone(&out));
    }
}

bool isGain(float gain) { return std::isfinite(gain) && gain >= 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SystemProviderWin32& provider = [] () -> SystemProviderWin32& {
        tq::setLogSink([](std::string_view) {});
        static SystemProviderWin32 made;
        return made;
    }();
    tinyxml2::XMLDocument input;
    input.Parse(reinterpret_cast<const char*>(data), size);
    tinyxml2::XMLDocument built;
    buildLibrary(input.RootElement(), built);
    tq::ResourceManager manager;
    tq::ResourceLibrary library;
    library.readXml(built.RootElement(), &manager);

    provider.languages.clear();
    provider.musicConfigGain = provider.effectsConfigGain = SystemProviderWin32::kDefaultConfigGain;
    if (auto* system = tq::resourceCast<tq::XMLResource>(library.get("SystemConfig"))) {
        if (const tinyxml2::XMLElement* root = system->document.RootElement()) {
            provider.readLanguages(root);
            provider.readSoundGains(root);
        }
    }
    if (!isGain(provider.musicConfigGain) || !isGain(provider.effectsConfigGain))
        std::abort();

    {
        tq::GameClock clock;
        tq::MessageBus bus{clock};
        GameModule match({.clock = clock, .bus = bus, .resources = &manager, .config = &library});
        match.load();
    }
    tq::ResourceManager::global = &manager;
    tq::configLibrary = &library;
    GameProfile profile;
    profile.load(manager, "");
    tq::configLibrary = nullptr;
    tq::ResourceManager::global = nullptr;
    return 0;
}
