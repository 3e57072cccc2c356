/*
 * Checks how skills are cast, from the readiness tests through target selection to the effect or
 * unit made, with charge and cooldowns spent on the way. castNow is a press: it casts directly or
 * starts a selection, which actions then steer until applyTarget casts or a cancel ends it. castOn
 * takes a target already chosen, as when a guest replays its host. The tests watch this through a
 * log kept by a recording effect, through messages on the bus and through the targets remembered
 * on the player. At the end whole scripted matches are played and compared frame by frame.
 */
#include "game/rules/skill_kinds.h"

#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/physics/aligned_box.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_pointer.h"
#include "game/match/game_module.h"
#include "game/rules/cooldown.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using tq::test::HookLog;
using tq::test::RecordingEffect;
using tq::test::sideName;
using tq::test::unitName;

// Marks a field of an announcement as a unit's net id. A lane's index travels without it, so a
// receiver can tell unit 2 from lane 2.
constexpr uint32_t kBit31 = 1u << 31;
// The three fields of each "ClientSkillUsed" sent.
using Announced = std::vector<std::array<uint32_t, 3>>;
// A key no game data uses: its effect is the recording one while a test runs.
constexpr SkillKey kTestKey = 9980;

// The effect factory is a plain function and can carry no log of its own, so it reaches the
// current one through this pointer. It is set only while a ScopedRecordingKey lives.
HookLog* recordingLog = nullptr;

std::string laneName(const BoardLane* lane) { return lane ? "lane" + std::to_string(lane->index) : "none"; }

// The recording effect, which also writes down each set-up ("rec setUp SIDE LANE UNIT"): the cast's
// own set-up comes last, before "rec start".
class SetUpRecordingEffect : public RecordingEffect {
public:
    using RecordingEffect::RecordingEffect;

    void setUp(GamePlayer* player, BoardLane* targetLane, Elemental* unit) override {
        // Written before the base call, so the set-up stands in the log ahead of whatever that
        // call writes.
        note("setUp " + sideName(player) + " " + laneName(targetLane) + " " + unitName(unit));
        // Still needed: the base gathers the targets that the tests read back with players() and
        // units().
        RecordingEffect::setUp(player, targetLane, unit);
    }
};

std::unique_ptr<Effect> makeRecording(MatchContext& context, int32_t category, int32_t index, Variant) {
    // The key is put together again from its two halves, 99 * 100 + 80 = 9980. The log is
    // dereferenced unchecked, so the factory may run only while a ScopedRecordingKey is alive.
    return std::make_unique<SetUpRecordingEffect>(context, category * 100 + index, "rec", *recordingLog);
}

// The test key makes the recording effect for the object's life, writing into the log.
class ScopedRecordingKey {
public:
    explicit ScopedRecordingKey(HookLog& log) {
        // Set before the factory is registered, so there is no moment at which the key can make an
        // effect without a log.
        recordingLog = &log;
        registerEffectFactory(kTestKey / 100, kTestKey % 100, &makeRecording);
    }
    ~ScopedRecordingKey() {
        // The reverse of the constructor's order: the factory goes first, then the log it would
        // have used.
        registerEffectFactory(kTestKey / 100, kTestKey % 100, nullptr);
        recordingLog = nullptr;
    }
    // A copy would unregister the key when it died, while the first object still relies on it.
    ScopedRecordingKey(const ScopedRecordingKey&) = delete;
    ScopedRecordingKey& operator=(const ScopedRecordingKey&) = delete;
};

// Players whose income is nothing, so that charges stay as the tests set them, each with the basic
// air unit skill (101) in slot 0.
constexpr const char* kNoIncome =
    R"(<player id="1" towerhp="5"><resources air="0" water="0" fire="0" earth="0"/><skill tier="1" number="1" enhanced="false"/></player>
       <player id="2" towerhp="5"><resources air="0" water="0" fire="0" earth="0"/><skill tier="1" number="1" enhanced="false"/></player>)";

