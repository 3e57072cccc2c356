#include "game/rules/game_player.h"

#include "engine/core/message_bus.h"
#include "engine/physics/aligned_box.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "game/match/game_module.h"
#include "game/player/player_profile.h"
#include "game/rules/cooldown.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/skill_kinds.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::HookLog;
using tq::test::RecordingEffect;

// A key no game data uses: its effect is the recording one while a test runs.
constexpr SkillKey kTestKey = 9981;
HookLog* recordingLog = nullptr;

std::unique_ptr<Effect> makeRecording(MatchContext& context, int32_t category, int32_t index, Variant) {
    return std::make_unique<RecordingEffect>(context, category * 100 + index, "rec", *recordingLog);
}

// Four unit skills a side (101 to 104) and no income, so charges stay as a test sets them; a
// side's brain thinks only when its "ai" is set.
std::string players(const char* firstAi = "0", const char* secondAi = "0") {
    std::string text;
    const char* ai[] = {firstAi, secondAi};
    for (int id = 1; id <= 2; ++id) {
        text += "<player id=\"" + std::to_string(id) + "\" towerhp=\"5\" ai=\"" + ai[id - 1] +
                "\"><resources air=\"0\" water=\"0\" fire=\"0\" earth=\"0\"/>"
                "<skill tier=\"1\" number=\"1\"/><skill tier=\"1\" number=\"2\"/>"
                "<skill tier=\"1\" number=\"3\"/><skill tier=\"1\" number=\"4\"/>"
                "<aibrain>data/ai/brains/balanced.xml</aibrain></player>";
    }
    return text;
}

// A bar of twelve buttons that also writes down the controls' calls.
class ControlsBar : public tq::test::RecordingSkillBar {
public:
    ControlsBar(int side, HookLog& log) : RecordingSkillBar(12, side, log), log_(log) {}

    void highlightSelection(int slot, bool red, bool up, bool cancel) override {
        log_.push_back("bar highlight " + std::to_string(slot) + (red ? " red" : "") + (up ? " up" : "") +
                       (cancel ? " cancel" : ""));
    }
    void endButtonInteraction(int slot) override { log_.push_back("bar held " + std::to_string(slot)); }
    void endAllInteractions() override { log_.push_back("bar held all"); }
    void refreshHotkeyTexts(bool gamepad, bool) override { log_.push_back(gamepad ? "bar glyphs pad" : "bar glyphs keys"); }

private:
    HookLog& log_;
};

// What the side's marker was last told.
struct MarkerState {
    tq::Vector3 at{-99, -99, -99};
    float width = 0;
    float height = 0;
    bool enabled = false;
    bool gamepad = false;
    int draws = 0;
};

class RecordingMarker : public TargetMarkerView {
public:
    explicit RecordingMarker(MarkerState& state) : state_(state) {}
    void setSize(float width, float height) override {
        state_.width = width;
        state_.height = height;
    }
    void setState(bool enabled, int) override { state_.enabled = enabled; }
    void setGamepad(bool usesGamepad) override { state_.gamepad = usesGamepad; }
    void placeAt(const tq::Vector3& position) override { state_.at = position; }
    void draw() override { ++state_.draws; }

private:
    MarkerState& state_;
};

