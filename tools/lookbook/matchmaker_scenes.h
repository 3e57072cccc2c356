#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The matchmaker's popup ("menus/matchmaker-..."): locked before the online introduction, the
// choice of anyone or a friend, a search waiting for 1:05, and the error of a search that no
// service or peer answered.
void addMatchmakerScenes(SceneRegistry& registry);

} // namespace tq::lookbook
