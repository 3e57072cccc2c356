#pragma once

#include <cstdint>
#include <vector>

class Elemental;

// Which unit answers for each running id among a match's live and dead units, kept as units join
// the lists, move to the dead and are deleted, so that a lookup reads one slot instead of walking
// both sides and the dead. Running ids are handed out densely from 1: the slots are an array by id.
//
// Mostly one unit bears an id. A replacement (a clone made with replace, a split into one part)
// shares its parent's until the parent is deleted; while several units bear an id, the answer is
// left to the owner's scan at the next lookup, which only such ids pay. Every change of the
// owner's lists must reach the index before anything else runs. Game thread only.
class RunningIdIndex {
public:
    // The unit joined a side's live list or the dead from outside them (new, held, cloned).
    void add(Elemental& unit);
    // The unit moved from a side's live list to the dead.
    void moveToDead(const Elemental& unit);
    // The unit left the lists for good.
    void remove(const Elemental& unit);

    // The unit answering for the id, null for none; `scan` (id -> Elemental*) settles an id that
    // several units bear.
    template <class Scan>
    Elemental* find(uint64_t id, Scan&& scan) {
        if (id >= slots_.size())
            return nullptr;
        Slot& slot = slots_[id];
        if (slot.holders == 0)
            return nullptr;
        if (!slot.settled) {
            slot.unit = scan(id);
            slot.settled = slot.unit != nullptr;
        }
        return slot.unit;
    }

private:
    struct Slot {
        Elemental* unit = nullptr;
        uint32_t holders = 0;
        // Whether `unit` is the answer; otherwise the next lookup asks the scan.
        bool settled = true;
    };

    Slot* slotOf(uint64_t id);

    std::vector<Slot> slots_;
};
