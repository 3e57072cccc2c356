/*
 * Supplies the pieces of a screenshot: a UTC time, a file name made from it, a folder, and the
 * write of the current picture to a TGA file. saveBackBufferTga needs a current OpenGL context and
 * has to run before the swap, which leaves the back buffer undefined.
 */
#include "game/app/screenshot.h"

#include "engine/render/save_tga.h"

#include <epoxy/gl.h>

#include <chrono>
#include <vector>

UtcTime currentUtcTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Splits the time at midnight UTC: whole days give the date, the rest the time of day.
    const auto days = floor<std::chrono::days>(now);
    const year_month_day date(days);
    const hh_mm_ss time(floor<milliseconds>(now - days));
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

std::string screenshotFileName(const UtcTime& t) {
    // Numbers are not padded: 9:05:02 and 40 ms end the name in 9h5m2s-40.tga.
    return "Screenshot_" + std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
           "_" + std::to_string(t.hour) + "h" + std::to_string(t.minute) + "m" + std::to_string(t.second) + "s-" +
           std::to_string(t.millisecond) + ".tga";
}

std::string screenshotFolder(const std::string& documentsFolder) {
    return documentsFolder.empty() ? std::string() : documentsFolder + "/QuorvicBralls/Screenshots";
}

bool saveBackBufferTga(const std::string& path) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLint width = viewport[2], height = viewport[3];
    if (width <= 0 || height <= 0)
        return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glReadPixels(viewport[0], viewport[1], width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    return tq::saveTGA(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels.data(), path) == 1;
}
