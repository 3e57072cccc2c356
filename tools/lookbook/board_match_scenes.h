#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The board's scenes of a whole match ("board/b3", "board/b5", "board/b7", "board/capture-steps",
// "board/buff-rows", "board/ground-side1", "board/ground-side2", "board/spell"): the test duel
// begun on a board in looks mode, its board, units and effects drawn at the scene's moment; and
// ("board/drawn-duel", "board/drawn-capture") a duel and a capture match as the game draws them,
// through the match's window and scene.
void addBoardMatchScenes(SceneRegistry& registry);

} // namespace tq::lookbook
