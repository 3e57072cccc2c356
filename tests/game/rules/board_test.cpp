/*
 * Checks the rules of Board and its lanes: building them from layout files, finding and placing
 * units, capture, lane effects, world setup, towers and checkpoints. The recording looks and
 * effects write each call they get as a line into one log shared through the fixture, so a test
 * can compare both what was called and in which order. A test builds lanes, acts on them, and
 * reads the log with take(), which also empties it for the next step. The fixtures build on one
 * another: BoardTest supplies lanes and units, BoardWorldTest adds a loaded world area, and
 * BoardTowerTest adds towers with recording displays.
 */
#include "game/rules/board.h"

#include "engine/scene/world_manager.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/tower.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_tower_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A missing player is written as "0", so an owner hook that is given no player still leaves a
// readable line.
std::string sideOf(const GamePlayer* player) { return player ? std::to_string(player->side) : "0"; }

// %g drops trailing zeros and keeps six significant digits, so the expected texts read "1", "1.5"
// or "0.25". Changing the format breaks the expected log lines below.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A lane's looks that write down what they are told, as "lane call arguments".
class RecordingLooks : public LaneLooks {
public:
    // The prefix is fixed at construction from the lane's index, so lane 1 writes lines starting
    // with "1 ". The log is held by reference and has to exist for as long as calls are made.
    RecordingLooks(size_t lane, std::vector<std::string>& log) : lane_(std::to_string(lane) + " "), log_(log) {}

    // The suffix appears only for a neutral lane. An owned one reads "1 capture 1", which lets a
    // test tell the two apart at the same fraction.
    void setCapture(float fraction, bool neutral) override {
        note("capture " + number(fraction) + (neutral ? " neutral" : ""));
    }
    void mutePath(bool muted) override { note(muted ? "path muted" : "path sounds"); }
    void muteFlag(bool muted) override { note(muted ? "flag muted" : "flag sounds"); }
    void showSide(int side) override { note("side " + std::to_string(side)); }
    void enterMessage(float x, double until) override { note("message " + number(x) + " until " + number(until)); }
    void setMarkerPicture(uint32_t picture) override { note("marker " + std::to_string(picture)); }
    void loadLooks(bool night) override { note(night ? "looks by night" : "looks by day"); }
    // Only the x of the path and stone frames is written down. The second frame and the visibility
    // group go unrecorded, so a test that cares about them has to look at the board itself. The
    // flag comes before the marker, as in "1 place flag marker path at -7 stone at 0.25".
    void place(tq::Transform& pathFrame, tq::Transform&, tq::Transform& stoneFrame, tq::WorldArea::VisibilityGroup&,
               LanePieces pieces) override {
        note("place" + std::string(pieces.flag ? " flag" : "") + (pieces.marker ? " marker" : "") + " path at " +
             number(pathFrame.position.x) + " stone at " + number(stoneFrame.position.x));
    }

private:
    void note(const std::string& line) { log_.push_back(lane_ + line); }

    std::string lane_;
    std::vector<std::string>& log_;
};

// An effect of a key that writes down its lane hooks as "tag hook unit".
class RecordingEffect : public Effect {
public:
    // The key is split into the two numbers Effect takes: 305 becomes 3 and 5, 409 becomes 4 and
    // 9.
    RecordingEffect(MatchContext& context, SkillKey key, std::string tag, std::vector<std::string>& log)
        : Effect(context, key / 100, key % 100, Variant::Basic), tag_(std::move(tag)), log_(log) {}

    bool onUnitEnterLane(Elemental* unit) override { return note("enter", unit); }
    bool onUnitLeaveLane(Elemental* unit) override { return note("leave", unit); }
    void onUnitRemovedFromLane(Elemental* unit) override { note("removed", unit); }
    // The former owner arrives as an argument, while the next hook reads the effect's own owner
    // field. A line such as "buff gained 1" therefore also shows that the field was set before the
    // hook ran.
    void onOwnerLost(GamePlayer* previous) override { log_.push_back(tag_ + " lost " + sideOf(previous)); }
    void onOwnerGained() override { log_.push_back(tag_ + " gained " + sideOf(owner)); }
    void onEnd() override { log_.push_back(tag_ + " end"); }

private:
    // The unit is named by its index, the number given to unit(). The constant false becomes the
    // answer of the enter and leave hooks.
    bool note(const char* hook, const Elemental* unit) {
        log_.push_back(tag_ + " " + hook + " " + std::to_string(unit->index));
        return false;
    }

    std::string tag_;
    std::vector<std::string>& log_;
};

class BoardTest : public tq::test::RulesFixture {
protected:
    // The factory is set before a test body can build lanes. Each lane's looks get that lane's
    // index and write into this fixture's log.
    BoardTest() {
        presentation.laneLooks = [this](BoardLane& lane) { return std::make_unique<RecordingLooks>(lane.index, log); };
    }

    Board& board() { return match().board; }
    GamePlayer& blue() { return *match().player(1); }
    GamePlayer& red() { return *match().player(2); }

    // Adds the board root element around the body and returns the path to hand to loadLayout.
    // Layouts with a broken or different root are written without this helper.
    std::string layout(const std::string& name, const std::string& body) {
        return write("data/boards/" + name, "<board>" + body + "</board>");
    }

    // A unit numbered n at x on a side.
    Elemental& unit(int n, float x, GamePlayer* owner = nullptr) {
        // Each unit is allocated on its own, so the references handed out stay valid while the
        // vector grows. The lanes list plain pointers to these units; the fixture owns them.
        units_.push_back(std::make_unique<Elemental>(context, 1, n, Variant::Basic));
        Elemental& made = *units_.back();
        made.transform.position.x = x;
        made.owner = owner;
        return made;
    }

