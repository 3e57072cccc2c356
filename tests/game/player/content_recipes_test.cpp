// The spellbook's recipes of the game's data: every discoverable skill is one result, reached from
// the four skills every profile knows, and the file's order is the spellbook's.
#include "engine/core/string_table.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "tests/support/scoped_string_table.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using tinyxml2::XMLElement;

constexpr int32_t kBase[] = {101, 102, 103, 104};

// One recipe element as plain values. Absent numbers read as 0, which the tests take to mean none.
struct Recipe {
    int32_t a = 0;
    int32_t b = 0;
    int32_t result = 0;
    // True when either attribute is present, even with the value 0, which the numbers alone could
    // not tell from a missing one.
    bool ingredients = false;
    std::string category;
    int32_t upgrade = 0;
    int32_t skin = 0;
};

class ContentRecipesTest : public ::testing::Test {
protected:
    // The working directory member is already constructed when this runs, so a relative data path
    // resolves from the source folder. A failed load is a fatal failure here, which keeps the test
    // body from running on an empty document.
    void SetUp() override {
        ASSERT_EQ(document.LoadFile(QuorvyData::kPath), tinyxml2::XML_SUCCESS);
        for (const XMLElement* r = document.RootElement()->FirstChildElement("recipie"); r;
             r = r->NextSiblingElement("recipie")) {
            // Attribute returns null when the name is absent, so the category is checked before a
            // string is built from it.
            recipes.push_back({.a = r->IntAttribute("a"),
                               .b = r->IntAttribute("b"),
                               .result = r->IntAttribute("result"),
                               .ingredients = r->Attribute("a") || r->Attribute("b"),
                               .category = r->Attribute("category") ? r->Attribute("category") : "",
                               .upgrade = r->IntAttribute("upgrade"),
                               .skin = r->IntAttribute("skin")});
        }
    }

    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    tinyxml2::XMLDocument document;
    std::vector<Recipe> recipes;
};

TEST_F(ContentRecipesTest, OneRecipeForEachDiscoverableSkill) {
    ASSERT_EQ(recipes.size(), PlayerProfile::kDiscoverableSkills);
    std::set<int32_t> results;
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (const Recipe& r : recipes) {
        EXPECT_TRUE(results.insert(r.result).second) << r.result << " twice";
        // The four starting skills have records too, but without ingredients, so they skip the
        // ingredient and pair checks below.
        if (std::count(std::begin(kBase), std::end(kBase), r.result)) {
            EXPECT_FALSE(r.ingredients) << r.result << " is known from the start";
            continue;
        }
        ASSERT_TRUE(r.a > 0 && r.b > 0) << r.result << " lacks an ingredient";
        // minmax puts the smaller id first, so 101 + 102 and 102 + 101 count as the same pair
        // whichever way the file writes them.
        EXPECT_TRUE(pairs.insert(std::minmax(r.a, r.b)).second) << r.a << " + " << r.b << " makes two results";
    }
    // What an upgrade or a skin names is discoverable too, so that every record can be known.
    for (const Recipe& r : recipes) {
        // This needs its own pass: an upgrade or skin may name a result that stands later in the
        // file, so the set of results has to be complete first.
        for (int32_t named : {r.upgrade, r.skin})
            EXPECT_TRUE(named == 0 || results.count(named)) << r.result << " names " << named;
        // Holds in both directions: a disguise must name a skin, and nothing else may.
        EXPECT_EQ(r.category == "Disguise", r.skin != 0) << r.result;
        if (r.upgrade != 0)
            EXPECT_EQ(r.category, "Passive") << r.result;
    }
}

TEST_F(ContentRecipesTest, EveryResultIsReachedFromTheFourElementals) {
    std::set<int32_t> known(std::begin(kBase), std::end(kBase));
    // Passes repeat until one adds nothing, because a recipe may use a skill made further down the
    // file. Each pass that continues has added at least one result, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Recipe& r : recipes) {
            // Testing the result first means the insert succeeds whenever it runs, so a later
            // recipe cannot set grew back to false within the same pass.
            if (!known.count(r.result) && known.count(r.a) && known.count(r.b))
                grew = known.insert(r.result).second;
        }
    }
    for (const Recipe& r : recipes)
        EXPECT_TRUE(known.count(r.result)) << r.result << " cannot be made";
}

// The skill bar's icon is the result's place in the file, the spellbook's its place in the
// ascending list: they agree.
TEST_F(ContentRecipesTest, ResultsAscendWithEveryTierPriced) {
    // Tier 0 is required to have a price even if no result falls in it. The others come from the
    // id divided by 100, so 101 to 199 are tier 1.
    std::set<int32_t> tiers = {0};
    for (size_t i = 0; i < recipes.size(); ++i) {
        // Strictly less, so a repeated id fails as well as one out of order.
        if (i > 0)
            EXPECT_LT(recipes[i - 1].result, recipes[i].result) << "at " << i;
        tiers.insert(recipes[i].result / 100);
    }
    std::set<int32_t> priced;
    const XMLElement* root = document.RootElement();
    // A missing price reads as 0 and leaves the tier unpriced.
    for (const XMLElement* m = root->FirstChildElement("mixcost"); m; m = m->NextSiblingElement("mixcost")) {
        if (m->IntAttribute("price") > 0)
            priced.insert(m->IntAttribute("tier"));
    }
    for (int32_t tier : tiers)
        EXPECT_TRUE(priced.count(tier)) << "tier " << tier << " has no price";
}

TEST_F(ContentRecipesTest, TheBookCountsEveryResultAsOneRecord) {
    tq::StringTable strings;
    const tq::test::ScopedStringTable current(&strings);
    // Built after the string table is made current, since constructing it is what puts the total
    // into that table for the lookup below.
    const QuorvyData data;
    EXPECT_EQ(strings.lookup("TotalSpellsCount"), std::to_string(PlayerProfile::kDiscoverableSkills));
    EXPECT_EQ(data.recordCount(), PlayerProfile::kDiscoverableSkills);
    for (size_t i = 0; i < recipes.size(); ++i)
        EXPECT_EQ(data.record(recipes[i].result).listIndex, static_cast<int32_t>(i)) << recipes[i].result;
    // The lookups found what was there.
    EXPECT_EQ(data.recordCount(), PlayerProfile::kDiscoverableSkills);
}

} // namespace
