#include "game/frontend/lobby_module.h"

#include "engine/core/resource_type_registry.h"
#include "engine/platform/thread_affinity.h"
#include "engine/ui/ui_component.h"
#include "game/frontend/front_end_affinity.h"
#include "game/frontend/loader_task.h"
#include "game/match/game_module.h"
#include "tests/game/frontend/lobby_fixture.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using State = LobbyState;

// A latch the test opens: whoever waits on it stays until then.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Made (and read) by a layout whose element's rid is "HeldLayout": its making waits for the gate,
// so that a loader task stays inside a screen's load until the test lets it go on. A bound on the
// wait keeps a game thread that waits for the task from hanging the run.
class HeldLayoutGate {
public:
    static HeldLayoutGate& instance() {
        static HeldLayoutGate gate;
        return gate;
    }
    static tq::Resource* make() {
        instance().wait();
        return new tq::UIComponent;
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
        entered_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    void wait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    bool entered_ = false;
};

// The front end's loader tasks run while the game thread draws its frames and pumps the bus.
class LobbyThreadsTest : public tq::test::LobbyFixture {
protected:
    void TearDown() override {
        matchmakerGate.open();
        LobbyFixture::TearDown();
    }
    // The start-up task stops at its first rest, just before the matchmaker loads, until the gate
    // opens.
    void holdBeforeTheMatchmaker() {
        rest = [this] {
            if (rests++ == 0)
                matchmakerGate.wait();
        };
    }
    size_t heldContexts() {
        size_t held = 0;
        for (const tq::GLContextPoolEntry& entry : contexts_.snapshot())
            held += entry.owner != 0;
        return held;
    }

    Gate matchmakerGate;
    std::atomic<int> rests{0};
};

// A click on the online button before the matchmaker has loaded waits for it, frames going on,
// and opens it once after its load.
TEST_F(LobbyThreadsTest, TheMatchmakerOpensOnceItHasLoaded) {
    holdBeforeTheMatchmaker();
    addButton("PlayMenu_PvPBtn", 0.5f, 0.5f);
    lobby().load();
    ASSERT_TRUE(framesUntil([&] { return rests.load() == 1; }));
    EXPECT_EQ(lobby().loadProgress.load(), 2);
    advance(3.1);
    advance(0.25);
    advance(0.25);
    ASSERT_EQ(lobby().inputSubscriptions.size(), 5u) << "wired";
    click(0.5f, 0.5f);
    for (int i = 0; i < 10; ++i)
        advance(0.05);
    EXPECT_EQ(lobby().matchmaker.opened, 0u);
    EXPECT_EQ(lobby().loadProgress.load(), 2);
    matchmakerGate.open();
    ASSERT_TRUE(framesUntil([&] { return lobby().matchmaker.opened == 1; }));
    lobby().finishTasks();
    for (int i = 0; i < 10; ++i)
        advance(0.05);
    EXPECT_EQ(lobby().matchmaker.opened, 1u);
    // Closed (the open popup takes the pointer from the menu below it), then, loaded, a click
    // opens it at once.
    lobby().matchmaker.showPopup(false);
    advance(0.5);
    click(0.5f, 0.5f);
    EXPECT_EQ(lobby().matchmaker.opened, 2u);
}

// A click on the online button still waiting for the matchmaker's load is dropped when the
// player leaves the play menu: the matchmaker does not open over the next screen.
TEST_F(LobbyThreadsTest, AWaitingOnlineClickIsDroppedByAChangeOfScreen) {
    holdBeforeTheMatchmaker();
    addButton("PlayMenu_PvPBtn", 0.5f, 0.5f);
    lobby().load();
    ASSERT_TRUE(framesUntil([&] { return rests.load() == 1; }));
    advance(3.1);
    advance(0.25);
    advance(0.25);
    ASSERT_EQ(lobby().inputSubscriptions.size(), 5u) << "wired";
    click(0.5f, 0.5f);
    lobby().beginTransition(State::ToMainMenu);
    matchmakerGate.open();
    ASSERT_TRUE(framesUntil([&] { return lobby().loadProgress.load() >= 3; }));
    lobby().finishTasks();
    for (int i = 0; i < 10; ++i)
        advance(0.05);
    EXPECT_EQ(lobby().matchmaker.opened, 0u);
}

// A sub-screen loads and reports while the start-up task still runs, each with a context of its
// own; the match's task loads nothing before the start-up task has ended.
TEST_F(LobbyThreadsTest, SubScreenTasksRunBesideTheStartUpTaskAndTheMatchWaitsForIt) {
    holdBeforeTheMatchmaker();
    lobby().load();
    ASSERT_TRUE(framesUntil([&] { return rests.load() == 1; }));
    EXPECT_EQ(heldContexts(), 2u) << "the game thread's and the start-up task's";
    // The intro, and the front end wired.
    advance(3.1);
    advance(0.25);
    advance(0.25);
    profile().pve = 1;
    lobby().beginTransition(State::ToPlayMenu);
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return lobby().state == State::PlayMenuShown;
    }));
    EXPECT_EQ(lobby().loadProgress.load(), 2);
    // The prepared match loses its board: once loaded, it will refuse to start.
    lobby().gameProfile.clear(KeepSkills::No);
    lobby().beginTransition(State::ToMatch);
    for (int i = 0; i < 20; ++i)
        advance(0.05);
    EXPECT_EQ(lobby().state, State::ToMatch);
    EXPECT_TRUE(GameModule::instance().prepared);
    matchmakerGate.open();
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return lobby().state == State::MainMenuShown;
    }));
    lobby().finishTasks();
    EXPECT_EQ(heldContexts(), 1u);
}

