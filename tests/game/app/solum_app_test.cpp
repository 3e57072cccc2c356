#include "game/app/solum_app.h"

#include "engine/core/random.h"
#include "engine/input/input_action_dispatcher.h"
#include "game/app/main_window.h"
#include "game/app/system_provider_win32.h"
#include "game/match/game_module.h"
#include "game/online/net_system.h"
#include "game/presentation/game_presentation.h"
#include "engine/core/game_clock.h"
#include "engine/platform/win32_window.h"
#include "engine/render/transform_state.h"
#include "engine/scene/linear_space.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_map.h"
#include "engine/ui/ui_component.h"
#include "tests/engine/animation/blend_fixtures.h"
#include "tests/engine/animation/skeletal_parts.h"
#include "tests/engine/simulation/collision_items.h"
#include "tests/game/app/worker_lines.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using tq::test::withoutWorkerLines;

// The application's key actions on a provider started with the game's data, delivered as the
// frame loop delivers them.
class SolumAppTest : public testing::Test {
protected:
    void SetUp() override {
        provider_.startUp(nullptr);
        app_.bindKeyActions();
    }
    void TearDown() override {
        GameModule::instance().profile = nullptr;
        GameModule::instance().running = false;
        provider_.shutDown();
    }
    void fire(const std::string& action) {
        provider_.actionDispatcher.post(tq::hashString(action));
        provider_.actionDispatcher.dispatch();
    }

    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::test::PlayerDataFolder playerData_;
    SystemProviderWin32 provider_;
    SolumApp app_{provider_};
};

TEST_F(SolumAppTest, GameLoadActionsNameTheTestMatch) {
    ASSERT_NE(provider_.stringTable, nullptr);
    for (int n = 0; n < 10; ++n) {
        fire("GameLoad" + std::to_string(n));
        EXPECT_EQ(provider_.stringTable->lookup("gameToLoad"), "data/game" + std::to_string(n) + ".xml");
    }
    fire("GameLoad7");
    EXPECT_EQ(provider_.stringTable->lookup("gameToLoad"), "data/game7.xml");
}

TEST_F(SolumAppTest, TestActionsAssignVirtualMiceInTurn) {
    const struct {
        const char* action;
        uint32_t assigned;
    } steps[] = {
        {"Test3", 1},
        // 0 is below the one mouse assigned so far.
        {"Test0", 1},
        {"Test1", 2},
        {"Test1", 2},
        {"Test15", 3},
    };
    for (const auto& step : steps) {
        fire(step.action);
        EXPECT_EQ(app_.assignedVirtualMice(), step.assigned) << step.action;
    }
}

TEST_F(SolumAppTest, TestActionsWaitWhileAnOrdinaryMatchRuns) {
    GameProfile match;
    GameModule::instance().profile = &match;
    fire("Test2");
    EXPECT_EQ(app_.assignedVirtualMice(), 0u);
    match.fromGameToLoad = true;
    fire("Test2");
    EXPECT_EQ(app_.assignedVirtualMice(), 1u);
}

// The match unlocks through the provider's achievements and counts into whichever profile is
// current when it does.
TEST_F(SolumAppTest, TheMatchReachesTheAchievementsAndTheCurrentProfile) {
    const MatchContext& context = GameModule::instance().context;
    EXPECT_EQ(context.achievements, &provider_.achievements);
    provider_.selectProfile(3);
    EXPECT_EQ(context.currentProfile(), &provider_.profiles[3]);
    provider_.selectProfile(0);
    EXPECT_EQ(context.currentProfile(), &provider_.profiles[0]);
}

// The game's matches draw their boards, maps and chances from a seed of the process's own rather
// than from the generators' fixed start, so that a new run does not play the last one's draws.
TEST_F(SolumAppTest, TheMatchesDrawFromASeedOfTheProcesssOwn) {
    tq::Random fixedStart;
    tq::Random drawn = GameModule::instance().context.random;
    EXPECT_NE(drawn.u64(), fixedStart.u64());
}

// The match shows itself through the game's presentation: the provider's particle systems, and
// the visuals' sounds at the live effects and master volumes.
TEST_F(SolumAppTest, TheMatchShowsThroughTheGamesPresentation) {
    auto* shown = dynamic_cast<GamePresentation*>(&GameModule::instance().context.presentation());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->particles(), &provider_.particleSystems);
    VisualLooks* looks = shown->visualLooks();
    ASSERT_NE(looks, nullptr);
    provider_.effectsVolume = 0.5f;
    provider_.masterVolume = 0.8f;
    EXPECT_FLOAT_EQ(looks->effectsGain(), 0.4f);
    // The bars' glyphs ask the provider's pads.
    ASSERT_TRUE(shown->padLayout());
    EXPECT_EQ(shown->padLayout()(2), provider_.gamepadFeed.layoutOf(34));
}

