#include "game/app/screenshot.h"

#include <chrono>

UtcTime currentUtcTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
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
    return "Screenshot_" + std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
           "_" + std::to_string(t.hour) + "h" + std::to_string(t.minute) + "m" + std::to_string(t.second) + "s-" +
           std::to_string(t.millisecond) + ".tga";
}

std::string screenshotFolder(const std::string& documentsFolder) {
    return documentsFolder.empty() ? std::string() : documentsFolder + "/QuorvicBralls/Screenshots";
}
