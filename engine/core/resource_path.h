#pragma once

#include <optional>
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

// The file a resource reference names: the rest of a "rid" that begins with "file://". Nothing
// for any other rid, which names a class (or, for a shader source, leaves the element's text in
// charge); "file://" further inside a rid does not make it a file reference.
std::optional<std::string_view> filePathOfReference(std::string_view rid);

} // namespace tq
