#include "game/presentation/hud_skill_bar_body.h"
#include "game/presentation/hud_target.h"
#include "game/presentation/match_view_window.h"
#include "game/presentation/neutral_looks_body.h"
#include "game/presentation/scenery_seed.h"
#include "game/presentation/tiled_strip.h"
#include "game/presentation/tower_display_body.h"
#include "game/rules/board_lane.h"
#include "game/rules/cooldown.h"
#include "game/rules/game_area.h"
#include "game/rules/game_capture.h"
#include "game/rules/game_player.h"
#include "game/rules/neutral_object.h"
#include "game/rules/skill.h"
#include "game/rules/tower.h"
#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "engine/render/render_flags.h"
#include "engine/render/transform_state.h"
#include "engine/scene/ortho_camera.h"
#include "engine/scene/scene_view_manager.h"
#include "engine/scene/world_zone.h"
#include "tests/game/presentation/looks_fixture.h"
#include "tests/support/duel_script.h"
#include "tests/support/test_context_binder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tq::test::Rgba;

// The test duel shown through the match view on the map of the fixture's profile (by day, or the
// same duel on the night map), in a 320 x 180 window, at the start of the opening move.
class MatchSceneryGlTest : public tq::test::LooksFixture {
protected:
    // As the game's window does, the world's worker gets a context of its own sharing the test's
    // objects: the area's art is made (and at the end let go) there.
    void SetUp() override {
        fixScenerySeed(3);
        SharedGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        looks = std::make_unique<tq::test::LooksHarness>(tq::ParticleGpu::Skip);
        worker_ = std::make_unique<tq::test::SpareContexts>(sharedGl(), harness().contexts, 1);
        ASSERT_TRUE(looks->audio.ready());
        ASSERT_TRUE(harness().load(profilePath(), 17));
        ASSERT_TRUE(harness().begin());
        ASSERT_TRUE(target.make(kWidth, kHeight));
    }
    void TearDown() override {
        window_.reset();
        LooksFixture::TearDown();
        fixScenerySeed(std::nullopt);
    }

    // The test duel with `skill` added after side 1's last unit, written beside the test.
    std::string duelWithSkill(const std::string& skill, const std::string& name) const {
        std::ifstream duel("data/bralls/test/duel.xml");
        std::stringstream text;
        text << duel.rdbuf();
        std::string profile = text.str();
        const std::string lastUnit = R"(<skill tier="1" number="4"/>)";
        profile.insert(profile.find(lastUnit) + lastUnit.size(), skill);
        const std::string path = (temp_.path() / name).string();
        std::ofstream(path) << profile;
        return path;
    }

    void show() {
        sceneViews_.setWorldManager(&harness().world);
        window_ = std::make_unique<MatchViewWindow>(
            [this] {
                return MatchViewDef{.resources = &harness().resources,
                                    .transformState = transforms(),
                                    .world = &harness().world,
                                    .windowWidth = kWidth,
                                    .windowHeight = kHeight};
            },
            &sceneViews_);
        window_->prepare(context());
        window_->begin(context(), {true, true});
        window_->view().windowFramebuffer = target.framebuffer.glName();
        render();
    }

