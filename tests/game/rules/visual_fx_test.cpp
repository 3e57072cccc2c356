#include "game/rules/visual_fx.h"

#include "engine/core/resource_manager.h"
#include "game/rules/visual_entity.h"
#include "tests/game/match/data_folder_fixture.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/game/rules/recorded_visual_entity.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::RecordedVisualEntity;
using Lines = std::vector<std::string>;

// A recorded entity element whose stages end after the seconds given (below 0: never).
std::string entity(double enter, double exit) {
    return "<entity rid=\"RecordedVisualEntity\" enter=\"" + std::to_string(enter) + "\" exit=\"" +
           std::to_string(exit) + "\"/>";
}

class VisualFXTest : public tq::test::RulesFixture {
protected:
    // A visual of the class read from a file of the test's own with the body, bound to the match.
    template <class T = VisualFX>
    std::unique_ptr<T> visual(const std::string& body, const std::string& rid = "VisualFX") {
        const std::string path = write("data/gfx/v" + std::to_string(++files_) + ".xml",
                                       "<visual rid=\"" + rid + "\">" + body + "</visual>");
        auto fx = std::make_unique<T>();
        EXPECT_EQ(fx->loadFromFile(path, &manager), tq::ResourceState::Loaded);
        fx->bindMatch(context);
        return fx;
    }

    static RecordedVisualEntity& entityOf(VisualFX& fx, size_t i) {
        return dynamic_cast<RecordedVisualEntity&>(*fx.entities.at(i));
    }

    double now() const { return context.matchTime(); }

    // Frames of a quarter second until the condition holds (at most 10 s); the seconds taken.
    double secondsUntil(const std::function<bool()>& done) {
        const double start = now();
        for (int f = 0; f < 40 && !done(); ++f)
            frame(0.25);
        return now() - start;
    }

    static bool shown(const VisualFX& fx) { return fx.entered || fx.exiting; }

    // A match time as the recorded entities write it.
    static std::string at(double time) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", time);
        return text;
    }

private:
    int files_ = 0;
};

TEST_F(VisualFXTest, AnEntryLastsUntilItsEndTimeAndAtLeastItsStage) {
    const struct {
        const char* name;
        std::string body;
        double exitsAfter;
    } cases[] = {
        {"a stage of 3 s", entity(3, -1), 3},
        {"a stage of 1 s", entity(1, -1), 2},
        {"the longer of two", entity(1, -1) + entity(2.5, -1), 2.5},
        {"a stage without end", entity(-1, -1), 2},
        {"no entities", "", 2},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<VisualFX> fx = visual(c.body);
        const double start = now();
        fx->enter(start + 2);
        EXPECT_TRUE(fx->entered) << c.name;
        EXPECT_DOUBLE_EQ(fx->endTime, start + c.exitsAfter) << c.name;
        EXPECT_DOUBLE_EQ(secondsUntil([&] { return !fx->entered; }), c.exitsAfter) << c.name;
        EXPECT_TRUE(fx->exiting) << c.name;
        EXPECT_EQ(fx->endTime, -1) << c.name;
    }
}

TEST_F(VisualFXTest, ANegativeEndKeepsTheVisualUntilItIsToldToGo) {
    const std::unique_ptr<VisualFX> fx = visual(entity(1, -1));
    {
        // Until exit.
        fx->enter(-1);
        EXPECT_EQ(fx->endTime, -1);
        frame(10);
        EXPECT_TRUE(fx->entered);
        fx->exit();
        EXPECT_TRUE(fx->exiting);
        frame(0);
        EXPECT_FALSE(shown(*fx));
    }
    {
        // Until a lifetime of 0 or more.
        fx->enter(-1);
        frame(10);
        fx->setLifetime(now() + 1);
        EXPECT_DOUBLE_EQ(secondsUntil([&] { return !fx->entered; }), 1);
    }
    {
        // A lifetime below 0 calls off a pending exit.
        fx->enter(now() + 2);
        fx->setLifetime(-1);
        EXPECT_EQ(fx->endTime, -1);
        frame(10);
        EXPECT_TRUE(fx->entered);
    }
}

TEST_F(VisualFXTest, TheRemovalWaitsForTheLatestExitStage) {
    const std::unique_ptr<VisualFX> fx = visual(entity(-1, 0.5) + entity(-1, 1.5) + entity(-1, -1));
    fx->enter(-1);
    const double start = now();
    fx->exit();
    EXPECT_TRUE(fx->exiting);
    const double removedAfter = secondsUntil([&] { return !fx->exiting; });
    EXPECT_DOUBLE_EQ(removedAfter, 1.5);
    for (size_t i = 0; i < 3; ++i) {
        RecordedVisualEntity& each = entityOf(*fx, i);
        EXPECT_FALSE(each.inWorld) << i;
        EXPECT_EQ(each.take(), (Lines{"enter at " + at(start), "world", "exit at " + at(start), "gone"})) << i;
    }
}

