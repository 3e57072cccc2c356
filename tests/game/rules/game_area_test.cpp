/*
 * Writes small area files, loads them for a match and checks what their properties did to items,
 * tints, positions and the match's night flag. The fixture's load runs the whole sequence, binding
 * the world to the match and a seed, then loadFromFile, reload and finishLoad, and hands back the
 * area for the checks. Towers and lanes get recording doubles through the presentation factories;
 * both kinds write into one shared log, so a test can compare the order of calls across them.
 */
#include "game/rules/game_area.h"

#include "engine/core/gl_context_pool.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_manager.h"
#include "game/rules/board.h"
#include "game/rules/game_player.h"
#include "game/rules/lane_looks.h"
#include "game/rules/tower.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tq::ResourceState;

// Records the tints a tower or a lane's marker takes, and the lanes' loads.
struct Tints {
    std::vector<std::string> log;
};

// Writes down just the hue, the x of the vector. std::to_string prints six decimals, so a hue of
// 0.25 is logged as "tower 0.250000".
class TintedTower : public NullTowerDisplay {
public:
    explicit TintedTower(Tints& tints) : tints_(tints) {}
    void tint(const tq::Vector3& hsl) override { tints_.log.push_back("tower " + std::to_string(hsl.x)); }

private:
    Tints& tints_;
};

class TintedLane : public NullLaneLooks {
public:
    TintedLane(size_t index, Tints& tints) : index_(index), tints_(tints) {}
    void loadLooks(bool night) override {
        tints_.log.push_back("lane " + std::to_string(index_) + (night ? " looks by night" : " looks by day"));
    }
    void tintMarker(const tq::Vector3& hsl) override {
        tints_.log.push_back("marker " + std::to_string(index_) + " " + std::to_string(hsl.x));
    }

private:
    size_t index_;
    Tints& tints_;
};

class GameAreaTest : public tq::test::RulesFixture {
protected:
    // The factories have to be set before a test builds towers or lanes, or those would not get
    // the recording doubles. The log they share belongs to the fixture.
    GameAreaTest() {
        presentation.towerDisplays = [this](Tower&) { return std::make_unique<TintedTower>(tints); };
        presentation.laneLooks = [this](BoardLane& lane) { return std::make_unique<TintedLane>(lane.index, tints); };
    }
    // Undoes the bindWorld of load while world, a member, still exists: members are destroyed
    // after this body has run.
    ~GameAreaTest() override { GameArea::unbindWorld(world); }

    // An area file of the properties and the static items, loaded for the match with the seed on
    // this thread, then finished as the game thread does.
    enum class Finish : bool { Later, Now };
    // Each call writes a file with a new number, so one area does not overwrite another. The
    // result of reload is not returned; a test reads state() instead, also for refused loads.
    std::unique_ptr<GameArea> load(const std::string& properties, const std::string& items, uint32_t seed = 1,
                                   const std::string& groups = "", Finish finish = Finish::Now) {
        const std::string path = write("data/world/test" + std::to_string(files_++) + ".area",
                                       "<area rid=\"GameArea\">" + properties + "<visibility>" + groups +
                                           "</visibility><static>" + items + "</static></area>");
        GameArea::bindWorld(world, {.match = &context, .seed = seed});
        auto area = std::make_unique<GameArea>();
        area->owner = &world;
        area->loadFromFile(path, &manager);
        area->reload(ResourceState::LoadDeferred, &manager);
        if (finish == Finish::Now)
            area->finishLoad();
        return area;
    }

    // n plain entities named prefix0.. in the group.
    static std::string members(const std::string& prefix, int n, const std::string& group) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "<entity name=\"" + prefix + std::to_string(i) + "\" visibility=\"" + group +
                    "\"><prototype rid=\"Entity\"/></entity>";
        return text;
    }

    static std::string group(const std::string& name) { return "<group type=\"linear\" name=\"" + name + "\"/>"; }

    Tints tints;
    tq::GLContextPool contexts;
    // Declared after contexts because it is constructed from it, and members are initialised in
    // the order of their declaration.
    tq::WorldManager world{contexts, &bus};

private:
    int files_ = 0;
};