// A change asked for while the module task is still inside a screen's load waits for the task's
// report: the game thread neither unloads the screen under the task nor waits for it; then the
// later change's screen loads once and shows, and the screen the task built is not shown.
TEST_F(LobbyThreadsTest, AChangeAskedForDuringALoadWaitsForTheLoadsReport) {
    HeldLayoutGate& gate = HeldLayoutGate::instance();
    tq::ResourceTypeRegistry::instance().registerType("HeldLayout", tq::makeTag("HELD"), &HeldLayoutGate::make);
    tq::test::TempDir folder;
    lobby().spellbook.layoutPath = folder.write("held.xml", R"(<component rid="HeldLayout"/>)");
    gate.close();
    reachIntro();
    profile().pve = 1;
    int loaded = 0;
    const tq::Subscription counting = countModuleLoads(loaded);
    post("PlayMenu_StartSpellBook");
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return gate.entered();
    }));
    post("DraftMenu_Back");
    for (int i = 0; i < 10; ++i)
        advance(0.05);
    EXPECT_EQ(lobby().state, State::ToPlayMenu);
    EXPECT_EQ(lobby().loadingFor, State::ToSpellbook);
    EXPECT_EQ(lobby().playMenu.root, nullptr);
    EXPECT_EQ(loaded, 0);
    gate.open();
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return lobby().state == State::PlayMenuShown;
    }));
    for (int i = 0; i < 10; ++i)
        advance(0.05);
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(lobby().state, State::PlayMenuShown);
    EXPECT_EQ(lobby().spellbook.root, nullptr);
    ASSERT_NE(lobby().playMenu.root, nullptr);
    EXPECT_EQ(lobby().playMenu.eliteList.size(), PlayMenu::kEliteFiles.size());
    EXPECT_FALSE(lobby().curtain->isActive());
}

// The match loads and starts on its task, the world and the match left to it, while the game
// thread draws the front end; then it is played in the frames and left.
TEST_F(LobbyThreadsTest, TheMatchLoadsOnItsTaskWhileFramesGoOn) {
    reachIntro();
    profile().lastPlayedBrall = 1;
    GameProfile& prepared = lobby().gameProfile;
    ASSERT_TRUE(prepared.load(lobby().services().resources, "data/bralls/test/duel.xml"));
    prepared.matchId = 1;
    post("DraftMenu_StartGame");
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return lobby().state == State::InMatch;
    }));
    EXPECT_FALSE(lobby().matchLoading());
    EXPECT_TRUE(GameModule::instance().running);
    for (int i = 0; i < 10; ++i)
        advance(0.05);
    post("GameModule_Finished");
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return lobby().state == State::VersusDraftShown;
    }));
    EXPECT_FALSE(GameModule::instance().running);
}

// The start-up task keeps to processor 3 when the process may use it, the game thread off it, and
// the match gives the game thread every processor of the start set back; all within that set.
class LobbyAffinityThreadsTest : public LobbyThreadsTest {
protected:
    void runWithin(const tq::ProcessorSet& start) {
        lobby().services().startProcessors = start;
        rest = [this] {
            if (rests++ == 0)
                loader = tq::threadAffinity();
        };
        lobby().load();
        EXPECT_EQ(tq::threadAffinity(), frontEndProcessors(start));
        lobby().finishTasks();
        EXPECT_EQ(loader, startupLoaderProcessors(start));
        // The prepared match has no board, so the match's task ends at once.
        lobby().beginTransition(State::ToMatch);
        ASSERT_TRUE(tq::test::pollUntil([&] {
            advance(0.05);
            return GameModule::instance().prepared;
        }));
        EXPECT_EQ(tq::threadAffinity(), start);
    }
    // The processors the test may use, in order.
    std::vector<size_t> allowed() {
        const tq::ProcessorSet set = tq::threadAffinity();
        std::vector<size_t> out;
        for (size_t p = 0; p < set.size(); ++p)
            if (set[p])
                out.push_back(p);
        return out;
    }

    tq::ProcessorSet loader;
};

TEST_F(LobbyAffinityThreadsTest, TwoProcessorsWithoutProcessorThree) {
    std::vector<size_t> usable = allowed();
    std::erase(usable, 3);
    if (usable.size() < 2)
        GTEST_SKIP() << "fewer than two processors besides 3";
    tq::ProcessorSet two;
    two[usable[0]] = two[usable[1]] = true;
    runWithin(two);
}

TEST_F(LobbyAffinityThreadsTest, ProcessorThreeAndAnother) {
    std::vector<size_t> usable = allowed();
    const bool hasThree = std::erase(usable, 3) == 1;
    if (!hasThree || usable.empty())
        GTEST_SKIP() << "processor 3 and another are not both usable";
    tq::ProcessorSet two;
    two[3] = two[usable[0]] = true;
    runWithin(two);
}

// Starting a task waits for the one running: the second body begins after the first has ended.
TEST(LoaderTaskThreadsTest, ANewTaskWaitsForTheRunningOne) {
    LoaderTask task;
    Gate gate;
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondSawFirstEnded{false};
    task.start([&] {
        gate.wait();
        firstEnded = true;
    });
    std::thread starter([&] { task.start([&] { secondSawFirstEnded = firstEnded.load(); }); });
    gate.open();
    starter.join();
    task.wait();
    EXPECT_TRUE(firstEnded);
    EXPECT_TRUE(secondSawFirstEnded);
    EXPECT_EQ(task.finished().wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

} // namespace
