#pragma once

#include "engine/core/resource.h"
#include "game/rules/attachment_fx.h"
#include "game/rules/board_fx.h"
#include "game/rules/skill_key.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoardLane;
class Elemental;
class GamePlayer;
class MatchContext;
class Skill;

// Kinds of effect: 0 none (the caller attaches the targets), 1 instant (targets taken once at
// set-up), 2 lane buff (all units of the chosen sides), 3 lane enchant (one per key per owner).
enum class EffectSlotKind : int32_t { None = 0, Instant = 1, Buff = 2, Enchant = 3 };

// Whether letting go of an effect also tells the other side of the link.
enum class EffectDetach : bool { Quiet, TellEffect };
// Whether Effect::detachUnit first makes the unit drop the effect too.
enum class UnitDetach : bool { EffectOnly, AlsoFromUnit };
// Whether Effect::attachUnit asks the target filter first.
enum class UnitAttach : bool { Filtered, Forced };
// Whether a loaded effect keeps the board visual its definition picked.
enum class EffectVisual : bool { Forget, Keep };

// Which units an effect takes. A unit passes on side, then on element (any one flag the unit
// has), then on height.
struct EffectTargets {
    bool air = true;
    bool water = true;
    bool fire = true;
    bool earth = true;
    bool weak = false;
    bool strong = false;
    bool ground = true;
    bool aerial = true;
    bool friendly = true;
    bool enemy = true;
};

// The definition file of a key: "data/skills/CC_II/effect.xml" ("effect+.xml" when upgraded) up
// to category 99, above it "data/geffects/IIII/effect.xml" whatever the variant.
std::string effectXmlPath(int32_t category, int32_t index, Variant variant);

// Base of every rule change a skill, a game mode or a global effect puts on a match. Made by key
// through the effect registry, it reads its definition, is cast by a player on a player, a lane, a
// unit or nothing, attaches to players, one lane and units, hears match events through the hooks
// below and ends on the match clock, when its lane changes hands or at the match reset. The match
// owns it; players, lanes and units only point to it, and every link is kept on both sides.
//
// Game thread only, except creation and loading on the match loader task.
class Effect : public tq::Resource {
public:
    // Its definitions' root "rid". Effects are made for a match, never by the resource manager.
    static constexpr tq::TypeId kTypeId = tq::makeTag("EFFE");
    tq::TypeId typeId() const override { return kTypeId; }

    // Made for its match only (the effect registry's creators, or a maker of the match).
    Effect(MatchContext& context, int32_t category, int32_t index, Variant variant)
        : category(category), index(index), upgraded(variant == Variant::Upgraded), context(context) {}
    // Lets go of whatever still points to it, quietly.
    ~Effect() override;

    // Deletes the visual.
    void clear() override;
    // The definition below the root: "properties" (duration, slot, target) and "gfx" (board
    // visuals, attachment paths, icon). Whatever is absent keeps its value; the presentation makes
    // the board visual from those listed.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    SkillKey key() const { return makeSkillKey(category, index); }