// A begun combat match on board b5 (lanes [-9, -5.4], [-5.4, -1.8], [-1.8, 1.8], [1.8, 5.4], [5.4, 9];
// side 1 holds lane 0, side 2 lane 4) without income, a pointer for each side, and the
// "SkillInteractionEnd" payloads and "ClientSkillUsed" fields sent.
class SkillKindsTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.load(profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b5.xml</board>",
                                                       "<map>data/maps/combat.xml</map>", kNoIncome)),
                                 11));
        ASSERT_TRUE(harness.begin());
        // The sides' bar controls listen to the same selection actions: these tests hear the
        // skills' own listeners alone.
        for (int number = 1; number <= 2; ++number) {
            // The skill reads the cursor from the player's pointer, so giving each side its own
            // lets a test aim for one side without moving the other.
            side(number).pointer = &pointers[number - 1];
            side(number).actionListeners.clear();
        }
        endSubscription = harness.bus.subscribe("SkillInteractionEnd", tq::kAnySender, [this](const tq::Message& message) {
            int32_t outcome = 0;
            EXPECT_EQ(message.size, sizeof outcome);
            std::memcpy(&outcome, message.payload, sizeof outcome);
            ends.push_back(outcome);
            return true;
        });
        announceSubscription = harness.bus.subscribe("ClientSkillUsed", tq::kAnySender, [this](const tq::Message& message) {
            std::array<uint32_t, 3> fields{};
            // The payload is raw bytes; copying the three words out avoids any question of
            // alignment. The fields are the skill's key and two words for the target.
            std::memcpy(fields.data(), message.payload, sizeof fields);
            announced.push_back(fields);
            return true;
        });
    }
    // The match must go while the log and the pointers still exist. They are members of this class
    // and are destroyed before the harness in the base, whose effects and players refer to them.
    void TearDown() override { harness.unload(); }

    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }
    Board& board() { return match().board; }

    // A charged effect skill of the test key in the side's bar slot, ready (its own cooldown
    // "Test<side>_<slot>" of 5 s idle, the side's global one idle), costing air that no income
    // brings, taking both sides' units and every lane but for a middle-only rule, its prototype
    // the side's recording effect.
    EffectSkill& effectSkill(int number, size_t slot, EffectTargetKind kind) {
        GamePlayer& owner = side(number);
        auto made = std::make_unique<EffectSkill>(match().context, kTestKey / 100, kTestKey % 100, Variant::Basic);
        made->side = number;
        made->targetKind = kind;
        made->unitsFriendly = made->unitsEnemy = true;
        made->lanesFriendly = made->lanesNeutral = made->lanesEnemy = true;
        made->costElement = 1;
        made->cost = 20;
        made->charge = 1;
        // Shared cooldowns are looked up by name, so remaking a skill in the same slot gets the
        // same object back, perhaps still running. That is why it is reset next.
        made->cooldown = match().sharedCooldown("Test" + std::to_string(number) + "_" + std::to_string(slot));
        made->cooldown->reset();
        made->cooldownTime = 5;
        made->globalCooldownTime = 1;
        // Goes through the registered factory, so the prototype is a recording effect too; a test
        // can clear it to act out a key that makes nothing.
        made->prototype = createEffect(match().context, kTestKey, Variant::Basic);
        made->prototype->owner = &owner;
        // Growing the list leaves empty slots between, which hold null until a skill is put there.
        if (owner.skills.size() <= slot)
            owner.skills.resize(slot + 1);
        // Destroys the skill that was in the slot, so references from an earlier call for the same
        // side and slot must not be used afterwards.
        owner.skills[slot] = std::move(made);
        owner.globalCooldown->reset();
        return static_cast<EffectSkill&>(*owner.skills[slot]);
    }

    // A unit of the key on the side at x (ground units stand at y 0), in the lane holding x, with a
    // culling box of 1 x 1 x 1 around it, in the state given.
    Elemental& unitAt(int key, int number, float x, ElementalState state = ElementalState::Moving) {
        // Deferred placement keeps the unit off the board until its position is set, because
        // placeElemental chooses the lane from where the unit stands.
        Elemental* made = match().world().createElemental(
            {.category = key / 100, .index = key % 100, .player = &side(number), .placement = UnitPlacement::Deferred});
        EXPECT_NE(made, nullptr);
        made->transform.moveTo({x, 0, 0});
        auto box = std::make_unique<tq::AlignedBox>();
        box->setHalfLengths({0.5f, 0.5f, 0.5f});
        box->attachTo(&made->transform);
        made->cullingCollider = std::move(box);
        match().world().placeElemental(*made, nullptr);
        // Set after the placing, so the state asked for is the one the test sees.
        made->state = state;
        return *made;
    }

    // Puts the side's cursor over the board point (x, y) through the match camera.
    void pointAt(int number, float x, float y = 0) {
        const tq::OrthoCamera& camera = match().context.camera;
        const float zoom = camera.zoom();
        // Undoes the camera's mapping: a board point becomes a fraction of the view from its left
        // and bottom edges. With the camera at 0, zoom 1 and a view from -10 to 10, x 5 gives (5 +
        // 10) / 20 = 0.75.
        pointers[number - 1].normalizedPosition = {
            ((x - camera.position.x) / zoom - camera.left()) / (camera.right() - camera.left()),
            ((y - camera.position.y) / zoom - camera.bottom()) / (camera.top() - camera.bottom())};
    }

    // The action fired and delivered, as the frame's dispatch does.
    void fire(const std::string& action, std::vector<float> values = {}) {
        harness.actions.post(tq::hashString(action), values);
        // Posting only queues the action; without the dispatch the listeners would hear nothing
        // until a frame ran.
        harness.actions.dispatch();
    }

    void kill(Elemental& unit) {
        match().world().kill(unit, {});
    }

    void frames(int count) {
        for (int f = 0; f < count; ++f)
            harness.frame();
    }

    // The newest effect is the last in the world's list. The list must not be empty, so a cast has
    // to come first.
    Effect& lastEffect() { return *match().world().effects().back(); }
    // Empties the log as it returns it, so each check sees only what was written since the one
    // before.
    HookLog take() { return std::exchange(log, {}); }

    HookLog log;
    // Declared after the log so that it is built later and destroyed earlier; the pointer it
    // publishes is then valid for its whole life.
    ScopedRecordingKey recordingKey{log};
    tq::UIPointer pointers[2];
    std::vector<int32_t> ends;
    Announced announced;
    tq::Subscription endSubscription;
    tq::Subscription announceSubscription;
};

TEST_F(SkillKindsTest, ReadinessIsTestedGlobalCooldownFirstThenChargeAndOwnCooldown) {
    // Each row sets the charge and both cooldowns. Two rows break the charge and the global
    // cooldown together or singly, so the result shows which is tested first: with charge 0.5 and
    // the global one running the answer is GlobalCooldown, not NotReady.
    const struct {
        const char* name;
        float charge;
        bool globalRuns;
        bool ownRuns;
        CastForce force;
        CastResult result;
    } cases[] = {
        {"charge 0.99", 0.99f, false, false, CastForce::Normal, CastResult::NotReady},
        {"global cooldown only", 1, true, false, CastForce::Normal, CastResult::GlobalCooldown},
        {"global cooldown before charge", 0.5f, true, false, CastForce::Normal, CastResult::GlobalCooldown},
        {"own cooldown", 1, false, true, CastForce::Normal, CastResult::NotReady},
        {"ready", 1, false, false, CastForce::Normal, CastResult::Cast},
        {"forced, not ready", 0, true, true, CastForce::Forced, CastResult::Cast},
    };
    Skill& unitSkill = *side(1).skills[0];
    Skill& effect = effectSkill(1, 1, EffectTargetKind::None);
    enum class Entry { Now, On };
    for (Skill* skill : {&unitSkill, &effect}) {
        for (const Entry entry : {Entry::Now, Entry::On}) {
            for (const auto& c : cases) {
                // castNow takes no force, so the forced row has a meaning for castOn alone.
                if (entry == Entry::Now && c.force == CastForce::Forced)
                    continue;
                const std::string name = skill->keyText() + (entry == Entry::Now ? " now, " : " on, ") + c.name;
                // Earlier rows leave cooldowns running, so both are cleared before the row's own
                // state is set up.
                skill->cooldown->reset();
                side(1).globalCooldown->reset();
                if (c.ownRuns)
                    skill->cooldown->start(5);
                if (c.globalRuns)
                    side(1).globalCooldown->start(5);
                skill->charge = c.charge;
                const size_t units = side(1).units().size();
                const size_t effects = match().world().effects().size();
                const CastResult result = entry == Entry::Now
                                              ? skill->castNow(side(1))
                                              : skill->castOn(side(1), nullptr, nullptr, nullptr, c.force);
                EXPECT_EQ(result, c.result) << name;
                const bool cast = result == CastResult::Cast;
                // A refusal must leave the charge exactly as it was, 0.99 included; a cast takes
                // it to 0, even a forced one that had none.
                EXPECT_EQ(skill->charge, cast ? 0 : c.charge) << name;
                // Running after a cast, or still running because the row started it. A refused
                // cast must start neither cooldown.
                EXPECT_EQ(skill->cooldown->active, cast || c.ownRuns) << name;
                EXPECT_EQ(side(1).globalCooldown->active, cast || c.globalRuns) << name;
                const bool unit = skill == &unitSkill;
                // Each kind of skill adds one thing to its own list and leaves the other list
                // alone: a unit for the unit skill, an effect for the effect skill.
                EXPECT_EQ(side(1).units().size(), units + (cast && unit ? 1 : 0)) << name;
                EXPECT_EQ(match().world().effects().size(), effects + (cast && !unit ? 1 : 0)) << name;
            }
        }
    }
    // Side 1 is not online in this test, so none of the casts above may have been announced.
    EXPECT_TRUE(announced.empty());
}

