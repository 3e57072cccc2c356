/*
 * Checks the tables of skill combinations built from an XML file: which pair makes which result,
 * and the price, category, element and cooldown group of each. Most tests write a small file,
 * construct the data from it and query the result. Construction does all the reading, takes
 * elements and groups from the current string table and writes the number of results back to it,
 * so texts must be set before the file is read. The last tests run on the game's own files from
 * the source folder.
 */
#include "game/player/quorvy_data.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/platform_settings.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/string_table.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_string_table.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives each test a folder and an empty string table that is already current, so texts missing
// from it count as absent.
class QuorvyDataTest : public ::testing::Test {
protected:
    // Reads a file whose root holds the body.
    std::unique_ptr<QuorvyData> read(const std::string& body) {
        // Each call writes over the same file. Data read earlier keeps its tables, since they are
        // filled during construction.
        return std::make_unique<QuorvyData>(dir.write("quorvy.xml", "<quorvy>" + body + "</quorvy>"));
    }

    tq::test::TempDir dir;
    tq::StringTable strings;
    // Declared after the table so that it is destroyed before it.
    tq::test::ScopedStringTable current{&strings};
};

// The tag is spelt "recipie" in the game's file as well, so correcting it here would leave the
// reader with nothing to find. Extra attributes are pasted in as they are and must bring their own
// quotes.
std::string recipe(int a, int b, int result, const std::string& more = "") {
    return "<recipie a=\"" + std::to_string(a) + "\" b=\"" + std::to_string(b) + "\" result=\"" +
           std::to_string(result) + "\" " + more + "/>";
}

// The tier is text so that tests can pass what an int cannot hold, such as 4294967295, or a word.
std::string mixcost(const std::string& tier, int price) {
    return "<mixcost tier=\"" + tier + "\" price=\"" + std::to_string(price) + "\"/>";
}

// A pair has no order when looked up, but its record keeps the ingredients as the file gives them.
// An unknown pair gives 0.
TEST_F(QuorvyDataTest, PairsFindTheirResultInEitherOrder) {
    const auto data = read(recipe(301, 402, 505) + recipe(103, 103, 203));
    EXPECT_EQ(data->state(), tq::ResourceState::Loaded);
    EXPECT_EQ(data->resultOf(301, 402), 505);
    EXPECT_EQ(data->resultOf(402, 301), 505);
    EXPECT_EQ(data->resultOf(301, 999), 0);
    EXPECT_EQ(data->resultOf(103, 103), 203);
    EXPECT_EQ(data->record(505).a, 301);
    EXPECT_EQ(data->record(505).b, 402);

    // Lookups of what the tables do not hold add nothing.
    EXPECT_EQ(data->recordCount(), 2u);
    // An unknown key yields a shared default record in which -1 stands for no element, category or
    // group. The counts around it show that asking does not insert one.
    const RecipeRecord& unknown = data->record(999);
    EXPECT_EQ(data->resultOf(1, 2), 0);
    EXPECT_EQ(data->recordCount(), 2u);
    EXPECT_EQ(unknown.element, -1);
    EXPECT_EQ(unknown.categoryIndex, -1);
    EXPECT_EQ(unknown.cooldownGroup, -1);
    EXPECT_EQ(unknown.price, 0u);
    EXPECT_EQ(unknown.button, nullptr);
}

