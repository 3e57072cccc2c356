#pragma once

#include "engine/animation/skeletal_animation_system.h"

#include <cstdint>
#include <vector>

namespace tq {
class Entity;
}

// How a plain pass orders what it draws: as the entities entered (the visuals), or the farthest
// first by world z (the board's pieces, which lie at depths of their own).
enum class ShownOrder : uint8_t { Entered, BackToFront };

// The entities of the visuals in the world, in the order they entered, and the plain pass that
// shows them until the match view draws the world: their stages played to the match time, then
// each visible one drawn over what is there, blended by its alpha. The visuals' bodies keep the
// list. Game thread only; drawing with the GL context current and the transform state's camera
// set.
class ShownVisuals {
public:
    explicit ShownVisuals(ShownOrder order = ShownOrder::Entered) : order_(order) {}
    ShownVisuals(const ShownVisuals&) = delete;
    ShownVisuals& operator=(const ShownVisuals&) = delete;

    // An entity is listed once.
    void add(tq::Entity& entity);
    void remove(tq::Entity& entity);
    const std::vector<tq::Entity*>& entities() const { return entities_; }

    // Every entity's pose at the match time (the clock its stages were switched on).
    void animate(double matchTime);
    void draw() const;
    bool holds(const tq::Entity& entity) const;

private:
    ShownOrder order_;
    std::vector<tq::Entity*> entities_;
    tq::SkeletalAnimationSystem animation_;
    double lastTime_ = 0;
};
