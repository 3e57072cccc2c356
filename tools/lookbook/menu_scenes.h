#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The menus a player starts in ("menus/..."): the intro with its prompt, the main menu with its
// versus open and closed, the options' two pages, the credits' two pages, the profile popup with
// and without its warning, and the achievements.
void addMenuScenes(SceneRegistry& registry);

} // namespace tq::lookbook
