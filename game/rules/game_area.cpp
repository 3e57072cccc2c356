/*
 * Loads a world area and varies its scenery with random draws from its own generator. The load
 * step sets the match's night flag and thins groups before the world area loads its items, then
 * tints groups and moves items once a GL context is at hand. Without one, the parsed document, the
 * generator's state and the list of held-back items stay in the area until finishLoad picks them
 * up. The match and seed come from a table of bound worlds, which a lock guards because areas may
 * load on a worker thread.
 */
#include "game/rules/game_area.h"

#include "engine/core/log.h"
#include "engine/core/thread_annotations.h"
#include "engine/core/read_transform.h"
#include "engine/core/resource_type_registry.h"
#include "engine/platform/gl_current.h"
#include "engine/render/gl_material.h"
#include "engine/render/renderable.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_manager.h"
#include "game/rules/board.h"
#include "game/rules/board_lane.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <algorithm>
#include <string_view>
#include <utility>

TQ_REGISTER_RESOURCE(GameArea);

namespace {

using tinyxml2::XMLElement;

const tq::NameId kHueSatLight = tq::hashString("HueSatLight");

// Which match each world streams areas for.
struct Bindings {
    tq::Mutex lock;
    std::vector<std::pair<const tq::WorldManager*, GameArea::Binding>> entries TQ_GUARDED_BY(lock);
};

// Never destroyed: a match held by a static object unbinds its world at exit, possibly after a
// static table would already be gone.
Bindings& bindings() {
    static auto* table = new Bindings;
    return *table;
}

// Returns a copy made under the lock, so the caller holds no reference into the vector, which a
// later bindWorld may reallocate. A world that was not bound gets the default binding: no match
// and seed 1.
GameArea::Binding bindingOf(const tq::WorldManager* world) {
    Bindings& table = bindings();
    const tq::LockGuard guard(table.lock);
    for (const auto& [bound, binding] : table.entries)
        if (bound == world)
            return binding;
    return {};
}

uint32_t countOf(const XMLElement& element, const char* name) {
    uint32_t count = 0;
    for (const XMLElement* child = element.FirstChildElement(name); child; child = child->NextSiblingElement(name))
        ++count;
    return count;
}

// Null once the index reaches the number of such children. The callers draw it modulo countOf of
// the same name, which keeps it in range.
const XMLElement* childAt(const XMLElement& element, const char* name, uint32_t index) {
    const XMLElement* child = element.FirstChildElement(name);
    for (; child && index > 0; --index)
        child = child->NextSiblingElement(name);
    return child;
}

// A missing or unreadable attribute gives 0, because a failed query leaves the value as it was.
float floatOf(const XMLElement& element, const char* name) {
    float value = 0;
    element.QueryFloatAttribute(name, &value);
    return value;
}

// Members that are no entity, or have no renderable or no material yet, are passed over. A tint
// that runs before an item has loaded is therefore lost on it, which is why finishLoad loads
// first.
void tint(tq::EntityInterface& member, const tq::Vector3& hueSatLight) {
    auto* entity = dynamic_cast<tq::Entity*>(&member);
    tq::Renderable* renderable = entity ? entity->renderable() : nullptr;
    if (tq::GLMaterial* material = renderable ? renderable->defaultMaterial() : nullptr)
        material->updateProperty(kHueSatLight, hueSatLight);
}

// Whether anything in the element declares a renderable, which only a GL context loads.
bool draws(const XMLElement& element) {
    // Searches the descendants at any depth, but does not test the element it is given.
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        if (std::string_view(child->Name()) == "renderable" || draws(*child))
            return true;
    return false;
}

} // namespace

// A world has at most one entry: binding it again overwrites the old one in place. The table is
// keyed by the world's address, so a world has to be unbound before it is destroyed, or another
// one made at that address would inherit its match.
void GameArea::bindWorld(const tq::WorldManager& world, const Binding& binding) {
    Bindings& table = bindings();
    const tq::LockGuard guard(table.lock);
    for (auto& [bound, held] : table.entries)
        if (bound == &world) {
            held = binding;
            return;
        }
    table.entries.emplace_back(&world, binding);
}

// Affects later loads only: an area that has already loaded keeps the match pointer it copied.
void GameArea::unbindWorld(const tq::WorldManager& world) {
    Bindings& table = bindings();
    const tq::LockGuard guard(table.lock);
    std::erase_if(table.entries, [&](const auto& entry) { return entry.first == &world; });
}

GameArea::GameArea() = default;
GameArea::~GameArea() = default;

