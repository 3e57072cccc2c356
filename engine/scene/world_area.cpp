/*
 * Builds one area of a world from its file and keeps the records that tie items to groups. Groups
 * are read first, then the items, which look their groups up by name; reload afterwards has the
 * items load themselves. Inserting an entity, collisionable or light goes through one template
 * that also fills the id map, the membership records and the frame lists, and removal works back
 * from those records. Surfaces and triggers bypass it and get an id entry besides their own lists
 * or group. The partitions list owns the groups; the lists and maps beside it hold plain pointers.
 */
#include "engine/scene/world_area.h"

#include "engine/core/read_transform.h"
#include "engine/core/resource_type_registry.h"
#include "engine/scene/entity_resource_interface.h"
#include "engine/scene/space_partition_factory.h"
#include "engine/scene/world_manager.h"

#include <algorithm>

namespace tq {
namespace {

// The id and event flags a world area reads from the members of its groups: entities and
// collisionables carry them when they are entity resources, lights always.
NameId nameIdOf(CollisionableInterface* element) {
    const auto* entity = dynamic_cast<EntityResourceInterface*>(element);
    return entity ? entity->id : 0;
}
NameId nameIdOf(Light* light) { return light->id; }
// For callers that hold only the base pointer, as emptyGroups does with the keys of memberships;
// the dynamic type decides where the id is read.
NameId nameIdOf(BaseInterface* item) {
    if (auto* light = dynamic_cast<Light*>(item))
        return light->id;
    const auto* entity = dynamic_cast<EntityResourceInterface*>(item);
    return entity ? entity->id : 0;
}

EventFlags eventFlagsOf(CollisionableInterface* element) {
    const auto* entity = dynamic_cast<EntityResourceInterface*>(element);
    return entity ? entity->eventFlags : 0;
}
EventFlags eventFlagsOf(Light* light) { return light->eventFlags; }

// Only visible entities and lights carry the static bit their group follows; collision groups
// never lose theirs.
const RenderFlags* staticFlagsOf(EntityInterface* entity) { return &entity->renderFlags; }
const RenderFlags* staticFlagsOf(Light* light) { return &light->renderFlags; }
const RenderFlags* staticFlagsOf(CollisionableInterface*) { return nullptr; }

void setStatic(RenderFlags& flags, bool isStatic) {
    if (isStatic)
        flags |= RenderFlag::kStatic;
    else
        flags &= ~RenderFlag::kStatic;
}

// The item's placement becomes the element's "transform" composed with it: placement first.
void place(Transform& transform, const tinyxml2::XMLElement& item) {
    Transform placement = readTransform(item.FirstChildElement("transform"));
    transform.setMatrix(placement.currentMatrix() * transform.currentMatrix());
}

// Fills the gap with the last element instead of shifting the rest, so order is not kept: taking b
// out of a, b, c, d leaves a, d, c.
void eraseFirst(std::vector<BaseInterface*>& list, BaseInterface* item) {
    const auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
}

} // namespace

TQ_REGISTER_RESOURCE(WorldArea, "AREA");

// Inside a destructor the call is not dispatched to a derived class, so it is WorldArea's own
// clear that runs.
WorldArea::~WorldArea() { clear(); }

void WorldArea::setName(const std::string& newName) {
    name = newName;
    nameId = hashString(name);
}

template <class T>
bool WorldArea::adoptGroup(const std::string& groupName, std::unique_ptr<SpacePartition<T>>& partition,
                           std::vector<SpacePartition<T>*>& groups, GroupsByName<T>& byName) {
    // Both refusals come before the move, which is what leaves the caller's pointer untouched on
    // false.
    if (!partition || byName.count(groupName))
        return false;
    SpacePartition<T>* group = partition.get();
    byName[groupName] = group;
    groups.push_back(group);
    partitions.push_back(std::move(partition));
    // The records created here list no group, because the area did not insert these elements
    // itself; they only note whether an element has joined a frame list.
    for (T element : group->items)
        enterFrameLists(element, eventFlagsOf(element), memberships[element]);
    if (owner)
        ++owner->changeCounter;
    return true;
}

bool WorldArea::addVisibilityGroup(const std::string& groupName, std::unique_ptr<VisibilityGroup>& partition) {
    return adoptGroup(groupName, partition, visibilityGroups, visibilityGroupsByName);
}

bool WorldArea::addCollisionGroup(const std::string& groupName, std::unique_ptr<CollisionGroup>& partition) {
    return adoptGroup(groupName, partition, collisionGroups, collisionGroupsByName);
}

WorldArea::VisibilityGroup* WorldArea::findVisibilityGroup(const std::string& groupName) const {
    const auto found = visibilityGroupsByName.find(groupName);
    return found == visibilityGroupsByName.end() ? nullptr : found->second;
}

WorldArea::CollisionGroup* WorldArea::findCollisionGroup(const std::string& groupName) const {
    const auto found = collisionGroupsByName.find(groupName);
    return found == collisionGroupsByName.end() ? nullptr : found->second;
}

// The member pointer names the list of the membership record that belongs to this kind of group,
// so one body serves lights, entities and collisionables. The element's id, static bit and event
// flags are read here, so they must be set before the call.
template <class T>
bool WorldArea::insertMember(SpacePartition<T>* group, T element,
                             std::vector<SpacePartition<T>*> AreaMembership::* list) {
    // Refusing a duplicate before anything is written keeps a group from being listed twice in one
    // record.
    if (!group || !element || group->contains(element))
        return false;
    group->add(element);
    AreaMembership& record = memberships[element];
    (record.*list).push_back(group);
    // A later element with the same id takes the entry over, which is why removal compares the
    // pointer before erasing. Elements without an id of their own share the key 0.
    itemsById[nameIdOf(element)] = element;
    const RenderFlags* flags = staticFlagsOf(element);
    // One non-static member is enough to clear the group's bit, and a static member inserted later
    // does not set it again.
    if (flags && !(*flags & RenderFlag::kStatic))
        group->renderFlags &= ~RenderFlag::kStatic;
    enterFrameLists(element, eventFlagsOf(element), record);
    return true;
}

bool WorldArea::insertVisible(VisibilityGroup* group, EntityInterface* entity) {
    return insertMember(group, entity, &AreaMembership::visibilityGroups);
}

bool WorldArea::insertCollisionable(CollisionGroup* group, CollisionableInterface* collisionable) {
    return insertMember(group, collisionable, &AreaMembership::collisionGroups);
}

bool WorldArea::insertLight(LightGroup* group, Light* light) {
    return insertMember(group, light, &AreaMembership::lightGroups);
}

bool WorldArea::addToCollisionGroup(const std::string& groupName, CollisionableInterface* collisionable) {
    CollisionGroup* group = findCollisionGroup(groupName);
    return group && insertCollisionable(group, collisionable);
}

bool WorldArea::addToLightGroup(const std::string& groupName, Light* light) {
    const auto found = lightGroupsByName.find(groupName);
    return found != lightGroupsByName.end() && insertLight(found->second, light);
}

// An item in several groups joins a frame list once, guarded by the flag in its record. With
// kFrame alone it goes to frameItems, with kFrame and kThreadsafe to threadsafeFrameItems, and
// with kThreadsafe alone to neither.
void WorldArea::enterFrameLists(BaseInterface* item, EventFlags flags, AreaMembership& record) {
    if (record.inFrameLists || !(flags & EventFlag::kFrame))
        return;
    (flags & EventFlag::kThreadsafe ? threadsafeFrameItems : frameItems).push_back(item);
    record.inFrameLists = true;
}

BaseInterface* WorldArea::findItem(NameId id) const {
    const auto found = itemsById.find(id);
    return found == itemsById.end() ? nullptr : found->second;
}

bool WorldArea::removeItem(EntityInterface* entity) {
    if (!entity)
        return false;
    const NameId id = nameIdOf(entity);
    BaseInterface* item = entity;
    const auto found = memberships.find(item);
    if (found == memberships.end()) {
        // No group of this area holds it: only an entry of its own (a surface's) is forgotten.
        const auto entry = itemsById.find(id);
        if (entry == itemsById.end() || entry->second != item)
            return false;
        itemsById.erase(entry);
        return true;
    }
    AreaMembership& record = found->second;
    for (VisibilityGroup* group : record.visibilityGroups)
        group->remove(entity);
    for (CollisionGroup* group : record.collisionGroups)
        group->remove(entity);
    // The lists must be empty before purgeItem looks at them, since it keeps any item that still
    // has a group.
    record.visibilityGroups.clear();
    record.collisionGroups.clear();
    // This may erase the record from memberships, so neither record nor found may be used after
    // it.
    purgeItem(item, id, record);
    return true;
}

bool WorldArea::removeCollisionable(CollisionableInterface* collisionable) {
    const auto found = memberships.find(collisionable);
    if (!collisionable || found == memberships.end())
        return false;
    AreaMembership& record = found->second;
    // Visibility groups are left alone: an entity that is also in one of them leaves its collision
    // groups here but keeps its record, its id entry and its place in the frame lists.
    for (CollisionGroup* group : record.collisionGroups)
        group->remove(collisionable);
    record.collisionGroups.clear();
    purgeItem(collisionable, nameIdOf(collisionable), record);
    return true;
}

void WorldArea::emptyGroups() {
    for (VisibilityGroup* group : visibilityGroups)
        group->clear();
    for (CollisionGroup* group : collisionGroups)
        group->clear();
    // The keys are copied out first because purgeItem erases from memberships, which would
    // invalidate the iterator of a loop running over the map. Lights still in a light group pass
    // through and keep their records.
    std::vector<BaseInterface*> members;
    for (auto& [item, record] : memberships) {
        record.visibilityGroups.clear();
        record.collisionGroups.clear();
        members.push_back(item);
    }
    for (BaseInterface* item : members)
        purgeItem(item, nameIdOf(item), memberships[item]);
}

// Forgets an item that is in no group any more; the id entry only while it names this item.
void WorldArea::purgeItem(BaseInterface* item, NameId id, AreaMembership& record) {
    if (!record.lightGroups.empty() || !record.visibilityGroups.empty() || !record.collisionGroups.empty())
        return;
    // The record does not say which of the two lists holds the item, so both are searched.
    if (record.inFrameLists) {
        eraseFirst(frameItems, item);
        eraseFirst(threadsafeFrameItems, item);
    }
    // If items A and B share an id and B came later, the entry names B; purging A must leave it
    // there.
    const auto entry = itemsById.find(id);
    if (entry != itemsById.end() && entry->second == item)
        itemsById.erase(entry);
    // Comes last because record refers into the map and dangles from here on.
    memberships.erase(item);
}

ResourceState WorldArea::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    const ResourceManager::DirectoryScope directory(getPath(), !getPath().empty());
    // All groups must exist before the first item is read, since an item whose group name is not
    // found is not inserted later. Visibility and collision groups may not share a name: if the
    // file gives "props" to both, the visibility group, read first, stays and the collision group
    // is skipped. Light and trigger groups are checked only within their own kind.
    readGroups(element, "lightgroups", lightGroups, lightGroupsByName,
               [](const std::string&) { return false; });
    readGroups(element, "visibility", visibilityGroups, visibilityGroupsByName,
               [this](const std::string& group) { return collisionGroupsByName.count(group) != 0; });
    readGroups(element, "collisions", collisionGroups, collisionGroupsByName,
               [this](const std::string& group) { return visibilityGroupsByName.count(group) != 0; });
    readGroups(element, "triggergroups", triggerGroups, triggerGroupsByName,
               [](const std::string&) { return false; });
    acceptedItems_ = 0;
    readContainers(element, "light", &WorldArea::readLight);
    readContainers(element, "surface", &WorldArea::readSurface);
    readContainers(element, "entity", &WorldArea::readEntity);
    readContainers(element, "trigger", &WorldArea::readTrigger);
    for (LightGroup* group : lightGroups)
        group->rebuild();
    for (VisibilityGroup* group : visibilityGroups)
        group->rebuild();
    for (CollisionGroup* group : collisionGroups)
        group->rebuild();
    return kParsed;
}

