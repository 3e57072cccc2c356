/*
 * Saves and loads RGBA pictures as PNG files through libpng. Both directions open the file, create
 * libpng's two structs, run the libpng calls in a helper and then destroy the structs, whether the
 * helper succeeded or not. A libpng error inside a helper calls keepError, which stores the
 * message in the caller's string and jumps back to that helper's setjmp, so the helper returns
 * false. A general message is filled in after a failed helper only if the string is still empty.
 */
#include "tools/lookbook/picture.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tq::lookbook {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Checked before the pixel buffer is sized, so the largest buffer is 16384 * 16384 * 4 bytes,
// which is 1 GiB.
constexpr uint32_t kMaxSide = 16384;

// libpng reports its errors by long jump; these keep its message for the caller.
void keepError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    // libpng requires that an error handler does not return, so control has to leave by this jump.
    png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) {}

// The pointers lead into the picture's own buffer and stay valid only until rgba is resized. The
// cast is there because libpng takes non-const rows for writing too; readRows fills its picture
// through them.
std::vector<png_bytep> rowPointers(const Picture& picture) {
    std::vector<png_bytep> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y)
        rows[y] = const_cast<png_bytep>(picture.at(0, y));
    return rows;
}

bool writeRows(png_structp png, png_infop info, FILE* file, const Picture& picture) {
    std::vector<png_bytep> rows = rowPointers(picture);
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

// Asks libpng for 8-bit RGBA whatever the file holds.
void expandToRgba(png_structp png, png_infop info) {
    const png_byte type = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Adds an opaque alpha byte only where neither an alpha channel nor a tRNS chunk supplies one,
    // as in a plain RGB file.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Must follow the requests above and precede the reading, so that rows arrive as four bytes a
    // pixel, the size readRows allocates.
    png_read_update_info(png, info);
}

// Every object with a destructor lives outside the jump's reach: a jump back skips none.
bool readRows(png_structp png, png_infop info, FILE* file, Picture& picture, std::string& error) {
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        error = "a side outside 1 to 16384";
        return false;
    }
    expandToRgba(png, info);
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(size_t{width} * height * 4, 0);
    // Taken after the assign, which may move the buffer.
    rows = rowPointers(picture);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool writePng(const Picture& picture, const std::string& path, std::string& error) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, keepError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written = info && writeRows(png, info, file.get(), picture);
    png_destroy_write_struct(&png, &info);
    if (!written && error.empty())
        error = "cannot write " + path;
    // Flushing here lets a failed last write reach the result; FileCloser drops what fclose
    // returns.
    return written && std::fflush(file.get()) == 0;
}

bool readPng(const std::string& path, Picture& picture, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, keepError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool read = info && readRows(png, info, file.get(), picture, error);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read && error.empty())
        error = "cannot read " + path;
    return read;
}

} // namespace tq::lookbook
