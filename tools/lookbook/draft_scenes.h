#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The draft's scenes ("lobby/..."): the skill tile in each look, and the draft screen by tier, by
// element, by category with a group folded, and with locked skills.
void addDraftScenes(SceneRegistry& registry);

} // namespace tq::lookbook
