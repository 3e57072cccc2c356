#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The draft's scenes ("lobby/..."): the skill tile in each look, and the draft screen by tier, by
// element, by category with a group folded, and with locked skills; the offer of global effects,
// the warning, the first hint, and two players' game choice and turns.
void addDraftScenes(SceneRegistry& registry);

} // namespace tq::lookbook