template <class T, class Taken>
void WorldArea::readGroups(const tinyxml2::XMLElement* root, const char* section,
                           std::vector<SpacePartition<T>*>& groups, GroupsByName<T>& byName, Taken taken) {
    const tinyxml2::XMLElement* list = root ? root->FirstChildElement(section) : nullptr;
    for (const tinyxml2::XMLElement* group = list ? list->FirstChildElement("group") : nullptr; group;
         group = group->NextSiblingElement("group")) {
        const char* groupName = group->Attribute("name");
        // The first group of a name wins; later ones, and those lacking a type or a name, are
        // passed over without failing the read.
        if (!group->Attribute("type") || !groupName || byName.count(groupName) || taken(groupName))
            continue;
        std::unique_ptr<SpacePartition<T>> partition = readSpacePartition<T>(group);
        if (!partition)
            continue;
        // Every group starts out static and loses the bit when a non-static member arrives.
        partition->renderFlags |= RenderFlag::kStatic;
        groups.push_back(partition.get());
        byName[groupName] = partition.get();
        partitions.push_back(std::move(partition));
    }
}

template <class Reader>
void WorldArea::readContainers(const tinyxml2::XMLElement* root, const char* itemElement, Reader read) {
    // Static items of a kind are read before its dynamic ones, and only the first "static" and the
    // first "dynamic" element of the root are looked at.
    for (const bool isStatic : {true, false}) {
        const tinyxml2::XMLElement* container = root ? root->FirstChildElement(isStatic ? "static" : "dynamic") : nullptr;
        for (const tinyxml2::XMLElement* item = container ? container->FirstChildElement(itemElement) : nullptr; item;
             item = item->NextSiblingElement(itemElement))
            (this->*read)(*item, isStatic);
    }
}

