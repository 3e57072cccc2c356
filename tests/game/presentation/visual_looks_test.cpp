#include "engine/animation/animation_state_machine.h"
#include "engine/render/gl_material.h"
#include "engine/render/property_bind.h"
#include "engine/render/renderable.h"
#include "engine/scene/entity.h"
#include "engine/sound/sound_source.h"
#include "game/presentation/visual_entity_body.h"
#include "game/rules/board_lane.h"
#include "game/rules/combat.h"
#include "game/rules/elemental.h"
#include "game/rules/summon_effects.h"
#include "game/rules/tower.h"
#include "tests/engine/sound/sound_fixtures.h"
#include "tests/game/presentation/looks_fixture.h"

#include <gtest/gtest.h>

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using tq::test::LooksHarness;

// An entity of the game's quad, skeleton and fight pictures whose stages last the given seconds
// ("1x": the length of the game's clip; empty: the stage never ends).
std::string stagedEntity(const std::string& enter, const std::string& exit) {
    return R"(<entity rid="Entity"><renderable rid="Renderable"><lod><effect name="fx" default="true">)"
           R"(<material rid="GLMaterial"><shader rid="file://data/shaders/fx.shader"/>)"
           R"(<texture rid="file://data/gfx/combat/combat.tex" tiu="0" bind="pictures"/>)"
           R"(<uniforms>vec2 size = 1, 1; vec4 tint = 1, 1, 1, 1</uniforms></material>)"
           R"(<meshdata rid="file://data/gfx/fx/fx_quad.lmva"/></effect></lod></renderable>)"
           R"(<skeleton rid="file://data/gfx/fx/fx.skel"/><skin rid="SkinningPalette" joints="1" bind="1"/>)"
           R"(<transformstate rid="file://data/shaderstates/transforms.txstate"/>)"
           R"(<asmp rid="ASMP"><state name="enterstage" duration=")" +
           enter + R"("><blender type="clip" source="data/gfx/fx/fx_enter.anim" rate="1" loops="1"/></state>)"
                   R"(<state name="exitstage" duration=")" +
           exit + R"("><blender type="clip" source="data/gfx/fx/fx_exit.anim" rate="1" loops="1"/></state>)"
                  R"(</asmp></entity>)";
}

// A source at the visual with the table's sounds, each a file of the test folder.
std::string soundsOf(const std::string& table) {
    return R"(<soundsource rid="SoundSource"><parameters gain="0.8" rolloffFactor="0"/></soundsource>)"
           R"(<soundtable rid="SoundMap">)" +
           table + "</soundtable>";
}

std::string sound(const std::string& list, const std::string& file) {
    return R"(<sound name=")" + list + R"(" rid="SoundBuffer"><datastream rid="file://)" + file + R"("/></sound>)";
}

class VisualLooksGlTest : public tq::test::LooksFixture {
protected:
    void SetUp() override {
        LooksFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tq::test::writeSound(files, "entry.ogg", tone(kEntryPitch, 0.2));
        tq::test::writeSound(files, "exit.ogg", tone(kExitPitch, 0.5));
    }

    static constexpr float kEntryPitch = 440;
    static constexpr float kExitPitch = 1320;

    static tq::tools::SoundDescription tone(float pitch, double seconds) {
        return {.channels = 1,
                .sampleRate = LooksHarness::kAudioRate,
                .frameCount = static_cast<uint64_t>(seconds * LooksHarness::kAudioRate),
                .frequency = pitch,
                .amplitude = 0.5f};
    }

    // A file of the test folder holding the body as a visual (or prompt) of the match, read.
    VisualFX* instance(const std::string& body, const std::string& rid = "VisualFX") {
        return createVisualFX(context(), file(body, rid));
    }
    template <class T = VisualFX>
    std::unique_ptr<T> member(const std::string& body, const std::string& rid = "VisualFX") {
        auto made = std::make_unique<T>();
        made->bindMatch(context());
        EXPECT_EQ(made->loadFromFile(file(body, rid), &harness().resources), tq::ResourceState::Loaded);
        return made;
    }
    std::string file(const std::string& body, const std::string& rid) {
        return files.write("v" + std::to_string(++written_) + ".xml", "<v rid=\"" + rid + "\">" + body + "</v>");
    }

