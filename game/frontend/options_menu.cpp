/*
 * Runs the options popup: loading fetches the layout, fills its texts from the settings and
 * connects the arrow buttons to their handlers. An arrow changes a setting held by the front-end
 * system, then a show method writes the text from that setting, so the popup keeps no copy of the
 * values beyond its positions in the language and resolution lists. Volume and language steps go
 * straight to the system's own methods, while the video arrows change the shared video settings,
 * and the OK button has the system apply the options.
 */
#include "game/frontend/options_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/platform/display_mode.h"
#include "engine/platform/gl_current.h"
#include "engine/render/sample_count.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_text_component.h"
#include "game/frontend/lobby_module.h"
#include "game/frontend/menu_services.h"
#include "game/match/game_module.h"

#include <algorithm>
#include <cmath>

namespace {

using Volume = FrontEndSystem::Volume;

// "%d" of the volume in hundredths, halves away from zero.
std::string percent(float volume) { return std::to_string(std::lround(volume * 100.0f)); }

const char* yesNo(bool yes) { return yes ? "@ButtonYes@" : "@ButtonNo@"; }

struct VolumeArrows {
    const char* left;
    const char* right;
    Volume volume;
};
constexpr VolumeArrows kVolumeArrows[] = {{"OptionsPS_MasterLeft", "OptionsPS_MasterRight", Volume::Master},
                                          {"OptionsPS_EffectsLeft", "OptionsPS_EffectsRight", Volume::Effects},
                                          {"OptionsPS_MusicLeft", "OptionsPS_MusicRight", Volume::Music}};

} // namespace

// The early returns come before the first subscription, so no arrow is connected without a layout
// and a system, which the handlers use unchecked. The services are kept by address and must
// outlive the menu.
void OptionsMenu::load(const MenuServices& services) {
    unload();
    services_ = &services;
    root = tq::resourceCast<tq::UIComponent>(services.resources.get(kLayoutPath));
    if (!root) {
        tq::logLine("Options: the layout %s did not load; no popup", kLayoutPath);
        return;
    }
    root->release();
    if (!services.system) {
        unload();
        return;
    }
    root->setActive(false);
    root->refresh();
    showVolumes();
    FrontEndSystem& system = *services.system;
    languages = system.languages();
    const auto current = std::find(languages.begin(), languages.end(), system.languageId());
    if (current != languages.end())
        languageIndex = static_cast<uint64_t>(current - languages.begin());
    // A current language missing from the list leaves the old index, which is cut to the list: 5
    // with three languages becomes 2. The empty list is handled apart because size() - 1 would
    // wrap round.
    languageIndex = languages.empty() ? 0 : std::min<uint64_t>(languageIndex, languages.size() - 1);
    subscribeArrow("OptionsPS_LanguageLeft", &OptionsMenu::languageLeft);
    subscribeArrow("OptionsPS_LanguageRight", &OptionsMenu::languageRight);
    for (const VolumeArrows& arrows : kVolumeArrows) {
        subscribeVolumeArrow(arrows.left, arrows.volume, -kVolumeStep);
        subscribeVolumeArrow(arrows.right, arrows.volume, kVolumeStep);
    }
    subscribeArrow("OptionsPS_OK", &OptionsMenu::confirm);

    VideoSettings& video = system.videoSettings();
    tq::DisplayMode desktop;
    if (tq::currentDisplayMode(desktop)) {
        video.width = desktop.width;
        video.height = desktop.height;
        video.refresh = desktop.refresh;
    }
    buildResolutions(tq::displayModes(), desktop, resolutions, resolutionIndex);
    // The limit is queried only with a current GL context; without one the last entry of
    // kSampleCounts stands in. The stored count is clamped before showSamples prints it.
    largestSamples = tq::hasCurrentGlContext() ? tq::largestSampleCount() : tq::kSampleCounts.back();
    video.msaa = tq::clampSampleCount(video.msaa, largestSamples);
    showWindowed();
    showResolution();
    showVSync();
    showSamples();
    showTexture();
    showPage(Page::Sound);
    subscribeArrow("OptionsPS_VideoBtn", &OptionsMenu::videoPage);
    subscribeArrow("OptionsPS_SoundBtn", &OptionsMenu::soundPage);
    subscribeArrow("OptionsPS_ResolutionLeft", &OptionsMenu::resolutionLeft);
    subscribeArrow("OptionsPS_ResolutionRight", &OptionsMenu::resolutionRight);
    // With two states, left and right do the same.
    subscribeArrow("OptionsPS_WindowedLeft", &OptionsMenu::toggleWindowed);
    subscribeArrow("OptionsPS_WindowedRight", &OptionsMenu::toggleWindowed);
    subscribeArrow("OptionsPS_VSyncLeft", &OptionsMenu::toggleVSync);
    subscribeArrow("OptionsPS_VSyncRight", &OptionsMenu::toggleVSync);
    subscribeArrow("OptionsPS_MSAALeft", &OptionsMenu::samplesLeft);
    subscribeArrow("OptionsPS_MSAARight", &OptionsMenu::samplesRight);
    subscribeArrow("OptionsPS_TextureLeft", &OptionsMenu::toggleTexture);
    subscribeArrow("OptionsPS_TextureRight", &OptionsMenu::toggleTexture);
}