// Goes to work from three states only and hands back any other unchanged. A full request parses
// through Resource::reload first and goes on only if that ends in kParsed; the request then
// becomes LoadDeferred, as the parse is behind it. An area found already parsed skips straight to
// the second half.
tq::ResourceState GameArea::reload(tq::ResourceState requested, tq::ResourceManager* loader) {
    const tq::ResourceState current = state();
    if (current != kParsed && current != tq::ResourceState::NotLoaded && current != tq::ResourceState::LoadRequested)
        return current;
    if (requested == tq::ResourceState::LoadRequested || current == tq::ResourceState::LoadRequested) {
        resetContents();
        if (Resource::reload(requested, loader) != kParsed)
            return state();
        requested = tq::ResourceState::LoadDeferred;
    }
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    const XMLElement* root = document->LoadFile(getPath().c_str()) == tinyxml2::XML_SUCCESS ? document->RootElement() : nullptr;
    const XMLElement* properties = root ? root->FirstChildElement("properties") : nullptr;
    if (!properties) {
        tq::logLine("Game area %s refused: %s", tq::escapeForLog(getPath()).c_str(),
                    root ? "no \"properties\"" : "the file does not parse");
        setState(tq::ResourceState::Refused);
        return tq::ResourceState::Refused;
    }
    // The generator is seeded afresh at every load. Filters draw from it first, then tints, then
    // moves, in the order of the file, so putting off finishLoad does not change what it draws.
    const Binding binding = bindingOf(owner);
    match_ = binding.match;
    random_.seed(binding.seed);
    // An area without the attribute writes false, so the flag does not carry over from an earlier
    // area.
    bool night = false;
    properties->QueryBoolAttribute("night", &night);
    if (match_)
        match_->state.night = night;
    for (const XMLElement* filter = properties->FirstChildElement("filter"); filter;
         filter = filter->NextSiblingElement("filter"))
        runFilter(*filter);
    // A list left from an earlier load that was not finished would name items of that load, so it
    // goes first.
    heldBack_.clear();
    if (!tq::hasCurrentGlContext())
        holdBackDrawnItems(*root);
    const tq::ResourceState loaded = WorldArea::reload(requested, loader);
    // The items rejoin the dependents with the ownership they had, though still unloaded.
    // heldBack_ keeps its entries, since loadHeldBack needs them.
    for (const HeldBack& held : heldBack_)
        addDependent(held.item, held.ownership);
    // Moving the pointer leaves the document itself in place. It is kept because the tint and move
    // elements live inside it.
    document_ = std::move(document);
    // Has to be set before the call below, as finishLoad returns at once when nothing is pending.
    pending_ = true;
    // The grass's tint has the lanes load their looks, which may draw too.
    if (tq::hasCurrentGlContext())
        finishLoad();
    return loaded;
}

void GameArea::holdBackDrawnItems(const XMLElement& root) {
    for (const char* section : {"static", "dynamic"}) {
        for (const XMLElement* list = root.FirstChildElement(section); list; list = list->NextSiblingElement(section)) {
            for (const XMLElement* item = list->FirstChildElement(); item; item = item->NextSiblingElement()) {
                const char* name = item->Attribute("name");
                const XMLElement* prototype = item->FirstChildElement("prototype");
                if (!name || !prototype || !draws(*prototype))
                    continue;
                // An item dropped by a filter is no longer here to hold back, and one listed twice
                // in the file has already left the dependents by its second turn. Items without a
                // name cannot be looked up and stay with the normal load.
                auto* resource = dynamic_cast<tq::Resource*>(findItem(tq::hashString(name)));
                const auto& all = dependents();
                if (!resource || std::find(all.begin(), all.end(), resource) == all.end())
                    continue;
                // The list keeps a bare pointer until finishLoad, so the item has to outlive its
                // removal from the dependents.
                heldBack_.push_back({resource, resource->ownership()});
                removeDependent(resource, false);
            }
        }
    }
}

// The order matters: a tint is written to an item's material, so the held-back items load before
// any tint runs. A second call does nothing until another load sets pending_ again.
void GameArea::finishLoad() {
    if (!pending_ || !document_)
        return;
    pending_ = false;
    loadHeldBack();
    // Neither the root nor "properties" is checked here, because reload stores the document only
    // after finding both.
    const XMLElement* properties = document_->RootElement()->FirstChildElement("properties");
    for (const XMLElement* tintList = properties->FirstChildElement("hslmod"); tintList;
         tintList = tintList->NextSiblingElement("hslmod"))
        runTint(*tintList);
    for (const XMLElement* move = properties->FirstChildElement("transformmod"); move;
         move = move->NextSiblingElement("transformmod"))
        runMove(*move);
    document_.reset();
}

void GameArea::loadHeldBack() {
    const tq::ResourceManager::DirectoryScope directory(getPath(), !getPath().empty());
    for (const HeldBack& held : heldBack_)
        held.item->reload(tq::ResourceState::LoadRequested, &manager);
    heldBack_.clear();
}

