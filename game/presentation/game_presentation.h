#pragma once

#include "engine/core/random.h"
#include "game/presentation/camera_shake.h"
#include "game/presentation/match_music.h"
#include "game/presentation/hud_skill_button.h"
#include "game/presentation/particle_emission.h"
#include "game/presentation/look_services.h"
#include "game/presentation/match_view_window.h"
#include "game/presentation/shown_visuals.h"
#include "game/rules/match_presentation.h"
#include "game/rules/visual_looks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tq {
class ParticleSystemPair;
class SoundBuffer;
class ResourceManager;
class UIManager;
} // namespace tq

// What the game's presentation is made with. The volumes are read where their owner keeps them,
// at each use (1 for one not given).
struct GamePresentationDef {
    // The particle systems the looks emit into; null: the looks emit nothing.
    tq::ParticleSystemPair* particles = nullptr;
    const float* effectsVolume = nullptr;
    const float* masterVolume = nullptr;
    // Seeds the looks' own generator.
    uint32_t seed = 1;
    // Makes the match's screens (the entry countdown, the end and pause screens); empty: screens
    // that show nothing.
    std::function<std::unique_ptr<MatchScreens>()> screens;
    // What a match shown in a window loads its view with, and where its scene view goes; without
    // settings the match is shown in no window (the look book and the looks tests draw their own).
    MatchViewWindow::Settings viewSettings;
    tq::SceneViewManager* sceneViews = nullptr;
    // What the HUD's skill bars are read through and join; null: the process's own.
    tq::ResourceManager* resources = nullptr;
    tq::UIManager* ui = nullptr;
    // The pads' layouts for the bars' glyphs; empty: no pads.
    PadLayoutOf padLayout;
    // Where a match's music and interface sounds play; empty: nowhere.
    std::function<void(tq::SoundBuffer*, float)> crossFadeMusic;
    std::function<void(tq::SoundBuffer*)> playUiSound;
};

// The match presentation of the game: what a player sees and hears of a match, installed in the
// match's environment with a GL context current on the game thread (the game's match, the look
// book's and the tests' looks mode). Each piece of a match's looks has its place here: the
// visuals' entities and sounds (VisualLooks), the units' looks and the visuals effects hang on
// units and towers, the board's lanes, towers, capture flags and goals and the effects' board
// visuals, and, until theirs are built, the null bodies for skill bars, screens, music and the
// camera shake. Looks draw from the
// presentation's own generator, never the match's.
class GamePresentation : public MatchPresentation, public VisualLooks {
public:
    explicit GamePresentation(const GamePresentationDef& definition);

    // The board's looks: lanes, towers, capture flags and goals, effects' board visuals.
    std::unique_ptr<BoardFX> makeBoardFX(Effect& effect, std::span<const tinyxml2::XMLElement* const> listed) override;
    std::unique_ptr<LaneLooks> makeLaneLooks(BoardLane& lane) override;
    std::unique_ptr<TowerDisplay> makeTowerDisplay(Tower& tower, MatchContext& match) override;
    std::unique_ptr<FlagLooks> makeFlagLooks(CaptureModeFlag& flag) override;
    std::unique_ptr<FlagLooks> makeGoalLooks(CaptureModeGoal& goal) override;

    // The side's HUD bar over its skills (a SkillBarBody); without a layout a bar showing nothing.
    std::unique_ptr<SkillBarView> makeSkillBar(GamePlayer& side) override;
    // "data/ui/InGame/Target/Target.xml"; without it (one log line) a marker that shows nothing.
    std::unique_ptr<TargetMarkerView> makeTargetMarker(GamePlayer& side) override;
    std::unique_ptr<MatchScreens> makeScreens() override;
    MatchSounds& sounds() override;
    ScreenShake& shake() override;
    VisualLooks* visualLooks() override { return this; }
    MatchWindow& window() override;
    // The window's body when the presentation was given view settings, else null.
    MatchViewWindow* matchWindow() { return window_.get(); }

    std::unique_ptr<VisualEntity> makeVisualEntity(tq::Entity& entity) override;
    tq::Random& random() override { return random_; }
    float effectsGain() const override;

    tq::ParticleSystemPair* particles() const { return particles_; }
    const PadLayoutOf& padLayout() const { return padLayout_; }
    // The visuals in the world, for the plain pass.
    ShownVisuals& shownVisuals() { return shown_; }

    // Units and the visuals of effects on units and towers ------------------------------------

    // The look the unit's "gfx" names by file (a GenericElementalFX or TempestElementalFX), read
    // for the unit's match; null, leaving the unit the stub look, without a file reference, when
    // the file holds no such look or does not read (one log line).
    std::unique_ptr<ElementalFX> makeUnitLook(Elemental& unit, const tinyxml2::XMLElement* gfx) override;
    // A fresh GenericAttachmentFX of the effect's attachment file for the site, read for the
    // effect's match; null without a path, or (one log line) when the file holds no such visual
    // or does not read.
    std::unique_ptr<AttachmentFX> makeAttachment(const Effect& effect, AttachmentSite site) override;
    // The entities of the units' looks and of the visuals on them, for the plain pass.
    ShownVisuals& shownUnits() { return shownUnits_; }
    // The depth offsets of the particles of attachment visuals and of units' looks.
    DepthJitter& attachmentJitter() { return attachmentJitter_; }
    DepthJitter& unitJitter() { return unitJitter_; }

    // The board ------------------------------------------------------------------------------

    // The board's pieces in the world (paths, banners, markers, towers, flags, effects' rows and
    // ground), for the plain pass before the visuals, farthest first.
    ShownVisuals& shownBoard() { return shownBoard_; }
    // What the board's looks of the match run on.
    LookServices lookServices(MatchContext& match);
    // The phase every banner waves with, drawn from the looks' generator at the first banner.
    float bannerPhase();

private:
    NullPresentation nulls_;
    std::function<std::unique_ptr<MatchScreens>()> screens_;
    tq::ParticleSystemPair* particles_;
    const float* effectsVolume_;
    const float* masterVolume_;
    tq::Random random_;
    ShownVisuals shown_;
    ShownVisuals shownUnits_;
    DepthJitter attachmentJitter_;
    DepthJitter unitJitter_;
    ShownVisuals shownBoard_{ShownOrder::BackToFront};
    std::optional<float> bannerPhase_;
    std::unique_ptr<MatchViewWindow> window_;
    tq::ResourceManager* resources_;
    tq::UIManager* ui_;
    PadLayoutOf padLayout_;
    // Each draws from a generator of its own, apart from the looks'.
    CameraShake cameraShake_;
    MatchMusic music_;
};
