#pragma once

#include <memory>

namespace tq {
class Entity;
class Random;
} // namespace tq

class VisualEntity;

// What the visuals of a match (fight flashes, tower strikes, prompts) are shown and heard with
// when the match has looks: a body through which a visual drives each of its plain entities, a
// generator of the looks' own for their random picks (picture layers, sound variants, the
// prompts' jitter), never the match's, so a seeded match plays alike with looks or without, and
// the gain of their sounds. A headless match has none: its visuals make no entity, sound or
// picture and only keep their times. Game thread only.
class VisualLooks {
public:
    virtual ~VisualLooks() = default;

    // The body of a plain entity a visual read; the visual keeps it, the entity stays the
    // visual's resource. Null when the entity cannot be shown.
    virtual std::unique_ptr<VisualEntity> makeVisualEntity(tq::Entity& entity) = 0;
    virtual tq::Random& random() = 0;
    // What the visuals' sources scale their own gains by: effects volume × master volume.
    virtual float effectsGain() const = 0;
};