    // Hooks, in the order the family overrides them. The bool results of onUnitEnterLane,
    // onCaptureStart, onUnitSpawned, onUnitCloned and onUnitHit say that the effect acted on a
    // unit (its visual then shows it); onUnitLeaveLane's that it acted on the leaving unit. The
    // other results are not used.
    //
    // Attaches targets by kind: a player's units (instant) or the player, a lane's units
    // (instant) or the lane's slot and, for a buff, the units and players of the chosen sides, and
    // a unit that the filter accepts. Null arguments are skipped.
    virtual void setUp(GamePlayer* player, BoardLane* targetLane, Elemental* unit);
    // The target filter; false without an owner.
    virtual bool appliesTo(const Elemental* unit) const;
    // The filter's element and height tests alone, for filters that judge sides their own way.
    // Inline in elemental.h: effects ask them of every unit they meet.
    bool passesElementsAndHeight(const Elemental& unit) const;
    // Any one chosen element the unit has.
    bool takesElementsOf(const Elemental& unit) const;
    // Both height flags, or neither, take every unit; one alone takes its height only.
    bool takesHeightOf(const Elemental& unit) const;
    // The height test of one height flag.
    bool passesHeight(const Elemental& unit) const;
    virtual void onStart() {}
    // Each frame while attached and not due.
    virtual void onTick() {}
    virtual void onEnd() {}
    // Instead of onEnd for an enchant whose lane has no owner.
    virtual void onCancel() {}
    // A unit joined the lane while the lane has an owner.
    virtual bool onUnitEnterLane(Elemental* /*unit*/) { return false; }
    // A unit walked out of the lane (buff and enchant, lane owned), or was taken out of its list
    // (enchant only, after onUnitRemovedFromLane).
    virtual bool onUnitLeaveLane(Elemental* /*unit*/) { return false; }
    virtual bool onCaptureStart(Elemental* /*unit*/) { return false; }
    virtual bool onCaptureEnd(Elemental* /*unit*/) { return false; }
    // The lane lost its owner; the effect keeps its own.
    virtual void onOwnerLost(GamePlayer* /*previous*/) {}
    // After the lane's new owner became the effect's.
    virtual void onOwnerGained() {}
    // A unit was taken out of the lane's list (death, clean-up); enchant only.
    virtual void onUnitRemovedFromLane(Elemental* /*unit*/) {}
    // An attached unit was hit in combat, after it lost its hit point.
    virtual bool onUnitHit(Elemental* /*unit*/, Elemental* /*attacker*/) { return false; }
    // An attached unit survived damage (killer null) or died (killer the attacker, or null).
    virtual bool onUnitDamaged(Elemental* /*unit*/, Elemental* /*killer*/) { return false; }
    // A player listing the effect cast a skill.
    virtual bool onOwnerSkillCast(Skill* /*skill*/) { return false; }
    // A player listing the effect received a new unit.
    virtual bool onUnitSpawned(Elemental* /*unit*/) { return false; }
    // A unit struck the tower of a player listing the effect, after the tower lost its points.
    virtual bool onTowerHit(Elemental* /*unit*/) { return false; }
    // A clone or split part of a carrying unit is offered the effect: true when it now carries
    // it (and shows its attachment visual).
    virtual bool onUnitCloned(Elemental* /*clone*/) { return false; }
    // Once per entry Effect::detachUnit or Effect::detachPlayer removed.
    virtual bool onUnitDetached(Elemental* /*unit*/) { return false; }
    virtual bool onPlayerDetached(GamePlayer* /*player*/) { return false; }
    // Listeners only: the match added an effect (this one too), or an effect was cast.
    virtual bool onEffectAdded(Effect* /*added*/) { return false; }
    virtual bool onEffectCast(Effect* /*cast*/) { return false; }
    // Reads the file (through the manager when given); without the file every default stays,
    // which callers do not treat as an error. Forget drops the picked board visual.
    virtual tq::ResourceState load(const std::string& path, tq::ResourceManager* manager, EffectVisual visual);
    // load with the key's effectXmlPath.
    virtual tq::ResourceState loadForSkill(tq::ResourceManager* manager, EffectVisual visual);

    // Sets the owner, sets up the targets, then begin.
    void cast(GamePlayer* caster, GamePlayer* player, BoardLane* targetLane, Elemental* unit);
    // The start of a cast once the targets are set: start time now, end time from the duration,
    // onStart, the visual's cast hook, and the match's listeners hear of the cast.
    void begin();
    // End time := start time + duration, or the duration itself when it is negative (no end).
    void refreshEndTime();
    // Once a frame from the match: expires when attached and due, else ticks while attached; the
    // visual's frame either way.
    void update();
    // Ends the effect: cancelled (an enchant on an unowned lane) or ended, then detachAll.
    void expire();
    // Lets go of owner, lane slot, players and units without telling the effect.
    void detachAll();
    // The lane changed hands: the effect lets go of its players and units and, under a new owner
    // (who becomes the effect's), attaches again.
    void handOver(GamePlayer* newOwner, GamePlayer* previousOwner);
    // Attaches the unit when the filter takes it (or when forced); true when it carries the effect.
    bool attachUnit(Elemental* unit, UnitAttach attach);
    void attachPlayer(GamePlayer* player);
    // Removes every entry of the unit, telling onUnitDetached once per entry.
    void detachUnit(Elemental* unit, UnitDetach detach);
    void detachPlayer(GamePlayer* player);
    // Owner, lane, a unit or a player: only an attached effect ticks and expires.
    bool isAttached() const;
    // The players and units the effect is attached to. A unit listed here lists the effect, and
    // the other way round; a player that lists the effect is listed here, but the effect may list
    // a player that does not list it (an instant set up on a player, a silent attachment).
    const std::vector<GamePlayer*>& players() const { return players_; }
    const std::vector<Elemental*>& units() const { return units_; }

