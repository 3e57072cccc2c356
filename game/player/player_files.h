#pragma once

#include "engine/core/keyed_xml.h"

#include <tinyxml2.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What the options and the profile files share.

// The files are printed indented, an element a line (the keyed saver's compact flag off).
inline constexpr bool kCompactPrinting = false;

// Parses a file's bytes with the file's own key, then with the system configuration key (the
// key of the resource manager's files, so that the game's data may ship scrambled with it). A
// file without the scrambled marker reads as plain XML whatever the key.
tq::XmlStatus parsePlayerFile(tinyxml2::XMLDocument& doc, std::string_view bytes, std::span<const uint8_t> key);

// Logs why the file at the path cannot be used, and moves it to the path with ".bad" appended
// (replacing an older one) so that the save that follows does not destroy it.
void keepAsBad(const std::string& path, const std::string& reason);

// Attribute values as the player's files store them: numbers with six decimals, as "%f" prints
// them (0.5 is "0.500000"), and flags as 1 or 0.
void setFixedAttribute(tinyxml2::XMLElement* element, const char* name, double value);
void setFlagAttribute(tinyxml2::XMLElement* element, const char* name, bool value);
