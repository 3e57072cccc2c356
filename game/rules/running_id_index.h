#pragma once

#include <cstdint>
#include <vector>

class Elemental;

// Which unit answers for each running id among a match's live and dead units: the one a walk
// over side 1's list, then side 2's, then the dead, would find first. The match module keeps it as
// units join, move between and leave those lists; the rules read it, one array slot per lookup.
//
// Mostly one unit bears an id; a replacement (a clone made with replace, a split into one part)
// shares its parent's until the parent is deleted. The lists keep the order units joined them in,
// so of the units bearing an id the answer is the one in the earliest list that joined it first.
// Running ids are handed out densely from 1, hence arrays by id; the arrays begin at the oldest id
// still borne, so that the ids of units long gone cost nothing. Game thread only.
class RunningIdIndex {
public:
    // The lists, in the order the walk takes them.
    enum class List : uint8_t { Side1, Side2, Dead };

    // The unit joined a list: from outside the lists (new, held, cloned) or from another list.
    void join(Elemental& unit, List list);
    // The unit left the lists for good.
    void leave(const Elemental& unit);
    // Null for an id no unit of the lists bears. An id below first_ wraps round past the arrays.
    Elemental* find(uint64_t id) const { return id - first_ < answers_.size() ? answers_[id - first_] : nullptr; }
    // The ids the arrays hold, from the oldest one still borne to the newest one seen.
    uint64_t span() const { return answers_.size(); }

private:
    struct Holder {
        Elemental* unit = nullptr;
        // When the unit joined its list, counted over all joins.
        uint64_t joined = 0;
        List list = List::Dead;

        bool before(const Holder& other) const {
            return list != other.list ? list < other.list : joined < other.joined;
        }
    };
    struct Shared {
        uint64_t id;
        Holder holder;
    };

    Holder* holderOf(const Elemental& unit);
    void settle(uint64_t id);
    // Makes room for the id, before the arrays or after them.
    void reach(uint64_t id);
    // After the id's unit left: lets go of the ids before the first one borne once they are half
    // the arrays.
    void dropGone(uint64_t left);
    Holder& holder(uint64_t id) { return holders_[id - first_]; }

    std::vector<Elemental*> answers_;
    // By id, the first of the units bearing it; further ones wait in shared_ (few, briefly).
    std::vector<Holder> holders_;
    std::vector<Shared> shared_;
    uint64_t joins_ = 0;
    // The id at the arrays' first place.
    uint64_t first_ = 0;
    // How many of the first places no unit holds: ids waiting to be let go.
    uint64_t gone_ = 0;
};
