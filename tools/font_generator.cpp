/*
 * Draws the listed characters of an outline font onto one page image and writes the XML that tells
 * where each lies. The Generator's steps run in a fixed order, since each reads members the
 * earlier ones filled: the face gives the baseline that glyph offsets are measured from, rendering
 * gives the rectangles that packing places, and both writers need the packed positions and the
 * page height. The first step that fails stops the rest and leaves its message in the error
 * string. The glyph list keeps the order of the character list throughout, because packing sorts
 * pointers and not the glyphs.
 */
#include "tools/font_generator.h"

#include "engine/render/save_tga.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

namespace tq::tools {
namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr int kMaxPageHeight = 8192;

// Reads one whole number of 0 to 0x10FFFF and leaves the output untouched when it fails.
bool parseCodePoint(const std::string& text, uint32_t& out) {
    if (text.empty())
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // The end test refuses trailing text such as "65x". The sign needs a test of its own because
    // strtoull accepts a minus and wraps the value around, so -18446744073709551615 would come out
    // as 1.
    if (errno != 0 || *end != '\0' || text[0] == '-' || value > kMaxCodePoint)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Tells the three forms apart by their separator, the equals sign before the dash. Only a range
// clears the required flag; single and mapped characters must be in the font.
bool parseItem(const std::string& item, std::vector<FontCharacter>& out) {
    const size_t equals = item.find('=');
    if (equals != std::string::npos) {
        FontCharacter mapped;
        if (!parseCodePoint(item.substr(0, equals), mapped.id) || !parseCodePoint(item.substr(equals + 1), mapped.source))
            return false;
        out.push_back(mapped);
        return true;
    }
    // The search starts at the second character, so a leading minus does not count as a range's
    // dash: "-5" goes on as a single number and is refused by parseCodePoint.
    const size_t dash = item.find('-', 1);
    uint32_t first = 0, last = 0;
    if (dash == std::string::npos) {
        if (!parseCodePoint(item, first))
            return false;
        out.push_back({first, first, true});
        return true;
    }
    if (!parseCodePoint(item.substr(0, dash), first) || !parseCodePoint(item.substr(dash + 1), last) || last < first)
        return false;
    // The last code point is at most 0x10FFFF, so the counter cannot wrap and the loop ends.
    for (uint32_t c = first; c <= last; ++c)
        out.push_back({c, c, false});
    return true;
}

} // namespace

// Cuts the text at its commas and appends each item's characters. An empty item is malformed, so
// an empty list and a trailing comma both fail. Items read before a failure stay in the output.
bool parseCharacterList(const std::string& text, std::vector<FontCharacter>& out, std::string& error) {
    size_t start = 0;
    while (start <= text.size()) {
        // With no comma left, find gives npos and min turns it into the text's length. The start
        // then becomes length + 1, which ends the loop.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        if (!parseItem(item, out)) {
            error = "malformed character item \"" + item + "\"";
            return false;
        }
        start = comma + 1;
    }
    return true;
}

namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using LibraryHandle = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
using FaceHandle = std::unique_ptr<FT_FaceRec_, FaceCloser>;
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// FreeType measures in 64ths of a pixel. Halves round away from zero: 96 is 1.5 pixels and gives
// 2, and -96 gives -2.
int pixels(FT_Pos value26_6) { return static_cast<int>(std::lround(static_cast<double>(value26_6) / 64.0)); }

// A character without ink, such as a space, keeps a zero rectangle and empty coverage but has its
// advance.
struct Glyph {
    FontCharacter character;
    FT_UInt index = 0;
    int width = 0, height = 0;  // the rectangle, padding and outline included
    int xoffset = 0, yoffset = 0, xadvance = 0;
    int x = 0, y = 0;                // place on the page
    std::vector<uint8_t> fill, border;  // width * height coverage, rows from the top
};