    void render() {
        sceneViews_.update();
        window_->view().render(sceneViews_.views());
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.glName());
    }

    tq::TransformState* transforms() {
        return tq::resourceCast<tq::TransformState>(harness().resources.get("data/shaderstates/transforms.txstate"));
    }
    // Frames until the opening camera move has ended.
    static constexpr int kAfterOpening = static_cast<int>(MatchViewWindow::kOpeningSeconds * 60) + 10;

    // The pixels of the columns [first, last] that differ between two pictures of the window.
    static int changedIn(const std::vector<uint32_t>& one, const std::vector<uint32_t>& other, int first, int last) {
        int changed = 0;
        for (size_t i = 0; i < one.size(); ++i) {
            const int column = static_cast<int>(i % kWidth);
            changed += one[i] != other[i] && column >= first && column <= last;
        }
        return changed;
    }
    // The window's pixel column of a board x, through the match's camera.
    int columnOf(float x) {
        const tq::OrthoCamera& camera = context().camera;
        const float across = ((x - camera.position.x) / camera.zoom() - camera.left()) / (camera.right() - camera.left());
        return static_cast<int>(across * kWidth);
    }
    GameArea* area() {
        for (tq::WorldZone* zone : harness().world.zones)
            if (auto* found = dynamic_cast<GameArea*>(zone->content))
                return found;
        return nullptr;
    }
    template <class T>
    T* item(const char* name) {
        std::vector<tq::BaseInterface*> found;
        harness().world.findItems(tq::hashString(name), found);
        return found.empty() ? nullptr : dynamic_cast<T*>(found.front());
    }
    std::unique_ptr<tq::test::SpareContexts> worker_;
    tq::SceneViewManager sceneViews_;
    std::unique_ptr<MatchViewWindow> window_;
    tq::test::TempDir temp_;
};

// The day's map: a blue sky over brown earth, drawn through the camera of the match (the
// area's items share the match's transform block), the sun's four textures on the
// post-effect, both grass strips made and tinted alike, and the props the filter kept.
TEST_F(MatchSceneryGlTest, DayShowsSkyAndEarthThroughTheSun) {
    ASSERT_NE(area(), nullptr);
    EXPECT_FALSE(context().state.night);
    show();
    ASSERT_TRUE(area()->finished());
    const Rgba sky = meanOfRows(kHeight - 20, kHeight);
    EXPECT_GT(sky.b, sky.r + 40) << int(sky.r) << " " << int(sky.g) << " " << int(sky.b);
    const Rgba earth = meanOfRows(0, 15);
    EXPECT_GT(earth.r, earth.b + 30) << int(earth.r) << " " << int(earth.g) << " " << int(earth.b);

    ASSERT_NE(window_->view().sun(), nullptr);
    for (int32_t unit = 1; unit <= 4; ++unit) {
        bool held = false;
        for (const tq::GLMaterial::TextureEntry& entry : window_->view().postFxMaterial()->textures())
            held = held || (entry.unit == unit && entry.texture);
        EXPECT_TRUE(held) << "unit " << unit;
    }

    ASSERT_TRUE(area()->grassTint().has_value());
    for (const char* name : {"HorizonGrass", "StonepathGrass"}) {
        auto* strip = item<TiledStrip>(name);
        ASSERT_NE(strip, nullptr) << name;
        EXPECT_EQ(strip->state(), tq::ResourceState::Loaded) << name;
        EXPECT_GT(strip->mesh().vertexCount(), 0u) << name;
    }

    int props = 0;
    for (const char* name : {"Tree1", "Tree2", "Tree3", "Rock1", "Rock2", "Bush1", "Bush2", "Bush3"})
        props += item<tq::EntityInterface>(name) ? 1 : 0;
    EXPECT_GE(props, 3);
    EXPECT_LE(props, 6);
}

tq::test::HarnessReport playHeadless(int frames) {
    tq::test::MatchHarness headless;
    EXPECT_TRUE(headless.load("data/bralls/test/duel.xml", 17));
    EXPECT_TRUE(headless.begin());
    return headless.run(frames, tq::test::duelScript());
}

// The scenery and the view draw from generators of their own: the seeded duel shown in a window
// (a frame drawn every tenth) plays frame for frame as it plays headless, before and after.
TEST_F(MatchSceneryGlTest, TheDuelPlaysInTheWindowAsHeadless) {
    constexpr int kFrames = 720;
    const tq::test::HarnessReport before = playHeadless(kFrames);
    show();
    int step = 0;
    harness().onStep = [&](const char* name) {
        if (std::string_view(name) == "world" && ++step % 10 == 0)
            render();
    };
    const tq::test::HarnessReport windowed = harness().run(kFrames, tq::test::duelScript());
    harness().onStep = nullptr;
    EXPECT_GT(step, kFrames - 1);
    EXPECT_EQ(windowed, before);
    EXPECT_EQ(playHeadless(kFrames), before);
}

