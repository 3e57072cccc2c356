/*
 * Exercises the alpha and HSL fades of a UI component that has one child. A fade starts from a
 * direct call or a bus message, advance() moves the clock channels by hand and steps the tweens,
 * and the tests then compare the faded values with linear interpolation. Finish messages wait on
 * the bus until it is pumped, so a test pumps before it reads the recorded results.
 */
#include "engine/ui/ui_component.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/ui/ui_messages.h"
#include "tests/support/scoped_global_bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using tq::UIComponent;
using tq::Vector3;
namespace msg = tq::ui_message;

// A tween manager and a bus of this test, published as the global ones, over clock channels the
// test advances by hand: each channel that is not paused moves on, as the clock's tick does.
class UIFadingTest : public testing::Test {
protected:
    void SetUp() override {
        tq::GameClock::instance().reset();
        // The clock is one instance shared by every test in the process, so all its channels are
        // put into a known running state here.
        for (tq::ClockChannel& channel : tq::GameClock::instance().channels)
            channel.paused = false;
        tq::TweenManager::global = &tweens;
        tweens.update();
        // The name comes before the subscriptions, which are made for this sender.
        parent.nameId = tq::hashString("Screen");
        parent.addChild(&child);
        finished.push_back(bus.subscribe(msg::kFadeAlphaFinished, parent.nameId, [this](const tq::Message& m) {
            alphaFinished.push_back(payloadInt(m));
            return true;
        }));
        finished.push_back(bus.subscribe(msg::kFadeHSLFinished, parent.nameId, [this](const tq::Message& m) {
            hslFinished.push_back(payloadInt(m));
            return true;
        }));
    }
    // The clock outlives the fixture but the tween manager does not: channel 5 must run again for
    // the next test, and the global pointer must not dangle.
    void TearDown() override {
        parent.detach();
        child.detach();
        tq::GameClock::instance().channels[5].paused = false;
        tq::TweenManager::global = nullptr;
    }

    static int32_t payloadInt(const tq::Message& m) {
        int32_t value = 0;
        std::memcpy(&value, m.payload, sizeof value);
        // No test expects -99, so a payload of the wrong size fails the comparison of the recorded
        // lists.
        return m.size == sizeof value ? value : -99;
    }
    // Moves every running channel on by the seconds, then steps the tweens.
    void advance(double seconds) {
        for (tq::ClockChannel& channel : tq::GameClock::instance().channels) {
            if (channel.paused)
                continue;
            channel.time.store(channel.time.load() + seconds);
            channel.timeF = static_cast<float>(channel.time.load());
        }
        // The clock moves first, so this step already sees the new time.
        tweens.update();
    }
    // Packs the floats one after another; the size alone tells the receiver how many there are, 4
    // bytes for a flag, 8 for a flag and a duration. They must fit into the payload.
    void request(tq::NameId id, std::vector<float> floats) {
        tq::Message m;
        m.id = id;
        m.sender = parent.nameId;
        std::memcpy(m.payload, floats.data(), floats.size() * sizeof(float));
        m.size = static_cast<uint32_t>(floats.size() * sizeof(float));
        bus.send(m);
    }

    // Members are destroyed in reverse order, so the components and subscriptions go while the bus
    // and the tweens still exist.
    tq::TweenManager tweens;
    tq::MessageBus bus;
    tq::test::ScopedGlobalBus published{&bus};
    std::vector<tq::Subscription> finished;
    std::vector<int32_t> alphaFinished;
    std::vector<int32_t> hslFinished;
    // A screen with one child, held by a test root so that requests can reach it.
    UIComponent root;
    UIComponent parent;
    UIComponent child;
};