    // What the global effects of a match share (they belong to nobody and change the rules for
    // both sides; each ends only with the match reset, which runs its onEnd):
    // The common start: side 1's and then side 2's player attached with attachPlayer, no end time,
    // and the icon on both skill bars.
    void startGlobally();
    // Both players listed on the effect without listing it back: it counts as attached (it ticks
    // and the reset ends it), but no player hook reaches it.
    void attachPlayersSilently();
    // The player listed on the effect alone, once.
    void listPlayerSilently(GamePlayer& player);
    // The icon and "@GE_IIII_Description@" (the index in four digits) on both sides' skill bars.
    void showOnSkillBars() const;
    // Attached to nothing and its visual (if any) finished: the match may delete it.
    bool isFinished() const;

    // What the lanes, units and players call: the hook, then the visual's hooks.
    void notifyUnitEnterLane(Elemental* unit);
    void notifyUnitLeaveLane(Elemental* unit);
    void notifyUnitRemovedFromLane(Elemental* unit);
    void notifyCaptureStart(Elemental* unit);
    bool notifyUnitCloned(Elemental* clone);
    void notifyUnitHit(Elemental* unit, Elemental* attacker);
    void notifyUnitDamaged(Elemental* unit, Elemental* killer);
    void notifyOwnerSkillCast(Skill* skill);
    void notifyUnitSpawned(Elemental* unit);

    // A fresh visual of the effect for one unit or tower it lands on, made by the presentation
    // from the attachment path of the site; null without a path. (Most effects have none: that
    // answer is inline, as a buff asks it of every unit it takes.)
    std::unique_ptr<AttachmentFX> attachmentFor(AttachmentSite site) const {
        return (site == AttachmentSite::Unit ? attachmentPath : playerAttachmentPath).empty() ? nullptr
                                                                                           : askAttachment(site);
    }

    int32_t category;
    int32_t index;
    bool upgraded;
    // The match the effect belongs to.
    MatchContext& context;
    // Names the effect in its match for as long as the match runs: set when the match takes it,
    // from 1, never given twice (an address can be given again once the effect is deleted). 0
    // before. What an effect changes on units and players is recorded under it.
    uint64_t serial = 0;
    EffectSlotKind kind = EffectSlotKind::None;
    // The player who cast it; null once detached.
    GamePlayer* owner = nullptr;
    // The lane it sits on or was cast on; its buff or enchant slot holds it for those kinds.
    BoardLane* lane = nullptr;
    // Seconds; negative: no end.
    double duration = 0;
    // Match time of the cast, and of the end (negative: none).
    double startTime = 0;
    double endTime = 0;
    EffectTargets targets;
    // Enemy units with "skillinmune" are taken all the same.
    bool ignoresSkillImmunity = false;
    // Hears onEffectAdded and onEffectCast.
    bool listener = false;
    uint32_t iconId = 0;
    // The effect's own visual on the board, made by the presentation when the effect read its
    // definition; null for none.
    std::unique_ptr<BoardFX> visual;
    std::string attachmentPath;
    std::string playerAttachmentPath;
    // Placing this enchant expires its owner's enchants of the same key on the other lanes.
    // Copies that spread one enchant over several lanes clear it.
    bool enchantUnique = true;

private:
    void readProperties(const tinyxml2::XMLElement* properties);
    void readDuration(const tinyxml2::XMLElement* properties);
    void readSlot(const tinyxml2::XMLElement* slot);
    void readTargets(const tinyxml2::XMLElement* target);
    void readGfx(const tinyxml2::XMLElement* gfx);
    void askVisual(const tinyxml2::XMLElement* gfx);
    void setUpPlayer(GamePlayer& player);
    void setUpLane(BoardLane& target);
    void takeSlot(BoardLane& target);
    void attachSide(GamePlayer* side);
    GamePlayer* opponentOf(const GamePlayer& player) const;
    // Every player and unit lets go of the effect; the lists are emptied.
    void releaseTargets();
    std::unique_ptr<AttachmentFX> askAttachment(AttachmentSite site) const;

    std::vector<GamePlayer*> players_;
    std::vector<Elemental*> units_;
};
