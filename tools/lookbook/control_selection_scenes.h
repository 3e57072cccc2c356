#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The control selection popup before two players' draft ("menus/control-selection..."): nothing
// claimed, the blue tower claimed by a mouse, and both towers claimed.
void addControlSelectionScenes(SceneRegistry& registry);

} // namespace tq::lookbook