// A begun match on board b5 (lanes [-9, -5.4], [-5.4, -1.8], [-1.8, 1.8], [1.8, 5.4], [5.4, 9]),
// its sides' bars and markers recorded, pointer slots 0 and 1 of a UI manager of its own.
class PlayerControlsTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override {
        registerEffectFactory(kTestKey / 100, kTestKey % 100, &makeRecording);
        recordingLog = &log;
        presentation.skillBars = [this](GamePlayer& side) { return std::make_unique<ControlsBar>(side.side, log); };
        presentation.targetMarkers = [this](GamePlayer& side) {
            return std::make_unique<RecordingMarker>(markers[side.side - 1]);
        };
        for (int slot = 0; slot < 2; ++slot)
            ui.setPointer(&pointers[slot], slot, true);
        harness.context().ui = &ui;
    }
    void TearDown() override {
        harness.unload();
        harness.context().ui = nullptr;
        registerEffectFactory(kTestKey / 100, kTestKey % 100, nullptr);
        recordingLog = nullptr;
    }

    void start(const std::string& sides = players()) {
        ASSERT_TRUE(harness.load(profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b5.xml</board>",
                                                       "<map>data/maps/combat.xml</map>", sides)),
                                 7));
        ASSERT_TRUE(harness.begin());
        for (int number = 1; number <= 2; ++number)
            readyAll(number);
        log.clear();
    }

    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }

    void readyAll(int number) {
        for (const std::unique_ptr<Skill>& skill : side(number).skills) {
            if (!skill)
                continue;
            skill->charge = 1;
            skill->cooldown->reset();
        }
        side(number).globalCooldown->reset();
    }

    // The action fired and delivered, as the frame's dispatch does.
    void fire(const std::string& action) {
        harness.actions.post(tq::hashString(action));
        harness.actions.dispatch();
    }

    void click(int number, int32_t slot) {
        tq::Message clicked("SkillBar_SkillClicked");
        clicked.sender = tq::hashString("GameSkillButton");
        const int32_t payload[2] = {number, slot};
        std::memcpy(clicked.payload, payload, sizeof payload);
        clicked.size = sizeof payload;
        harness.bus.send(clicked);
    }

    // A charged effect skill of the test key in the side's slot that selects a target of the kind
    // (both sides' units, every lane), its own cooldown of 5 s idle.
    EffectSkill& selectingSkill(int number, size_t slot, EffectTargetKind kind) {
        GamePlayer& owner = side(number);
        auto made = std::make_unique<EffectSkill>(match().context, kTestKey / 100, kTestKey % 100, Variant::Basic);
        made->side = number;
        made->targetKind = kind;
        made->unitsFriendly = made->unitsEnemy = true;
        made->lanesFriendly = made->lanesNeutral = made->lanesEnemy = true;
        made->costElement = 1;
        made->cost = 20;
        made->charge = 1;
        made->cooldown = match().sharedCooldown("Select" + std::to_string(number) + "_" + std::to_string(slot));
        made->cooldown->reset();
        made->cooldownTime = 5;
        made->globalCooldownTime = 1;
        made->prototype = createEffect(match().context, kTestKey, Variant::Basic);
        made->prototype->owner = &owner;
        if (owner.skills.size() <= slot)
            owner.skills.resize(slot + 1);
        owner.skills[slot] = std::move(made);
        return static_cast<EffectSkill&>(*owner.skills[slot]);
    }

    // A unit of the key on the side at x, with a culling box of 1 x 1 x 1 around it.
    Elemental& unitAt(int key, int number, float x) {
        Elemental* made = match().world().createElemental(
            {.category = key / 100, .index = key % 100, .player = &side(number), .placement = UnitPlacement::Deferred});
        EXPECT_NE(made, nullptr);
        made->transform.moveTo({x, 0, 0});
        auto box = std::make_unique<tq::AlignedBox>();
        box->setHalfLengths({0.5f, 0.5f, 0.5f});
        box->attachTo(&made->transform);
        made->cullingCollider = std::move(box);
        match().world().placeElemental(*made, nullptr);
        return *made;
    }

    // Puts the side's cursor over the board point (x, y) through the match camera.
    void pointAt(int number, float x, float y = 0) {
        const tq::OrthoCamera& camera = match().context.camera;
        const float zoom = camera.zoom();
        pointers[number - 1].normalizedPosition = {
            ((x - camera.position.x) / zoom - camera.left()) / (camera.right() - camera.left()),
            ((y - camera.position.y) / zoom - camera.bottom()) / (camera.top() - camera.bottom())};
    }

    size_t unitsOf(int number) { return side(number).units().size(); }
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    HookLog log;
    std::array<MarkerState, 2> markers;
    tq::UIManager ui;
    tq::UIPointer pointers[2];
};

