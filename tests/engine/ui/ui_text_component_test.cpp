#include "engine/ui/ui_text_component.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "tests/engine/ui/ui_test_tree.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

namespace {

using tq::UITextComponent;

// A text component without a font (nothing is laid out, so no GL is needed) and a string table
// published as the current language's while the test runs.
class UITextComponentTest : public testing::Test {
protected:
    void SetUp() override {
        table.set("Score", "12");
        tq::StringTable::current.store(&table);
    }
    void TearDown() override { tq::StringTable::current.store(nullptr); }

    tq::StringTable table;
    UITextComponent label;
};

TEST_F(UITextComponentTest, TokensExpandFromTheSourceText) {
    label.sourceText = "Score: @Score@";
    label.setText(label.sourceText);
    EXPECT_EQ(label.text(), "Score: 12");
    // The entry changes: a refresh shows it, the source text stays as written.
    table.set("Score", "13");
    label.refresh();
    EXPECT_EQ(label.text(), "Score: 13");
    EXPECT_EQ(label.getText(), "Score: @Score@");
    // Game code's own text is gone at the next refresh unless it wrote the source too.
    label.setTextChars("Game over");
    EXPECT_EQ(label.text(), "Game over");
    label.refresh();
    EXPECT_EQ(label.text(), "Score: 13");
    label.clear();
    EXPECT_EQ(label.text(), "");
    EXPECT_EQ(label.getText(), "Score: @Score@");
    // Without a string table the tokens show as written.
    tq::StringTable::current.store(nullptr);
    label.refresh();
    EXPECT_EQ(label.text(), "Score: @Score@");
}

TEST_F(UITextComponentTest, AlphaColourAndTheRefreshReport) {
    label.setAlpha(0.4f, false);
    EXPECT_FLOAT_EQ(label.transparency, 0.6f);
    label.setHSL({0.1f, 0.2f, 0.3f}, false);
    EXPECT_EQ(label.hueSatLight, (tq::Vector3{0.1f, 0.2f, 0.3f}));
    // A refresh tells the ancestors the text changed (code 5).
    tq::test::Recorder above;
    above.addChild(&label);
    above.events.clear();
    label.refresh();
    EXPECT_EQ(above.events, (tq::test::Recorder::Events{{5, &label}}));
    label.detach();
}

TEST_F(UITextComponentTest, ReadsTheTextElement) {
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    struct Case {
        const char* element;
        uint8_t align;
        float wrap;
        const char* shown;
    };
    const Case cases[] = {
        {R"(<text align="1" margin="0">Best: @Score@</text>)", 1, tq::TextLayout::kNoLimit, "Best: 12"},
        {R"(<text align="2" margin="120.5"/>)", 2, 120.5f, ""},
        {R"(<text><b/>words</text>)", 0, tq::TextLayout::kNoLimit, ""},
    };
    int n = 0;
    for (const Case& k : cases) {
        const std::string file = "label" + std::to_string(n++) + ".xml";
        auto* read = tq::resourceCast<UITextComponent>(manager.get(
            dir.write(file, std::string("<component rid=\"UITextComponent\"><name>Label</name>") + k.element +
                                "</component>")));
        ASSERT_NE(read, nullptr) << k.element;
        EXPECT_EQ(read->alignment, k.align) << k.element;
        EXPECT_EQ(read->maxWidth, k.wrap) << k.element;
        EXPECT_EQ(read->text(), k.shown) << k.element;
        EXPECT_EQ(read->transform.parent(), &read->localTransform) << k.element;
    }
    // Without a resource manager nothing is read and the load is refused.
    tinyxml2::XMLDocument doc;
    doc.Parse(R"(<component rid="UITextComponent"><text>words</text></component>)");
    UITextComponent bare;
    EXPECT_EQ(bare.readXml(doc.RootElement(), nullptr), tq::ResourceState::Refused);
    EXPECT_EQ(bare.getText(), "");
}

TEST_F(UITextComponentTest, CopyShowsTheSameWords) {
    label.sourceText = "@Score@ points";
    label.setText(label.sourceText);
    label.alignment = 1;
    label.maxWidth = 50;
    table.set("Score", "99");
    std::unique_ptr<UITextComponent> copy(static_cast<UITextComponent*>(label.clone()));
    EXPECT_EQ(copy->text(), "12 points");
    EXPECT_EQ(copy->getText(), "@Score@ points");
    EXPECT_EQ(copy->alignment, 1);
    EXPECT_EQ(copy->maxWidth, 50.0f);
    EXPECT_EQ(copy->transform.parent(), &copy->localTransform);
    EXPECT_TRUE(copy->isKindOf(tq::UIComponent::kTypeId));
}

} // namespace