// The item's prototype, made unloaded and owned by the area (the load step reads it), when it
// is a T: placed and named.
template <class T>
T* WorldArea::acceptItem(const tinyxml2::XMLElement& item) {
    T* accepted =
        resourceCast<T>(manager.createInlineInstance(item.FirstChildElement("prototype"), getPath(), this, true));
    if (!accepted)
        return nullptr;
    place(accepted->transform(), item);
    const char* given = item.Attribute("name");
    // Named items use up an index too, rejected ones do not: an unnamed light, the light "Sun" and
    // another unnamed light become "__Anon0", "Sun" and "__Anon2".
    const size_t index = acceptedItems_++;
    accepted->id = hashString(given ? std::string(given) : "__Anon" + std::to_string(index));
    return accepted;
}

void WorldArea::readLight(const tinyxml2::XMLElement& item, bool isStatic) {
    Light* light = acceptItem<Light>(item);
    if (!light)
        return;
    // Set before the insertion below, which reads the bit to decide whether the group stays
    // static.
    setStatic(light->renderFlags, isStatic);
    if (const char* group = item.Attribute("group"))
        addToLightGroup(group, light);
}

void WorldArea::readSurface(const tinyxml2::XMLElement& item, bool isStatic) {
    auto* surface = acceptItem<EntityResourceInterface>(item);
    if (!surface)
        return;
    surface->transform().updateMatrix();
    surface->transform().inverseMatrix();
    setStatic(surface->renderFlags, isStatic);
    // A missing attribute counts as true, so a plain surface goes into both lists. With both set
    // to false it is in neither, yet findItem still returns it.
    if (item.BoolAttribute("visible", true))
        visibleSurfaces.push_back(surface);
    if (item.BoolAttribute("collisionable", true))
        collisionSurfaces.push_back(surface);
    // Converts through EntityInterface, the same way removeItem forms its pointer, so that its
    // comparison recognises the surface. No membership record is made.
    itemsById[surface->id] = static_cast<EntityInterface*>(surface);
}

