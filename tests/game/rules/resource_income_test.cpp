/*
 * Checks how a player's income in four elements becomes skill charge, and which calls that sends
 * to the skill bar. A test fills a player's slots with skills, often gives the player a bar that
 * logs its calls, ticks income by hand, then compares charges and log lines. Where time matters,
 * the clock moves first, cooldowns are changed next and the tick comes last, so the tick sees
 * both. The closing test leaves the fixture and compares two long runs bit for bit.
 */
#include "game/rules/game_player.h"

#include "game/player/achievements_control.h"
#include "game/rules/cooldown.h"
#include "game/rules/skill.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/achievements_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// An element's number is one more than its place in ElementAmounts, so kFire income is the third
// amount. Element 0 stands for no element and has no place there.
constexpr int kAir = 1, kWater = 2, kFire = 3, kEarth = 4;

// A skill bar that writes down what it is told, one line a call.
class RecordingBar : public SkillBarView {
public:
    explicit RecordingBar(size_t buttons) : buttons_(buttons) {}

    size_t buttonCount() const override { return buttons_; }
    void setRadial(size_t b, float sweep) override { note("radial " + std::to_string(b) + " " + number(sweep)); }
    void setProgress(size_t b, float charge) override { note("progress " + std::to_string(b) + " " + number(charge)); }
    void showReady(size_t b) override { note("ready " + std::to_string(b)); }
    void showNotReady(size_t b) override { note("notready " + std::to_string(b)); }
    void setCastable(size_t b, bool castable) override {
        note("castable " + std::to_string(b) + " " + (castable ? "yes" : "no"));
    }
    void pressButton(size_t b) override { note("press " + std::to_string(b)); }
    BuffBarView* buffBar() override { return nullptr; }
    BuffBarView* debuffBar() override { return nullptr; }
    // Kept apart from the logged lines, so that changes of the rates do not disturb the exact
    // button sequences the tests compare.
    void setResourceTexts(float air, float water, float fire, float earth) override {
        texts = {air, water, fire, earth};
        ++textWrites;
    }

    // Hands over the lines and leaves the log empty, so each call returns just what was told since
    // the last one.
    std::vector<std::string> take() { return std::exchange(lines_, {}); }

    ElementAmounts texts{};
    int textWrites = 0;

private:
    // With %g the trailing zeros go: 1.0f reads "1" and 0.5f reads "0.5", the form the expected
    // lines are written in.
    static std::string number(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    void note(std::string line) { lines_.push_back(std::move(line)); }

    size_t buttons_;
    std::vector<std::string> lines_;
};

class ResourceIncomeTest : public tq::test::RulesFixture {
protected:
    ResourceIncomeTest() {
        context.achievements = &achievements;
        blue().prepareForMatch();
        red().prepareForMatch();
    }

    GamePlayer& blue() { return *match().player(1); }
    GamePlayer& red() { return *match().player(2); }

    // A loaded-looking skill in the next slot of the player's bar, with a cooldown of its own.
    Skill& addSkill(GamePlayer& player, int element, float cost, float max = 1, float charge = 0) {
        // The slot number is the size of the list before the push, and empty slots count too: a
        // skill added after one skill and one empty slot gets slot 2.
        auto skill = std::make_unique<Skill>(context, element, static_cast<int>(player.skills.size()), Variant::Basic);
        skill->side = player.side;
        skill->costElement = element;
        skill->cost = cost;
        skill->maxCharge = max;
        skill->charge = charge;
        // The name holds side and slot, so two skills in different slots or on different sides do
        // not ask for the same shared cooldown.
        skill->cooldown = match().sharedCooldown("Own" + std::to_string(player.side) + "_" +
                                                 std::to_string(player.skills.size()));
        player.skills.push_back(std::move(skill));
        // The list holds pointers, so this reference outlives later pushes that grow the list. It
        // ends when a test clears the skills, which is why the loops add their skills anew in each
        // pass.
        return *player.skills.back();
    }

    RecordingBar& giveBar(GamePlayer& player, size_t buttons) {
        auto bar = std::make_unique<RecordingBar>(buttons);
        // Taken before the move: the bar stays where it is on the heap while its ownership goes to
        // the presentation, so the test can go on reading it.
        RecordingBar& recording = *bar;
        presentation.giveSkillBar(player, std::move(bar));
        return recording;
    }

