#pragma once

#include "engine/core/random.h"
#include "engine/core/thread_annotations.h"
#include "engine/core/vector.h"
#include "engine/scene/world_area.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

namespace tq {
class WorldManager;
}

class MatchContext;

// The game's world area ("GameArea"): an area whose file also carries "properties" that vary a
// match's scenery, read at every load:
//
//   <area rid="GameArea">
//     <properties night="true">
//       <filter group="props" mincount="2" maxcount="5"/>      keeps a random 2 to 4 of the group
//       <hslmod group="Grass">                                  tints the group with one of:
//         <hsl h="0.3" minh="-0.05" maxh="0.05" s="0" mins="0" maxs="0.2" l="0"/>
//       </hslmod>
//       <transformmod target="Tree1,Tree2">                     moves them by one of:
//         <transform type="euler">0 0.5 0</transform>
//       </transformmod>
//     </properties>
//     ...the world area's own children...
//   </area>
//
// "night" becomes the match's night flag; the filters drop members before anything loads; after
// the world area's own load step the "hsl" tints reach the "HueSatLight" of the group's materials
// and the moves the named items. Tinting "Grass" also tints both towers and, after each lane
// loads its looks, every lane's marker. An area without "properties" (or a file that does not
// parse) is refused (3) and loads nothing; a filter, tint or move naming nothing is skipped, one
// without candidates too, with a log line; a filter whose "maxcount" is not above its
// "mincount" keeps "mincount".
//
// The area draws from a generator of its own, seeded for the match whose world streams it
// (bindWorld), so the match's own draws stay as a headless match makes them. The load step runs
// where the area loads (the world's worker). What draws needs a GL context: loaded on a thread
// without one, the items whose prototype draws (it holds a "renderable") are held back unloaded,
// and the tints, the moves and the lanes' looks wait; finishLoad, on the game thread, loads and
// runs them. A headless match never does: its rules read only the night flag.
class GameArea : public tq::WorldArea {
public:
    static constexpr std::string_view kTypeName = "GameArea";
    static constexpr tq::TypeId kTypeId = tq::hashTypeName(kTypeName);
    static constexpr const char* kGrassGroup = "Grass";

    // The match a world's areas serve: its night flag, board and towers, and the seed of the
    // areas' draws. Bound before the world streams a match's map and unbound at its end.
    struct Binding {
        MatchContext* match = nullptr;
        uint32_t seed = 1;
    };
    static void bindWorld(const tq::WorldManager& world, const Binding& binding);
    static void unbindWorld(const tq::WorldManager& world);

    GameArea();
    ~GameArea() override;

    tq::TypeId typeId() const override { return kTypeId; }
    tq::Resource* create() const override { return new GameArea(); }
    bool isKindOf(tq::TypeId id) const override { return id == tq::WorldArea::kTypeId; }
    tq::ResourceState reload(tq::ResourceState requested, tq::ResourceManager* loader) override;

    // The held-back items loaded, then the tints and moves; nothing when they are done. Needs a
    // current GL context when items were held back.
    void finishLoad();
    bool finished() const { return !pending_; }
    // The hue, saturation and lightness the last "Grass" tint gave; none before one.
    std::optional<tq::Vector3> grassTint() const { return grassTint_; }

private:
    void runFilter(const tinyxml2::XMLElement& filter);
    void runTint(const tinyxml2::XMLElement& tint);
    void runMove(const tinyxml2::XMLElement& move);
    void tintGrass(const tq::Vector3& hueSatLight);
    // The items whose prototypes draw, taken out of the dependents so that the load step leaves
    // them alone.
    void holdBackDrawnItems(const tinyxml2::XMLElement& root);
    void loadHeldBack();

    tq::Random random_;
    MatchContext* match_ = nullptr;
    // The file as the load step read it again: its tints and moves wait there for finishLoad.
    std::unique_ptr<tinyxml2::XMLDocument> document_;
    bool pending_ = false;
    struct HeldBack {
        tq::Resource* item;
        tq::ResourceOwnership ownership;
    };
    std::vector<HeldBack> heldBack_;
    std::optional<tq::Vector3> grassTint_;
};
