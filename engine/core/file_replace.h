#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Writing a file so that it is never torn: the bytes go to a temporary file beside the target
// ("<target>.tmp-" and six characters), which replaces the target only once every byte is
// written and on disk. A crash or a full disk leaves the old file whole (or no file), never half
// of one. A crashed writer's temporaries are swept at the next start-up.
namespace tq {

// Writes the pieces, in order, over the file at the path, keeping its permissions (0644 for a
// new file); the folder is synced after the rename. A target that exists but is no regular file
// (a folder, a device) is refused. On any failure the temporary is removed, the target is left
// as it was, one line is logged and false is returned.
bool replaceFile(const std::string& path, std::initializer_list<std::string_view> pieces);

// Removes from the folder and every folder below it (links are not followed) the temporaries of
// replaceFile that are older than this process: a crashed save's leftovers (a save in progress
// elsewhere is younger). Returns how many went.
int sweepStaleTemporaries(const std::string& folder);

} // namespace tq
