#include "engine/ui/ui_soft_pointer.h"
#include "engine/ui/ui_text_component.h"
#include "tests/support/interface_rig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The match's faces of the two players' pointers: each is drawn, in the side's colour, and a face
// of a skill that is not ready is dimmer than the ready one.
class MatchCursorFacesGlTest : public tq::test::InterfaceGlSuite {
protected:
    struct Drawn {
        int pixels = 0;
        int bluish = 0;
        int reddish = 0;
        long brightness = 0;
    };

    // The face drawn alone by the pointer in slot 2, at the middle of the view.
    Drawn draw(tq::UISoftPointer& pointer, const char* face) {
        tq::test::InterfaceRig& r = rig();
        pointer.setCursorByName(face, true);
        r.frame();
        Drawn drawn;
        const int cx = static_cast<int>(tq::test::InterfaceRig::kWidth / 2);
        const int cy = static_cast<int>(tq::test::InterfaceRig::kHeight / 2);
        for (int y = cy - 16; y < cy + 16; ++y) {
            for (int x = cx - 16; x < cx + 16; ++x) {
                const uint32_t p = r.pixel(x, y);
                const int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
                if (p == 0)
                    continue;
                ++drawn.pixels;
                drawn.bluish += blue > red + 40;
                drawn.reddish += red > blue + 40;
                drawn.brightness += red + green + blue;
            }
        }
        return drawn;
    }
};

TEST_F(MatchCursorFacesGlTest, EachFaceIsDrawnInTheSidesColour) {
    tq::test::InterfaceRig& r = rig();
    r.pointer.visible = false;
    for (int side = 1; side <= 2; ++side) {
        const std::string path = "data/ui/cursors/GameCursor/Player" + std::to_string(side) + "/Cursor.xml";
        auto* pointer = tq::resourceCast<tq::UISoftPointer>(r.resources.get(path));
        ASSERT_NE(pointer, nullptr) << path;
        r.ui.setPointer(pointer, 2, true);
        pointer->enabled = pointer->visible = true;
        r.ui.setPointerPosition(pointer, 0.5f, 0.5f);
        for (const char* face : {"idle", "clickable", "clickablewait", "cast", "castwait", "castno", "castnowait"}) {
            SCOPED_TRACE(path + " " + face);
            ASSERT_TRUE(pointer->standardFaces.contains(tq::hashString(face)));
            const Drawn drawn = draw(*pointer, face);
            EXPECT_GT(drawn.pixels, 20);
            EXPECT_GT(side == 1 ? drawn.bluish : drawn.reddish, 5);
            EXPECT_EQ(side == 1 ? drawn.reddish : drawn.bluish, 0);
        }
        for (const auto& [ready, waiting] : {std::pair{"cast", "castwait"}, std::pair{"castno", "castnowait"},
                                             std::pair{"clickable", "clickablewait"}}) {
            EXPECT_GT(draw(*pointer, ready).brightness, draw(*pointer, waiting).brightness) << path << " " << ready;
        }
        r.ui.setPointer(nullptr, 2, false);
    }
    r.pointer.visible = true;
}

// The hint of a skill waiting for its target: a panel over side 1's bar with its words, no raw
// token, drawn where it stands.
TEST_F(MatchCursorFacesGlTest, TheTargetHintShowsItsWords) {
    tq::test::InterfaceRig& r = rig();
    auto* hint = tq::resourceCast<tq::UIComponent>(
        r.resources.createInstance("data/ui/TutorialMenus/TutorialStageNTarget.xml", false, tq::ResourceOwnership::Caller));
    ASSERT_NE(hint, nullptr);
    auto* words = hint->findByName<tq::UITextComponent>("TutorialStageNTargetText");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text().find('@'), std::string::npos) << words->text();
    EXPECT_NE(words->text().find("Space"), std::string::npos) << words->text();
    r.ui.root.addChild(hint);
    r.frame();
    const auto [x, y] = r.pixelOf(hint);
    EXPECT_GT(r.drawnShare(x - 40, y - 5, x + 40, y + 5), 0.9);
    r.ui.root.removeChild(hint);
    delete hint;
}

} // namespace