    // Three lanes of 6 and capture 10: [-9, -3], [-3, 3], [3, 9].
    void threeLanes() {
        // The lanes are centred on x 0: the widths add up to 18, so the first lane starts at -9.
        ASSERT_TRUE(board().buildLanes({6, 6, 6}, {10, 10, 10}));
    }

    // Returns the lines since the last call and leaves the log empty. A bare take() throws away
    // the lines of the setup, so that the next comparison sees just the step under test.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::vector<std::string> log;

private:
    std::vector<std::unique_ptr<Elemental>> units_;
};

// The number of lanes follows from both lists: a single width is repeated by its size attribute,
// while several widths give only as many lanes as there are capture values.
TEST_F(BoardTest, LayoutsBuildTheLanes) {
    {
        // One width with a lane count: that many lanes, each with the first capture value.
        ASSERT_TRUE(board().loadLayout(layout("five.xml", "<size size=\"5\">2</size><capture>8, 9</capture>")));
        ASSERT_EQ(board().lanes.size(), 5u);
        // Five lanes of 2 make 10, centred on 0: from -5 to 5.
        EXPECT_EQ(board().lanes[0].xStart, -5);
        EXPECT_EQ(board().lanes[4].xEnd, 5);
        for (const BoardLane& lane : board().lanes) {
            EXPECT_EQ(lane.captureMax, 8);
            EXPECT_EQ(lane.xEnd - lane.xStart, 2);
            // The first and the last lane are the home lanes and cannot be captured; the three
            // between them can.
            EXPECT_EQ(lane.capturable, lane.index != 0 && lane.index != 4);
            EXPECT_EQ(lane.owner, nullptr);
            EXPECT_EQ(lane.captureValue, 0);
        }
    }
    {
        // Three widths and one capture value: one lane, placed by the sum of all three.
        ASSERT_TRUE(board().loadLayout(layout("one.xml", "<size>2,3,4</size><capture>7</capture>")));
        ASSERT_EQ(board().lanes.size(), 1u);
        // The sum 2 + 3 + 4 = 9 puts the left edge at -4.5, and the first width of 2 ends the lane
        // at -2.5. The two widths without a lane still shift the one that is built.
        EXPECT_EQ(board().lanes[0].xStart, -4.5f);
        EXPECT_EQ(board().lanes[0].xEnd, -2.5f);
        // The only lane is first and last at once, so it counts as a home lane.
        EXPECT_FALSE(board().lanes[0].capturable);
    }
    {
        // A lane count of 1 by default.
        ASSERT_TRUE(board().loadLayout(layout("single.xml", "<size>4</size><capture>3</capture>")));
        EXPECT_EQ(board().lanes.size(), 1u);
    }
}

// Two kinds of refusal are told apart. Faults in the first table are found before the lanes are
// touched, so the old ones stay; those in the second show up when the old lanes are already gone,
// and the board ends up empty.
TEST_F(BoardTest, RefusedLayoutsKeepTheLanes) {
    ASSERT_TRUE(board().buildLanes({6, 6, 6}, {10, 10, 10}));
    // The address is kept because an equal lane count alone would not show that these are still
    // the same lanes and not rebuilt ones.
    const BoardLane* first = &board().lanes[0];
    const struct {
        const char* name;
        const char* file;  // null: no file
    } kept[] = {
        {"no file", nullptr},
        {"not XML", "<board><size>1"},
        {"no board", "<layout><size>1</size><capture>1</capture></layout>"},
        {"size empty", "<board><size/><capture>1</capture></board>"},
        {"size without a number", "<board><size>wide</size><capture>1</capture></board>"},
        {"capture empty", "<board><size>1,2</size><capture></capture></board>"},
        {"capture without a number", "<board><size>1,2</size><capture>x1</capture></board>"},
        {"camera empty", "<board><size>1,2</size><capture>1,1</capture><camera/></board>"},
        {"no size", "<board><capture>1</capture></board>"},
        {"no capture", "<board><size>1,2</size></board>"},
        {"one width without a capture value", "<board><size size=\"3\">1</size></board>"},
        {"no lanes", "<board><size size=\"0\">1</size><capture>1</capture></board>"},
        {"too many lanes", "<board><size size=\"4294967295\">1</size><capture>1</capture></board>"},
        {"a negative one-width", "<board><size size=\"2\">-1</size><capture>1</capture></board>"},
    };
    // The lanes are built once for the whole loop, as each refusal has to leave them in place for
    // the next case.
    for (const auto& c : kept) {
        const std::string path = std::string("data/boards/") + c.name + ".xml";
        // With no text the file is never written, so the loader meets a path that does not exist.
        if (c.file)
            write(path, c.file);
        EXPECT_FALSE(board().loadLayout(path)) << c.name;
        ASSERT_EQ(board().lanes.size(), 3u) << c.name;
        EXPECT_EQ(&board().lanes[0], first) << c.name;
    }
    // The negative third width has no capture value and would get no lane, yet the layout is
    // refused: widths are checked beyond the lanes they build. In the last case 3e38 + 3e38 =
    // 6e38, above the largest float of about 3.4e38.
    const struct {
        const char* name;
        const char* body;
    } emptied[] = {
        {"a width of 0", "<size>2,0,2</size><capture>1,1,1</capture>"},
        {"a negative width past the captures", "<size>2,2,-1</size><capture>1</capture>"},
        // Each width is a number, their sum is not: the lanes would have no place.
        {"widths past the largest float together", "<size>3e38,3e38</size><capture>1,1</capture>"},
    };
    for (const auto& c : emptied) {
        // Rebuilt for each case, since the case before left the board empty and an empty result
        // would then prove nothing.
        ASSERT_TRUE(board().buildLanes({6, 6, 6}, {10, 10, 10}));
        EXPECT_FALSE(board().loadLayout(layout(std::string(c.name) + ".xml", c.body))) << c.name;
        EXPECT_TRUE(board().lanes.empty()) << c.name;
        EXPECT_EQ(board().checkpoints.count(), 0u) << c.name;
        // Queries and placements on an empty board answer nothing.
        EXPECT_EQ(board().laneBySide(1, 0), nullptr);
        EXPECT_EQ(board().laneAt(0), nullptr);
        EXPECT_FALSE(board().placeElemental(unit(1, 0), 0));
        EXPECT_FALSE(board().claimHomeLanes(blue()));
    }
}

