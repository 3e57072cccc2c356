#include "engine/ui/ui_hot_key_face.h"

#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_std_component.h"
#include "tests/engine/ui/ui_draw_gl_test.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tq::UIComponent;
using tq::UIHotKeyFace;

const tq::NameId kProviderName = tq::hashString("HotKeyFaceProvider");

// A template of the provider: "HotKeyFace_Key<bit>", its width telling the providers apart.
UIComponent* glyphTemplate(UIComponent* provider, int bit, float width) {
    auto* c = new UIComponent;
    c->nameId = tq::hashString("HotKeyFace_Key" + std::to_string(bit));
    c->setSize(width, 0.1f);
    c->localTransform.position = {0, 0, 0.5f};
    provider->addChild(c);
    return c;
}

// Two providers on the UI manager's root, the keyboard's answering to "HotKeyFaceProvider"
// (templates for bits 1 and 3, the second kept at alpha 0) and a pad's (bit 1 only), and a
// button with a face.
class UIHotKeyFaceTest : public testing::Test {
protected:
    void SetUp() override {
        tq::UIManager::global = &ui;
        keyboard = provider(kProviderName);
        glyphTemplate(keyboard, 1, 0.1f);
        glyphTemplate(keyboard, 3, 0.3f)->setAlpha(0.0f, true);
        pad = provider(tq::hashString("PadProvider"));
        glyphTemplate(pad, 1, 0.7f);
        button = new UIComponent;
        ui.root.addChild(button);
        face = new UIHotKeyFace;
        button->addChild(face);
    }
    void TearDown() override { tq::UIManager::global = nullptr; }

    UIComponent* provider(tq::NameId name) {
        auto* c = new UIComponent;
        c->nameId = name;
        ui.root.addChild(c);
        return c;
    }
    float glyphWidth() const { return face->glyph ? face->glyph->hitBox.localTransform().scale.x : -1.0f; }

    tq::UIManager ui;
    UIComponent* keyboard = nullptr;
    UIComponent* pad = nullptr;
    UIComponent* button = nullptr;
    UIHotKeyFace* face = nullptr;
};

TEST_F(UIHotKeyFaceTest, IndexPicksAmongTheParentsKeys) {
    struct Case {
        uint32_t mask, index;
        float width;  // -1: no glyph
    };
    const Case cases[] = {{0b1010, 0, 0.1f}, {0b1010, 1, 0.3f}, {0b1010, 2, -1}, {0, 0, -1}, {1u << 5, 0, -1}};
    for (const Case& k : cases) {
        button->hotKeyMask = k.mask;
        face->index = k.index;
        face->rebuildGlyph();
        const std::string what = "mask " + std::to_string(k.mask) + " index " + std::to_string(k.index);
        EXPECT_FLOAT_EQ(glyphWidth(), k.width) << what;
        if (!face->glyph)
            continue;
        // A clone of its own, a child of the face, fully shown.
        EXPECT_EQ(face->glyph->parent, face) << what;
        EXPECT_EQ(face->children.size(), 1u) << what;
        EXPECT_EQ(face->glyph->alpha, 1.0f) << what;
        EXPECT_TRUE(face->glyph->active && face->glyph->visible) << what;
        EXPECT_EQ(face->shownMask, k.mask) << what;
    }
}

TEST_F(UIHotKeyFaceTest, DrawRebuildsOncePerMaskChange) {
    tq::test::LogCapture log;
    // Bit 5 has no template: no glyph, no error, and no retry while the mask stays.
    button->hotKeyMask = 1u << 5;
    face->draw();
    EXPECT_EQ(face->glyph, nullptr);
    EXPECT_EQ(face->shownMask, 1u << 5);
    glyphTemplate(keyboard, 5, 0.5f);
    face->draw();
    EXPECT_EQ(face->glyph, nullptr);
    EXPECT_EQ(log.text(), "");
    // The mask changes: the next draw (or refresh) builds.
    button->hotKeyMask = 0b100010;
    face->draw();
    EXPECT_FLOAT_EQ(glyphWidth(), 0.1f);
    button->hotKeyMask = 1u << 5;
    face->refresh();
    EXPECT_FLOAT_EQ(glyphWidth(), 0.5f);
}

