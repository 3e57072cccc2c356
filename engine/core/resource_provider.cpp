/*
 * Turns a class name or a file's leading four bytes into a new resource through the type registry.
 * A four-character name that yields nothing goes on to the magic lookup, and an unclaimed magic
 * may still reach the image reader.
 */
#include "engine/core/resource_provider.h"

#include "engine/core/resource_type_registry.h"

namespace tq {
namespace {

constexpr uint32_t kBitmapMagicBits = 0x7766;
constexpr TypeId kImageReaderTag = makeTag("DDS ");

// An uncompressed (2) or run-length (10) true-colour TGA: image type byte, colour-map byte 0.
bool looksLikeTga(uint32_t magic) {
    // 0x000A0000 gives imageType 10 and fourth 0, so it passes.
    const uint32_t imageType = (magic >> 16) & 0xFF;
    const uint32_t fourth = magic >> 24;
    return (imageType == 2 || imageType == 10) && fourth == 0;
}

} // namespace

TypeId ResourceProvider::typeIdOf(std::string_view name) { return ResourceTypeRegistry::instance().typeIdOf(name); }

Resource* ResourceProvider::createByName(const char* name) { return createByName(std::string(name ? name : "")); }

Resource* ResourceProvider::createByName(const std::string& name) {
    const ResourceTypeRegistry& registry = ResourceTypeRegistry::instance();
    // Id 0 means the name is unregistered; an id without a creator falls through as well.
    if (const TypeId id = registry.typeIdOf(name))
        if (Resource* made = registry.createById(id))
            return made;
    if (name.size() == 4)
        return createForMagic(makeTag(name));
    return nullptr;
}

Resource* ResourceProvider::createForMagic(uint32_t magic) {
    if (magic == 0)
        return nullptr;
    const ResourceTypeRegistry& registry = ResourceTypeRegistry::instance();
    // An exact registration wins over the looser header tests below.
    if (Resource* made = registry.createById(magic))
        return made;
    if ((magic & kBitmapMagicBits) == kBitmapMagicBits || looksLikeTga(magic))
        return registry.createById(kImageReaderTag);
    return nullptr;
}

} // namespace tq