// The first three numbers become the camera's position. Spaces around the commas do no harm.
TEST_F(BoardTest, LayoutSetsTheMatchCamera) {
    ASSERT_TRUE(board().loadLayout(layout("camera.xml", "<size>2</size><capture>1</capture><camera>1, 2.5,10 ,0</camera>")));
    EXPECT_EQ(match().cameraSettings, (std::array<float, 4>{1, 2.5f, 10, 0}));
    EXPECT_EQ(match().camera.position, (tq::Vector3{1, 2.5f, 10}));
    // The file's fourth number is 0 and stays 0 in the settings, but the camera reports a zoom of
    // 0.00001, a small positive value in place of 0.
    EXPECT_FLOAT_EQ(match().camera.zoom(), 0.00001f);

    // Fewer than four numbers: the camera stays, the lanes are built.
    tq::test::LogCapture capture;
    // Three numbers are too few, yet the layout is accepted and only a log line tells of it. An
    // empty camera element is treated differently: it refuses the whole layout, as the table of
    // kept lanes shows.
    ASSERT_TRUE(board().loadLayout(layout("short.xml", "<size>2,2</size><capture>1,1</capture><camera>5 5 5</camera>")));
    EXPECT_EQ(board().lanes.size(), 2u);
    EXPECT_EQ(match().camera.position, (tq::Vector3{1, 2.5f, 10}));
    EXPECT_EQ(match().cameraSettings[0], 1);
    EXPECT_NE(capture.text().find("Board camera kept"), std::string::npos);
}

TEST_F(BoardTest, Queries) {
    ASSERT_TRUE(board().buildUniformLanes(5, 2, 1));
    // Kind 1 is the single middle lane of an odd count. With an even count there are two middle
    // lanes and both are kind 2, as the four-lane case below shows. Other lanes are 0.
    const struct {
        size_t index;
        int kind;
    } five[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}};
    for (const auto& c : five)
        EXPECT_EQ(board().middleLaneKind(c.index), c.kind) << c.index;
    // Side 1 has its base at lane 0 and side 2 at the last lane; the enemy base is the same pair
    // seen from the other side. Lanes in between are nobody's base.
    EXPECT_TRUE(board().isOwnBase(0, 1) && board().isOwnBase(4, 2));
    EXPECT_FALSE(board().isOwnBase(4, 1) || board().isOwnBase(0, 2) || board().isOwnBase(2, 1));
    EXPECT_TRUE(board().isEnemyBase(0, 2) && board().isEnemyBase(4, 1));
    EXPECT_FALSE(board().isEnemyBase(0, 1) || board().isEnemyBase(3, 2));

    ASSERT_TRUE(board().buildUniformLanes(4, 2, 1));  // [-4,-2] [-2,0] [0,2] [2,4]
    const int four[] = {0, 2, 2, 0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(board().middleLaneKind(i), four[i]) << i;
    // The index counts from the side's own end, so index 1 for side 2 on four lanes is lane 3 - 1
    // = 2. An index past the board stops at the far end: 99 gives lane 3 for side 1 and lane 0 for
    // side 2.
    const struct {
        int side;
        size_t i;
        size_t lane;
    } bySide[] = {{2, 0, 3}, {1, 0, 0}, {1, 99, 3}, {2, 99, 0}, {2, 1, 2}};
    for (const auto& c : bySide)
        EXPECT_EQ(board().laneBySide(c.side, c.i), &board().lanes[c.lane]) << c.side << " " << c.i;

    // A shared boundary belongs to the lower lane.
    EXPECT_EQ(board().laneAt(-2), &board().lanes[0]);
    // The outer edges still belong to the board. Just past them laneAt gives null, unlike
    // placeElemental, which falls back to the nearer end lane.
    EXPECT_EQ(board().laneAt(4), &board().lanes[3]);
    EXPECT_EQ(board().laneAt(4.01f), nullptr);
    EXPECT_EQ(board().laneAt(-4.01f), nullptr);
}

