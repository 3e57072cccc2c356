/*
 * Feeds small DDS, TGA and bitmap files, built in memory by the image helpers, to DDSLoader::parse
 * and checks the size, format, faces, levels and pixel bytes that result. The full-size level is
 * held in data and the smaller ones in mipData; levelData and levelBytes look up what is held,
 * while levelSize works a size out from the dimensions. A refused image must leave the reader as
 * empty as a new one. Several tests parse twice into one reader, so values of the former image
 * must not survive. A few tests go through files, the resource provider and the manager instead.
 */
#include "engine/render/dds_loader.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_provider.h"
#include "tests/engine/render/test_images.h"
#include "tests/support/hostile_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using tq::DDSLoader;
using tq::test::DdsHeader;
using tq::test::rampBytes;
namespace fmt = tq::image_format;

constexpr auto kLoaded = tq::ResourceState::Loaded;
constexpr auto kRefused = tq::ResourceState::Refused;

// Reads from an in-memory stream, so no file or manager takes part; the caller keeps the reader to
// inspect it or to parse into it again.
tq::ResourceState parse(DDSLoader& reader, const std::string& bytes) {
    std::istringstream in(bytes);
    return reader.parse(in);
}

std::string bytesOf(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

// What a new reader and a refused one have in common. levelSize(0) is 0 here, unlike for a loaded
// image with a side of 0, which still reports a size.
void expectEmpty(const DDSLoader& reader) {
    EXPECT_EQ(reader.width, 0u);
    EXPECT_EQ(reader.height, 0u);
    EXPECT_EQ(reader.faceCount, 0u);
    EXPECT_EQ(reader.extraLevels, 0u);
    EXPECT_EQ(reader.bytesPerPixel, 0u);
    EXPECT_EQ(reader.blockSize, 0u);
    EXPECT_TRUE(reader.data.empty());
    EXPECT_TRUE(reader.mipData.empty());
    EXPECT_EQ(reader.levelSize(0), 0u);
}

TEST(DDSLoaderTest, NewReaderIsEmptyAndNotLoaded) {
    DDSLoader reader;
    EXPECT_EQ(reader.state(), tq::ResourceState::NotLoaded);
    expectEmpty(reader);
    EXPECT_EQ(reader.levelData(0, 0), nullptr);
}

TEST(DDSLoaderTest, RefusesWhatIsNoRegularFile) {
    const tq::test::HostilePaths hostile;
    for (const tq::test::HostilePath& path : hostile.all()) {
        // A capture per path limits the count below to this load: exactly one logged line must
        // name the path.
        tq::test::LogCapture capture;
        DDSLoader reader;
        EXPECT_EQ(reader.loadFromFile(path.path, nullptr), kRefused) << path.what;
        expectEmpty(reader);
        EXPECT_EQ(tq::test::linesNaming(capture.text(), path.path), 1) << path.what << capture.text();
        EXPECT_NE(capture.text().find(path.logged), std::string::npos) << path.what << capture.text();
    }
}

TEST(DDSLoaderTest, BlockCompressedLevelSizes) {
    DDSLoader reader;
    DdsHeader h;
    h.width = 1;
    h.height = 1;
    // A single DXT1 pixel still takes a whole 4x4 block, hence 8 bytes. Compressed formats report
    // blockSize and leave bytesPerPixel at 0.
    ASSERT_EQ(parse(reader, tq::test::ddsFile(h, rampBytes(8))), kLoaded);
    EXPECT_EQ(reader.format, fmt::kDXT1);
    EXPECT_EQ(reader.blockSize, 8u);
    EXPECT_EQ(reader.bytesPerPixel, 0u);
    EXPECT_EQ(reader.levelSize(0), 8u);
    EXPECT_EQ(reader.glPixelFormat(), static_cast<uint32_t>(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));

    // 5x3 DXT5 with its full chain: 5x3 (2x1 blocks), 2x1 and 1x0 (one block each).
    h = DdsHeader{};
    h.width = 5;
    h.height = 3;
    h.fourCC = "DXT5";
    h.mipCount = 3;
    const std::string pixels = rampBytes(32 + 16 + 16);
    // Blocks are counted per side and rounded up: 5 pixels need 2 and 3 need 1, so level 0 takes 2
    // x 16 = 32 bytes. The chain size further down leaves level 0 out and is 16 + 16, which
    // happens to be 32 as well.
    ASSERT_EQ(parse(reader, tq::test::ddsFile(h, pixels)), kLoaded);
    EXPECT_EQ(reader.format, fmt::kDXT5);
    EXPECT_EQ(reader.blockSize, 16u);
    EXPECT_EQ(reader.extraLevels, 2u);
    EXPECT_EQ(reader.levelSize(0), 32u);
    EXPECT_EQ(reader.levelSize(1), 16u);
    EXPECT_EQ(reader.levelSize(2), 16u);
    EXPECT_EQ(reader.mipChainSize(), 32u);
    EXPECT_EQ(bytesOf(reader.data), pixels.substr(0, 32));
    // mipData begins with level 1, so level 2 starts 16 bytes in. Level 3 lies past extraLevels
    // and face 1 past faceCount; both give a null pointer.
    EXPECT_EQ(reader.levelData(0, 2), reader.mipData.data() + 16);
    EXPECT_EQ(reader.levelBytes(0, 2), 16u);
    EXPECT_EQ(reader.levelBytes(0, 3), 0u);
    EXPECT_EQ(reader.levelData(0, 3), nullptr);
    EXPECT_EQ(reader.levelData(1, 0), nullptr);
    // Far levels are 1x1 and never shift past the width of the value.
    EXPECT_EQ(reader.levelSize(40), 16u);
}

TEST(DDSLoaderTest, MipmapCountGivesLevelsPerFace) {
    // mipCount is the header's number and includes the full-size level; extraLevels leaves it out.
    // A count of 0 is read like 1, so both expect just 64 bytes, while 3 expects 64 + 16 + 4 = 84.
    struct Case {
        uint32_t mipCount;
        uint32_t extraLevels;
        size_t pixelBytes;
    };
    // 4x4 BGRA: levels of 64, 16 and 4 bytes.
    for (const Case& c : {Case{0, 0, 64}, Case{1, 0, 64}, Case{2, 1, 80}, Case{3, 2, 84}}) {
        SCOPED_TRACE(c.mipCount);
        DDSLoader reader;
        ASSERT_EQ(parse(reader, tq::test::bgraDds(4, 4, rampBytes(c.pixelBytes), c.mipCount)), kLoaded);
        EXPECT_EQ(reader.extraLevels, c.extraLevels);
        EXPECT_EQ(reader.data.size() + reader.mipData.size(), c.pixelBytes);
    }
}

TEST(DDSLoaderTest, CompleteCubeMapReadsSixFacesInFileOrder) {
    // 2x2 BGRA with two levels per face: 16 + 4 bytes, face after face.
    const std::string pixels = rampBytes(6 * 20);
    DDSLoader reader;
    // A face's levels are stored together before the next face begins. Face 2 therefore starts at
    // byte 40: its 2x2 level is bytes 40 to 55 and its 1x1 level bytes 56 to 59.
    ASSERT_EQ(parse(reader, tq::test::bgraDds(2, 2, pixels, 2, 0xFE00)), kLoaded);
    EXPECT_EQ(reader.faceCount, 6u);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.levelData(face, 0)), 16),
                  pixels.substr(face * 20, 16));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.levelData(face, 1)), 4),
                  pixels.substr(face * 20 + 16, 4));
    }
    EXPECT_EQ(reader.levelData(6, 0), nullptr);

    // Any further caps2 bit makes it a plain image of one face.
    ASSERT_EQ(parse(reader, tq::test::bgraDds(2, 2, pixels, 2, 0xFE00 | 0x200000)), kLoaded);
    // One face needs 20 of the 120 bytes; the 100 left over do not get the image refused.
    EXPECT_EQ(reader.faceCount, 1u);
}

