#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The front end's scenes ("lobby/..."): the maker's splash, the closed curtain with its prompt,
// every face of the three pointers, and the hot-key glyphs of the two pad families.
void addLobbyScenes(SceneRegistry& registry);

} // namespace tq::lookbook