TEST_F(BoardTest, PlacingUnits) {
    ASSERT_TRUE(board().buildUniformLanes(4, 2, 1));
    // x -2 is where lanes 0 and 1 meet, so both of them contain this unit's position.
    Elemental& boundary = unit(1, -2);
    ASSERT_TRUE(board().placeElemental(boundary, 0));
    EXPECT_TRUE(board().lanes[0].holds(&boundary));
    EXPECT_FLOAT_EQ(boundary.transform.position.z, 0.210001f);
    // Again: lane 0 holds it, so the next lane holding its x takes it; the depth stays.
    ASSERT_TRUE(board().placeElemental(boundary, 0));
    EXPECT_TRUE(board().lanes[1].holds(&boundary));
    EXPECT_FLOAT_EQ(boundary.transform.position.z, 0.210001f);

    Elemental& blueUnit = unit(2, 1.5f, &blue());
    Elemental& redUnit = unit(3, -1.5f, &red());
    // Mode -1 moves a unit to the board's left end and 1 to its right end, whatever its x was.
    // Mode 0 leaves x alone and chooses the lane from it.
    board().placeElemental(blueUnit, -1);
    board().placeElemental(redUnit, 1);
    EXPECT_EQ(blueUnit.transform.position.x, -4);
    EXPECT_EQ(redUnit.transform.position.x, 4);
    EXPECT_FLOAT_EQ(redUnit.transform.position.z, 0.210001f);
    EXPECT_TRUE(board().lanes[0].holds(&blueUnit));
    EXPECT_TRUE(board().lanes[3].holds(&redUnit));

    // Outside the board: the nearer end lane.
    Elemental& left = unit(4, -50);
    Elemental& right = unit(5, 50);
    board().placeElemental(left, 0);
    board().placeElemental(right, 0);
    EXPECT_TRUE(board().lanes[0].holds(&left));
    EXPECT_TRUE(board().lanes[3].holds(&right));
    // The unit was placed twice and sits in lanes 0 and 1. One removal takes it out of both, so
    // the second call finds nothing and returns false.
    EXPECT_TRUE(board().removeElemental(boundary));
    EXPECT_FALSE(board().lanes[0].holds(&boundary) || board().lanes[1].holds(&boundary));
    EXPECT_FALSE(board().removeElemental(boundary));
}

// Capture is one signed number per lane: side 1 pushes it down towards -captureMax, side 2 up
// towards +captureMax. A held lane first falls back to neutral, and only a further push gives it
// to the other side.
TEST_F(BoardTest, Captures) {
    threeLanes();
    BoardLane& middle = board().lanes[1];
    // Sets the clock to 1, which is why the capture message below runs until 1 + 2 = 3.
    frame(1.0);
    {
        // Amount 0 on a neutral lane: allowed, nothing changes.
        EXPECT_TRUE(middle.addCapture(&red(), 0));
        EXPECT_EQ(middle.captureValue, 0);
        EXPECT_EQ(middle.owner, nullptr);
    }
    // Reset puts the value at the new owner's full end, here -10 for side 1.
    middle.setOwner(&blue(), OwnerReset::Reset);
    EXPECT_EQ(middle.captureValue, -10);
    take();
    // Full for its own side: refused.
    EXPECT_FALSE(middle.addCapture(&blue(), 0));
    // Side 2 pushes 25: neutral at +15, no message.
    EXPECT_TRUE(middle.addCapture(&red(), 25));
    EXPECT_EQ(middle.owner, nullptr);
    // -10 + 25 = 15. The overshoot is kept while the lane is neutral, so the fraction is 15 / 10 =
    // 1.5; the cap of 10 applies once side 2 owns the lane.
    EXPECT_EQ(middle.captureValue, 15);
    EXPECT_FLOAT_EQ(middle.captureFraction(), 1.5f);
    EXPECT_EQ(take(), (std::vector<std::string>{"1 capture 1.5 neutral", "1 flag sounds", "1 side 0"}));
    // Side 2 again, even with 0: its lane at +10, with the message until now + 2.
    EXPECT_TRUE(middle.addCapture(&red(), 0));
    EXPECT_EQ(middle.owner, &red());
    EXPECT_EQ(middle.captureValue, 10);
    EXPECT_EQ(take(), (std::vector<std::string>{"1 capture 1", "1 flag sounds", "1 side 2", "1 message 0 until 3"}));
    // Its owner tops it up, capped at the maximum; the other side eats into it.
    middle.captureValue = 4;
    // The value was set to 4 to leave room, because a push by the owner on a full lane is refused.
    // 4 + 100 stops at 10, and side 1's 3 then brings it to 7.
    EXPECT_TRUE(middle.addCapture(&red(), 100));
    EXPECT_EQ(middle.captureValue, 10);
    EXPECT_TRUE(middle.addCapture(&blue(), 3));
    EXPECT_EQ(middle.captureValue, 7);
    EXPECT_EQ(middle.owner, &red());
    // Neutral progress toward side 1.
    middle.setOwner(nullptr, OwnerReset::Reset);
    // From 0 the push reaches -4, short of the -10 that would make the lane side 1's.
    EXPECT_TRUE(middle.addCapture(&blue(), 4));
    EXPECT_EQ(middle.captureValue, -4);
    EXPECT_EQ(middle.owner, nullptr);

    // The home lanes cannot be captured.
    EXPECT_FALSE(board().lanes[0].addCapture(&red(), 100));

    // An infinite capture value: never changes hands; the path shows -1, +1 or 0. A capture
    // value of 0 is the same, never a division of 0 by 0.
    for (const float max : {std::numeric_limits<float>::infinity(), 0.0f}) {
        // The maximum is set before setOwner, which works out the full value from it. Infinity
        // over infinity and 0 over 0 are both not a number, so the fraction has to come from the
        // owner instead of a division.
        middle.captureMax = max;
        middle.setOwner(nullptr, OwnerReset::Reset);
        EXPECT_EQ(middle.captureFraction(), 0) << max;
        middle.setOwner(&blue(), OwnerReset::Reset);
        EXPECT_EQ(middle.captureFraction(), -1) << max;
        // Only the infinite maximum is pushed against: even 1e30 is finite, so the push is
        // accepted but the owner stays.
        if (max != 0) {
            EXPECT_TRUE(middle.addCapture(&red(), 1e30f));
            EXPECT_EQ(middle.owner, &blue());
        }
        middle.setOwner(&red(), OwnerReset::Reset);
        EXPECT_EQ(middle.captureFraction(), 1) << max;
    }
}

