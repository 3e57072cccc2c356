/*
 * Loads small looks and visuals from XML, drives them through a running match and checks what they
 * read, emit, sound and draw. The first fixture writes each document to a temporary directory,
 * binds and loads it, then steps the match and updates the look by hand, since the test owns it.
 * Looks in one test share particle system 0, so emission is judged by the live count before and
 * after a step, not by its absolute value. A look has to be bound before it loads, and spawned or
 * entered on a unit before it follows states. The second fixture places units on the board,
 * renders them and counts pixels around their positions.
 */
#include "engine/animation/animation_state_machine.h"
#include "engine/scene/entity.h"
#include "engine/scene/particle_system.h"
#include "engine/sound/sound_map.h"
#include "game/presentation/generic_attachment_fx.h"
#include "game/presentation/generic_elemental_fx.h"
#include "game/presentation/look_entities.h"
#include "game/rules/elemental.h"
#include "game/rules/global_spawn_effects.h"
#include "game/rules/summon_effects.h"
#include "tests/engine/sound/sound_fixtures.h"
#include "tests/game/presentation/looks_fixture.h"
#include "tests/support/allocation_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::LooksHarness;

// One frame in seconds. Moments are seen at frame boundaries, so it is also the tolerance of the
// timing checks below.
constexpr double kFrame = 1.0 / 60;

// A state of the machine: one of the unit clips played once ("loops" 1) or over and over, for
// the duration ("1x": the clip's length; empty: no end).
struct Stage {
    // Serves as the state's name and, behind "to_", as the name of the path to it. It goes into
    // the XML unescaped, so it must hold no quotes or markup.
    const char* name;
    // Must not be null: figure() reads its first character to tell whether it is empty, and an
    // empty one leaves the attribute out.
    const char* duration;
    const char* loops;
};

// An entity of the unit figure's skeleton whose machine starts in "gone" and holds the stages,
// each reached from any other by "to_" and its name.
std::string figure(const std::vector<Stage>& stages = {}) {
    // The full list of paths is built first because every state repeats it, its own included. With
    // the one stage "die", both "gone" and "die" carry a path "to_die".
    std::string paths;
    for (const Stage& stage : stages)
        paths += R"(<path name="to_)" + std::string(stage.name) + R"(" target=")" + stage.name + R"("/>)";
    // "gone" comes first and gets no path leading back to it, so a machine that has entered a
    // stage can only go on to another stage.
    std::string states = R"(<state name="gone"><blender type="clip" source="data/gfx/units/unit_gone.anim" )"
                         R"(rate="1" loops="1"/>)" +
                         paths + "</state>";
    for (const Stage& stage : stages) {
        states += R"(<state name=")" + std::string(stage.name) + '"' +
                  (*stage.duration ? R"( duration=")" + std::string(stage.duration) + '"' : std::string()) +
                  R"(><blender type="clip" source="data/gfx/units/unit_die.anim" rate="1" loops=")" + stage.loops +
                  R"("/>)" + paths + "</state>";
    }
    return R"(<entity rid="Entity"><skeleton rid="file://data/gfx/units/unit.skel"/><asmp rid="ASMP">)" + states +
           "</asmp></entity>";
}

// Fixture for looks the tests make themselves. It adds to the match harness a directory of
// generated sounds and look files, and shorthands to load, spawn and step a look.
class UnitLooksGlTest : public tq::test::LooksFixture {
protected:
    void SetUp() override {
        LooksFixture::SetUp();
        // A skip or fatal failure in the base returns from the base's function alone, so it is
        // checked here before the rest of the set-up goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each file lasts a twentieth of a second, well within the 0.7 s for which the state test
        // follows a state.
        for (const char* list : {"spawn", "die", "exit", "attack", "fight"})
            tq::test::writeSound(files, std::string(list) + ".ogg",
                                 {.channels = 1,
                                  .sampleRate = LooksHarness::kAudioRate,
                                  .frameCount = LooksHarness::kAudioRate / 20,
                                  .frequency = 440,
                                  .amplitude = 0.5f});
    }

    // A source and a table of one sound for each list the look plays.
    static std::string sounds() {
        std::string table = R"(<soundsource rid="SoundSource"><parameters gain="1" rolloffFactor="0"/></soundsource>)"
                            R"(<soundtable rid="SoundMap">)";
        for (const char* list : {"Spawn", "Die", "Exit", "Attack", "Fight"}) {
            std::string file = list;
            // Lower-casing the first letter turns the list "Spawn" into "spawn.ogg", the name
            // SetUp wrote. The reference is relative, as the look's own file lies in the same
            // directory.
            file[0] = static_cast<char>(std::tolower(file[0]));
            table += R"(<sound name=")" + std::string(list) + R"(" rid="SoundBuffer"><datastream rid="file://)" +
                     file + R"(.ogg"/></sound>)";
        }
        return table + "</soundtable>";
    }

    template <class Look>
    std::unique_ptr<Look> read(const std::string& body, const char* rid, tq::ResourceState expected) {
        // Binding comes before loading. The running number gives each document its own file, so
        // two looks of one test never share a path. The look is returned even when a refusal was
        // expected, and a wrong result is reported without stopping the test.
        auto look = std::make_unique<Look>();
        look->bind(looks->presentation, context());
        const std::string path =
            files.write("l" + std::to_string(++written_) + ".xml", "<l rid=\"" + std::string(rid) + "\">" + body + "</l>");
        EXPECT_EQ(look->loadFromFile(path, &harness().resources), expected) << body;
        return look;
    }
    std::unique_ptr<GenericElementalFX> unitLook(const std::string& body,
                                                 tq::ResourceState expected = tq::ResourceState::Loaded) {
        return read<GenericElementalFX>(body, "GenericElementalFX", expected);
    }
    std::unique_ptr<GenericAttachmentFX> attachment(const std::string& body,
                                                    tq::ResourceState expected = tq::ResourceState::Loaded) {
        return read<GenericAttachmentFX>(body, "GenericAttachmentFX", expected);
    }

    // A unit of the key held off the board, owned by the side.
    Elemental& unit(int key, int side) {
        // The key packs two numbers by hundreds: 101 gives 1 and 1, 412 gives 4 and 12, 1005 gives
        // 10 and 5.
        Elemental* made = match().world().createElemental(key / 100, key % 100, false, 0, match().player(side), true);
        EXPECT_NE(made, nullptr);
        return *made;
    }

    // The emission tests give their looks no "system" attribute and count in system 0, so a look
    // sent to system 1 would go unnoticed by them.
    tq::ParticleSystem& system() { return looks->particles.systems[0]; }
    double now() { return context().matchTime(); }

    // Frames of the match with the look updated after each.
    template <class Look>
    void play(Look& look, int count) {
        // The match moves first, so that the update sees the new time. The look is held by the
        // test and not by the unit, which is why it has to be updated here.
        for (int f = 0; f < count; ++f) {
            harness().frame();
            look.update();
        }
    }

    tq::test::TempDir files;

