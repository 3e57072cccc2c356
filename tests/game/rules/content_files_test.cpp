// The game's skill, effect and global-effect folders against the registrations, the spellbook's
// recipes and the tier table of data/README.md: every key has the files of its kind, each file
// reads, the draft's passives hold what the draft reads and every skill falls in its tier's row.
#include "engine/core/resource_manager.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

constexpr int kLastPlayerCategory = 11;
constexpr int kInternalCategory = 99;
constexpr SkillKey kCampfire = 210;
constexpr const char* kDraftedCategories[] = {"Elemental", "Spell", "Enchant", "Buff"};

std::string folderOf(SkillKey key) {
    char text[32];
    std::snprintf(text, sizeof text, "data/skills/%02d_%02d/", key / 100, key % 100);
    return text;
}

bool makesSomething(SkillKey key) {
    return EffectFactoryRegistry::instance().contains(key) || ElementalFactoryRegistry::instance().contains(key);
}

std::vector<SkillKey> registeredIn(int firstCategory, int lastCategory) {
    std::vector<SkillKey> keys;
    for (SkillKey key = firstCategory * 100; key < (lastCategory + 1) * 100; ++key) {
        if (makesSomething(key))
            keys.push_back(key);
    }
    return keys;
}

// The recipes' results by kind: the draftable keys, the passives, what "upgrade" names.
struct Recipes {
    std::set<SkillKey> drafted;
    std::set<SkillKey> passives;
    std::set<SkillKey> upgraded;
};

Recipes readRecipes() {
    Recipes recipes;
    XMLDocument doc;
    EXPECT_EQ(doc.LoadFile("data/player/quorvy.xml"), tinyxml2::XML_SUCCESS);
    if (!doc.RootElement())
        return recipes;
    const XMLElement* root = doc.RootElement();
    for (const XMLElement* r = root->FirstChildElement("recipie"); r; r = r->NextSiblingElement("recipie")) {
        const std::string category = r->Attribute("category") ? r->Attribute("category") : "";
        const SkillKey result = r->IntAttribute("result");
        if (r->Attribute("upgrade"))
            recipes.upgraded.insert(r->IntAttribute("upgrade"));
        else if (category == "Passive")
            recipes.passives.insert(result);
        for (const char* drafted : kDraftedCategories) {
            if (category == drafted)
                recipes.drafted.insert(result);
        }
    }
    return recipes;
}

class ContentFilesTest : public ::testing::Test {
protected:
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
};

TEST_F(ContentFilesTest, EveryRegisteredKeyHasTheFilesOfItsKind) {
    const Recipes recipes = readRecipes();
    for (SkillKey key : registeredIn(1, kLastPlayerCategory)) {
        const std::string folder = folderOf(key);
        // A match definition's skills are upgraded unless it says otherwise, and effects hand their
        // form on to the effects and units they make: both forms of every definition exist.
        for (const char* file : {"skill.xml", "effect.xml", "effect+.xml"})
            EXPECT_TRUE(fs::is_regular_file(folder + file)) << folder << file;
        EXPECT_EQ(fs::is_regular_file(folder + "skill+.xml"), recipes.upgraded.count(key) == 1) << folder;
    }
    for (SkillKey key : registeredIn(kInternalCategory, kInternalCategory)) {
        for (const char* file : {"effect.xml", "effect+.xml"})
            EXPECT_TRUE(fs::is_regular_file(folderOf(key) + file)) << folderOf(key) << file;
        EXPECT_FALSE(fs::exists(folderOf(key) + "skill.xml")) << key << " is no skill";
    }
}

// The skills a draft can hold are the registered player keys; the campfire is the draft's passive.
TEST_F(ContentFilesTest, TheRecipesDraftEveryPlayerKey) {
    const Recipes recipes = readRecipes();
    std::set<SkillKey> keys;
    for (SkillKey key : registeredIn(1, kLastPlayerCategory))
        keys.insert(key);
    keys.erase(kCampfire);
    EXPECT_EQ(recipes.drafted, keys);
    EXPECT_EQ(recipes.passives.count(kCampfire), 1u);
    for (SkillKey upgraded : recipes.upgraded)
        EXPECT_EQ(recipes.drafted.count(upgraded), 1u) << upgraded << " is upgraded but not drafted";
}