    // Frames until the condition holds (at most ten seconds); the frames run.
    int framesUntil(const std::function<bool()>& done) {
        int run = 0;
        while (!done() && run < 600) {
            harness().frame();
            ++run;
        }
        return run;
    }

    bool inWorld(const tq::Entity& entity) {
        const auto& shown = looks->presentation.shownVisuals().entities();
        return std::find(shown.begin(), shown.end(), &entity) != shown.end();
    }
    static tq::Entity& entityOf(VisualFX& fx, size_t i) {
        return dynamic_cast<VisualEntityBody&>(*fx.entities.at(i)).entity();
    }
    static float property(tq::Entity& entity, const char* name) {
        tq::PropertyBase* held = entity.renderable()->defaultMaterial()->findProperty(tq::hashString(name));
        return held ? held->as<float>()->value() : -1;
    }

    // What the mix holds from a frame of the match on (both channels together, wherever the
    // sound stands): its loudest sample, the frames with sound, and the pitch over those (zero
    // crossings).
    struct Heard {
        float peak = 0;
        int loudFrames = 0;
        float pitch = 0;
    };
    Heard heardFrom(size_t firstFrame) const {
        constexpr size_t kPer = LooksHarness::kAudioPerFrame;
        const std::vector<float>& mix = looks->mix;
        const auto sample = [&](size_t i) { return mix[i * 2] + mix[i * 2 + 1]; };
        Heard heard;
        int crossings = 0;
        for (size_t frame = firstFrame; (frame + 1) * kPer * 2 <= mix.size(); ++frame) {
            float framePeak = 0;
            int frameCrossings = 0;
            for (size_t i = frame * kPer; i < (frame + 1) * kPer; ++i) {
                framePeak = std::max(framePeak, std::fabs(sample(i)));
                if (i > frame * kPer && (sample(i) >= 0) != (sample(i - 1) >= 0))
                    ++frameCrossings;
            }
            heard.peak = std::max(heard.peak, framePeak);
            if (framePeak > kLoud) {
                ++heard.loudFrames;
                crossings += frameCrossings;
            }
        }
        if (heard.loudFrames > 0)
            heard.pitch = crossings / 2.0f * 60.0f / static_cast<float>(heard.loudFrames);
        return heard;
    }
    static constexpr float kLoud = 0.01f;
    // A unit of the key on the side, placed at x in the lane holding it.
    Elemental* unitAt(int key, int side, float x) {
        Elemental* made = match().world().createElemental(key / 100, key % 100, false, 0, match().player(side), true);
        EXPECT_NE(made, nullptr);
        made->transform.moveTo({x, 0, 0});
        match().world().placeElemental(*made, nullptr);
        made->transform.moveTo({x, 0, made->transform.position.z});
        return made;
    }
    size_t mixFrames() const { return looks->mix.size() / 2 / LooksHarness::kAudioPerFrame; }