// A global effect raises a held lane's maximum to infinity: the path, which showed part of the
// lane, shows it held in full at the other side's next attempt.
TEST_F(BoardTest, AHeldLaneRaisedToInfinityIsRedrawnHeld) {
    threeLanes();
    BoardLane& middle = board().lanes[1];
    middle.setOwner(&blue(), OwnerReset::Reset);
    // -10 + 4 = -6, so side 1 still holds the lane at a fraction of -0.6.
    EXPECT_TRUE(middle.addCapture(&red(), 4));
    take();
    middle.captureMax = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(middle.addCapture(&red(), 4));
    EXPECT_EQ(middle.owner, &blue());
    // The single line shows that just the path is redrawn. The owner did not change, so neither
    // the flag nor the side is told again.
    EXPECT_EQ(take(), std::vector<std::string>{"1 capture -1"});
}

// The lane's looks load for the match's day or night.
TEST_F(BoardTest, LooksLoadForDayOrNight) {
    threeLanes();
    // Day or night is read at the moment of the call: lane 1 loads before the switch and stays
    // with the day, lane 2 loads after it.
    board().lanes[1].loadLooks();
    match().state.night = true;
    board().lanes[2].loadLooks();
    EXPECT_EQ(take(), (std::vector<std::string>{"1 looks by day", "2 looks by night"}));
}

TEST_F(BoardTest, LaneEffectsHearTheirUnits) {
    threeLanes();
    BoardLane& lane = board().lanes[1];
    // Both effects are locals put into the lane's slots by plain pointer. They must be taken out
    // again before the test ends.
    RecordingEffect buff(context, 305, "buff", log), enchant(context, 409, "enchant", log);
    lane.laneBuff = &buff;
    lane.laneEnchant = &enchant;
    Elemental& a = unit(1, 0), &b = unit(2, 1);
    // A neutral lane tells nobody of arrivals.
    lane.addElemental(&a);
    EXPECT_EQ(take(), std::vector<std::string>{});
    lane.setOwner(&blue(), OwnerReset::Reset);
    // The effects hear of the new owner before the looks do, buff first and enchant second. The
    // unit already standing in the lane causes no enter line.
    EXPECT_EQ(take(), (std::vector<std::string>{"buff gained 1", "enchant gained 1", "1 capture -1",
                                                "1 flag muted", "1 side 1"}));
    lane.addElemental(&b);
    EXPECT_EQ(take(), (std::vector<std::string>{"buff enter 2", "enchant enter 2"}));
    // Removal: the enchant alone, removed then leave.
    EXPECT_TRUE(lane.removeElemental(&b));
    EXPECT_EQ(take(), (std::vector<std::string>{"enchant removed 2", "enchant leave 2"}));
    // The unit is gone already, so the answer is false and no effect is told.
    EXPECT_FALSE(lane.removeElemental(&b));
    EXPECT_EQ(take(), std::vector<std::string>{});

    // Strays, in lane order, each leaving its lane's effects, then placed where they stand.
    BoardLane& first = board().lanes[0];
    first.setOwner(&blue(), OwnerReset::Reset);
    RecordingEffect firstBuff(context, 305, "first", log);
    first.laneBuff = &firstBuff;
    Elemental& c = unit(3, -8), &d = unit(4, -7);
    first.addElemental(&c);
    first.addElemental(&d);
    lane.addElemental(&b);
    take();
    // a now stands in lane 2, c in lane 1 and b in lane 0. d moves too, but -5 is still inside
    // lane 0's [-9, -3], so it is not a stray.
    a.transform.position.x = 5;
    c.transform.position.x = 1;
    d.transform.position.x = -5;
    b.transform.position.x = -4;
    board().rezoneElementals();
    EXPECT_EQ(board().strays, (std::vector<Elemental*>{&c, &a, &b}));
    // The strays have all left before the first one is placed. Here the buff hears leave as well,
    // whereas removeElemental told the enchant alone. Unit 1 arrives silently, since lane 2 is
    // neutral and has no effects.
    EXPECT_EQ(take(), (std::vector<std::string>{"first leave 3", "buff leave 1", "enchant leave 1", "buff leave 2",
                                                "enchant leave 2", "buff enter 3", "enchant enter 3", "first enter 2"}));
    EXPECT_EQ(first.units, (std::vector<Elemental*>{&d, &b}));
    EXPECT_EQ(lane.units, std::vector<Elemental*>{&c});
    EXPECT_EQ(board().lanes[2].units, std::vector<Elemental*>{&a});

    // Expiring lane effects of a key on the lanes a side owns.
    board().expireLaneEffects(305, &blue());
    EXPECT_EQ(take(), (std::vector<std::string>{"first end", "buff end"}));
    // The key matches the enchant on the middle lane, but side 1 owns that lane, so asking for
    // side 2 ends nothing.
    board().expireLaneEffects(409, &red());
    EXPECT_EQ(take(), std::vector<std::string>{});

    // Distinct buff keys per side: side 1 holds two lanes with 305.
    board().countUniqueLaneBuffs();
    // Entry 0 is side 1 and entry 1 is side 2. The key 305 on two lanes counts once. Both effects
    // were told to end above but still sit in their slots, so they are counted.
    EXPECT_EQ(board().uniqueLaneBuffs, (std::array<float, 2>{1, 0}));
    RecordingEffect other(context, 204, "other", log);
    BoardLane& last = board().lanes[2];
    last.laneBuff = &other;
    // A change of owner recounts by itself, so the next check needs no call. Writing laneBuff
    // directly does not, which is why the later step calls countUniqueLaneBuffs.
    last.setOwner(&red(), OwnerReset::Reset);
    EXPECT_EQ(board().uniqueLaneBuffs, (std::array<float, 2>{1, 1}));
    lane.laneBuff = &other;
    board().countUniqueLaneBuffs();
    // Side 1 now holds 305 and 204, two different keys. Side 2 also holds 204, and the sides are
    // counted apart.
    EXPECT_EQ(board().uniqueLaneBuffs, (std::array<float, 2>{2, 1}));
    // The effects die with this test body while the board lives on in the fixture, so the lanes
    // must let go of their pointers first.
    first.laneBuff = first.laneEnchant = lane.laneBuff = lane.laneEnchant = last.laneBuff = nullptr;
}

