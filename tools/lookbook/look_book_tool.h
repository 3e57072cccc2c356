#pragma once

#include "tools/lookbook/scene.h"

#include <ostream>

namespace tq::lookbook {

// tq-lookbook [--list] [--out DIR] [--size WxH] [scene or prefix ...]
// Renders the named scenes (every scene without names) of the registry, each at its moment, into
// DIR (default build/lookbook) as NAME.png (the name's "/" written ".") and writes DIR/index.html
// showing them in order; --list only lists the names with their lines. The size defaults to
// 640x360. Draws with the calling thread's GL context, or with one of its own when none is
// current. Exit status: 0 when every scene was drawn and passed its probes, 1 when one did not
// (each is named), 2 for wrong use or a name that matches no scene.
int runLookBook(int argc, const char* const* argv, const SceneRegistry& registry, std::ostream& out,
                std::ostream& errors);

} // namespace tq::lookbook
