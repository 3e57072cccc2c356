/*
 * Reads the items of a sort and keeps the results: the stamp moved on by beginSort turns earlier
 * entries into free slots, and resize carries over only current ones.
 */
#include "game/match/fight_centres.h"

#include "engine/physics/collider.h"
#include "engine/physics/collisionable_interface.h"
#include "game/rules/elemental.h"

FightItem FightCentres::read(tq::CollisionableInterface* item) {
    FightItem read;
    if (!item)
        return read;
    read.unit = item->asElemental();
    if (tq::Collider* collider = item->collider()) {
        read.centre = collider->worldPosition();
        read.hasCentre = true;
    }
    return read;
}

void FightCentres::beginSort() {
    ++stamp_;
    taken_ = 0;
    lastFirst_ = nullptr;
    lastFirstItem_ = {};
    if (slots_.empty())
        resize(kFirstBits);
}

void FightCentres::newFirst(tq::CollisionableInterface* item) {
    lastFirst_ = item;
    lastFirstItem_ = read(item);
}

const FightItem& FightCentres::newSecond(tq::CollisionableInterface* item) {
    Slot* slot = slotFor(item);
    // A table of 256 slots takes 128 items; the 129th doubles it. The resize moves the storage, so
    // the slot found before it must be looked up again.
    if (2 * (taken_ + 1) > slots_.size()) {
        resize(bits_ + 1);
        slot = slotFor(item);
    }
    *slot = {item, read(item), stamp_};
    ++taken_;
    return slot->read;
}

void FightCentres::resize(unsigned bits) {
    std::vector<Slot> old(size_t{1} << bits);
    old.swap(slots_);
    bits_ = bits;
    for (const Slot& slot : old)
        if (slot.stamp == stamp_)
            *slotFor(slot.item) = slot;
}