void WorldArea::readEntity(const tinyxml2::XMLElement& item, bool isStatic) {
    auto* entity = acceptItem<EntityResourceInterface>(item);
    if (!entity)
        return;
    setStatic(entity->renderFlags, isStatic);
    // An entity may enter one group of each kind and then has a single record listing both. One
    // that enters none gets no id entry, as that is made by the insertion.
    if (const char* group = item.Attribute("visibility"))
        if (VisibilityGroup* visibility = findVisibilityGroup(group))
            insertVisible(visibility, entity);
    if (const char* group = item.Attribute("collisions"))
        if (CollisionGroup* collisions = findCollisionGroup(group))
            insertCollisionable(collisions, entity);
}

void WorldArea::readTrigger(const tinyxml2::XMLElement& item, bool isStatic) {
    auto* trigger = acceptItem<TriggerInterface>(item);
    if (!trigger)
        return;
    const char* groupName = item.Attribute("group");
    const auto group = groupName ? triggerGroupsByName.find(groupName) : triggerGroupsByName.end();
    if (group != triggerGroupsByName.end()) {
        group->second->add(trigger);
        // Trigger groups do not go through insertMember, so their static bit is cleared by hand.
        if (!isStatic)
            group->second->renderFlags &= ~RenderFlag::kStatic;
    }
    itemsById[trigger->id] = trigger;
}