private:
    int written_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(UnitLooksGlTest, ReadsParticlesAndGiantsAndRefusesAnUnknownSystem) {
    {
        // A pulse count of 0 is raised to 1, while the burst count stays 0 because no "kaboom" is
        // given. The velocity's three numbers are x, y and gravity; "kaboomVelocity" holds one
        // number, so it replaces x with 4 and the burst keeps 2 and -3.
        auto look = unitLook(R"(<particles pulseCount="0" velocity="1 2 -3" id="6, 7" kaboomVelocity="4"/>)");
        EXPECT_EQ(look->emission.count, 1u);
        EXPECT_EQ(look->emission.burstCount, 0u);
        EXPECT_EQ(look->emission.ids, (std::vector<float>{6, 7}));
        // The burst template takes the first id and the burst's velocity, keeping what it lacks.
        EXPECT_EQ(look->emission.burst.id, 6);
        EXPECT_EQ(look->emission.burst.velocity.x, 4);
        EXPECT_EQ(look->emission.burst.velocity.y, 2);
        EXPECT_EQ(look->emission.burst.gravity, -3);
        // Without a giant element the look falls back to a scale of 1.25 reached in 1 s.
        EXPECT_EQ(look->giantScale, 1.25f);
        EXPECT_EQ(look->giantTime, 1.0f);
        // "kaboom" 0: the burst is empty.
        const uint64_t before = system().liveCount();
        look->burst();
        EXPECT_EQ(system().liveCount(), before);
    }
    EXPECT_EQ(unitLook(R"(<particles pulseCount="1" system="1"/>)")->emission.count, 1u);
    EXPECT_EQ(unitLook(R"(<particles pulseCount="3" system="1"/>)")->emission.system, 1);
    {
        // Once the element is there, a missing time reads as 0 and not as the 1 s that holds when
        // the whole element is absent.
        auto look = unitLook(R"(<giant scale="2"/>)");
        EXPECT_EQ(look->giantScale, 2.0f);
        EXPECT_EQ(look->giantTime, 0.0f);
    }
    EXPECT_EQ(attachment(R"(<particles id="9 10"/>)")->emission.particle.id, 9);
    // Just past the range on either side, and not a number at all: both kinds of look must refuse
    // the whole document instead of clamping to a valid system.
    for (const char* system : {"2", "-1", "x"}) {
        unitLook(R"(<particles system=")" + std::string(system) + R"("/>)", tq::ResourceState::Refused);
        attachment(R"(<particles system=")" + std::string(system) + R"("/>)", tq::ResourceState::Refused);
    }
}

// ---------------------------------------------------------------------------------------------
// Emission

TEST_F(UnitLooksGlTest, ConsecutiveParticlesTakeDifferentIdsWhileTheListHoldsAnother) {
    // The last list repeats one value, so it holds two entries but no different id to switch to;
    // the choice must then settle for the same id again.
    const struct {
        const char* ids;
        std::vector<float> expected;
    } cases[] = {
        {"3 4", {3, 4, 3, 4}},
        {"5", {5, 5, 5, 5}},
        {"3 3", {3, 3, 3, 3}},
    };
    Elemental& walker = unit(101, 1);
    for (const auto& c : cases) {
        // At a rate of 60 a step of 1/60 s emits one particle, so the last id read after each step
        // is that of a single emission. The emitter is stepped directly, without a state or the
        // look's update.
        auto look = unitLook(R"(<particles rate="60" age="5" id=")" + std::string(c.ids) + R"("/>)");
        look->spawn(walker);
        std::vector<float> seen;
        look->lastParticleId = 3;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            look->emitter.step(1.0f / 60, system());
            seen.push_back(look->lastParticleId);
        }
        // A list of two ids may start with either but must then alternate, so both orders pass.
        // For "3 3" only the first comparison can hold.
        if (c.expected.front() == 3)
            EXPECT_TRUE(seen == c.expected || seen == std::vector<float>({4, 3, 4, 3})) << c.ids;
        else
            EXPECT_EQ(seen, c.expected) << c.ids;
    }
}

