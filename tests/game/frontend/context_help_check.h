#pragma once

// The game's context help as a player sees it at the screen's right edge, where a bubble placed
// beside the pointer would run past the edge.
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_text_component.h"
#include "tests/support/interface_rig.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tq::test {

// Rests the pointer on the component whose middle lies on the target nearest its right edge, far
// enough right for the bubble ("TooltipMouseOver", a quarter of the screen wide) to run past the
// edge, and expects the bubble drawn whole with the help's words, pushed back to end at the edge.
inline void expectHelpKeptInsideTheRightEdge(InterfaceRig& rig, const std::vector<UIComponent*>& components,
                                             const std::string& words) {
    constexpr int kWidth = static_cast<int>(InterfaceRig::kWidth);
    UIComponent* rightmost = nullptr;
    int rightmostX = -1;
    for (UIComponent* c : components) {
        const int x = rig.pixelOf(c)[0];
        if (x < kWidth && x > rightmostX)
            rightmost = c, rightmostX = x;
    }
    ASSERT_GT(rightmostX, kWidth * 3 / 4);
    rig.pointAt(rightmost);
    rig.advance(0.5);
    rig.advance(0.2);
    auto* bubble = rig.ui.root.findByName<UIComponent>("TooltipMouseOver");
    ASSERT_NE(bubble, nullptr);
    EXPECT_FLOAT_EQ(bubble->alpha, 1.0f);
    const auto* shown = bubble->findByName<UITextComponent>("TooltipMouseOverText");
    EXPECT_EQ(shown ? shown->text() : std::string(), words);
    const std::array<float, 2> span = rig.pixelSpanOf(bubble);
    EXPECT_GT(span[0], 0.0f);
    EXPECT_NEAR(span[1], static_cast<float>(kWidth), 0.5f);
}

} // namespace tq::test