ResourceState WorldArea::reload(ResourceState requested, ResourceManager* loader) {
    const ResourceState current = state();
    if (current != kParsed && current != ResourceState::NotLoaded && current != ResourceState::LoadRequested)
        return current;
    // From kParsed, a request other than LoadRequested skips the reading and only loads the items
    // already created.
    if (requested == ResourceState::LoadRequested || current == ResourceState::LoadRequested) {
        resetContents();
        if (Resource::reload(requested, loader) != kParsed)
            return state();
    }
    // Needed on every pass, since unload and resetContents both clear the manager.
    if (sharedManager)
        manager.importEntries(*sharedManager);
    // Uses the state as it is after a possible re-read: an area coming from unload is still
    // NotLoaded and its items get LoadDeferred, while a freshly parsed one gives them
    // LoadRequested.
    const ResourceState itemState =
        state() == ResourceState::NotLoaded ? ResourceState::LoadDeferred : ResourceState::LoadRequested;
    const ResourceManager::DirectoryScope directory(getPath(), !getPath().empty());
    // Iterates over a copy, so a change to the dependents during an item's reload cannot disturb
    // the loop.
    const std::vector<Resource*> items = dependents();
    for (Resource* item : items)
        item->reload(itemState, &manager);
    setState(ResourceState::Loaded);
    return ResourceState::Loaded;
}

void WorldArea::unload() {
    if (state() == kParsed || state() == ResourceState::NotLoaded)
        return;
    for (Resource* item : dependents())
        item->unload();
    manager.clear();
    // NotLoaded is what a later reload recognises to keep the items and groups instead of building
    // them again.
    setState(ResourceState::NotLoaded);
}

void WorldArea::clear() {
    // Deletes the groups, so the raw pointers in the lists and maps below dangle until they are
    // cleared too; nothing in between may follow them.
    partitions.clear();
    lightGroups.clear();
    visibilityGroups.clear();
    collisionGroups.clear();
    triggerGroups.clear();
    visibleSurfaces.clear();
    collisionSurfaces.clear();
    lightGroupsByName.clear();
    visibilityGroupsByName.clear();
    collisionGroupsByName.clear();
    triggerGroupsByName.clear();
    itemsById.clear();
    memberships.clear();
    frameItems.clear();
    threadsafeFrameItems.clear();
    manager.clear();
}

void WorldArea::resetContents() {
    // Runs before the items are released, so that no group, list or map still points to an item
    // when it is deleted.
    clear();
    releaseTransientDependents();
    manager.clear();
    setState(ResourceState::LoadRequested);
}

} // namespace tq
