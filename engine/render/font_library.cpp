/*
 * Loads the shared pointer once, so the null test and both lookups use the same library.
 */
#include "engine/render/font_library.h"

#include "engine/core/resource_library.h"
#include "engine/render/font.h"

namespace tq {

Font* defaultFont() {
    ResourceLibrary* library = fontLibrary.load();
    if (!library || library->names().empty())
        return nullptr;
    return resourceCast<Font>(library->get(library->names().front()));
}

} // namespace tq
