#pragma once

#include "engine/core/game_clock.h"
#include "engine/core/gl_context_pool.h"
#include "engine/core/message_bus.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/platform/thread_affinity.h"
#include "engine/platform/win32_window.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_std_component.h"
#include "game/app/solum_app.h"
#include "game/app/system_provider_win32.h"
#include "game/frontend/lobby_module.h"
#include "game/match/game_module.h"
#include "tests/engine/input/fake_hid_input.h"
#include "tests/engine/input/fake_raw_input.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/poll_until.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {

// The front end as the game runs it: the system provider on the game's data with its input devices
// played by the test, the application's frames drawing into a small window whose spare contexts
// the loader tasks borrow, and the interface's clock channel (5) driven by the test. The loader
// tasks' rests return at once unless a test holds them. The suite's context only tells whether
// OpenGL is there: each test's window makes the contexts the front end draws with.
class LobbyFixture : public SharedGlFixture {
protected:
    LobbyFixture() : provider_({.raw = raw_, .hid = hid_}) {}
    // The provider's feeds on input systems of a derived fixture, made before this one.
    explicit LobbyFixture(const SystemProviderWin32::InputSystems& systems) : provider_(systems) {}

    static constexpr uint32_t kWidth = 160;
    static constexpr uint32_t kHeight = 90;
    // The window as the played raw input knows it.
    static constexpr WindowHandle kWindow = 7;

    void SetUp() override {
        SharedGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        setenv("ALSOFT_DRIVERS", "null", 0);
        affinity_ = threadAffinity();
        ASSERT_EQ(window_.create(kWidth, kHeight, 0), 0);
        window_.fillContextPool(contexts_);
        window_.releaseThreadContexts();
        contexts_.acquire();
        raw_.client = {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
        provider_.startUp(nullptr);
        provider_.setRenderSize(kWidth, kHeight);
        provider_.mouseFeed.attachWindow(inputWindow(), CursorClip::ToClient, CursorTrap::Free);
        ClockChannel& interface = GameClock::instance().channels[LobbyModule::kInterfaceChannel];
        interface.paused = true;
        setInterfaceTime(100.0);
        app_ = std::make_unique<SolumApp>(provider_, contexts_);
        lobby().services().rest = [this](std::chrono::milliseconds) {
            if (rest)
                rest();
        };
        started_ = true;
    }
    void TearDown() override {
        if (!started_)
            return;
        lobby().finishTasks();
        lobby().unloadScreens();
        GameModule& match = GameModule::instance();
        if (match.running)
            match.unload();
        provider_.shutDown();
        app_.reset();
        contexts_.release();
        GameClock::instance().channels[LobbyModule::kInterfaceChannel].paused = false;
        setThreadAffinity(affinity_);
    }

    // The window the mouse feed is attached to: the played raw input's.
    virtual WindowHandle inputWindow() { return kWindow; }

    LobbyModule& lobby() { return app_->lobby(); }
    PlayerProfile& profile() { return *provider_.currentProfile; }

    static void setInterfaceTime(double seconds) {
        ClockChannel& channel = GameClock::instance().channels[LobbyModule::kInterfaceChannel];
        channel.time.store(seconds);
        channel.timeF = static_cast<float>(seconds);
    }
    static double interfaceTime() { return GameClock::instance().channelTime(LobbyModule::kInterfaceChannel); }
    // The channel moves on, then one frame runs.
    void advance(double seconds) {
        setInterfaceTime(interfaceTime() + seconds);
        frame();
    }
    void frame() { app_->updateFrame(); }
    // Frames, the interface's time standing, until the condition holds; false after the time-out.
    bool framesUntil(const std::function<bool()>& done) {
        return pollUntil([&] {
            frame();
            return done();
        });
    }
    // Counts the front end's "Module_Loaded" reports while the returned subscription lives.
    Subscription countModuleLoads(int& loaded) {
        return provider_.messageBus.subscribe("Module_Loaded", [&loaded](const Message&) {
            ++loaded;
            return true;
        });
    }
    // Loads the front end and lets the start-up task finish.
    void loadFrontEnd() {
        lobby().load();
        ASSERT_TRUE(framesUntil([&] { return lobby().startupTask.finished().wait_for(std::chrono::seconds(0)) ==
                                             std::future_status::ready; }));
    }
    // From the start-up to the intro shown and the main menu wired, as the frames bring them.
    void reachIntro() {
        loadFrontEnd();
        advance(3.1);
        advance(0.25);
        advance(0.25);
    }

    // A mouse report from the played mouse, the system cursor at the point of the view (0 to 1,
    // y up), then a frame; buttons as the raw report's flags.
    void mouseAt(float x, float y, uint16_t buttons = 0) {
        raw_.cursor = {static_cast<int32_t>(x * kWidth), static_cast<int32_t>((1.0f - y) * kHeight)};
        const RawInput report = mouseReport(kMouse, 1, 0, buttons);
        provider_.mouseFeed.handleWindowMessage(WindowMessage::Input, 0, carrying(report), provider_.inputManager);
        frame();
    }
    void click(float x, float y) {
        mouseAt(x, y);
        mouseAt(x, y, kRawMouseLeftDown);
        mouseAt(x, y, kRawMouseLeftUp);
    }
    void fire(const std::string& action) {
        provider_.actionDispatcher.post(hashString(action));
        frame();
    }
    void post(const char* name) { provider_.messageBus.enqueue(Message(name)); }

    // A button of the name where the screens of later work will put theirs: a plain component
    // taking the pointer, a tenth of the view wide, in front of every screen but the curtain.
    UIComponent* addButton(const char* name, float x, float y) {
        auto* button = new UIComponent;
        button->nameId = hashString(name);
        button->setSize(0.1f, 0.1f);
        button->localTransform.moveTo({x, y, 0.3f});
        provider_.uiManager.root.addChild(button);
        return button;
    }

    // The drawn frame, before its swap.
    std::array<uint8_t, 3> pixel(int x, int y) {
        std::array<uint8_t, 4> rgba{};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return {rgba[0], rgba[1], rgba[2]};
    }
    // Pixels of the rectangle (x0 <= x < x1, y0 <= y < y1, y up) lit in every channel.
    int litPixels(int x0, int y0, int x1, int y1) {
        std::vector<uint8_t> rgba(static_cast<size_t>((x1 - x0) * (y1 - y0) * 4));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int lit = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            lit += rgba[i] > 64 && rgba[i + 1] > 64 && rgba[i + 2] > 64;
        return lit;
    }

    static constexpr RawInputHandle kMouse = 10;

    PlayerDataFolder playerData_;
    WorkingDirectory cwd_{sourceDir()};
    FakeRawInput raw_;
    FakeHidInput hid_;
    SystemProviderWin32 provider_;
    Win32Window window_;
    GLContextPool contexts_;
    std::unique_ptr<SolumApp> app_;
    // What a loader task's rest does; nothing unless a test sets it.
    std::function<void()> rest;

private:
    ProcessorSet affinity_;
    bool started_ = false;
};

} // namespace tq::test
