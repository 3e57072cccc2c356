#pragma once

#include "engine/core/resource_manager.h"
#include "game/rules/attachment_fx.h"
#include "game/rules/board_fx.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/skill.h"
#include "game/rules/skill_bar_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// One log of "tag what" lines that effects, visuals and bars of a test write into.
using HookLog = std::vector<std::string>;

inline std::string sideName(const GamePlayer* player) { return player ? std::to_string(player->side) : "0"; }

inline std::string unitName(const Elemental* unit) { return unit ? "u" + std::to_string(unit->runningId) : "none"; }

// An effect that writes its hooks down ("tag hook [argument]"), counts its ticks, hears onEnd and
// onCancel only after onStart, and says when it is deleted. onTick and the end may run a test's
// action.
class RecordingEffect : public Effect {
public:
    RecordingEffect(MatchContext& match, SkillKey key, std::string tag, HookLog& log)
        : Effect(match, key / 100, key % 100, Variant::Basic), tag_(std::move(tag)), log_(log) {
    }
    ~RecordingEffect() override {
        if (deleted)
            *deleted = true;
    }

    void onStart() override {
        started = true;
        note("start");
    }
    void onTick() override {
        ++ticks;
        if (atTick)
            atTick();
    }
    void onEnd() override {
        EXPECT_TRUE(started) << tag_;
        note("end");
        if (atEnd)
            atEnd();
    }
    void onCancel() override {
        EXPECT_TRUE(started) << tag_;
        note("cancel");
    }
    void onOwnerLost(GamePlayer* previous) override { note("lost " + sideName(previous)); }
    void onOwnerGained() override { note("gained " + sideName(owner)); }
    bool onUnitSpawned(Elemental* unit) override { return note("spawned " + unitName(unit)); }
    bool onUnitHit(Elemental* unit, Elemental*) override { return note("hit " + unitName(unit)); }
    bool onUnitDamaged(Elemental* unit, Elemental*) override { return note("damaged " + unitName(unit)); }
    void onUnitRemovedFromLane(Elemental* unit) override { note("removed " + unitName(unit)); }
    bool onUnitCloned(Elemental* clone) override { return note("cloned " + unitName(clone)); }
    bool onTowerHit(Elemental* unit) override { return note("tower " + unitName(unit)); }
    bool onUnitDetached(Elemental* unit) override { return note("detached " + unitName(unit)); }
    bool onPlayerDetached(GamePlayer* player) override { return note("detached side " + sideName(player)); }
    bool onOwnerSkillCast(Skill* skill) override {
        note("skill " + std::to_string(skill->key()));
        if (atSkillCast)
            atSkillCast();
        return answer;
    }
    bool onEffectCast(Effect* cast) override {
        if (atCast)
            atCast(*cast);
        return false;
    }

    bool note(const std::string& what) {
        log_.push_back(tag_ + " " + what);
        return answer;
    }

    bool started = false;
    int ticks = 0;
    // What the bool hooks answer.
    bool answer = false;
    bool* deleted = nullptr;
    std::function<void()> atTick;
    std::function<void()> atEnd;
    std::function<void(Effect&)> atCast;
    std::function<void()> atSkillCast;

private:
    std::string tag_;
    HookLog& log_;
};

// A board visual that keeps the "tag" of its element, to tell which of several was picked.
class TaggedBoardFX : public BoardFX {
    TQ_RESOURCE_CLASS(TaggedBoardFX)

    bool isKindOf(TypeId id) const override { return id == BoardFX::kTypeId; }
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager*) override {
        const char* text = element->Attribute("tag");
        tag = text ? text : "";
        return ResourceState::Loaded;
    }

    std::string tag;
};

// An attachment visual that counts its instances and keeps what it was told; it shows nothing.
class CountedAttachmentFX : public AttachmentFX {
    TQ_RESOURCE_CLASS(CountedAttachmentFX)

    CountedAttachmentFX() { ++made; }
    void clear() override {}
    void attachToTransform(HierarchyTransform* parent) override { this->parent = parent; }
    void enter(Elemental*, int64_t side, ForceMirror) override { enteredSide = side; }
    void exit() override { exited = true; }
    void setUnitState(int32_t, Elemental*) override {}
    void update() override { ++updates; }
    bool isFinished() const override { return exited; }
    void setEmitOffset(const Vector3&) override {}
    void applyTransform(Transform&) override {}
    uint64_t attachToEntity(EntityInterface*, std::string_view) override { return 0; }
    uint64_t attach(EntityInterface* entity) override { return attachToEntity(entity, {}); }
    void setMuted(bool value) override { muted = value; }
    void emitParticles(uint32_t particleId) override { emitted.push_back(particleId); }

    static inline int made = 0;
    int64_t enteredSide = -1;
    int updates = 0;
    bool exited = false;
    bool muted = false;
    std::vector<uint32_t> emitted;
    HierarchyTransform* parent = nullptr;
};

// A skill of a key that writes its casts down ("cast KEY [forced] lane L unit U") and answers as a
// ready test would: the global cooldown, then charge and own cooldown, unless forced; a cast
// spends the charge and starts both cooldowns.
class RecordingSkill : public Skill {
public:
    RecordingSkill(MatchContext& match, SkillKey key, HookLog& log)
        : Skill(match, key / 100, key % 100, Variant::Basic), log_(log) {
        cooldown = match.sharedCooldown("Recording" + std::to_string(key));
        cooldownTime = 5;
        globalCooldownTime = 1;
    }

