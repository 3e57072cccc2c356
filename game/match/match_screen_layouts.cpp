/*
 * Fetches a screen's layout from its file and hands it to the caller, and finds the sound source
 * that a layout file defines.
 */
#include "game/match/match_screen_layouts.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_component.h"

tq::UIComponent* takeLayout(tq::ResourceManager& resources, const char* path) {
    tq::Resource* loaded = resources.get(path, {}, false, tq::ResourceOwnership::Caller);
    tq::UIComponent* layout = tq::resourceCast<tq::UIComponent>(loaded);
    if (!layout) {
        tq::logLine("Match screens: %s is missing or no interface layout; that screen shows nothing", path);
        return nullptr;
    }
    // Released only once the cast has succeeded; the pointer is still returned because the load
    // named the caller as owner.
    resources.release(layout);
    return layout;
}

tq::SoundSource* layoutSoundSource(tq::ResourceManager& resources, const char* path, tq::UIComponent& layout) {
    const std::string& key = resources.xmlKey();
    const tinyxml2::XMLDocument* document = resources.getXmlDocument(path, key.data(), key.size(), false, false);
    // A null passes down the chain, so a missing document, root or element gives null.
    const tinyxml2::XMLElement* root = document ? document->RootElement() : nullptr;
    const tinyxml2::XMLElement* element = root ? root->FirstChildElement("soundsource") : nullptr;
    return element ? resources.resolveReferenceAs<tq::SoundSource>(element, path, &layout) : nullptr;
}
