#pragma once

#include "game/player/achievement_popup_view.h"

#include <memory>

namespace tq {
class ResourceManager;
class SoundSource;
class UIComponent;
class UIManager;
} // namespace tq

// The popup of an unlocked achievement: "data/ui/AchievementsMenu/Achievements_Popup.xml" on the
// interface's root, over the menus and the match, hidden and transparent until shown, with the
// sound source of the main menu layout's "soundsource". Its texts read the string-table entries
// "AchievementName" and "AchievementDesc". Game thread only; made with a GL context current.
class AchievementPopupBody : public AchievementPopupView {
public:
    static constexpr const char* kLayoutPath = "data/ui/AchievementsMenu/Achievements_Popup.xml";
    static constexpr const char* kSoundSourcePath = "data/ui/MainMenu/MainMenu.xml";

    // Null, with one log line, when the layout is missing; without the main menu's source the
    // popup plays no sound.
    static std::unique_ptr<AchievementPopupBody> make(tq::ResourceManager& resources, tq::UIManager& ui);
    AchievementPopupBody(std::unique_ptr<tq::UIComponent> popup, tq::SoundSource* source, tq::UIManager& ui);
    // Leaves the root, the source giving its sound up.
    ~AchievementPopupBody() override;
    AchievementPopupBody(const AchievementPopupBody&) = delete;
    AchievementPopupBody& operator=(const AchievementPopupBody&) = delete;

    void show() override;
    void hide() override;
    bool showing() const override { return showing_; }
    void playSound(tq::SoundBuffer& sound, float gain) override;

    tq::UIComponent& popup() { return *popup_; }
    tq::SoundSource* source() { return source_; }

private:
    std::unique_ptr<tq::UIComponent> popup_;
    tq::SoundSource* source_;
    bool showing_ = false;
    bool played_ = false;
};
