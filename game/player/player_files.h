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

// The values that a reader of one file clamped or refused: counted, the first described, and
// told in one log line once the file is read, however many there were.
class RefusedValues {
public:
    // What was refused and what became of it: "\"experience\" \"pve\" -5 read as 0". Text
    // from the file is escaped when the line is logged.
    void note(std::string what);
    size_t count() const { return count_; }
    // "<file>: 2 values clamped or refused; the first: ...", nothing when there were none.
    void log(std::string_view file) const;

private:
    size_t count_ = 0;
    std::string first_;
};

// The attribute's text as a note names it: "\"video\" \"msaa\" 64".
std::string attributeNamed(const tinyxml2::XMLElement* element, const char* name);

// Attribute values as the player's files store them: numbers with six decimals, as "%f" prints
// them (0.5 is "0.500000"), and flags as 1 or 0.
void setFixedAttribute(tinyxml2::XMLElement* element, const char* name, double value);
void setFlagAttribute(tinyxml2::XMLElement* element, const char* name, bool value);