TEST_F(VisualFXTest, WithoutEntitiesAStageEndsAtOnce) {
    const std::unique_ptr<VisualFX> fx = visual("");
    // A time already past: the exit comes with the next delivery, the removal with the one after.
    frame(5);
    fx->enter(now() - 1);
    frame(0);
    EXPECT_TRUE(fx->exiting);
    frame(0);
    EXPECT_FALSE(shown(*fx));
    // Exiting directly.
    fx->enter(-1);
    fx->exit();
    frame(0);
    EXPECT_FALSE(shown(*fx));
}

TEST_F(VisualFXTest, APausedMatchClockHoldsBothTimers) {
    const std::unique_ptr<VisualFX> fx = visual(entity(-1, 1));
    tq::ClockChannel& matchClock = clock.channels[MatchContext::kMatchChannel];
    fx->enter(now() + 1);
    matchClock.paused = true;
    frame(5);
    EXPECT_TRUE(fx->entered);
    matchClock.paused = false;
    EXPECT_DOUBLE_EQ(secondsUntil([&] { return !fx->entered; }), 1);
    matchClock.paused = true;
    frame(5);
    EXPECT_TRUE(fx->exiting);
    matchClock.paused = false;
    EXPECT_DOUBLE_EQ(secondsUntil([&] { return !fx->exiting; }), 1);
}

TEST_F(VisualFXTest, EnteringAgainRestartsTheEntryAndReArmsTheExit) {
    const std::unique_ptr<VisualFX> fx = visual(entity(0.5, 1));
    RecordedVisualEntity& only = entityOf(*fx, 0);
    fx->enter(now() + 2);
    frame(1);
    only.take();
    fx->enter(now() + 2);
    EXPECT_EQ(only.take(), (Lines{"enter at " + at(now()), "world"}));
    EXPECT_DOUBLE_EQ(secondsUntil([&] { return !fx->entered; }), 2);
    // Entering during the exit stage calls the removal off.
    frame(0.5);
    fx->enter(-1);
    frame(3);
    EXPECT_TRUE(fx->entered);
    EXPECT_TRUE(only.inWorld);
}

TEST_F(VisualFXTest, EntitiesAreReadInFileOrderAndFollowTheVisual) {
    const std::unique_ptr<VisualFX> fx =
        visual(entity(1, -1) + "<entity rid=\"Entity\"/><entity/><entity rid=\"NoSuchClass\"/>" + entity(2, -1));
    ASSERT_EQ(fx->entities.size(), 2u);
    EXPECT_EQ(entityOf(*fx, 0).enterSeconds, 1);
    EXPECT_EQ(entityOf(*fx, 1).enterSeconds, 2);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(entityOf(*fx, i).parent, &fx->transform) << i;
    // Entering places the visual at its x.
    fx->x = -4.5f;
    fx->enter(-1);
    EXPECT_EQ(fx->transform.position.x, -4.5f);
    entityOf(*fx, 0).take();
    entityOf(*fx, 1).take();
    // The pictures go to the first entity, the mirroring to every one.
    fx->setTexId(3);
    fx->setTextureIndex(2);
    fx->mirror();
    EXPECT_EQ(fx->texId, 3);
    EXPECT_EQ(entityOf(*fx, 0).take(), (Lines{"texID 3", "layer 2", "mirror"}));
    EXPECT_EQ(entityOf(*fx, 1).take(), (Lines{"mirror"}));
    // Without entities only the picture asked for is kept.
    const std::unique_ptr<VisualFX> bare = visual("");
    bare->setTexId(3);
    bare->setTextureIndex(1);
    bare->mirror();
    EXPECT_EQ(bare->texId, 3);
}

TEST_F(VisualFXTest, APromptShakesItsFirstEntity) {
    const std::unique_ptr<CombatPrompt> prompt = visual<CombatPrompt>(entity(1, 1) + entity(1, 1), "CombatPrompt");
    EXPECT_EQ(prompt->shaker.target, &entityOf(*prompt, 0).local);
    // Read again without entities, it has nothing to shake, and a restart does nothing.
    prompt->loadFromFile(write("data/gfx/bare.xml", "<prompt rid=\"CombatPrompt\"/>"), &manager);
    EXPECT_EQ(prompt->shaker.target, nullptr);
    prompt->restartShake();
    EXPECT_EQ(prompt->shaker.step, 0u);
    EXPECT_EQ(prompt->shaker.endTime, 0);
    EXPECT_EQ(prompt->shaker.tasks[0].getManager(), nullptr);
    // A prompt is a visual to its callers, a visual no prompt.
    EXPECT_EQ(tq::resourceCast<VisualFX>(prompt.get()), prompt.get());
    VisualFX plain;
    EXPECT_EQ(tq::resourceCast<CombatPrompt>(&plain), nullptr);
}

