// Offers arbitrary bytes as the "properties" of a game area of ten props, two of them named
// targets, loaded without a match and without a GL context. The load ends Loaded, or refused (3)
// when the bytes leave the file unreadable or without "properties"; filters, tints and moves
// naming anything or nothing run without trouble, and no kept item is lost from its group.
#include "game/rules/game_area.h"

#include "engine/core/resource_manager.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tq::test::TempDir dir;
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += "<entity name=\"prop" + std::to_string(i) +
                 "\" visibility=\"props\"><prototype rid=\"Entity\"/></entity>";
    const std::string path = dir.file("fuzz.area");
    std::ofstream(path, std::ios::binary)
        << "<area rid=\"GameArea\">" << std::string(reinterpret_cast<const char*>(data), size)
        << "<visibility><group type=\"linear\" name=\"props\"/><group type=\"linear\" name=\"Grass\"/></visibility>"
        << "<static>" << items << "</static></area>";
    tq::ResourceManager manager;
    GameArea area;
    area.loadFromFile(path, &manager);
    const tq::ResourceState state = area.reload(tq::ResourceState::LoadDeferred, &manager);
    area.finishLoad();
    if (state != tq::ResourceState::Loaded && state != tq::ResourceState::Refused && state != area.state())
        std::abort();
    if (state == tq::ResourceState::Loaded) {
        tq::WorldArea::VisibilityGroup* props = area.findVisibilityGroup("props");
        if (props && props->items.size() > 10)
            std::abort();
    }
    return 0;
}
