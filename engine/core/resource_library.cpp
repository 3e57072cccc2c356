/*
 * Reads a list of named resources from XML and hands them out by name. readXml walks the root's
 * children and passes those with a rid to addEntry, which has the manager resolve the reference
 * and files the result in entries_ and names_. An entry still in state NotLoaded is loaded by the
 * get that asks for it.
 */
#include "engine/core/resource_library.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"

#include <cstring>

namespace tq {

TQ_REGISTER_RESOURCE(ResourceLibrary, "RLIB");

ResourceState ResourceLibrary::readXml(const tinyxml2::XMLElement* root, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    libraryManager_ = manager;
    for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* rid = child->Attribute("rid");
        if (!rid || !*rid)
            continue;
        if (std::strcmp(child->Name(), "xml") == 0) {
            const std::string& key = manager->xmlKey();
            manager->getXmlDocument(rid, key.data(), key.size(), false, false);
            continue;
        }
        addEntry(child, manager);
    }
    return ResourceState::Loaded;
}

void ResourceLibrary::addEntry(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    const std::string name = element->Name();
    const char* alias = element->Attribute("alias");
    // With a second argument, Attribute returns the value only when it equals that text, so "true"
    // delays the entry and "1" does not.
    const bool delayed = element->Attribute("delayed", "true") != nullptr;
    Resource* resource = manager->resolveReference(element, getPath(), this, delayed);
    if (!resource)
        return;
    if (alias && *alias)
        manager->addAlias(resource, alias);
    // The first entry called font is kept as font; a second one with the rid Font becomes
    // font@Font.
    const std::string key = (entries_.count(name) || name == "resource") ? name + "@" + element->Attribute("rid") : name;
    entries_[key] = resource;
    names_.push_back(key);
    if (state() == ResourceState::LoadRequested)
        resource->reload(ResourceState::LoadRequested, manager);
}

void ResourceLibrary::clear() {
    entries_.clear();
    names_.clear();
}

Resource* ResourceLibrary::get(const std::string& name) {
    const auto found = entries_.find(name);
    if (found == entries_.end())
        return nullptr;
    if (found->second->state() == ResourceState::NotLoaded)
        found->second->reload(ResourceState::LoadRequested, nullptr);
    return found->second;
}

} // namespace tq
