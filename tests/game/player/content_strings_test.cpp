// The four string tables of the game's data against the spellbook's results and the skill files:
// one set of tokens in every language, the texts every result and global effect needs, and cost and
// cooldown texts that state the skill files' numbers.
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "game/player/quorvy_data.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The names are also file stems: both tokensOf and table() read "data/strings/" plus the name plus
// ".xml".
constexpr const char* kLanguages[] = {"pc_en", "pc_es", "pc_fr", "pc_ca"};
// A result in one of these categories must have a skill file to state numbers from. Results of
// other categories must show kNoCost instead, and their skill files are not opened.
constexpr const char* kDraftedCategories[] = {"Elemental", "Spell", "Enchant", "Buff"};
// Runs parallel to kElementTokens: the index numbersOf finds here picks the token there, so
// reordering one array alone would pair fire's cost with another element's token. The order also
// decides which element wins when a file has several costs.
constexpr const char* kElements[] = {"air", "water", "fire", "earth"};
constexpr const char* kElementTokens[] = {"@AirElement@", "@WaterElement@", "@FireElement@", "@EarthElement@"};
constexpr const char* kNoCost = "—";

// The hundreds and the rest become two digits apiece: 101 gives "01_01" and 1203 gives "12_03".
// Table tokens and skill folders both use this form.
std::string keyText(int key) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d_%02d", key / 100, key % 100);
    return text;
}

// The tokens of a table file, in file order.
std::set<std::string> tokensOf(const std::string& path) {
    std::set<std::string> tokens;
    XMLDocument doc;
    EXPECT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
    // A document that failed to load has no root; the loop is then skipped and an empty set
    // returned, so the failure is reported without reading through a null pointer.
    for (const XMLElement* s = doc.RootElement() ? doc.RootElement()->FirstChildElement("string") : nullptr; s;
         s = s->NextSiblingElement("string")) {
        EXPECT_TRUE(tokens.insert(s->Attribute("token")).second) << path << ": " << s->Attribute("token") << " twice";
        EXPECT_TRUE(s->GetText() && *s->GetText()) << path << ": " << s->Attribute("token") << " is empty";
    }
    return tokens;
}

struct Result {
    int key = 0;
    bool drafted = false;
    bool upgraded = false;
};

// Takes two passes, because a recipe may name as its upgrade a result whose own element comes
// later in the file. The first pass gathers the upgrade keys, the second marks the results found
// among them.
std::vector<Result> readResults() {
    std::vector<Result> results;
    std::set<int> upgraded;
    XMLDocument doc;
    EXPECT_EQ(doc.LoadFile(QuorvyData::kPath), tinyxml2::XML_SUCCESS);
    const XMLElement* root = doc.RootElement();
    for (const XMLElement* r = root->FirstChildElement("recipie"); r; r = r->NextSiblingElement("recipie")) {
        Result result{.key = r->IntAttribute("result")};
        const std::string category = r->Attribute("category") ? r->Attribute("category") : "";
        for (const char* drafted : kDraftedCategories)
            result.drafted = result.drafted || category == drafted;
        results.push_back(result);
        if (r->Attribute("upgrade"))
            upgraded.insert(r->IntAttribute("upgrade"));
    }
    for (Result& result : results)
        result.upgraded = upgraded.count(result.key) == 1;
    return results;
}

class ContentStringsTest : public ::testing::Test {
protected:
    // A table of the game's data, read as the game reads it.
    const tq::StringTable& table(const char* language) {
        auto* read = tq::resourceCast<tq::StringTable>(manager.get(std::string("data/strings/") + language + ".xml"));
        EXPECT_NE(read, nullptr) << language;
        return *read;
    }

    // Declared before the manager, so the relative "data/..." paths already resolve against the
    // source folder when the manager is made, and still do while it is destroyed.
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    tq::ResourceManager manager;
};

TEST_F(ContentStringsTest, EveryLanguageHasTheSameTokens) {
    // Comparing whole sets catches a token missing from a language as well as one that English
    // lacks; the order of the entries does not matter.
    const std::set<std::string> english = tokensOf("data/strings/pc_en.xml");
    for (const char* language : kLanguages)
        EXPECT_EQ(tokensOf(std::string("data/strings/") + language + ".xml"), english) << language;
}

