/*
 * Hashes raw bytes at run time with the same functions as the constexpr overloads, so equal bytes
 * give equal ids; a negative length counts as zero.
 */
#include "engine/core/name_id.h"

namespace tq {

void hashName(const void* bytes, int32_t length, uint64_t out[2]) {
    const auto hash = detail::murmur3_x64_128(static_cast<const char*>(bytes), length < 0 ? 0 : length,
                                              kNameHashSeed);
    out[0] = hash.h1;
    out[1] = hash.h2;
}

void hashTypeName(const void* bytes, int32_t length, uint32_t* out) {
    *out = detail::murmur3_x86_32(static_cast<const char*>(bytes), length < 0 ? 0 : length, kNameHashSeed);
}

} // namespace tq
