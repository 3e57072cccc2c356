#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The HUD of a match: each side's skill bar ("hud-blue", "hud-red"), a bar's effect rows with
// stacks and countdowns ("hud-buffs"), and an unlocked achievement's popup over the main menu
// ("achievement-popup").
void addHudScenes(SceneRegistry& registry);

} // namespace tq::lookbook