TEST_F(GameAreaTest, FiltersKeepARandomSubsetAndDeleteTheRest) {
    // The index is the number kept. The upper count is exclusive, so 2 to 5 allows 2, 3 or 4
    // items, and slots 0 to 4 are enough.
    std::vector<bool> seen(5);
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        auto area = load(R"(<properties><filter group="props" mincount="2" maxcount="5"/>
                                        <filter group="few" mincount="2" maxcount="5"/></properties>)",
                         members("prop", 10, "props") + members("few", 3, "few"), seed, group("props") + group("few"));
        ASSERT_EQ(area->state(), ResourceState::Loaded);
        const size_t kept = area->findVisibilityGroup("props")->items.size();
        EXPECT_GE(kept, 2u);
        EXPECT_LE(kept, 4u);
        seen[kept] = true;
        // Three items are fewer than the four a draw may ask for, so this filter also covers a
        // draw larger than its group.
        EXPECT_LE(area->findVisibilityGroup("few")->items.size(), 3u);
        // The dropped ones are gone from the area.
        size_t found = 0;
        // Each lookup that succeeds adds one, so the sum is the number of props still known to the
        // area by name.
        for (int i = 0; i < 10; ++i)
            found += area->findItem(tq::hashString("prop" + std::to_string(i))) != nullptr;
        EXPECT_EQ(found, kept);
    }
    EXPECT_TRUE(seen[2] && seen[3] && seen[4]);
}

TEST_F(GameAreaTest, TintsStayWithinTheirRanges) {
    struct Case {
        const char* hsl;
        // Limits of the resulting hue, which is h plus the random part. First case: 0.5 plus a
        // part from -0.1 up to 0 gives 0.4 to 0.5. Second case: 0.3 plus a part from 0 up to 0.2
        // gives 0.3 to 0.5.
        float low, high;
    };
    // The random part is lo + u × hi, clamped to [lo, hi]: with lo -0.1 it never exceeds 0.
    for (const Case& c : {Case{R"(h="0.5" minh="-0.1" maxh="0.1")", 0.4f, 0.5f},
                          Case{R"(h="0.3" minh="0" maxh="0.2")", 0.3f, 0.5f}}) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            auto area = load(std::string("<properties><hslmod group=\"Grass\"><hsl ") + c.hsl +
                                 " s=\"0.2\" l=\"0.1\"/></hslmod></properties>",
                             members("grass", 1, "Grass"), seed, group("Grass"));
            ASSERT_TRUE(area->grassTint()) << c.hsl;
            EXPECT_GE(area->grassTint()->x, c.low - 1e-6f) << c.hsl;
            EXPECT_LT(area->grassTint()->x, c.high) << c.hsl;
            EXPECT_FLOAT_EQ(area->grassTint()->y, 0.2f);
            EXPECT_FLOAT_EQ(area->grassTint()->z, 0.1f);
        }
    }
}

TEST_F(GameAreaTest, GrassTintReachesBothTowersAndEveryLaneMarker) {
    ASSERT_TRUE(match().board.buildLanes({6, 6, 6}, {10, 10, 10}));
    for (int side = 1; side <= 2; ++side)
        match().player(side)->setTower(std::make_unique<Tower>());
    tints.log.clear();
    auto area = load(R"(<properties night="true"><hslmod group="Grass"><hsl h="0.25"/></hslmod></properties>)",
                     members("grass", 2, "Grass"), 1, group("Grass"));
    // The whole sequence is compared, so order and number both count: towers first, then for each
    // lane its looks before its marker's tint. Two grass items still give one tint per tower, not
    // one per item.
    EXPECT_EQ(tints.log, (std::vector<std::string>{"tower 0.250000", "tower 0.250000", "lane 0 looks by night",
                                                   "marker 0 0.250000", "lane 1 looks by night", "marker 1 0.250000",
                                                   "lane 2 looks by night", "marker 2 0.250000"}));
}

TEST_F(GameAreaTest, NightFollowsEachLoadedArea) {
    // The returned area is dropped at once; the flag is read from the match, where it outlives the
    // area. The second load has no "night" and must set it back to false.
    load(R"(<properties night="true"/>)", "");
    EXPECT_TRUE(match().state.night);
    load("<properties/>", "");
    EXPECT_FALSE(match().state.night);
}