TEST(DDSLoaderTest, UncompressedFormatFromBytesPerPixelAndMasks) {
    struct Case {
        uint32_t bitCount;
        uint32_t r, g, b, a;
        uint32_t format;
        uint32_t glFormat;
    };
    // At 32 bits the masks decide: red 0xFF0000 gives BGRA with or without an alpha mask, the
    // 10-bit and 16-bit masks give formats of their own, and the other layouts listed end up as
    // kBGR8. kRGB10A2 expects a GL pixel format of 0.
    const Case cases[] = {
        {32, 0, 0xFF00, 0xFF, 0, fmt::kBGR8, GL_BGR},
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, fmt::kBGRA8, GL_BGRA},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, fmt::kBGRA8, GL_BGRA},
        {32, 0x3FF, 0xFFC00, 0x3FF00000, 0, fmt::kRGB10A2, 0},
        {32, 0xFFFF, 0xFFFF0000, 0, 0, fmt::kRG16, GL_RG16},
        {32, 0xFF, 0xFF00, 0xFF0000, 0, fmt::kBGR8, GL_BGR},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, fmt::kBGR8, GL_BGR},
        {16, 0xFF, 0xFF00, 0, 0, fmt::kRG8, GL_RG},
        {8, 0xFF, 0, 0, 0, fmt::kR8, GL_RED},
        {64, 0xFF, 0xFF00, 0xFF0000, 0, fmt::kBGR8, GL_BGR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits, red mask " << c.r);
        DdsHeader h;
        h.width = 2;
        h.height = 1;
        h.pixelFlags = 0x40;
        h.fourCC = "";
        h.bitCount = c.bitCount;
        h.masks[0] = c.r;
        h.masks[1] = c.g;
        h.masks[2] = c.b;
        h.masks[3] = c.a;
        DDSLoader reader;
        ASSERT_EQ(parse(reader, tq::test::ddsFile(h, rampBytes(2 * c.bitCount / 8))), kLoaded);
        EXPECT_EQ(reader.format, c.format);
        // The pixel size follows the bit count and not the format: the first row is kBGR8 with 4
        // bytes per pixel, the last one kBGR8 with 8.
        EXPECT_EQ(reader.bytesPerPixel, c.bitCount / 8);
        EXPECT_EQ(reader.glPixelFormat(), c.glFormat);
    }
}