    tq::test::TempDir files;

private:
    int written_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Times

TEST_F(VisualLooksGlTest, RealEntitiesTimeTheirVisualByTheirStages) {
    const struct {
        const char* name;
        std::string entities;
        double until;
        double exitsAfter;
    } cases[] = {
        {"a stage of 3 s before an end 2 s away", stagedEntity("3", "0"), 2, 3},
        {"a stage of 1 s before an end 2 s away", stagedEntity("1", "0"), 2, 2},
        {"the clip's length before an end now", stagedEntity("1x", "0"), 0, 0.3},
    };
    for (const auto& c : cases) {
        VisualFX* fx = instance(c.entities);
        ASSERT_NE(fx, nullptr) << c.name;
        ASSERT_EQ(fx->entities.size(), 1u) << c.name;
        const double start = context().matchTime();
        fx->enter(c.until > 0 ? start + c.until : c.until);
        const int frames = framesUntil([&] { return !fx->entered; });
        EXPECT_NEAR(frames / 60.0, c.exitsAfter, 1.5 / 60) << c.name;
        framesUntil([&] { return match().world().transientFX().empty(); });
    }
    {
        // Until told: exit, or a lifetime of 0 or more.
        std::unique_ptr<VisualFX> fx = member(stagedEntity("0.5", "0.5"));
        fx->enter(-1);
        frames(120);
        EXPECT_TRUE(fx->entered);
        fx->setLifetime(context().matchTime() + 1);
        EXPECT_NEAR(framesUntil([&] { return !fx->entered; }) / 60.0, 1, 1.5 / 60);
        fx->enter(-1);
        fx->exit();
        EXPECT_NEAR(framesUntil([&] { return !fx->exiting; }) / 60.0, 0.5, 1.5 / 60);
    }
    {
        // The latest exit stage decides when the entities leave the world.
        std::unique_ptr<VisualFX> fx = member(stagedEntity("", "0.5") + stagedEntity("", "1.2"));
        fx->enter(-1);
        frames(2);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(inWorld(entityOf(*fx, i))) << i;
        fx->exit();
        EXPECT_NEAR(framesUntil([&] { return !fx->exiting; }) / 60.0, 1.2, 1.5 / 60);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_FALSE(inWorld(entityOf(*fx, i))) << i;
    }
    {
        // A paused match clock holds the timers and the stages.
        std::unique_ptr<VisualFX> fx = member(stagedEntity("1x", "1x"));
        tq::ClockChannel& matchClock = harness().clock.channels[MatchContext::kMatchChannel];
        fx->enter(0);
        frames(6);
        matchClock.paused = true;
        const tq::ActiveState held = entityOf(*fx, 0).stateMachine()->activeStates().front();
        frames(60);
        EXPECT_TRUE(fx->entered);
        EXPECT_EQ(entityOf(*fx, 0).stateMachine()->activeStates().front().state, held.state);
        matchClock.paused = false;
        EXPECT_NEAR(framesUntil([&] { return !fx->entered; }) / 60.0, 0.2, 1.5 / 60);
    }
}

TEST_F(VisualLooksGlTest, AMemberPromptIsNeverDeletedAndEntersAgain) {
    CombatPrompt& counter = *match().world().kills.counter;
    ASSERT_EQ(counter.entities.size(), 1u);
    tq::Entity& shown = entityOf(counter, 0);
    for (int round = 0; round < 2; ++round) {
        counter.enter(0);
        EXPECT_TRUE(inWorld(shown)) << round;
        framesUntil([&] { return !counter.entered && !counter.exiting; });
        frames(2);
        EXPECT_FALSE(inWorld(shown)) << round;
        EXPECT_TRUE(match().world().transientFX().empty()) << round;
    }
}

// ---------------------------------------------------------------------------------------------
// Sounds

TEST_F(VisualLooksGlTest, AVisualSoundsItsEntryAndExitAtTheLooksGain) {
    // Only the visuals' tones in the mix: the board's own sounds play from the begin of a match
    // without a countdown.
    match().setSoundsEnabled(false);
    const std::string sounds = soundsOf(sound("Entry", "entry.ogg") + sound("Exit", "exit.ogg"));
    {
        // The entry as it enters, the exit as it leaves, each a tone of its own.
        std::unique_ptr<VisualFX> fx = member(sounds);
        ASSERT_NE(fx->soundSource, nullptr);
        EXPECT_EQ(fx->soundSource->parent(), &fx->transform);
        const size_t entered = mixFrames();
        fx->enter(-1);
        frames(20);
        const Heard entry = heardFrom(entered);
        EXPECT_NEAR(entry.pitch, kEntryPitch, 30);
        EXPECT_NEAR(entry.loudFrames, 12, 1);
        const size_t exited = mixFrames();
        fx->exit();
        frames(40);
        EXPECT_NEAR(heardFrom(exited).pitch, kExitPitch, 60);
        EXPECT_NEAR(heardFrom(exited).loudFrames, 30, 1);
    }
    {
        // Effects 0.5 and master 0.5: a quarter of the source's own gain.
        const float full = heardFrom(0).peak;
        looks->effectsVolume = 0.5f;
        looks->masterVolume = 0.5f;
        std::unique_ptr<VisualFX> fx = member(sounds);
        const size_t entered = mixFrames();
        fx->enter(-1);
        float gain = 0;
        alGetSourcef(fx->soundSource->source, AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, 0.8f * 0.25f);
        frames(20);
        EXPECT_NEAR(heardFrom(entered).peak / full, 0.25, 0.03);
        looks->effectsVolume = looks->masterVolume = 1;
    }
    const struct {
        const char* name;
        std::string body;
    } silent[] = {
        {"no table", R"(<soundsource rid="SoundSource"/>)"},
        {"no entry list", soundsOf(sound("Exit", "exit.ogg"))},
        {"an empty table", soundsOf("")},
    };
    for (const auto& c : silent) {
        std::unique_ptr<VisualFX> fx = member(c.body);
        const size_t entered = mixFrames();
        fx->enter(-1);
        frames(10);
        EXPECT_EQ(heardFrom(entered).loudFrames, 0) << c.name;
    }
    {
        // A visual destroyed while shown stops its source.
        std::unique_ptr<VisualFX> fx = member(sounds);
        fx->enter(-1);
        frames(2);
        fx.reset();
        const size_t gone = mixFrames();
        frames(10);
        EXPECT_EQ(heardFrom(gone + 1).loudFrames, 0);
        EXPECT_TRUE(looks->sounds.attached().empty());
    }
}

// The exit sound outlives the exit stage: the instance stays until the sound is over, so its
// deletion never cuts it.
TEST_F(VisualLooksGlTest, AnExitSoundLongerThanItsStageIsHeardWholeBeforeTheInstanceGoes) {
    match().setSoundsEnabled(false);
    VisualFX* fx = instance(stagedEntity("0", "0") + soundsOf(sound("Exit", "exit.ogg")));
    ASSERT_NE(fx, nullptr);
    tq::Entity& shown = entityOf(*fx, 0);
    fx->enter(-1);
    frames(2);
    const size_t exited = mixFrames();
    fx->exit();
    harness().frame();
    // The stage is over: the entity has left the world, the sound plays on.
    EXPECT_FALSE(inWorld(shown));
    int heldFrames = 1;
    int handedOver = 0;
    // The hand-over comes with the frame's deliveries, the clean-up with its update.
    harness().onStep = [&](const char* step) {
        if (std::string(step) == "pump")
            handedOver += static_cast<int>(std::count_if(match().world().transientFX().begin(), match().world().transientFX().end(),
                                                         [&](const auto& held) { return held.get() == fx; }));
    };
    for (int f = 0; f < 60; ++f) {
        if (harness().resources.isKnown(fx))
            ++heldFrames;
        harness().frame();
    }
    harness().onStep = nullptr;
    const Heard exit = heardFrom(exited);
    EXPECT_NEAR(exit.loudFrames, 30, 1);
    EXPECT_NEAR(exit.pitch, kExitPitch, 60);
    // Held while the tone sounds, handed over once after it, deleted at the next clean-up.
    EXPECT_NEAR(heldFrames, 31, 2);
    EXPECT_EQ(handedOver, 1);
    EXPECT_TRUE(match().world().transientFX().empty());
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST_F(VisualLooksGlTest, PicturesAreDrawnFromTheLooksOwnGenerator) {
    {
        // Every entry draws a layer of the fight pictures, and over many entries each of them.
        std::unique_ptr<VisualFX> fx = std::make_unique<VisualFX>();
        fx->bindMatch(context());
        ASSERT_EQ(fx->loadFromFile("data/gfx/combat/combat.xml", &harness().resources), tq::ResourceState::Loaded);
        ASSERT_EQ(fx->entities.size(), 1u);
        std::set<float> layers;
        for (int entry = 0; entry < 30; ++entry) {
            fx->enter(-1);
            const float layer = property(entityOf(*fx, 0), "textureIndex");
            EXPECT_TRUE(layer == 0 || layer == 1 || layer == 2) << layer;
            layers.insert(layer);
        }
        EXPECT_EQ(layers.size(), 3u);
    }
    {
        // The kill message keeps its pictures off unit 0: its layer stays, its picture is texID.
        CombatPrompt& message = *match().world().kills.message;
        tq::Entity& shown = entityOf(message, 0);
        message.enter(-1);
        message.setTextureIndex(3);
        EXPECT_EQ(property(shown, "textureIndex"), 0);
        message.setTexId(3);
        EXPECT_EQ(property(shown, "texID"), 3);
        message.exit();
    }
}

// What a duel leaves of its match: the figures of every 100th frame and the generator's next draws.
struct DuelTrace {
    std::vector<tq::test::FrameFigures> figures;
    std::vector<uint32_t> nextDraws;
    bool operator==(const DuelTrace&) const = default;
};

DuelTrace playDuel(tq::test::MatchHarness& harness, int frames) {
    std::vector<tq::test::ScriptedCast> script;
    for (int frame = 0; frame <= 600; frame += 120)
        script.push_back({.frame = frame, .side = 1, .key = 103});
    for (int frame : {60, 300})
        script.push_back({.frame = frame, .side = 2, .key = 104});
    DuelTrace trace;
    for (const tq::test::FrameFigures& figures : harness.run(frames, script).frames)
        if (figures.frame % 100 == 0)
            trace.figures.push_back(figures);
    for (int draw = 0; draw < 4; ++draw)
        trace.nextDraws.push_back(harness.context().random.u32());
    return trace;
}

TEST_F(VisualLooksGlTest, ASeededDuelPlaysAlikeWithLooksAndWithout) {
    const size_t shownBefore = looks->mix.size();
    // Past the first fights (from frame 689 on).
    const DuelTrace seen = playDuel(harness(), 800);
    // The duel showed and sounded its fights and strikes.
    EXPECT_GT(heardFrom(shownBefore / 2 / LooksHarness::kAudioPerFrame).loudFrames, 0);
    tq::test::MatchHarness headless;
    ASSERT_TRUE(headless.load("data/bralls/test/duel.xml", 17));
    ASSERT_TRUE(headless.begin());
    EXPECT_EQ(playDuel(headless, 800), seen);
}

// ---------------------------------------------------------------------------------------------
// What is drawn

TEST_F(VisualLooksGlTest, AFightFlashesYellowBetweenItsFightersAndNothingIsLeftOfIt) {
    // A fire unit of side 1 and an earth unit of side 2 walking into each other in lane 1.
    Elemental* fighters[2] = {unitAt(103, 1, -1.5f), unitAt(104, 2, 1.5f)};
    tq::Vector3 at[2];
    const int fought = framesUntil([&] {
        for (int i = 0; i < 2; ++i)
            at[i] = fighters[i]->transform.position;
        return !looks->presentation.shownVisuals().entities().empty();
    });
    ASSERT_LT(fought, 600);
    tq::Entity& flash = *looks->presentation.shownVisuals().entities().front();
    const float middleX = (at[0].x + at[1].x) / 2;
    const float middleY = (at[0].y + at[1].y) / 2;
    EXPECT_NEAR(flash.transform().world().position.x, middleX, 1e-4f);
    frames(12);
    draw();
    // The burst's yellow round its heart, 0.6 above the fight.
    EXPECT_GT(countAround(middleX, middleY + 0.6f, 0.8f, [](tq::test::Rgba p) { return p.near(255, 214, 64, 40); }), 20);
    framesUntil([&] { return !inWorld(flash); });
    draw();
    EXPECT_EQ(litAround(middleX, middleY + 0.6f, 1.2f), 0);
}

TEST_F(VisualLooksGlTest, TowerStrikesMirrorBetweenTheSidesAndTellTheHealthLeft) {
    {
        // The same picture at side 1's tower and side 2's: a mirrored pair.
        showTowerHit(context(), {-9, 0, 0}, 1, 3);
        showTowerHit(context(), {9, 0, 0}, 2, 3);
        frames(15);
        draw();
        int lit = 0, differ = 0;
        for (int py = pixelY(0); py <= pixelY(3); ++py)
            for (int px = 0; px < pixelX(-7); ++px) {
                const uint32_t left = target.pixel(px, py);
                const uint32_t right = target.pixel(static_cast<int>(kWidth) - 1 - px, py);
                lit += (left >> 24) > 64 ? 1 : 0;
                for (int shift : {0, 8, 16, 24})
                    if (std::abs(static_cast<int>((left >> shift) & 0xff) - static_cast<int>((right >> shift) & 0xff)) > 12) {
                        ++differ;
                        break;
                    }
            }
        EXPECT_GT(lit, 100);
        EXPECT_LE(differ, lit / 50);
        framesUntil([&] { return looks->presentation.shownVisuals().entities().empty(); });
    }
    {
        // Picture 1 (one hit left) has a red heart, picture 3 (the tower falls) a white one.
        showTowerHit(context(), {-9, 0, 0}, 1, 1);
        showTowerHit(context(), {9, 0, 0}, 2, 3);
        frames(15);
        draw();
        EXPECT_TRUE(pixelAt(-8.4f, 1.5f).near(208, 24, 24, 40));
        EXPECT_TRUE(pixelAt(8.4f, 1.5f).near(255, 255, 255, 24));
        framesUntil([&] { return looks->presentation.shownVisuals().entities().empty(); });
    }
    {
        // A forest's heal shows the glow, picture 4: a white cross in a green halo at the tower.
        Tower& tower = *match().player(1)->tower;
        tower.hitpoints = 2;
        auto* forest = dynamic_cast<EffectForest*>(match().world().spawnEffect(801, Variant::Basic));
        ASSERT_NE(forest, nullptr);
        forest->duration = 0.5;
        forest->cast(match().player(1), nullptr, &match().board.lanes[0], nullptr);
        framesUntil([&] { return !looks->presentation.shownVisuals().entities().empty(); });
        frames(15);
        draw();
        const float x = tower.transform().position.x;
        EXPECT_TRUE(pixelAt(x, 2).near(255, 255, 255, 24));
        const tq::test::Rgba halo = pixelAt(x + 1.05f, 2);
        EXPECT_GT(halo.g, halo.r + 40);
    }
}

TEST_F(VisualLooksGlTest, KillPromptsRiseOverTheLaneAndTheCounterShakesInItsRange) {
    // Three quick deaths in lane 0 ([-9, -3]) open the counter at its middle.
    std::vector<Elemental*> dying;
    for (int i = 0; i < 3; ++i) {
        dying.push_back(unitAt(101, 1 + i % 2, -5));
        dying.back()->ghost = true;
    }
    for (Elemental* unit : dying) {
        match().world().kill(*unit, {});
    }
    CombatPrompt& counter = *match().world().kills.counter;
    ASSERT_TRUE(counter.entered);
    tq::Entity& shown = entityOf(counter, 0);
    EXPECT_NEAR(shown.transform().world().position.x, -6, 1e-5f);
    // While it shakes its first entity grows by the configured range on x and y only.
    float largest = 1;
    for (int f = 0; f < 30; ++f) {
        harness().frame();
        const tq::Vector3 scale = shown.transform().scale;
        for (const float grown : {scale.x, scale.y}) {
            EXPECT_GE(grown, 1 - 1e-5f) << f;
            EXPECT_LE(grown, 1.3f + 1e-5f) << f;
            largest = std::max(largest, grown);
        }
        EXPECT_FLOAT_EQ(scale.z, 1) << f;
    }
    EXPECT_GE(largest, 1.1f);
    frames(10);
    EXPECT_NEAR(shown.transform().scale.x, 1, 1e-5f);
    EXPECT_NEAR(shown.transform().scale.y, 1, 1e-5f);
    draw();
    EXPECT_GT(litAround(-6, 5.6f, 0.6f), 30);
    EXPECT_GT(litAround(-6, 4.3f, 0.6f), 10);
    {
        // The five stages' messages are five pictures.
        CombatPrompt& message = *match().world().kills.message;
        std::set<std::vector<uint32_t>> pictures;
        for (int32_t stage = 0; stage < 5; ++stage) {
            message.x = 0;
            message.enter(-1);
            message.setTexId(stage);
            frames(20);
            draw();
            std::vector<uint32_t> picture;
            for (int py = pixelY(3.6f); py <= pixelY(5); ++py)
                for (int px = pixelX(-2); px <= pixelX(2); ++px)
                    picture.push_back(target.pixel(px, py));
            pictures.insert(picture);
        }
        EXPECT_EQ(pictures.size(), 5u);
    }
    {
        // A lane's capture message at the lane's middle, gold.
        CombatPrompt capture;
        capture.bindMatch(context());
        ASSERT_EQ(capture.loadFromFile("data/gfx/prompt/capmessage.xml", &harness().resources), tq::ResourceState::Loaded);
        const BoardLane& lane = match().board.lanes[2];
        capture.x = (lane.xStart + lane.xEnd) / 2;
        capture.enter(-1);
        frames(20);
        draw();
        EXPECT_GT(litAround(capture.x, 6.6f, 0.6f), 30);
        EXPECT_TRUE(pixelAt(capture.x + 0.2f, 6.85f).near(255, 200, 48, 40));
    }
}

} // namespace
