#pragma once

#include "engine/core/name_id.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tq {

class Resource;

// How a resource manager turns names and file magics into new resources: the type registry,
// with the image reader as the fallback for file headers that only it recognises.
class ResourceProvider {
public:
    virtual ~ResourceProvider() = default;
    // The type id of a registered name; 0 when there is none.
    virtual TypeId typeIdOf(std::string_view name);
    virtual Resource* createByName(const char* name);
    // The class registered under the name; else, for a four-character name, the class of that
    // literal tag (a tag written as a rid); else null.
    virtual Resource* createByName(const std::string& name);
    // The class registered under a file's first four bytes; else the image reader (the class
    // tagged "DDS ") for bitmap and true-colour TGA headers; else null (0 gives null).
    virtual Resource* createForMagic(uint32_t magic);
};

} // namespace tq
