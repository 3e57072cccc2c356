#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The scenes of a match's visuals ("effects/..." and "prompts/..."): a fight's flash, a tower
// strike at either side and its four pictures, a tower's heal, the kill counter shaking, the five
// kill messages and a lane's capture message, over the board drawn plainly.
void addEffectScenes(SceneRegistry& registry);

} // namespace tq::lookbook
