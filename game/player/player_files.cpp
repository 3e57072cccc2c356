/*
 * Holds the steps that reading and writing the player's XML files share. A reader parses through
 * parsePlayerFile, gathers its clamped values in a RefusedValues and logs them once at the end. A
 * file that cannot be used is renamed aside, and the attribute setters fix the text form of what
 * is written.
 */
#include "game/player/player_files.h"

#include "engine/core/log.h"
#include "engine/core/platform_settings.h"

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <utility>

tq::XmlStatus parsePlayerFile(tinyxml2::XMLDocument& doc, std::string_view bytes, std::span<const uint8_t> key) {
    // Any failure, not only a wrong key, leads to the second parse, whose status is then the one
    // returned.
    if (tq::ParseBytes(doc, bytes, key.data(), key.size()) == tinyxml2::XML_SUCCESS)
        return tinyxml2::XML_SUCCESS;
    const tq::XmlKey& second = tq::platformSettings().systemConfigKey;
    return tq::ParseBytes(doc, bytes, second.data(), second.size());
}

void keepAsBad(const std::string& path, const std::string& reason) {
    const std::string bad = path + ".bad";
    // When the rename fails the file stays at its path, and the caller is not told.
    if (std::rename(path.c_str(), bad.c_str()) == 0)
        tq::logLine("\"%s\" %s; kept as \"%s\"", path.c_str(), reason.c_str(), bad.c_str());
    else
        tq::logLine("\"%s\" %s; not kept (%s)", path.c_str(), reason.c_str(), std::strerror(errno));
}

void RefusedValues::note(std::string what) {
    if (count_++ == 0)
        first_ = std::move(what);
}

void RefusedValues::log(std::string_view file) const {
    if (count_ == 0)
        return;
    tq::logLine("%.*s: %zu value%s clamped or refused; the first: %s", static_cast<int>(file.size()), file.data(),
                count_, count_ == 1 ? "" : "s", tq::escapeForLog(first_).c_str());
}

std::string attributeNamed(const tinyxml2::XMLElement* element, const char* name) {
    const char* text = element->Attribute(name);
    // An absent attribute gives null, which must not be appended to a std::string.
    return std::string("\"") + element->Name() + "\" \"" + name + "\" " + (text ? text : "");
}

void setFixedAttribute(tinyxml2::XMLElement* element, const char* name, double value) {
    // The largest double has 309 digits before the point.
    char text[DBL_MAX_10_EXP + 16];
    // The longest text, that of -DBL_MAX, takes a sign, 309 digits, a point, 6 decimals and the
    // ending zero: 318 of 324 bytes.
    std::snprintf(text, sizeof text, "%f", value);
    element->SetAttribute(name, text);
}

void setFlagAttribute(tinyxml2::XMLElement* element, const char* name, bool value) {
    element->SetAttribute(name, value ? "1" : "0");
}
