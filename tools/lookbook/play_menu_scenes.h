#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The play menu's scenes ("menus/play..."): a profile partway through the campaign, one with the
// campaign won and the elite matches open, and the first showing after the last campaign victory
// with its popup.
void addPlayMenuScenes(SceneRegistry& registry);

} // namespace tq::lookbook
