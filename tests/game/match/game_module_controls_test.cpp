#include "game/match/game_module.h"

#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "tests/engine/input/fake_raw_input.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The players of a match: side 1 computer-played or not, side 2 a human.
std::string sides(bool firstAi) {
    std::string text;
    for (int id = 1; id <= 2; ++id) {
        const bool ai = id == 1 && firstAi;
        text += "<player id=\"" + std::to_string(id) + "\" towerhp=\"5\" ai=\"" + (ai ? "1" : "0") +
                "\"><resources air=\"0\" water=\"0\" fire=\"0\" earth=\"0\"/><skill tier=\"1\" number=\"1\"/>"
                "<aibrain>data/ai/brains/balanced.xml</aibrain></player>";
    }
    return text;
}

// A match with the input manager, the raw mouse feed (on a system the test plays) and pointer
// slots 0 and 1 of an interface of its own.
class GameModuleControlsTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override {
        for (int slot = 0; slot < 2; ++slot)
            ui.setPointer(&pointers[slot], slot, true);
        MatchContext& context = harness.context();
        context.ui = &ui;
        context.input = &input;
        context.mouse = &mouse;
    }
    void TearDown() override {
        harness.unload();
        MatchContext& context = harness.context();
        context.ui = nullptr;
        context.input = nullptr;
        context.mouse = nullptr;
    }

    // The active contexts of the input manager with their priorities.
    std::vector<std::pair<tq::InputContext*, int32_t>> contexts() const {
        std::vector<std::pair<tq::InputContext*, int32_t>> listed;
        for (tq::InputContext* each : input.activeContexts())
            listed.emplace_back(each, each->priority());
        return listed;
    }

    tq::test::FakeRawInput raw;
    tq::RawInputMouseFeed mouse{raw};
    tq::InputManager input;
    tq::UIManager ui;
    tq::UIPointer pointers[2];
};

// The area is the middle box for two humans at one machine, nearly the whole window for one; the
// match's contexts are pushed while it is loaded and the feed gets its defaults back at unload.
TEST_F(GameModuleControlsTest, TheMatchKeepsTheCursorsInItsAreaAndItsContextsWhileLoaded) {
    const struct {
        const char* name;
        bool firstAi;
        tq::ClientRect area;
        bool singleMouse;
    } cases[] = {
        {"two humans", false, {590, 310, 690, 410}, false},
        {"one human", true, {5, -20, 1275, 720}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(harness.load(profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                                                       "<map>data/maps/combat.xml</map>", sides(c.firstAi))),
                                 3));
        GameModule& match = harness.match();
        ASSERT_NE(match.gameplayContext, nullptr);
        ASSERT_NE(match.debugContext, nullptr);
        EXPECT_EQ(contexts(), (std::vector<std::pair<tq::InputContext*, int32_t>>{{match.gameplayContext, 1},
                                                                                   {match.debugContext, -1}}));
        EXPECT_FALSE(match.gameplayContext->actionName(tq::hashString("SkillApply_Player2")).empty());
        ASSERT_TRUE(harness.begin());
        const tq::ClientRect bounds = mouse.bounds();
        EXPECT_EQ((std::vector<int32_t>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
                  (std::vector<int32_t>{c.area.left, c.area.top, c.area.right, c.area.bottom}));
        EXPECT_TRUE(mouse.trapCursor);
        EXPECT_EQ(mouse.singleMouse, c.singleMouse);
        EXPECT_EQ(pointers[0].hardware, c.singleMouse);
        EXPECT_EQ(pointers[0].enabled, !c.firstAi);
        EXPECT_TRUE(pointers[1].enabled);
        EXPECT_EQ(match.player(2)->pointer, &pointers[1]);

        harness.unload();
        EXPECT_TRUE(contexts().empty());
        EXPECT_FALSE(mouse.trapCursor);
        EXPECT_FALSE(mouse.clipToClient);
        EXPECT_TRUE(mouse.singleMouse);
        tq::RawInputMouseFeed fresh{raw};
        EXPECT_EQ(mouse.bounds().right, fresh.bounds().right);
        EXPECT_EQ(match.player(1)->actionListeners.size(), 0u);
    }
}

} // namespace