TEST_F(SkillKindsTest, AUnitSkillMakesItsUnitWhereTheMatchIsDecidedAndAnnouncesItOnline) {
    const struct {
        const char* name;
        bool online;
        bool authoritative;
        bool made;
    } cases[] = {{"offline", false, true, true}, {"online host", true, true, true}, {"guest", true, false, false}};
    Skill& skill = *side(1).skills[0];
    for (const auto& c : cases) {
        side(1).online = c.online;
        match().context.role.authoritative = c.authoritative;
        skill.cooldown->reset();
        side(1).globalCooldown->reset();
        skill.charge = 1;
        const size_t units = side(1).units().size();
        announced.clear();
        // The guest gets the same result and spends the same charge and cooldowns as the others.
        // Only the making of the unit is left to the host.
        EXPECT_EQ(skill.castNow(side(1)), CastResult::Cast) << c.name;
        EXPECT_EQ(skill.charge, 0) << c.name;
        EXPECT_TRUE(skill.cooldown->active && side(1).globalCooldown->active) << c.name;
        ASSERT_EQ(side(1).units().size(), units + (c.made ? 1 : 0)) << c.name;
        if (c.made)
            EXPECT_TRUE(board().lanes[0].holds(side(1).units().back().get())) << c.name;
        // The first field is the key; the two that would name a target hold all ones, since a unit
        // skill has none.
        EXPECT_EQ(announced, (c.online ? Announced{{101, ~0u, ~0u}} : Announced{})) << c.name;
    }
    // A guest replays the host's decision: castOn makes the unit, and announces nothing.
    announced.clear();
    const size_t units = side(1).units().size();
    // The loop's last row leaves the side online and the match not authoritative, so this call
    // runs as a guest's. The unit is made here although castNow made none.
    EXPECT_EQ(skill.castOn(side(1), nullptr, nullptr, nullptr, CastForce::Forced), CastResult::Cast);
    EXPECT_EQ(side(1).units().size(), units + 1);
    EXPECT_TRUE(announced.empty());
}

TEST_F(SkillKindsTest, APlayerSkillSetsUpTheCasterThenTheOpponentAndCastsOnce) {
    EffectSkill& players = effectSkill(1, 1, EffectTargetKind::Player);
    players.playersFriendly = players.playersEnemy = true;
    // One set-up for each player the flags allow, the caster first, then the cast's own with no
    // target, then a single start. Two starts would mean two casts.
    const HookLog both = {"rec setUp 1 none none", "rec setUp 2 none none", "rec setUp 0 none none", "rec start"};
    EXPECT_EQ(players.castNow(side(1)), CastResult::Cast);
    EXPECT_EQ(take(), both);
    EXPECT_EQ(lastEffect().owner, &side(1));
    EXPECT_EQ(lastEffect().players(), (std::vector<GamePlayer*>{&side(1), &side(2)}));
    players.charge = 1;
    players.cooldown->reset();
    side(1).globalCooldown->reset();
    // castOn sets up by the flags alike, whatever player it is handed.
    EXPECT_EQ(players.castOn(side(1), &side(1), nullptr, nullptr, CastForce::Forced), CastResult::Cast);
    EXPECT_EQ(take(), both);
    // A skill without a target casts from castOn as from castNow: on nobody.
    EffectSkill& plain = effectSkill(1, 2, EffectTargetKind::None);
    // The player and the lane handed over are ignored: the log below names neither, and the effect
    // ends up with no players.
    EXPECT_EQ(plain.castOn(side(1), &side(2), &board().lanes[2], nullptr, CastForce::Normal), CastResult::Cast);
    EXPECT_EQ(take(), (HookLog{"rec setUp 0 none none", "rec start"}));
    EXPECT_TRUE(lastEffect().players().empty());
}

