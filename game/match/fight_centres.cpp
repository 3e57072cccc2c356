#include "game/match/fight_centres.h"

#include "engine/physics/collider.h"
#include "engine/physics/collisionable_interface.h"

const tq::Vector3* FightCentres::centreOf(tq::CollisionableInterface* item) {
    tq::Collider* collider = item ? item->collider() : nullptr;
    return collider ? &collider->worldPosition() : nullptr;
}

void FightCentres::beginSort() {
    ++stamp_;
    taken_ = 0;
    lastFirst_ = nullptr;
    lastFirstCentre_ = nullptr;
    if (slots_.empty())
        resize(kFirstBits);
}

const tq::Vector3* FightCentres::newFirst(tq::CollisionableInterface* item) {
    lastFirst_ = item;
    lastFirstCentre_ = centreOf(item);
    return lastFirstCentre_;
}

const tq::Vector3* FightCentres::newSecond(tq::CollisionableInterface* item) {
    Slot* slot = slotFor(item);
    if (2 * (taken_ + 1) > slots_.size()) {
        resize(bits_ + 1);
        slot = slotFor(item);
    }
    *slot = {item, centreOf(item), stamp_};
    ++taken_;
    return slot->centre;
}

void FightCentres::resize(unsigned bits) {
    std::vector<Slot> old(size_t{1} << bits);
    old.swap(slots_);
    bits_ = bits;
    for (const Slot& slot : old)
        if (slot.stamp == stamp_)
            *slotFor(slot.item) = slot;
}