TEST_F(GameAreaTest, TwoTargetsMoveByTheSamePick) {
    const std::string items = R"(<entity name="A" visibility="props"><prototype rid="Entity"/><transform type="euler">1 0 0</transform></entity>
        <entity name="B" visibility="props"><prototype rid="Entity"/><transform type="euler">0 2 0</transform></entity>)";
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // One of the two transforms is picked per load and added to each target's position. With
        // the first, A ends at 1.5 0 0 and B at 0.5 2 0; with the second, A ends at 1 0 3 and B at
        // 0 2 3. "Missing" names no item and must not keep the others from moving.
        auto area = load(R"(<properties><transformmod target="A,B,Missing">
            <transform type="euler">0.5 0 0</transform><transform type="euler">0 0 3</transform>
            </transformmod></properties>)",
                         items, seed, group("props"));
        const tq::Vector3 a = dynamic_cast<tq::EntityInterface*>(area->findItem(tq::hashString("A")))->transform().position;
        const tq::Vector3 b = dynamic_cast<tq::EntityInterface*>(area->findItem(tq::hashString("B")))->transform().position;
        EXPECT_FLOAT_EQ(a.x - 1, b.x);
        EXPECT_FLOAT_EQ(a.y, b.y - 2);
        EXPECT_FLOAT_EQ(a.z, b.z);
        EXPECT_TRUE((a.x == 1.5f && a.z == 0) || (a.x == 1 && a.z == 3)) << a.x << " " << a.z;
    }
}

TEST_F(GameAreaTest, RefusalsAndEmptyChoices) {
    tq::test::LogCapture capture;
    {
        // No "properties": refused, nothing loaded.
        auto area = load("", members("prop", 1, "props"), 1, group("props"));
        EXPECT_EQ(area->state(), ResourceState::Refused);
        // The item can still be found by name after the refusal, so the static list has been read;
        // only its load must not have happened.
        EXPECT_NE(dynamic_cast<tq::Resource*>(area->findItem(tq::hashString("prop0")))->state(), ResourceState::Loaded);
        EXPECT_NE(capture.take().find("no \"properties\""), std::string::npos);
    }
    {
        // "maxcount" not above "mincount" keeps "mincount".
        auto area = load(R"(<properties><filter group="props" mincount="3" maxcount="3"/></properties>)",
                         members("prop", 5, "props"), 1, group("props"));
        EXPECT_EQ(area->findVisibilityGroup("props")->items.size(), 3u);
        EXPECT_NE(capture.take().find("keeps its \"mincount\" of 3"), std::string::npos);
    }
    {
        // A tint and a move without candidates are skipped; a missing group too.
        auto area = load(R"(<properties><hslmod group="Grass"/><transformmod target="A"/>
                                        <filter group="nothing" mincount="1" maxcount="2"/></properties>)",
                         members("grass", 1, "Grass"), 1, group("Grass"));
        EXPECT_EQ(area->state(), ResourceState::Loaded);
        EXPECT_FALSE(area->grassTint());
        const std::string logged = capture.take();
        EXPECT_NE(logged.find("has no \"hsl\""), std::string::npos);
        EXPECT_NE(logged.find("without \"transform\""), std::string::npos);
    }
}

// Without a GL context, what draws waits unloaded, and so do the tints, until finishLoad.
TEST_F(GameAreaTest, DrawnItemsWaitForAGlContext) {
    auto area = load(R"(<properties><hslmod group="Grass"><hsl h="0.25"/></hslmod></properties>)",
                     R"(<entity name="Sun" visibility="Grass"><prototype rid="Entity"><renderable rid="Renderable"/></prototype></entity>)" +
                         members("grass", 1, "Grass"),
                     1, group("Grass"), Finish::Later);
    // Loaded is reached already here, so it does not tell that the area is finished; finished()
    // does.
    EXPECT_EQ(area->state(), ResourceState::Loaded);
    EXPECT_FALSE(area->finished());
    EXPECT_FALSE(area->grassTint());
    // A plain entity loads as far as it can (it has nothing to draw); the sun is not read yet.
    EXPECT_EQ(dynamic_cast<tq::Resource*>(area->findItem(tq::hashString("grass0")))->state(), ResourceState::Incomplete);
    EXPECT_NE(dynamic_cast<tq::Resource*>(area->findItem(tq::hashString("Sun")))->state(), ResourceState::Incomplete);
    EXPECT_EQ(area->dependents().size(), 2u);
}

} // namespace