// Every definition of categories 1 to 99 and every global effect reads through its own class, in
// both forms; each global effect shows an icon.
TEST_F(ContentFilesTest, EveryDefinitionReads) {
    tq::test::LogCapture log;
    tq::ResourceManager resources;
    tq::test::OwnMatchContext own(&resources);
    for (SkillKey key : registeredIn(1, kInternalCategory)) {
        for (Variant variant : {Variant::Basic, Variant::Upgraded}) {
            const char* form = variant == Variant::Upgraded ? "+" : "";
            if (std::unique_ptr<Effect> effect = createEffect(own.context, key, variant)) {
                EXPECT_EQ(effect->loadForSkill(&resources, EffectVisual::Forget), tq::ResourceState::Loaded)
                    << key << form;
            }
            if (std::unique_ptr<Elemental> unit = createElementalUnit(own.context, key / 100, key % 100, variant))
                EXPECT_EQ(unit->loadDefinition(), tq::ResourceState::Loaded) << key << form;
        }
    }
    std::set<int> indices;
    for (const auto& entry : fs::directory_iterator("data/geffects"))
        indices.insert(std::atoi(entry.path().filename().c_str()));
    for (int index = 1; index <= 28; ++index)
        EXPECT_EQ(indices.count(index), 1u) << "no global effect " << index;
    for (int index = 96; index <= 99; ++index)
        EXPECT_EQ(indices.count(index), 1u) << "no global effect " << index;
    for (int index : indices) {
        std::unique_ptr<Effect> global = createEffect(own.context, 100 * 100 + index, Variant::Basic);
        if (!global)
            continue;
        EXPECT_EQ(global->loadForSkill(&resources, EffectVisual::Forget), tq::ResourceState::Loaded) << index;
        // Effect 0, no global effect, shows the empty plate.
        EXPECT_EQ(global->iconId == 0u, index == 0) << "global effect " << index << " shows no icon";
    }
    EXPECT_EQ(log.text(), "");
}

// Every effect a cast or another effect makes names a look that exists: its unit's, an attachment
// on the units or the side it acts on, or a board look. The draft's passives are never cast and
// show none.
TEST_F(ContentFilesTest, EveryCastEffectNamesALookThatExists) {
    const Recipes recipes = readRecipes();
    const std::regex reference(R"re(<(gfx|attachmentFX|attachmentFXPlayer|boardFX) rid="file://([^"]+)")re");
    for (SkillKey key : registeredIn(1, kInternalCategory)) {
        if (recipes.passives.count(key) == 1 && key != kCampfire)
            continue;
        for (const char* file : {"effect.xml", "effect+.xml"}) {
            const std::string path = folderOf(key) + file;
            std::ifstream in(path);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            int named = 0;
            for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it, ++named) {
                // A reference not below data/ is relative to the definition's folder.
                const std::string look = (*it)[2];
                const fs::path resolved = look.rfind("data/", 0) == 0 ? fs::path(look) : fs::path(folderOf(key)) / look;
                EXPECT_TRUE(fs::is_regular_file(resolved)) << path << " names " << look;
            }
            EXPECT_GT(named, 0) << path << " names no look";
        }
    }
}

// The numbers a list of at most ten integers separated by commas or blanks gives.
std::vector<int> intList(const char* text) {
    std::string spaced = text ? text : "";
    for (char& c : spaced) {
        if (c == ',')
            c = ' ';
    }
    std::istringstream in(spaced);
    std::vector<int> numbers;
    int n = 0;
    while (numbers.size() < 10 && in >> n)
        numbers.push_back(n);
    return numbers;
}

TEST_F(ContentFilesTest, TheDraftsPassivesHoldWhatTheDraftReads) {
    const struct {
        const char* element;
        std::vector<SkillKey> keys;
    } kinds[] = {{"towerhp", {304, 703, 710, 1132, 1160}}, {"resources", {411, 415, 417, 510, 1139}}};
    const Recipes recipes = readRecipes();
    for (const auto& kind : kinds) {
        for (SkillKey key : kind.keys) {
            EXPECT_EQ(recipes.passives.count(key), 1u) << key << " is no passive result";
            XMLDocument doc;
            ASSERT_EQ(doc.LoadFile((folderOf(key) + "effect.xml").c_str()), tinyxml2::XML_SUCCESS) << key;
            int entries = 0;
            for (const XMLElement* e = doc.RootElement()->FirstChildElement(kind.element); e;
                 e = e->NextSiblingElement(kind.element), ++entries) {
                if (std::string(kind.element) == "towerhp") {
                    const std::vector<int> modes = intList(e->Attribute("gamemodes"));
                    EXPECT_FALSE(modes.empty()) << key << ": a tower-health entry names no game mode";
                    for (int mode : modes)
                        EXPECT_TRUE(mode >= 1 && mode <= 5) << key << ": game mode " << mode;
                    EXPECT_GT(e->IntAttribute("add"), 0) << key;
                } else {
                    int sum = 0;
                    for (const char* element : {"air", "water", "fire", "earth"})
                        sum += e->IntAttribute(element);
                    EXPECT_GT(sum, 0) << key << ": a resources entry adds nothing";
                }
            }
            EXPECT_GT(entries, 0) << key << " has no \"" << kind.element << "\"";
        }
    }
}

// A row of the tier table: the least and greatest cost and cooldown, and the charges.
struct TierRow {
    float costMin = 0, costMax = 0, chargesMin = 0, chargesMax = 0, cooldownMin = 0, cooldownMax = 0;
};