    CastResult castOn(GamePlayer& caster, GamePlayer*, BoardLane* lane, Elemental* unit, CastForce force) override {
        log_.push_back("cast " + std::to_string(key()) + (force == CastForce::Forced ? " forced" : "") + " lane " +
                       (lane ? std::to_string(lane->index) : "none") + " unit " + unitName(unit));
        if (force == CastForce::Normal) {
            if (caster.globalCooldown && caster.globalCooldown->active)
                return CastResult::GlobalCooldown;
            if (charge < 1 || cooldown->active)
                return CastResult::NotReady;
        }
        startCooldowns(caster);
        return CastResult::Cast;
    }

    // Charged, with neither cooldown running.
    void makeReady(GamePlayer& caster) {
        charge = 1;
        cooldown->reset();
        if (caster.globalCooldown)
            caster.globalCooldown->reset();
    }

private:
    HookLog& log_;
};

// A board visual that writes its hooks down as "fx hook [argument]" and finishes when told.
class RecordingBoardFX : public BoardFX {
public:
    explicit RecordingBoardFX(HookLog& log) : log_(&log) {}

    void enter(Effect&) override { note("cast"); }
    void onUnitEnteredLane(Elemental& unit) override { note("enter " + unitName(&unit)); }
    void onUnitLeftLane(Elemental& unit) override { note("leave " + unitName(&unit)); }
    void onCaptureStarted(Elemental& unit) override { note("capture " + unitName(&unit)); }
    void onOwnerLost(GamePlayer* previous) override { note("lost " + sideName(previous)); }
    void onOwnerGained() override { note("gained"); }
    void onUnitLeavingLane(Elemental& unit) override { note("removed " + unitName(&unit)); }
    void activate(Elemental& unit) override { note("applied " + unitName(&unit)); }
    void deactivate(Elemental& unit) override { note("leave applied " + unitName(&unit)); }
    void onUnitHit(Elemental& unit, Elemental* attacker) override { note("hit " + unitName(&unit) + " by " + unitName(attacker)); }
    void onUnitDamaged(Elemental& unit, Elemental* killer) override {
        note("damaged " + unitName(&unit) + " by " + unitName(killer));
    }
    void onOwnerCast(Skill& skill) override { note("skill " + std::to_string(skill.key())); }
    void onUnitSpawned(Elemental& unit) override { note("spawned " + unitName(&unit)); }
    void onUnitCloned(Elemental& unit) override { note("cloned " + unitName(&unit)); }
    void update() override { ++frames; }
    void exit() override { note("end"); }
    void cancel() override { note("cancel"); }
    void action() override { note("gust"); }
    void setMuted(bool muted) override { note(muted ? "muted" : "unmuted"); }
    bool isFinished() const override { return finished; }

    bool finished = false;
    int frames = 0;

private:
    void note(const std::string& what) { log_->push_back("fx " + what); }

    HookLog* log_;
};

// Gives the effect a recording visual of its own.
inline RecordingBoardFX& giveVisual(Effect& effect, HookLog& log) {
    auto made = std::make_unique<RecordingBoardFX>(log);
    RecordingBoardFX& fx = *made;
    effect.visual = std::move(made);
    return fx;
}

// A buff or debuff bar that writes down "name add|remove key".
class RecordingBuffBar : public BuffBarView {
public:
    RecordingBuffBar(std::string name, HookLog& log) : name_(std::move(name)), log_(log) {}

    int addEffect(const Effect& effect) override {
        log_.push_back(name_ + " add " + std::to_string(effect.key()));
        return 1;
    }
    void removeEffect(const Effect& effect) override { log_.push_back(name_ + " remove " + std::to_string(effect.key())); }

private:
    std::string name_;
    HookLog& log_;
};

// A skill bar that writes down the presses, looks and progress of its buttons ("bar press 0").
class RecordingSkillBar : public SkillBarView {
public:
    RecordingSkillBar(size_t buttons, int side, HookLog& log)
        : buttons_(buttons), log_(log), buffs_("buffs" + std::to_string(side), log),
          debuffs_("debuffs" + std::to_string(side), log) {}

    size_t buttonCount() const override { return buttons_; }
    void setRadial(size_t, float) override {}
    void setProgress(size_t b, float charge) override { note("progress " + std::to_string(b) + " " + number(charge)); }
    void showReady(size_t b) override { note("ready " + std::to_string(b)); }
    void showNotReady(size_t b) override { note("notready " + std::to_string(b)); }
    void setCastable(size_t, bool) override {}
    void pressButton(size_t b) override { note("press " + std::to_string(b)); }
    void setResourceTexts(float, float, float, float) override {}
    BuffBarView* buffBar() override { return &buffs_; }
    BuffBarView* debuffBar() override { return &debuffs_; }
    void showGlobalEffect(uint32_t icon, const std::string& description) override {
        note("global " + std::to_string(icon) + " " + description);
    }

private:
    static std::string number(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    void note(const std::string& line) { log_.push_back("bar " + line); }

    size_t buttons_;
    HookLog& log_;
    RecordingBuffBar buffs_;
    RecordingBuffBar debuffs_;
};

// Gives every new effect of the key a recording visual as it joins the match, before whoever made
// it touches the visual.
class VisualGiver : public Effect {
public:
    VisualGiver(MatchContext& match, SkillKey key, HookLog& log) : Effect(match, 99, 98, Variant::Basic), key_(key), log_(log) {
        listener = true;
    }
    bool onEffectAdded(Effect* added) override {
        if (added->key() == key_ && !added->visual)
            giveVisual(*added, log_);
        return false;
    }

private:
    SkillKey key_;
    HookLog& log_;
};

} // namespace tq::test
