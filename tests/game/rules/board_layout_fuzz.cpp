// Offers arbitrary bytes as a board layout file. A refused layout leaves the lanes as they were
// or none at all; an accepted one gives lanes side by side, each at least as long as float
// precision at its place allows.
#include "engine/core/resource_manager.h"
#include "tests/game/rules/own_match_context.h"
#include "game/rules/board.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static tq::ResourceManager manager;
    manager.clearXmlDocuments();
    const std::string path = dir.write("layout.xml", std::string_view(reinterpret_cast<const char*>(data), size));
    tq::test::OwnMatchContext own(&manager);
    Board& board = own.context.board;
    board.buildLanes({1, 2}, {3, 3});
    if (!board.loadLayout(path)) {
        if (!board.lanes.empty() && board.lanes.size() != 2)
            std::abort();
    } else {
        if (board.lanes.empty() || board.lanes.size() > Board::kMaxLanes ||
            board.checkpoints.count() != board.lanes.size())
            std::abort();
        for (size_t i = 0; i < board.lanes.size(); ++i) {
            const BoardLane& lane = board.lanes[i];
            if (!(lane.xEnd >= lane.xStart) || !std::isfinite(lane.xStart) || !std::isfinite(lane.xEnd))
                std::abort();
            if (i > 0 && lane.xStart != board.lanes[i - 1].xEnd)
                std::abort();
        }
    }
    return 0;
}
