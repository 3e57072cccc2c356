#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Elemental;
struct NetElementalState;

// A 32-bit id -> pointer table with open addressing, emptied for every snapshot by a new
// generation rather than by clearing its slots, and grown (doubled) only when more than half full:
// once grown, a snapshot allocates and clears nothing. Id 0 names nothing; a second entry of an id
// keeps the first (as a walk in list order finds it).
template <class T>
class NetIdTable {
public:
    // Empties the table with room for `count` entries.
    void reset(size_t count);
    void add(uint32_t id, T* item);
    T* find(uint32_t id) const;

private:
    struct Slot {
        uint32_t id = 0;
        uint32_t generation = 0;
        T* item = nullptr;
    };
    // The slot of the id, or the empty slot where it would go.
    size_t slotOf(uint32_t id) const;
    bool isTaken(const Slot& slot) const { return slot.generation == generation_; }
    void grow(size_t slots);

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t size_ = 0;
    uint32_t generation_ = 0;
};

// What applySnapshot looks units and records up in, per side, each built only when a snapshot
// needs it: local units by their own id and by their peer's id with the unpaired units of each
// key (sorted by key, list order kept), and the records by the host's id and the host's peer id.
struct SnapshotIndex {
    struct Side {
        NetIdTable<Elemental> byNetId;
        bool unitsBuilt = false;
        NetIdTable<Elemental> byPeerId;
        std::vector<std::pair<int32_t, Elemental*>> unpairedByKey;
        bool pairingBuilt = false;
        NetIdTable<const NetElementalState> recordsById;
        NetIdTable<const NetElementalState> recordsByPeerId;
        bool recordsBuilt = false;
    };

    // Counts the checks: a unit named in this one carries its number.
    uint64_t generation = 0;
    Side sides[2];
};