// A world whose streamed zone "MainArea" holds the three proxies, published as the process's.
class BoardWorldTest : public BoardTest {
protected:
    // Writes an area file with the three proxies, loads it and hands it to the world as the
    // content of one zone. The x values differ, -7, 0 and 0.25, so a log line shows which proxy a
    // frame came from.
    BoardWorldTest() {
        const std::string path = write(
            "data/world/main.area",
            R"(<area rid="AREA"><visibility><group type="linear" name="proxies"/></visibility><static>
                 <entity name="StonepathProxy" visibility="proxies"><prototype rid="Entity"/>
                   <transform type="euler">-7 0.5 0</transform></entity>
                 <entity name="BannerProxy" visibility="proxies"><prototype rid="Entity"/>
                   <transform type="euler">0 1 0</transform></entity>
                 <entity name="StoneProxy" visibility="proxies"><prototype rid="Entity"/>
                   <transform type="euler">0.25 0 0</transform></entity>
               </static></area>)");
        area = tq::resourceCast<tq::WorldArea>(areas.get(path));
        tq::WorldZoneDesc zone;
        zone.name = "MainArea";
        zone.content = area;
        zone.polygon = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
        world.addZones({zone});
        // A failed load is only skipped here, because gtest's fatal assertions cannot be used in a
        // constructor. The test checks the pointer itself before relying on it.
        if (area)
            area->setName("MainArea");
        // The state is set by hand, so the zone counts as loaded without streaming having to run.
        world.zonesByName.at("MainArea")->state = tq::ZoneState::Loaded;
        context.worldManager = &world;
    }

    tq::ResourceManager areas;
    tq::WorldArea* area = nullptr;
    // Must stay declared before the world, whose construction takes this pool; members are built
    // in the order of their declaration.
    tq::GLContextPool pool;
    tq::WorldManager world{pool};
};

TEST_F(BoardWorldTest, TheWorldPlacesTheLooksAndTheHomeLanesAreClaimed) {
    ASSERT_NE(area, nullptr);
    {
        // One lane: no marker, no flag; side 2 claims it last.
        ASSERT_TRUE(board().buildLanes({6}, {10}));
        board().buildFromWorld();
        // The lane is first reset to neutral, which tells its looks the capture, flag and side,
        // and only then placed.
        EXPECT_EQ(take(), (std::vector<std::string>{"0 capture 0 neutral", "0 flag muted", "0 side 0",
                                                    "0 place path at -7 stone at 0.25"}));
        // Both claims succeed on the single lane. The second replaces the first, so the value ends
        // at side 2's +10.
        EXPECT_TRUE(board().claimHomeLanes(blue()));
        EXPECT_TRUE(board().claimHomeLanes(red()));
        EXPECT_EQ(board().lanes[0].owner, &red());
        EXPECT_EQ(board().lanes[0].captureValue, 10);
        EXPECT_FALSE(board().lanes[0].capturable);
        take();
    }
    {
        // Two lanes: none capturable, lane 1 marked.
        ASSERT_TRUE(board().buildLanes({6, 6}, {10, 10}));
        board().buildFromWorld();
        const std::vector<std::string> calls = take();
        // Three reset lines for each of two lanes make 6, two placements make 8, and lane 1's
        // marker picture is the ninth. That is why lane 1's lines start at index 3 and the
        // placements at 6.
        ASSERT_EQ(calls.size(), 9u);
        EXPECT_EQ(calls[3], "1 capture 0 neutral");
        EXPECT_EQ(calls[6], "0 place path at -7 stone at 0.25");
        EXPECT_EQ(calls[7], "1 place marker path at -7 stone at 0.25");
        // Only the start of the line is compared, since the picture number is drawn at random.
        EXPECT_EQ(calls[8].rfind("1 marker ", 0), 0u);
        EXPECT_FALSE(board().lanes[0].capturable || board().lanes[1].capturable);
    }
    {
        // Three lanes: the middle one has the flag; home claims at -M and +M.
        threeLanes();
        board().buildFromWorld();
        const std::vector<std::string> calls = take();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "1 place flag marker path at -7 stone at 0.25"), calls.end());
        board().claimHomeLanes(blue());
        board().claimHomeLanes(red());
        // A claim mutes the path as well as the flag and shows the fraction at once at -1 or 1.
        // The middle lane is told nothing.
        EXPECT_EQ(take(), (std::vector<std::string>{"0 path muted", "0 capture -1", "0 flag muted", "0 side 1",
                                                    "2 path muted", "2 capture 1", "2 flag muted", "2 side 2"}));
        EXPECT_EQ(board().lanes[0].captureValue, -10);
        EXPECT_EQ(board().lanes[2].captureValue, 10);
        EXPECT_EQ(board().lanes[1].owner, nullptr);
    }
    // The world's "General" group exists, made by the board, and is emptied at every build.
    tq::WorldArea::VisibilityGroup* general = world.area.findVisibilityGroup("General");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->kind(), tq::PartitionKind::Linear);
    // The frames carry the whole position of their proxies, including the y that the recorded
    // looks do not write down.
    EXPECT_EQ(board().pathFrame.position, (tq::Vector3{-7, 0.5f, 0}));
    EXPECT_EQ(board().bannerFrame.position, (tq::Vector3{0, 1, 0}));
}

