#pragma once

#include "engine/core/resource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tq {

// Format codes of decoded pixel data, in the DXGI numbering that the texture classes switch on.
namespace image_format {
inline constexpr uint32_t kBGR8 = 0; // also every unrecognised uncompressed layout
inline constexpr uint32_t kRGB10A2 = 24;
inline constexpr uint32_t kBGRA8 = 28;
inline constexpr uint32_t kRG16 = 35;
inline constexpr uint32_t kRG8 = 49;
inline constexpr uint32_t kR8 = 61;
inline constexpr uint32_t kDXT1 = 71;
inline constexpr uint32_t kDXT3 = 74;
inline constexpr uint32_t kDXT5 = 77;
} // namespace image_format

// Decodes one DDS (DXT1/3/5 or uncompressed, 1 or 6 faces, with mipmaps), 0x7766 bitmap or TGA
// (type 2 or 10, 24 or 32 bits) image into memory. Creates no GL object.
//
// Every size, count and offset of the file is checked before anything is allocated: sides above
// kMaxSide, more levels than a full chain, more than kMaxBytes of pixels, or pixels that the
// file does not hold refuse the image (state 3) and leave the reader empty. A refused or never
// loaded reader therefore always has consistent (zero) sizes.
//
// Registered under the literal tag "DDS "; the resource provider also makes one for files that
// start with a bitmap or TGA header (isImageMagic).
class DDSLoader : public Resource {
    TQ_RESOURCE_CLASS_TAG(DDSLoader, "DDS ")

    static constexpr uint32_t kMaxSide = 32768;
    static constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

    DDSLoader() = default;
    DDSLoader(const DDSLoader&) = delete;

    // Keeps the path, opens the file and decodes it; returns and stores the state, Loaded or
    // Refused (also for a file that cannot be opened). The manager is not used.
    ResourceState loadFromFile(const std::string& path, ResourceManager* manager) override;
    // Unloads, then decodes one image from the stream's current position; returns and stores
    // Loaded or Refused.
    ResourceState parse(std::istream& in);

    // True for the first four bytes (little-endian) of a 0x7766 bitmap or a TGA of type 2 or 10.
    static bool isImageMagic(uint32_t magic);
    // The same test: a DDS file is known by its tag, these formats by their headers.
    bool isType(TypeId id) const override { return isImageMagic(id); }

    void clear() override;

    // Byte size of one face's image at a mipmap level; 0 past level 31.
    size_t levelSize(uint32_t level) const;
    // Sum of levelSize over levels 1 to extraLevels.
    size_t mipChainSize() const;
    // A face's image at a level, or null when the face or level is out of range.
    const uint8_t* levelData(uint32_t face, uint32_t level) const;
    // Bytes the reader holds for a face's level: levelSize, or less for a TGA or bitmap with a
    // side of 0 (which holds no pixels); 0 when the face or level is out of range. Uploads take
    // this many bytes from levelData.
    size_t levelBytes(uint32_t face, uint32_t level) const;
    // GL pixel format of `format`; 0 when it has none.
    uint32_t glPixelFormat() const;

    std::array<uint8_t, 124> ddsHeader{};
    std::array<uint8_t, 20> dx10Header{};
    uint32_t format = 0;
    uint32_t faceCount = 0;
    uint32_t extraLevels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    std::vector<uint8_t> data;    // level 0 of every face, face after face
    std::vector<uint8_t> mipData; // levels 1..extraLevels of face 0, then of face 1, ...
    uint32_t blockSize = 0;

private:
    class Source;
    // What a reader of one format made of the bytes; kNotThisFormat lets the next format try.
    enum class Outcome { kNotThisFormat, kLoaded, kRefused };

    bool decode(Source& src);
    bool readDds(Source& src);
    bool readRGB(Source& src);
    bool readPixels(Source& src, uint32_t mipCount);
    Outcome readBitmap(Source& src);
    Outcome readTGA(Source& src);
    bool readRunLength(Source& src);
    void flipRows();
    bool sidesWithinLimit() const;
    uint64_t imageBytes() const;
    // Why pixel data of this size cannot be read with `available` bytes left; null when it can.
    static const char* pixelBytesProblem(uint64_t bytes, uint64_t available);
    bool refuse(const char* reason);
    Outcome refused(const char* reason);
};

} // namespace tq