TEST_F(PlayerControlsTest, EachSideListensToTheActionsOfWhoPlaysIt) {
    const struct {
        const char* name;
        const char* firstAi;
        int human;
        const char* suffix;
        const char* move;
    } cases[] = {
        {"side 2 alone against the computer", "1", 2, "_Player1", "Cursor0_Move"},
        {"two at one machine", "0", 2, "_Player2", "Cursor1_Move"},
        {"side 1 of two at one machine", "0", 1, "_Player1", "Cursor0_Move"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(players(c.firstAi));
        GamePlayer& human = side(c.human);
        EXPECT_EQ(human.actionListeners.size(), 20u);
        if (std::string(c.firstAi) == "1")
            EXPECT_EQ(side(1).actionListeners.size(), 0u);
        for (int slot = 0; slot < 4; ++slot) {
            readyAll(c.human);
            const size_t before = unitsOf(c.human);
            fire("Skill" + std::to_string(slot) + c.suffix);
            EXPECT_EQ(unitsOf(c.human), before + 1) << slot;
        }
        // A press of a slot past the bar is heard and does nothing.
        fire(std::string("Skill11") + c.suffix);
        fire(std::string("NextSelection") + c.suffix);
        EXPECT_TRUE(human.keySelection);
        fire(c.move);
        EXPECT_FALSE(human.keySelection);
        harness.unload();
    }
}

TEST_F(PlayerControlsTest, PressesAnswerAsTheBarSlotsAllow) {
    start();
    GamePlayer& one = side(1);
    EXPECT_TRUE(one.useSkill(3));
    EXPECT_EQ(unitsOf(1), 1u);
    EXPECT_EQ(one.skills[3]->charge, 0);
    EXPECT_TRUE(logged("bar notready 3"));
    EXPECT_TRUE(logged("bar progress 3 0"));
    readyAll(1);
    {
        // Paused, then not running: nothing, and the press counts as answered.
        match().paused = true;
        EXPECT_TRUE(one.useSkill(0));
        match().paused = false;
        match().running = false;
        EXPECT_TRUE(one.useSkill(0));
        match().running = true;
        EXPECT_EQ(unitsOf(1), 1u);
    }
    {
        // An empty slot, a slot below the bar: refused; past the list: answered.
        one.skills.resize(6);
        EXPECT_FALSE(one.useSkill(5));
        EXPECT_FALSE(one.useSkill(-1));
        EXPECT_TRUE(one.useSkill(6));
        EXPECT_EQ(unitsOf(1), 1u);
    }
    {
        // A press while a selection runs ends it first.
        EffectSkill& selecting = selectingSkill(1, 4, EffectTargetKind::Elemental);
        EXPECT_TRUE(one.useSkill(4));
        EXPECT_EQ(one.activeSlot, 4);
        EXPECT_TRUE(selecting.isSelecting());
        EXPECT_TRUE(one.useSkill(0));
        EXPECT_FALSE(selecting.isSelecting());
        EXPECT_EQ(one.activeSlot, -1);
        EXPECT_EQ(unitsOf(1), 2u);
    }
}

// A refused press is remembered for half a second when the skill is nearly ready and fires in the
// frame it becomes ready.
TEST_F(PlayerControlsTest, RefusedPressesAreRetriedWhileTheyAreDue) {
    const struct {
        const char* name;
        double globalLeft;
        double ownLeft;
        float charge;
        bool remembered;
        bool fires;
    } cases[] = {
        {"global cooldown ending in 0.3 s", 0.3, 0, 1, true, true},
        {"global cooldown ending in 0.7 s", 0.7, 0, 1, true, false},
        {"own cooldown ending within the global default", 0, 0.4, 1, true, true},
        {"own cooldown ending after the global default", 0, 2.0, 1, false, false},
        {"charge 0.96 without cooldown", 0, 0, 0.96f, true, false},
        {"charge 0.9 without cooldown", 0, 0, 0.9f, false, false},
    };
    start();
    GamePlayer& one = side(1);
    one.globalCooldown->defaultDuration = 1.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        readyAll(1);
        one.pendingSlot = -1;
        Skill& skill = *one.skills[2];
        skill.charge = c.charge;
        if (c.globalLeft > 0)
            one.globalCooldown->start(c.globalLeft);
        if (c.ownLeft > 0)
            skill.cooldown->start(c.ownLeft);
        const size_t before = unitsOf(1);
        fire("Skill2_Player1");
        EXPECT_EQ(unitsOf(1), before);
        EXPECT_EQ(one.pendingSlot, c.remembered ? 2 : -1);
        waitUntil(match().matchTime + 0.6);
        EXPECT_EQ(unitsOf(1), before + (c.fires ? 1 : 0));
        EXPECT_EQ(one.pendingSlot, -1);
        one.globalCooldown->reset();
        skill.cooldown->reset();
    }
    {
        // A later refused press replaces the earlier one.
        readyAll(1);
        one.globalCooldown->start(0.2);
        fire("Skill1_Player1");
        fire("Skill3_Player1");
        EXPECT_EQ(one.pendingSlot, 3);
        const size_t before = unitsOf(1);
        waitUntil(match().matchTime + 0.3);
        EXPECT_EQ(unitsOf(1), before + 1);
        EXPECT_EQ(one.skills[1]->charge, 1);
        EXPECT_EQ(one.skills[3]->charge, 0);
    }
}