TEST(DDSLoaderTest, Dx10HeaderIsSkippedBeforeRgbPixels) {
    DdsHeader h;
    h.width = 1;
    h.height = 1;
    // These flags select plain RGB pixels even though the code says DX10; with the default flags
    // that code is refused, as the table of unsupported images shows. A reader starting at the
    // wrong offset would miss the single byte 0x7f.
    h.pixelFlags = 0x40;
    h.fourCC = "DX10";
    h.bitCount = 8;
    DDSLoader reader;
    ASSERT_EQ(parse(reader, tq::test::ddsFile(h, "\x7f")), kLoaded);
    EXPECT_EQ(reader.data, std::vector<uint8_t>{0x7f});
}

TEST(DDSLoaderTest, RunLengthTgaDecodesLikeRawTga) {
    // 5x2, 24 bits: a run of 3, a raw packet of 4, a run of 3 (the last overshooting by none).
    const std::string p0 = "\x01\x02\x03", p1 = "\x04\x05\x06", p2 = "\x07\x08\x09", p3 = "\x0a\x0b\x0c";
    const std::string raw = p0 + p0 + p0 + p1 + p2 + p3 + p1 + p2 + p2 + p2;
    // A packet's first byte has the run flag in its top bit and the pixel count less one in the
    // other seven: 0x82 is a run of 3, 0x03 a raw packet of 4. That makes 3 + 4 + 3 = 10 pixels,
    // and the raw packet crosses the end of the first row.
    const std::string packets = "\x82" + p0 + "\x03" + p1 + p2 + p3 + p1 + "\x82" + p2;
    DDSLoader rawReader, rleReader;
    ASSERT_EQ(parse(rawReader, tq::test::tgaFile(2, 5, 2, 24, 0, raw)), kLoaded);
    ASSERT_EQ(parse(rleReader, tq::test::tgaFile(10, 5, 2, 24, 0, packets)), kLoaded);
    EXPECT_EQ(bytesOf(rleReader.data), raw);
    EXPECT_EQ(rleReader.data, rawReader.data);
    EXPECT_EQ(rleReader.format, fmt::kBGR8);
    EXPECT_EQ(rleReader.bytesPerPixel, 3u);

    // A packet running past the image stops at its last pixel; the rest of the file is unread.
    const std::string pixel = "\x01\x02\x03\x04";
    // 0xff announces a run of 128 pixels for an image of 2, so the run has to be cut to the pixels
    // still missing.
    ASSERT_EQ(parse(rleReader, tq::test::tgaFile(10, 2, 1, 32, 0, "\xff" + pixel + "junk")), kLoaded);
    EXPECT_EQ(bytesOf(rleReader.data), pixel + pixel);
    EXPECT_EQ(rleReader.format, fmt::kBGRA8);
}

