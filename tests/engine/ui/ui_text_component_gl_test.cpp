#include "engine/ui/ui_text_component.h"

#include "engine/core/string_table.h"
#include "engine/ui/ui_frame.h"
#include "tests/engine/ui/ui_draw_gl_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The sample label with "@SampleScore@" at 12, alone on the root.
class UITextComponentGlTest : public tq::test::UIDrawGlTest {
protected:
    void SetUp() override {
        UIDrawGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        table.set("SampleScore", "12");
        tq::StringTable::current.store(&table);
        label = show<tq::UITextComponent>("/data/ui/Samples/TextLabel.xml");
        ASSERT_NE(label, nullptr);
        ASSERT_NE(label->font, nullptr);
    }
    void TearDown() override {
        tq::StringTable::current.store(nullptr);
        UIDrawGlTest::TearDown();
    }
    // The hit box in target pixels: left, bottom, right, top.
    std::array<float, 4> boxPixels() {
        label->refreshHitBox();
        const tq::Vector3& low = label->hitBox.minimum();
        const tq::Vector3& high = label->hitBox.maximum();
        return {low.x * kSide, low.y * kSide, high.x * kSide, high.y * kSide};
    }

    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> all;
        for (int y = 0; y < static_cast<int>(kSide); ++y)
            for (int x = 0; x < static_cast<int>(kSide); ++x)
                all.push_back(pixel(x, y));
        return all;
    }

    tq::StringTable table;
    tq::UITextComponent* label = nullptr;
};

