#include "engine/core/string_table.h"

#include "engine/core/resource_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using tq::ResourceState;
using tq::StringTable;

TEST(StringTableTest, Expand) {
    StringTable table;
    table.set("Score", "Points: @Value@");
    table.set("Value", "12");
    table.set("Tip", "@Tip01@");
    table.set("Tip01", "Cast early");
    table.set("Empty", "");
    const struct {
        const char* source;
        const char* expanded;
    } cases[] = {
        {"@Score@!", "Points: 12!"},
        {"@Missing@", "Missing"},
        {"50@", "50"},
        {"a@Value@b@Value@c", "a12b12c"},
        {"@Tip@", "Cast early"},
        {"[@Empty@]", "[]"},
        // Two "@" in a row keep the token open, starting after the second.
        {"x@@Value@y", "x12y"},
        // A token left open drops everything after its "@".
        {"keep@Value@ drop @rest", "keep12 drop "},
        {"no tokens", "no tokens"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.expand(c.source), c.expanded) << c.source;
}

TEST(StringTableTest, SelfReferencesStopExpanding) {
    StringTable table;
    table.set("Loop", "<@Loop@>");
    std::string expected = "@Loop@";
    for (int i = 0; i < StringTable::kMaxExpandDepth + 1; ++i)
        expected = "<" + expected + ">";
    EXPECT_EQ(table.expand("@Loop@"), expected);
    // A text that doubles at each level is cut by the per-call budget, not by memory.
    table.set("Twice", "@Twice@@Twice@");
    EXPECT_LT(table.expand("@Twice@").size(), size_t{20} * StringTable::kMaxExpandedTokens);
}

// A token without a text reaches the screen as its bare name: one log line names it, however
// often it is shown; tokens with texts log nothing.
TEST(StringTableTest, AMissingTokenIsLoggedOnce) {
    StringTable table;
    table.set("Value", "12");
    tq::test::LogCapture log;
    EXPECT_EQ(table.expand("@Value@ @Gone@"), "12 Gone");
    EXPECT_EQ(table.expand("@Gone@"), "Gone");
    EXPECT_EQ(log.take(), "\nStringTable: missing text for token @Gone@, shown as its bare name");
    table.set("Gone", "back");
    EXPECT_EQ(table.expand("@Gone@ @Value@"), "back 12");
    EXPECT_EQ(log.text(), "");
}

TEST(StringTableTest, SetLookupContains) {
    StringTable table;
    EXPECT_FALSE(table.contains("Name"));
    EXPECT_EQ(table.lookup("Name"), "Name");
    table.set("Name", "first");
    table.set("Name", "second");
    EXPECT_TRUE(table.contains("Name"));
    EXPECT_EQ(table.lookup("Name"), "second");
    EXPECT_FALSE(table.contains("name"));
}

TEST(StringTableTest, SetValueFormatsAsAStream) {
    StringTable table;
    table.setValue("f1", 0.1f);
    table.setValue("f2", 1234567.0f);
    table.setValue("f3", 0.00001f);
    table.setValue("i", int32_t{-42});
    table.setValue("u", uint32_t{4000000000u});
    table.setValue("l", int64_t{-9000000000});
    table.setValue("ul", uint64_t{18000000000000000000u});
    table.setValue("s", "--:--");
    table.setValue("str", std::string("0:00"));
    table.setValue("null", static_cast<const char*>(nullptr));
    EXPECT_EQ(table.lookup("f1"), "0.1");
    EXPECT_EQ(table.lookup("f2"), "1.23457e+06");
    EXPECT_EQ(table.lookup("f3"), "1e-05");
    EXPECT_EQ(table.lookup("i"), "-42");
    EXPECT_EQ(table.lookup("u"), "4000000000");
    EXPECT_EQ(table.lookup("l"), "-9000000000");
    EXPECT_EQ(table.lookup("ul"), "18000000000000000000");
    EXPECT_EQ(table.lookup("s"), "--:--");
    EXPECT_EQ(table.lookup("str"), "0:00");
    EXPECT_EQ(table.lookup("null"), "");
}

const char kEnglish[] = "<t rid=\"StringTable\">"
                        "<string token=\"Hello\">Hello, @UserName@</string>"
                        "<string token=\"Amp\">a &amp; b</string>"
                        "<string token=\"\">no token</string>"
                        "<string>no token either</string>"
                        "<string token=\"NoText\"/>"
                        "<other token=\"Other\">ignored</other>"
                        "</t>";
const char kFrench[] = "<t rid=\"StringTable\"><string token=\"Hello\">Bonjour, @UserName@</string></t>";

TEST(StringTableTest, ReadsItsFile) {
    tq::test::TempDir dir;
    StringTable table;
    ASSERT_EQ(table.loadFromFile(dir.write("en.xml", kEnglish), nullptr), ResourceState::Loaded);
    EXPECT_EQ(table.lookup("Amp"), "a & b");
    EXPECT_FALSE(table.contains("NoText"));
    EXPECT_FALSE(table.contains("Other"));
    EXPECT_FALSE(table.contains(""));
}

// The provider switches languages by asking the manager for each language's table; values the
// game stored in a table stay when it is asked for again.
TEST(StringTableTest, LanguageSwitchKeepsStoredValues) {
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    const std::string en = dir.write("pc_en.xml", kEnglish);
    const std::string fr = dir.write("pc_fr.xml", kFrench);
    auto* english = tq::resourceCast<StringTable>(manager.get(en));
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->state(), ResourceState::Loaded);
    english->set("UserName", "Ann");
    EXPECT_EQ(english->expand("@Hello@"), "Hello, Ann");

    auto* french = tq::resourceCast<StringTable>(manager.get(fr));
    ASSERT_NE(french, nullptr);
    french->set("UserName", "Ann");
    EXPECT_EQ(french->expand("@Hello@"), "Bonjour, Ann");

    EXPECT_EQ(manager.get(en), english);
    EXPECT_EQ(english->expand("@Hello@"), "Hello, Ann");
}

