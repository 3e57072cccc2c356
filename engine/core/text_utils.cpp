/*
 * Splitting and trimming work on views and copy only the resulting pieces, while number lists are
 * read through a string stream; results are appended, so what the output vector held stays.
 */
#include "engine/core/text_utils.h"

#include <algorithm>
#include <sstream>

namespace tq {
namespace {

template <typename T>
void parseVector(std::string_view text, std::vector<T>& out) {
    std::string copy(text);
    // With commas as blanks, "1,,2" reads as 1 and 2.
    std::replace(copy.begin(), copy.end(), ',', ' ');
    std::istringstream in(copy);
    T value{};
    // As integers, "1.5 2" gives just 1, because the next read fails at ".5".
    while (in >> value)
        out.push_back(value);
}

} // namespace

void splitString(std::string_view source, std::vector<std::string>& out, std::string_view delimiters,
                 bool skipEmpty) {
    // Splitting "a, b,," at commas gives "a", "b" and two empty strings, or just the first two
    // with skipEmpty. An empty source gives one empty piece unless skipEmpty is set.
    size_t pos = 0;
    while (true) {
        const size_t found = source.find_first_of(delimiters, pos);
        const std::string_view piece = source.substr(pos, found == std::string_view::npos ? found : found - pos);
        if (!skipEmpty || !piece.empty())
            out.push_back(trim(piece, " "));
        if (found == std::string_view::npos)
            return;
        pos = found + 1;
    }
}

std::string trim(std::string_view text, std::string_view set) {
    if (text.empty() || set.empty())
        return std::string(text);
    const size_t front = text.find_first_not_of(set);
    if (front == std::string_view::npos)
        return {};
    // This search cannot fail, as front has already found a character outside the set.
    const size_t back = text.find_last_not_of(set);
    return std::string(text.substr(front, back - front + 1));
}

void parseFloatVector(std::string_view text, std::vector<float>& out) { parseVector(text, out); }

void parseIntVector(std::string_view text, std::vector<int>& out) { parseVector(text, out); }

} // namespace tq
