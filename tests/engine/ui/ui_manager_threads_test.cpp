/*
 * Runs a loader thread that adds and detaches top-level components of one UIManager while the game
 * thread moves the pointer, picks and rebuilds the layer list. The loader signals its end through
 * an atomic flag, which stops the game thread's loop. After the join, the hover target and the
 * layer list must match what the loader left behind.
 */
#include "engine/ui/ui_manager.h"

#include "engine/ui/ui_pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using tq::UIComponent;
namespace flags = tq::ui_interaction;

UIComponent* square(float x, float y, tq::UIInteractionFlags interaction) {
    auto* c = new UIComponent;
    c->localTransform.moveTo({x, y, 0});
    c->setSize(0.05f, 0.05f);
    c->interaction = interaction;
    return c;
}

// A loader thread adds top-level screens and takes some away again while the game thread picks,
// hovers and rebuilds. Components the loader took away are deleted once it is done.
TEST(UIManagerThreadsTest, TopLevelComponentsComeAndGoWhileTheGameThreadPicks) {
    tq::UIManager ui;
    UIComponent* resident = square(0.5f, 0.5f, flags::kMovement | flags::kPointer);
    ui.root.addChild(resident);
    tq::UIPointer pointer;
    ui.setPointer(&pointer, 0, true);

    constexpr int kScreens = 400;
    // Only the loader writes these two vectors, and the test reads them after the join, so they
    // need no lock.
    std::vector<UIComponent*> added;
    std::vector<UIComponent*> removed;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < kScreens; ++i) {
            UIComponent* c = square(0.001f * static_cast<float>(i), 0.25f, flags::kPointer);
            ui.root.addChild(c);
            if (i % 3 == 0) {
                c->detach();
                removed.push_back(c);
            } else {
                added.push_back(c);
            }
        }
        done = true;
    });
    while (!done) {
        ui.setPointerPosition(&pointer, 0.5f, 0.5f);
        ui.pick({0.1f, 0.25f, 0}, flags::kPointer, 0, -1);
        ui.refreshLayers();
    }
    loader.join();
    ui.refreshLayers();

    EXPECT_EQ(pointer.hoverTarget, resident);
    // Of the indices 0 to 399, 134 are divisible by 3 and detached, so 266 screens stay and 268
    // layers are expected.
    EXPECT_EQ(ui.layers.size(), added.size() + 2);
    for (UIComponent* c : added)
        EXPECT_NE(std::find(ui.layers.begin(), ui.layers.end(), c), ui.layers.end());
    for (UIComponent* c : removed) {
        EXPECT_EQ(std::find(ui.layers.begin(), ui.layers.end(), c), ui.layers.end());
        delete c;
    }
}

} // namespace
