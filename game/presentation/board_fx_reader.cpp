/*
 * Turns one listed element into a board visual by one of two routes: a file reference makes an
 * unread instance from that file, while another non-empty name makes an object of a class that
 * loads from the element itself. Both routes bind a generic look first and load second, and both
 * end at the same check of type and load state.
 */
#include "game/presentation/board_fx_reader.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_path.h"
#include "engine/core/resource_provider.h"
#include "game/presentation/generic_board_fx.h"
#include "game/rules/board_fx.h"

#include <tinyxml2.h>

#include <string>

namespace {

// Bound to the presentation, when it is a generic look, before it reads.
void bindLook(tq::Resource& made, GamePresentation* presentation) {
    if (auto* generic = dynamic_cast<GenericBoardFX*>(&made); generic && presentation)
        generic->bind(*presentation);
}

} // namespace

std::unique_ptr<BoardFX> readBoardFX(const tinyxml2::XMLElement& listed, tq::ResourceManager& manager,
                                     GamePresentation* presentation) {
    const char* rid = listed.Attribute("rid");
    const std::string named = rid ? rid : "";
    std::unique_ptr<tq::Resource> made;
    if (const auto file = tq::filePathOfReference(named)) {
        // Made unread, so that it reads knowing the presentation; never shared, never kept.
        constexpr bool kUnread = true;
        made.reset(manager.createInstance(std::string(*file), kUnread, tq::ResourceOwnership::Caller));
        if (made) {
            manager.release(made.get());
            bindLook(*made, presentation);
            made->loadFromFile(made->getPath(), &manager);
        }
    } else if (!named.empty()) {
        made.reset(manager.provider()->createByName(named));
        if (made) {
            bindLook(*made, presentation);
            made->loadFromXml(&listed, &manager);
        }
    }
    // The cast gives null for a missing object as well as for another class, so the state is read
    // only when an object exists.
    auto* visual = dynamic_cast<BoardFX*>(made.get());
    if (!visual || made->state() != tq::ResourceState::Loaded) {
        tq::logLine("No board visual read from \"%s\"", tq::escapeForLog(named).c_str());
        return nullptr;
    }
    // Ownership moves only after the checks; on the failure path above, made still deletes the
    // object.
    made.release();
    return std::unique_ptr<BoardFX>(visual);
}