TEST_F(SkillKindsTest, PressesStartASelectionThatAnApplyOrACancelEnds) {
    EffectSkill& skill = effectSkill(1, 1, EffectTargetKind::Elemental);
    // An empty board: the selection starts with no target; an apply casts nothing and goes on.
    EXPECT_EQ(skill.castNow(side(1)), CastResult::SelectionStarted);
    // Counted again after the second press: a selection that starts anew must reuse these
    // listeners, or each action would be handled twice.
    EXPECT_EQ(skill.listeners.size(), 10u);
    EXPECT_TRUE(skill.isSelecting());
    fire("SkillApply_Player1");
    // True means the action was used up, even though there was no target to cast on; the selection
    // stays open and nothing is spent.
    EXPECT_TRUE(skill.applyTarget(side(1), ApplySource::Key));
    EXPECT_TRUE(skill.isSelecting());
    EXPECT_EQ(skill.charge, 1);
    EXPECT_TRUE(ends.empty());
    // The skill is fully charged, so it is the open selection that makes a second press fail.
    EXPECT_EQ(skill.castNow(side(1)), CastResult::NotReady);
    // Cancelled: -1, and the listeners hear nothing more.
    fire("SkillCancel_Player1");
    EXPECT_EQ(ends, std::vector<int32_t>{-1});
    EXPECT_FALSE(skill.isSelecting());
    fire("NextSelection_Player1");
    // The listeners outlive the selection but are deaf between selections; had the step been
    // heard, keySelection would have turned true.
    EXPECT_FALSE(side(1).keySelection);
    // Pressed again: the same listeners resume; a click on a unit casts on it and ends with 0.
    EXPECT_EQ(skill.castNow(side(1)), CastResult::SelectionStarted);
    EXPECT_EQ(skill.listeners.size(), 10u);
    Elemental& enemy = unitAt(102, 2, 0);
    pointAt(1, 0);
    fire("Click_Player1");
    // The end message carries -1 for a cancel and 0 for an apply; the first value is left from the
    // cancel above.
    EXPECT_EQ(ends, (std::vector<int32_t>{-1, 0}));
    EXPECT_FALSE(skill.isSelecting());
    EXPECT_EQ(take(), (HookLog{"rec setUp 0 none u" + std::to_string(enemy.runningId), "rec start"}));
    EXPECT_EQ(lastEffect().units(), std::vector<Elemental*>{&enemy});
    EXPECT_EQ(skill.charge, 0);
    EXPECT_TRUE(skill.cooldown->active && side(1).globalCooldown->active);
    // An apply while the skill is not ready, over the interface or while the match is paused
    // does nothing and lets the action pass on.
    EXPECT_EQ(skill.castNow(side(1)), CastResult::SelectionStarted);
    // A selection may start on an empty charge with cooldowns running, as the press just did after
    // the cast. Readiness is tested when the target is applied.
    EXPECT_FALSE(skill.applyTarget(side(1), ApplySource::Key));
    // Makes the skill ready again, so that the two refusals that follow can come only from the
    // button under the cursor and from the pause.
    skill.charge = 1;
    skill.cooldown->reset();
    side(1).globalCooldown->reset();
    tq::UIComponent button;
    pointers[0].hoverTarget = &button;
    EXPECT_FALSE(skill.applyTarget(side(1), ApplySource::Pointer));
    pointers[0].hoverTarget = nullptr;
    match().setPaused(true);
    EXPECT_FALSE(skill.applyTarget(side(1), ApplySource::Pointer));
    match().setPaused(false);
    EXPECT_TRUE(skill.isSelecting());
    EXPECT_EQ(skill.charge, 1);
    EXPECT_TRUE(take().empty());
}

TEST_F(SkillKindsTest, EachSideSelectsWithItsOwnActions) {
    EffectSkill& second = effectSkill(2, 1, EffectTargetKind::Elemental);
    unitAt(102, 1, 0);
    ASSERT_EQ(second.castNow(side(2)), CastResult::SelectionStarted);
    fire("NextSelection_Player1");
    // A step with the wrong side's action must change nothing; keySelection serves as the sign
    // that a step was heard.
    EXPECT_FALSE(side(2).keySelection);
    fire("NextSelection_Player2");
    EXPECT_TRUE(side(2).keySelection);
    // One human against the computer or online plays with the first player's actions.
    EffectSkill& lone = effectSkill(2, 2, EffectTargetKind::Elemental);
    // Set before the press, because the press is what ties the new skill's listeners to one set of
    // action names.
    side(2).opponentNotLocal = true;
    side(2).keySelection = false;
    ASSERT_EQ(lone.castNow(side(2)), CastResult::SelectionStarted);
    // Both skills belong to side 2. Ending the older selection makes sure that only the lone one
    // can answer the action.
    second.endInteraction(side(2));
    fire("NextSelection_Player1");
    EXPECT_TRUE(side(2).keySelection);
}

TEST_F(SkillKindsTest, ARefusedTargetSpendsAndMakesNothing) {
    Elemental& enemy = unitAt(102, 2, 0);
    Elemental& laneless = unitAt(102, 2, 4);
    // The unit stays alive in the match but stands in no lane, which a skill on units refuses, as
    // its lane rules then have nothing to test.
    board().removeElemental(laneless);
    Elemental& immune = unitAt(102, 2, -3);
    immune.skillinmune = true;
    const struct {
        const char* name;
        EffectTargetKind kind;
        bool friendlyLanesOnly;
        bool middleOnly;
        BoardLane* lane;
        Elemental* unit;
    } cases[] = {
        {"no unit", EffectTargetKind::Elemental, false, false, nullptr, nullptr},
        {"unit in no lane", EffectTargetKind::Elemental, false, false, nullptr, &laneless},
        {"immune enemy", EffectTargetKind::Elemental, false, false, nullptr, &immune},
        {"unit in a lane refused", EffectTargetKind::Elemental, true, false, nullptr, &enemy},
        {"no lane", EffectTargetKind::Tile, false, false, nullptr, nullptr},
        {"lane of the other side", EffectTargetKind::Tile, true, false, &board().lanes[4], nullptr},
        {"neutral lane for own lanes", EffectTargetKind::Tile, true, false, &board().lanes[2], nullptr},
        {"middle only, lane 0 of 5", EffectTargetKind::Tile, false, true, &board().lanes[0], nullptr},
    };
    for (const auto& c : cases) {
        EffectSkill& skill = effectSkill(1, 1, c.kind);
        // lanesFriendly stays on throughout, so a row for own lanes refuses both the neutral and
        // the enemy lanes. The enemy unit at x 0 stands in neutral lane 2 and is refused for its
        // lane alone.
        skill.lanesNeutral = skill.lanesEnemy = !c.friendlyLanesOnly;
        skill.lanesMiddle = c.middleOnly;
        const size_t effects = match().world().effects().size();
        EXPECT_EQ(skill.castOn(side(1), nullptr, c.lane, c.unit, CastForce::Normal), CastResult::TargetRefused)
            << c.name;
        EXPECT_EQ(skill.charge, 1) << c.name;
        EXPECT_FALSE(skill.cooldown->active || side(1).globalCooldown->active) << c.name;
        EXPECT_EQ(match().world().effects().size(), effects) << c.name;
        // Gives an effect made by mistake time to start or end, so that it would show in the log.
        frames(2);
        EXPECT_EQ(take(), HookLog{}) << c.name;
    }
    // The same targets taken: the middle lane for a middle-only skill, the enemy for a unit skill.
    EffectSkill& middle = effectSkill(1, 1, EffectTargetKind::Tile);
    // The neutral and enemy lanes are allowed again on this new skill, so the middle of the five
    // lanes, index 2, passes every rule.
    middle.lanesMiddle = true;
    EXPECT_EQ(middle.castOn(side(1), nullptr, &board().lanes[2], nullptr, CastForce::Normal), CastResult::Cast);
    EXPECT_EQ(take(), (HookLog{"rec setUp 0 lane2 none", "rec start"}));
    EffectSkill& unit = effectSkill(1, 2, EffectTargetKind::Elemental);
    EXPECT_EQ(unit.castOn(side(1), nullptr, nullptr, &enemy, CastForce::Normal), CastResult::Cast);
    EXPECT_EQ(take(), (HookLog{"rec setUp 0 none u" + std::to_string(enemy.runningId), "rec start"}));
    // Once cast, each ends (after its start) at the next frame.
    frames(1);
    // The two effects cast above end together; each end comes only after its own start, which was
    // already taken from the log.
    EXPECT_EQ(take(), (HookLog{"rec end", "rec end"}));
}