// The handler runs for messages whose sender is the named button, matched by the hash of its name.
// A pointer release that is neither a click nor a double click changes nothing.
void OptionsMenu::subscribeArrow(std::string_view button, void (OptionsMenu::*handler)()) {
    messages.addFromSender(tq::ui_message::kOnPointerUp, tq::hashString(button), [this, handler](const tq::Message& m) {
        if (isClickOrDoubleClick(m))
            (this->*handler)();
        return true;
    });
}

// The sign of the step gives the direction. showVolumes reads the volumes back from the system, so
// the popup shows what the system made of the step.
void OptionsMenu::subscribeVolumeArrow(std::string_view button, FrontEndSystem::Volume volume, float step) {
    messages.addFromSender(tq::ui_message::kOnPointerUp, tq::hashString(button), [this, volume, step](const tq::Message& m) {
        if (!isClickOrDoubleClick(m))
            return true;
        services_->system->stepVolume(volume, step);
        showVolumes();
        return true;
    });
}

// Starts the fade and the pop script together, for opening and closing alike. The video tab is
// checked at each call, since a match may have started or ended since the last one.
void OptionsMenu::showPopup(bool show) {
    if (!root)
        return;
    root->fadeAlpha(root->alphaFadeTime, show);
    if (auto* popup = root->findByName<tq::UIComponent>("OptionsPS_Popup"))
        popup->getTweenAnimator().playScript(show ? "Pop" : "Depop", LobbyModule::kInterfaceChannel);
    const GameModule* match = services_ ? services_->match : nullptr;
    if (auto* videoTab = root->findByName<tq::UIComponent>("Options_VideoBtnBox"))
        videoTab->setActive(!(match && match->inProgress));
}

void OptionsMenu::showText(std::string_view name, const std::string& text) {
    auto* shown = root ? root->findByName<tq::UITextComponent>(name) : nullptr;
    if (!shown)
        return;
    shown->sourceText = text;
    shown->setText(text);
}

void OptionsMenu::showVolumes() {
    const FrontEndSystem& system = *services_->system;
    showText("OptionsPS_NumberEffects", percent(system.volume(Volume::Effects)));
    showText("OptionsPS_NumberMusic", percent(system.volume(Volume::Music)));
    showText("OptionsPS_NumberMaster", percent(system.volume(Volume::Master)));
}

