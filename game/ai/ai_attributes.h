#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tinyxml2 {
class XMLElement;
}

// The numbers of a brain file's attributes, read as its format reads them: blanks skipped, a
// number taken from the start of the text, the rest ignored. An absent attribute reads as nothing;
// a present one that gives no number (or no finite one) reads as nothing too, with one log line
// naming the file, the element and the attribute.

// "%d": a whole number; beyond the 32-bit range, the nearer end of it.
std::optional<int32_t> readSignedAttribute(const tinyxml2::XMLElement& element, const char* name,
                                           std::string_view file);
// "%u": the low 32 bits of a whole number (a leading minus wraps round).
std::optional<int32_t> readUnsignedAttribute(const tinyxml2::XMLElement& element, const char* name,
                                             std::string_view file);
// "%f" and "%lf": a finite number in single or double precision.
std::optional<float> readFloatAttribute(const tinyxml2::XMLElement& element, const char* name,
                                        std::string_view file);
std::optional<double> readDoubleAttribute(const tinyxml2::XMLElement& element, const char* name,
                                          std::string_view file);