TEST_F(PlayerControlsTest, KeysStepTheSelectionOverTheBar) {
    start();
    GamePlayer& one = side(1);
    EXPECT_EQ(one.selectedSlot, -1);
    {
        // The first step turns key selection on: pad glyphs, the marker's pad flag.
        fire("PrevSelection_Player1");
        EXPECT_EQ(one.selectedSlot, 3);
        EXPECT_TRUE(one.keySelection);
        EXPECT_TRUE(markers[0].gamepad);
        EXPECT_EQ(log, (HookLog{"bar highlight 3", "bar glyphs pad"}));
        fire("NextSelection_Player1");
        EXPECT_EQ(one.selectedSlot, 0);
    }
    {
        // Filters: the ready skills, those not ready; none to stop at stays.
        one.skills[1]->charge = 0.5f;
        fire("NextSelectionFilteredB_Player1");
        EXPECT_EQ(one.selectedSlot, 1);
        fire("NextSelectionFilteredA_Player1");
        EXPECT_EQ(one.selectedSlot, 2);
        one.globalCooldown->start(5);
        fire("PrevSelectionFilteredA_Player1");
        EXPECT_EQ(one.selectedSlot, 2);
        one.selectedSlot = -1;
        fire("NextSelectionFilteredA_Player1");
        EXPECT_EQ(one.selectedSlot, 0);
        one.globalCooldown->reset();
    }
    {
        // An empty slot is never stopped at, under any filter.
        one.skills[1].reset();
        for (const char* step : {"NextSelection_Player1", "NextSelectionFilteredA_Player1", "NextSelectionFilteredB_Player1"}) {
            one.selectedSlot = 0;
            fire(step);
            EXPECT_NE(one.selectedSlot, 1) << step;
        }
        one.selectedSlot = 0;
        fire("NextSelectionFilteredB_Player1");
        EXPECT_EQ(one.selectedSlot, 0);
    }
    {
        // One mouse move leaves key selection; the next apply still presses the remembered slot.
        one.selectedSlot = 2;
        log.clear();
        fire("Cursor0_Move");
        EXPECT_FALSE(one.keySelection);
        EXPECT_FALSE(markers[0].gamepad);
        EXPECT_EQ(log, HookLog{"bar glyphs keys"});
        fire("SkillApply_Player1");
        EXPECT_EQ(one.skills[2]->charge, 0);
        EXPECT_EQ(unitsOf(1), 1u);
    }
}