TEST_F(SolumAppTest, SimulationRunsOnlyInAnUnpausedMatchDetectingBetweenThePassesThenStepsParticles) {
    // A particle at rest under a force: the first pass gives it velocity, the second moves it.
    tq::test::BodyItem item({0, 0, 0});
    item.actor.linearDamping = 1;
    item.actor.setInsomnia(100);
    tq::LinearSpace<tq::CollisionableInterface*> particles;
    particles.flags |= tq::PartitionFlag::kParticle;
    particles.add(&item);
    provider_.integrator.addGroup(&particles);
    // Detection sees the particle between the passes: with its new velocity, not yet moved.
    struct Watch : tq::CustomCollisionRule {
        tq::test::BodyItem* item;
        std::vector<std::pair<float, float>> seen;
        explicit Watch(tq::test::BodyItem* item) : item(item) {}
        void collide(tq::ContactList&, float) override {
            seen.emplace_back(item->placement.position.x, item->actor.linearVelocity.x);
        }
    } watch(&item);
    tq::CollisionResult result;
    provider_.collisionDetector.addCustomRule(&watch, &result, 0, nullptr, tq::RuleLifetime::kPersistent);
    // A particle in each system, moving at one unit a second.
    for (tq::ParticleSystem& system : provider_.particleSystems.systems) {
        tq::Particle* particle = system.allocate();
        *particle = {};
        particle->velocity.x = 1;
        particle->lifetime = 10;
        particle->damping = 1;
        particle->bounce = -10;
    }
    tq::ClockChannel& channel = tq::GameClock::instance().channels[SystemProviderWin32::kSimulationChannel];
    channel.deltaF = 0.5f;
    GameModule& game = GameModule::instance();
    const struct {
        const char* name;
        bool running;
        bool paused;
        float x;
    } cases[] = {
        {"no match", false, false, 0},
        {"paused match", true, true, 0},
        {"running match", true, false, 0.25f},
    };
    for (const auto& c : cases) {
        item.placement.moveTo({});
        item.actor.linearVelocity = {};
        item.actor.force = {1, 0, 0};
        game.running = c.running;
        channel.paused = c.paused;
        app_.updateSimulation();
        EXPECT_FLOAT_EQ(item.placement.position.x, c.x) << c.name;
    }
    // Stepped once, in the running match, by the channel's step: system 0, then system 1.
    for (const tq::ParticleSystem& system : provider_.particleSystems.systems) {
        EXPECT_FLOAT_EQ(system.particles()[0].position.x, 0.5f);
        EXPECT_EQ(system.count(0), 1u);
    }
    EXPECT_EQ(watch.seen, (std::vector<std::pair<float, float>>{{0.0f, 0.5f}}));
    channel.paused = true;
}

// The looks begin their states at the match's time, which each match counts from 0, while the
// simulation's channel runs on from the matches before: a second match's one-second spawn still
// shows half a second in, and gives way to the walk after its second.
TEST_F(SolumAppTest, TheMatchsSkeletonsArePosedAtTheTimeTheirStatesBeganIn) {
    tinyxml2::XMLDocument document;
    document.Parse(R"(<asmp rid="ASMP">
        <state name="spawn" duration="1"><blender type="fixed" x="1"/><exit target="move"/></state>
        <state name="move"><blender type="fixed" x="2"/></state></asmp>)");
    tq::AnimationStateMachine machine;
    ASSERT_EQ(machine.loadFromXml(document.RootElement(), nullptr), tq::ResourceState::Loaded);
    tq::Skeleton skeleton = tq::test::makeSkeleton({"root"});
    tq::test::Part part;
    part.setSkeleton(&skeleton);
    part.setStateMachine(&machine);
    provider_.skeletalAnimation.registered.push_back(&part);
    tq::GameClock& clock = tq::GameClock::instance();
    const auto setTimes = [&clock](double simulation, double match) {
        for (auto [channel, time] : {std::pair{SystemProviderWin32::kSimulationChannel, simulation},
                                     std::pair{MatchContext::kMatchChannel, match}}) {
            clock.channels[channel].time.store(time);
            clock.channels[channel].timeF = static_cast<float>(time);
        }
    };
    setTimes(300, 3);
    ASSERT_TRUE(machine.goToState(tq::hashString("spawn"), GameModule::instance().context.matchTime()));
    const struct {
        double simulation, match;
        float x;
    } frames[] = {{300.5, 3.5, 1}, {301.5, 4.5, 2}};
    for (const auto& frame : frames) {
        setTimes(frame.simulation, frame.match);
        app_.animateMatch();
        EXPECT_EQ(part.pose()->transforms[0].position.x, frame.x) << "at match time " << frame.match;
    }
    provider_.skeletalAnimation.registered.clear();
}

