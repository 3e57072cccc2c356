#include "tests/support/looks_harness.h"

#include "engine/core/matrix.h"
#include "engine/core/string_table.h"
#include "engine/render/transform_state.h"
#include "game/player/quorvy_data.h"
#include "game/player/run_time_tokens.h"
#include "game/rules/game_player.h"
#include "game/rules/match_screens.h"
#include "game/rules/skill_bar_view.h"

#include <memory>

namespace tq::test {
namespace {

constexpr const char* kTransformStatePath = "data/shaderstates/transforms.txstate";
constexpr const char* kStringsPath = "data/strings/pc_en.xml";
constexpr double kDepth = 100;
constexpr float kDesignAspect = 16.0f / 9.0f;

// The match's screens show nothing but the sides' skill bars, which the match shows and hides
// through them.
class BarScreens : public NullScreens {
public:
    explicit BarScreens(MatchHarness& harness) : harness_(harness) {}
    void showSkillBar(int side, bool shown) override {
        GamePlayer* player = harness_.match().player(side);
        if (!player)
            return;
        if (shown)
            player->skillBar().show();
        else
            player->skillBar().hide();
    }

private:
    MatchHarness& harness_;
};

} // namespace

// The presentation only keeps the address of the harness's resources, made just after it.
LooksHarness::LooksHarness(ParticleGpu particleGpu, const MatchViewWindow::Settings& view, SceneViewManager* sceneViews)
    : presentation({.particles = &particles,
                    .effectsVolume = &effectsVolume,
                    .masterVolume = &masterVolume,
                    .seed = kLooksSeed,
                    .screens = [this] { return std::make_unique<BarScreens>(harness); },
                    .viewSettings = view,
                    .sceneViews = sceneViews,
                    .resources = &harness.resources,
                    .ui = &ui}),
      harness(&presentation, this), previousSounds_(SoundManager::current.exchange(&sounds)) {
    particles.init(harness.resources, pool, particleGpu);
    harness.resources.registerResource(&particles, ParticleSystemPair::kResourceId, ResourceOwnership::Caller);
    registerRecipes();
    setUpStrings();
    setUpInterface();
}

// As the game when it puts a language's table in place: the texts of values written while it
// runs show nothing until they are written.
void LooksHarness::setUpStrings() {
    auto* strings = resourceCast<StringTable>(harness.resources.get(kStringsPath));
    if (strings)
        seedRunTimeTokens(*strings);
    previousStrings_ = StringTable::current.exchange(strings);
}

// As the game at its start: the skill bars' icons are the skills' places in the recipes.
void LooksHarness::registerRecipes() {
    auto recipes = std::make_unique<QuorvyData>();
    if (harness.resources.registerResource(recipes.get(), QuorvyData::kResourceId, ResourceOwnership::Manager))
        static_cast<void>(recipes.release());
}

void LooksHarness::setUpInterface() {
    ui.root.transformState = transforms();
    ui.root.initView();
    ui.designAspect = ui.viewAspect = kDesignAspect;
    ui.root.setAspect(ui.designAspect, ui.viewAspect);
    if (MatchViewWindow* window = presentation.matchWindow())
        window->view().setInterfacePass([this] { ui.update(); });
}

// As the application ends: the sound manager stops, the match unloads, and the resources go
// while the world is there for the visuals still shown to leave, with the GL context current.
LooksHarness::~LooksHarness() {
    sounds.stop();
    SoundManager::current = previousSounds_;
    harness.unload();
    ui.shutDown();
    harness.config.unload();
    StringTable::current.store(previousStrings_);
    harness.resources.clear();
}

void LooksHarness::drawInterface() { ui.update(); }

void LooksHarness::afterCollisions(float dt) { particles.update(dt); }

void LooksHarness::afterUpdate() {
    sounds.update();
    const std::vector<float> rendered = audio.render(kAudioPerFrame);
    mix.insert(mix.end(), rendered.begin(), rendered.end());
}

TransformState* LooksHarness::transforms() {
    return resourceCast<TransformState>(harness.resources.get(kTransformStatePath));
}

void LooksHarness::lookAt(float x, float y, float high, uint32_t width, uint32_t height) {
    TransformState* state = transforms();
    if (!state)
        return;
    const float wide = high * static_cast<float>(width) / static_cast<float>(height);
    state->block().viewport = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    state->setView(Matrix4x4{}, false);
    state->setProjection(Matrix4x4::orthographic(x - wide / 2, x + wide / 2, y - high / 2, y + high / 2, -kDepth, kDepth),
                         true);
}

void LooksHarness::drawVisuals() {
    ShownVisuals& shown = presentation.shownVisuals();
    shown.animate(harness.context().matchTime());
    shown.draw();
}

void LooksHarness::drawUnits() {
    ShownVisuals& shown = presentation.shownUnits();
    shown.animate(harness.context().matchTime());
    shown.draw();
}

void LooksHarness::drawBoard() {
    ShownVisuals& board = presentation.shownBoard();
    board.animate(harness.context().matchTime());
    board.draw();
}

} // namespace tq::test
