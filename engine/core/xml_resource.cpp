/*
 * Reads XML documents into resources, either from a file with the manager's key or from an element
 * inside another document.
 */
#include "engine/core/xml_resource.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"

namespace tq {

TQ_REGISTER_RESOURCE(XMLResource, "XML");

ResourceState XMLResource::loadFromFile(const std::string& path, ResourceManager* manager) {
    unload();
    setPath(path);
    // The key stays in a local because LoadFile gets only a pointer and a size.
    const std::string key = manager ? manager->xmlKey() : std::string();
    const bool loaded = LoadFile(document, path.c_str(), key.data(), key.size()) == tinyxml2::XML_SUCCESS;
    setState(loaded ? ResourceState::Loaded : ResourceState::Refused);
    return state();
}

void XMLResource::clear() { document.Clear(); }

ResourceState XMLResource::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    // The clone is made in this document because tinyxml2 inserts only nodes that belong to the
    // same document.
    document.InsertEndChild(element->DeepClone(&document));
    return ResourceState::Loaded;
}

Resource* XMLResource::clone() const {
    auto* copy = new XMLResource;
    const std::string path = getPath();
    LoadFile(copy->document, path.c_str(), nullptr, 0);
    return copy;
}

} // namespace tq