TEST_F(SolumAppTest, SizeChangesReachTheGameThreadExceptMinimising) {
    MainWindow window;
    app_.attachWindow(window);
    app_.hookWindowResize();
    std::vector<std::pair<int32_t, int32_t>> posted;
    tq::Subscription watch = provider_.messageBus.subscribe("WindowResize", [&](const tq::Message& message) {
        int32_t size[2];
        std::memcpy(size, message.payload, sizeof size);
        posted.emplace_back(size[0], size[1]);
        EXPECT_EQ(message.size, tq::Message::kPayloadCapacity);
        return true;
    });
    tq::test::LogCapture capture;
    const auto size = [&](tq::SizeKind kind, int width, int height) {
        EXPECT_EQ(app_.windowProc(1, tq::WindowMessage::Size, static_cast<tq::WParam>(kind),
                                  tq::packPoint(width, height)),
                  1);
    };
    size(tq::SizeKind::Minimized, 0, 0);
    size(tq::SizeKind::Restored, 640, 360);
    size(tq::SizeKind::Maximized, 1280, 720);
    EXPECT_EQ(withoutWorkerLines(capture.take()),
              "\nWindow minimized\nWindow size: 640x360\nWindow maximized\nWindow size: 1280x720");
    provider_.messageBus.pump();
    EXPECT_EQ(posted, (std::vector<std::pair<int32_t, int32_t>>{{640, 360}, {1280, 720}}));
    // The last size became the window's client size and the render size.
    EXPECT_EQ(window.clientWidth(), 1280u);
    EXPECT_EQ(window.clientHeight(), 720u);
    EXPECT_FLOAT_EQ(provider_.renderWidth, 1280.0f);
    EXPECT_FLOAT_EQ(provider_.renderHeight, 720.0f);
}

// Losing the focus reaches every feed: the keyboard's, the mouse's and the gamepads' held keys
// come up.
TEST_F(SolumAppTest, DeactivationReachesTheKeyboardMouseAndGamepadFeeds) {
    tq::InputManager& input = provider_.inputManager;
    const uint16_t rows[] = {tq::kDeviceMouse, tq::kDeviceKeyboard, tq::kDeviceGamepad};
    for (uint16_t row : rows)
        input.pressKey(15, row);
    app_.windowProc(1, tq::WindowMessage::Activate, 0, 0);
    for (uint16_t row : rows)
        EXPECT_EQ(input.keyRecord(row, 15)->state, tq::kStateUp) << row;
}

// The window thread reports sizes and finally closes the window while the game thread runs its
// frames (here only the bus's pump): every size arrives, in order, and the loop ends on the quit.
class SolumAppThreadsTest : public SolumAppTest {};