// Each side's tower is drawn at its end of the board once the opening move has ended: hiding
// the two models changes the picture in the towers' columns and nowhere else.
TEST_F(MatchSceneryGlTest, BothTowersAreDrawnAtTheBoardsEnds) {
    show();
    frames(kAfterOpening);
    render();
    const std::vector<uint32_t> drawn = target.image();
    std::array<std::pair<int, int>, 2> columns{};
    for (int side = 1; side <= 2; ++side) {
        Tower& tower = *match().player(side)->tower;
        auto* display = dynamic_cast<TowerDisplayBody*>(&tower.display());
        ASSERT_TRUE(display && display->look()) << "side " << side;
        display->look()->renderFlags &= ~tq::RenderFlag::kVisible;
        const float x = tower.transform().position.x;
        columns[side - 1] = {std::max(columnOf(x - 1.5f), 0), std::min(columnOf(x + 1.5f), int{kWidth} - 1)};
    }
    render();
    const std::vector<uint32_t> hidden = target.image();
    std::array<int, 2> changed{};
    for (size_t side = 0; side < 2; ++side)
        changed[side] = changedIn(drawn, hidden, columns[side].first, columns[side].second);
    const int elsewhere = changedIn(drawn, hidden, 0, int{kWidth} - 1) - changed[0] - changed[1];
    EXPECT_GT(changed[0], 200) << "side 1's tower, columns " << columns[0].first << " to " << columns[0].second;
    EXPECT_GT(changed[1], 200) << "side 2's tower, columns " << columns[1].first << " to " << columns[1].second;
    EXPECT_EQ(elsewhere, 0);
}

// A capture-mode match on the same map: the flag over the middle lane and the goals at the towers.
class CaptureSceneryGlTest : public MatchSceneryGlTest {
protected:
    std::string profilePath() const override { return "data/bralls/test/capture.xml"; }
};

// The flag and both goals are drawn with the match: hiding their models changes the picture in
// their columns.
TEST_F(CaptureSceneryGlTest, TheFlagAndTheGoalsAreDrawn) {
    auto& mode = dynamic_cast<GameCapture&>(*match().gameMode);
    ASSERT_EQ(mode.flags.size(), 1u);
    show();
    frames(kAfterOpening);
    render();
    const std::vector<uint32_t> drawn = target.image();
    const std::array<NeutralObject*, 3> objects{mode.flags.front().get(), mode.goal1.get(), mode.goal2.get()};
    const std::array<FlagLooks*, 3> looksOf{&mode.flags.front()->looks(), &mode.goal1->looks(), &mode.goal2->looks()};
    for (FlagLooks* looks : looksOf) {
        auto* body = dynamic_cast<NeutralLooksBody*>(looks);
        ASSERT_TRUE(body && body->look());
        body->look()->renderFlags &= ~tq::RenderFlag::kVisible;
    }
    render();
    const std::vector<uint32_t> hidden = target.image();
    for (NeutralObject* object : objects) {
        const float x = object->transform().world().position.x;
        const int first = std::max(columnOf(x - 1.0f), 0), last = std::min(columnOf(x + 1.0f), int{kWidth} - 1);
        EXPECT_GT(changedIn(drawn, hidden, first, last), 20) << "at x " << x;
    }
}

// The game draws only the match's scene: whatever the looks' own passes show (the towers, the
// lanes' pieces, the flag and the goals, the units and visuals of a few frames of play) the scene
// draws too.
TEST_F(CaptureSceneryGlTest, TheSceneDrawsWhatTheLooksShow) {
    show();
    harness().run(kAfterOpening, tq::test::duelScript());
    render();
    const tq::VisibleView& view = *sceneViews_.views().front();
    std::set<const tq::EntityInterface*> drawn(view.opaque.begin(), view.opaque.end());
    drawn.insert(view.translucent.begin(), view.translucent.end());
    GamePresentation& presentation = looks->presentation;
    size_t shown = 0;
    for (const ShownVisuals* pass : {&presentation.shownBoard(), &presentation.shownUnits(), &presentation.shownVisuals()}) {
        for (tq::Entity* entity : pass->entities()) {
            if (!(entity->renderFlags & tq::RenderFlag::kVisible))
                continue;
            ++shown;
            EXPECT_TRUE(drawn.contains(entity)) << entity->getPath() << " at x " << entity->transform().world().position.x;
        }
    }
    EXPECT_FALSE(presentation.shownUnits().entities().empty()) << "the script's units walk";
    EXPECT_GT(shown, 10u);
}

