#include "game/rules/unit_definitions.h"

#include "engine/core/resource_manager.h"

namespace {

std::shared_ptr<const tinyxml2::XMLDocument> cachedDocument(tq::ResourceManager& manager, const std::string& path) {
    const std::string& key = manager.xmlKey();
    return manager.shareXmlDocument(path, key.data(), key.size(), false, false);
}

} // namespace

const tq::PhysicsBody* UnitDefinitions::body(tq::ResourceManager& manager, const std::string& path,
                                             const tinyxml2::XMLDocument* definition) {
    const auto found = kept_.find(path);
    if (found == kept_.end() || found->second.definition.get() != definition)
        return nullptr;
    const Kept& kept = found->second;
    if (!kept.bodyPath.empty() && cachedDocument(manager, kept.bodyPath) != kept.bodyDocument)
        return nullptr;
    return kept.body.get();
}

void UnitDefinitions::keep(tq::ResourceManager& manager, const std::string& path,
                           const tinyxml2::XMLDocument* definition, const tq::PhysicsBody& loaded) {
    kept_.erase(path);
    Kept kept{.definition = cachedDocument(manager, path), .bodyPath = loaded.getPath()};
    if (kept.definition.get() != definition)
        return;
    if (!kept.bodyPath.empty()) {
        kept.bodyDocument = cachedDocument(manager, kept.bodyPath);
        if (!kept.bodyDocument)
            return;
    }
    kept.body.reset(static_cast<tq::PhysicsBody*>(loaded.clone()));
    kept.body->setTransform(nullptr);
    kept_.emplace(path, std::move(kept));
}
