#pragma once

namespace tq::lookbook {

class SceneRegistry;

// A match's own screens over an empty board ("screens/..."): the countdown's first step and its
// fight word, the pause panel offline and online, the end screen's ways out and a restart warning.
void addMatchScreenScenes(SceneRegistry& registry);

} // namespace tq::lookbook
