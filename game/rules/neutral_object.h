#pragma once

#include "engine/scene/entity.h"
#include "game/rules/carried_flag.h"
#include "game/rules/flag_looks.h"

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>

class Elemental;
class MatchContext;

// An object of the board that belongs to neither side: a unit that touches it interacts with it.
// The match's "NeutralColliders" group holds it; on the deciding machine the match hands every
// unit contact of that group to `interact`. The maker binds it to its match before the first use.
// Game thread only, except reading on the match loader task.
class NeutralObject : public tq::Entity {
public:
    NeutralObject* asNeutralObject() override { return this; }

    // The match the object belongs to, and its id from the match's count of neutral objects (never
    // reset within a match module).
    virtual void bindMatch(MatchContext& match);
    // Whether the unit may interact now.
    virtual bool canInteract(Elemental& unit) = 0;
    virtual void interact(Elemental& unit) = 0;

    MatchContext* context = nullptr;
    // Names the object in the match's messages and snapshots.
    int32_t id = 0;
};

// A capture-mode flag ("CaptureModeFlag"): a unit of an allowed kind that touches it takes it home
// under its carrier's effect (key 9907), which points back to the flag. Lying, it is visible and
// appears for a while ("enterstage") before it can be taken; carried, it is hidden and follows its
// carrier's x; delivered, it is dead and the capture mode takes it out of play.
//
// Its file is an entity's, then every "elemental" element's "id" added to the allowed keys (the set
// is not emptied first), and every "hold" element's "state" and "seconds" (from 0 up, else skipped
// with a log line): how long that state lasts. The entity reader's state is kept: a flag without a
// renderable reads as incomplete.
class CaptureModeFlag : public NeutralObject, public CarriedFlag {
    TQ_RESOURCE_CLASS(CaptureModeFlag)

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The presentation gives the flag its looks.
    void bindMatch(MatchContext& match) override;

    // The common test and the flag's appearing ended.
    bool canInteract(Elemental& unit) override;
    // Taken when canInteract allows it.
    void interact(Elemental& unit) override;
    // Taken when the common test allows it.
    void handTo(Elemental& unit) override;
    void followCarrier(float x) override;
    // At the carrier's x (that of `unit`, else of the unit of the id), lowered by the aerial rail
    // when a ground unit drops it from up there; on the deciding machine visible when on the
    // ground (and "HostFlagInteract" {0, 0, id} sent online); appearing anew with its sound. Then
    // no carrier, and dead unless on the ground.
    void drop(uint64_t carrierId, Elemental* unit, FlagLanding landing) override;
    // Appears ("enterstage") from now, with its "Entry" sound when asked.
    enum class EntrySound : bool { Silent, Played };
    void show(EntrySound sound);
    // What the flag shows and sounds.
    FlagLooks& looks() const { return *looks_; }

    // Whether the unit may take the flag, its state aside: no carrier, the unit alive, of an allowed
    // key and carrying no flag.
    bool passesCommonTest(const Elemental& unit) const;
    bool isVisible() const;
    void setVisible(bool visible);
    // Seconds the state lasts; 0 for a state without a hold.
    double holdOf(const std::string& state) const;

    std::set<int32_t> allowedKeys;
    std::map<std::string, double> holds;
    // Match time at which the current state ends.
    double stateEnd = 0;

private:
    void take(Elemental& unit);
    double now() const;

    std::unique_ptr<FlagLooks> looks_ = std::make_unique<NullFlagLooks>();
};

// A capture-mode goal ("CaptureModeGoal"), one at each tower: a carrier of the tower's side that
// touches it delivers its flag, which costs the other side a point. Its file is an entity's.
class CaptureModeGoal : public NeutralObject {
    TQ_RESOURCE_CLASS(CaptureModeGoal)

    // The presentation gives the goal its looks.
    void bindMatch(MatchContext& match) override;
    bool canInteract(Elemental& /*unit*/) override { return true; }
    // A carrier delivers: the flag is dead, the carrier's effect goes, the carrier strikes and dies
    // (cause 3, registered), the other side's tower sounds a hit and the screen shakes, and the
    // tower-hit flash shows at that tower. Any other unit changes nothing.
    void interact(Elemental& unit) override;

    // The side of the tower the goal stands at.
    uint64_t side = 0;
    // Flags delivered into it.
    uint64_t goals = 0;

    // Stands at its tower from now ("enterstage").
    void show();
    // What the goal shows.
    FlagLooks& looks() const { return *looks_; }

private:
    void showHitAt(const tq::Vector3& at);

    std::unique_ptr<FlagLooks> looks_ = std::make_unique<NullFlagLooks>();
};
