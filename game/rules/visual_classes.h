#pragma once

#include "engine/core/name_id.h"

#include <tinyxml2.h>

#include <memory>
#include <string>
#include <unordered_map>

// The class a visual file was made as, with the cached document it was read from. Held, the
// document's address is not reused while the entry lives.
struct KeptVisualClass {
    std::shared_ptr<const tinyxml2::XMLDocument> document;
    tq::TypeId type = 0;
};

// A match's visual files made so far, one entry a path. Game thread only.
using KeptVisualClasses = std::unordered_map<std::string, KeptVisualClass>;
