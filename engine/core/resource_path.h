#pragma once

#include <string>
#include <string_view>

// Resource paths as the manager keys them. Both the slash and the backslash separate
// directories; the separators of a path are kept as written.
namespace tq {

// Folds every "dir/../" (or "dir\..\") into nothing and drops a leading "./":
// "a/b/../c" -> "a/c", "a/../../b" -> "../b", "/a/../b" -> "/b", "./x" -> "x". A "." inside
// the path and a leading "../" stay as they are.
std::string normalizePath(std::string_view path);

// Everything up to and including the last separator; empty when there is none.
std::string directoryOfPath(std::string_view path);

// True for a regular file (or a link to one). Folders and devices open for reading here, but
// are no resource files: a folder has no bytes, and a device may never end or block.
bool isRegularFile(const std::string& path);

} // namespace tq