TEST_F(UIFadingTest, AlphaFades) {
    struct Probe {
        // Seconds since the previous probe, not since the start of the fade.
        double after;
        float alpha;
        bool active;
    };
    struct Case {
        const char* name;
        float alpha;
        bool active;
        float alphaOff;
        float duration;
        bool fadeIn;
        bool activeAtStart;
        std::vector<Probe> probes;
    };
    // The third case rises from 0.2 to 1 in 0.3 s, so after 0.15 s it is at 0.2 + 0.8 * 0.5 = 0.6.
    // In the first, alpha reaches 0 at 0.5 s with the component still active; it is found inactive
    // at the next probe.
    const Case cases[] = {
        {"out from 1 stays active until it ends", 1, true, 0, 0.5f, false, true,
         {{0.25, 0.5f, true}, {0.25, 0.0f, true}, {0.1, 0.0f, false}}},
        {"out from 0 deactivates at once", 0, true, 0, 0.2f, false, false, {{0.1, 0.0f, false}, {0.2, 0.0f, false}}},
        {"in activates at once and rises from where it is", 0.2f, false, 0, 0.3f, true, true,
         {{0.15, 0.6f, true}, {0.25, 1.0f, true}}},
        {"out to a layout's minimum stays active", 1, true, 0.4f, 0.5f, false, true, {{0.6, 0.4f, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.alpha = c.alpha;
        parent.alphaOff = c.alphaOff;
        parent.setActive(c.active);
        alphaFinished.clear();
        parent.fadeAlpha(c.duration, c.fadeIn);
        EXPECT_EQ(parent.active, c.activeAtStart);
        for (const Probe& p : c.probes) {
            advance(p.after);
            EXPECT_NEAR(parent.alpha, p.alpha, 1e-5f);
            EXPECT_NEAR(child.alpha, p.alpha, 1e-5f);
            EXPECT_EQ(parent.active, p.active);
        }
        // Posted: heard at the next pump only.
        EXPECT_TRUE(alphaFinished.empty());
        bus.pump();
        // Exactly one message per fade, carrying 1 for a fade in and 0 for a fade out.
        EXPECT_EQ(alphaFinished, (std::vector<int32_t>{c.fadeIn ? 1 : 0}));
    }
}

TEST_F(UIFadingTest, ColourFadesGoToTheOffValueAndBack) {
    parent.hslOff = {0, -1, 0};
    parent.setActive(false);
    parent.fadeHSL(0.4f, false);
    // Even a fade towards the off value activates an inactive component.
    EXPECT_TRUE(parent.active);
    advance(0.2);
    EXPECT_NEAR(parent.hsl.y, -0.5f, 1e-5f);
    EXPECT_NEAR(child.hsl.y, -0.5f, 1e-5f);
    // 0.5 s in all, past the 0.4 s duration: the value must stop exactly at the off value, hence
    // the exact comparison below.
    advance(0.3);
    bus.pump();
    EXPECT_EQ(parent.hsl, (Vector3{0, -1, 0}));
    parent.fadeHSL(0.4f, true);
    advance(0.5);
    bus.pump();
    EXPECT_EQ(parent.hsl, (Vector3{0, 0, 0}));
    EXPECT_EQ(hslFinished, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(parent.active);
}

TEST_F(UIFadingTest, RestartStartsFromTheCurrentValue) {
    parent.fadeAlpha(1.0f, false);
    advance(0.5);
    ASSERT_NEAR(parent.alpha, 0.5f, 1e-5f);
    parent.fadeAlpha(1.0f, true);
    advance(0.5);
    // Half of the way from 0.5 to 1, not from 0.
    EXPECT_NEAR(parent.alpha, 0.75f, 1e-5f);
    // A full second has passed since the first fade began, so it would have posted its message by
    // now had the restart not replaced it.
    bus.pump();
    // The first fade never finished.
    EXPECT_TRUE(alphaFinished.empty());
}

TEST_F(UIFadingTest, PausedChannelFreezesFades) {
    parent.fadeAlpha(1.0f, false);
    child.hslOff = {1, 1, 1};
    child.fadeHSL(1.0f, false);
    advance(0.25);
    tq::GameClock::instance().channels[5].paused = true;
    // Longer than the whole fade, so a fade that ignored the pause would have ended.
    advance(2.0);
    EXPECT_NEAR(parent.alpha, 0.75f, 1e-5f);
    EXPECT_NEAR(child.hsl.x, 0.25f, 1e-5f);
    tq::GameClock::instance().channels[5].paused = false;
    advance(0.25);
    // The paused time is not caught up: only 0.25 + 0.25 s count.
    EXPECT_NEAR(parent.alpha, 0.5f, 1e-5f);
}

TEST_F(UIFadingTest, RequestsFromTheBus) {
    // Requests are answered only by a component that has a parent, as the last block shows.
    root.addChild(&parent);
    parent.alphaFadeTime = 0.5f;
    parent.subscribeFadeMessages();
    // Size 4: fade in, over the component's own time.
    {
        parent.alpha = 0.0f;
        request(msg::kFadeAlpha, {1.0f});
        advance(0.25);
        EXPECT_NEAR(parent.alpha, 0.5f, 1e-5f);
        // Runs past the end, leaving alpha at 1 for the next block.
        advance(0.5);
    }
    // Size 8: fade out over the given time.
    {
        request(msg::kFadeAlpha, {0.0f, 2.0f});
        advance(1.0);
        // With the component's own 0.5 s the fade would already be at 0.
        EXPECT_NEAR(parent.alpha, 0.5f, 1e-5f);
    }
    // A flag that is not a number counts as 0.
    {
        parent.hsl = {0, 0, 0};
        parent.hslOff = {0, 0, 1};
        parent.hslFadeTime = 1.0f;
        request(msg::kFadeHSL, {std::numeric_limits<float>::quiet_NaN()});
        advance(0.5);
        // Moving towards hslOff shows that the flag was read as a fade out; a fade in would have
        // left z at 0.
        EXPECT_NEAR(parent.hsl.z, 0.5f, 1e-5f);
    }
    // Without a parent a component answers nothing.
    {
        UIComponent orphan;
        orphan.nameId = tq::hashString("Orphan");
        orphan.subscribeFadeMessages();
        tq::Message m;
        m.id = msg::kFadeAlpha;
        m.sender = orphan.nameId;
        m.size = 4;
        bus.send(m);
        EXPECT_FALSE(orphan.alphaTween);
    }
    parent.detach();
}

} // namespace
