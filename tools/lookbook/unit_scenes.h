#pragma once

namespace tq::lookbook {

class SceneRegistry;

// The scenes of the units' looks ("units/..."): each kind in every state at both sides, the four
// elements side by side, the looks' modifiers (giant, ghost, fade, skin), the Tempest ready to
// strike, and the visuals effects hang on units and a tower.
void addUnitScenes(SceneRegistry& registry);

// A side's target marker framing a unit ("marker-unit") and a lane ("marker-lane").
void addMarkerScenes(SceneRegistry& registry);

} // namespace tq::lookbook