TEST_F(PlayerControlsTest, TheApplyPressesTheSelectedSlotOrReachesTheRunningSelection) {
    start();
    GamePlayer& one = side(1);
    int heard = 0;
    tq::InputSubscription later = harness.actions.subscribe("SkillApply_Player1", [&heard](const tq::InputEvent&) {
        ++heard;
        return true;
    });
    {
        // No key selection: the press passes on.
        fire("SkillApply_Player1");
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(unitsOf(1), 0u);
    }
    {
        // A selected slot: cast, the press consumed.
        one.selectedSlot = 1;
        fire("SkillApply_Player1");
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(unitsOf(1), 1u);
        EXPECT_TRUE(logged("bar press 1"));
    }
    {
        // During a selection the skill's own apply takes the target and ends it.
        readyAll(1);
        EffectSkill& selecting = selectingSkill(1, 3, EffectTargetKind::Elemental);
        Elemental& enemy = unitAt(102, 2, 0);
        one.selectedSlot = 3;
        one.keySelection = true;
        fire("SkillApply_Player1");
        EXPECT_EQ(one.activeSlot, 3);
        EXPECT_EQ(one.targetUnit, enemy.runningId);
        log.clear();
        fire("SkillApply_Player1");
        EXPECT_FALSE(selecting.isSelecting());
        EXPECT_EQ(one.activeSlot, -1);
        EXPECT_EQ(selecting.charge, 0);
        EXPECT_TRUE(logged("rec start"));
    }
}

TEST_F(PlayerControlsTest, ClicksOnTheBarAndTheEndOfASelection) {
    start();
    GamePlayer& one = side(1);
    EffectSkill& selecting = selectingSkill(1, 2, EffectTargetKind::Elemental);
    auto own = std::make_unique<RecordingEffect>(match().context, 509, "own", log);
    Effect& listed = *match().world().addEffect(std::move(own));
    listed.cast(&one, nullptr, nullptr, nullptr);
    listed.attachPlayer(&one);
    {
        // A click starts the selection and leaves key selection; a second click on it presses
        // nothing.
        one.keySelection = true;
        click(1, 2);
        EXPECT_FALSE(one.keySelection);
        EXPECT_EQ(one.activeSlot, 2);
        EXPECT_TRUE(logged("bar held 2"));
        log.clear();
        click(1, 2);
        EXPECT_TRUE(selecting.isSelecting());
        EXPECT_EQ(one.activeSlot, 2);
        EXPECT_EQ(log, HookLog{"bar highlight -1"});
    }
    {
        // Applied on a unit: the side's effects hear the cast once; the button shows not ready.
        Elemental& enemy = unitAt(102, 2, 0);
        pointAt(1, 0);
        log.clear();
        fire("Click_Player1");
        EXPECT_EQ(one.activeSlot, -1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "own skill " + std::to_string(kTestKey)), 1);
        EXPECT_TRUE(logged("bar notready 2"));
        EXPECT_TRUE(logged("bar held all"));
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("idle"));
        EXPECT_GT(enemy.runningId, 0u);
    }
    {
        // Cancelled: the face is idle, nobody hears a cast.
        readyAll(1);
        selecting.charge = 1;
        selecting.cooldown->reset();
        one.useSkill(2);
        pointers[0].setCursorByName("cast", true);
        log.clear();
        fire("SkillCancel_Player1");
        EXPECT_EQ(one.activeSlot, -1);
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("idle"));
        EXPECT_EQ(std::count(log.begin(), log.end(), "own skill " + std::to_string(kTestKey)), 0);
    }
    {
        // A selection whose slot emptied meanwhile ends without a skill to hear of.
        one.useSkill(2);
        std::unique_ptr<Skill> kept = std::move(one.skills[2]);
        static_cast<EffectSkill&>(*kept).endInteraction(one);
        EXPECT_EQ(one.activeSlot, -1);
    }
    {
        // A click too short, or of a button not set up, is dropped.
        tq::test::LogCapture capture;
        tq::Message shortClick("SkillBar_SkillClicked");
        shortClick.sender = tq::hashString("GameSkillButton");
        shortClick.size = 4;
        harness.bus.send(shortClick);
        click(1, -3);
        EXPECT_EQ(unitsOf(1), 0u);
        const std::string lines = capture.text();
        EXPECT_NE(lines.find("Skill click dropped: 4 bytes, 8 expected"), std::string::npos) << lines;
        EXPECT_NE(lines.find("Skill click of side 1 dropped: slot -3"), std::string::npos) << lines;
    }
}

