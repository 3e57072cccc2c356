/*
 * Checks that text lists of shapes are drawn into four-byte pixels as expected, first in memory
 * and then through the command-line tool. The in-memory tests call drawShapeList and compare
 * single pixels or the error text. The tool tests run its entry inside the test process through
 * runTool, with files in a temporary directory, and look at the exit status and the image written.
 * The last test redraws every list under data/ and compares the result with the image stored
 * beside it, so a change in drawing also needs those images made again.
 */
#include "tools/shape_image.h"

#include "engine/render/dds_loader.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using tq::tools::ShapeImage;

// Channels stand in the order of the image's bytes, blue first, so #ff0000 is {0, 0, 255, 255}.
// They are ints so that a failed comparison prints numbers, not characters.
struct Pixel {
    int b, g, r, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Pixel& p) {
        return out << "(" << p.b << ", " << p.g << ", " << p.r << ", " << p.a << ")";
    }
};

// Rows follow each other from the top, four bytes a pixel: (2, 4) in an image 16 wide starts at
// byte (4 * 16 + 2) * 4 = 264. The position is not checked, so callers have to keep it inside the
// image.
Pixel at(const ShapeImage& image, uint32_t x, uint32_t y) {
    const uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A failed drawing is reported but does not stop the caller, which still gets the image as it was
// left.
ShapeImage draw(const std::string& list) {
    ShapeImage image;
    std::string error;
    EXPECT_TRUE(tq::tools::drawShapeList(list, image, error)) << error;
    return image;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ShapeImageTest, ShapesCoverTheirPixels) {
    const ShapeImage image = draw(R"(image 16 8
        # comment
        rectangle 0 0 4 4 #ff0000
        ellipse 12 4 4 4 #00ff0080
        ring 6 4 4 4 1 #0000ff
        polygon #ffffff 0 8 4 8 0 4
        rectangle 15.5 7 16 8 #000000)");
    struct Case {
        const char* name;
        uint32_t x, y;
        Pixel expected;
    };
    // The ring has radius 4 and width 1 around (6, 4); the centre of pixel (2, 4) is about 3.5
    // away, between 3 and 4, so it is in the band. The last rectangle covers half of pixel (15,
    // 7), and 127.5 comes out as 127. On an empty background partial cover lowers only the alpha:
    // the ellipse's green stays 255.
    const Case cases[] = {
        {"rectangle", 1, 1, {0, 0, 255, 255}},
        {"ellipse centre, half alpha", 12, 4, {0, 255, 0, 128}},
        {"ring band", 2, 4, {255, 0, 0, 255}},
        {"ring hole", 6, 4, {0, 0, 0, 0}},
        {"polygon", 0, 7, {255, 255, 255, 255}},
        {"half a pixel of a rectangle", 15, 7, {0, 0, 0, 127}},
        {"untouched", 15, 0, {0, 0, 0, 0}},
    };
    // Stops here on a wrong size, since at() would otherwise read outside the pixels.
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 8u);
    for (const Case& c : cases)
        EXPECT_EQ(at(image, c.x, c.y), c.expected) << c.name;
}

TEST(ShapeImageTest, HalfAlphaBlendsOverWhatIsDrawn) {
    const ShapeImage image = draw("image 1 1\nrectangle 0 0 1 1 #000000\nrectangle 0 0 1 1 #ffffff80");
    // 0x80 is 128 of 255, so white over black gives 255 * 128 / 255 = 128, and the opaque ground
    // keeps the alpha at 255.
    EXPECT_EQ(at(image, 0, 0), (Pixel{128, 128, 128, 255}));
}

TEST(ShapeImageTest, MalformedListsAreRefused) {
    struct Case {
        const char* list;
        const char* error;
    };
    // Lines are counted from 1, and an empty list has none to name. "nan" has a case of its own
    // because common number parsers accept it; the polygons fail for having two points and for an
    // x without its y.
    const Case cases[] = {
        {"", "the list has no \"image\" line"},
        {"rectangle 0 0 1 1 #fff", "line 1"},
        {"image 0 4", "line 1"},
        {"image 5000 4", "line 1"},
        {"image 4 4 4", "line 1"},
        {"image 4 4\nimage 4 4", "line 2"},
        {"image 4 4\nrectangle 0 0 1 #ffffff", "line 2"},
        {"image 4 4\nrectangle 0 0 1 1 ffffff", "line 2"},
        {"image 4 4\nrectangle 0 0 1 1 #fffff", "line 2"},
        {"image 4 4\nrectangle 0 0 1 1 #ffffff extra", "line 2"},
        {"image 4 4\nellipse 0 0 1 nan #ffffff", "line 2"},
        {"image 4 4\npolygon #ffffff 0 0 1 1", "line 2"},
        {"image 4 4\npolygon #ffffff 0 0 1 1 2 2 3", "line 2"},
        {"image 4 4\ntriangle 0 0 1 1 #ffffff", "line 2"},
    };
    for (const Case& c : cases) {
        ShapeImage image;
        std::string error;
        EXPECT_FALSE(tq::tools::drawShapeList(c.list, image, error)) << c.list;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.list << ": " << error;
    }
}

TEST(ShapeImageTest, ToolWritesAnImageTheReaderTakes) {
    tq::test::TempDir dir;
    const std::string list = dir.write("mark.shapes", "image 2 2\nrectangle 0 0 1 1 #102030");
    std::string errors;
    ASSERT_EQ(tq::test::runTool(tq::tools::runImageTool, "tq-imagegen", {list, dir.file("mark.tga")}, errors), 0)
        << errors;
    tq::DDSLoader image;
    ASSERT_EQ(image.loadFromFile(dir.file("mark.tga"), nullptr), tq::ResourceState::Loaded);
    EXPECT_EQ(image.format, tq::image_format::kBGRA8);
    // The top-left pixel is the last row's first in the file.
    EXPECT_EQ(image.data[8], 0x30);
    EXPECT_EQ(image.data[10], 0x10);
    EXPECT_EQ(image.data[11], 0xFF);
    EXPECT_EQ(image.data[3], 0);

    // Status 2 is for wrong words on the command line, here a missing output path, and 1 for a
    // list that cannot be read.
    EXPECT_EQ(tq::test::runTool(tq::tools::runImageTool, "tq-imagegen", {list}, errors), 2);
    EXPECT_EQ(tq::test::runTool(tq::tools::runImageTool, "tq-imagegen", {dir.file("none"), dir.file("x.tga")}, errors), 1);
    EXPECT_NE(errors.find("cannot read"), std::string::npos);
}

// Every image of data/ drawn from a list is what its list draws today, byte for byte.
TEST(ShapeImageTest, CommittedImagesMatchTheirLists) {
    tq::test::TempDir dir;
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tq::test::sourceDir() + "/data")) {
        if (entry.path().extension() != ".shapes")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::filesystem::path committed = entry.path();
        committed.replace_extension(".tga");
        std::string errors;
        // Each list is drawn over the same out.tga; the assertion on the status keeps a failed run
        // from being compared with the previous list's image.
        ASSERT_EQ(tq::test::runTool(tq::tools::runImageTool, "tq-imagegen", {entry.path().string(), dir.file("out.tga")},
                                    errors),
                  0)
            << errors;
        EXPECT_EQ(readFile(dir.file("out.tga")), readFile(committed)) << "run scripts/make_images";
        ++compared;
    }
    // Without this the test would pass without comparing anything if no list were found.
    EXPECT_GT(compared, 0);
}

} // namespace
