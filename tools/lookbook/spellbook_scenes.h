#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The spellbook's scenes ("lobby/spellbook..."): the screen of a player who knows the skills up to
// tier 3, its success, failure and already-known popups, the clue popup at its three levels, the
// first hint of a new player, and the end popup.
void addSpellbookScenes(SceneRegistry& registry);

} // namespace tq::lookbook
