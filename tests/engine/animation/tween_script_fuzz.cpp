// Reads arbitrary text as a component's "animation" element, plays every script it holds, one
// over another, and steps the clock a bounded number of frames.
#include "engine/animation/tween_animator.h"
#include "engine/core/game_clock.h"

#include <tinyxml2.h>

#include <cstdint>

namespace {

constexpr int kFrames = 90;
constexpr double kFrame = 1.0 / 30.0;

void setTime(double seconds) {
    for (tq::ClockChannel& channel : tq::GameClock::instance().channels) {
        channel.time.store(seconds);
        channel.timeF = static_cast<float>(seconds);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return 0;
    tq::TweenManager manager;
    tq::TweenManager::global = &manager;
    setTime(0.0);
    manager.update();
    {
        tq::Transform target;
        tq::TweenAnimator animator;
        animator.target = &target;
        animator.readXml(document.RootElement());
        for (int frame = 1; frame <= kFrames; ++frame) {
            // Every script in turn, a few frames apart, each played over the one before.
            const size_t index = static_cast<size_t>(frame / 5);
            if (frame % 5 == 0 && index <= animator.scripts.size())
                animator.playScript(animator.scripts[index - 1].name, 1 + frame % 5);
            setTime(frame * kFrame);
            manager.update();
        }
        animator.stop();
    }
    tq::TweenManager::global = nullptr;
    return 0;
}