// The pictures come from the board's own generator: the match's is left as it was.
TEST_F(BoardWorldTest, MarkersDifferAndHoldAtMostTwoRarePictures) {
    // Lane 0 gets no marker, so six lanes show five pictures.
    ASSERT_TRUE(board().buildUniformLanes(6, 2, 1));
    const std::vector<uint32_t> common = {1, 8, 11, 16, 18, 19, 23};
    // A copy taken before the builds. At the end one number is drawn from each generator; they
    // agree only if the builds drew nothing from the match's own.
    tq::Random untouched = context.random;
    const auto pictures = [&] {
        board().buildFromWorld();
        std::vector<uint32_t> shown;
        for (size_t i = 1; i < board().lanes.size(); ++i)
            shown.push_back(board().lanes[i].markerIndex);
        return shown;
    };
    std::set<std::vector<uint32_t>> boards;
    for (int build = 0; build < 1000; ++build) {
        std::vector<uint32_t> shown = pictures();
        // Stored before the sort further down, so the same pictures in another lane order count as
        // a different board.
        boards.insert(shown);
        const auto rare = std::count_if(shown.begin(), shown.end(), [&](uint32_t p) {
            return std::find(common.begin(), common.end(), p) == common.end();
        });
        // With five pictures shown, at most two outside the common list means at least three from
        // it.
        EXPECT_LE(rare, 2) << build;
        // Sorting brings equal pictures side by side, where adjacent_find can see them, and puts
        // the largest last for the range check.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << build;
        EXPECT_LT(shown.back(), 24u);
    }
    // Chance repeats are allowed for, but more than 900 different boards in 1000 builds show that
    // the pictures really change from build to build.
    EXPECT_GT(boards.size(), 900u);
    EXPECT_EQ(context.random.u32(), untouched.u32());
}

TEST_F(BoardTest, ARestartWithoutTheWorldResetsEveryLane) {
    threeLanes();
    RecordingEffect buff(context, 305, "buff", log);
    board().claimHomeLanes(blue());
    board().claimHomeLanes(red());
    BoardLane& middle = board().lanes[1];
    // One large push is enough on a neutral lane: from 0 it passes -10 and side 1 owns the lane. A
    // lane held by the other side would only have become neutral.
    middle.addCapture(&blue(), 100);
    middle.laneBuff = &buff;
    ASSERT_EQ(middle.owner, &blue());
    board().lanes[2].addCapture(&blue(), 3);
    take();
    // No world manager, no "MainArea": the lanes are reset all the same.
    board().buildFromWorld();
    const std::vector<std::string> calls = take();
    // Resetting the lane tells its buff that side 1 lost it; the loop below then finds the slot
    // empty.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "buff lost 1"), calls.end());
    for (const BoardLane& lane : board().lanes) {
        EXPECT_EQ(lane.owner, nullptr);
        EXPECT_EQ(lane.captureValue, 0);
        EXPECT_EQ(lane.laneBuff, nullptr);
        EXPECT_EQ(lane.markerIndex, 0u);
    }
    // The reset lanes can be claimed again as in a new match, and the middle one stays neutral.
    board().claimHomeLanes(blue());
    board().claimHomeLanes(red());
    EXPECT_EQ(board().lanes[0].owner, &blue());
    EXPECT_EQ(board().lanes[1].owner, nullptr);
    EXPECT_EQ(board().lanes[2].owner, &red());
    EXPECT_EQ(board().lanes[2].captureValue, 10);
}

// Towers at x 0 with displays that write down what they show.
class BoardTowerTest : public BoardTest {
protected:
    // The factory has to be set before the towers are handed over. Side 1 gets its tower first, so
    // displays[0] is side 1's and displays[1] side 2's.
    BoardTowerTest() {
        presentation.towerDisplays = [this](Tower&) {
            auto display = std::make_unique<tq::test::RecordingTowerDisplay>();
            displays.push_back(display.get());
            return display;
        };
        for (GamePlayer* side : {&blue(), &red()})
            side->setTower(std::make_unique<Tower>());
    }

    float towerX(GamePlayer& side) { return side.tower->transform().position.x; }

    // Plain pointers for looking on; the displays themselves are handed over as unique pointers by
    // the factory.
    std::vector<tq::test::RecordingTowerDisplay*> displays;
};

