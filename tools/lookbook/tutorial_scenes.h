#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The tutorial's hints and pages over an empty board ("tutorial/..."): stage 1's tower and skill
// hints, its combat wheel, stage 2's first page and stage 3's cost page.
void addTutorialScenes(SceneRegistry& registry);

} // namespace tq::lookbook
