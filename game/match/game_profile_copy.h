#pragma once

#include <cstddef>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

// What a guest takes from the copy of the match definition that the host sends: only what the
// host's writer writes, within the limits a player's draft can reach. The copy is outside input.

// The largest copy taken; a larger one is refused before it is written or parsed. The largest a
// host writes (two sides of 255 skills, a few boards and maps) is about 30 KB.
inline constexpr size_t kMaxHostCopyBytes = 256 * 1024;

// Why the document must be refused, for the log line; empty when it holds only what the writer
// writes: a "gameprofile" root with "gamemode", "board", "geffect" (an "id" 0-255), "player"
// ("id" 1 and 2 once each, "towerhp" 1-127, "campfire", "ai" false; at most 255 "skill" of
// "tier" 1-11, "number" 0-99, "enhanced", "skin" 0-127; "resources" whose rates are finite and
// not negative; "aibrain"), "map", "music" (finite cross-fades not negative, "mid" and "end"
// from 0 to 1) and an empty "network"; numbers written in full, booleans as "true" or "false",
// every path relative, inside "data/", never climbing out and free of control characters. Nothing else: no "reward",
// "difficulty", "effect", ban or network settings.
std::string hostCopyFault(const tinyxml2::XMLElement* root);

// The path without a leading "/app0/", as game-mode and board paths are kept.
std::string stripAppRoot(std::string path);

// A path that a file from the peer may name: empty, or inside "data/", relative, never climbing
// with "..", without control characters (bytes below 0x20 and 0x7F).
bool isDataPath(const std::string& path);