TEST_F(BoardTowerTest, HomeClaimsMoveTheTowersToTheOuterEnds) {
    threeLanes();
    board().claimHomeLanes(blue());
    board().claimHomeLanes(red());
    EXPECT_EQ(towerX(blue()), -9);
    EXPECT_EQ(towerX(red()), 9);
    // One lane: both sides claim it, each tower at its own end of it.
    ASSERT_TRUE(board().buildLanes({6}, {10}));
    board().claimHomeLanes(blue());
    board().claimHomeLanes(red());
    // The single lane of 6 runs from -3 to 3, so the towers still stand apart although both sides
    // claim the same lane.
    EXPECT_EQ(towerX(blue()), -3);
    EXPECT_EQ(towerX(red()), 3);
    // A side without a tower still claims its lane.
    blue().setTower(nullptr);
    EXPECT_TRUE(board().claimHomeLanes(blue()));
}

TEST_F(BoardTowerTest, UnitsEnteringAtAnEndFlashTheirOwnTower) {
    threeLanes();
    // mode is the second argument of placeElemental. The tower that flashes follows from the
    // unit's owner, not from the end it enters at: side 1 at the far end still flashes its own. An
    // air value of 2 flashes the top, 0 the bottom; mode 0 or no owner flashes nothing.
    const struct {
        const char* name;
        GamePlayer* owner;
        int32_t air;
        int mode;
        std::vector<std::string> blueShows, redShows;
    } cases[] = {
        {"side 1 at its end", &blue(), 0, -1, {"flash bottom 0.5"}, {}},
        {"side 2 at its end", &red(), 0, 1, {}, {"flash bottom 0.5"}},
        {"an air unit", &red(), 2, 1, {}, {"flash top 0.5"}},
        {"side 1 at the far end", &blue(), 0, 1, {"flash bottom 0.5"}, {}},
        {"placed where it stands", &blue(), 1, 0, {}, {}},
        {"no side", nullptr, 0, -1, {}, {}},
    };
    for (const auto& c : cases) {
        Elemental& placed = unit(1, 0, c.owner);
        placed.air = c.air;
        ASSERT_TRUE(board().placeElemental(placed, c.mode)) << c.name;
        // Taking the lines also empties the display, so each case sees only its own flash.
        EXPECT_EQ(displays[0]->take(), c.blueShows) << c.name;
        EXPECT_EQ(displays[1]->take(), c.redShows) << c.name;
    }
}

// Checkpoints are built along with the lanes, in lane order, and each points at its lane. They
// have a collider but no physics actor, and do not pass for units.
TEST_F(BoardTest, OneCheckpointPerLane) {
    ASSERT_TRUE(board().buildLanes({4, 4, 4}, {1, 1, 1}));  // [-6,-2] [-2,2] [2,6]
    ASSERT_EQ(board().checkpoints.count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        BoardCheckpoint* checkpoint = board().checkpoints.items[i]->asBoardCheckpoint();
        ASSERT_NE(checkpoint, nullptr);
        EXPECT_EQ(checkpoint->lane, &board().lanes[i]);
        EXPECT_EQ(checkpoint->physicsActor(), nullptr);
        EXPECT_EQ(checkpoint->asElemental(), nullptr);
    }
    auto* box = dynamic_cast<tq::AlignedBox*>(board().checkpoints.items[2]->collider());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind(), tq::kAlignedBoxKind);
    // Lane 2 runs from 2 to 6, so its middle is 4. The box reaches 0.25 to either side of it in x,
    // and 0.5 around 0 in y and z.
    EXPECT_EQ(box->minimum(), (tq::Vector3{3.75f, -0.5f, -0.5f}));
    EXPECT_EQ(box->maximum(), (tq::Vector3{4.25f, 0.5f, 0.5f}));
    // A rebuild frees the old checkpoints and makes new ones.
    ASSERT_TRUE(board().buildLanes({4}, {1}));
    ASSERT_EQ(board().checkpoints.count(), 1u);
    board().checkpoints.items[0]->updateColliders();
    // The pointer has to follow the rebuild: it names the new lane 0, not one of the three lanes
    // that were replaced.
    EXPECT_EQ(board().checkpoints.items[0]->asBoardCheckpoint()->lane, &board().lanes[0]);
}

// Loads the real layouts from the game data instead of files written by the test, with a match
// context of its own in place of the fixture's.
TEST(BoardDataTest, TheBoardLayoutsLoad) {
    tq::test::GameDataFolder data;
    tq::test::OwnMatchContext own(&data.manager);
    MatchContext& match = own.context;
    const struct {
        const char* path;
        size_t lanes;
        float width, capture;
    } boards[] = {{"data/boards/b3.xml", 3, 6, 10}, {"data/boards/b5.xml", 5, 3.6f, 8}};
    for (const auto& b : boards) {
        ASSERT_TRUE(match.board.loadLayout(b.path)) << b.path;
        ASSERT_EQ(match.board.lanes.size(), b.lanes) << b.path;
        EXPECT_FLOAT_EQ(match.board.lanes[0].xEnd - match.board.lanes[0].xStart, b.width);
        // Both boards end at the same place: 3 * 6 / 2 = 9 and 5 * 3.6 / 2 = 9. The tolerance
        // allows for rounding, as 3.6 has no exact float.
        EXPECT_NEAR(match.board.lanes.back().xEnd, b.width * static_cast<float>(b.lanes) / 2, 1e-5);
        EXPECT_EQ(match.board.lanes[1].captureMax, b.capture);
        EXPECT_EQ(match.cameraSettings, (std::array<float, 4>{0, 2.5f, 10, 1}));
    }
}

} // namespace
