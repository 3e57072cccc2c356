/*
 * Puts the achievement popup on the interface's root, kept there for its whole life, and animates
 * it in and out. The make function gives up before constructing anything when the layout is
 * missing. Showing and hiding each pair a tween script with an alpha fade, and the recorded state
 * changes at once, not when the animation ends.
 */
#include "game/frontend/achievement_popup_body.h"

#include "engine/animation/tween_animator.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "game/match/match_screen_layouts.h"

namespace {

constexpr uint32_t kInterfaceChannel = 5;

} // namespace

std::unique_ptr<AchievementPopupBody> AchievementPopupBody::make(tq::ResourceManager& resources, tq::UIManager& ui) {
    std::unique_ptr<tq::UIComponent> popup(takeLayout(resources, kLayoutPath));
    if (!popup)
        return nullptr;
    tq::SoundSource* source = layoutSoundSource(resources, kSoundSourcePath, *popup);
    return std::make_unique<AchievementPopupBody>(std::move(popup), source, ui);
}

AchievementPopupBody::AchievementPopupBody(std::unique_ptr<tq::UIComponent> popup, tq::SoundSource* source,
                                           tq::UIManager& ui)
    : popup_(std::move(popup)), source_(source) {
    // The root gets a plain pointer while popup_ keeps ownership, so the destructor has to detach
    // it.
    ui.root.addChild(popup_.get());
    popup_->setActive(false);
    popup_->setAlpha(0.0f, true);
}

AchievementPopupBody::~AchievementPopupBody() {
    // The source is borrowed, so its buffer is dropped only if this popup has played on it.
    if (source_ && played_)
        source_->setBuffer(nullptr);
    popup_->detach();
}

void AchievementPopupBody::show() {
    popup_->refresh();
    popup_->getTweenAnimator().playScript("Pop", kInterfaceChannel);
    popup_->fadeAlpha(popup_->alphaFadeTime, true);
    showing_ = true;
}

void AchievementPopupBody::hide() {
    popup_->getTweenAnimator().playScript("Depop", kInterfaceChannel);
    popup_->fadeAlpha(popup_->alphaFadeTime, false);
    showing_ = false;
}

void AchievementPopupBody::playSound(tq::SoundBuffer& sound, float gain) {
    if (!source_)
        return;
    played_ = true;
    source_->setBuffer(&sound);
    source_->rewind();
    source_->play();
    source_->setVolume(gain);
}
