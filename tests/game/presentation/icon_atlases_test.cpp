// The icon art of data/ui/Icons against what the game reads: the skill atlas's layer i is the
// result whose list index is i, every result has its big icon and every dressed skill its
// disguised one, every icon id an effect shows has a layer of its own, and every texture loads.
#include "engine/core/resource_manager.h"
#include "engine/render/gl_texture.h"
#include "game/player/quorvy_data.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kIcons = "data/ui/Icons/";
constexpr const char* kEmptyLayer = "file://Effects/effect_none.tga";

// "I_03_05" for key 305.
std::string bigIconStem(int32_t key) {
    char text[32];
    std::snprintf(text, sizeof text, "I_%02d_%02d", key / 100, key % 100);
    return text;
}

// The images a texture file names, in layer order.
std::vector<std::string> imagesOf(const std::string& path) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
    std::vector<std::string> images;
    if (!doc.RootElement())
        return images;
    for (const auto* image = doc.RootElement()->FirstChildElement("image"); image;
         image = image->NextSiblingElement("image"))
        images.push_back(image->Attribute("rid"));
    return images;
}

class IconAtlasesTest : public ::testing::Test {
protected:
    tq::test::WorkingDirectory root_{tq::test::sourceDir()};
};

TEST_F(IconAtlasesTest, SkillAtlasLayerIsTheResultOfThatListIndex) {
    const QuorvyData recipes;
    const std::vector<std::string> layers = imagesOf(std::string(kIcons) + "skill_atlas.tex");
    ASSERT_EQ(layers.size(), recipes.results().size());
    for (int32_t key : recipes.results())
        EXPECT_EQ(layers[static_cast<size_t>(recipes.record(key).listIndex)], "file://Big/" + bigIconStem(key) + ".tga")
            << key;
}

TEST_F(IconAtlasesTest, EveryResultHasItsBigIconAndEveryDressedSkillItsDisguise) {
    const QuorvyData recipes;
    int dressed = 0;
    for (int32_t key : recipes.results()) {
        std::vector<std::string> stems{bigIconStem(key)};
        if (recipes.record(key).skinOf != 0) {
            stems.push_back(bigIconStem(key) + "_D");
            ++dressed;
        }
        for (const std::string& stem : stems) {
            const std::string folder = std::string(kIcons) + "Big/";
            EXPECT_EQ(imagesOf(folder + stem + ".tex"), std::vector<std::string>{"file://" + stem + ".tga"});
            EXPECT_TRUE(fs::is_regular_file(folder + stem + ".tga")) << stem;
        }
    }
    EXPECT_GT(dressed, 0);
}

TEST_F(IconAtlasesTest, EveryIconIdAnEffectShowsHasALayerOfItsOwn) {
    const std::vector<std::string> layers = imagesOf(std::string(kIcons) + "effect_atlas.tex");
    int shown = 0;
    for (const char* folder : {"data/skills", "data/geffects"}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "effect.xml" && name != "effect+.xml")
                continue;
            tinyxml2::XMLDocument doc;
            ASSERT_EQ(doc.LoadFile(entry.path().c_str()), tinyxml2::XML_SUCCESS) << entry.path();
            const auto* gfx = doc.RootElement()->FirstChildElement("gfx");
            const auto* icon = gfx ? gfx->FirstChildElement("icon") : nullptr;
            if (!icon)
                continue;
            const unsigned id = icon->UnsignedAttribute("id");
            ASSERT_LT(id, layers.size()) << entry.path();
            // Global effect 0 is no effect: its icon is the empty plate.
            if (entry.path().parent_path().filename() == "0000")
                continue;
            EXPECT_NE(layers[id], kEmptyLayer) << entry.path();
            ++shown;
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_EQ(layers.front(), kEmptyLayer);
    EXPECT_EQ(imagesOf(std::string(kIcons) + "badge_atlas.tex").size(), 20u);
}

class IconAtlasesGlTest : public tq::test::GlFixture {
protected:
    tq::test::WorkingDirectory root_{tq::test::sourceDir()};
};

// Through a resource manager, as the game fetches them: the atlases with all their layers, and
// a big icon in both forms (every big texture names its own image, as checked above).
TEST_F(IconAtlasesGlTest, TheAtlasesAndBigIconsLoad) {
    const QuorvyData recipes;
    int32_t dressed = 0;
    for (int32_t key : recipes.results())
        if (recipes.record(key).skinOf != 0)
            dressed = key;
    ASSERT_NE(dressed, 0);
    const std::string big = std::string(kIcons) + "Big/" + bigIconStem(dressed);
    const struct {
        std::string path;
        uint32_t side;
        size_t layers;
    } cases[] = {
        {std::string(kIcons) + "skill_atlas.tex", 64, recipes.results().size()},
        {std::string(kIcons) + "effect_atlas.tex", 64, imagesOf(std::string(kIcons) + "effect_atlas.tex").size()},
        {std::string(kIcons) + "badge_atlas.tex", 32, 20},
        {big + ".tex", 64, 1},
        {big + "_D.tex", 64, 1},
    };
    tq::ResourceManager manager;
    for (const auto& c : cases) {
        const auto* texture = tq::resourceCast<tq::GLTexture>(manager.get(c.path));
        ASSERT_NE(texture, nullptr) << c.path;
        EXPECT_EQ(texture->state(), tq::ResourceState::Loaded) << c.path;
        EXPECT_NE(texture->glName(), 0u) << c.path;
        EXPECT_EQ(texture->width(), c.side) << c.path;
        EXPECT_EQ(texture->depth(), c.layers) << c.path;
    }
}

} // namespace
