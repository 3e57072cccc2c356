/*
 * Checks the icon generator on a small made-up data folder, on damaged copies of that folder, and
 * on the art kept in the source tree. Data flows from readIconSources, which fills IconSources
 * from the XML files, to iconArtFiles, which turns them into a map from relative path to file
 * text. The .tex entries are read back with layersOf to check the order of layers, and the .shapes
 * entries are drawn to measure their pixels. The expected layers rest on the exact results and
 * icon ids in writeData, so the two must change together.
 */
#include "tools/icon_art.h"

#include "engine/core/regular_file.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_tool.h"
#include "tools/shape_image.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tq::tools::IconSources;
using tq::tools::ShapeImage;

// The result comes back in file names as its hundreds and its last two digits: 205 gives I_02_05
// and 710 gives I_07_10. The extra text goes into the tag as it is, so it must hold whole
// attributes such as upgrade="101".
std::string recipe(int result, const char* category, const char* extra = "") {
    return "<recipie a=\"101\" b=\"102\" result=\"" + std::to_string(result) + "\" category=\"" + category + "\" " +
           extra + "/>\n";
}

// Key "01_01" with element "Air" gives the token element01_01 and the text @AirElement@.
std::string elementString(const char* key, const char* element) {
    return std::string("<string token=\"element") + key + "\">@" + element + "Element@</string>\n";
}

std::string effectWithIcon(int id) {
    return "<effect rid=\"EFFE\"><gfx><icon id=\"" + std::to_string(id) + "\"/></gfx></effect>";
}

// A small data folder: results listed out of order, one of each category, the four elements, an
// upgrade and a disguise; effects of skills, of an internal key and of a global effect.
void writeData(const tq::test::TempDir& data) {
    // Results 101 to 104 are the elementals that are later compared by colour. 181 points at 101
    // through its skin, which is what gives 101, and not 181, a disguised form.
    data.write("player/quorvy.xml",
               "<quorvy>\n" + recipe(710, "Passive") + recipe(205, "Spell") + recipe(301, "Enchant") +
                   recipe(101, "Elemental") + recipe(102, "Elemental") + recipe(103, "Elemental") +
                   recipe(104, "Elemental") + recipe(203, "Buff") + recipe(151, "Passive", "upgrade=\"101\"") +
                   recipe(181, "Disguise", "skin=\"101\"") + "</quorvy>");
    // Nine of the ten results have an element here; 710 has none, so the data also covers a skill
    // without one.
    data.write("strings/pc_en.xml", "<strings>\n" + elementString("01_01", "Air") + elementString("01_02", "Water") +
                                        elementString("01_03", "Fire") + elementString("01_04", "Earth") +
                                        elementString("02_05", "Fire") + elementString("03_01", "Water") +
                                        elementString("02_03", "Earth") + elementString("01_51", "Air") +
                                        elementString("01_81", "Air") + "</strings>");
    // There is no icon in this effect, so skill 101 adds no layer to the effect atlas.
    data.write("skills/01_01/effect.xml", "<effect rid=\"EFFE\"/>");
    data.write("skills/02_05/effect.xml", effectWithIcon(3));
    // The same id as in the plain effect: both must end in the single list effect_003.
    data.write("skills/02_05/effect+.xml", effectWithIcon(3));
    data.write("skills/03_01/effect.xml", effectWithIcon(5));
    // No recipe has the result 9950, yet icon 7 must still get its image. It is also the highest
    // id, and so decides how long the effect atlas is.
    data.write("skills/99_50/effect.xml", effectWithIcon(7));
    data.write("geffects/0001/effect.xml", effectWithIcon(2));
}

class IconArtTest : public ::testing::Test {
protected:
    void SetUp() override { writeData(data_); }

    // A failed read is reported but does not stop the test, so a later files.at may throw for a
    // missing path; the read error is then the message to look at first.
    std::map<std::string, std::string> art() {
        IconSources sources;
        std::string error;
        EXPECT_TRUE(tq::tools::readIconSources(data_.path().string(), sources, error)) << error;
        return tq::tools::iconArtFiles(sources);
    }

    tq::test::TempDir data_;
};

// Gives the rid of each image under the root in document order, which is the layer order. Text
// without a root element gives an empty list, so the caller's comparison fails instead of a null
// root being followed.
std::vector<std::string> layersOf(const std::string& textureXml) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(textureXml.c_str()), tinyxml2::XML_SUCCESS);
    std::vector<std::string> layers;
    if (!doc.RootElement())
        return layers;
    for (const auto* image = doc.RootElement()->FirstChildElement("image"); image;
         image = image->NextSiblingElement("image"))
        layers.push_back(image->Attribute("rid"));
    return layers;
}

ShapeImage drawn(const std::string& list) {
    ShapeImage image;
    std::string error;
    EXPECT_TRUE(tq::tools::drawShapeList(list, image, error)) << error;
    return image;
}