TEST_F(UnitLooksGlTest, FrozenLandingAndDeadUnitsStreamNothingButBurstsStillFire) {
    Elemental& walker = unit(101, 2);
    // An age of 5 s outlasts the few frames played here, so no particle dies and the growth of the
    // live count is exactly what was emitted. At 60 a second that is about one per frame.
    auto look = unitLook(R"(<particles rate="60" age="5" kaboom="4" offset="0.5 0 0" velocity="1 0"/>)");
    look->spawn(walker);
    // A side-2 unit faces left: its stream trails to its right.
    EXPECT_GT(look->emission.particle.position.x, 0);
    EXPECT_GT(look->emission.particle.velocity.x, 0);
    look->setState(ElementalState::Moving, now());
    uint64_t before = system().liveCount();
    play(*look, 3);
    EXPECT_GE(system().liveCount(), before + 3);
    // The stream depends on the state but the burst does not: three frames add nothing, then one
    // call adds the 4 of "kaboom" at once.
    for (ElementalState still : {ElementalState::Frozen, ElementalState::Landing}) {
        look->setState(still, now());
        before = system().liveCount();
        play(*look, 3);
        EXPECT_EQ(system().liveCount(), before);
        look->burst();
        EXPECT_EQ(system().liveCount(), before + 4);
    }
    // Thawed, it streams again.
    look->setState(ElementalState::Moving, now());
    before = system().liveCount();
    play(*look, 2);
    EXPECT_GT(system().liveCount(), before);
}

// ---------------------------------------------------------------------------------------------
// States

// The moments of a state's bursts and sounds, from the state on.
struct Heard {
    // Seconds after the state was set, one entry per burst, so bursts fired in the same frame
    // appear as equal times.
    std::vector<double> bursts;
    std::vector<std::pair<std::string, double>> sounds;
};

TEST_F(UnitLooksGlTest, StatesBurstAndSoundOnTime) {
    // No rate is given, so the live count grows through bursts alone, and the age of 5 s keeps
    // particles from dying during a measurement.
    const std::string body = R"(<particles age="5" kaboom="2"/>)" + sounds();
    // Finds the list a buffer belongs to by comparing pointers. This works because sounds() puts
    // exactly one sound in each list, so the front entry identifies it.
    const auto listOf = [](GenericElementalFX& look, tq::SoundBuffer* buffer) {
        for (const char* list : {"Spawn", "Die", "Exit", "Attack", "Fight"})
            if (look.sound.table->lookup(list).front() == buffer)
                return std::string(list);
        return std::string("?");
    };
    // Plays the states in turn (a second apart), each followed for 0.7 s: what was burst (in
    // twos) and sounded when, in seconds after its state.
    const auto follow = [&](Elemental& who, std::vector<ElementalState> states) {
        // A fresh look for each call, so what it remembers of earlier states comes from this
        // call's list alone.
        auto look = unitLook(body);
        look->spawn(who);
        std::vector<Heard> heard;
        for (ElementalState state : states) {
            Heard& h = heard.emplace_back();
            const double start = now();
            look->setState(state, start);
            for (int f = 0; f < 42; ++f) {
                // A sound counts as played in the frame where the pending one disappears, so it
                // has to be noted before the frame; afterwards the pointer is null and the buffer
                // could not be named.
                tq::SoundBuffer* pending = look->pendingSound;
                const uint64_t before = system().liveCount();
                play(*look, 1);
                // Splits the growth into bursts of two. If the count goes from 10 to 16 in one
                // frame, n takes 10, 12 and 14 and three entries with the same time are added.
                for (uint64_t n = before; n + 2 <= system().liveCount(); n += 2)
                    h.bursts.push_back(now() - start);
                if (pending && !look->pendingSound)
                    h.sounds.emplace_back(listOf(*look, pending), now() - start);
            }
            // The 42 frames above and these 18 make the second between states. Nothing is recorded
            // here, so a burst or sound later than 0.7 s would not show up.
            play(*look, 18);
        }
        return heard;
    };
    // An event due at 0 is first seen after one frame, at about 0.017 s, so a whole frame of delay
    // is allowed, plus a little for rounding.
    const auto near = [](double at, double expected) { return std::fabs(at - expected) <= kFrame + 1e-6; };

    Elemental& spawning = unit(103, 1);
    std::vector<Heard> heard = follow(spawning, {ElementalState::Spawning});
    ASSERT_EQ(heard[0].bursts.size(), 1u);
    EXPECT_TRUE(near(heard[0].bursts[0], 0.25)) << heard[0].bursts[0];
    ASSERT_EQ(heard[0].sounds.size(), 1u);
    EXPECT_EQ(heard[0].sounds[0].first, "Spawn");
    EXPECT_TRUE(near(heard[0].sounds[0].second, 0.1)) << heard[0].sounds[0].second;

    // A strike of strength 2: three bursts at once and "Attack"; then its death: only "Exit".
    Elemental& striker = unit(103, 1);
    striker.strength = 2;
    // The death follows the strike in the same look, and that history makes it sound "Exit" and
    // burst nothing. The case further down starts with the death in a fresh look and gets "Die"
    // and a burst.
    heard = follow(striker, {ElementalState::AttackingTower, ElementalState::Dead});
    ASSERT_EQ(heard[0].bursts.size(), 3u);
    EXPECT_TRUE(near(heard[0].bursts[0], 0)) << heard[0].bursts[0];
    ASSERT_EQ(heard[0].sounds.size(), 1u);
    EXPECT_EQ(heard[0].sounds[0].first, "Attack");
    EXPECT_TRUE(near(heard[0].sounds[0].second, 0.1));
    EXPECT_TRUE(heard[1].bursts.empty());
    ASSERT_EQ(heard[1].sounds.size(), 1u);
    EXPECT_EQ(heard[1].sounds[0].first, "Exit");

    // A strike without strength sounds "Exit".
    Elemental& spent = unit(103, 1);
    spent.strength = 0;
    heard = follow(spent, {ElementalState::AttackingTower});
    ASSERT_EQ(heard[0].sounds.size(), 1u);
    EXPECT_EQ(heard[0].sounds[0].first, "Exit");

    // A death first: a burst and "Die" half a second on; unheard, the burst alone.
    Elemental& dying = unit(103, 1);
    heard = follow(dying, {ElementalState::Dead});
    ASSERT_EQ(heard[0].bursts.size(), 1u);
    EXPECT_TRUE(near(heard[0].bursts[0], 0.5)) << heard[0].bursts[0];
    ASSERT_EQ(heard[0].sounds.size(), 1u);
    EXPECT_EQ(heard[0].sounds[0].first, "Die");
    EXPECT_TRUE(near(heard[0].sounds[0].second, 0.5));
    Elemental& unheard = unit(103, 1);
    unheard.noKillCredit = true;
    heard = follow(unheard, {ElementalState::Dead});
    EXPECT_EQ(heard[0].bursts.size(), 1u);
    EXPECT_TRUE(heard[0].sounds.empty());

    // Of two fighters, side 1's sounds the fight, at once.
    auto first = unitLook(body);
    auto second = unitLook(body);
    first->spawn(unit(103, 1));
    second->spawn(unit(104, 2));
    // No frame is played between setting the states and asking, so a fight's sound has to start
    // inside setState instead of waiting as a pending one.
    first->setState(ElementalState::Fighting, now());
    second->setState(ElementalState::Fighting, now());
    EXPECT_TRUE(first->sound.playing());
    EXPECT_FALSE(second->sound.playing());
}

