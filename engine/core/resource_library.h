#pragma once

#include "engine/core/resource.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace tq {

// An XML file that lists named resources, so that code asks for a resource by a name instead
// of a path. Each child element of the root with a rid is an entry named after the element:
//   <font rid="file://data/fonts/main.xml" alias="defaultFont" delayed="true"/>
// A child named "xml" instead preloads the document of its rid path into the manager's cache.
// Entries are not owned here: inline ones are this library's dependents, file ones stay with
// the manager.
class ResourceLibrary : public Resource {
    TQ_RESOURCE_CLASS(ResourceLibrary)

    // Refused without a manager.
    ResourceState readXml(const tinyxml2::XMLElement* root, ResourceManager* manager) override;
    void clear() override;

    // The entry of the name, loaded first when it is still unloaded (created delayed); null
    // when there is none. A second entry of a name, and every entry named "resource", is kept
    // under the name, "@" and its rid.
    Resource* get(const std::string& name);
    const std::vector<std::string>& names() const { return names_; }

private:
    void addEntry(const tinyxml2::XMLElement* element, ResourceManager* manager);

    std::vector<std::string> names_;
    std::unordered_map<std::string, Resource*> entries_;
    ResourceManager* libraryManager_ = nullptr;
};

// The game configuration ("data/qbconfig.xml"), published by the owner of the engine services at
// start-up; null before and after. Its entries ("GameConfig", "SystemConfig") are XML resources.
inline std::atomic<ResourceLibrary*> configLibrary{nullptr};

} // namespace tq