// An empty list leaves the video settings at the current display mode.
void OptionsMenu::showResolution() {
    // Also stores the chosen mode in the settings, windowed or not, so a change of resolutionIndex
    // must be followed by this call. The text is the windowed key, or a size such as 1920x1080.
    VideoSettings& video = services_->system->videoSettings();
    const Resolution* chosen = resolutions.empty() ? nullptr : &resolutions[resolutionIndex];
    if (chosen) {
        video.width = chosen->width;
        video.height = chosen->height;
        video.refresh = chosen->refresh;
    }
    if (video.windowed)
        showText("OptionsVideo_ResolutionResult", "@OptionsWindowed@");
    else
        showText("OptionsVideo_ResolutionResult",
                 chosen ? std::to_string(chosen->width) + "x" + std::to_string(chosen->height) : std::string());
}

void OptionsMenu::showWindowed() { showText("OptionsVideo_WindowedResult", yesNo(services_->system->videoSettings().windowed)); }

void OptionsMenu::showVSync() { showText("OptionsVideo_VSyncResult", yesNo(services_->system->videoSettings().vsync)); }

void OptionsMenu::showSamples() {
    const uint32_t samples = services_->system->videoSettings().msaa;
    // Zero samples shows the "no" text, 4 shows x4.
    showText("OptionsVideo_MSAAResult", samples ? "x" + std::to_string(samples) : std::string(yesNo(false)));
}

void OptionsMenu::showTexture() {
    showText("OptionsVideo_TextureResult", services_->system->videoSettings().dds ? "@OptionsLow@" : "@OptionsHigh@");
}

void OptionsMenu::showPage(Page page) {
    if (!root)
        return;
    if (auto* sound = root->findByName<tq::UIComponent>("OptionsSound"))
        sound->setActive(page == Page::Sound);
    if (auto* video = root->findByName<tq::UIComponent>("OptionsVideo"))
        video->setActive(page == Page::Video);
}

// Round the list; without languages nothing changes.
void OptionsMenu::stepLanguage(int64_t step) {
    if (languages.empty())
        return;
    const auto count = static_cast<int64_t>(languages.size());
    // count is added so that a step of -1 from 0 does not go negative: with three languages, (0 -
    // 1 + 3) % 3 is 2, and (2 + 1 + 3) % 3 is 0. This holds for steps down to -count.
    languageIndex = static_cast<uint64_t>((static_cast<int64_t>(languageIndex) + step + count) % count);
    services_->system->setLanguage(languages[languageIndex]);
    root->refresh();
}

void OptionsMenu::stepResolution(int64_t step) {
    // In windowed mode the popup shows no size, so the arrows do nothing; an empty list would make
    // the modulo below divide by zero.
    if (services_->system->videoSettings().windowed || resolutions.empty())
        return;
    const auto count = static_cast<int64_t>(resolutions.size());
    resolutionIndex = static_cast<uint64_t>((static_cast<int64_t>(resolutionIndex) + step + count) % count);
    showResolution();
}

void OptionsMenu::toggleWindowed() {
    VideoSettings& video = services_->system->videoSettings();
    video.windowed = !video.windowed;
    showWindowed();
    // The resolution text depends on windowed too.
    showResolution();
}

void OptionsMenu::toggleVSync() {
    VideoSettings& video = services_->system->videoSettings();
    video.vsync = !video.vsync;
    showVSync();
}

void OptionsMenu::samplesLeft() {
    VideoSettings& video = services_->system->videoSettings();
    // Takes the limit found by load, the same one the stored count was clamped to.
    video.msaa = tq::stepSampleCount(video.msaa, tq::SampleStep::Down, largestSamples);
    showSamples();
}

void OptionsMenu::samplesRight() {
    VideoSettings& video = services_->system->videoSettings();
    video.msaa = tq::stepSampleCount(video.msaa, tq::SampleStep::Up, largestSamples);
    showSamples();
}

void OptionsMenu::toggleTexture() {
    VideoSettings& video = services_->system->videoSettings();
    video.dds = !video.dds;
    showTexture();
}

// Applies the options before closing and queues the message last, so whoever handles it comes
// after both. Until this call the video arrows have changed the settings and the popup's texts
// alone.
void OptionsMenu::confirm() {
    services_->system->applyOptions();
    showPopup(false);
    services_->bus.enqueue(tq::Message("OptionsPopupClosed"));
}