// What the game stored in one table goes on into another; what a table read from its file stays
// its own, and a copy into the table itself changes nothing.
TEST(StringTableTest, StoredValuesGoOnIntoAnotherTable) {
    tq::test::TempDir dir;
    StringTable english;
    StringTable french;
    ASSERT_EQ(english.loadFromFile(dir.write("en.xml", kEnglish), nullptr), ResourceState::Loaded);
    ASSERT_EQ(french.loadFromFile(dir.write("fr.xml", kFrench), nullptr), ResourceState::Loaded);
    english.set("UserName", "Ann");
    english.setValue("MatchTime", "0:29");
    english.setValue("Towers", 3);
    english.copyStoredValuesTo(english);
    english.copyStoredValuesTo(french);
    EXPECT_EQ(french.expand("@Hello@"), "Bonjour, Ann");
    EXPECT_EQ(french.lookup("MatchTime"), "0:29");
    EXPECT_EQ(french.lookup("Towers"), "3");
    EXPECT_FALSE(french.contains("Amp")) << "a text of the English file";
    // What came over is the French table's too: it goes on into a third.
    StringTable third;
    french.copyStoredValuesTo(third);
    EXPECT_EQ(third.lookup("Towers"), "3");
    EXPECT_FALSE(third.contains("Hello"));
}

// A loader task stores values while the game thread looks texts up and expands them: every text
// read is one that was stored whole.
TEST(StringTableThreadsTest, ValuesSetFromAnotherThreadWhileTheGameThreadReads) {
    StringTable table;
    table.set("Score", "Points: @Value@");
    table.setValue("Value", 0);
    constexpr int kValues = 2000;
    std::thread loader([&] {
        for (int i = 1; i <= kValues; ++i) {
            table.setValue("Value", i);
            table.setValue("Name" + std::to_string(i % 50), "player");
        }
    });
    int last = 0;
    while (last < kValues) {
        const std::string text = table.expand("@Score@");
        ASSERT_EQ(text.rfind("Points: ", 0), 0u) << text;
        const int value = std::stoi(text.substr(8));
        EXPECT_GE(value, last);
        last = value;
        EXPECT_EQ(table.lookup("Score"), "Points: @Value@");
    }
    loader.join();
    EXPECT_EQ(table.size(), 52u);
}

} // namespace
