/*
 * Adapts the system provider to the FrontEndSystem interface, so that front-end code can reach
 * volumes, languages, video settings and profiles without depending on the provider's type.
 */
#pragma once

#include "game/frontend/front_end_system.h"

class SystemProviderWin32;

// The front end's view of the system provider.
class ProviderFrontEndSystem final : public FrontEndSystem {
public:
    explicit ProviderFrontEndSystem(SystemProviderWin32& provider) : provider_(provider) {}

    float volume(Volume which) const override;
    void stepVolume(Volume which, float step) override;
    std::vector<std::string> languages() const override;
    std::string languageId() const override;
    void setLanguage(const std::string& id) override;
    VideoSettings& videoSettings() override;
    void applyOptions() override;
    PlayerProfile& profile(uint32_t slot) override;
    void selectProfile(uint32_t slot) override;

private:
    // Not owned; the provider has to outlive this object.
    SystemProviderWin32& provider_;
};
