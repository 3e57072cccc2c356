#pragma once

#include "game/frontend/front_end_screen.h"
#include "game/frontend/front_end_system.h"
#include "game/frontend/resolution_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MenuServices;

// The options popup of the main menu: a sound page (the master, effects and music volumes and the
// language) and a video page (resolution, windowed, vertical sync, multisampling, texture
// quality). Volumes and language change at once on the system provider's live values; the video
// choices go into its live video settings, which OK applies together with everything else and
// saves, and then the popup posts "OptionsPopupClosed". There is no cancel. Game thread only.
//
// An arrow takes a plain click and a double click alike, so a quick second click steps again.
class OptionsMenu : public FrontEndScreen {
public:
    static constexpr const char* kLayoutPath = "data/ui/OptionsPC/Options.xml";
    static constexpr float kVolumeStep = 0.05f;

    // Builds the popup afresh (an earlier one goes), inactive, and binds its buttons: the volumes
    // shown, the languages and the display modes listed anew, the sound page shown. A stored
    // sample count the driver cannot make is clamped to one it can. Without the layout, or
    // without the system's settings, nothing is shown.
    void load(const MenuServices& services);
    // Fades the popup in (active at once) or out (inactive at the end) with its "Pop" or "Depop"
    // script; the video page's tab shows only while no match is in progress.
    void showPopup(bool show);
    // One page shown, the other hidden (the tabs' clicks).
    enum class Page : uint8_t { Sound, Video };
    void showPage(Page page);

    // Language ids in the configuration's order.
    std::vector<std::string> languages;
    uint64_t languageIndex = 0;
    uint64_t resolutionIndex = 0;
    std::vector<Resolution> resolutions;
    // The largest sample count the driver's render targets take, read at load.
    uint32_t largestSamples = 8;

private:
    void subscribeArrow(std::string_view button, void (OptionsMenu::*handler)());
    void subscribeVolumeArrow(std::string_view button, FrontEndSystem::Volume volume, float step);
    void showText(std::string_view name, const std::string& text);
    void showVolumes();
    void showResolution();
    void showWindowed();
    void showVSync();
    void showSamples();
    void showTexture();
    void stepLanguage(int64_t step);
    void stepResolution(int64_t step);

    void languageLeft() { stepLanguage(-1); }
    void languageRight() { stepLanguage(1); }
    void resolutionLeft() { stepResolution(-1); }
    void resolutionRight() { stepResolution(1); }
    void toggleWindowed();
    void toggleVSync();
    void samplesLeft();
    void samplesRight();
    void toggleTexture();
    void soundPage() { showPage(Page::Sound); }
    void videoPage() { showPage(Page::Video); }
    void confirm();

    const MenuServices* services_ = nullptr;
};
