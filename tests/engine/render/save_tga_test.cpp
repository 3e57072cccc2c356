#include "engine/render/save_tga.h"

#include "engine/render/dds_loader.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

namespace {

TEST(SaveTgaTest, WritesUncompressed32BitBottomLeftTga) {
    tq::test::TempDir dir;
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(tq::saveTGA(2, 1, pixels, dir.file("shot.tga")), 1);
    const std::string bytes = dir.read("shot.tga");
    ASSERT_EQ(bytes.size(), 18u + 8u);
    const std::string header("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01\x00\x20\x00", 18);
    EXPECT_EQ(bytes.substr(0, 18), header);
    EXPECT_EQ(bytes.substr(18), std::string(reinterpret_cast<const char*>(pixels), 8));
}

TEST(SaveTgaTest, ReadsBackThroughTheImageReader) {
    tq::test::TempDir dir;
    std::vector<uint8_t> pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(tq::saveTGA(3, 2, pixels.data(), dir.file("shot.tga")), 1);
    tq::DDSLoader reader;
    ASSERT_EQ(reader.loadFromFile(dir.file("shot.tga"), nullptr), tq::ResourceState::Loaded);
    EXPECT_EQ(reader.width, 3u);
    EXPECT_EQ(reader.height, 2u);
    EXPECT_EQ(reader.format, tq::image_format::kBGRA8);
    EXPECT_EQ(reader.data, pixels);
}

TEST(SaveTgaTest, ReportsWhatItCouldNotWrite) {
    tq::test::TempDir dir;
    const uint8_t pixels[4] = {};
    {
        // A folder that does not exist.
        EXPECT_EQ(tq::saveTGA(1, 1, pixels, dir.file("none/shot.tga")), 0);
    }
    {
        // A device in the target's place is left as it is.
        EXPECT_EQ(tq::saveTGA(1, 1, pixels, "/dev/full"), 0);
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
    {
        // A side that the 16-bit header cannot hold.
        EXPECT_EQ(tq::saveTGA(0x10000, 0, pixels, dir.file("wide.tga")), 0);
        EXPECT_FALSE(dir.exists("wide.tga"));
    }
}

// The disk fills while a screenshot is written: the image saved before stays whole, the new one
// never appears half-written, and no temporary file is left.
TEST(SaveTgaTest, FullDiskLeavesNoTornImage) {
    tq::test::TempDir dir;
    const std::vector<uint8_t> small(2 * 2 * 4, 7);
    ASSERT_EQ(tq::saveTGA(2, 2, small.data(), dir.file("shot.tga")), 1);
    const std::string before = dir.read("shot.tga");
    const std::vector<uint8_t> large(64 * 64 * 4, 9);
    int over = 1, fresh = 1;
    {
        const tq::test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        over = tq::saveTGA(64, 64, large.data(), dir.file("shot.tga"));
        fresh = tq::saveTGA(64, 64, large.data(), dir.file("fresh.tga"));
    }
    EXPECT_EQ(over, 0);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(dir.read("shot.tga"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
