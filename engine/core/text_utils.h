#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tq {

// Appends the pieces of source between any of the delimiter characters, each trimmed of blanks.
// With skipEmpty set, pieces that are empty before trimming are left out.
void splitString(std::string_view source, std::vector<std::string>& out, std::string_view delimiters,
                 bool skipEmpty);

// The text without its leading and trailing characters that belong to the set.
std::string trim(std::string_view text, std::string_view set);

// Appends the comma- or space-separated numbers of the text up to the first that does not read.
void parseFloatVector(std::string_view text, std::vector<float>& out);
void parseIntVector(std::string_view text, std::vector<int>& out);

} // namespace tq