TEST_F(PlayerControlsTest, TheMarkerAndTheFaceFollowTheTarget) {
    start();
    GamePlayer& one = side(1);
    {
        // No selection: idle, unless the pointer is over the interface.
        pointers[0].setCursorByName("cast", true);
        tq::UIComponent hovered;
        pointers[0].hoverTarget = &hovered;
        one.updateTargetMarker();
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("cast"));
        pointers[0].hoverTarget = nullptr;
        one.updateTargetMarker();
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("idle"));
    }
    EffectSkill& onUnits = selectingSkill(1, 2, EffectTargetKind::Elemental);
    ASSERT_TRUE(one.useSkill(2));
    {
        // Nothing under the pointer: castno, or castnowait while not ready.
        pointAt(1, 0);
        one.updateTargetMarker();
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("castno"));
        one.globalCooldown->start(5);
        one.updateTargetMarker();
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("castnowait"));
        EXPECT_EQ(markers[0].draws, 0);
    }
    {
        // A unit: the marker sits at it, sized by its scale, lit when ready.
        Elemental& enemy = unitAt(102, 2, 0.5f);
        enemy.transform.scale = {2, 3, 1};
        pointAt(1, 0.5f);
        one.updateTargetMarker();
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("castwait"));
        EXPECT_FALSE(markers[0].enabled);
        one.globalCooldown->reset();
        one.updateTargetMarker();
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("cast"));
        EXPECT_TRUE(markers[0].enabled);
        EXPECT_FLOAT_EQ(markers[0].at.x, 0.5f);
        EXPECT_FLOAT_EQ(markers[0].width, 2.2f);
        EXPECT_FLOAT_EQ(markers[0].height, 3.2f);
        // A kept target that died is dropped.
        one.targetUnit = enemy.runningId;
        enemy.hitPoints = 0;
        one.updateTargetMarker();
        EXPECT_EQ(one.targetUnit, 0u);
    }
    {
        // A lane: its middle x, y 1.5, (lane width, 5).
        onUnits.endInteraction(one);
        selectingSkill(1, 3, EffectTargetKind::Tile);
        ASSERT_TRUE(one.useSkill(3));
        pointAt(1, 3.0f);
        one.updateTargetMarker();
        EXPECT_FLOAT_EQ(markers[0].at.x, 3.6f);
        EXPECT_FLOAT_EQ(markers[0].at.y, 1.5f);
        EXPECT_FLOAT_EQ(markers[0].width, 3.6f);
        EXPECT_FLOAT_EQ(markers[0].height, 5.0f);
    }
    {
        // The selecting slot emptied: the marker reads no skill, the face goes idle.
        one.skills[3].reset();
        one.updateTargetMarker();
        EXPECT_EQ(pointers[0].cursor(), tq::hashString("idle"));
    }
}

// The match ends while a side is choosing a target: the selection ends with it, so the end
// screen shows the plain pointer and no marker.
TEST_F(PlayerControlsTest, TheEndOfTheMatchEndsARunningSelection) {
    start();
    GamePlayer& one = side(1);
    EffectSkill& selecting = selectingSkill(1, 2, EffectTargetKind::Elemental);
    ASSERT_TRUE(one.useSkill(2));
    pointAt(1, 0);
    one.updateTargetMarker();
    ASSERT_EQ(pointers[0].cursor(), tq::hashString("castno"));
    log.clear();
    match().endMatch(MatchResult::Side2Won);
    EXPECT_EQ(one.activeSlot, -1);
    EXPECT_EQ(pointers[0].cursor(), tq::hashString("idle"));
    EXPECT_TRUE(logged("bar held all"));
    const int draws = markers[0].draws;
    one.updateTargetMarker();
    EXPECT_EQ(pointers[0].cursor(), tq::hashString("idle"));
    EXPECT_EQ(markers[0].draws, draws);
    EXPECT_EQ(selecting.charge, 1) << "a cancelled selection spends nothing";
}