TEST_F(ContentStringsTest, EveryResultAndGlobalEffectIsNamed) {
    std::vector<std::string> needed;
    for (const Result& result : readResults()) {
        const std::string key = keyText(result.key);
        for (const char* suffix : {"_Name", "_NameS", "_Tooltip", "_TooltipS"})
            needed.push_back(key + suffix);
        for (const char* prefix : {"element", "category", "cost", "cooldown", "cooldownGroup"})
            needed.push_back(prefix + key);
        // Needed for results without an upgrade too, unlike the "+" forms of cost and cooldown
        // below.
        needed.push_back("cooldownGroup" + key + "+");
        if (result.upgraded) {
            needed.push_back(key + "_TooltipP");
            needed.push_back("cost" + key + "+");
            needed.push_back("cooldown" + key + "+");
        }
    }
    for (const auto& entry : fs::directory_iterator("data/geffects")) {
        char prefix[16];
        // atoi takes the leading digits of the file name, so a name starting with "7" or "0007"
        // asks for "GE_0007_Name" and "GE_0007_Description".
        std::snprintf(prefix, sizeof prefix, "GE_%04d", std::atoi(entry.path().filename().c_str()));
        needed.push_back(std::string(prefix) + "_Name");
        needed.push_back(std::string(prefix) + "_Description");
    }
    for (const char* language : kLanguages) {
        const tq::StringTable& strings = table(language);
        for (const std::string& token : needed)
            EXPECT_TRUE(strings.contains(token)) << language << ": " << token;
    }
}

// What a skill file costs and how long its cooldown runs, as the skill reads them: the first
// element above 0, and the cooldown's own time, else the game configuration's for its name.
struct Numbers {
    // An index into kElements; -1 stays when no element costs more than 0.
    int element = -1;
    float cost = 0;
    float cooldown = 0;
};

std::map<std::string, float> configuredCooldowns() {
    std::map<std::string, float> times;
    XMLDocument doc;
    EXPECT_EQ(doc.LoadFile("data/qbconfig.xml"), tinyxml2::XML_SUCCESS);
    const XMLElement* list = doc.RootElement()->FirstChildElement("GameConfig")->FirstChildElement("cooldowns");
    for (const XMLElement* c = list->FirstChildElement("cooldown"); c; c = c->NextSiblingElement("cooldown"))
        times[c->Attribute("name")] = c->FloatAttribute("time");
    return times;
}

Numbers numbersOf(const std::string& path, const std::map<std::string, float>& configured) {
    Numbers numbers;
    XMLDocument doc;
    EXPECT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
    const XMLElement* cost = doc.RootElement()->FirstChildElement("cost");
    // Stops at the first positive cost: with air 0, water 2 and fire 3, the element is 1 and the
    // cost 2.
    for (int e = 0; e < 4 && numbers.element < 0; ++e) {
        if (cost->FloatAttribute(kElements[e]) > 0) {
            numbers.element = e;
            numbers.cost = cost->FloatAttribute(kElements[e]);
        }
    }
    const XMLElement* cooldown = doc.RootElement()->FirstChildElement("cooldown");
    // The attribute's presence decides, not its value: time="0" gives 0 and does not fall through
    // to the configuration. Without a cooldown element, or with a name the configuration lacks,
    // the time also stays 0.
    if (cooldown && cooldown->Attribute("time"))
        numbers.cooldown = cooldown->FloatAttribute("time");
    else if (cooldown && configured.count(cooldown->Attribute("name")))
        numbers.cooldown = configured.at(cooldown->Attribute("name"));
    return numbers;
}

// %g drops trailing zeros, so 2.0 becomes "2" and 1.5 stays "1.5", the forms the tables must match
// to the letter.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

TEST_F(ContentStringsTest, CostsAndCooldownsStateTheSkillFiles) {
    const std::map<std::string, float> configured = configuredCooldowns();
    for (const Result& result : readResults()) {
        const std::string key = keyText(result.key);
        for (const char* language : kLanguages) {
            const tq::StringTable& strings = table(language);
            if (!result.drafted) {
                EXPECT_EQ(strings.lookup("cost" + key), kNoCost) << language << " " << key;
                EXPECT_EQ(strings.lookup("cooldown" + key), kNoCost) << language << " " << key;
                continue;
            }
            for (const std::string form : {"", "+"}) {
                if (form == "+" && !result.upgraded)
                    continue;
                const std::string file = "data/skills/" + key + (form == "+" ? "/skill+.xml" : "/skill.xml");
                const Numbers numbers = numbersOf(file, configured);
                // Ends the test here, since an element of -1 would index before the start of
                // kElementTokens.
                ASSERT_GE(numbers.element, 0) << file;
                // A cost of 2 with element 1 must read "2 @WaterElement@".
                EXPECT_EQ(strings.lookup("cost" + key + form),
                          number(numbers.cost) + " " + kElementTokens[numbers.element])
                    << language << " " << file;
                EXPECT_EQ(strings.lookup("cooldown" + key + form), number(numbers.cooldown) + " s")
                    << language << " " << file;
            }
            // A skill is of the element it costs.
            const Numbers basic = numbersOf("data/skills/" + key + "/skill.xml", configured);
            EXPECT_EQ(strings.lookup("element" + key), kElementTokens[basic.element]) << language << " " << key;
        }
    }
}

} // namespace