TEST_F(SkillKindsTest, AKeyWithoutAnEffectIsRefusedBeforeAnythingIsSpent) {
    tq::test::LogCapture logged;
    for (EffectTargetKind kind : {EffectTargetKind::None, EffectTargetKind::Elemental}) {
        EffectSkill& skill = effectSkill(1, 1, kind);
        // Without a prototype there is nothing to cast, which is how a key without an effect looks
        // to the skill.
        skill.prototype.reset();
        EXPECT_EQ(skill.castNow(side(1)), CastResult::NoEffect);
        // Forcing skips the readiness tests but not this one: there is still nothing to make.
        EXPECT_EQ(skill.castOn(side(1), nullptr, nullptr, nullptr, CastForce::Forced), CastResult::NoEffect);
        EXPECT_FALSE(skill.isSelecting());
        EXPECT_EQ(skill.charge, 1);
        EXPECT_FALSE(skill.cooldown->active);
    }
    // Four refusals but two lines: each skill object reports its missing effect once and then
    // stays quiet.
    EXPECT_EQ(logged.text(), "\nSkill 99_80 not cast: its key makes no effect\nSkill 99_80 not cast: its key makes no effect");
}

TEST_F(SkillKindsTest, AStaleUnitTargetGivesWayToTheOneUnderThePointer) {
    enum class Spoil { Killed, Immune, LaneLost };
    const struct {
        const char* name;
        Spoil spoil;
        bool underPointer;
    } cases[] = {
        {"killed", Spoil::Killed, true},
        {"turned immune", Spoil::Immune, true},
        {"its lane changed hands", Spoil::LaneLost, true},
        {"killed, nothing under the pointer", Spoil::Killed, false},
    };
    for (const auto& c : cases) {
        EffectSkill& skill = effectSkill(1, 1, EffectTargetKind::Elemental);
        // With enemy lanes refused, a unit can be lost as a target by its lane changing hands,
        // with no change to the unit itself.
        skill.lanesEnemy = false;
        // Lane 3 holds x 4. An earlier row may have given it to side 2, so it is made neutral
        // again before the unit is targeted.
        board().lanes[3].setOwner(nullptr, OwnerReset::Reset);
        Elemental& stale = unitAt(102, 2, 4);
        Elemental& other = unitAt(102, 2, -3);
        // x -3 is where the other unit stands; x 8 lies in lane 4, where there is no unit.
        pointAt(1, c.underPointer ? -3.0f : 8.0f);
        ASSERT_EQ(skill.castNow(side(1)), CastResult::SelectionStarted) << c.name;
        // The target is written straight into the player by running id, so the row starts from a
        // known choice whatever the press selected.
        side(1).targetUnit = stale.runningId;
        if (c.spoil == Spoil::Killed)
            kill(stale);
        stale.skillinmune = c.spoil == Spoil::Immune;
        if (c.spoil == Spoil::LaneLost)
            board().lanes[3].setOwner(&side(2), OwnerReset::Reset);
        // Lets the spoiling take full effect before the apply; the log is then emptied of anything
        // written meanwhile.
        frames(2);
        take();
        const size_t effects = match().world().effects().size();
        EXPECT_TRUE(skill.applyTarget(side(1), ApplySource::Key)) << c.name;
        if (c.underPointer) {
            EXPECT_EQ(lastEffect().units(), std::vector<Elemental*>{&other}) << c.name;
            EXPECT_EQ(skill.charge, 0) << c.name;
        } else {
            // With no replacement the apply still returns true, but it makes no effect, keeps the
            // charge and leaves the selection open.
            EXPECT_EQ(match().world().effects().size(), effects) << c.name;
            EXPECT_TRUE(skill.isSelecting()) << c.name;
            EXPECT_EQ(skill.charge, 1) << c.name;
            skill.endInteraction(side(1));
        }
        // Otherwise the next row's pointer at x -3 would find this unit as well as its own.
        kill(other);
    }
}

TEST_F(SkillKindsTest, ALaneTargetLostSinceGivesWayToTheLaneUnderThePointer) {
    for (const bool underPointer : {true, false}) {
        EffectSkill& skill = effectSkill(1, 1, EffectTargetKind::Tile);
        skill.lanesNeutral = skill.lanesEnemy = false;
        board().lanes[1].setOwner(&side(1), OwnerReset::Reset);
        // x -7 is in lane 0, side 1's own; x 7 is in lane 4, which the skill refuses as an enemy
        // lane.
        pointAt(1, underPointer ? -7.0f : 7.0f);
        ASSERT_EQ(skill.castNow(side(1)), CastResult::SelectionStarted);
        side(1).targetLane = &board().lanes[1];
        // The lane is taken away after being targeted. The apply has to test it again rather than
        // trust the choice made earlier.
        board().lanes[1].setOwner(&side(2), OwnerReset::Reset);
        const size_t effects = match().world().effects().size();
        EXPECT_TRUE(skill.applyTarget(side(1), ApplySource::Key));
        if (underPointer) {
            EXPECT_EQ(take(), (HookLog{"rec setUp 0 lane0 none", "rec start"}));
            EXPECT_EQ(skill.charge, 0);
        } else {
            EXPECT_EQ(match().world().effects().size(), effects);
            EXPECT_EQ(skill.charge, 1);
            EXPECT_TRUE(skill.isSelecting());
        }
    }
}

// Side 2's units at x 1, 4, 6 and 9 (lanes 2, 3, 4, 4), walking; side 1 selects with keys.
class UnitCyclingTest : public SkillKindsTest {
protected:
    void SetUp() override {
        SkillKindsTest::SetUp();
        skill = &effectSkill(1, 1, EffectTargetKind::Elemental);
        // Made out of order on purpose: the cycle must follow the units' x and not the order in
        // which they were created.
        for (float x : {9.0f, 4.0f, 1.0f, 6.0f})
            at[x] = &unitAt(102, 2, x);
        side(1).keySelection = true;
        // Halfway between the units at 4 and 6, so the tests also settle which of two equally near
        // units is the start.
        side(1).rememberedX = 5;
    }

