#pragma once

#include "game/rules/visual_entity.h"

namespace tq {
class Entity;
class GLMaterial;
class GLTexture;
class Random;
class WorldArea;
} // namespace tq

class ShownVisuals;

// The body through which a visual drives one of its plain entities (rid "Entity"): its state
// machine plays "enterstage" and "exitstage", its default material takes the picture layer
// ("textureIndex", drawn from the looks' generator on entering when texture unit 0 holds a
// texture) and the picture ("texID"), it joins the match's "Effects" group and the shown visuals
// while it is in the world, and its local x mirrors. The entity stays the visual's resource; the
// body leaves the world when it goes. Game thread only.
class VisualEntityBody : public VisualEntity {
public:
    VisualEntityBody(tq::Entity& entity, tq::Random& random, ShownVisuals& shown);
    ~VisualEntityBody() override;
    VisualEntityBody(const VisualEntityBody&) = delete;
    VisualEntityBody& operator=(const VisualEntityBody&) = delete;

    void attachTo(tq::Transform* parent) override;
    // Without a state machine, or without the stage's state, the entity stays as it is: -1.
    double switchStage(VisualStage stage, double now) override;
    void enterWorld(MatchContext& match) override;
    void leaveWorld() override;
    void setTextureIndex(uint32_t index) override;
    void setTexId(int32_t id) override;
    void mirror() override;
    tq::Transform& shakeTarget() override;

    tq::Entity& entity() { return entity_; }

private:
    // The renderable's default material, or null.
    tq::GLMaterial* material() const;
    // The texture on unit 0 of the material's bindings (the first binding of that unit), or null.
    static tq::GLTexture* pictures(const tq::GLMaterial& material);
    void pickLayer();

    tq::Entity& entity_;
    tq::Random& random_;
    ShownVisuals& shown_;
    // The area of the match whose "Effects" group holds the entity; null while out of the world.
    tq::WorldArea* area_ = nullptr;
    bool inWorld_ = false;
};
