// Feeds arbitrary bytes to the reader of the XDG "user-dirs.dirs" file, as its text and as the
// file itself in a configuration folder. Whatever the file says, the documents folder is either
// unknown or an absolute path.
#include "engine/platform/known_folders.h"

#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void expectAbsoluteOrEmpty(const std::string& folder) {
    if (!folder.empty() && folder.front() != '/')
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir config;
    const std::string text(reinterpret_cast<const char*>(data), size);
    expectAbsoluteOrEmpty(tq::documentsFolderFromUserDirs(text, "/home/u"));
    expectAbsoluteOrEmpty(tq::documentsFolderFromUserDirs(text, ""));
    config.write("user-dirs.dirs", text);
    expectAbsoluteOrEmpty(tq::documentsFolder({"/home/u", config.path().string(), "", ""}));
    return 0;
}