// The test duel with a fifth skill for side 1: Swiftness, a spell cast on a lane the side holds.
class TargetMarkerGlTest : public MatchSceneryGlTest {
protected:
    static constexpr size_t kSpellSlot = 4;

    // The looks harness's presentation reads the sides' markers through the harness's resources,
    // as the game's reads them through the provider's: a marker shares the view's transform block.
    void SetUp() override {
        MatchSceneryGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        auto* marker = dynamic_cast<HUDTarget*>(&match().player(1)->targetMarker());
        ASSERT_NE(marker, nullptr);
        ASSERT_EQ(marker->markerTransformState, transforms());
    }

    std::string profilePath() const override {
        return duelWithSkill(R"(<skill tier="4" number="10"/>)", "lane_spell_duel.xml");
    }
};

// While side 1 selects the lane its spell takes, the overlay draws the side's marker over the
// drawn match within the lane's columns, and draws it otherwise (unlit) while the spell must wait;
// once the selection ends, the frame is the one before it again.
TEST_F(TargetMarkerGlTest, TheSelectedLaneShowsTheMarkerOverTheDrawnMatch) {
    show();
    GamePlayer& one = *match().player(1);
    ASSERT_GT(one.skills.size(), kSpellSlot);
    ASSERT_NE(one.skills[kSpellSlot], nullptr);
    Skill& spell = *one.skills[kSpellSlot];
    spell.charge = 1;
    spell.cooldown->reset();
    one.globalCooldown->reset();
    render();
    const std::vector<uint32_t> plain = target.image();

    // Keys choose the lane, as a pad's player does.
    one.keySelection = true;
    ASSERT_TRUE(one.useSkill(static_cast<int>(kSpellSlot)));
    ASSERT_EQ(one.activeSlot, static_cast<int>(kSpellSlot));
    ASSERT_NE(one.targetLane, nullptr);
    const BoardLane& lane = *one.targetLane;
    render();
    const std::vector<uint32_t> marked = target.image();
    const int first = columnOf(lane.xStart) - 2, last = columnOf(lane.xEnd) + 2;
    const int changed = changedIn(plain, marked, 0, int{kWidth} - 1);
    const int outside = changed - changedIn(plain, marked, first, last);
    EXPECT_GT(changed, 100) << "the marker shows over the lane";
    EXPECT_EQ(outside, 0) << "and nowhere beside it (columns " << first << " to " << last << ")";

    one.globalCooldown->start(5);
    render();
    const std::vector<uint32_t> waiting = target.image();
    EXPECT_NE(waiting, marked) << "a spell that must wait shows an unlit marker";
    EXPECT_NE(waiting, plain);

    spell.endInteraction(one);
    EXPECT_EQ(one.activeSlot, -1);
    render();
    EXPECT_EQ(target.image(), plain) << "the marker left with the selection";
}

// The duel's two people each have their side's skill bar, read through the harness's resources:
// at the begin both bars join the interface and show, side 1's along the bottom of the screen and
// side 2's along the top; hidden, they draw nothing.
TEST_F(MatchSceneryGlTest, TheBegunDuelShowsBothSidesSkillBars) {
    enum Half { kBottom, kTop };
    const auto litInHalf = [this](Half half) {
        const std::vector<uint32_t> pixels = target.image();
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            lit += ((i / kWidth < kHeight / 2) == (half == kBottom)) && (pixels[i] >> 24) > 64;
        return lit;
    };
    for (int side : {1, 2})
        ASSERT_NE(dynamic_cast<SkillBarBody*>(&match().player(side)->skillBar()), nullptr) << "side " << side;
    target.clear();
    looks->drawInterface();
    EXPECT_GT(litInHalf(kBottom), 500) << "side 1's bar";
    EXPECT_GT(litInHalf(kTop), 500) << "side 2's bar";

    for (int side : {1, 2})
        match().player(side)->skillBar().hide();
    target.clear();
    looks->drawInterface();
    EXPECT_EQ(litInHalf(kBottom) + litInHalf(kTop), 0);
}