    AchievementsControl achievements;
};

TEST_F(ResourceIncomeTest, RatesAndTheirModifiers) {
    GamePlayer& p = blue();
    RecordingBar& bar = giveBar(p, 0);
    p.setIncomeRates({10, 10, 10, 10});
    p.addResources({2, -20, 0, 0});
    p.scaleResourceRates({0.5f, 1, 1, 2});
    // The addition comes before the factor, and the result is held at 0 or above: air (10 + 2) *
    // 0.5 = 6, water 10 - 20 = -10 gives 0, earth 10 * 2 = 20.
    EXPECT_EQ(p.incomeRates(), (ElementAmounts{6, 0, 10, 20}));
    EXPECT_EQ(bar.texts, (ElementAmounts{6, 0, 10, 20}));

    p.resources[3].max = 15;
    // The earlier modifiers still work on the new base rates: air is 6 again, fire's -5 is raised
    // to 0, and earth's 10 * 2 = 20 is cut to the max of 15. As the second call of this setter, it
    // also brings the text writes counted at the end to five.
    p.setIncomeRates({10, 10, -5, 10});
    EXPECT_EQ(p.incomeRates(), (ElementAmounts{6, 0, 0, 15}));
    // Back to the base, without the clamp: -5 stays.
    p.resetResourceModifiers();
    EXPECT_EQ(p.incomeRates(), (ElementAmounts{10, 10, -5, 10}));
    EXPECT_EQ(bar.texts, p.incomeRates());
    // The reset lifts the cap written straight into the field above, besides putting the factor
    // and the addition back to neutral.
    EXPECT_EQ(p.resources[3].max, std::numeric_limits<float>::max());
    EXPECT_EQ(p.resources[0].mult, 1);
    EXPECT_EQ(p.resources[1].add, 0);
    // Each of the four setters wrote the texts.
    EXPECT_EQ(bar.textWrites, 5);
}

TEST_F(ResourceIncomeTest, EvenSharing) {
    const struct {
        float max;
        float first, second;
    } caps[] = {{1, 1, 1}, {2, 1, 1.5f}};
    for (const auto& c : caps) {
        blue().skills.clear();
        Skill& a = addSkill(blue(), kFire, 3, c.max);
        Skill& b = addSkill(blue(), kFire, 2, c.max);
        Skill& none = addSkill(blue(), 0, 5, 1, 0.25f);
        Skill& free = addSkill(blue(), 0, 0, 3);
        frame(0.5);
        // 12 fire a second over half a second is 6, so 3 for each of the two fire skills; the two
        // skills of element 0 do not lower the share. At cost 3 that is a charge of 1, at cost 2
        // it is 1.5, which a max of 1 cuts to 1.
        blue().tickResources({0, 0, 12, 0}, ShareRule::Even, IncomeScale::PerFrame);
        EXPECT_FLOAT_EQ(a.charge, c.first) << c.max;
        EXPECT_FLOAT_EQ(b.charge, c.second) << c.max;
        // Element 0 earns nothing; a free skill is full.
        EXPECT_EQ(none.charge, 0.25f);
        EXPECT_EQ(free.charge, 3);
        // previousCharge keeps the charge from before the tick, not the one just reached.
        EXPECT_EQ(a.previousCharge, 0);
    }
    {
        // What a full skill cannot take is lost; once, the frame step does not count.
        blue().skills.clear();
        Skill& full = addSkill(blue(), kWater, 2, 1, 1);
        Skill& other = addSkill(blue(), kWater, 2, 1, 0);
        // Each skill's share is 1 water, half a charge at cost 2. The full skill's share is not
        // passed on, or the other would reach 1; scaled by the last frame of 0.5 s, it would reach
        // just 0.25.
        blue().tickResources({0, 2, 0, 0}, ShareRule::Even, IncomeScale::Once);
        EXPECT_EQ(full.charge, 1);
        EXPECT_FLOAT_EQ(other.charge, 0.5f);
    }
}

TEST_F(ResourceIncomeTest, SmartSharingPassesOverflowWithinAnElement) {
    for (const ShareRule rule : {ShareRule::Smart, ShareRule::Even}) {
        blue().skills.clear();
        Skill& first = addSkill(blue(), kWater, 2, 1, 0.9f);
        Skill& second = addSkill(blue(), kWater, 2, 1, 0);
        Skill& fire = addSkill(blue(), kFire, 2, 1, 0);
        blue().tickResources({0, 2, 0, 0}, rule, IncomeScale::Once);
        EXPECT_FLOAT_EQ(first.charge, 1);
        // Both shares are 1 water, but the first skill needs just 0.2 to go from 0.9 to 1. Smart
        // sharing passes the other 0.8 on, so the second gets 1.8 / 2 = 0.9; even sharing leaves
        // it at 1 / 2 = 0.5.
        EXPECT_FLOAT_EQ(second.charge, rule == ShareRule::Smart ? 0.9f : 0.5f);
        // Never across elements.
        EXPECT_EQ(fire.charge, 0);
    }
    {
        // All full: lost. A free skill is full under smart sharing too.
        blue().skills.clear();
        Skill& a = addSkill(blue(), kAir, 1, 1, 1);
        Skill& b = addSkill(blue(), kAir, 1, 2, 2);
        Skill& free = addSkill(blue(), 0, 0, 1, 0);
        blue().tickResources({50, 0, 0, 0}, ShareRule::Smart, IncomeScale::Once);
        EXPECT_EQ(a.charge, 1);
        EXPECT_EQ(b.charge, 2);
        EXPECT_EQ(free.charge, 1);
    }
    {
        // A share too small to change a charge ends the loop.
        blue().skills.clear();
        Skill& big = addSkill(blue(), kEarth, 1e30f, 1, 0.5f);
        Skill& small = addSkill(blue(), kEarth, 1, 1, 0.99f);
        // The small skill needs 0.01 of its half and the rest is left for the big one, where less
        // than 1 / 1e30 vanishes in float beside 0.5. Income is then left over while a skill is
        // still not full, so waiting for either to run out would never end.
        blue().tickResources({0, 0, 0, 1}, ShareRule::Smart, IncomeScale::Once);
        EXPECT_EQ(big.charge, 0.5f);
        EXPECT_EQ(small.charge, 1);
    }
}

TEST_F(ResourceIncomeTest, ButtonsFollowChargeAndCooldowns) {
    Skill& skill = addSkill(blue(), kWater, 10, 2);
    RecordingBar& bar = giveBar(blue(), 1);
    Cooldown& own = *skill.cooldown;
    Cooldown& global = *blue().globalCooldown;
    // The rows run in order on one skill and build on each other: charge and cooldowns carry over,
    // so a row moved or removed changes what the later ones expect. At cost 10, 5 water adds half
    // a charge.
    const struct {
        const char* step;
        double seconds;              // frame before the tick
        void (*action)(Skill&, Cooldown& own, Cooldown& global);
        float water;
        std::vector<std::string> expected;
    } frames[] = {
        {"half a charge", 0, nullptr, 5, {"radial 0 0", "progress 0 0.5", "castable 0 no"}},
        {"the first charge", 0, nullptr, 5, {"radial 0 0", "progress 0 1", "ready 0", "castable 0 yes"}},
        {"still one", 0, nullptr, 0, {"radial 0 0", "progress 0 1", "castable 0 yes"}},
        {"own cooldown starts", 0, [](Skill&, Cooldown& o, Cooldown&) { o.start(2); }, 5,
         {"radial 0 1", "progress 0 1.5", "notready 0", "castable 0 no"}},
        {"own cooldown runs", 1, nullptr, 0, {"radial 0 0.5", "progress 0 1.5", "notready 0", "castable 0 no"}},
        {"own cooldown ends holding a charge", 1, nullptr, 0,
         {"radial 0 0", "progress 0 1.5", "ready 0", "castable 0 yes"}},
        {"global cooldown", 0, [](Skill&, Cooldown&, Cooldown& g) { g.start(4); }, 0,
         {"radial 0 1", "progress 0 1.5", "castable 0 no"}},
        {"own cooldown of 4 s", 2, [](Skill&, Cooldown& o, Cooldown& g) { g.reset(); o.start(4); }, 0,
         {"radial 0 1", "progress 0 1.5", "notready 0", "castable 0 no"}},
        // A global cooldown of 2 s ends with the own one: the own sweep counts.
        {"tie", 2, [](Skill&, Cooldown&, Cooldown& g) { g.start(2); }, 0,
         {"radial 0 0.5", "progress 0 1.5", "notready 0", "castable 0 no"}},
        // Stopped at once: nothing to sweep, and the own cooldown has just ended.
        {"span 0", 0, [](Skill&, Cooldown& o, Cooldown& g) { o.reset(); g.reset(); }, 0,
         {"radial 0 0", "progress 0 1.5", "ready 0", "castable 0 yes"}},
    };
    for (const auto& f : frames) {
        if (f.seconds > 0)
            frame(f.seconds);
        // Runs after the clock has moved and before the tick, so a cooldown started here shows its
        // full sweep of 1 in the same row.
        if (f.action)
            f.action(skill, own, global);
        blue().tickResources({0, f.water, 0, 0}, ShareRule::Even, IncomeScale::Once);
        EXPECT_EQ(bar.take(), f.expected) << f.step;
    }
    // A new slot holding a charge shows the ready look at its first tick.
    RecordingBar& wide = giveBar(blue(), 2);
    Skill& extra = addSkill(blue(), kWater, 10, 1, 1);
    blue().tickResources({0, 0, 0, 0}, ShareRule::Even, IncomeScale::Once);
    // Slot 0 gets no "ready" on the new bar: its charge was there before this tick and no cooldown
    // of its own ended. The call follows such a change, not the state.
    EXPECT_EQ(wide.take(), (std::vector<std::string>{"radial 0 0", "progress 0 1.5", "castable 0 yes", "radial 1 0",
                                                     "progress 1 1", "ready 1", "castable 1 yes"}));
    // A slot the bar has no button for is charged but gets no calls.
    RecordingBar& narrow = giveBar(blue(), 1);
    extra.charge = 0;
    blue().tickResources({0, 10, 0, 0}, ShareRule::Even, IncomeScale::Once);
    // 5 water each takes the first skill from 1.5 to its max of 2. The second whole charge brings
    // no further "ready", as the button was already up.
    EXPECT_EQ(narrow.take(), (std::vector<std::string>{"radial 0 0", "progress 0 2", "castable 0 yes"}));
    EXPECT_EQ(extra.charge, 0.5f);
}

// A reset (a restart) empties the charges and lowers every button, the ready ones too: the ticks
// raise a button only when a charge arrives.
TEST_F(ResourceIncomeTest, AResetLowersEveryButton) {
    RecordingBar& bar = giveBar(blue(), 2);
    addSkill(blue(), kWater, 10, 1, 1);
    addSkill(blue(), kWater, 10);
    blue().tickResources({0, 0, 0, 0}, ShareRule::Even, IncomeScale::Once);
    const std::vector<std::string> charged = bar.take();
    // Makes sure a button really was raised, or the reset below would prove nothing about lowering
    // a ready one.
    ASSERT_NE(std::find(charged.begin(), charged.end(), "ready 0"), charged.end());
    blue().resetSkills();
    // Slot 1 never held a charge, yet it is told too: the reset does not look at what a button
    // showed before.
    EXPECT_EQ(bar.take(), (std::vector<std::string>{"notready 0", "notready 1"}));
}

TEST_F(ResourceIncomeTest, Resources85GoesToTheLoneHumanOnly) {
    const struct {
        const char* name;
        bool opponentNotLocal, ai, remote;
        ElementAmounts rates;
        bool unlocked;
    } cases[] = {
        {"lone human", true, false, false, {85, 1, 1, 1}, true},
        {"below 85", true, false, false, {84.9f, 84, 84, 84}, false},
        {"a rate of 0", true, false, false, {90, 0, 1, 1}, false},
        {"computer's side", true, true, false, {90, 1, 1, 1}, false},
        {"remote side", true, false, true, {90, 1, 1, 1}, false},
        {"local two players", false, false, false, {90, 1, 1, 1}, false},
    };
    for (const auto& c : cases) {
        // A new rig for each case, so an unlock in one row cannot carry over into the next.
        tq::test::AchievementsRig rig(&bus);
        context.achievements = &rig.control;
        context.playerProfile = &rig.current;
        GamePlayer& p = red();
        p.opponentNotLocal = c.opponentNotLocal;
        p.ai = c.ai;
        p.remote = c.remote;
        // With this step 85 a second yields just 21.25, so the first case would fail if the scaled
        // income were compared.
        frame(0.25);
        // The rates before the frame step count.
        p.tickResources(c.rates, ShareRule::Even, IncomeScale::PerFrame);
        EXPECT_EQ(rig.control.isUnlocked(AchievementsControl::kResources85), c.unlocked) << c.name;
        // The profile belongs to the rig, which ends with this pass, so the context must not keep
        // pointing at it.
        context.playerProfile = nullptr;
    }
    context.achievements = &achievements;
}

// Blue has empty slots between and after its skills, red has the same skills without gaps. Equal
// charges show that an empty slot takes no share: 0.5 fire each a tick gives 0.375 and 0.75 after
// three.
TEST_F(ResourceIncomeTest, EmptySlotsAreSkipped) {
    for (const ShareRule rule : {ShareRule::Even, ShareRule::Smart}) {
        blue().skills.clear();
        red().skills.clear();
        Skill& a = addSkill(blue(), kFire, 4);
        blue().skills.emplace_back();
        Skill& b = addSkill(blue(), kFire, 2);
        blue().skills.emplace_back();
        RecordingBar& bar = giveBar(blue(), 4);
        Skill& a2 = addSkill(red(), kFire, 4);
        Skill& b2 = addSkill(red(), kFire, 2);
        for (int i = 0; i < 3; ++i) {
            blue().tickResources({0, 0, 1, 0}, rule, IncomeScale::Once);
            red().tickResources({0, 0, 1, 0}, rule, IncomeScale::Once);
        }
        EXPECT_EQ(a.charge, a2.charge);
        EXPECT_EQ(b.charge, b2.charge);
        EXPECT_GT(b.charge, 0);
        // Calls for buttons 0 and 2 only.
        for (const std::string& line : bar.take()) {
            // The button number follows the first space in each line, and one character is enough
            // for a bar of four.
            const char button = line[line.find(' ') + 1];
            EXPECT_TRUE(button == '0' || button == '2') << line;
        }
    }
}

// Both sides, one sharing evenly and one smartly, over 10,000 frames of uneven length, casting
// whenever a skill is castable; every charge of every frame folded into one list.
std::vector<float> playFrames() {
    // Context, clock and bus are local to the call, so nothing from the first run can reach the
    // second.
    tq::test::OwnMatchContext own;
    own.clock.tick();
    MatchContext& match = own.context;
    match.sharedCooldown("GCDPlayer11")->defaultDuration = 0.5;
    std::vector<float> charges;
    for (int side = 1; side <= 2; ++side) {
        GamePlayer& p = *match.player(side);
        p.prepareForMatch();
        for (int i = 0; i < 12; ++i) {
            auto skill = std::make_unique<Skill>(match, 1, i, Variant::Basic);
            skill->costElement = 1 + i % 4;
            skill->cost = 3.0f + static_cast<float>(i % 5) * 1.7f;
            skill->maxCharge = 1.0f + static_cast<float>(i % 3);
            skill->cooldownTime = 0.25 * (i % 4);
            skill->globalCooldownTime = 0.1;
            // Slots i and i + 6 of a side share one cooldown although their elements and cooldown
            // times differ, so a cast in one also blocks the other.
            skill->cooldown = match.sharedCooldown("C" + std::to_string(side) + std::to_string(i % 6));
            p.skills.push_back(std::move(skill));
        }
        p.setIncomeRates({10, 7.5f, 12.25f, 3});
    }
    // Fixed steps instead of real time: four frames make 67 ms, and the whole run covers 167.5 s.
    const int64_t frameNanos[] = {16'000'000, 17'000'000, 33'000'000, 1'000'000};
    for (int f = 0; f < 10000; ++f) {
        own.ticks += frameNanos[f % 4];
        own.clock.tick();
        own.bus.pump();
        for (int side = 1; side <= 2; ++side) {
            GamePlayer& p = *match.player(side);
            p.tickResources(p.incomeRates(), side == 1 ? ShareRule::Even : ShareRule::Smart, IncomeScale::PerFrame);
            // One slot a frame gets its chance to cast, the same on both sides, so each slot comes
            // up every 12 frames. The tick has run by then, so income of this frame can already
            // complete the charge.
            Skill& cast = *p.skills[static_cast<size_t>(f % 12)];
            if (cast.charge >= 1 && !cast.cooldown->active && !p.globalCooldown->active)
                cast.startCooldowns(p);
            for (const auto& skill : p.skills)
                charges.push_back(skill->charge);
        }
    }
    return charges;
}

TEST(ResourceIncomeDeterminismTest, TwoRunsGiveTheSameCharges) {
    const std::vector<float> first = playFrames();
    const std::vector<float> second = playFrames();
    // 10,000 frames of 12 skills on 2 sides. The check also keeps the comparison below from
    // passing on empty lists.
    ASSERT_EQ(first.size(), 10000u * 24);
    // Compares the bytes, which is stricter than comparing values: 0 and -0 would count as
    // different.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

} // namespace
