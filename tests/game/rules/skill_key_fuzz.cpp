// Offers arbitrary 32-bit words as the unit codes a host sends: each decodes to a key, a variant
// and a side that encode back to the same word, and the key's unit and data folder are looked up
// as the guest would.
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/skill_key.h"
#include "tests/game/rules/own_match_context.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t word = 0;
    if (size > 0)
        std::memcpy(&word, data, size < sizeof word ? size : sizeof word);
    const ElementalWireCode code = decodeElementalWireCode(word);
    if (encodeElementalWireCode(code) != word || code.key < 0 || (code.side != 1 && code.side != 2))
        std::abort();
    const int32_t category = code.key / 100, index = code.key % 100;
    static tq::test::OwnMatchContext own;
    createElementalUnit(own.context, category, index, code.upgraded ? Variant::Upgraded : Variant::Basic);
    keyFolder(category, index);
    return 0;
}
