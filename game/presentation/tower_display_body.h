#pragma once

#include "engine/animation/tween_task.h"
#include "engine/core/name_id.h"
#include "game/presentation/look_services.h"
#include "game/presentation/board_sound.h"
#include "game/rules/tower_display.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tq {
class ClipSampler;
class Entity;
class WorldArea;
} // namespace tq

class ShownVisuals;
class Tower;

// What a tower shows and plays in a match with looks, from its file beside the rules' keys:
//   <tower rid="Tower">
//     ... the rules' keys (transform, physics, properties) ...
//     <look rid="Entity">...</look>                     (the model, hanging from the tower)
//     <soundsource rid="SoundSource">...</soundsource>  (five hit sources are made of it)
//     <soundtable rid="file://...">                      (lists "Hit" and "HitShield")
//   </tower>
// The model's material takes "damage" and "prevdamage" (the damage levels, 0 to 10),
// "damageFade" (0 to 1 while a new level fades in) and the flashes "lightTopFade" and
// "lightBtmFade"; its state machine's "idle" state layers the damage ("damageAdd") and a hit
// ("hitAdd", whose clip "hitAddClip" it restarts) over the resting pose and leads to the match's
// end ("to_victory", "to_failure"). A model without "idle" or one of those nodes shows no layers
// (one log line); a hit clip that does not end (rate 0) plays no hit layer. The fades run on the
// match's looks channel, the flashes on clock channel 1. Game thread only.
class TowerDisplayBody : public TowerDisplay {
public:
    static constexpr uint32_t kFlashChannel = 1;

    TowerDisplayBody(Tower& tower, const LookServices& services, ShownVisuals& shown);
    ~TowerDisplayBody() override;
    TowerDisplayBody(const TowerDisplayBody&) = delete;
    TowerDisplayBody& operator=(const TowerDisplayBody&) = delete;

    void showDamage(float damage, float previous) override;
    void fadeInDamage(float seconds) override;
    void cutDamageFade() override;
    void playHit() override;
    void flashLight(TowerLight light, float seconds) override;
    void rest() override;
    void playVictory() override;
    void playDefeat() override;
    void playHitSound(std::string_view list, uint32_t source) override;
    void enterWorld() override;

    // Null when the file defines no model.
    tq::Entity* look() const { return look_; }
    void tint(const tq::Vector3& hueSatLight) override;
    float damageWeight() const { return damageWeight_; }
    float hitWeight() const { return hitWeight_; }
    // Seconds of the hit layer; 0 without one.
    float hitClipLength() const { return hitClipLength_; }
    const BoardSound& hitSource(uint32_t i) const { return hitSources_[i]; }

private:
    void readLook(Tower& tower);
    void bindLayers();
    void setProperty(tq::NameId property, float value);

    LookServices services_;
    ShownVisuals& shown_;
    tq::Entity* look_ = nullptr;
    // The area whose drawn effects the model joined; null until it joins.
    tq::WorldArea* area_ = nullptr;
    tq::ClipSampler* hitClip_ = nullptr;
    float damageWeight_ = 0;
    float hitWeight_ = 0;
    float hitClipLength_ = 0;
    // The damage fractions (0 to 1) the fade runs between.
    float fadeFrom_ = 0;
    float fadeTo_ = 0;
    tq::TweenTask<float> damageTween_;
    tq::TweenTask<float> topLightTween_;
    tq::TweenTask<float> bottomLightTween_;
    tq::TweenTask<float> hitTween_;
    std::array<BoardSound, 5> hitSources_;
};
