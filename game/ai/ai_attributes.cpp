/*
 * Turns the text of an XML attribute into an optional number. The four public readers pass their
 * own parser to one shared template, which fetches the text, returns empty for an absent attribute
 * and logs text the parser rejects. The parsers know neither element nor file and signal failure
 * only by an empty optional.
 */
#include "game/ai/ai_attributes.h"

#include "engine/core/log.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using tinyxml2::XMLElement;

// The parse of the attribute's text; nothing, logged, when the text gives nothing.
template <class Parse>
auto readAttribute(const XMLElement& element, const char* name, std::string_view file, Parse parse)
    -> decltype(parse("")) {
    const char* text = element.Attribute(name);
    if (!text)
        return std::nullopt;
    auto value = parse(text);
    // The view need not end in a null, so its length is passed along.
    if (!value)
        tq::logLine("AI brain %.*s: \"%s\" of \"%s\" is no usable number (\"%s\"); it reads as 0",
                    static_cast<int>(file.size()), file.data(), name, element.Name(), text);
    return value;
}

std::optional<int32_t> leadingSigned(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // No digits consumed, as in "abc" or ""; "12abc" still gives 12.
    if (end == text)
        return std::nullopt;
    constexpr long long low = std::numeric_limits<int32_t>::min();
    constexpr long long high = std::numeric_limits<int32_t>::max();
    // "3000000000" becomes 2147483647. strtoll itself saturates at the 64-bit ends, so longer
    // numbers clamp correctly too.
    return static_cast<int32_t>(value < low ? low : (value > high ? high : value));
}

std::optional<int32_t> leadingUnsigned(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text)
        return std::nullopt;
    // "4294967295" and "-1" both come out as -1: the bits are kept, not the magnitude.
    return static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFFull));
}

template <class T>
std::optional<T> leadingFinite(const char* text, T (*convert)(const char*, char**)) {
    char* end = nullptr;
    const T value = convert(text, &end);
    // Rejects "inf" and "nan" as well as overflow: "1e39" fails as float but passes as double.
    if (end == text || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int32_t> readSignedAttribute(const XMLElement& element, const char* name, std::string_view file) {
    return readAttribute(element, name, file, leadingSigned);
}

std::optional<int32_t> readUnsignedAttribute(const XMLElement& element, const char* name, std::string_view file) {
    return readAttribute(element, name, file, leadingUnsigned);
}

std::optional<float> readFloatAttribute(const XMLElement& element, const char* name, std::string_view file) {
    return readAttribute(element, name, file, [](const char* text) { return leadingFinite<float>(text, std::strtof); });
}

std::optional<double> readDoubleAttribute(const XMLElement& element, const char* name, std::string_view file) {
    return readAttribute(element, name, file, [](const char* text) { return leadingFinite<double>(text, std::strtod); });
}