// Keeps a random subset of the group's members; the others leave the area before they load.
void GameArea::runFilter(const XMLElement& filter) {
    uint32_t low = 0, high = 0;
    filter.QueryUnsignedAttribute("mincount", &low);
    filter.QueryUnsignedAttribute("maxcount", &high);
    const char* name = filter.Attribute("group");
    uint32_t keep = low;
    // "maxcount" itself is not reached: with 2 and 5, a draw of 7 gives 2 + 7 % 3 = 3. The test
    // also keeps the span above zero, as a modulo by 0 is undefined and the unsigned difference
    // would wrap if "maxcount" were the smaller.
    if (high > low)
        keep = low + random_.u32() % (high - low);
    else
        tq::logLine("Game area %s: filter of \"%s\" keeps its \"mincount\" of %u", tq::escapeForLog(getPath()).c_str(),
                    tq::escapeForLog(name ? name : "").c_str(), low);
    // The count is drawn before the lookup, so a filter with a range uses up one draw even when
    // its group is unknown.
    VisibilityGroup* group = name ? findVisibilityGroup(name) : nullptr;
    if (!group)
        return;
    std::vector<tq::EntityInterface*> members = group->items;
    std::vector<tq::EntityInterface*> kept;
    const size_t count = std::min<size_t>(keep, members.size());
    // Draws without replacement: each pick leaves the copy, so none is kept twice and what remains
    // is the set to drop. Capping the count at the group's size keeps the modulo from reaching 0;
    // asking for 4 of 3 members keeps all 3.
    for (size_t i = 0; i < count; ++i) {
        const size_t at = random_.u32() % members.size();
        kept.push_back(members[at]);
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Emptied before any dropped member goes, so the group holds no pointer to one. The kept
    // members then return in the order they were drawn.
    group->clear();
    for (tq::EntityInterface* dropped : members) {
        removeItem(dropped);
        removeDependent(dynamic_cast<tq::Resource*>(dropped), true);
    }
    for (tq::EntityInterface* member : kept)
        group->add(member);
}

// Each channel is its base plus an offset of lo + u × hi, clamped to [lo, hi].
void GameArea::runTint(const XMLElement& tintList) {
    const char* name = tintList.Attribute("group");
    const uint32_t candidates = countOf(tintList, "hsl");
    if (candidates == 0) {
        tq::logLine("Game area %s: hslmod of \"%s\" has no \"hsl\": skipped", tq::escapeForLog(getPath()).c_str(),
                    tq::escapeForLog(name ? name : "").c_str());
        return;
    }
    // Cannot be null: there is at least one candidate and the index is below their number. The
    // pick is drawn before the group is looked up, the channels' draws after it.
    const XMLElement& picked = *childAt(tintList, "hsl", random_.u32() % candidates);
    VisibilityGroup* group = name ? findVisibilityGroup(name) : nullptr;
    if (!group)
        return;
    tq::Vector3 value;
    float* channels[] = {&value.x, &value.y, &value.z};
    const char* keys[][3] = {{"h", "minh", "maxh"}, {"s", "mins", "maxs"}, {"l", "minl", "maxl"}};
    for (size_t i = 0; i < 3; ++i) {
        // With h 0.3, minh -0.05, maxh 0.05 and u 0.5 the offset is -0.05 + 0.5 × 0.05 = -0.025
        // and the hue 0.275. A minimum of 0.2 without a maximum has bounds 0 and 0, so the offset
        // is 0; std::min keeps the lower bound from passing the upper, which std::clamp requires.
        const float lo = floatOf(picked, keys[i][1]);
        const float hi = floatOf(picked, keys[i][2]);
        const float u = random_.unit();
        *channels[i] = floatOf(picked, keys[i][0]) + std::clamp(lo + u * hi, std::min(lo, hi), hi);
    }
    for (tq::EntityInterface* member : group->items)
        tint(*member, value);
    // The name is not null here, since a tint without one found no group and returned above.
    if (std::string_view(name) == kGrassGroup)
        tintGrass(value);
}

// The towers and the lanes' markers take the grass's tint; the lanes load their looks first.
void GameArea::tintGrass(const tq::Vector3& hueSatLight) {
    // Stored before the match is tested, so grassTint answers for an area without a match too.
    grassTint_ = hueSatLight;
    if (!match_)
        return;
    for (int side = 1; side <= 2; ++side) {
        GamePlayer* player = match_->player(side);
        if (player && player->tower)
            player->tower->display().tint(hueSatLight);
    }
    for (BoardLane& lane : match_->board.lanes) {
        lane.loadLooks();
        lane.looks().tintMarker(hueSatLight);
    }
}

// A single transform is picked for the whole list, so all the named items move by the same amount.
// Names are split at commas and hashed exactly as written, spaces included.
void GameArea::runMove(const XMLElement& move) {
    const uint32_t candidates = countOf(move, "transform");
    if (candidates == 0) {
        tq::logLine("Game area %s: transformmod without \"transform\": skipped", tq::escapeForLog(getPath()).c_str());
        return;
    }
    const tq::Transform by = tq::readTransform(childAt(move, "transform", random_.u32() % candidates));
    const char* targets = move.Attribute("target");
    std::string_view rest = targets ? targets : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string name(rest.substr(0, comma));
        // The rest is advanced before the lookup, so an unknown name can be skipped without
        // looping on it. At the last name there is no comma: the name takes everything left and
        // the rest becomes empty, which ends the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        auto* item = dynamic_cast<tq::EntityInterface*>(findItem(tq::hashString(name)));
        if (!item)
            continue;
        // The assignment moves the version on: the transform counts as changed.
        tq::Transform& transform = item->transform();
        transform = tq::Transform::add(transform, by);
    }
}