// Coverage grown by the radius, with a one-pixel soft edge.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& fill, int width, int height, int radius) {
    // Without an outline the border is a plain copy of the fill, so alpha equals colour on the
    // page.
    if (radius == 0)
        return fill;
    std::vector<uint8_t> out(fill.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float best = 0.0f;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                        continue;
                    // The weight is 1 up to radius - 0.5 and falls to 0 at radius + 0.5. With
                    // radius 2, a neighbour at distance 1 counts in full, one at distance 2 by
                    // half (255 gives 128), and the corner at 2.83 not at all.
                    const float weight = std::clamp(radius + 0.5f - std::hypot(float(dx), float(dy)), 0.0f, 1.0f);
                    best = std::max(best, weight * fill[size_t(sy) * width + sx]);
                }
            }
            out[size_t(y) * width + x] = static_cast<uint8_t>(std::lround(best));
        }
    }
    return out;
}

// Holds the state of a single run: the open face, its metrics and the glyphs. It keeps a reference
// to the options, which must outlive it.
class Generator {
public:
    explicit Generator(const FontGeneratorOptions& options) : options_(options) {}

    bool run(std::string& error) {
        return openFace(error) && renderGlyphs(error) && packGlyphs(error) && writePage(error) && writeXml(error);
    }

private:
    bool openFace(std::string& error) {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            error = "FreeType does not start";
            return false;
        }
        // The handle takes over at once, so the returns below release the library.
        library_.reset(library);
        FT_Face face = nullptr;
        if (FT_New_Face(library, options_.fontFile.c_str(), 0, &face) != 0) {
            error = "cannot read the font \"" + options_.fontFile + "\"";
            return false;
        }
        face_.reset(face);
        // FreeType raises a size of 0 instead of refusing it, hence the test before the call. The
        // width of 0 means the same as the height.
        if (options_.pixelSize == 0 || FT_Set_Pixel_Sizes(face, 0, options_.pixelSize) != 0) {
            error = "the font has no size " + std::to_string(options_.pixelSize);
            return false;
        }
        base_ = pixels(face->size->metrics.ascender);
        lineHeight_ = pixels(face->size->metrics.height);
        return true;
    }

    // The border grows into the outline's share of this margin; the padding's share stays empty
    // around it.
    int margin() const { return static_cast<int>(options_.outline + options_.padding); }

    bool renderGlyphs(std::string& error) {
        std::set<uint32_t> seen;
        for (const FontCharacter& character : options_.characters) {
            // The first entry for an id wins: in "110=89,32-126" character 110 keeps its mapping
            // and the range's own 110 is skipped.
            if (!seen.insert(character.id).second)
                continue;
            Glyph glyph;
            glyph.character = character;
            // Index 0 is FreeType's answer for a character the font lacks.
            glyph.index = FT_Get_Char_Index(face_.get(), character.source);
            if (glyph.index == 0 && character.required) {
                error = "the font has no glyph for " + std::to_string(character.source);
                return false;
            }
            if (glyph.index == 0)
                continue;
            if (!renderGlyph(glyph, error))
                return false;
            glyphs_.push_back(std::move(glyph));
        }
        return true;
    }

    // Renders one glyph into the face's slot and copies it out, because the next load overwrites
    // that slot.
    bool renderGlyph(Glyph& glyph, std::string& error) {
        if (FT_Load_Glyph(face_.get(), glyph.index, FT_LOAD_RENDER) != 0) {
            error = "cannot render the glyph of " + std::to_string(glyph.character.source);
            return false;
        }
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.xadvance = pixels(slot->advance.x);
        // Nothing to draw: the advance is already stored, packing passes over the glyph, and the
        // XML still lists it.
        if (bitmap.width == 0 || bitmap.rows == 0)
            return true;
        const int m = margin();
        glyph.width = static_cast<int>(bitmap.width) + 2 * m;
        glyph.height = static_cast<int>(bitmap.rows) + 2 * m;
        // The offsets go from the pen and the line's top to the rectangle's corner, so the margin
        // is taken off both. With margin 3, a 10 by 12 bitmap becomes 16 by 18; left 1 gives
        // xoffset -2, and base 26 with top 20 gives yoffset 3.
        glyph.xoffset = slot->bitmap_left - m;
        glyph.yoffset = base_ - slot->bitmap_top - m;
        glyph.fill.assign(size_t(glyph.width) * glyph.height, 0);
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // Rows lie pitch bytes apart, which can be more than the bitmap's width.
            const uint8_t* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
            std::copy(source, source + bitmap.width, glyph.fill.begin() + (size_t(row) + m) * glyph.width + m);
        }
        glyph.border = dilate(glyph.fill, glyph.width, glyph.height, static_cast<int>(options_.outline));
        return true;
    }

    // Shelves of glyphs sorted by height, as many as the page width holds.
    bool packGlyphs(std::string& error) {
        // The pointers stay valid because no glyph is added after rendering. Glyphs without ink
        // are left out and keep position 0, 0.
        std::vector<Glyph*> order;
        for (Glyph& glyph : glyphs_)
            if (glyph.width > 0)
                order.push_back(&glyph);
        // With the tallest first, a shelf's first glyph sets its height and little is wasted above
        // the others. The stable sort keeps equal heights in list order, so the same input gives
        // the same page.
        std::stable_sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
        const int width = static_cast<int>(options_.pageWidth), gap = static_cast<int>(options_.spacing);
        int x = 0, y = 0, shelf = 0;
        for (Glyph* glyph : order) {
            // Such a glyph would not fit on a fresh shelf either, so it must fail before the wrap
            // below.
            if (glyph->width > width) {
                error = "a glyph is wider than the page";
                return false;
            }
            // The gap is not needed at the right edge. On a 512 page with gap 1, two glyphs of 200
            // leave x at 402: a third of 110 still fits exactly, one of 111 starts a new shelf.
            if (x + glyph->width > width) {
                x = 0;
                y += shelf + gap;
                shelf = 0;
            }
            glyph->x = x;
            glyph->y = y;
            x += glyph->width + gap;
            shelf = std::max(shelf, glyph->height);
        }
        // Rounds up to a multiple of 4 and to at least 4: 45 becomes 48, and a page without any
        // ink gets height 4.
        pageHeight_ = std::max(4, (y + shelf + 3) / 4 * 4);
        if (pageHeight_ > kMaxPageHeight) {
            error = "the glyphs need a page taller than " + std::to_string(kMaxPageHeight) + " pixels";
            return false;
        }
        return true;
    }

    // B, G, R carry the fill, A the border; rows bottom first as TGA files store them.
    std::vector<uint8_t> pagePixels() const {
        const size_t width = options_.pageWidth, height = size_t(pageHeight_);
        std::vector<uint8_t> page(width * height * 4, 0);
        for (const Glyph& glyph : glyphs_) {
            for (int row = 0; row < glyph.height; ++row) {
                // Turns the row upside down: on a page 48 high, row 0 of a glyph at y 0 lands in
                // page row 47.
                const size_t pageRow = height - 1 - size_t(glyph.y + row);
                for (int column = 0; column < glyph.width; ++column) {
                    const size_t source = size_t(row) * glyph.width + column;
                    uint8_t* pixel = &page[(pageRow * width + size_t(glyph.x + column)) * 4];
                    pixel[0] = pixel[1] = pixel[2] = glyph.fill[source];
                    pixel[3] = glyph.border[source];
                }
            }
        }
        return page;
    }

    bool writePage(std::string& error) {
        const std::vector<uint8_t> page = pagePixels();
        if (saveTGA(options_.pageWidth, uint32_t(pageHeight_), page.data(), options_.pagePath) != 1) {
            error = "cannot write the page \"" + options_.pagePath + "\"";
            return false;
        }
        return true;
    }

    // Needs the final page height, so it runs after packing. The padding attribute holds the
    // padding alone and the outline has its own, though the glyph rectangles include both.
    void writeInfo(tinyxml2::XMLPrinter& printer) const {
        const std::string padding = std::to_string(options_.padding);
        const std::string spacing = std::to_string(options_.spacing);
        printer.OpenElement("info");
        printer.PushAttribute("face", face_->family_name ? face_->family_name : "");
        printer.PushAttribute("size", options_.pixelSize);
        printer.PushAttribute("bold", (face_->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0);
        printer.PushAttribute("italic", (face_->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0);
        printer.PushAttribute("unicode", 1);
        printer.PushAttribute("stretchH", 100);
        printer.PushAttribute("smooth", 1);
        printer.PushAttribute("aa", 1);
        printer.PushAttribute("padding", (padding + "," + padding + "," + padding + "," + padding).c_str());
        printer.PushAttribute("spacing", (spacing + "," + spacing).c_str());
        printer.PushAttribute("outline", options_.outline);
        printer.CloseElement();
        printer.OpenElement("common");
        printer.PushAttribute("lineHeight", lineHeight_);
        printer.PushAttribute("base", base_);
        printer.PushAttribute("scaleW", options_.pageWidth);
        printer.PushAttribute("scaleH", pageHeight_);
        printer.PushAttribute("pages", 1);
        printer.PushAttribute("packed", 0);
        printer.CloseElement();
        printer.OpenElement("material");
        printer.PushAttribute("rid", options_.material.c_str());
        printer.CloseElement();
    }

    void writeChars(tinyxml2::XMLPrinter& printer) const {
        printer.OpenElement("chars");
        printer.PushAttribute("count", static_cast<unsigned>(glyphs_.size()));
        for (const Glyph& glyph : glyphs_) {
            printer.OpenElement("char");
            printer.PushAttribute("id", glyph.character.id);
            printer.PushAttribute("x", glyph.x);
            printer.PushAttribute("y", glyph.y);
            printer.PushAttribute("width", glyph.width);
            printer.PushAttribute("height", glyph.height);
            printer.PushAttribute("xoffset", glyph.xoffset);
            printer.PushAttribute("yoffset", glyph.yoffset);
            printer.PushAttribute("xadvance", glyph.xadvance);
            printer.PushAttribute("page", 0);
            printer.PushAttribute("chnl", 15);
            printer.CloseElement();
        }
        printer.CloseElement();
    }

    // Asks for every ordered pair of glyphs, so the work grows with the square of the character
    // count: 95 glyphs make 9,025 lookups.
    void writeKernings(tinyxml2::XMLPrinter& printer) const {
        struct Pair {
            uint32_t first, second;
            int amount;
        };
        // The pairs are gathered first because the printer streams its output and the count
        // attribute comes before the elements it counts.
        std::vector<Pair> pairs;
        if (FT_HAS_KERNING(face_.get())) {
            for (const Glyph& left : glyphs_) {
                for (const Glyph& right : glyphs_) {
                    FT_Vector kerning{};
                    // The lookup uses the glyphs drawn, while the pair is written under the ids,
                    // so a mapped character takes the kerning of its source.
                    FT_Get_Kerning(face_.get(), left.index, right.index, FT_KERNING_DEFAULT, &kerning);
                    if (pixels(kerning.x) != 0)
                        pairs.push_back({left.character.id, right.character.id, pixels(kerning.x)});
                }
            }
        }
        printer.OpenElement("kernings");
        printer.PushAttribute("count", static_cast<unsigned>(pairs.size()));
        for (const Pair& pair : pairs) {
            printer.OpenElement("kerning");
            printer.PushAttribute("first", pair.first);
            printer.PushAttribute("second", pair.second);
            printer.PushAttribute("amount", pair.amount);
            printer.CloseElement();
        }
        printer.CloseElement();
    }

    bool writeXml(std::string& error) const {
        FileHandle file(std::fopen(options_.xmlPath.c_str(), "wb"));
        if (!file) {
            error = "cannot write the description \"" + options_.xmlPath + "\"";
            return false;
        }
        tinyxml2::XMLPrinter printer(file.get());
        printer.PushHeader(false, true);
        printer.OpenElement("font");
        printer.PushAttribute("rid", "Font");
        writeInfo(printer);
        writeChars(printer);
        writeKernings(printer);
        printer.CloseElement();
        // Closing flushes what is still buffered, so a full disk can show up only here. The
        // release keeps the handle from closing the file again; after a stream error the handle
        // still owns and closes it.
        if (std::ferror(file.get()) || std::fclose(file.release()) != 0) {
            error = "cannot write the description \"" + options_.xmlPath + "\"";
            return false;
        }
        return true;
    }

    const FontGeneratorOptions& options_;
    // The library is declared before the face so that the face is destroyed first.
    // FT_Done_FreeType also frees the library's faces, and closing one afterwards would touch
    // freed memory.
    LibraryHandle library_;
    FaceHandle face_;
    int base_ = 0, lineHeight_ = 0, pageHeight_ = 0;
    std::vector<Glyph> glyphs_;
};

} // namespace

// The page is written before the description, so a failure on the XML leaves the new page on disk.
bool generateFont(const FontGeneratorOptions& options, std::string& error) {
    Generator generator(options);
    return generator.run(error);
}

} // namespace tq::tools