TEST_F(UITextComponentGlTest, GlyphsLightInsideTheBoxOnly) {
    EXPECT_EQ(label->text(), "Score 12");
    // The hit box is the laid-out block, scaled as the label is.
    EXPECT_GT(label->width, 0.0f);
    EXPECT_FLOAT_EQ(label->hitBox.localTransform().scale.x, label->width);
    EXPECT_FLOAT_EQ(label->hitBox.localTransform().scale.y, label->height);
    drawFrame();
    const auto box = boxPixels();
    int inside = 0, outside = 0;
    for (int y = 0; y < static_cast<int>(kSide); ++y) {
        for (int x = 0; x < static_cast<int>(kSide); ++x) {
            if (pixel(x, y) == 0)
                continue;
            const bool in = x + 0.5f >= box[0] && x + 0.5f <= box[2] && y + 0.5f >= box[1] && y + 0.5f <= box[3];
            ++(in ? inside : outside);
        }
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    // At alpha 0 nothing is drawn.
    label->setAlpha(0.0f, false);
    drawFrame();
    EXPECT_EQ(pixel(static_cast<int>((box[0] + box[2]) / 2), static_cast<int>((box[1] + box[3]) / 2)), 0u);
    int lit = 0;
    for (int y = 0; y < static_cast<int>(kSide); ++y)
        for (int x = 0; x < static_cast<int>(kSide); ++x)
            lit += pixel(x, y) != 0;
    EXPECT_EQ(lit, 0);
}

// A longer text widens the block; a frame around the label follows at the refresh.
TEST_F(UITextComponentGlTest, FrameFollowsTheText) {
    const float narrow = label->width;
    auto* frame = show<tq::UIFrame>("/data/ui/Samples/FramedPicture.xml");
    ASSERT_NE(frame, nullptr);
    label->detach();
    label->localTransform.position = {0, 0, 0.5f};
    ++label->localTransform.version;
    frame->addChild(label);
    const float before = frame->sides[tq::UIFrame::kTop].transform.scale.x;
    table.set("SampleScore", "1234567890");
    label->refresh();
    EXPECT_GT(label->width, narrow);
    EXPECT_GT(frame->sides[tq::UIFrame::kTop].transform.scale.x, before);
    // Centred again on the frame's middle.
    EXPECT_NEAR(label->localTransform.position.x, 0.0f, 1e-4f);
}

// Two labels drawn from the interface's shared glyph buffers, one of them changed: the frames
// after the change show each label as it shows alone, written afresh into empty buffers (the
// second frame shows what the first one's writes left for the label drawn before them).
TEST_F(UITextComponentGlTest, ChangedTextBesideAnUnchangedOneDrawsBoth) {
    auto* other = static_cast<tq::UITextComponent*>(label->clone());
    ui->root.addChild(other);
    const auto placeAt = [](tq::UITextComponent* text, float y) {
        text->localTransform.position = {0.5f, y, 0.5f};
        ++text->localTransform.version;
    };
    placeAt(label, 0.3f);
    placeAt(other, 0.7f);
    // The other label alone, written into freshly emptied buffers.
    const auto without = [&](tq::UITextComponent* hidden) {
        hidden->setVisible(false);
        ui->root.glyphs.reset();
        drawFrame();
        hidden->setVisible(true);
        return pixels();
    };
    struct Case {
        const char* what;
        uint32_t slots;  // of the shared buffers at the first frame
        const char* text;
    };
    const Case cases[] = {
        {"shorter: rewritten in its own slots", tq::GlyphArena::kInitialSlots, "Sc 1"},
        {"longer: moved to new slots", tq::GlyphArena::kInitialSlots, "Score 1234"},
        {"the slots ran out during the first frame", 12, "Score 1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        label->setText("Score 12");
        other->setText("Score 12");
        ui->root.glyphs.reset(c.slots);
        drawFrame();
        const std::vector<uint32_t> first = pixels();
        label->setText(c.text);
        drawFrame();
        drawFrame();
        const std::vector<uint32_t> both = pixels();
        const std::vector<uint32_t> changed = without(other), unchanged = without(label);
        int differing = 0;
        for (size_t i = 0; i < both.size(); ++i)
            differing += both[i] != (changed[i] ? changed[i] : unchanged[i]);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(std::count_if(unchanged.begin(), unchanged.end(), [](uint32_t p) { return p != 0; }), 50);
        EXPECT_NE(first, both);
    }
}

// Without the shared glyph buffers (the root's quad array cleared) a label draws from its own,
// with the same pixels.
TEST_F(UITextComponentGlTest, DrawsFromItsOwnBuffersWhenTheSharedOnesAreGone) {
    drawFrame();
    const std::vector<uint32_t> shared = pixels();
    ui->root.quad.clear();
    drawFrame();
    EXPECT_TRUE(pixels() == shared);
    EXPECT_GT(std::count_if(shared.begin(), shared.end(), [](uint32_t p) { return p != 0; }), 50);
}

// The info block of the layer over every screen: hidden when loaded; its readouts show the
// table's values behind the labels of the English strings.
TEST_F(UITextComponentGlTest, InfoBlockShowsTheReadouts) {
    auto* strings = tq::resourceCast<tq::StringTable>(manager.get(tq::test::sourceDir() + "/data/strings/pc_en.xml"));
    ASSERT_NE(strings, nullptr);
    tq::StringTable::current.store(strings);
    strings->setValue("FPS", uint32_t{60});
    strings->setValue("FCPUTime", int64_t{4});
    strings->setValue("FGPUTime", int64_t{7});
    strings->set("GPURenderer", "llvmpipe");
    label->setVisible(false);
    auto* external = tq::resourceCast<tq::UIComponent>(manager.get(tq::test::sourceDir() + "/data/ui/External/External.xml"));
    ASSERT_NE(external, nullptr);
    external->release();
    ui->root.addChild(external);
    auto* block = ui->root.findByName<tq::UIFrame>("InfoBlock");
    auto* readouts = ui->root.findByName<tq::UITextComponent>("InfoBlock_FPS");
    ASSERT_NE(block, nullptr);
    ASSERT_NE(readouts, nullptr);
    ASSERT_TRUE(block->hasAllCorners());
    EXPECT_EQ(block->alpha, 0.0f);
    drawFrame();
    const std::vector<uint32_t> hidden = pixels();
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), 0u), static_cast<std::ptrdiff_t>(hidden.size()));
    block->refresh();
    EXPECT_EQ(readouts->text(),
              "Frames per second: 60\nCPU frame time (ms): 4\nGPU frame time (ms): 7");
    EXPECT_EQ(ui->root.findByName<tq::UITextComponent>("InfoBlock_Renderer")->text(), "llvmpipe");
    block->setAlpha(1.0f, true);
    drawFrame();
    const std::vector<uint32_t> shown = pixels();
    EXPECT_GT(std::count(shown.begin(), shown.end(), 0xFF00FFFFu), 100);
}

} // namespace
