/*
 * Forwards each front-end call to the system provider and keeps no state of its own. The language
 * list and identifier come back as copies, while videoSettings and profile hand out references
 * into the provider, so the caller's writes change its records directly.
 */
#include "game/app/provider_front_end_system.h"

#include "engine/core/assert.h"
#include "game/app/system_provider_win32.h"

float ProviderFrontEndSystem::volume(Volume which) const {
    switch (which) {
    case Volume::Master: return provider_.masterVolume;
    case Volume::Effects: return provider_.effectsVolume;
    case Volume::Music: return provider_.musicVolume;
    }
    // Reached only by a value that matches none of the cases.
    return 0.0f;
}

void ProviderFrontEndSystem::stepVolume(Volume which, float step) {
    switch (which) {
    case Volume::Master: provider_.stepMasterVolume(step); return;
    case Volume::Effects: provider_.stepEffectsVolume(step); return;
    case Volume::Music: provider_.stepMusicVolume(step); return;
    }
}

std::vector<std::string> ProviderFrontEndSystem::languages() const { return provider_.languageOrder; }

std::string ProviderFrontEndSystem::languageId() const { return provider_.options.languageId; }

void ProviderFrontEndSystem::setLanguage(const std::string& id) { provider_.setLanguage(id); }

VideoSettings& ProviderFrontEndSystem::videoSettings() { return provider_.videoSettings; }

void ProviderFrontEndSystem::applyOptions() { provider_.applyOptions(); }

PlayerProfile& ProviderFrontEndSystem::profile(uint32_t slot) {
    // The slot indexes the provider's profiles directly, so it must be below kProfileSlots.
    TQ_ASSERT(slot < kProfileSlots);
    return provider_.profiles[slot];
}

void ProviderFrontEndSystem::selectProfile(uint32_t slot) { provider_.selectProfile(slot); }
