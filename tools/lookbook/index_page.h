#pragma once

#include "tools/lookbook/look_book.h"

#include <string>
#include <vector>

namespace tq::lookbook {

struct PageEntry {
    const SceneEntry* scene = nullptr;
    const Rendering* rendering = nullptr;
};

// The look book's page: each scene in the order given, its picture, its name and its line, and
// under a scene that failed what failed.
std::string indexPage(const std::vector<PageEntry>& entries);

} // namespace tq::lookbook
