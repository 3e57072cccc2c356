#pragma once

#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/core/resource_manager.h"
#include "engine/scene/entity_interface.h"
#include "engine/scene/light.h"
#include "engine/scene/rtti.h"
#include "engine/scene/space_partition.h"
#include "engine/scene/trigger_interface.h"

#include <tinyxml2.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tq {

class EntityResourceInterface;
class WorldManager;

// The groups an area inserted one of its items into.
struct AreaMembership {
    std::vector<SpacePartition<Light*>*> lightGroups;
    std::vector<SpacePartition<EntityInterface*>*> visibilityGroups;
    std::vector<SpacePartition<CollisionableInterface*>*> collisionGroups;
    // The item is in frameItems or threadsafeFrameItems.
    bool inFrameLists = false;
};

// One loadable piece of a world ("WorldArea", alias "AREA"): named groups of lights, visible
// entities, collisionable entities and triggers, each group a space partition, and the items
// that fill them, with a resource manager of its own for what the items define.
//
//   <area rid="AREA">
//     <lightgroups><group type="linear" name="lights"/></lightgroups>
//     <visibility><group type="quadtree" name="props"><split depth="3"/></group></visibility>
//     <collisions><group type="bvh" name="solid"><split/></group></collisions>
//     <triggergroups><group type="linear" name="zones"/></triggergroups>
//     <static>
//       <light name="Sun" group="lights"><prototype rid="DirectionalLight"/></light>
//       <surface name="floor" collisionable="false"><prototype rid="file://floor.entt"/></surface>
//       <entity name="crate" visibility="props" collisions="solid">
//         <prototype rid="Entity">...</prototype>
//         <transform type="euler">1 0 2</transform>
//       </entity>
//     </static>
//     <dynamic>...</dynamic>
//   </area>
// Reading the file creates every item's prototype unloaded; the load step (reload) reads them.
// Groups read from the file are static and rebuilt once at the end of the read; inserting a
// non-static entity or light at run time clears its group's static bit.
//
// An unnamed item is called "__Anon" and its index among the items accepted by the read, all
// kinds counted together, so that no two items of one area share a generated name.
//
// Items are owned by the area as its dependents; groups and lists only point to them, and
// removing an item never deletes it. No lock: one thread at a time reads, loads or changes an
// area, and culling jobs only read the group arrays and surface lists.
class WorldArea : public Resource {
public:
    static constexpr std::string_view kTypeName = "WorldArea";
    static constexpr TypeId kTypeId = hashTypeName(kTypeName);
    // What readXml returns: read, dependents not loaded yet.
    static constexpr ResourceState kParsed = ResourceState::Incomplete;

    using LightGroup = SpacePartition<Light*>;
    using VisibilityGroup = SpacePartition<EntityInterface*>;
    using CollisionGroup = SpacePartition<CollisionableInterface*>;
    using TriggerGroup = SpacePartition<TriggerInterface*>;
    template <class T>
    using GroupsByName = std::unordered_map<std::string, SpacePartition<T>*>;

    WorldArea() = default;
    ~WorldArea() override;

    TypeId typeId() const override { return kTypeId; }
    // Areas are made by the type registry and never copied.
    Resource* create() const override { return nullptr; }
    Resource* clone() const override { return nullptr; }

    // Sets name and nameId together.
    void setName(const std::string& newName);

    // Takes the partition (leaving the pointer empty) and returns true, unless a group of the
    // same kind has the name: the caller then keeps it. The elements already in it join the frame lists as their event
    // flags ask, but not itemsById. The owner's change counter moves.
    bool addVisibilityGroup(const std::string& groupName, std::unique_ptr<VisibilityGroup>& partition);
    bool addCollisionGroup(const std::string& groupName, std::unique_ptr<CollisionGroup>& partition);
    VisibilityGroup* findVisibilityGroup(const std::string& groupName) const;
    CollisionGroup* findCollisionGroup(const std::string& groupName) const;

    // Adds the element to the group and records it: its membership, its id in itemsById, the
    // frame lists. False when the group already holds it (or for null).
    bool insertVisible(VisibilityGroup* group, EntityInterface* entity);
    bool insertCollisionable(CollisionGroup* group, CollisionableInterface* collisionable);
    bool insertLight(LightGroup* group, Light* light);
    // The same into the group of that name; false when there is none.
    bool addToCollisionGroup(const std::string& groupName, CollisionableInterface* collisionable);
    bool addToLightGroup(const std::string& groupName, Light* light);