// The test duel with Time (key 507, a spell of some seconds on the other side that carries an
// effect icon) in side 1's fifth slot, its interface drawn alone each time it is read.
class HudCastGlTest : public MatchSceneryGlTest {
protected:
    static constexpr int kAirSlot = 0;
    static constexpr int kTimeSlot = 4;

    // A screen rectangle of the interface, in the layouts' units (the screen's width and height
    // both run 0 to 1, upwards); centre and half extents.
    struct Region {
        float x, y, halfWide, halfHigh;
    };
    // From data/ui/InGame/SkillBar: side 1's bar sits at (0.5, 0.06), side 2's at (0.5, 0.94); the
    // buttons (0.045 by 0.08) start at -0.275 and follow every 0.05; the rows (0.28 by 0.045) are
    // at (-0.15, 0.085) for side 1's buffs and (0.15, 0.085) for its debuffs, and side 2's below
    // its bar at (-0.15, -0.085) and (0.15, -0.085).
    static Region button(int slot) { return {0.5f - 0.275f + 0.05f * static_cast<float>(slot), 0.06f, 0.0225f, 0.04f}; }
    static constexpr Region kBuffRowP1{0.35f, 0.145f, 0.14f, 0.0225f};
    static constexpr Region kDebuffRowP1{0.65f, 0.145f, 0.14f, 0.0225f};
    static constexpr Region kBuffRowP2{0.35f, 0.855f, 0.14f, 0.0225f};
    static constexpr Region kDebuffRowP2{0.65f, 0.855f, 0.14f, 0.0225f};

    std::string profilePath() const override {
        return duelWithSkill(R"(<skill tier="5" number="7"/>)", "time_duel.xml");
    }

    std::vector<uint32_t> drawnInterface() {
        target.clear();
        looks->drawInterface();
        return target.image();
    }
    static std::vector<uint32_t> cut(const std::vector<uint32_t>& image, Region region) {
        const auto column = [](float x) { return std::clamp(static_cast<int>(x * kWidth), 0, static_cast<int>(kWidth) - 1); };
        const auto row = [](float y) { return std::clamp(static_cast<int>(y * kHeight), 0, static_cast<int>(kHeight) - 1); };
        std::vector<uint32_t> pixels;
        for (int y = row(region.y - region.halfHigh); y <= row(region.y + region.halfHigh); ++y)
            for (int x = column(region.x - region.halfWide); x <= column(region.x + region.halfWide); ++x)
                pixels.push_back(image[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]);
        return pixels;
    }
    static int lit(const std::vector<uint32_t>& pixels) {
        return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) > 64; }));
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            harness().frame();
    }
    Skill& readySkill(int slot) {
        GamePlayer& one = *match().player(1);
        Skill& skill = *one.skills[static_cast<size_t>(slot)];
        skill.charge = 1;
        skill.cooldown->reset();
        one.globalCooldown->reset();
        return skill;
    }
};

