#pragma once

#include <cstdint>

namespace tq {
class Transform;
}

class MatchContext;

// The two stages of a visual's life its entities play: "enterstage" and "exitstage".
enum class VisualStage : uint8_t { Enter, Exit };

// One entity of a visual effect as the visual drives it. A visual reads its entities from its
// "entity" elements and keeps those whose resource implements this (the tests' recorded ones) and,
// in a match with looks, the plain entities the presentation gives a body (over their animation
// state machine, material and world membership); headless visuals have no others. Game thread
// only.
class VisualEntity {
public:
    virtual ~VisualEntity() = default;

    // The entity's transform follows the parent's.
    virtual void attachTo(tq::Transform* parent) = 0;
    // An animated entity switches to the stage at match time `now`; entering, it also draws its
    // texture layer from a generator of its own. The match time at which the stage ends; below 0
    // when it does not end, or for an entity without animation.
    virtual double switchStage(VisualStage stage, double now) = 0;
    // Joins the match's "Effects" group (when the match has one).
    virtual void enterWorld(MatchContext& match) = 0;
    // Leaves every group of the match's world.
    virtual void leaveWorld() = 0;
    // The picture layer ("textureIndex") when a texture is bound, and the picture ("texID").
    virtual void setTextureIndex(uint32_t index) = 0;
    virtual void setTexId(int32_t id) = 0;
    // Its local x changes sign.
    virtual void mirror() = 0;
    // What a prompt shakes.
    virtual tq::Transform& shakeTarget() = 0;
};
