/*
 * Decodes DDS files, bitmaps marked 0x7766 and TGA images into pixel bytes, checking each claimed
 * size against the limits and the bytes left before taking memory. loadFromFile reads the file for
 * parse, which drops the earlier image and lets decode try the formats in turn, rewinding the
 * Source between attempts. DDS images end in readPixels, which puts the top level in data and the
 * smaller ones in mipData; the other two formats fill only data. The sizes, format and block size
 * must be set before levelSize, levelData or levelBytes mean anything. A refusal while decoding
 * goes through refuse, which logs the reason and empties the image.
 */
#include "engine/render/dds_loader.h"
#include "engine/core/log.h"

#include "engine/core/byte_stream.h"
#include "engine/core/regular_file.h"
#include "engine/core/resource_type_registry.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace tq {
namespace {

// DDS fields by their offset from the start of the file; the stored header starts at offset 4.
constexpr size_t kFlagsOffset = 8;
constexpr size_t kHeightOffset = 12;
constexpr size_t kWidthOffset = 16;
constexpr size_t kMipCountOffset = 28;
constexpr size_t kPixelFlagsOffset = 80;
constexpr size_t kFourCCOffset = 84;
constexpr size_t kBitCountOffset = 88;
constexpr size_t kRedMaskOffset = 92;
constexpr size_t kGreenMaskOffset = 96;
constexpr size_t kBlueMaskOffset = 100;
constexpr size_t kAlphaMaskOffset = 104;
constexpr size_t kCaps2Offset = 112;

// The cube map bit together with the bits of all six faces. readDds compares the whole field with
// it, so any other value is read as a single face.
constexpr uint32_t kCompleteCubeMap = 0x0000FE00;
constexpr uint32_t kPixelFormatRGB = 0x40;
constexpr uint32_t kPixelFormatFourCC = 0x4;
constexpr uint32_t kHeaderHasPixelFormat = 0x1000;
constexpr uint16_t kBitmapMagic = 0x7766;
constexpr size_t kBitmapHeaderSize = 54;
constexpr size_t kTgaHeaderSize = 18;
constexpr uint8_t kTgaTopFirst = 0x20;
constexpr uint32_t kTgaPacketPixels = 128;

// Builds the value byte by byte, so it works at any alignment and on any host byte order. Each
// byte is widened first, so the shift by 24 cannot reach a sign bit.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The header array leaves out the four magic bytes, hence the minus 4: the width, at file offset
// 16, is at index 12.
uint32_t ddsField(const std::array<uint8_t, 124>& header, size_t fileOffset) {
    return le32(header.data() + fileOffset - 4);
}

// Mipmap levels of a full chain down to 1x1.
uint32_t fullChainLength(uint32_t width, uint32_t height) {
    // Halving the larger side down to 1 takes as many levels as that side has bits: 256x64 gives
    // 9. The 1 in the list makes an empty image count as one level.
    return static_cast<uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

uint32_t rgbFormat(uint32_t bytesPerPixel, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    using namespace image_format;
    // One and two bytes per pixel settle the format without the masks; only four-byte pixels need
    // them.
    switch (bytesPerPixel) {
    case 1: return kR8;
    case 2: return kRG8;
    case 4: break;
    default: return kBGR8;
    }
    if (r == 0)
        return kBGR8;
    if (g != 0 && b != 0 && a != 0)
        return kBGRA8;
    // Colour masks in the usual order with an unused fourth byte: the pixels still take four bytes
    // each, so they are kept as kBGRA8.
    if (a == 0 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
        return kBGRA8;
    // Ten bits for each colour, with red in the lowest ten.
    if (a == 0 && r == 0x3FF && g == 0xFFC00 && b == 0x3FF00000)
        return kRGB10A2;
    if (g != 0 && b == 0)
        return kRG16;
    return kBGR8;
}

} // namespace

TQ_REGISTER_RESOURCE(DDSLoader);

// The input stream with the count of bytes it still holds, so that no size read from the file
// is trusted before the bytes behind it are known to exist.
class DDSLoader::Source {
public:
    // Measures the stream by seeking to its end and back, so the stream must be seekable. The
    // image may start anywhere in it, as counting begins at the current position. If that position
    // cannot be told, the size stays 0 and reads of any bytes fail.
    explicit Source(std::istream& in) : in_(in), start_(in.tellg()) {
        if (start_ < 0)
            return;
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        in_.seekg(start_);
        size_ = end > start_ ? static_cast<uint64_t>(end - start_) : 0;
        remaining_ = size_;
    }

    uint64_t remaining() const { return remaining_; }

    // A count beyond the remaining bytes fails before the stream is touched, so the position and
    // remaining_ still agree.
    bool read(void* out, uint64_t count) {
        if (count > remaining_)
            return false;
        in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
        if (!in_)
            return false;
        remaining_ -= count;
        return true;
    }

    bool skip(uint64_t count) {
        if (count > remaining_)
            return false;
        in_.seekg(static_cast<std::streamoff>(count), std::ios::cur);
        remaining_ -= count;
        return static_cast<bool>(in_);
    }

    void rewind() {
        // A failed read leaves the stream in an error state in which seekg does nothing, so the
        // state has to be cleared before seeking back.
        in_.clear();
        if (start_ >= 0)
            in_.seekg(start_);
        remaining_ = size_;
    }

private:
    std::istream& in_;
    std::streamoff start_;
    uint64_t size_ = 0;
    uint64_t remaining_ = 0;
};

ResourceState DDSLoader::loadFromFile(const std::string& path, ResourceManager*) {
    unload();
    // Set before parsing, because refuse names the path in its log line.
    setPath(path);
    FileContents contents;
    const FileReadStatus read = readRegularFile(path, contents);
    if (read != FileReadStatus::Read) {
        // Every other refusal has its line from the reader already.
        if (read == FileReadStatus::Missing)
            logLine("DDSLoader: cannot open \"%s\"", path.c_str());
        setState(ResourceState::Refused);
        return state();
    }
    ByteStream in(contents.bytes);
    return parse(in);
}

ResourceState DDSLoader::parse(std::istream& in) {
    unload();
    Source src(in);
    setState(decode(src) ? ResourceState::Loaded : ResourceState::Refused);
    return state();
}

bool DDSLoader::decode(Source& src) {
    uint8_t magic[4] = {};
    // Once the DDS magic is found the other formats are not tried, even if the rest of the file is
    // refused.
    if (src.read(magic, 4) && std::memcmp(magic, "DDS ", 4) == 0)
        return readDds(src);
    src.rewind();
    Outcome outcome = readBitmap(src);
    // Only kNotThisFormat leads on to the next format; kRefused means the reason has been logged
    // already. TGA comes last because it has no magic to know it by, only plausible values for
    // type and depth.
    if (outcome == Outcome::kNotThisFormat) {
        src.rewind();
        outcome = readTGA(src);
    }
    if (outcome == Outcome::kNotThisFormat)
        return refuse("neither a DDS, a 0x7766 bitmap nor a TGA image of 24 or 32 bits");
    return outcome == Outcome::kLoaded;
}

bool DDSLoader::readDds(Source& src) {
    if (!src.read(ddsHeader.data(), ddsHeader.size()))
        return refuse("DDS header cut short");
    // The additional header is read so that the stream stands at the pixel data; its fields are
    // not used here. Such a file gets further only if its RGB flag is set too, since DX10 is not
    // among the codes accepted below.
    if ((ddsField(ddsHeader, kFlagsOffset) & kHeaderHasPixelFormat) &&
        ddsField(ddsHeader, kFourCCOffset) == makeTag("DX10") && !src.read(dx10Header.data(), dx10Header.size()))
        return refuse("DX10 header cut short");
    width = ddsField(ddsHeader, kWidthOffset);
    height = ddsField(ddsHeader, kHeightOffset);
    bytesPerPixel = ddsField(ddsHeader, kBitCountOffset) / 8;
    faceCount = ddsField(ddsHeader, kCaps2Offset) == kCompleteCubeMap ? 6 : 1;
    const uint32_t pixelFlags = ddsField(ddsHeader, kPixelFlagsOffset);
    if (pixelFlags & kPixelFormatRGB)
        return readRGB(src);
    if (!(pixelFlags & kPixelFormatFourCC))
        return refuse("DDS pixel format is neither RGB nor a four-character code");
    const uint32_t fourCC = ddsField(ddsHeader, kFourCCOffset);
    // A value of 0 makes levelSize count 4x4 blocks instead of pixels. It must be reset here
    // because the header's bit count may hold anything in a compressed file.
    bytesPerPixel = 0;
    if (fourCC == makeTag("DXT1")) {
        format = image_format::kDXT1;
        // Bytes in one 4x4 block; the other two formats take 16.
        blockSize = 8;
    } else if (fourCC == makeTag("DXT3")) {
        format = image_format::kDXT3;
        blockSize = 16;
    } else if (fourCC == makeTag("DXT5")) {
        format = image_format::kDXT5;
        blockSize = 16;
    } else {
        return refuse("DDS four-character code is not DXT1, DXT3 or DXT5");
    }
    return readPixels(src, ddsField(ddsHeader, kMipCountOffset));
}

bool DDSLoader::readRGB(Source& src) {
    // Fewer than 8 bits would round bytesPerPixel down to 0, which levelSize takes to mean a
    // compressed image.
    if (ddsField(ddsHeader, kBitCountOffset) < 8)
        return refuse("DDS of fewer than 8 bits per pixel");
    format = rgbFormat(bytesPerPixel, ddsField(ddsHeader, kRedMaskOffset), ddsField(ddsHeader, kGreenMaskOffset),
                       ddsField(ddsHeader, kBlueMaskOffset), ddsField(ddsHeader, kAlphaMaskOffset));
    return readPixels(src, ddsField(ddsHeader, kMipCountOffset));
}

bool DDSLoader::readPixels(Source& src, uint32_t mipCount) {
    // Comes first so that the size sums below work with bounded sides.
    if (!sidesWithinLimit())
        return refuse("image side above the limit");
    // The header counts the top level too, so 0 and 1 both mean that no smaller levels follow.
    extraLevels = mipCount != 0 ? mipCount - 1 : 0;
    // For 256x64 a count of 9 passes, as 8 extra levels are below 9, while 10 is refused. This has
    // to precede mipChainSize, whose loop runs over extraLevels.
    if (extraLevels >= fullChainLength(width, height))
        return refuse("more mipmap levels than the image size allows");
    const uint64_t faceBytes = uint64_t{levelSize(0)} + mipChainSize();
    // Checks all faces at once before the buffers grow, so a short file cannot claim a large
    // allocation.
    if (const char* problem = pixelBytesProblem(faceBytes * faceCount, src.remaining()))
        return refuse(problem);
    data.resize(levelSize(0) * faceCount);
    mipData.resize(mipChainSize() * faceCount);
    // The file stores each face with all its levels before the next face, while memory keeps the
    // top levels apart in data. levelData finds the place for each piece, so reading and later
    // lookups share one layout.
    for (uint32_t face = 0; face < faceCount; ++face) {
        for (uint32_t level = 0; level <= extraLevels; ++level) {
            auto* out = const_cast<uint8_t*>(levelData(face, level));
            if (!src.read(out, levelSize(level)))
                return refuse("file shorter than its pixel data");
        }
    }
    return true;
}

DDSLoader::Outcome DDSLoader::readBitmap(Source& src) {
    uint8_t header[kBitmapHeaderSize];
    // Up to the bit count check a mismatch still leaves the file to the TGA reader; later failures
    // refuse it for good.
    if (!src.read(header, sizeof header) || le16(header) != kBitmapMagic)
        return Outcome::kNotThisFormat;
    const uint16_t bits = le16(header + 28);
    if (bits != 24 && bits != 32)
        return Outcome::kNotThisFormat;
    const auto w = static_cast<int32_t>(le32(header + 18));
    const auto h = static_cast<int32_t>(le32(header + 22));
    // The sides are signed in this header; cast straight to unsigned, -1 would become 4294967295.
    if (w < 0 || h < 0)
        return refused("bitmap of negative size");
    bytesPerPixel = bits / 8;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    faceCount = 1;
    format = bits == 32 ? image_format::kBGRA8 : image_format::kBGR8;
    if (!sidesWithinLimit())
        return refused("image side above the limit");
    if (const char* problem = pixelBytesProblem(imageBytes(), src.remaining()))
        return refused(problem);
    // The pixels are read from right after the header, with rows packed at width times
    // bytesPerPixel.
    data.resize(imageBytes());
    if (!src.read(data.data(), data.size()))
        return refused("file shorter than its pixel data");
    return Outcome::kLoaded;
}

DDSLoader::Outcome DDSLoader::readTGA(Source& src) {
    uint8_t header[kTgaHeaderSize];
    if (!src.read(header, sizeof header))
        return Outcome::kNotThisFormat;
    const uint8_t type = header[2];
    const uint8_t depth = header[16];
    // Type 2 holds plain pixels and type 10 run-length packets. This test is all that recognises a
    // TGA, so anything else counts as another format.
    if ((type != 2 && type != 10) || (depth != 24 && depth != 32))
        return Outcome::kNotThisFormat;
    bytesPerPixel = depth / 8u;
    width = le16(header + 12);
    height = le16(header + 14);
    faceCount = 1;
    format = bytesPerPixel == 4 ? image_format::kBGRA8 : image_format::kBGR8;
    if (!sidesWithinLimit())
        return refused("image side above the limit");
    // The first header byte gives the length of an identification field that stands before the
    // pixels.
    if (!src.skip(header[0]))
        return refused("TGA image ID cut short");
    // A run-length packet of one header byte and one pixel gives at most 128 pixels.
    const uint64_t available =
        type == 2 ? src.remaining() : src.remaining() / (1 + bytesPerPixel) * kTgaPacketPixels * bytesPerPixel;
    // For 24-bit run-length data with 4000 bytes left, the bound is 4000 / 4 * 128 * 3 = 384000
    // bytes of pixels.
    if (const char* problem = pixelBytesProblem(imageBytes(), available))
        return refused(problem);
    data.resize(imageBytes());
    const bool read = type == 2 ? src.read(data.data(), data.size()) : readRunLength(src);
    if (!read)
        return refused("file shorter than its pixel data");
    // Brings both row orders to one: images stored top row first are turned over, so the bottom
    // row comes first in data.
    if (header[17] & kTgaTopFirst)
        flipRows();
    return Outcome::kLoaded;
}

// Expects data to be sized for the whole image already. The count left is in pixels, and packets
// may run across the ends of rows.
bool DDSLoader::readRunLength(Source& src) {
    uint8_t* out = data.data();
    uint64_t left = uint64_t{width} * height;
    while (left > 0) {
        uint8_t packet = 0;
        if (!src.read(&packet, 1))
            return false;
        // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, and 0x03 is
        // followed by 4 separate pixels. The cap at left keeps a last packet that is too long from
        // writing past data.
        const uint64_t count = std::min<uint64_t>((packet & 0x7F) + 1u, left);
        if (packet & 0x80) {
            // The pixel is read straight into its first place and copied from there, so the loop
            // starts at 1.
            if (!src.read(out, bytesPerPixel))
                return false;
            for (uint64_t i = 1; i < count; ++i)
                std::memcpy(out + i * bytesPerPixel, out, bytesPerPixel);
        } else if (!src.read(out, count * bytesPerPixel)) {
            return false;
        }
        out += count * bytesPerPixel;
        left -= count;
    }
    return true;
}

void DDSLoader::flipRows() {
    // With a height of 0, height - 1 would wrap round to a huge row number. In an odd height the
    // middle row stays: for 5 rows, 0 swaps with 4 and 1 with 3.
    if (height < 2)
        return;
    const size_t rowBytes = size_t{width} * bytesPerPixel;
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(data.begin() + top * rowBytes, data.begin() + (top + 1) * rowBytes,
                         data.begin() + bottom * rowBytes);
}

// Returns false in every case, so a caller can log, empty the image and fail in one return
// statement.
bool DDSLoader::refuse(const char* reason) {
    logLine("DDSLoader: refused \"%s\": %s", getPath().c_str(), reason);
    clear();
    return false;
}

// Widened before multiplying, since 65536 by 65536 already wraps to 0 in 32 bits.
uint64_t DDSLoader::imageBytes() const { return uint64_t{width} * height * bytesPerPixel; }

bool DDSLoader::sidesWithinLimit() const { return width <= kMaxSide && height <= kMaxSide; }

// Returns the reason for a refusal, or nullptr when the size fits.
const char* DDSLoader::pixelBytesProblem(uint64_t bytes, uint64_t available) {
    if (bytes > kMaxBytes)
        return "pixel data above the limit";
    if (bytes > available)
        return "file shorter than its pixel data";
    return nullptr;
}

DDSLoader::Outcome DDSLoader::refused(const char* reason) {
    refuse(reason);
    return Outcome::kRefused;
}

bool DDSLoader::isImageMagic(uint32_t magic) {
    if ((magic & kBitmapMagic) == kBitmapMagic)
        return true;
    // Expects the first four bytes of a file in little-endian order: the bytes 0, 0, 2, 0 give
    // 0x00020000, whose third byte is TGA type 2 and whose top byte is 0.
    const uint32_t type = (magic >> 16) & 0xFF;
    return (type == 2 || type == 10) && (magic >> 24) == 0;
}

void DDSLoader::clear() {
    ddsHeader.fill(0);
    dx10Header.fill(0);
    // With faceCount at 0, levelData returns nullptr for whatever face is asked for.
    format = faceCount = extraLevels = width = height = bytesPerPixel = blockSize = 0;
    data = {};
    mipData = {};
}

size_t DDSLoader::levelSize(uint32_t level) const {
    // Shifting a 32-bit value by 32 or more is undefined, so such levels count as 0 and are raised
    // to the smallest size. Level 7 of a 256x64 image is 2x0, taken as 2x1: 8 bytes at four bytes
    // per pixel, or one block when compressed.
    const uint64_t w = level < 32 ? width >> level : 0;
    const uint64_t h = level < 32 ? height >> level : 0;
    if (bytesPerPixel != 0)
        return bytesPerPixel * std::max<uint64_t>(1, w) * std::max<uint64_t>(1, h);
    const uint64_t bw = w > 0 ? (w + 3) / 4 : 1;
    const uint64_t bh = h > 0 ? (h + 3) / 4 : 1;
    return bw * blockSize * bh;
}

// Counts one face only and leaves out the top level, so it is 0 for an image without smaller
// levels.
size_t DDSLoader::mipChainSize() const {
    size_t sum = 0;
    for (uint32_t level = 1; level <= extraLevels; ++level)
        sum += levelSize(level);
    return sum;
}

const uint8_t* DDSLoader::levelData(uint32_t face, uint32_t level) const {
    if (face >= faceCount || level > extraLevels)
        return nullptr;
    if (level == 0)
        return data.data() + face * levelSize(0);
    // Whole chains of the earlier faces come first, then this face's larger levels: face 2, level
    // 3 starts at two chains plus levels 1 and 2.
    size_t offset = face * mipChainSize();
    for (uint32_t l = 1; l < level; ++l)
        offset += levelSize(l);
    return mipData.data() + offset;
}

size_t DDSLoader::levelBytes(uint32_t face, uint32_t level) const {
    const uint8_t* start = levelData(face, level);
    if (!start)
        return 0;
    // Must choose the same buffer as levelData, since the distance from start to the end only
    // makes sense within one buffer. The result is cut to what that buffer holds.
    const std::vector<uint8_t>& buffer = level == 0 ? data : mipData;
    const size_t held = static_cast<size_t>(buffer.data() + buffer.size() - start);
    return std::min(levelSize(level), held);
}

uint32_t DDSLoader::glPixelFormat() const {
    using namespace image_format;
    switch (format) {
    case kBGR8: return GL_BGR;
    case kBGRA8: return GL_BGRA;
    case kRG16: return GL_RG16;
    case kRG8: return GL_RG;
    case kR8: return GL_RED;
    // For the compressed formats this is the internal format that glCompressedTexImage2D takes.
    case kDXT1: return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    case kDXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case kDXT5: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default: return 0;
    }
}

} // namespace tq
