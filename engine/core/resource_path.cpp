#include "engine/core/resource_path.h"

#include <vector>

namespace tq {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// "/../" or "\..\" at i.
bool parentStepAt(const std::string& text, size_t i) {
    if (i + 4 > text.size())
        return false;
    const char separator = text[i];
    return isSeparator(separator) && text[i + 1] == '.' && text[i + 2] == '.' && text[i + 3] == separator;
}

} // namespace

std::string normalizePath(std::string_view path) {
    std::string text(path);
    // Positions of the separators that open the directories seen so far; 0 stands for the start.
    std::vector<size_t> opened{0};
    size_t i = 0;
    while (i < text.size()) {
        if (!parentStepAt(text, i)) {
            if (text[i] == '\\' || (text[i] == '/' && i != 0))
                opened.push_back(i);
            ++i;
            continue;
        }
        size_t p = 0;
        if (!opened.empty()) {
            p = opened.back();
            opened.pop_back();
        }
        const bool relativeStart = p == 0 && !isSeparator(text[0]);
        const size_t first = relativeStart ? 0 : p + 1;
        // A ".." that could not be folded earlier is no directory to step out of.
        if (first < i && text.compare(first, i - first, "..") == 0) {
            opened.push_back(p);
            opened.push_back(i);
            ++i;
            continue;
        }
        // Folding the first directory of a relative path drops its separator too, so that the
        // result stays relative ("a/../b" is "b", not "/b").
        text = text.substr(0, p) + text.substr(relativeStart ? i + 4 : i + 3);
        i = p;
    }
    if (text.size() > 1 && text.compare(0, 2, "./") == 0)
        text.erase(0, 2);
    return text;
}

std::string directoryOfPath(std::string_view path) {
    const size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::optional<std::string_view> filePathOfReference(std::string_view rid) {
    constexpr std::string_view kFileScheme = "file://";
    if (!rid.starts_with(kFileScheme))
        return std::nullopt;
    return rid.substr(kFileScheme.size());
}

} // namespace tq