TEST(DDSLoaderTest, TgaImageIdIsSkipped) {
    DDSLoader reader;
    ASSERT_EQ(parse(reader, tq::test::tgaFile(2, 1, 1, 24, 0, "abc", "identity")), kLoaded);
    EXPECT_EQ(bytesOf(reader.data), "abc");
}

TEST(DDSLoaderTest, TopFirstTgaIsFlippedToBottomFirst) {
    struct Case {
        uint16_t height;
        uint8_t descriptor;
        std::string stored;
        std::string expected;
    };
    // A row is one 24-bit pixel, three letters. Descriptor bit 0x20 marks rows stored top first,
    // whose order is reversed: with 3 rows the middle one stays in place, and with 1 or 0 there is
    // nothing to swap.
    const Case cases[] = {
        {3, 0x20, "aaabbbccc", "cccbbbaaa"},
        {2, 0x20, "aaabbb", "bbbaaa"},
        {1, 0x20, "aaa", "aaa"},
        {3, 0x00, "aaabbbccc", "aaabbbccc"},
        {0, 0x20, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        DDSLoader reader;
        ASSERT_EQ(parse(reader, tq::test::tgaFile(2, 1, c.height, 24, c.descriptor, c.stored)), kLoaded);
        EXPECT_EQ(bytesOf(reader.data), c.expected);
    }
    // An image with a side of 0 holds no pixel, though a level is never smaller than one pixel.
    DDSLoader empty;
    // levelSize counts the width of 0 as 1, giving 1 x 7 x 4 = 28, while levelBytes reports what
    // is held, 0. Code that copies pixels has to go by levelBytes.
    EXPECT_EQ(parse(empty, tq::test::tgaFile(10, 0, 7, 32, 0x20, "")), kLoaded);
    EXPECT_TRUE(empty.data.empty());
    EXPECT_EQ(empty.levelSize(0), 28u);
    EXPECT_EQ(empty.levelBytes(0, 0), 0u);
}

TEST(DDSLoaderTest, BitmapKeepsFileOrder) {
    DDSLoader reader;
    const std::string pixels = rampBytes(2 * 2 * 4);
    ASSERT_EQ(parse(reader, tq::test::bitmapFile(2, 2, 32, pixels)), kLoaded);
    EXPECT_EQ(reader.format, fmt::kBGRA8);
    EXPECT_EQ(reader.bytesPerPixel, 4u);
    EXPECT_EQ(reader.faceCount, 1u);
    EXPECT_EQ(bytesOf(reader.data), pixels);

    ASSERT_EQ(parse(reader, tq::test::bitmapFile(1, 2, 24, "abcdef")), kLoaded);
    EXPECT_EQ(reader.format, fmt::kBGR8);
    EXPECT_EQ(bytesOf(reader.data), "abcdef");
}

TEST(DDSLoaderTest, ImageMagic) {
    // Packs four bytes with the first one lowest. Going through uint8_t keeps a char such as 0xff
    // from spreading its sign over the higher bytes, and the last byte is widened to uint32_t so
    // that the shift cannot reach an int's sign bit.
    auto magicOf = [](std::string_view bytes) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) | static_cast<uint8_t>(bytes[1]) << 8 |
               static_cast<uint8_t>(bytes[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
    };
    EXPECT_FALSE(DDSLoader::isImageMagic(magicOf("DDS ")));
    EXPECT_TRUE(DDSLoader::isImageMagic(magicOf(std::string_view("\x00\x00\x0a\x00", 4))));
    // In a TGA header the first byte is the ID length, so 5 is accepted, and the third is the
    // image type: 2 and 10 pass, while 3 fails below, as does a fourth byte of 1.
    EXPECT_TRUE(DDSLoader::isImageMagic(magicOf(std::string_view("\x05\x00\x02\x00", 4))));
    EXPECT_TRUE(DDSLoader::isImageMagic(magicOf(std::string_view("\x66\x77\x00\x00", 4))));
    EXPECT_TRUE(DDSLoader::isImageMagic(magicOf(std::string_view("\xff\xff\x00\x00", 4))));
    EXPECT_FALSE(DDSLoader::isImageMagic(magicOf(std::string_view("\x00\x00\x02\x01", 4))));
    EXPECT_FALSE(DDSLoader::isImageMagic(magicOf(std::string_view("\x00\x00\x03\x00", 4))));
    EXPECT_FALSE(DDSLoader::isImageMagic(magicOf("<?xm")));
}

TEST(DDSLoaderTest, ParseReplacesThePreviousImage) {
    DDSLoader reader;
    // The cube map fills what a plain TGA does not use: six faces, an extra level and mipData.
    // Left over, they would make the new image claim pixels it does not have.
    ASSERT_EQ(parse(reader, tq::test::bgraDds(2, 2, rampBytes(6 * 20), 2, 0xFE00)), kLoaded);
    ASSERT_EQ(parse(reader, tq::test::tgaFile(2, 1, 1, 24, 0, "abc")), kLoaded);
    EXPECT_EQ(reader.faceCount, 1u);
    EXPECT_EQ(reader.extraLevels, 0u);
    EXPECT_TRUE(reader.mipData.empty());
    EXPECT_EQ(bytesOf(reader.data), "abc");
}

TEST(DDSLoaderTest, LoadsFromFile) {
    tq::test::TempDir dir;
    DDSLoader reader;
    EXPECT_EQ(reader.loadFromFile(dir.write("a.tga", tq::test::tgaFile(2, 1, 1, 24, 0, "abc")), nullptr), kLoaded);
    EXPECT_EQ(reader.state(), kLoaded);
    EXPECT_EQ(reader.getPath(), dir.file("a.tga"));
    EXPECT_EQ(bytesOf(reader.data), "abc");
    // The failed load runs on the reader that still holds a.tga, so it has to drop the earlier
    // pixels too.
    EXPECT_EQ(reader.loadFromFile(dir.file("missing.tga"), nullptr), kRefused);
    expectEmpty(reader);
}

TEST(DDSLoaderTest, HostileOrUnsupportedImagesAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    auto dds = [](auto change, size_t pixelBytes) {
        DdsHeader h;
        change(h);
        return tq::test::ddsFile(h, std::string(pixelBytes, '\x11'));
    };
    // Several cases turn on arithmetic. 16384 x 16384 pixels of 16 bytes make 2^32 bytes, which
    // wraps to 0 in 32 bits, and so do 0x8000 x 0x8000 pixels of 4. A 200 x 200 run-length image
    // needs at least 313 packets, far more than 10 bytes hold. The raw packet 0x0f promises 16
    // pixels, 48 bytes, and gets 40. 0x80 covers one pixel of two; its literal is split because
    // abc would otherwise be read as further hex digits.
    const Case cases[] = {
        {"empty file", ""},
        {"three bytes", "DDS"},
        {"DDS header cut short", std::string("DDS ") + std::string(60, '\0')},
        {"DDS pixels short by one byte", dds([](DdsHeader& h) { h.width = 8; }, 15)},
        {"DDS width of 2^32 - 1", dds([](DdsHeader& h) { h.width = 0xFFFFFFFF; }, 64)},
        {"DDS side one above the limit", dds([](DdsHeader& h) { h.height = DDSLoader::kMaxSide + 1; }, 64)},
        {"DDS mipmap count of 2^32 - 1", dds([](DdsHeader& h) { h.mipCount = 0xFFFFFFFF; }, 64)},
        {"DDS mipmap count past the full chain", dds([](DdsHeader& h) { h.mipCount = 4; }, 64)},
        {"DDS cube map holding one face", dds([](DdsHeader& h) { h.caps2 = 0xFE00; }, 8)},
        {"DDS RGB of 4 bits", dds([](DdsHeader& h) { h.pixelFlags = 0x40; h.bitCount = 4; }, 64)},
        {"DDS pixel of 2^29 bytes", dds([](DdsHeader& h) { h.pixelFlags = 0x40; h.bitCount = 0xFFFFFFF8; }, 64)},
        {"DDS pixels above the byte limit",
         dds([](DdsHeader& h) { h.pixelFlags = 0x40; h.bitCount = 128; h.width = h.height = 16384; }, 64)},
        {"DDS four-character code DXT3 short", dds([](DdsHeader& h) { h.fourCC = "DXT3"; }, 15)},
        {"DDS four-character code DX10", dds([](DdsHeader& h) { h.fourCC = "DX10"; }, 64)},
        {"DDS four-character code ATI2", dds([](DdsHeader& h) { h.fourCC = "ATI2"; }, 64)},
        {"DDS without a pixel format flag", dds([](DdsHeader& h) { h.pixelFlags = 0; }, 64)},
        {"bitmap of negative width", tq::test::bitmapFile(-2, 1, 24, "abcdef")},
        {"bitmap of negative height", tq::test::bitmapFile(1, -1, 24, "abc")},
        {"bitmap side above the limit", tq::test::bitmapFile(0x7FFFFFFF, 1, 24, "abc")},
        {"bitmap pixels cut short", tq::test::bitmapFile(2, 2, 32, rampBytes(15))},
        {"bitmap of 16 bits", tq::test::bitmapFile(1, 1, 16, "ab")},
        {"bitmap header cut short", tq::test::bitmapFile(1, 1, 24, "abc").substr(0, 40)},
        {"TGA raw pixels cut short", tq::test::tgaFile(2, 2, 2, 24, 0, rampBytes(11))},
        {"TGA of the largest size and no pixels", tq::test::tgaFile(2, 0xFFFF, 0xFFFF, 32, 0, "")},
        {"run-length TGA of the largest size", tq::test::tgaFile(10, 0xFFFF, 0xFFFF, 32, 0, "\xff\x01\x02\x03\x04")},
        {"run-length TGA at the side limit", tq::test::tgaFile(10, 0x8000, 0x8000, 32, 0, "\xff\x01\x02\x03\x04")},
        {"run-length TGA too short for its packets",
         tq::test::tgaFile(10, 200, 200, 24, 0, std::string(10, '\xff'))},
        {"run-length TGA ending inside a raw packet", tq::test::tgaFile(10, 4, 4, 24, 0, "\x0f" + rampBytes(40))},
        {"run-length TGA ending before a packet", tq::test::tgaFile(10, 2, 1, 24, 0, "\x80" "abc")},
        {"TGA image ID beyond the file", tq::test::tgaFile(2, 1, 1, 24, 0, "abc").replace(0, 1, "\xff")},
        {"TGA header cut short", tq::test::tgaFile(2, 1, 1, 24, 0, "").substr(0, 17)},
        {"TGA of type 1", tq::test::tgaFile(1, 1, 1, 24, 0, "abc")},
        {"TGA of type 3", tq::test::tgaFile(3, 1, 1, 24, 0, "abc")},
        {"TGA of 16 bits", tq::test::tgaFile(2, 1, 1, 16, 0, "ab")},
        {"text", "<?xml version=\"1.0\"?><texture/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DDSLoader reader;
        EXPECT_EQ(parse(reader, c.bytes), kRefused);
        EXPECT_EQ(reader.state(), kRefused);
        // A refusal can come after header fields were read, so sizes, counts and pixels must be
        // back at zero, not just the state set.
        expectEmpty(reader);
    }
}

TEST(DDSLoaderTest, ProviderMakesAReaderForImageFiles) {
    tq::ResourceProvider provider;
    // The caller owns what the provider makes, so it is deleted here; the cast's answer is taken
    // first, while the object still exists.
    auto isReader = [](tq::Resource* made) {
        const bool reader = tq::resourceCast<DDSLoader>(made) != nullptr;
        delete made;
        return reader;
    };
    EXPECT_TRUE(isReader(provider.createByName("DDS ")));
    EXPECT_TRUE(isReader(provider.createByName("DDSLoader")));
    EXPECT_TRUE(isReader(provider.createForMagic(tq::makeTag("DDS "))));
    // 0x000A0000 is the bytes 00 00 0a 00 read lowest first, the start of a run-length TGA without
    // an ID.
    EXPECT_TRUE(isReader(provider.createForMagic(0x000A0000)));
    EXPECT_TRUE(isReader(provider.createForMagic(0x00007766)));

    // Through the manager, a TGA file becomes a loaded reader of its own kind.
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    const std::string path = dir.write("a.tga", tq::test::tgaFile(2, 1, 1, 24, 0, "abc"));
    const auto* reader = tq::resourceCast<DDSLoader>(manager.get(path));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->state(), kLoaded);
    EXPECT_EQ(bytesOf(reader->data), "abc");
}

} // namespace
