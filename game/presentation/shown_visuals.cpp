/*
 * Keeps a list of entities it does not own, plays their animation to a match time and draws the
 * visible ones blended over the picture. add and remove edit the list that animate and draw walk,
 * so an entity has to be removed before it is destroyed.
 */
#include "game/presentation/shown_visuals.h"

#include "engine/core/assert.h"
#include "engine/render/render_flags.h"
#include "engine/scene/entity.h"

#include <epoxy/gl.h>

#include <algorithm>

void ShownVisuals::add(tq::Entity& entity) {
    TQ_ASSERT(!holds(entity));
    entities_.push_back(&entity);
}

void ShownVisuals::remove(tq::Entity& entity) { std::erase(entities_, &entity); }

// The animation runs on the calling thread: the visuals are few.
void ShownVisuals::animate(double matchTime) {
    animation_.frameList.assign(entities_.begin(), entities_.end());
    // The step is the time since the last call; the first call steps from 0.
    animation_.tick(static_cast<float>(matchTime), static_cast<float>(matchTime - lastTime_));
    lastTime_ = matchTime;
}

bool ShownVisuals::holds(const tq::Entity& entity) const {
    return std::find(entities_.begin(), entities_.end(), &entity) != entities_.end();
}

void ShownVisuals::draw() const {
    // Sorting a copy leaves entities_ in entry order, which entities at equal z also keep.
    std::vector<tq::Entity*> drawn = entities_;
    if (order_ == ShownOrder::BackToFront) {
        std::stable_sort(drawn.begin(), drawn.end(), [](tq::Entity* a, tq::Entity* b) {
            return a->transform().world().position.z < b->transform().world().position.z;
        });
    }
    // Without the depth test, the drawing order alone decides what covers what.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (tq::Entity* entity : drawn) {
        if (entity->renderFlags & tq::RenderFlag::kVisible)
            entity->draw(0);
    }
    glDisable(GL_BLEND);
}