TEST_F(UIHotKeyFaceTest, SwitchingProvidersTakesARebuild) {
    button->hotKeyMask = 0b10;
    face->rebuildGlyph();
    UIComponent* before = face->glyph;
    ASSERT_NE(before, nullptr);
    keyboard->nameId = tq::hashString("KeyboardProvider");
    pad->nameId = kProviderName;
    face->refresh();
    face->draw();
    EXPECT_EQ(face->glyph, before);
    face->rebuildGlyph();
    EXPECT_FLOAT_EQ(glyphWidth(), 0.7f);
    EXPECT_EQ(face->children.size(), 1u);
}

TEST_F(UIHotKeyFaceTest, ReadsItsElementAndCopies) {
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    auto* read = tq::resourceCast<UIHotKeyFace>(manager.get(dir.write(
        "face.xml", R"(<component rid="UIHotKeyFace"><hotkeyface provider="PadProvider" index="2"/></component>)")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->providerId, tq::hashString("PadProvider"));
    EXPECT_EQ(read->index, 2u);
    auto* plain = tq::resourceCast<UIHotKeyFace>(
        manager.get(dir.write("plain.xml", R"(<component rid="UIHotKeyFace"><hotkeyface provider=""/></component>)")));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->providerId, kProviderName);
    // A copy keeps the choice, not the glyph.
    button->hotKeyMask = 0b10;
    face->index = 0;
    face->rebuildGlyph();
    auto* copy = static_cast<UIHotKeyFace*>(face->clone());
    EXPECT_EQ(copy->glyph, nullptr);
    EXPECT_EQ(copy->shownMask, 0u);
    EXPECT_EQ(copy->providerId, kProviderName);
    delete copy;
}

// The manager draws the face, then its glyph in front of it; a mask changed between two updates
// makes the face rebuild in the middle of that walk: the old glyph is deleted after it.
class UIHotKeyFaceGlTest : public tq::test::UIDrawGlTest {};

TEST_F(UIHotKeyFaceGlTest, MaskChangedBetweenUpdates) {
    ui->root.initView();
    auto* provider = new UIComponent;
    provider->nameId = kProviderName;
    ui->root.addChild(provider);
    glyphTemplate(provider, 0, 0.1f);
    glyphTemplate(provider, 2, 0.2f);
    auto* button = new UIComponent;
    button->hotKeyMask = 0b1;
    ui->root.addChild(button);
    auto* face = new UIHotKeyFace;
    button->addChild(face);
    drawFrame();
    ASSERT_NE(face->glyph, nullptr);
    drawFrame();
    ASSERT_NE(std::find(ui->layers.begin(), ui->layers.end(), face->glyph), ui->layers.end());
    button->hotKeyMask = 0b100;
    drawFrame();
    drawFrame();
    EXPECT_FLOAT_EQ(face->glyph->hitBox.localTransform().scale.x, 0.2f);
}

// The sample's face over its picture shows the gamepad font's glyph of the provider's template
// for the picture's hot key; without a hot key the picture is plain.
TEST_F(UIHotKeyFaceGlTest, SampleFaceShowsTheButtonGlyph) {
    auto* sample = tq::resourceCast<UIComponent>(manager.get(tq::test::sourceDir() + "/data/ui/Samples/HotKeyFaces.xml"));
    ASSERT_NE(sample, nullptr);
    sample->release();
    ui->root.addChild(sample);
    auto* button = ui->root.findByName<tq::UIStdComponent>("HotKeyButton");
    auto* face = ui->root.findByName<UIHotKeyFace>("HotKeyButtonFace");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(face, nullptr);
    ui->root.transformState = button->transformState;
    ui->root.initView();
    EXPECT_EQ(button->hotKeyMask, 0b10u);
    // The first frame builds the glyph, the next one draws it.
    drawFrame();
    drawFrame();
    ASSERT_NE(face->glyph, nullptr);
    EXPECT_EQ(face->glyph->alpha, 1.0f);
    const auto picture = [this] {
        std::vector<uint32_t> pixels;
        for (int y = 52; y < 76; ++y)
            for (int x = 52; x < 76; ++x)
                pixels.push_back(pixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> withGlyph = picture();
    button->hotKeyMask = 0;
    drawFrame();
    drawFrame();
    EXPECT_EQ(face->glyph, nullptr);
    const std::vector<uint32_t> plain = picture();
    size_t differ = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        differ += plain[i] != withGlyph[i];
    EXPECT_GT(differ, 20u);
    // The plain picture is one colour.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), plain.front()), static_cast<std::ptrdiff_t>(plain.size()));
}

} // namespace
