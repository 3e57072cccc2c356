#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The scenes of the board's pieces ("tower/..." and "board/..."): a tower at each damage level,
// a tower's window and door lit, the stone markers by night.
void addBoardScenes(SceneRegistry& registry);

} // namespace tq::lookbook
