#pragma once

#include "engine/physics/physics_body.h"

#include <tinyxml2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace tq {
class ResourceManager;
} // namespace tq

// The bodies of a match's unit definitions, one kept a definition path: a unit made from a
// definition document read before copies the body the first unit of that document loaded, rather
// than reading the body's file again and registering a copy of its own with the manager.
//
// An entry holds the definition document it was made from and, for a body read from a file of its
// own, that file's document, so that neither address is reused while the entry lives; the body is
// given out only while the manager's cache still holds both (a document read again, changed or
// forgotten is a new one, and the body is loaded again). Game thread only.
class UnitDefinitions {
public:
    // The body kept for the definition document of the path; null when none is kept for it.
    const tq::PhysicsBody* body(tq::ResourceManager& manager, const std::string& path,
                                const tinyxml2::XMLDocument* definition);
    // Keeps a copy of the body a unit loaded from the document of the path, detached from the
    // unit; the path's earlier entry goes. Keeps nothing when the body's file has no cached
    // document to key it by (a binary file).
    void keep(tq::ResourceManager& manager, const std::string& path, const tinyxml2::XMLDocument* definition,
              const tq::PhysicsBody& loaded);
    size_t size() const { return kept_.size(); }

private:
    struct Kept {
        std::shared_ptr<const tinyxml2::XMLDocument> definition;
        // Empty for a body defined inside the definition itself.
        std::string bodyPath;
        std::shared_ptr<const tinyxml2::XMLDocument> bodyDocument;
        std::unique_ptr<tq::PhysicsBody> body;
    };

    std::unordered_map<std::string, Kept> kept_;
};
