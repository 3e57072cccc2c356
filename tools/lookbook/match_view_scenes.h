#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The match view's scenes ("match-..."): the score, time and kill boards as a match draws them,
// and the match's surroundings by day and by night.
void addMatchViewScenes(SceneRegistry& registry);

} // namespace tq::lookbook
