#pragma once

#include "engine/core/random.h"
#include "game/presentation/look_services.h"
#include "game/presentation/shown_visuals.h"
#include "game/rules/match_presentation.h"
#include "game/rules/visual_looks.h"

#include <cstdint>
#include <optional>

namespace tq {
class ParticleSystemPair;
}

// What the game's presentation is made with. The volumes are read where their owner keeps them,
// at each use (1 for one not given).
struct GamePresentationDef {
    // The particle systems the looks emit into; null: the looks emit nothing.
    tq::ParticleSystemPair* particles = nullptr;
    const float* effectsVolume = nullptr;
    const float* masterVolume = nullptr;
    // Seeds the looks' own generator.
    uint32_t seed = 1;
};

// The match presentation of the game: what a player sees and hears of a match, installed in the
// match's environment with a GL context current on the game thread (the game's match, the look
// book's and the tests' looks mode). Each piece of a match's looks has its place here: the
// visuals' entities and sounds (VisualLooks); the board's lanes, towers, capture flags and goals
// and the effects' board visuals; and, until theirs are built, the null bodies for unit looks,
// attachments, skill bars, screens, music and the camera shake. Looks draw from the
// presentation's own generator, never the match's.
class GamePresentation : public MatchPresentation, public VisualLooks {
public:
    explicit GamePresentation(const GamePresentationDef& definition);

    std::unique_ptr<ElementalFX> makeUnitLook(Elemental& unit, const tinyxml2::XMLElement* gfx) override;
    std::unique_ptr<AttachmentFX> makeAttachment(const Effect& effect, AttachmentSite site) override;

    // The board's looks: lanes, towers, capture flags and goals, effects' board visuals.
    std::unique_ptr<BoardFX> makeBoardFX(Effect& effect, std::span<const tinyxml2::XMLElement* const> listed) override;
    std::unique_ptr<LaneLooks> makeLaneLooks(BoardLane& lane) override;
    std::unique_ptr<TowerDisplay> makeTowerDisplay(Tower& tower, MatchContext& match) override;
    std::unique_ptr<FlagLooks> makeFlagLooks(CaptureModeFlag& flag) override;
    std::unique_ptr<FlagLooks> makeGoalLooks(CaptureModeGoal& goal) override;

    std::unique_ptr<SkillBarView> makeSkillBar(GamePlayer& side) override;
    std::unique_ptr<MatchScreens> makeScreens() override;
    MatchSounds& sounds() override;
    ScreenShake& shake() override;
    VisualLooks* visualLooks() override { return this; }

    std::unique_ptr<VisualEntity> makeVisualEntity(tq::Entity& entity) override;
    tq::Random& random() override { return random_; }
    float effectsGain() const override;

    tq::ParticleSystemPair* particles() const { return particles_; }
    // The visuals in the world, for the plain pass.
    ShownVisuals& shownVisuals() { return shown_; }

    // The board's pieces in the world (paths, banners, markers, towers, flags, effects' rows and
    // ground), for the plain pass before the visuals, farthest first.
    ShownVisuals& shownBoard() { return shownBoard_; }
    // What the board's looks of the match run on.
    LookServices lookServices(const MatchContext& match);
    // The phase every banner waves with, drawn from the looks' generator at the first banner.
    float bannerPhase();

private:
    NullPresentation nulls_;
    tq::ParticleSystemPair* particles_;
    const float* effectsVolume_;
    const float* masterVolume_;
    tq::Random random_;
    ShownVisuals shown_;
    ShownVisuals shownBoard_{ShownOrder::BackToFront};
    std::optional<float> bannerPhase_;
};