    virtual BaseInterface* findItem(NameId id) const;
    // Takes the entity out of every visibility and collision group the area put it in, then
    // out of the frame lists and itemsById, unless it still belongs to a light group. An
    // entity this area holds nothing of (one of another area) changes nothing: false.
    bool removeItem(EntityInterface* entity);
    // The same for what only collides (no entity): out of every collision group the area put it
    // in, then forgotten.
    bool removeCollisionable(CollisionableInterface* collisionable);
    // Empties every visibility and collision group, forgetting what their members were given.
    // The items stay the area's.
    void emptyGroups();

    // Reads the area file (see the class comment); always kParsed. The directory of the area's
    // path is the current directory while it reads.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // From kParsed, NotLoaded or LoadRequested (other states are returned unchanged):
    // LoadRequested (asked or current) reads the file again after resetContents; then the
    // shared manager's entries are imported and every dependent is reloaded with the area's
    // manager (LoadDeferred after an unload, which keeps their structure, else LoadRequested),
    // with the area's directory current. Loaded; a file that no longer reads gives its state.
    ResourceState reload(ResourceState requested, ResourceManager* manager) override;
    // Unloads the dependents and clears the area's manager (nothing from kParsed or NotLoaded);
    // groups, items and lists stay for a reload with LoadDeferred.
    void unload() override;
    // Deletes the groups and forgets every list and map; clears the manager. Items stay.
    void clear() override;
    // Forgets everything read from the file, deleting the items: LoadRequested.
    virtual void resetContents();

    std::string name;
    NameId nameId = 0;
    // The area's own manager: item prototypes are registered here.
    ResourceManager manager;
    // Whose entries are imported into manager at every load step; not owned.
    ResourceManager* sharedManager = nullptr;
    // Every group, of all four kinds, in the order added.
    std::vector<std::unique_ptr<RTTI>> partitions;
    std::vector<LightGroup*> lightGroups;
    std::vector<VisibilityGroup*> visibilityGroups;
    std::vector<CollisionGroup*> collisionGroups;
    std::vector<TriggerGroup*> triggerGroups;
    // Surface items outside any group, culled and collided from these lists.
    std::vector<EntityInterface*> visibleSurfaces;
    std::vector<EntityInterface*> collisionSurfaces;
    GroupsByName<Light*> lightGroupsByName;
    GroupsByName<EntityInterface*> visibilityGroupsByName;
    GroupsByName<CollisionableInterface*> collisionGroupsByName;
    GroupsByName<TriggerInterface*> triggerGroupsByName;
    std::unordered_map<NameId, BaseInterface*> itemsById;
    std::unordered_map<BaseInterface*, AreaMembership> memberships;
    // Members whose event flags ask for frame events, by whether they take them off the game
    // thread.
    std::vector<BaseInterface*> frameItems;
    std::vector<BaseInterface*> threadsafeFrameItems;
    // Told when the area gains a group at run time; not owned, may be null.
    WorldManager* owner = nullptr;

private:
    template <class T>
    bool adoptGroup(const std::string& groupName, std::unique_ptr<SpacePartition<T>>& partition,
                    std::vector<SpacePartition<T>*>& groups, GroupsByName<T>& byName);
    template <class T>
    bool insertMember(SpacePartition<T>* group, T element, std::vector<SpacePartition<T>*> AreaMembership::* list);
    void enterFrameLists(BaseInterface* item, EventFlags flags, AreaMembership& record);
    void purgeItem(BaseInterface* item, NameId id, AreaMembership& record);

    // Groups whose name is neither in byName nor taken by another kind.
    template <class T, class Taken>
    void readGroups(const tinyxml2::XMLElement* root, const char* section, std::vector<SpacePartition<T>*>& groups,
                    GroupsByName<T>& byName, Taken taken);
    template <class Reader>
    void readContainers(const tinyxml2::XMLElement* root, const char* itemName, Reader read);
    template <class T>
    T* acceptItem(const tinyxml2::XMLElement& item);
    void readLight(const tinyxml2::XMLElement& item, bool isStatic);
    void readSurface(const tinyxml2::XMLElement& item, bool isStatic);
    void readEntity(const tinyxml2::XMLElement& item, bool isStatic);
    void readTrigger(const tinyxml2::XMLElement& item, bool isStatic);

    // Items accepted so far by the current read.
    size_t acceptedItems_ = 0;
};

} // namespace tq