// The mean colour of the pixels that are mostly opaque.
std::array<double, 3> meanColour(const ShapeImage& image) {
    std::array<double, 3> sum{};
    int count = 0;
    // A pixel is four bytes with alpha last. Those with alpha below 200 are left out, so soft
    // edges and the clear surround do not pull the mean.
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        if (image.pixels[i + 3] < 200)
            continue;
        // The colour bytes are read backwards: sum[0] takes byte 2, sum[1] byte 1 and sum[2] byte
        // 0.
        for (int c = 0; c < 3; ++c)
            sum[c] += image.pixels[i + 2 - c];
        ++count;
    }
    // If no pixel was counted the divisor is 1 and the mean stays at 0, 0, 0.
    for (double& s : sum)
        s /= std::max(count, 1);
    return sum;
}

// Which pixels of the silhouette (above the tier marks) are covered when the image is shown at
// half its size.
std::vector<bool> halfSizeCover(const ShapeImage& image) {
    // An image 64 wide gives 28 rows of 32 cells, 896 in all. The width must be even and the
    // height at least 56, or the blocks of 2 by 2 would reach past the row or the pixels.
    std::vector<bool> cover;
    for (uint32_t y = 0; y < 56; y += 2)
        for (uint32_t x = 0; x < image.width; x += 2) {
            int alpha = 0;
            for (uint32_t p : {y * image.width + x, y * image.width + x + 1, (y + 1) * image.width + x,
                               (y + 1) * image.width + x + 1})
                alpha += image.pixels[p * 4 + 3];
            // A cell is covered from half of the greatest sum: two opaque and two clear pixels
            // give 510 of 1020, which just counts.
            cover.push_back(alpha >= 2 * 255);
        }
    return cover;
}

TEST_F(IconArtTest, AtlasLayersFollowTheAscendingResultsTheIconIdsAndTheGroups) {
    const std::map<std::string, std::string> files = art();
    EXPECT_EQ(layersOf(files.at("skill_atlas.tex")),
              (std::vector<std::string>{"file://Big/I_01_01.tga", "file://Big/I_01_02.tga", "file://Big/I_01_03.tga",
                                        "file://Big/I_01_04.tga", "file://Big/I_01_51.tga", "file://Big/I_01_81.tga",
                                        "file://Big/I_02_03.tga", "file://Big/I_02_05.tga", "file://Big/I_03_01.tga",
                                        "file://Big/I_07_10.tga"}));
    const std::string none = "file://Effects/effect_none.tga";
    // A layer's position is its icon id, so ids that no effect uses need a filler. With 2, 3, 5
    // and 7 in use there are eight layers, and 0, 1, 4 and 6 are filled.
    EXPECT_EQ(layersOf(files.at("effect_atlas.tex")),
              (std::vector<std::string>{none, none, "file://Effects/effect_002.tga", "file://Effects/effect_003.tga",
                                        none, "file://Effects/effect_005.tga", none, "file://Effects/effect_007.tga"}));
    const std::vector<std::string> badges = layersOf(files.at("badge_atlas.tex"));
    // This must stop the test on failure, because front and back are undefined on an empty vector.
    ASSERT_EQ(badges.size(), 20u);
    EXPECT_EQ(badges.front(), "file://Badges/badge_00.tga");
    EXPECT_EQ(badges.back(), "file://Badges/badge_19.tga");

    // Each big texture names its own image, which is the atlas's layer; only the dressed skill
    // has a disguised form.
    EXPECT_EQ(layersOf(files.at("Big/I_02_05.tex")), std::vector<std::string>{"file://I_02_05.tga"});
    EXPECT_EQ(layersOf(files.at("Big/I_01_01_D.tex")), std::vector<std::string>{"file://I_01_01_D.tga"});
    EXPECT_TRUE(files.count("Big/I_01_01_D.shapes"));
    EXPECT_FALSE(files.count("Big/I_01_81_D.shapes"));
    EXPECT_FALSE(files.count("Big/I_01_02_D.tex"));

    // An icon shown by a skill's plain and "+" effects is made once, from the lowest result.
    EXPECT_NE(files.at("Effects/effect_003.shapes").find("skill 205"), std::string::npos);
}