TEST_F(UnitLooksGlTest, AFinalStateFinishesOnceItsStagesAreOverAndNeverHoldsALook) {
    // With no entities, or with a final stage that loops for good, there is nothing to wait for
    // and the look is finished at the first update. A single run of the clip takes about 60
    // frames, its length of one second.
    const struct {
        const char* name;
        std::string entities;
        int frames;
    } cases[] = {
        {"no entities", "", 1},
        {"a looping death", figure({{"die", "", "0"}}), 1},
        {"a death of its clip's length", figure({{"die", "1x", "1"}}), 60},
    };
    for (const auto& c : cases) {
        auto look = unitLook(c.entities);
        look->spawn(unit(101, 1));
        look->setState(ElementalState::Dead, now());
        int frames = 0;
        // The limit of 600 frames, ten seconds, turns a look that never finishes into a failed
        // check instead of a test that hangs.
        while (!look->isFinished() && frames < 600) {
            play(*look, 1);
            ++frames;
        }
        EXPECT_NEAR(frames, c.frames, 1) << c.name;
    }
}

// For every kind, each state the rules time lasts in the look as long as the rules hold it, and
// the states they leave untimed never end in the look.
TEST_F(UnitLooksGlTest, EveryKindsClipsLastAsLongAsItsDefinitionHoldsItsStates) {
    // Pairs each state of the rules with the path the figures' machines must offer for it. A
    // figure that lacks one of these paths fails on followPath.
    const struct {
        ElementalState state;
        const char* path;
    } timed[] = {
        {ElementalState::Spawning, "to_spawn"},       {ElementalState::Fighting, "to_fight"},
        {ElementalState::AttackingTower, "to_attack"}, {ElementalState::Landing, "to_seedfall"},
        {ElementalState::Dead, "to_die"},             {ElementalState::Moving, "to_move"},
        {ElementalState::Capturing, "to_capture"},     {ElementalState::Frozen, "to_frozen"},
    };
    for (int key : {101, 102, 103, 104, 203, 206, 207, 208, 405, 406, 412, 501, 504, 602, 603, 607, 706, 1005}) {
        Elemental& made = unit(key, 1);
        // This is the look the unit was created with, from the game's data, not one built by the
        // test. Key 501 alone must have the Tempest's class.
        auto* look = dynamic_cast<GenericElementalFX*>(&made.look());
        ASSERT_NE(look, nullptr) << key;
        EXPECT_EQ(look->typeId() == TempestElementalFX::kTypeId, key == 501) << key;
        ASSERT_FALSE(look->entities.empty()) << key;
        for (const auto& [state, path] : timed) {
            // The rules' own time for the state is compared with the end the machine reports for
            // the stage just entered. Time does not advance between the paths, so each stage
            // starts at the same moment and its length is its end minus that moment.
            const double hold = made.holds[static_cast<size_t>(state)];
            for (tq::Entity* entity : look->entities) {
                tq::AnimationStateMachine* machine = entity->stateMachine();
                ASSERT_NE(machine, nullptr) << key;
                const double at = now();
                ASSERT_TRUE(machine->followPath(tq::hashString(path), static_cast<float>(at))) << key << " " << path;
                EXPECT_NEAR(stageEnd(*machine, at) - at, hold, kFrame) << key << " " << path;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Modifiers

TEST_F(UnitLooksGlTest, GhostsTweenFromWhereTheyStandAndGiantsGrowOnTheGround) {
    auto look = unitLook(figure() + R"(<giant scale="1.25" time="1"/>)");
    look->spawn(unit(101, 1));
    // A full ghost has an alpha of 0.5. Six frames, a tenth of a second, stop the change halfway,
    // so that the way back starts from a value in between.
    look->setGhost(true);
    play(*look, 6);
    const float reached = look->ghostAlpha;
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 0.5f);
    look->setGhost(false);
    // The match's frame alone moves the alpha, without an update of the look. The drop must stay
    // within 0.5 * 2 / 60, about 0.017, which is the pace that covers 0.5 in half a second; a jump
    // to either end before tweening would break one of the bounds.
    harness().frame();
    EXPECT_LT(look->ghostAlpha, reached);
    EXPECT_GT(look->ghostAlpha, reached - 0.5f * 2 * static_cast<float>(kFrame) - 1e-4f);
    play(*look, 40);
    EXPECT_EQ(look->ghostAlpha, 0);

    // Height before the growth. 65 frames run past the giant time of 1 s, and the figure must end
    // 0.125 higher, half of the 0.25 its scale has gained.
    const float y = look->entities[0]->transform().position.y;
    look->setGiant(true);
    play(*look, 65);
    EXPECT_FLOAT_EQ(look->entities[0]->transform().scale.x, 1.25f);
    EXPECT_FLOAT_EQ(look->entities[0]->transform().scale.y, 1.25f);
    EXPECT_NEAR(look->entities[0]->transform().position.y - y, 0.125f, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Attachments

std::string stagedFigure() { return figure({{"enterstage", "", "0"}, {"exitstage", "0.5", "1"}}); }

TEST_F(UnitLooksGlTest, AttachmentsMirrorForTheSideAndTheWayTheUnitFaces) {
    // The side-2 unit flips a different axis in each case. From (0.5, 0.25), a visual on a joint
    // goes to x -0.5 and keeps z, while one on the unit keeps x and goes to z -0.25.
    const struct {
        const char* name;
        std::string attachTo;
        float x, z;
    } cases[] = {
        {"on a joint", R"(<attachTo bone="head"/>)", -0.5f, 0.25f},
        {"on the unit", "", 0.5f, -0.25f},
    };
    Elemental& left = unit(101, 2);
    for (const auto& c : cases) {
        auto fx = attachment(figure() + c.attachTo);
        // Set on the loaded entity before entering, because enter() mirrors the position it finds.
        // The second enter() mirrors that result again, so two flips must give back exactly these
        // numbers.
        fx->entities[0]->transform().position = {0.5f, 0, 0.25f};
        fx->enter(&left, 2, ForceMirror::No);
        EXPECT_EQ(fx->entities[0]->transform().position.x, c.x) << c.name;
        EXPECT_EQ(fx->entities[0]->transform().position.z, c.z) << c.name;
        // Turning round flips it back.
        fx->enter(&left, 0, ForceMirror::Yes);
        EXPECT_EQ(fx->entities[0]->transform().position.x, 0.5f) << c.name;
        EXPECT_EQ(fx->entities[0]->transform().position.z, 0.25f) << c.name;
    }
    // A side-1 unit standing still keeps its particles' direction; a tower of side 2 mirrors.
    auto still = attachment(R"(<particles offset="0.3 0 0" velocity="1 0"/>)");
    still->enter(&left, 2, ForceMirror::No);
    EXPECT_EQ(still->emission.particle.position.x, 0.3f);
    EXPECT_EQ(still->emission.particle.velocity.x, 1.0f);
}

TEST_F(UnitLooksGlTest, AnAttachmentExitsOnceAndFinishesAfterItsStagesAndSound) {
    Elemental& holder = unit(101, 1);
    // The entering stage loops without end and the exit stage lasts 0.5 s, so the visual cannot
    // finish by itself and its end is fixed by the moment of exit().
    auto fx = attachment(stagedFigure() + R"(<particles rate="60" age="5" kaboom="3"/>)");
    fx->enter(&holder, 1, ForceMirror::No);
    uint64_t before = system().liveCount();
    play(*fx, 2);
    EXPECT_GE(system().liveCount(), before + 2);
    // Frozen: no stream; thawed: the stream again.
    fx->setUnitState(static_cast<int32_t>(ElementalState::Frozen), &holder);
    before = system().liveCount();
    play(*fx, 3);
    EXPECT_EQ(system().liveCount(), before);
    fx->setUnitState(static_cast<int32_t>(ElementalState::Moving), &holder);
    play(*fx, 2);
    EXPECT_GT(system().liveCount(), before);

    before = system().liveCount();
    fx->exit();
    // The burst fires inside exit(), with no frame in between, so the count rises by exactly the 3
    // of "kaboom".
    EXPECT_EQ(system().liveCount(), before + 3);
    const double exitTime = fx->exitTime;
    EXPECT_NEAR(exitTime - now(), 0.5, kFrame);
    play(*fx, 5);
    const uint64_t afterFrames = system().liveCount();
    // A second exit must change nothing: the end time stays where it was and no further burst is
    // added, even five frames into the exit.
    fx->exit();
    EXPECT_EQ(fx->exitTime, exitTime);
    EXPECT_EQ(system().liveCount(), afterFrames);
    int frames = 0;
    while (!fx->isFinished() && frames < 600) {
        play(*fx, 1);
        ++frames;
    }
    // The exit time is a moment of the match, not a duration. The loop can notice it up to a frame
    // late, hence the tolerance of one and a half frames.
    EXPECT_NEAR(now(), exitTime, kFrame * 1.5);

    // The unit's death exits its visuals.
    auto dying = attachment(stagedFigure());
    dying->enter(&holder, 1, ForceMirror::No);
    dying->setUnitState(static_cast<int32_t>(ElementalState::Dead), &holder);
    EXPECT_TRUE(dying->exitBegun);
}

TEST_F(UnitLooksGlTest, AttachmentsHangOnAJointOrTheirHolder) {
    Elemental& holder = unit(101, 1);
    tq::EntityInterface* figureEntity = holder.look().mainEntity();
    ASSERT_NE(figureEntity, nullptr);
    auto onHead = attachment(figure() + R"(<attachTo bone="head" offsetid="1"/>)");
    // The result is not a count of attached entities. It is 1 here, with an offsetid of 1, but 0
    // for the visual without an offsetid in the picture test below, which does find its joint. A 0
    // therefore does not show that attaching failed; the entity's parent does.
    EXPECT_EQ(onHead->attach(figureEntity), 1u);
    EXPECT_NE(onHead->entities[0]->parent, nullptr);
    EXPECT_EQ(onHead->entities[0]->parentJoint, tq::hashString("head"));
    // A joint the figure does not have leaves the visual without any parent; it does not fall back
    // to hanging on the unit as one without attachTo does.
    auto missing = attachment(figure() + R"(<attachTo bone="tail"/>)");
    EXPECT_EQ(missing->attach(figureEntity), 0u);
    EXPECT_EQ(missing->entities[0]->parent, nullptr);
    EXPECT_EQ(missing->entities[0]->transform().parent(), nullptr);
    auto onUnit = attachment(figure());
    onUnit->attach(figureEntity);
    EXPECT_EQ(onUnit->entities[0]->transform().parent(), &figureEntity->transform());
}

// ---------------------------------------------------------------------------------------------
// The game's data

// Every look a unit definition names, and every visual an effect hangs on units or towers, reads.
TEST_F(UnitLooksGlTest, EveryLookAndVisualTheDefinitionsNameReads) {
    std::set<std::string> units;
    std::set<std::string> attachments;
    // The first group is the tag, which decides whether the file is read as a unit's look or as a
    // visual, and the second is the path. The paths are opened as they stand, so the test relies
    // on running from the directory that holds "data".
    const std::regex reference(R"re(<(gfx|attachmentFX|attachmentFXPlayer) rid="file://([^"]+)")re");
    for (const char* root : {"data/skills", "data/geffects"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.path().extension() != ".xml")
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it)
                ((*it)[1] == "gfx" ? units : attachments).insert((*it)[2]);
        }
    }
    // The sets drop repeated references, so a visual shared by several effects is read once. The
    // 18 looks match the 18 keys listed in the clip length test, and a new kind of unit changes
    // both.
    EXPECT_EQ(units.size(), 18u);
    EXPECT_GE(attachments.size(), 5u);
    for (const std::string& path : units) {
        // The Tempest's look is of its own class.
        std::unique_ptr<GenericElementalFX> look = path.find("05_01") != std::string::npos
                                                       ? std::make_unique<TempestElementalFX>()
                                                       : std::make_unique<GenericElementalFX>();
        look->bind(looks->presentation, context());
        EXPECT_EQ(look->loadFromFile(path, &harness().resources), tq::ResourceState::Loaded) << path;
        EXPECT_FALSE(look->entities.empty()) << path;
        EXPECT_NE(look->sound.table, nullptr) << path;
    }
    for (const std::string& path : attachments) {
        GenericAttachmentFX fx;
        fx.bind(looks->presentation, context());
        EXPECT_EQ(fx.loadFromFile(path, &harness().resources), tq::ResourceState::Loaded) << path;
    }
}

// The effect a new unit is given shows on it unheard.
TEST_F(UnitLooksGlTest, TheAutoEffectMutesTheVisualOfWhatItGives) {
    Effect* global = match().world().spawnEffect(10012, Variant::Basic);
    ASSERT_NE(dynamic_cast<GEAutoEffect*>(global), nullptr);
    // The effect acts on units created after it, so it has to be cast before the unit is made.
    global->cast(nullptr, nullptr, nullptr, nullptr);
    Elemental* made = match().world().createElemental(1, 1, false, 0, match().player(1), false);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->attachedFX.size(), 1u);
    auto* shown = dynamic_cast<GenericAttachmentFX*>(made->attachedFX[0].second.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->sound.muted);
}

// Once the particle pool holds what a steady stream needs, a unit's look and a visual on it stream
// for 600 frames without allocating.
TEST_F(UnitLooksGlTest, SteadyStreamsAllocateNothing) {
    Elemental& holder = unit(101, 1);
    auto look = unitLook(R"(<particles rate="30" age="0.5" size="0.2" velocity="0.5 1" id="24 25 26"/>)");
    look->spawn(holder);
    look->setState(ElementalState::Moving, now());
    auto visual = attachment(R"(<particles rate="15" age="0.5" size="0.2" velocity="0.2 1" id="4"/>)");
    visual->enter(&holder, 1, ForceMirror::No);
    // The first 60 frames are not counted. With an age of 0.5 s the streams level off at about 30
    // * 0.5 = 15 and 15 * 0.5 = 7.5 live particles, so after one second the pool has reached its
    // steady size.
    long allocated = 0;
    for (int frame = 0; frame < 660; ++frame) {
        harness().frame();
        // Taken after the match's frame, so the count covers the two updates alone and not what
        // the rest of the match allocates.
        const long before = tq::test::allocations();
        look->update();
        visual->update();
        if (frame >= 60)
            allocated += tq::test::allocations() - before;
    }
    EXPECT_GT(system().liveCount(), 0u);
    EXPECT_EQ(allocated, 0);
}

// A unit the graveyard collects bursts motes of its element: pictures 24 (air) to 27 (earth).
TEST_F(UnitLooksGlTest, ACollectedUnitBurstsMotesOfItsElement) {
    for (const auto& [key, picture] : {std::pair{101, 24.0f}, {102, 25.0f}, {103, 26.0f}, {104, 27.0f}}) {
        auto* graveyard = dynamic_cast<EffectGraveyard*>(match().world().spawnEffect(1108, Variant::Basic));
        ASSERT_NE(graveyard, nullptr);
        // The graveyard belongs to player 1 on the first lane, while the collected unit is player
        // 2's and has no hit points left when its removal is reported.
        graveyard->cast(match().player(1), nullptr, &match().board.lanes[0], nullptr);
        Elemental* collected = match().world().createElemental(key / 100, key % 100, false, 0, match().player(2), false);
        ASSERT_NE(collected, nullptr);
        collected->hitPoints = 0;
        const uint64_t before = system().liveCount();
        graveyard->onUnitRemovedFromLane(collected);
        // Has to hold before the next line looks at the last live particle, which is one of the
        // motes only if the burst of 12 was added.
        ASSERT_EQ(system().liveCount(), before + 12) << key;
        EXPECT_EQ(system().particles()[system().endLive() - 1].id, picture) << key;
        // Ends this round's graveyard before the next one is cast on the same lane.
        graveyard->expire();
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// What is drawn

class UnitPicturesGlTest : public tq::test::LooksFixture {
protected:
    // The units drawn over a cleared picture, the visuals over them.
    void draw() {
        target.clear();
        looks->lookAt(kCentreX, kCentreY, kHigh, kWidth, kHeight);
        looks->drawUnits();
        looks->drawVisuals();
    }
    Elemental* unitAt(int key, int side, float x) {
        Elemental* made = match().world().createElemental(key / 100, key % 100, false, 0, match().player(side), true);
        EXPECT_NE(made, nullptr);
        // The unit needs its x before it is placed. The second move sets x again but keeps the z
        // it has after placing.
        made->transform.moveTo({x, 0, 0});
        match().world().placeElemental(*made, nullptr);
        made->transform.moveTo({x, 0, made->transform.position.z});
        return made;
    }
    // The mean colour of the opaque pixels of the figure standing at x, and how many there are.
    struct Seen {
        // Sums while the pixels are visited, then divided into means on the 0 to 255 scale. If no
        // pixel passes they stay 0 and the count tells the caller so.
        double r = 0, g = 0, b = 0;
        int count = 0;
    };
    Seen seenAt(float x) {
        Seen seen;
        countAround(x, 0.6f, 0.6f, [&](tq::test::Rgba pixel) {
            // Leaves out the ground and the half-covered pixels at the figure's edge, whose
            // blended colour would pull the mean away from the figure's own.
            if (pixel.a < 200)
                return false;
            seen.r += pixel.r;
            seen.g += pixel.g;
            seen.b += pixel.b;
            ++seen.count;
            return true;
        });
        if (seen.count > 0) {
            seen.r /= seen.count;
            seen.g /= seen.count;
            seen.b /= seen.count;
        }
        return seen;
    }
};

TEST_F(UnitPicturesGlTest, TheFourFirstKindsShowTheirElementsColours) {
    const float xs[] = {-7.5f, -4.5f, 1.5f, 4.5f};
    Elemental* units[4];
    for (int i = 0; i < 4; ++i) {
        units[i] = unitAt(101 + i, 1, xs[i]);
        units[i]->hold(true);
    }
    frames(75);
    draw();
    Seen seen[4];
    for (int i = 0; i < 4; ++i) {
        // The place is read back from the unit instead of the table, so the window is centred
        // where the unit stands after the frames.
        seen[i] = seenAt(units[i]->transform.position.x);
        ASSERT_GT(seen[i].count, 20) << 101 + i;
    }
    // Air pale, water blue, fire orange, earth brown.
    EXPECT_GT(std::min({seen[0].r, seen[0].g, seen[0].b}), 150);
    // Kinds are told apart by the gap between channels, not by exact colours, so moderate changes
    // in shading still pass.
    EXPECT_GT(seen[1].b, seen[1].r + 40);
    EXPECT_GT(seen[2].r, seen[2].b + 80);
    EXPECT_GT(seen[2].r, seen[3].r + 30);
    EXPECT_GT(seen[3].r, seen[3].b + 20);
    EXPECT_LT(std::max({seen[3].r, seen[3].g, seen[3].b}), 200);
}

// A figure is drawn at the last frame of its spawn (its clip held there, not wrapped round to the
// first frame's nothing), and a visual hung on one of its joints leaves it drawn.
TEST_F(UnitPicturesGlTest, AFigureEndsItsSpawnDrawnAndAVisualOnAJointLeavesItDrawn) {
    Elemental* holder = unitAt(104, 1, -3);
    holder->hold(true);
    frames(60);
    draw();
    // The figure's own pixel count is the measure for the check after the visual is attached, so
    // the test needs no fixed size for it.
    const int alone = seenAt(-3).count;
    ASSERT_GT(alone, 20);
    GenericAttachmentFX onHead;
    onHead.bind(looks->presentation, context());
    std::ifstream in("data/gfx/attach/bane.xml");
    std::string bane((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"file://../../", "file://data/"}, {"file://../", "file://data/gfx/"}, {"file://stages", "file://data/gfx/attach/stages"}})
        for (size_t at = bane.find(from); at != std::string::npos; at = bane.find(from, at))
            bane.replace(at, from.size(), to);
    // Replacing zero characters inserts the joint just before the closing tag, so the visual hangs
    // on the head without a change to the game's own file.
    bane.replace(bane.find("</attachment>"), 0, R"(<attachTo bone="head"/>)");
    tq::test::TempDir files;
    ASSERT_EQ(onHead.loadFromFile(files.write("bane.xml", bane), &harness().resources), tq::ResourceState::Loaded);
    ASSERT_EQ(onHead.attach(holder->look().mainEntity()), 0u);
    ASSERT_NE(onHead.entities[0]->parent, nullptr);
    onHead.enter(holder, 1, ForceMirror::No);
    frames(10);
    draw();
    EXPECT_GT(seenAt(-3).count, alone / 2);
}

// Pixel rows and columns, from the picture's bottom left, of the opaque pixels round a unit.
struct Silhouette {
    // Columns are counted from the unit's centre and rows from the picture's bottom, so figures
    // standing at different places can be compared directly.
    std::set<std::pair<int, int>> pixels;
    // Both limits start outside the picture, so the first pixel found replaces them.
    int top = -1;
    int bottom = 1 << 20;
};

TEST_F(UnitPicturesGlTest, SidesMirrorAndTrimGiantsStandTallerAndGhostsLetTheGroundThrough) {
    // Earth units, all held: one of each side, one of side 1 that grows, one that turns to a ghost
    // and one that stays as it was.
    Elemental* left = unitAt(104, 1, -6);
    Elemental* right = unitAt(104, 2, 6);
    Elemental* giant = unitAt(104, 1, -1.5f);
    Elemental* ghost = unitAt(104, 1, 2.5f);
    Elemental* solid = unitAt(104, 1, -3.5f);
    for (Elemental* unit : {left, right, giant, ghost, solid})
        unit->hold(true);
    frames(60);
    giant->look().setGiant(true);
    ghost->look().setGhost(true);
    // 75 frames, 1.25 s, are more than the half second a ghost takes and the default giant time of
    // 1 s, so both changes are over when the picture is drawn.
    frames(75);
    draw();
    const auto silhouette = [&](Elemental& unit) {
        Silhouette seen;
        const int centre = pixelX(unit.transform.position.x);
        for (int y = 0; y < static_cast<int>(kHeight); ++y)
            for (int x = centre - 16; x <= centre + 16; ++x) {
                // The window of 16 columns to either side can reach past the picture, so the
                // bounds are tested before the pixel is read. Alpha is the top byte, and half or
                // more counts as opaque.
                if (x < 0 || x >= static_cast<int>(kWidth) || (target.pixel(x, y) >> 24) < 128)
                    continue;
                seen.pixels.insert({x - centre, y});
                seen.top = std::max(seen.top, y);
                seen.bottom = std::min(seen.bottom, y);
            }
        return seen;
    };
    const Silhouette ones = silhouette(*left);
    const Silhouette twos = silhouette(*right);
    ASSERT_GT(ones.pixels.size(), 30u);
    // Side 2's figure is side 1's turned round (within a pixel's rounding).
    size_t mirrored = 0;
    // The sum is taken before the comparison, so a pixel adds at most 1 however many of the three
    // neighbouring columns match. The columns beside -x allow for the rounding of each unit's
    // centre; of 200 pixels more than 180 must find a partner.
    for (const auto& [x, y] : ones.pixels)
        mirrored += twos.pixels.count({-x, y}) + twos.pixels.count({-x - 1, y}) + twos.pixels.count({-x + 1, y}) > 0;
    EXPECT_GT(mirrored, ones.pixels.size() * 9 / 10);
    // Trims: green for side 1, magenta for side 2.
    const auto green = [](tq::test::Rgba p) { return p.a > 200 && p.g > p.r + 80 && p.g > p.b + 80; };
    const auto magenta = [](tq::test::Rgba p) { return p.a > 200 && p.r > p.g + 80 && p.b > p.g + 80; };
    const float x1 = left->transform.position.x;
    const float x2 = right->transform.position.x;
    // Each side must show its own trim and none of the other's. The margin of 80 between channels
    // keeps the brown of the figure itself from counting as either colour.
    EXPECT_GT(countAround(x1, 0.5f, 0.7f, green), 0);
    EXPECT_EQ(countAround(x1, 0.5f, 0.7f, magenta), 0);
    EXPECT_GT(countAround(x2, 0.5f, 0.7f, magenta), 0);
    EXPECT_EQ(countAround(x2, 0.5f, 0.7f, green), 0);

    // A giant stands a quarter taller.
    const Silhouette grown = silhouette(*giant);
    // Both end rows belong to the figure, hence the 1. The tolerance is two and a half pixels in
    // proportion to the height: for a figure of 20 rows the ratio may be off by 0.125.
    const float height = static_cast<float>(ones.top - ones.bottom + 1);
    EXPECT_NEAR(static_cast<float>(grown.top - grown.bottom + 1) / height, 1.25f, 2.5f / height);

    // A ghost's colours are half the ground's (here the clear black) and half its own.
    const auto brightness = [&](float x) {
        double sum = 0;
        int count = 0;
        countAround(x, 0.5f, 0.6f, [&](tq::test::Rgba p) {
            // Skips the black background, which would pull the mean down by an amount that depends
            // on how much of the window the figure fills.
            if (p.r + p.g + p.b > 30) {
                sum += p.r + p.g + p.b;
                ++count;
            }
            return true;
        });
        return count > 0 ? sum / count : 0.0;
    };
    // Both are units of the same kind and side, so their ratio cancels the figure's own colours
    // and leaves the ghost's share.
    EXPECT_NEAR(brightness(ghost->transform.position.x) / brightness(solid->transform.position.x), 0.5, 0.12);
}

} // namespace
