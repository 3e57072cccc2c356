#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Elemental;
struct NetElementalState;

// A 32-bit id -> pointer table with open addressing, rebuilt from scratch for every snapshot and
// keeping its slots between snapshots: once grown, a rebuild allocates nothing. Id 0 names
// nothing; a second entry of an id keeps the first (as a walk in list order finds it).
template <class T>
class NetIdTable {
public:
    // Empties the table and makes room for `count` entries.
    void reset(size_t count);
    void add(uint32_t id, T* item);
    T* find(uint32_t id) const;

private:
    size_t slotOf(uint32_t id) const;

    std::vector<std::pair<uint32_t, T*>> slots_;
    size_t mask_ = 0;
};

// What applySnapshot looks units and records up in, per side: local units by their own and their
// peer's id, the unpaired units of each key (sorted by key, list order kept), and the records by
// the host's id and by the host's peer id.
struct SnapshotIndex {
    struct Side {
        NetIdTable<Elemental> byNetId;
        NetIdTable<Elemental> byPeerId;
        std::vector<std::pair<int32_t, Elemental*>> unpairedByKey;
        NetIdTable<const NetElementalState> recordsById;
        NetIdTable<const NetElementalState> recordsByPeerId;
    };

    Side sides[2];
};