TEST_F(VisualFXTest, TheTimersRunOnTheMatchBusAlone) {
    tq::test::OwnMatchContext other;
    other.clock.tick();
    VisualFX fx;
    fx.bindMatch(other.context);
    fx.enter(0.5);
    other.ticks += 1'000'000'000;
    other.clock.tick();
    frame(1);
    EXPECT_TRUE(fx.entered);
    other.bus.pump();
    EXPECT_FALSE(fx.entered);
}

// Even without a match module the match's world takes a removed instance from its manager.
TEST_F(VisualFXTest, ARemovedInstanceGoesToTheWorldsTransientList) {
    VisualFX* fx = createVisualFX(context, write("data/gfx/combat/flash.xml", "<visual rid=\"VisualFX\"/>"));
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(manager.isKnown(fx));
    EXPECT_EQ(fx->context, &context);
    fx->enter(0);
    frame(0);
    frame(0);
    EXPECT_FALSE(manager.isKnown(fx));
    ASSERT_EQ(context.world.transientFX().size(), 1u);
    EXPECT_EQ(context.world.transientFX().front().get(), fx);
}

// After the first visual of a file, the next ones are made as its class from the cached document
// alone, each an instance of its own that the manager knows; a document read again is trusted no
// more than the file: gone, no visual; changed, the new class.
TEST_F(VisualFXTest, VisualsOfAFileMadeBeforeTakeItsClassFromTheCachedDocument) {
    const std::string path = write("data/gfx/combat/kept.xml", "<visual rid=\"CombatPrompt\"/>");
    VisualFX* first = createVisualFX(context, path);
    ASSERT_NE(first, nullptr);
    std::filesystem::remove(path);
    VisualFX* second = createVisualFX(context, path);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->typeId(), CombatPrompt::kTypeId);
    EXPECT_EQ(second->state(), tq::ResourceState::Loaded);
    EXPECT_EQ(second->getPath(), path);
    EXPECT_EQ(second->context, &context);
    std::string name, firstName;
    ASSERT_TRUE(manager.findId(second, name) && manager.findId(first, firstName));
    EXPECT_NE(name, firstName);
    EXPECT_EQ(name.substr(name.find('@')), "@" + path);

    const auto reread = [&] {
        manager.getXmlDocument(path, manager.xmlKey().data(), manager.xmlKey().size(), false, true);
    };
    {
        tq::test::LogCapture log;
        reread();
        EXPECT_EQ(createVisualFX(context, path), nullptr);
        EXPECT_NE(log.text().find("No visual read from " + path), std::string::npos);
    }
    write(path, "<visual rid=\"VisualFX\"/>");
    reread();
    VisualFX* changed = createVisualFX(context, path);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->typeId(), VisualFX::kTypeId);
}

TEST_F(VisualFXTest, AFileWithoutAVisualMakesNone) {
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", "data/gfx/none.xml"},
        {"another class", write("data/gfx/other.xml", "<board rid=\"XMLResource\"/>")},
    };
    for (const auto& c : cases) {
        tq::test::LogCapture log;
        EXPECT_EQ(createVisualFX(context, c.path), nullptr) << c.name;
        EXPECT_NE(log.text().find("No visual read from " + c.path), std::string::npos) << c.name;
    }
    MatchContext bare({.clock = clock, .bus = bus});
    EXPECT_EQ(createVisualFX(bare, "data/gfx/none.xml"), nullptr);
}

// Headless, the game's visuals read without making an entity, a sound or a picture: no GL call
// (which would abort without a context) and no OpenAL source.
TEST(VisualFXDataTest, EveryGameVisualReadsHeadlessWithNothingMade) {
    tq::test::GameDataFolder data;
    tq::test::OwnMatchContext match(&data.manager);
    int read = 0;
    for (const char* folder : {"data/gfx/combat", "data/gfx/prompt"}) {
        for (const auto& file : std::filesystem::directory_iterator(tq::test::sourceDir() + "/" + folder)) {
            if (file.path().extension() != ".xml")
                continue;
            const std::string path = std::string(folder) + "/" + file.path().filename().string();
            VisualFX* fx = createVisualFX(match.context, path);
            ASSERT_NE(fx, nullptr) << path;
            EXPECT_EQ(fx->state(), tq::ResourceState::Loaded) << path;
            EXPECT_TRUE(fx->entities.empty()) << path;
            EXPECT_EQ(fx->soundSource, nullptr) << path;
            EXPECT_EQ(fx->soundTable, nullptr) << path;
            const bool prompt = file.path().parent_path().filename() == "prompt";
            EXPECT_EQ(fx->typeId(), prompt ? CombatPrompt::kTypeId : VisualFX::kTypeId) << path;
            ++read;
        }
    }
    EXPECT_EQ(read, 6);
}

} // namespace
