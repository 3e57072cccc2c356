/*
 * Builds hit masks from small images written to a temporary directory and compares the resulting
 * bits, sizes and log messages. Each mask goes through the resource manager, which reads the
 * mask's XML and the image named in it. The tests cover channel choice and inversion, images that
 * cannot become a mask, hit tests against an empty mask, and an image the manager already holds.
 */
#include "engine/ui/ui_mask.h"

#include "engine/core/resource_manager.h"
#include "engine/render/dds_loader.h"
#include "engine/ui/ui_component.h"
#include "tests/engine/render/test_images.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tq::UIMask;

// A DDS of one byte a pixel (the reader's single-channel format).
std::string singleChannelDds(uint32_t width, uint32_t height, std::string_view pixels) {
    tq::test::DdsHeader h;
    h.width = width;
    h.height = height;
    h.pixelFlags = 0x40;
    h.fourCC = "";
    h.bitCount = 8;
    h.masks[0] = 0xFF;
    return tq::test::ddsFile(h, pixels);
}

std::string dxt5Dds() {
    tq::test::DdsHeader h;
    h.fourCC = "DXT5";
    // 16 bytes make up one DXT5 block, which encodes 4x4 pixels.
    return tq::test::ddsFile(h, std::string(16, '\xff'));
}

// Flattens the mask row by row, so the bit of (column, row) lands at row * width + column, the
// order in which the cases list their expected bits.
std::vector<bool> bitsOf(const UIMask& mask) {
    std::vector<bool> out;
    for (uint32_t row = 0; row < mask.height; ++row)
        for (uint32_t column = 0; column < mask.width; ++column)
            out.push_back(mask.test(column, row));
    return out;
}

class UIMaskTest : public testing::Test {
protected:
    // A mask file beside its image, read through the manager.
    UIMask* load(const std::string& image, const std::string& attributes) {
        // The image has to be on disk before the manager is asked for the mask, because loading
        // the mask reads it.
        dir.write("image.img", image);
        const std::string path = dir.write("mask.xml", "<mask rid=\"UIMask\" image=\"image.img\" " + attributes + "/>");
        UIMask* mask = tq::resourceCast<UIMask>(manager.get(path));
        EXPECT_NE(mask, nullptr);
        EXPECT_EQ(mask->state(), tq::ResourceState::Loaded);
        return mask;
    }

    tq::test::TempDir dir;
    tq::ResourceManager manager;
};

TEST_F(UIMaskTest, BuildsFromOneChannel) {
    struct Case {
        const char* name;
        std::string image;
        const char* attributes;
        uint32_t width, height;
        std::vector<bool> bits;
    };
    // A channel byte of 0 gives a clear bit, while 7, 9, 0x80 and 0xFF give a set one; invert
    // turns the three zero pixels into set bits. In the four-byte images channel 3 is alpha and
    // channel 0 is blue, so by default 0x000000FF sets its bit and 0xFF000000 does not. The
    // explicit length of 4 is needed because the first string starts with a zero byte.
    const Case cases[] = {
        {"one channel, channel 3 limited to byte 0", singleChannelDds(2, 2, std::string("\0\7\0\x09", 4)),
         "channel=\"3\"", 2, 2, {false, true, false, true}},
        {"inverted over zeros", tq::test::bgraDds(3, 1, std::string(12, '\0')), "channel=\"3\" invert=\"true\"", 3, 1,
         {true, true, true}},
        // Colour everywhere, alpha only in the middle two pixels.
        {"an alpha shape", tq::test::bgraDds(4, 1, tq::test::bgraPixels(0x00FFFFFF, 1) + tq::test::bgraPixels(0x80FFFFFF, 2) +
                                                       tq::test::bgraPixels(0x00FFFFFF, 1)),
         "channel=\"3\"", 4, 1, {false, true, true, false}},
        {"channel 0 by default", tq::test::bgraDds(2, 1, tq::test::bgraPixels(0x000000FF, 1) + tq::test::bgraPixels(0xFF000000, 1)),
         "", 2, 1, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIMask* mask = load(c.image, c.attributes);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->width, c.width);
        EXPECT_EQ(mask->height, c.height);
        EXPECT_EQ(mask->reportedWidth, static_cast<float>(c.width));
        EXPECT_EQ(bitsOf(*mask), c.bits);
        // Every case reuses the same two file names, so the manager is emptied here; otherwise the
        // next load could get the mask already held under that path.
        manager.clear();
    }
}

TEST_F(UIMaskTest, UnusableImagesLeaveItEmpty) {
    tq::test::LogCapture log;
    struct Case {
        const char* name;
        std::string image;
        const char* logged;
    };
    const Case cases[] = {
        {"block-compressed", dxt5Dds(), "images of format 77 cannot be masks"},
        // A side of 0 counts as 1, but the image holds no pixel at all.
        {"a side of 0", tq::test::tgaFile(2, 0, 4, 32, 0, ""), "the image holds 0 bytes of the 16 its 1x4 pixels need"},
        {"not an image", "plain text", "no image from \"image.img\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIMask* mask = load(c.image, "channel=\"3\"");
        // The load helper also expects the Loaded state, so an unusable image does not fail the
        // mask: it loads with zero size and no bits, and the log gives the reason.
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->width, 0u);
        EXPECT_EQ(mask->height, 0u);
        EXPECT_EQ(mask->reportedWidth, 0.0f);
        EXPECT_TRUE(mask->bits.empty());
        EXPECT_NE(log.take().find(c.logged), std::string::npos);
        manager.clear();
    }
    // A component with an empty mask is missed everywhere.
    tq::UIComponent c;
    UIMask empty;
    c.hitMask = &empty;
    EXPECT_EQ(c.hitTest({0, 0, 0}, tq::ui_interaction::kPointer, -1, -1), nullptr);
    EXPECT_EQ(c.hitTest({0.5f, 0.5f, 0}, tq::ui_interaction::kPointer, -1, -1), nullptr);
}

TEST_F(UIMaskTest, ImageSharedByTheManagerOutlivesTheMask) {
    const std::string imagePath = dir.write("image.img", tq::test::bgraDds(2, 1, tq::test::bgraPixels(0xFF000000, 2)));
    // The image is requested before the mask, so the manager already holds it when the mask asks
    // for the same path. Building the mask must neither unload it nor remove it from the manager.
    auto* shared = tq::resourceCast<tq::DDSLoader>(manager.get(imagePath));
    ASSERT_NE(shared, nullptr);
    const UIMask* mask = load(tq::test::bgraDds(2, 1, tq::test::bgraPixels(0xFF000000, 2)), "channel=\"3\"");
    ASSERT_EQ(mask->width, 2u);
    EXPECT_EQ(manager.find(imagePath), shared);
    EXPECT_EQ(shared->state(), tq::ResourceState::Loaded);
    EXPECT_EQ(shared->width, 2u);
}

} // namespace