// The tier is the result's key divided by 100: 150 takes tier 1 and costs 10, 1105 takes tier 11
// and costs 77. Negative keys need a check of their own, because -5 / 100 is 0 in C++ and would
// otherwise cost the 5 of tier 0. A price attribute on the recipe goes before the tier, even when
// it is empty.
TEST_F(QuorvyDataTest, PricesByTierOrOwn) {
    // Has to exist before the file is read, because the refusal is logged during construction.
    tq::test::LogCapture log;
    const auto data = read(mixcost("0", 5) + mixcost("3", 40) + mixcost("1", 10) + mixcost("11", 77) +
                           mixcost("4294967295", 9) + recipe(1, 2, 150) + recipe(1, 3, 250) + recipe(1, 4, 350) +
                           recipe(1, 5, 1105) + recipe(1, 6, 1205) + recipe(1, 7, -5) + recipe(1, 8, 7) +
                           recipe(1, 9, 351, "price=\"\"") + recipe(1, 10, 352, "price=\"12\""));
    const struct {
        int result;
        uint32_t price;
    } cases[] = {
        {150, 10},
        {250, 0},  // tier 2 has no entry
        {350, 40},
        {1105, 77},  // tier 11 grew the table
        {1205, 0},   // above the table
        {-5, 0},     // below it
        {7, 5},
        {351, 0},  // its own price, though empty
        {352, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data->record(c.result).price, c.price) << c.result;
    EXPECT_EQ(data->basePrice(), 5u);
    // A tier that large is refused with a log line, since growing the table to reach it would take
    // billions of entries.
    EXPECT_NE(log.text().find("price tier 4294967295 refused"), std::string::npos) << log.text();
}

// The file's order does not matter: 710 comes first in it and ends at index 2. The index is the
// record's place in the sorted list, so both have to change together.
TEST_F(QuorvyDataTest, ResultsAscendWithTheirListIndex) {
    const auto data = read(recipe(1, 2, 710) + recipe(1, 3, 205) + recipe(1, 4, 301));
    EXPECT_EQ(data->results(), (std::vector<int32_t>{205, 301, 710}));
    EXPECT_EQ(data->record(205).listIndex, 0);
    EXPECT_EQ(data->record(301).listIndex, 1);
    EXPECT_EQ(data->record(710).listIndex, 2);
    EXPECT_EQ(strings.lookup("TotalSpellsCount"), "3");
}

// One recipe makes three records here: the result, its skin and its upgrade. Only the result is
// listed, and the links can be followed both ways.
TEST_F(QuorvyDataTest, SkinAndUpgradeRecords) {
    const auto data = read(recipe(1, 2, 301, "skin=\"777\" upgrade=\"888\" category=\"Spell\""));
    EXPECT_EQ(data->record(301).skin, 777);
    EXPECT_EQ(data->record(301).upgrade, 888);
    EXPECT_EQ(data->record(888).upgradedBy, 301);
    // The skin's record takes over neither the ingredients nor the category "Spell" of the recipe
    // that names it.
    const RecipeRecord& skin = data->record(777);
    EXPECT_EQ(skin.skinOf, 301);
    EXPECT_EQ(skin.a, 0);
    EXPECT_EQ(skin.listIndex, 0);
    EXPECT_EQ(skin.price, 0u);
    EXPECT_EQ(skin.category, "");
    EXPECT_EQ(skin.categoryIndex, -1);
    EXPECT_EQ(skin.element, -1);
    EXPECT_EQ(skin.cooldownGroupPlus, -1);
    EXPECT_EQ(data->results(), std::vector<int32_t>{301});
    EXPECT_EQ(data->recordCount(), 3u);
}

// A tile goes only to keys with a record of their own: the default record that unknown keys
// share stays without one.
TEST_F(QuorvyDataTest, ButtonsGoOnlyToRecordsOfTheirOwn) {
    const auto data = read(recipe(1, 2, 301, "skin=\"777\""));
    // Only an address to compare with: the pointer is not a real tile and must not be
    // dereferenced.
    auto* tile = reinterpret_cast<UISkillButton*>(data.get());
    EXPECT_TRUE(data->setButton(301, tile));
    EXPECT_TRUE(data->setButton(777, tile));
    EXPECT_FALSE(data->setButton(999, tile));
    EXPECT_EQ(data->record(301).button, tile);
    EXPECT_EQ(data->record(777).button, tile);
    EXPECT_EQ(data->record(999).button, nullptr);
    // Had the refused call written to the shared default record, the tile would show up under this
    // unrelated key too.
    EXPECT_EQ(data->record(998).button, nullptr);
    EXPECT_EQ(data->recordCount(), 2u);
    // A null tile takes the old one off, and the call still succeeds because the key has a record.
    EXPECT_TRUE(data->setButton(301, nullptr));
    EXPECT_EQ(data->record(301).button, nullptr);
}

// Names are matched with their case, so "spell" is not "Spell". Whatever matches none of the five
// names, or is absent, falls into index 5.
TEST_F(QuorvyDataTest, CategoryByExactName) {
    const struct {
        const char* attribute;
        int32_t index;
    } cases[] = {
        {"category=\"Elemental\"", 0}, {"category=\"Spell\"", 1},   {"category=\"Enchant\"", 2},
        {"category=\"Buff\"", 3},      {"category=\"Passive\"", 4}, {"category=\"spell\"", 5},
        {"category=\"Other\"", 5},     {"category=\"\"", 5},        {"", 5},
    };
    for (const auto& c : cases) {
        const auto data = read(recipe(1, 2, 301, c.attribute));
        EXPECT_EQ(data->record(301).categoryIndex, c.index) << c.attribute;
    }
    // The record keeps the text as written even when it matches no category. The temporary data
    // lives until the end of the full expression, so the reference into it is still valid when
    // compared.
    EXPECT_EQ(read(recipe(1, 2, 301, "category=\"spell\""))->record(301).category, "spell");
}

// The text is found by the key's two halves, so 1108 reads "element11_08". It is compared as the
// stored token, before expansion: "@FireElement@" gives 2, but a plain "Fire" gives 4, the same as
// 308, which has no text at all.
TEST_F(QuorvyDataTest, ElementsFromTheStoredTexts) {
    strings.set("FireElement", "Fire");
    strings.set("element03_05", "@FireElement@");
    strings.set("element03_06", "@AirElement@");
    strings.set("element03_07", "Fire");  // an expanded text is no element
    strings.set("element11_08", "@EarthElement@");
    const auto data = read(recipe(1, 2, 305) + recipe(1, 3, 306) + recipe(1, 4, 307) + recipe(1, 5, 308) +
                           recipe(1, 6, 1108));
    const struct {
        int result;
        int32_t element;
    } cases[] = {{305, 2}, {306, 0}, {307, 4}, {308, 4}, {1108, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(data->record(c.result).element, c.element) << c.result;
}

// A group's index is its place in this list, so the order here is part of what is tested.
TEST_F(QuorvyDataTest, CooldownGroupsByName) {
    const std::array<const char*, 20> groups = {
        "Elemental",       "DoubleElemental", "SpecialElemental", "Potion",       "Energy",
        "Ghost",           "PushSpell",       "DistortionSpell",  "LandscapeSpell", "PhysicsSpell",
        "ProtectionSpell", "ElementalSpell",  "TowerSpell",       "ControlSpell", "DestructionSpell",
        "Enchant",         "Forest",          "Buff",             "Passive",      "Skin"};
    std::string body;
    for (int i = 0; i < 20; ++i) {
        char token[32];
        std::snprintf(token, sizeof token, "cooldownGroup05_%02d", i);
        strings.set(token, groups[static_cast<size_t>(i)]);
        // The "+" texts run through the list backwards. As i and 19 - i are never equal, mixing up
        // the two fields would fail for each of the 20 keys.
        strings.set(std::string(token) + "+", groups[static_cast<size_t>(19 - i)]);
        body += recipe(1, i + 2, 500 + i);
    }
    // Differs from the first group by case alone and has no "+" text. Both the unmatched name and
    // the missing text give 99, not the -1 of an unknown key.
    strings.set("cooldownGroup05_20", "elemental");
    const auto data = read(body + recipe(1, 99, 520));
    for (int32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(data->record(500 + i).cooldownGroup, i) << groups[static_cast<size_t>(i)];
        EXPECT_EQ(data->record(500 + i).cooldownGroupPlus, 19 - i) << groups[static_cast<size_t>(i)];
    }
    EXPECT_EQ(data->record(520).cooldownGroup, 99);
    EXPECT_EQ(data->record(520).cooldownGroupPlus, 99);
}

// A failed read still leaves an object that can be queried; its state tells a missing file from
// one that was refused.
TEST_F(QuorvyDataTest, UnreadableFilesLeaveTheTablesEmpty) {
    // No file.
    {
        tq::test::LogCapture log;
        // A stale count is put in first, so that the "0" below shows the failed read wrote to the
        // table.
        strings.set("TotalSpellsCount", "9");
        const QuorvyData data(dir.file("absent.xml"));
        EXPECT_EQ(data.state(), tq::ResourceState::FileMissing);
        EXPECT_TRUE(data.results().empty());
        EXPECT_EQ(data.recordCount(), 0u);
        EXPECT_EQ(data.basePrice(), 0u);
        EXPECT_EQ(strings.lookup("TotalSpellsCount"), "0");
        EXPECT_NE(log.text().find("absent.xml\" not read: missing"), std::string::npos) << log.text();
    }
    // Not XML.
    {
        tq::test::LogCapture log;
        const QuorvyData data(dir.write("broken.xml", "<quorvy><recipie a=\"1\""));
        EXPECT_EQ(data.state(), tq::ResourceState::Refused);
        EXPECT_EQ(data.resultOf(1, 0), 0);
        EXPECT_NE(log.text().find("broken.xml\" not read"), std::string::npos) << log.text();
    }
    // Numbers that are not numbers read as 0.
    {
        // Here "x" becomes ingredient 0, so the pair is 0 and 2, and the tier "zero" becomes tier
        // 0, whose price is the base price.
        const auto data = read("<recipie a=\"x\" b=\"2\" result=\"301\"/>" + mixcost("zero", 8));
        EXPECT_EQ(data->resultOf(0, 2), 301);
        EXPECT_EQ(data->basePrice(), 8u);
    }
}

// The scrambled file must give the same tables as the plain one, which is read first and serves as
// the model.
TEST_F(QuorvyDataTest, ScrambledFileReadsAsThePlainOne) {
    strings.set("element02_01", "@FireElement@");
    const std::string body =
        mixcost("2", 20) + recipe(103, 104, 201, "category=\"Spell\" skin=\"209\"") + recipe(201, 101, 301);
    const auto plain = read(body);
    const std::string path = dir.file("quorvy.xml");
    const uint8_t key = tq::platformSettings().quorvyKey;
    // Scrambles in place the file that read wrote. The plain data is already in memory and does
    // not change with it.
    ASSERT_EQ(tq::ToggleFileScramble(path.c_str(), &key, 1), tinyxml2::XML_SUCCESS);
    // Without this check the test could pass by reading a plain file twice.
    ASSERT_TRUE(tq::isScrambled(dir.read("quorvy.xml").data(), dir.read("quorvy.xml").size()));
    const QuorvyData scrambled(path);

    EXPECT_EQ(scrambled.results(), plain->results());
    EXPECT_EQ(scrambled.recordCount(), plain->recordCount());
    EXPECT_EQ(scrambled.resultOf(104, 103), 201);
    // A result, a skin and a result made from another result, so each kind of record is compared.
    for (int key : {201, 209, 301}) {
        EXPECT_EQ(scrambled.record(key).price, plain->record(key).price) << key;
        EXPECT_EQ(scrambled.record(key).category, plain->record(key).category) << key;
        EXPECT_EQ(scrambled.record(key).element, plain->record(key).element) << key;
        EXPECT_EQ(scrambled.record(key).skinOf, plain->record(key).skinOf) << key;
    }
    // Fixed values as well, because two equally wrong readings would still agree with each other:
    // 201 is in tier 2 at 20, and its text names fire, index 2.
    EXPECT_EQ(scrambled.record(201).price, 20u);
    EXPECT_EQ(scrambled.record(201).element, 2);
}

// Elements have indices 0 to 4 and categories 0 to 5, so 5 has a category but no element, and -1
// and 6 lie outside both.
TEST(QuorvyDataKeysTest, TokensByIndex) {
    const struct {
        int32_t index;
        const char* element;
        const char* color;
        const char* category;
    } cases[] = {
        {-1, "", "", ""},
        {0, "@AirElement@", "@AirElementColor@", "@ElementalCategoryPlural@"},
        {1, "@WaterElement@", "@WaterElementColor@", "@SpellCategoryPlural@"},
        {2, "@FireElement@", "@FireElementColor@", "@EnchantCategoryPlural@"},
        {3, "@EarthElement@", "@EarthElementColor@", "@BuffCategoryPlural@"},
        {4, "@NoElement@", "@NoElementColor@", "@PassiveCategoryPlural@"},
        {5, "", "", "@OtherCategoryPlural@"},
        {6, "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elementNameKeyByIndex(c.index), c.element) << c.index;
        EXPECT_EQ(elementColorKey(c.index), c.color) << c.index;
        EXPECT_EQ(categoryPluralKey(c.index), c.category) << c.index;
    }
}

// Every skill key the file names: results, ingredients, upgrades and skins.
std::set<int> keysNamedBy(const tinyxml2::XMLElement* root) {
    std::set<int> keys;
    for (const tinyxml2::XMLElement* r = root->FirstChildElement("recipie"); r; r = r->NextSiblingElement("recipie")) {
        for (const char* name : {"a", "b", "result", "upgrade", "skin"}) {
            // A missing attribute would read as 0 and add a key that no recipe names, so its
            // presence is checked first.
            if (r->Attribute(name))
                keys.insert(r->IntAttribute(name));
        }
    }
    return keys;
}

// Builds the ending of a text's name from the key: 103 becomes "01_03" and 1108 becomes "11_08".
std::string keyText(int key) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d_%02d", key / 100, key % 100);
    return text;
}

TEST(QuorvyDataGameFileTest, EveryLanguageNamesTheElementsAndGroupsOfEveryKey) {
    // The paths below are relative to the source folder, so this has to stay alive for the whole
    // test.
    const tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(QuorvyData::kPath), tinyxml2::XML_SUCCESS);
    const std::set<int> keys = keysNamedBy(document.RootElement());
    // With no keys the loops below would check nothing and the test would pass.
    ASSERT_FALSE(keys.empty());
    for (const char* language : {"pc_en", "pc_es", "pc_fr", "pc_ca"}) {
        tq::ResourceManager manager;
        auto* table =
            tq::resourceCast<tq::StringTable>(manager.get(std::string("data/strings/") + language + ".xml"));
        ASSERT_NE(table, nullptr) << language;
        for (int key : keys) {
            for (const std::string prefix : {"element", "cooldownGroup"})
                EXPECT_TRUE(table->contains(prefix + keyText(key))) << language << " " << prefix << key;
            // Each key needs a second group text with a "+" ending, which fills cooldownGroupPlus.
            EXPECT_TRUE(table->contains("cooldownGroup" + keyText(key) + "+")) << language << " " << key;
        }
    }
}

TEST(QuorvyDataGameFileTest, GameFileLoads) {
    const tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    tq::ResourceManager manager;
    auto* table = tq::resourceCast<tq::StringTable>(manager.get("data/strings/pc_en.xml"));
    ASSERT_NE(table, nullptr);
    // Must come before the data is constructed, which reads elements and groups from the current
    // table and writes its count there.
    const tq::test::ScopedStringTable current(table);
    const QuorvyData data;
    ASSERT_EQ(data.state(), tq::ResourceState::Loaded);
    // Adding or removing a recipe in the game's file changes this count, and with it the total
    // that the profile's rewards test expects.
    EXPECT_EQ(data.results().size(), 182u);
    EXPECT_EQ(table->lookup("TotalSpellsCount"), std::to_string(data.results().size()));
    EXPECT_EQ(data.resultOf(104, 103), 201);
    EXPECT_EQ(data.basePrice(), 5u);
    for (int32_t result : data.results()) {
        const RecipeRecord& record = data.record(result);
        EXPECT_NE(record.price, 0u) << result;
        // Disguises are of no category of the draft's.
        EXPECT_EQ(record.categoryIndex == 5, record.category == "Disguise") << result;
        // An unknown or missing group name reads as 99, so staying below 20 means that each
        // result's text named a real group.
        EXPECT_LT(record.cooldownGroup, 20) << result;
        EXPECT_LT(record.cooldownGroupPlus, 20) << result;
        EXPECT_GE(record.element, 0) << result;
    }
    // These pairs check the links in both directions on real data: a skin points back at its
    // recipe's result, and an upgrade at the skill that leads to it.
    EXPECT_EQ(data.record(183).skin, 103);
    EXPECT_EQ(data.record(103).skinOf, 183);
    EXPECT_EQ(data.record(251).upgrade, 201);
    EXPECT_EQ(data.record(201).upgradedBy, 251);
    EXPECT_EQ(data.record(302).price, 3u);

    // The registry's creator reads the same file.
    tq::ResourceTypeRegistry& registry = tq::ResourceTypeRegistry::instance();
    // The caller owns what the registry creates, so it goes straight into a unique_ptr.
    const std::unique_ptr<tq::Resource> made(registry.createById(registry.typeIdOf("QuorvyData")));
    const auto* created = tq::resourceCast<QuorvyData>(made.get());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->results(), data.results());
}

} // namespace