TEST_F(PlayerControlsTest, APadDrivenPointerStartsInKeySelection) {
    pointers[1].cursorMask = 0;
    pointers[1].hotKeyMask = 2;
    start(players("0", "0"));
    EXPECT_FALSE(side(1).keySelection);
    EXPECT_EQ(side(1).selectedSlot, -1);
    EXPECT_TRUE(side(2).keySelection);
    EXPECT_EQ(side(2).selectedSlot, 0);
    EXPECT_TRUE(markers[1].gamepad);
    EXPECT_EQ(side(2).pointer, &pointers[1]);
    fire("NextSelection_Player2");
    EXPECT_EQ(side(2).selectedSlot, 1);
    EXPECT_EQ(side(1).selectedSlot, -1);
}

TEST_F(PlayerControlsTest, TheTargetHintIsDoneOnceATargetIsApplied) {
    tq::test::MatchAchievements achievements(harness);
    PlayerProfile* profile = &achievements.rig.profile();
    profile->firstTarget = 0;
    // Without an interface the hint has no layout to show: its steps still mark it done.
    harness.context().ui = nullptr;
    start();
    GamePlayer& one = side(1);
    one.pointer = &pointers[0];
    EXPECT_TRUE(one.showTargetHint);
    EXPECT_FALSE(side(2).showTargetHint);
    selectingSkill(1, 2, EffectTargetKind::Elemental);
    ASSERT_TRUE(one.useSkill(2));
    fire("SkillCancel_Player1");
    EXPECT_TRUE(one.showTargetHint);
    ASSERT_TRUE(one.useSkill(2));
    unitAt(102, 2, 0);
    pointAt(1, 0);
    fire("Click_Player1");
    EXPECT_FALSE(one.showTargetHint);
    EXPECT_EQ(profile->firstTarget, 1);
}

} // namespace

namespace {

// A local two-player match on the combat board played from a script of actions posted to its
// dispatcher: presses, selection steps and applies of both sides, a press refused and retried.
tq::test::HarnessReport playFromActions(const std::string& profilePath) {
    const std::vector<std::pair<int, const char*>> script = {
        {0, "Skill0_Player1"},          {0, "Skill1_Player2"},         {2, "Skill2_Player1"},
        {30, "NextSelection_Player2"},  {31, "SkillApply_Player2"},    {60, "PrevSelection_Player1"},
        {61, "SkillApply_Player1"},     {90, "Skill3_Player2"},        {91, "Skill0_Player2"},
        {120, "NextSelectionFilteredA_Player1"}, {121, "SkillApply_Player1"}, {150, "Cursor1_Move"},
        {151, "SkillApply_Player2"},
    };
    tq::test::MatchHarness harness;
    tq::test::HarnessReport report;
    EXPECT_TRUE(harness.load(profilePath, 21));
    EXPECT_TRUE(harness.begin());
    for (int frame = 0; frame < 240; ++frame) {
        for (const auto& [at, action] : script) {
            if (at == frame)
                harness.actions.post(tq::hashString(action));
        }
        harness.frame();
        report.frames.push_back(harness.figures());
    }
    harness.unload();
    return report;
}

TEST_F(PlayerControlsTest, TwoPlayersFromAScriptOfActionsPlayAlikeTwice) {
    const std::string profile = profileFile(matchBody());
    const tq::test::HarnessReport first = playFromActions(profile);
    const tq::test::HarnessReport second = playFromActions(profile);
    EXPECT_EQ(first, second);
    ASSERT_FALSE(first.frames.empty());
    std::array<size_t, 2> most{};
    for (const tq::test::FrameFigures& figures : first.frames) {
        for (size_t i = 0; i < most.size(); ++i)
            most[i] = std::max(most[i], figures.units[i]);
    }
    EXPECT_GE(most[0], 1u);
    EXPECT_GE(most[1], 1u);
}

} // namespace
