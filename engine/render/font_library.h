#pragma once

#include <atomic>

namespace tq {

class Font;
class ResourceLibrary;

// The resource library that texts take the fonts and materials named in their style tags from,
// and their default font. Published by the owner of the engine services at start-up from the
// game configuration; null before and after.
inline std::atomic<ResourceLibrary*> fontLibrary{nullptr};

// The font library's first entry when it is a font; null without a library, when it is empty
// or when its first entry is something else.
Font* defaultFont();

} // namespace tq
