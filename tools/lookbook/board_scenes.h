#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The scenes of the board's pieces ("tower/...", "board/..." and "capture/..."): a tower at each
// damage level, a tower's window and door lit, the stone markers by night, the capture mode's flag
// and its goals at the towers.
void addBoardScenes(SceneRegistry& registry);

} // namespace tq::lookbook