// The first table below "## Balance" whose header begins with "| tier |".
std::map<int, TierRow> tierTable() {
    std::ifstream in("data/README.md");
    std::map<int, TierRow> rows;
    std::string line;
    bool balance = false;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0)
            balance = line == "## Balance";
        if (balance && line.rfind("| tier |", 0) == 0) {
            table = true;
            continue;
        }
        if (!table)
            continue;
        if (line.rfind("|", 0) != 0)
            break;
        TierRow row;
        int tier = 0;
        float charges = 0;
        if (std::sscanf(line.c_str(), "| %d | %f-%f | %f | %f-%f |", &tier, &row.costMin, &row.costMax, &charges,
                        &row.cooldownMin, &row.cooldownMax) == 6) {
            row.chargesMin = row.chargesMax = charges;
            rows[tier] = row;
        }
    }
    return rows;
}

// The cooldowns the game configuration names, with their times.
std::map<std::string, float> configuredCooldowns() {
    std::map<std::string, float> times;
    XMLDocument doc;
    EXPECT_EQ(doc.LoadFile("data/qbconfig.xml"), tinyxml2::XML_SUCCESS);
    const XMLElement* config = doc.RootElement() ? doc.RootElement()->FirstChildElement("GameConfig") : nullptr;
    const XMLElement* list = config ? config->FirstChildElement("cooldowns") : nullptr;
    const XMLElement* first = list ? list->FirstChildElement("cooldown") : nullptr;
    for (const XMLElement* c = first; c; c = c->NextSiblingElement("cooldown"))
        times[c->Attribute("name")] = c->FloatAttribute("time");
    return times;
}

TEST_F(ContentFilesTest, EverySkillFallsInItsTiersRow) {
    const std::map<int, TierRow> rows = tierTable();
    ASSERT_EQ(rows.size(), 11u) << "data/README.md holds no tier table of eleven rows";
    const std::map<std::string, float> configured = configuredCooldowns();
    for (SkillKey key : registeredIn(1, kLastPlayerCategory)) {
        const TierRow& row = rows.at(key / 100);
        for (const char* file : {"skill.xml", "skill+.xml"}) {
            XMLDocument doc;
            if (doc.LoadFile((folderOf(key) + file).c_str()) != tinyxml2::XML_SUCCESS)
                continue;
            const std::string name = std::to_string(key) + " " + file;
            const XMLElement* properties = doc.RootElement();
            float cost = 0;
            int elements = 0;
            for (const char* element : {"air", "water", "fire", "earth"}) {
                const float amount = properties->FirstChildElement("cost")->FloatAttribute(element);
                if (amount > 0) {
                    cost = amount;
                    ++elements;
                }
            }
            EXPECT_EQ(elements, 1) << name << ": a cost is one element";
            EXPECT_TRUE(cost >= row.costMin && cost <= row.costMax) << name << ": cost " << cost;
            const float charges = properties->FirstChildElement("charges")->FloatAttribute("max", 1.0f);
            EXPECT_TRUE(charges >= row.chargesMin && charges <= row.chargesMax) << name << ": charges " << charges;
            const XMLElement* cooldown = properties->FirstChildElement("cooldown");
            float time = 0;
            if (cooldown && cooldown->Attribute("time"))
                time = cooldown->FloatAttribute("time");
            else if (cooldown && configured.count(cooldown->Attribute("name")))
                time = configured.at(cooldown->Attribute("name"));
            EXPECT_TRUE(time >= row.cooldownMin && time <= row.cooldownMax) << name << ": cooldown " << time;
        }
    }
}

// The cost element's amount of a skill file, and its target selector ("" for a skill cast at once).
struct SkillTerms {
    float cost = 0;
    std::string selector;
};

SkillTerms skillTerms(const std::string& path) {
    XMLDocument doc;
    SkillTerms terms;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return terms;
    const XMLElement* properties = doc.RootElement();
    for (const char* element : {"air", "water", "fire", "earth"})
        terms.cost = std::max(terms.cost, properties->FirstChildElement("cost")->FloatAttribute(element));
    if (const XMLElement* target = properties->FirstChildElement("target"))
        terms.selector = target->Attribute("selector") ? target->Attribute("selector") : "";
    return terms;
}

// The draft offers the upgraded form as the better one: it costs less, and a skill the player
// aims keeps its aim (without one it would be cast at once on every unit it may take, or on none).
TEST_F(ContentFilesTest, EveryUpgradeCostsLessAndAimsAsItsBasicForm) {
    for (SkillKey key : registeredIn(1, kLastPlayerCategory)) {
        if (!fs::exists(folderOf(key) + "skill+.xml"))
            continue;
        const SkillTerms basic = skillTerms(folderOf(key) + "skill.xml");
        const SkillTerms upgraded = skillTerms(folderOf(key) + "skill+.xml");
        EXPECT_LT(upgraded.cost, basic.cost) << key;
        EXPECT_EQ(upgraded.selector, basic.selector) << key;
    }
}

} // namespace