TEST_F(SolumAppThreadsTest, WindowThreadHandsSizesAndTheQuitToTheGameThread) {
    MainWindow window;
    app_.attachWindow(window);
    app_.hookWindowResize();
    std::vector<int32_t> widths;
    tq::Subscription watch = provider_.messageBus.subscribe("WindowResize", [&](const tq::Message& message) {
        int32_t width = 0;
        std::memcpy(&width, message.payload, sizeof width);
        widths.push_back(width);
        return true;
    });
    constexpr int32_t kSizes = 300;
    tq::test::LogCapture capture;
    std::thread windowThread([&] {
        for (int32_t width = 1; width <= kSizes; ++width)
            app_.windowProc(1, tq::WindowMessage::Size, static_cast<tq::WParam>(tq::SizeKind::Restored),
                            tq::packPoint(width, 10));
        window.requestQuit();
    });
    while (!window.quitRequested())
        provider_.messageBus.pump();
    windowThread.join();
    provider_.messageBus.pump();
    ASSERT_EQ(widths.size(), static_cast<size_t>(kSizes));
    for (int32_t i = 0; i < kSizes; ++i)
        ASSERT_EQ(widths[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(window.clientWidth(), static_cast<uint32_t>(kSizes));
}

TEST_F(SolumAppTest, VirtualMouseAssignmentsAreLogged) {
    tq::test::LogCapture capture;
    fire("Test3");
    fire("Test0");
    fire("Test1");
    // Mice the feed has not listed are named "Default".
    EXPECT_EQ(withoutWorkerLines(capture.take()),
              "\nVirtual Mouse 0 assigned to: Default\nVirtual Mouse 1 assigned to: Default");
}

// Counts how often its texts are refreshed.
class CountedRefresh : public tq::UIComponent {
public:
    int refreshes = 0;
    void refresh() override {
        ++refreshes;
        UIComponent::refresh();
    }
};

// "InfoBlock" with its readout "InfoBlock_FPS", hidden, on the interface's root.
struct InfoBlock {
    tq::UIComponent* block = new tq::UIComponent;
    CountedRefresh* readouts = new CountedRefresh;

    explicit InfoBlock(tq::UIManager& ui) {
        block->nameId = tq::hashString("InfoBlock");
        readouts->nameId = tq::hashString("InfoBlock_FPS");
        block->addChild(readouts);
        block->setAlpha(0, true);
        block->setActive(false);
        ui.root.addChild(block);
    }
};

void setInterfaceTime(double seconds) {
    tq::ClockChannel& channel = tq::GameClock::instance().channels[5];
    channel.time.store(seconds);
    channel.timeF = static_cast<float>(seconds);
}

TEST_F(SolumAppTest, ShowFpsFadesTheInfoBlockInAndOut) {
    // Without a block the key does nothing.
    fire("ShowFPS");
    InfoBlock info(provider_.uiManager);
    setInterfaceTime(10.0);
    fire("ShowFPS");
    EXPECT_TRUE(info.block->active);
    setInterfaceTime(10.1);
    provider_.tweenManager.update();
    EXPECT_NEAR(info.block->alpha, 0.5f, 1e-4f);
    EXPECT_NEAR(info.readouts->alpha, 0.5f, 1e-4f);
    setInterfaceTime(10.3);
    provider_.tweenManager.update();
    EXPECT_EQ(info.block->alpha, 1.0f);
    fire("ShowFPS");
    setInterfaceTime(10.6);
    provider_.tweenManager.update();
    EXPECT_EQ(info.block->alpha, 0.0f);
    EXPECT_FALSE(info.block->active);
}

TEST_F(SolumAppTest, ReadoutsRefreshOnlyWhileTheInfoBlockIsActive) {
    // Without a block nothing happens.
    app_.refreshInfoBlockReadouts();
    InfoBlock info(provider_.uiManager);
    app_.refreshInfoBlockReadouts();
    EXPECT_EQ(info.readouts->refreshes, 0);
    info.block->setActive(true);
    app_.refreshInfoBlockReadouts();
    EXPECT_EQ(info.readouts->refreshes, 1);
}

// The application's transform state, on a real context: the frame's count and times reach the
// uniform buffer every frame.
class SolumAppGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        setenv("ALSOFT_DRIVERS", "null", 0);
    }

    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::test::PlayerDataFolder playerData_;
    SystemProviderWin32 provider_;
    SolumApp app_{provider_};
};

TEST_F(SolumAppGlTest, FrameValuesReachTheTransformState) {
    // The frame is drawn into a window, whose context the test thread holds.
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 48, 0), 0);
    provider_.startUp(nullptr);
    app_.loadTransformState();
    tq::TransformState* state = app_.transformState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->bindingIndex(), 0u);
    tq::GameClock& clock = tq::GameClock::instance();
    for (int frame = 0; frame < 3; ++frame) {
        clock.tick();
        app_.render();
    }
    struct {
        uint32_t frameCount;
        float frameTime;
        float clockTime;
    } uploaded{};
    glGetNamedBufferSubData(state->buffer(), offsetof(tq::TransformBlock, frameCount), sizeof uploaded, &uploaded);
    EXPECT_EQ(uploaded.frameCount, static_cast<uint32_t>(clock.frameCount));
    EXPECT_FLOAT_EQ(uploaded.frameTime, static_cast<float>(clock.averageFrameTime));
    EXPECT_FLOAT_EQ(uploaded.clockTime, static_cast<float>(clock.channelTime(0)));
    provider_.shutDown();
}

// The window's frame is the front end's, cleared to black, unless a match is in progress.
TEST_F(SolumAppGlTest, FramesDrawTheFrontEndUnlessAMatchIsInProgress) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 48, 0), 0);
    provider_.startUp(nullptr);
    provider_.setRenderSize(64, 48);
    const auto centre = [] {
        std::array<uint8_t, 4> rgba{};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return std::array<uint8_t, 3>{rgba[0], rgba[1], rgba[2]};
    };
    app_.render();
    EXPECT_EQ(centre(), (std::array<uint8_t, 3>{0, 0, 0}));
    GameModule::instance().running = true;
    app_.render();
    GameModule::instance().running = false;
    const uint8_t* match = SolumApp::kClearColor;
    EXPECT_EQ(centre(), (std::array<uint8_t, 3>{match[0], match[1], match[2]}));
    provider_.shutDown();
}

