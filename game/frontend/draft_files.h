#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLElement;
}

// What the draft reads of the board, game-mode, match, global-effect and key-binding files. Each
// takes the root element of a file the resource manager read (null: no file) and reads only what
// it names; the files are outside input, so every value is bounded.

// The text of the root's "name" child; empty without one.
std::string rootName(const tinyxml2::XMLElement* root);

// The number of comma-separated numbers in the text of the root's "size" child (a board's zones);
// 0 without a file or a size.
int32_t boardZoneCount(const tinyxml2::XMLElement* root);

// The icon of a global effect's definition: the "id" of "gfx" > "icon" (0 when it has none); -1
// without that element; 0 without a file.
int32_t effectIconId(const tinyxml2::XMLElement* root);

// Which inputs of an action a hint names: the keyboard's and mice's, or a pad's as glyphs.
enum class HintInputs : uint8_t { Keys, PadGlyphs };

// The keys of the first "action" of the key bindings whose "name" is the action, joined with "+"
// in file order, from its "input" children of the kind asked for that have a "key". Pad keys become
// the glyph letters of the button fonts ("n", "e", "s", "w", "0" to "7"); a key the key table or the
// glyph table lacks adds nothing. Empty when nothing counts.
std::string actionKeys(const tinyxml2::XMLElement* root, std::string_view action, HintInputs inputs);