TEST_F(IconArtTest, ElementsDifferByColourAndCategoriesByOutlineAtHalfSize) {
    const std::map<std::string, std::string> files = art();
    // Every list is drawn, not just those compared below; badges are half as wide as the other
    // icons.
    for (const auto& [path, text] : files) {
        if (path.ends_with(".shapes")) {
            const ShapeImage image = drawn(text);
            EXPECT_EQ(image.width, path.starts_with("Badges/") ? 32u : 64u) << path;
        }
    }
    const char* elementals[] = {"Big/I_01_01.shapes", "Big/I_01_02.shapes", "Big/I_01_03.shapes", "Big/I_01_04.shapes"};
    std::vector<std::array<double, 3>> colours;
    for (const char* path : elementals)
        colours.push_back(meanColour(drawn(files.at(path))));
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t j = i + 1; j < colours.size(); ++j) {
            // Straight-line distance between the mean colours: differences of 40, 40 and 20 give
            // exactly 60, which is not enough.
            const double d = std::hypot(colours[i][0] - colours[j][0], colours[i][1] - colours[j][1],
                                        colours[i][2] - colours[j][2]);
            EXPECT_GT(d, 60.0) << elementals[i] << " and " << elementals[j];
        }

    // Elemental, spell, enchant, buff, passive, upgrade, disguise.
    const char* categories[] = {"Big/I_01_01.shapes", "Big/I_02_05.shapes", "Big/I_03_01.shapes", "Big/I_02_03.shapes",
                                "Big/I_07_10.shapes", "Big/I_01_51.shapes", "Big/I_01_81.shapes"};
    std::vector<std::vector<bool>> outlines;
    for (const char* path : categories)
        outlines.push_back(halfSizeCover(drawn(files.at(path))));
    for (size_t i = 0; i < outlines.size(); ++i)
        for (size_t j = i + 1; j < outlines.size(); ++j) {
            // Cells are compared by position, so both outlines must be equally long, as they are
            // when the images have the same width. The 40 cells asked for are about one in 22 of
            // the 896.
            int differing = 0;
            for (size_t p = 0; p < outlines[i].size(); ++p)
                differing += outlines[i][p] != outlines[j][p];
            EXPECT_GE(differing, 40) << categories[i] << " and " << categories[j];
        }
}

TEST(IconArtToolTest, UnreadableDataIsRefusedNamingTheFile) {
    // Each case spoils a good data folder with one file, either replaced or added. The error is
    // only a part of the expected message.
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        const char* error;
    };
    // The empty strings file counts as unreadable because tinyxml2 reports an empty document as an
    // error. The ids 0 and 1000 lie on either side of the accepted range.
    const Case cases[] = {
        {"recipes not XML", "player/quorvy.xml", "<quorvy", "quorvy.xml: cannot read"},
        {"a recipe without a result", "player/quorvy.xml", "<quorvy>\n<recipie a=\"1\"/></quorvy>", "line 2"},
        {"a result twice", "player/quorvy.xml", "<q>" + recipe(205, "Spell") + recipe(205, "Buff") + "</q>",
         "result 205 is given twice"},
        {"strings not XML", "strings/pc_en.xml", "", "pc_en.xml: cannot read"},
        {"an effect not XML", "skills/03_01/effect+.xml", "<effect", "effect+.xml: cannot read"},
        {"icon id 0", "geffects/0002/effect.xml", effectWithIcon(0), "0002/effect.xml: icon id outside"},
        {"icon id too large", "skills/04_01/effect.xml", effectWithIcon(1000), "04_01/effect.xml: icon id outside"},
    };
    for (const Case& c : cases) {
        // New folders for each case keep one case's damage out of the next. The bad file is
        // written after the good data, so that it is the one the tool finds.
        tq::test::TempDir data, out;
        writeData(data);
        data.write(c.file, c.text);
        std::string errors;
        EXPECT_EQ(tq::test::runTool(tq::tools::runIconTool, "tq-icongen", {data.path().string(), out.path().string()},
                                    errors),
                  1)
            << c.name;
        EXPECT_NE(errors.find(c.error), std::string::npos) << c.name << ": " << errors;
    }
    // One folder instead of two is wrong use and exits 2, apart from the 1 for unreadable data.
    std::string errors;
    EXPECT_EQ(tq::test::runTool(tq::tools::runIconTool, "tq-icongen", {"data"}, errors), 2);
}

// A file that cannot be read gives an empty string, which then shows up as a difference from the
// expected text.
std::string readFile(const fs::path& path) {
    tq::FileContents contents;
    return tq::readRegularFile(path.string(), contents) == tq::FileReadStatus::Read ? contents.bytes : "";
}

// The committed lists and textures are what the tool writes from today's data, and nothing
// else lies beside them.
TEST(IconArtDataTest, CommittedArtIsWhatTheToolWritesFromTheData) {
    const fs::path data = tq::test::sourceDir() + "/data";
    const fs::path icons = data / "ui/Icons";
    IconSources sources;
    std::string error;
    ASSERT_TRUE(tq::tools::readIconSources(data.string(), sources, error)) << error;
    const std::map<std::string, std::string> files = tq::tools::iconArtFiles(sources);
    // This loop finds art that is missing or out of date; the next one finds files left behind
    // when their skill or icon has gone from the data.
    for (const auto& [path, text] : files)
        EXPECT_EQ(readFile(icons / path), text) << path << ": run scripts/make_icons";
    for (const auto& entry : fs::recursive_directory_iterator(icons)) {
        const std::string path = fs::relative(entry.path(), icons).string();
        const std::string ext = entry.path().extension().string();
        if (ext == ".shapes" || ext == ".tex")
            EXPECT_TRUE(files.count(path)) << path << " is not written by the tool: run scripts/make_icons";
    }

    // No two results look alike: their lists differ below the comment line.
    std::set<std::string> looks;
    // The second value from insert is false when the same text is already in the set. Each list
    // needs a line break, since substr throws when find gives npos.
    for (const auto& [path, text] : files)
        if (path.starts_with("Big/") && path.ends_with(".shapes"))
            EXPECT_TRUE(looks.insert(text.substr(text.find('\n'))).second) << path << " looks like another icon";
}

} // namespace