// A cast's button shows the cooldown's sweep and the emptied charge filling again, and looks as it
// did before once the skill is ready again.
TEST_F(HudCastGlTest, ACastButtonShowsSweepAndChargeUntilReady) {
    GamePlayer& one = *match().player(1);
    ASSERT_GT(one.skills.size(), static_cast<size_t>(kTimeSlot));
    Skill& air = readySkill(kAirSlot);
    frames(30);
    const std::vector<uint32_t> ready = cut(drawnInterface(), button(kAirSlot));
    ASSERT_GT(lit(ready), static_cast<int>(ready.size()) / 4) << "the layouts place the button here";

    ASSERT_EQ(one.castSkill(kAirSlot, nullptr, &match().board.lanes[0], nullptr, CastForce::Normal), CastResult::Cast);
    frames(6);
    const std::vector<uint32_t> cooling = cut(drawnInterface(), button(kAirSlot));
    EXPECT_NE(cooling, ready) << "sweep and empty charge";
    frames(30);
    const std::vector<uint32_t> later = cut(drawnInterface(), button(kAirSlot));
    EXPECT_NE(later, cooling) << "the sweep turns and the charge fills";
    EXPECT_NE(later, ready);

    int waited = 0;
    while ((air.charge < 1 || one.globalCooldown->active || air.cooldown->active) && waited++ < 60 * 20)
        harness().frame();
    ASSERT_GE(air.charge, 1);
    frames(30);
    EXPECT_EQ(cut(drawnInterface(), button(kAirSlot)), ready);
}

// Time set on side 2 shows its icon on side 1's buff row and side 2's debuff row, and on neither
// other row, while it runs; both rows are as before once it ended.
TEST_F(HudCastGlTest, AnEffectIconShowsOnBothRowsWhileItLasts) {
    GamePlayer& one = *match().player(1);
    ASSERT_GT(one.skills.size(), static_cast<size_t>(kTimeSlot));
    readySkill(kTimeSlot);
    frames(1);
    const std::vector<uint32_t> before = drawnInterface();

    ASSERT_EQ(one.castSkill(kTimeSlot, match().player(2), nullptr, nullptr, CastForce::Normal), CastResult::Cast);
    frames(6);
    const std::vector<uint32_t> during = drawnInterface();
    EXPECT_GT(lit(cut(during, kBuffRowP1)), lit(cut(before, kBuffRowP1)) + 20) << "side 1's buff row";
    EXPECT_GT(lit(cut(during, kDebuffRowP2)), lit(cut(before, kDebuffRowP2)) + 20) << "side 2's debuff row";
    EXPECT_EQ(cut(during, kDebuffRowP1), cut(before, kDebuffRowP1)) << "not side 1's debuff row";
    EXPECT_EQ(cut(during, kBuffRowP2), cut(before, kBuffRowP2)) << "nor side 2's buff row";

    const auto timeRuns = [this] {
        const auto& effects = match().world().effects();
        return std::any_of(effects.begin(), effects.end(), [](const auto& effect) { return effect->key() == 507; });
    };
    int waited = 0;
    while (timeRuns() && waited++ < 60 * 20)
        harness().frame();
    ASSERT_FALSE(timeRuns());
    frames(1);
    const std::vector<uint32_t> after = drawnInterface();
    EXPECT_EQ(cut(after, kBuffRowP1), cut(before, kBuffRowP1));
    EXPECT_EQ(cut(after, kDebuffRowP2), cut(before, kDebuffRowP2));
}

// The night's map: the match's night flag, and a view far darker than the day's.
class MatchNightSceneryGlTest : public MatchSceneryGlTest {
protected:
    std::string profilePath() const override {
        std::ifstream day("data/bralls/test/duel.xml");
        std::stringstream text;
        text << day.rdbuf();
        std::string profile = text.str();
        const std::string map = "data/maps/combat.xml";
        profile.replace(profile.find(map), map.size(), "data/maps/night.xml");
        const std::string path = (temp_.path() / "night_duel.xml").string();
        std::ofstream(path) << profile;
        return path;
    }
};

TEST_F(MatchNightSceneryGlTest, NightSetsTheFlagAndDarkensTheView) {
    EXPECT_TRUE(context().state.night);
    show();
    const Rgba sky = meanOfRows(kHeight - 20, kHeight);
    EXPECT_LT(sky.r + sky.g + sky.b, 3 * 60) << int(sky.r) << " " << int(sky.g) << " " << int(sky.b);
    EXPECT_GE(sky.b, sky.r);
}

} // namespace
