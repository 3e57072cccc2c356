/*
 * Caches one body for each definition path: keep files a copy under the documents it was read
 * from, and body hands it out while those same document objects are current, comparing addresses,
 * not contents.
 */
#include "game/rules/unit_definitions.h"

#include "engine/core/resource_manager.h"

const tq::PhysicsBody* UnitDefinitions::body(tq::ResourceManager& manager, const std::string& path,
                                             const tinyxml2::XMLDocument* definition) {
    const auto found = kept_.find(path);
    if (found == kept_.end() || found->second.definition.get() != definition)
        return nullptr;
    const Kept& kept = found->second;
    if (!kept.bodyPath.empty() && manager.shareXmlDocument(kept.bodyPath) != kept.bodyDocument)
        return nullptr;
    return kept.body.get();
}

void UnitDefinitions::keep(tq::ResourceManager& manager, const std::string& path,
                           const tinyxml2::XMLDocument* definition, const tq::PhysicsBody& loaded) {
    // The earlier entry goes first, so a refusal below leaves the path without a body rather than
    // with an outdated one.
    kept_.erase(path);
    Kept kept{.definition = manager.shareXmlDocument(path), .bodyPath = loaded.getPath()};
    // The cached document may have changed since the unit loaded; its body must not be filed under
    // another one.
    if (kept.definition.get() != definition)
        return;
    if (!kept.bodyPath.empty()) {
        kept.bodyDocument = manager.shareXmlDocument(kept.bodyPath);
        if (!kept.bodyDocument)
            return;
    }
    kept.body.reset(static_cast<tq::PhysicsBody*>(loaded.clone()));
    kept.body->setTransform(nullptr);
    kept_.emplace(path, std::move(kept));
}
