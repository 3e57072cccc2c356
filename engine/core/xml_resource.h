#pragma once

#include "engine/core/resource.h"

#include <tinyxml2.h>

namespace tq {

// A resource that holds a parsed XML document, so that plain configuration files are shared
// through the manager like any other resource. Every XML file without a rid becomes one; users
// take the document's first child element as the content.
class XMLResource : public Resource {
    TQ_RESOURCE_CLASS(XMLResource)

    // Loads the document with the manager's key (no key without a manager): Loaded or Refused.
    ResourceState loadFromFile(const std::string& path, ResourceManager* manager) override;
    void clear() override;
    // Appends a deep copy of the element: an XML resource declared inline.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // A new, unloaded XML resource whose document is read again from this one's path, keyless.
    Resource* clone() const override;

    tinyxml2::XMLDocument document;
};

} // namespace tq
