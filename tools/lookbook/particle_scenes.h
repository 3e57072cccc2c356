#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The particle systems' scenes ("particles/..."): a fountain, a bouncing stream, wobbling motes,
// a burst, every sprite, the two systems side by side and a full pool.
void addParticleScenes(SceneRegistry& registry);

} // namespace tq::lookbook