// Each frame services the network system: the server's answer to the host's own loopback client
// reaches the bus only while frames run.
TEST_F(SolumAppGlTest, FramesServiceTheNetworkSystem) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 48, 0), 0);
    provider_.startUp(nullptr);
    NetSystem& net = *provider_.netSystem;
    net.startServer("127.0.0.1", 0);
    ASSERT_NE(net.serverPort(), 0);
    net.startLoopbackClient(net.serverPort());
    int acks = 0;
    tq::Subscription heard = provider_.messageBus.subscribe("ServerPlayerAck", [&acks](const tq::Message&) {
        ++acks;
        return true;
    });
    provider_.messageBus.pump();
    EXPECT_EQ(acks, 0);
    EXPECT_TRUE(tq::test::pollUntil([&] {
        app_.updateFrame();
        return acks > 0;
    }, std::chrono::seconds(30)));
    EXPECT_EQ(acks, 1);
    provider_.shutDown();
}

// Each frame updates the sound manager: an interface sound that has played to its end is
// forgotten by the next frame.
TEST_F(SolumAppGlTest, FramesUpdateTheSound) {
    MainWindow window;
    ASSERT_EQ(window.create(64, 48, 0), 0);
    tq::test::LoopbackAudio audio;  // current for the process from now on
    if (!audio.ready())
        GTEST_SKIP() << "no loopback audio device";
    provider_.startUp(nullptr);
    app_.attachWindow(window);
    auto* table = tq::resourceCast<tq::SoundMap>(provider_.resourceManager.get("data/audio/sfx/ui/basictable.xml"));
    ASSERT_NE(table, nullptr);
    tq::SoundBuffer* sound = table->randomVariant("SkillKnown");
    ASSERT_NE(sound, nullptr);
    provider_.playUiSound(sound);
    ASSERT_EQ(provider_.uiSource.soundManager.load(), &provider_.soundManager);
    audio.render(static_cast<size_t>(sound->lengthSeconds() * tq::test::kTestRate) + 100);
    // Three frames, then quit.
    int frames = 0;
    tq::Subscription counter = provider_.messageBus.subscribe("FrameCounted", [&](const tq::Message&) {
        if (++frames == 3)
            window.requestQuit();
        else
            tq::MessageBus::post(tq::Message("FrameCounted"));
        return true;
    });
    tq::MessageBus::post(tq::Message("FrameCounted"));
    app_.runFrameLoop();
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(provider_.uiSource.soundManager.load(), nullptr);
    EXPECT_FALSE(provider_.uiSource.playing);
    // As the application does at quit: the front end's loader tasks end before the services they
    // load into are shut down.
    app_.lobby().finishTasks();
    provider_.shutDown();
}

// The X server's own mice, listed by the mouse feed, take the numbers that the "Test" actions
// swap: Test3 gives number 4 to the mouse numbered 1, Test0 is then ignored and Test1 swaps
// number 2 with itself.
TEST_F(SolumAppGlTest, TestActionsSwapTheNumbersOfTheListedMice) {
    provider_.startUp(nullptr);
    app_.bindKeyActions();
    ASSERT_GE(provider_.mouseFeed.enumerate(0), 2u);
    const auto numbers = [&] {
        std::vector<uint16_t> out;
        for (const tq::InputDeviceRecord& mouse : provider_.mouseFeed.devices.records())
            out.push_back(mouse.deviceNumber);
        return out;
    };
    const std::vector<uint16_t> listed = numbers();
    ASSERT_EQ(std::vector<uint16_t>(listed.begin(), listed.begin() + 2), (std::vector<uint16_t>{1, 2}));
    const std::string second = provider_.mouseFeed.deviceName(1);
    tq::test::LogCapture capture;
    for (const char* action : {"Test3", "Test0", "Test1"}) {
        provider_.actionDispatcher.post(tq::hashString(action));
        provider_.actionDispatcher.dispatch();
    }
    // No mouse carries number 1 after the first swap, so the first line names none.
    EXPECT_EQ(withoutWorkerLines(capture.take()),
              "\nVirtual Mouse 0 assigned to: Default\nVirtual Mouse 1 assigned to: " + second);
    const std::vector<uint16_t> swapped = numbers();
    EXPECT_EQ(std::vector<uint16_t>(swapped.begin(), swapped.begin() + 2), (std::vector<uint16_t>{4, 2}));
    EXPECT_EQ(app_.assignedVirtualMice(), 2u);
    provider_.shutDown();
}

} // namespace
