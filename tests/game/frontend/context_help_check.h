#pragma once

// The game's context help as a player sees it: the tile nearest the screen's right edge, where a
// bubble placed beside the pointer would run past the edge, and the bubble read off the interface
// after the pointer rested on a tile.
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_text_component.h"
#include "tests/support/interface_rig.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// Of the components, the one whose middle lies on the target nearest its right edge, with that
// middle's x in pixels; null and -1 when none lies on the target.
inline std::pair<UIComponent*, int> rightmostOnTarget(InterfaceRig& rig, const std::vector<UIComponent*>& components) {
    std::pair<UIComponent*, int> found{nullptr, -1};
    for (UIComponent* c : components) {
        const int x = rig.pixelOf(c)[0];
        if (x < static_cast<int>(InterfaceRig::kWidth) && x > found.second)
            found = {c, x};
    }
    return found;
}

struct ShownHelp {
    float alpha = 0;
    std::string words;
    // Where the bubble begins and ends across the target, in pixels.
    std::array<float, 2> span{};
};

// The bubble ("TooltipMouseOver") and its words; without a bubble, alpha 0 and no words.
inline ShownHelp shownHelp(InterfaceRig& rig) {
    auto* bubble = rig.ui.root.findByName<UIComponent>("TooltipMouseOver");
    if (!bubble)
        return {};
    const auto* words = bubble->findByName<UITextComponent>("TooltipMouseOverText");
    return {bubble->alpha, words ? words->text() : std::string(), rig.pixelSpanOf(bubble)};
}

// Rests the pointer on the component nearest the target's right edge, far enough right for the
// bubble (a quarter of the screen wide) to run past the edge, and expects the bubble drawn whole
// with the help's words, pushed back to end at the edge.
inline void expectHelpKeptInsideTheRightEdge(InterfaceRig& rig, const std::vector<UIComponent*>& components,
                                             const std::string& words) {
    constexpr int kWidth = static_cast<int>(InterfaceRig::kWidth);
    const auto [rightmost, x] = rightmostOnTarget(rig, components);
    ASSERT_GT(x, kWidth * 3 / 4);
    rig.pointAt(rightmost);
    rig.advance(0.5);
    rig.advance(0.2);
    const ShownHelp help = shownHelp(rig);
    EXPECT_FLOAT_EQ(help.alpha, 1.0f);
    EXPECT_EQ(help.words, words);
    EXPECT_GT(help.span[0], 0.0f);
    EXPECT_NEAR(help.span[1], static_cast<float>(kWidth), 0.5f);
}

} // namespace tq::test