    // The x of side 1's current target; -1 for none.
    float target() {
        // Running id 0 stands for no target; an id whose unit is gone also comes back as -1.
        Elemental* unit = side(1).targetUnit ? match().world().findElementalById(side(1).targetUnit) : nullptr;
        return unit ? unit->transform.position.x : -1;
    }

    EffectSkill* skill = nullptr;
    std::map<float, Elemental*> at;
};

TEST_F(UnitCyclingTest, WithoutAReferenceTheCycleStartsNearestTheRememberedPosition) {
    // 4 and 6 are equally near to 5. The start is the lower one, 4, and the step of one forward
    // lands on 6.
    skill->cycleTarget(1, EffectSkill::kBothSides, side(1));
    EXPECT_EQ(target(), 6);
    EXPECT_EQ(side(1).rememberedUnit, at[6]->runningId);
    EXPECT_EQ(side(1).rememberedX, 6);
    // 6 no longer valid: from 4 the step goes on to 9.
    side(1).rememberedUnit = 0;
    // The first cycle moved the remembered position to 6, so it is put back to 5 to start the
    // second from the same place.
    side(1).rememberedX = 5;
    at[6]->skillinmune = true;
    skill->cycleTarget(1, EffectSkill::kBothSides, side(1));
    EXPECT_EQ(target(), 9);
    // Backwards from 9 past the immune 6.
    skill->cycleTarget(-1, EffectSkill::kBothSides, side(1));
    // The step starts at 9, remembered from the cycle before; 6 is skipped as immune, so one step
    // back reaches 4.
    EXPECT_EQ(target(), 4);
    EXPECT_EQ(side(1).targetLane, nullptr);
}

TEST_F(UnitCyclingTest, StepZeroKeepsAValidRememberedUnitElseTakesTheNextValidFromItsPlace) {
    side(1).rememberedUnit = at[6]->runningId;
    side(1).rememberedX = 6;
    skill->cycleTarget(0, EffectSkill::kBothSides, side(1));
    EXPECT_EQ(target(), 6);
    at[6]->skillinmune = true;
    // The remembered unit is still at 6 but no longer valid, so even a step of 0 moves forward to
    // the next valid one, at 9.
    skill->cycleTarget(0, EffectSkill::kBothSides, side(1));
    EXPECT_EQ(target(), 9);
    // No valid unit at all: none, the remembered one kept.
    for (auto& [x, unit] : at)
        unit->skillinmune = true;
    skill->cycleTarget(0, EffectSkill::kBothSides, side(1));
    EXPECT_EQ(target(), -1);
    // Only the target is cleared. Keeping the memory lets a later cycle go on from 9 once a unit
    // is valid again.
    EXPECT_EQ(side(1).rememberedUnit, at[9]->runningId);
}

TEST_F(UnitCyclingTest, TheActionsStepBySideAndByTheWheel) {
    Elemental& own = unitAt(104, 1, 5);
    ASSERT_EQ(skill->castNow(side(1)), CastResult::SelectionStarted);
    // The key selection goes on from the remembered position, where the own unit stands.
    EXPECT_EQ(side(1).targetUnit, own.runningId);
    // Side 2's units only, whoever casts: from the first, as the own unit is not among them.
    for (float expected : {4.0f, 6.0f, 9.0f, 1.0f}) {
        // Side 2's units are at 1, 4, 6 and 9. The own unit at 5 is not in that list, so the count
        // begins at 1 and the first step gives 4; after 9 it wraps round to 1.
        fire("NextSelectionFilteredB_Player1");
        EXPECT_EQ(target(), expected);
    }
    fire("NextSelection_Player1");
    // The unfiltered cycle runs over 1, 4, 5, 6, 9 and goes on from the last target, at 1.
    EXPECT_EQ(target(), 4);
    fire("PrevSelectionFilteredA_Player1");
    // This action takes side 1's units only, and the one at 5 is the only such unit.
    EXPECT_EQ(side(1).targetUnit, own.runningId);
    // The wheel's displacement is the fourth value: below 0 one step back.
    fire("SelectionWheelDisplacement_Player1", {0, 0, 0, -0.5f});
    EXPECT_EQ(target(), 4);
    fire("SelectionWheelDisplacement_Player1", {0, 0, 0, 0.5f});
    EXPECT_EQ(target(), 5);
}

TEST_F(UnitCyclingTest, WithThePointerAWalkingReferenceStartsAtItsPlaceASpawningOneNearTheRememberedX) {
    side(1).keySelection = false;
    pointAt(1, 9);
    skill->cycleTarget(1, EffectSkill::kBothSides, side(1));
    // The pointer is over the walking unit at 9, the last in the row, so one step forward wraps to
    // 1.
    EXPECT_EQ(target(), 1);
    // A step turns keySelection on, so the cursor no longer decides the start. It has to be
    // switched off again for the second half.
    EXPECT_TRUE(side(1).keySelection);
    side(1).keySelection = false;
    side(1).rememberedX = 5;
    // A spawning unit does not count as the start even under the pointer. The cycle falls back on
    // the remembered 5, starts at 4 and steps to 6.
    at[9]->state = ElementalState::Spawning;
    skill->cycleTarget(1, EffectSkill::kBothSides, side(1));
    EXPECT_EQ(target(), 6);
}

