#pragma once

#include <string>

namespace tq {
class ResourceManager;
class SoundSource;
class UIComponent;
} // namespace tq

// The layout of the file, the caller's from now on (out of the manager's registry, so the next
// call loads a fresh one); null, with one log line, when it is missing or no UI component.
tq::UIComponent* takeLayout(tq::ResourceManager& resources, const char* path);
// The sound source the first "soundsource" element of the file's root defines, resolved with the
// layout as its parent; null without one.
tq::SoundSource* layoutSoundSource(tq::ResourceManager& resources, const char* path, tq::UIComponent& layout);
