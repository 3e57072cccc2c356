#pragma once

#include "engine/animation/tween_manager.h"
#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/render/sampler_settings.h"
#include "engine/render/transform_state.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "tests/support/colour_target.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>

namespace tq::test {

// The interface as the front end draws it, without the application: the game's data through a
// resource manager of its own (the working folder must be the repository), the English strings,
// a bus, tween manager, action dispatcher and UI manager published as the process's own, one
// pointer in slot 0, and a width x height colour target (with depth and stencil) at the game's
// 16:9. The interface's clock channel (5) stands still unless a test moves it. Needs a current
// GL context; the published services come back at its end.
class InterfaceRig {
public:
    static constexpr uint32_t kInterfaceChannel = 5;
    static constexpr float kDesignAspect = 16.0f / 9.0f;
    // The suites' size: the game's 1920 x 1080 units at five to a pixel.
    static constexpr uint32_t kWidth = 384;
    static constexpr uint32_t kHeight = 216;

    InterfaceRig(uint32_t width, uint32_t height) : width_(width), height_(height) {
        strings = resourceCast<StringTable>(resources.get("data/strings/pc_en.xml"));
        previousStrings_ = StringTable::current.exchange(strings);
        previousBus_ = MessageBus::global.exchange(&bus);
        previousTweens_ = TweenManager::global.exchange(&tweens);
        previousActions_ = InputActionDispatcher::global.exchange(&actions);
        previousUi_ = UIManager::global.exchange(&ui);
        ResourceManager::global = &resources;
        ClockChannel& channel = GameClock::instance().channels[kInterfaceChannel];
        channelWasPaused_ = channel.paused;
        channel.paused = true;
        setInterfaceTime(100.0);
        ui.root.transformState = resourceCast<TransformState>(resources.get("data/shaderstates/transforms.txstate"));
        ui.root.initView();
        ui.designAspect = kDesignAspect;
        ui.viewAspect = static_cast<float>(width) / static_cast<float>(height);
        ui.root.setAspect(ui.designAspect, ui.viewAspect);
        ui.setPointer(&pointer, 0, true);
        makeTarget();
    }
    ~InterfaceRig() {
        ui.shutDown();
        GameClock::instance().channels[kInterfaceChannel].paused = channelWasPaused_;
        ResourceManager::global = nullptr;
        UIManager::global.store(previousUi_);
        InputActionDispatcher::global.store(previousActions_);
        TweenManager::global.store(previousTweens_);
        MessageBus::global.store(previousBus_);
        StringTable::current.store(previousStrings_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    InterfaceRig(const InterfaceRig&) = delete;
    InterfaceRig& operator=(const InterfaceRig&) = delete;

    static void setInterfaceTime(double seconds) {
        ClockChannel& channel = GameClock::instance().channels[kInterfaceChannel];
        channel.time.store(seconds);
        channel.timeF = static_cast<float>(seconds);
    }
    static double interfaceTime() { return GameClock::instance().channelTime(kInterfaceChannel); }

    // One frame as the application runs it: actions, tweens, messages, then the interface drawn
    // over a cleared target.
    void frame() {
        actions.dispatch();
        tweens.update();
        bus.pump();
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.glName());
        glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ui.update();
        glDisable(GL_BLEND);
    }
    // The interface's clock moves on, then a frame.
    void advance(double seconds) {
        setInterfaceTime(interfaceTime() + seconds);
        frame();
    }

    // The pointer over the middle of the component, hovering it.
    void pointAt(UIComponent* c) {
        c->refreshHitBox();
        pointer.position = c->hitBox.worldTransform().position;
        pointer.focusMode = false;
        ui.updatePointerHover(&pointer);
    }
    // A press and release of the pointer key over the middle of the component.
    void click(UIComponent* c, int key = 0) {
        pointAt(c);
        ui.onPointerKeyDown(0, key);
        ui.onPointerKeyUp(0, key);
    }
    void doubleClick(UIComponent* c, int key = 0) {
        click(c, key);
        click(c, key);
    }

    // The pixel of the target (y up) as 0xAARRGGBB.
    uint32_t pixel(int x, int y) { return target.pixel(x, y); }
    // The share of pixels of the rectangle (x0 <= x < x1, y0 <= y < y1, y up) whose colour
    // differs from transparent black.
    double drawnShare(int x0, int y0, int x1, int y1) {
        int drawn = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                drawn += pixel(x, y) != 0;
        return static_cast<double>(drawn) / ((x1 - x0) * (y1 - y0));
    }
    // Where the middle of the component lands on the target, in pixels (y up).
    std::array<int, 2> pixelOf(UIComponent* c) {
        c->refreshHitBox();
        const Vector3 p = c->hitBox.worldTransform().position;
        return {static_cast<int>(pixelX(p.x)), static_cast<int>(p.y * static_cast<float>(height_))};
    }
    // Where the component's hit box begins and ends across the target, in pixels.
    std::array<float, 2> pixelSpanOf(UIComponent* c) {
        c->refreshHitBox();
        const Transform& box = c->hitBox.worldTransform();
        return {pixelX(box.position.x - box.scale.x / 2), pixelX(box.position.x + box.scale.x / 2)};
    }

    ResourceManager resources;
    StringTable* strings = nullptr;
    MessageBus bus;
    TweenManager tweens;
    InputActionDispatcher actions;
    UIManager ui;
    UIPointer pointer;
    ColourTarget target;

private:
    // The interface's x (0 to the view's aspect) on the target.
    float pixelX(float x) const { return x / ui.viewAspect * static_cast<float>(width_); }
    void makeTarget() {
        target.make(width_, height_);
        SamplerSettings settings;
        settings.minFilter = GL_NEAREST;
        settings.internalFormat = GL_DEPTH24_STENCIL8;
        depthStencil_.create(width_, height_, settings);
        target.framebuffer.attach(&depthStencil_, GL_DEPTH_STENCIL_ATTACHMENT, -1);
    }

    uint32_t width_;
    uint32_t height_;
    GLTexture2D depthStencil_;
    StringTable* previousStrings_ = nullptr;
    MessageBus* previousBus_ = nullptr;
    TweenManager* previousTweens_ = nullptr;
    InputActionDispatcher* previousActions_ = nullptr;
    UIManager* previousUi_ = nullptr;
    bool channelWasPaused_ = false;
};

// A suite whose tests share one GL context and one rig over the repository's data, made for its
// first test and kept until its last, so that the game's textures and layouts load once per
// suite. Each test leaves the interface as it found it. Suites are named ...GlTest.
class InterfaceGlSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cwd_ = std::make_unique<WorkingDirectory>(sourceDir());
        context_ = std::make_unique<GlTestContext>();
        if (context_->ok())
            rig_ = std::make_unique<InterfaceRig>(InterfaceRig::kWidth, InterfaceRig::kHeight);
    }
    static void TearDownTestSuite() {
        rig_.reset();
        context_.reset();
        cwd_.reset();
    }
    void SetUp() override {
        if (!rig_) {
            if (std::getenv("TQ_REQUIRE_GL"))
                FAIL() << "OpenGL is required here: " << context_->error();
            GTEST_SKIP() << "no OpenGL: " << context_->error();
        }
        context_->makeCurrent();
        InterfaceRig::setInterfaceTime(InterfaceRig::interfaceTime() + 10.0);
    }

    // Read only once SetUp has passed (not from a member's initializer): a suite without a
    // context has no rig.
    static InterfaceRig& rig() {
        TQ_ASSERT(rig_);
        return *rig_;
    }

private:
    static inline std::unique_ptr<WorkingDirectory> cwd_;
    static inline std::unique_ptr<GlTestContext> context_;
    static inline std::unique_ptr<InterfaceRig> rig_;
};

} // namespace tq::test