TEST_F(SkillKindsTest, LaneCyclingWrapsRoundTheValidLanes) {
    EffectSkill& skill = effectSkill(1, 1, EffectTargetKind::Tile);
    EffectSkill& red = effectSkill(2, 1, EffectTargetKind::Tile);
    const auto index = [](const BoardLane* lane) { return lane ? static_cast<int>(lane->index) : -1; };
    // Lane 4 is side 2's. With enemy lanes refused, side 1 going back from 0 skips 4 and takes 3,
    // and a step of 0 on lane 4 wraps on to 0. Without a remembered lane side 2 starts from its
    // own end, lane 4, so a step of 1 wraps to 0.
    const struct {
        const char* name;
        EffectSkill* skill;
        int remembered;
        int32_t step;
        bool enemyLanes;
        int target;
    } cases[] = {
        {"back from the first to the last", &skill, 0, -1, true, 4},
        {"back from the first past an invalid last", &skill, 0, -1, false, 3},
        {"no start: side 1 from its first", &skill, -1, 1, true, 1},
        {"no start: side 2 from its first", &red, -1, 1, true, 0},
        {"step 0 keeps a valid lane", &skill, 2, 0, true, 2},
        {"step 0 moves on from an invalid lane", &skill, 4, 0, false, 0},
    };
    for (const auto& c : cases) {
        GamePlayer& caster = side(c.skill->side);
        c.skill->lanesEnemy = c.enemyLanes;
        caster.keySelection = true;
        caster.rememberedLane = c.remembered >= 0 ? &board().lanes[static_cast<size_t>(c.remembered)] : nullptr;
        // Any value but 0 will do: it shows that choosing a lane clears the unit target, as
        // choosing a unit clears the lane.
        caster.targetUnit = 7;
        c.skill->cycleTarget(c.step, EffectSkill::kBothSides, caster);
        EXPECT_EQ(index(caster.targetLane), c.target) << c.name;
        EXPECT_EQ(caster.rememberedLane, caster.targetLane) << c.name;
        EXPECT_EQ(caster.targetUnit, 0u) << c.name;
    }
    // With the pointer the lane under it is the start.
    side(1).keySelection = false;
    pointAt(1, 0);
    skill.cycleTarget(1, EffectSkill::kBothSides, side(1));
    // x 0 is in lane 2, so the step gives 3, a neutral lane and valid although the last row left
    // enemy lanes refused.
    EXPECT_EQ(index(side(1).targetLane), 3);
    EXPECT_TRUE(side(1).keySelection);
    // A board without lanes: the target lane cleared, nothing else.
    side(1).targetUnit = 7;
    board().clear();
    skill.cycleTarget(1, EffectSkill::kBothSides, side(1));
    EXPECT_EQ(side(1).targetLane, nullptr);
    EXPECT_EQ(side(1).targetUnit, 7u);
    EXPECT_NE(side(1).rememberedLane, nullptr);
    // The board's lanes have been cleared, so this pointer must not be followed. It was compared
    // with null only, and is dropped before anything else runs.
    side(1).rememberedLane = nullptr;
}

TEST_F(SkillKindsTest, AGuestAnnouncesAUnitCastForTheHostsEchoAndSpendsALaneCastAtOnce) {
    match().context.role.authoritative = false;
    side(1).online = true;
    EffectSkill& unitSkill = effectSkill(1, 1, EffectTargetKind::Elemental);
    Elemental& enemy = unitAt(102, 2, 0);
    // Chosen so that the peer's id and the local one are seen as separate fields in the
    // announcement.
    enemy.peerNetId = 40;
    pointAt(1, 0);
    ASSERT_EQ(unitSkill.castNow(side(1)), CastResult::SelectionStarted);
    const size_t effects = match().world().effects().size();
    EXPECT_TRUE(unitSkill.applyTarget(side(1), ApplySource::Pointer));
    EXPECT_EQ(announced, (Announced{{kTestKey, enemy.netId | kBit31, 40 | kBit31}}));
    // The guest spends nothing yet: the host may still refuse the cast, and the charge goes only
    // when its echo arrives.
    EXPECT_EQ(unitSkill.charge, 1);
    EXPECT_FALSE(unitSkill.cooldown->active || side(1).globalCooldown->active);
    EXPECT_EQ(match().world().effects().size(), effects);
    // The selection nevertheless ends at once, with the 0 of an applied target, without waiting
    // for the host.
    EXPECT_EQ(ends, std::vector<int32_t>{0});
    // The host's echo: the guest replays it, spending the charge and casting on the unit.
    std::array<int32_t, 4> echo = {1, kTestKey, static_cast<int32_t>(kBit31), static_cast<int32_t>(enemy.netId)};
    tq::Message message("Player_SkillExecute");
    // Four words: the side, the key, a word with bit 31 alone, and the unit's net id, here without
    // the bit. The key leads to slot 1, as no other skill has it yet.
    std::memcpy(message.payload, echo.data(), sizeof echo);
    message.size = sizeof echo;
    // Sent and handled in one call, so the replay can be checked straight away without a frame.
    harness.bus.send(message);
    EXPECT_EQ(unitSkill.charge, 0);
    EXPECT_EQ(lastEffect().units(), std::vector<Elemental*>{&enemy});
    // A lane: spent at once, announced, cast only where the match is decided.
    EffectSkill& laneSkill = effectSkill(1, 2, EffectTargetKind::Tile);
    announced.clear();
    ASSERT_EQ(laneSkill.castNow(side(1)), CastResult::SelectionStarted);
    const size_t before = match().world().effects().size();
    EXPECT_TRUE(laneSkill.applyTarget(side(1), ApplySource::Pointer));
    // The pointer is still at x 0, lane 2. Both target fields carry the plain index without bit
    // 31.
    EXPECT_EQ(announced, (Announced{{kTestKey, 2, 2}}));
    EXPECT_EQ(laneSkill.charge, 0);
    EXPECT_TRUE(laneSkill.cooldown->active && side(1).globalCooldown->active);
    // The charge is gone, but the guest makes no effect for a lane cast; that is left to the host.
    EXPECT_EQ(match().world().effects().size(), before);
}

