// Offers arbitrary bytes as a board look read without looks (a headless reader): an effect's
// board look named by its "rid" (a class such as "GenericGroundFX", or a file) and a lane's
// banner. Either is refused or reads without entities or sounds, and a board look read so plays
// its life (entered without a match, ended, updated) without showing anything.
#include "engine/core/resource_manager.h"
#include "game/presentation/board_fx_reader.h"
#include "game/presentation/capture_flag.h"
#include "game/presentation/generic_board_fx.h"

#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tq::ResourceManager manager;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    const tinyxml2::XMLElement& root = *doc.RootElement();
    if (std::unique_ptr<BoardFX> look = readBoardFX(root, manager, nullptr)) {
        if (auto* generic = dynamic_cast<GenericBoardFX*>(look.get()))
            check(generic->entities.empty() && !generic->sound.source);
        look->update();
        look->exit();
        look->update();
        look->setMuted(true);
    }
    CaptureFlag banner;
    if (banner.loadFromXml(&root, &manager) == tq::ResourceState::Loaded) {
        check(!banner.pole && !banner.banner && !banner.sound.source);
        banner.showSide(2);
        banner.showSide(0);
    }
    return 0;
}