TEST_F(SkillKindsTest, TheDefaultTargetsAreUnderThePointer) {
    EffectSkill& unitSkill = effectSkill(1, 1, EffectTargetKind::Elemental);
    unitSkill.prototype->targets.fire = false;
    Elemental& fire = unitAt(103, 2, 0.1f);
    // Both boxes reach half a unit to each side, so both lie under x 0, at distances 0.1 and 0.4.
    // The third unit, at 3, covers 2.5 to 3.5 and is out of reach.
    Elemental& water = unitAt(102, 2, 0.4f);
    unitAt(102, 2, 3);
    pointAt(1, 0);
    // The nearest unit the effect takes: the fire unit is nearer, but refused.
    EXPECT_EQ(unitSkill.findTargetElemental(side(1)), &water);
    // The unit flags do not narrow the search: with both off the water unit is still found, as the
    // prototype's own targets decide.
    unitSkill.unitsFriendly = false;
    unitSkill.unitsEnemy = false;
    EXPECT_EQ(unitSkill.findTargetElemental(side(1)), &water);
    EXPECT_EQ(unitSkill.findTargetZone(side(1)), nullptr);
    EXPECT_TRUE(unitSkill.canTargetElemental(&water, side(1)));
    EXPECT_FALSE(unitSkill.canTargetElemental(&fire, side(1)));
    board().removeElemental(water);
    // The same unit was accepted a moment ago; only its place in a lane is gone.
    EXPECT_FALSE(unitSkill.canTargetElemental(&water, side(1)));
    EffectSkill& laneSkill = effectSkill(1, 2, EffectTargetKind::Tile);
    EXPECT_EQ(laneSkill.findTargetElemental(side(1)), nullptr);
    EXPECT_EQ(laneSkill.findTargetZone(side(1)), &board().lanes[2]);
    laneSkill.lanesNeutral = false;
    EXPECT_EQ(laneSkill.findTargetZone(side(1)), nullptr);
    EXPECT_FALSE(laneSkill.canTargetZone(&board().lanes[2], side(1)));
    EXPECT_TRUE(laneSkill.canTargetZone(&board().lanes[4], side(1)));
    // An enemy lane is allowed by this skill's flags, but a skill aimed at units takes no lane at
    // all.
    EXPECT_FALSE(unitSkill.canTargetZone(&board().lanes[4], side(1)));
    // The board ends at x 9, so no lane lies under the pointer, whatever the flags allow.
    pointAt(1, 20);
    EXPECT_EQ(laneSkill.findTargetZone(side(1)), nullptr);
}

// The shipped test match: slot 1 the water unit (01_02), slot 4 death on a unit (02_01), slot 5 the
// sentence on a lane (04_01), on board b3 (the shared generator's draw from seed 4).
class SkillCastsDeterminismTest : public tq::test::HarnessFixture {
protected:
    // Units are cast first, then both sentences, then the deaths aimed at the units. The last
    // cast, at frame 760, leaves 440 of the 1200 frames for its effects to play out.
    static std::vector<tq::test::ScriptedCast> script() {
        return {{.frame = 130, .side = 1, .slot = 1},
                {.frame = 140, .side = 2, .slot = 1},
                {.frame = 380, .side = 1, .slot = 5, .lane = 1},
                {.frame = 400, .side = 2, .slot = 5, .lane = 0},
                {.frame = 500, .side = 1, .slot = 4, .unit = 2},
                {.frame = 510, .side = 2, .slot = 4, .unit = 1},
                {.frame = 600, .side = 1, .slot = 1},
                {.frame = 760, .side = 2, .slot = 5, .lane = 2}};
    }

    // The match file names two boards, and reading it draws one from the process-wide generator:
    // that is seeded too.
    static tq::test::HarnessReport play(tq::test::MatchHarness& harness) {
        tq::seedRandom(4);
        EXPECT_TRUE(harness.load("data/bralls/test/combat.xml", 21));
        EXPECT_TRUE(harness.begin());
        tq::test::HarnessReport report = harness.run(1200, script());
        // Lets the same harness load the match again, which the repeat test depends on.
        harness.unload();
        return report;
    }
};

TEST_F(SkillCastsDeterminismTest, TheSkillDefinitionsLoad) {
    // No seed is set here: the board drawn does not matter, as only the skills' definitions are
    // read.
    ASSERT_TRUE(harness.load("data/bralls/test/combat.xml", 21));
    for (int number = 1; number <= 2; ++number) {
        GamePlayer& side = *harness.match().player(number);
        ASSERT_EQ(side.skills.size(), 6u);
        const Skill& sentence = *side.skills[5];
        EXPECT_EQ(sentence.key(), 401);
        EXPECT_NE(dynamic_cast<const EffectSkill*>(&sentence), nullptr);
        EXPECT_EQ(sentence.targetKind, EffectTargetKind::Tile);
        EXPECT_TRUE(sentence.lanesFriendly && sentence.lanesNeutral && sentence.lanesEnemy);
        EXPECT_FALSE(sentence.lanesMiddle || sentence.noOwnBase || sentence.noEnemyBase);
        EXPECT_EQ(sentence.costElement, 4);
        // The match file leaves "enhanced" out: the upgraded definition.
        EXPECT_EQ(sentence.cost, 25);
        EXPECT_EQ(sentence.maxCharge, 1);
        // Skills of one side that name no cooldown of their own share this one, so the same object
        // is expected and not merely an equal one.
        EXPECT_EQ(sentence.cooldown, harness.match().sharedCooldown("Default" + std::to_string(number)));
        ASSERT_NE(sentence.prototype, nullptr);
        EXPECT_EQ(sentence.prototype->kind, EffectSlotKind::Enchant);
        EXPECT_EQ(sentence.prototype->duration, 12);
        EXPECT_FALSE(sentence.prototype->targets.friendly);
        EXPECT_TRUE(sentence.prototype->targets.enemy);
    }
    // The shipped match casts the upgraded sentence; the basic one loads as well.
    std::unique_ptr<Effect> basic = createEffect(harness.match().context, 401, Variant::Basic);
    ASSERT_NE(basic, nullptr);
    // Read from its definition without a visual; the checks below need only the numbers and flags.
    EXPECT_EQ(basic->loadForSkill(&harness.resources, EffectVisual::Forget), tq::ResourceState::Loaded);
    EXPECT_EQ(basic->kind, EffectSlotKind::Enchant);
    EXPECT_FALSE(basic->targets.friendly);
    EXPECT_TRUE(basic->targets.enemy);
    harness.unload();
}

TEST_F(SkillCastsDeterminismTest, ASeededScriptOfCastsRepeats) {
    const tq::test::HarnessReport first = play(harness);
    // The second run on one harness shows that nothing left from the first leaks into it; the run
    // on a new harness shows that the result does not hang on the harness object.
    const tq::test::HarnessReport again = play(harness);
    tq::test::MatchHarness other;
    const tq::test::HarnessReport elsewhere = play(other);
    // Two empty reports would be equal too, so the comparison means something only once frames are
    // known to exist.
    ASSERT_FALSE(first.frames.empty());
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, elsewhere);
    // The casts took place: both sides' units, the two sentences on their lanes and the delayed
    // death that side 2's holds over a unit of side 1.
    const tq::test::FrameFigures& at450 = first.frames[450];
    EXPECT_EQ(at450.units, (std::array<size_t, 2>{1, 1}));
    // Two sentences and one delayed death make 3. A script whose casts were all refused would
    // still repeat exactly, and this check rules that out.
    EXPECT_EQ(at450.effects, 3u);
}

} // namespace
