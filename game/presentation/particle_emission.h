#pragma once

#include "engine/core/vector.h"
#include "engine/scene/particle_emiter.h"
#include "engine/scene/particle_system.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class Random;
}

using ParticleEmitter = tq::ParticleEmiter<tq::Particle>;

// How a look's particles start, read from its "particles" element:
//   <particles system="0" rate="8" pulseCount="1" age="0.8" ageRNG="0.3" size="0.3" damping="0.6"
//              bounce="-100" offset="0.2, 0.4, 0" velocity="-0.5 0.8 -0.4" velocityRNG="0.3 0.3"
//              sinXAmplitude="0.1" sinXAngleInc="6" sinYAmplitude="0" sinYAngleInc="0"
//              id="25 5" kaboom="12" kaboomVelocity="0 2 -3" kaboomVelocityRNG="1 0.5"/>
// Lists of numbers take commas or blanks; a missing number leaves 0, and so does one that is not
// finite (the list ends there). Without the element nothing is emitted and bursts are empty.
struct ParticleEmission {
    // What each emitted particle copies; its position is the offset from the emission point.
    tq::Particle particle;
    // What each particle of a burst copies: the emitted one with the burst's velocity and gravity.
    tq::Particle burst;
    uint64_t burstCount = 0;
    tq::Vector2 velocitySpread{0, 0};
    float lifetimeSpread = 0;
    tq::Vector2 burstVelocitySpread{0, 0};
    // Which system of the pair takes the particles: 0 or 1.
    int32_t system = 0;
    float rate = 0;
    // Particles per emission, at least 1.
    uint64_t count = 1;
    // The pictures an elemental look picks among (its "id" list); empty for attachment visuals.
    std::vector<float> ids;
};

// How "id" reads: one picture for every particle, or a list to pick from (the first one also in
// both templates).
enum class ParticleIds : bool { One, List };

// Reads the element into `out` (nothing for a null element). False, with a log line naming the
// file, when "system" names neither system of the pair: the look is refused.
bool readParticleEmission(const tinyxml2::XMLElement* particles, ParticleIds ids, ParticleEmission& out,
                          const std::string& path);

// The depth offsets that keep particles of many looks from fighting over one depth: 0, 0.01, ...,
// 0.1, then 0 again.
class DepthJitter {
public:
    float next() {
        const float offset = static_cast<float>(step_) * 0.01f;
        step_ = step_ == kSteps - 1 ? 0 : step_ + 1;
        return offset;
    }

private:
    static constexpr uint32_t kSteps = 11;
    uint32_t step_ = 0;
};

// The particle system of the pair the emission names, or null without a pair.
tq::ParticleSystem* emissionSystem(tq::ParticleSystemPair* pair, const ParticleEmission& emission);

// Fills a particle emitted from the emitter: the template at the emitter's world place, z raised by
// the jitter, its lifetime and velocity spread by gaussian draws (each velocity at least half the
// template's).
void startEmitted(tq::Particle& particle, ParticleEmitter& emitter, const ParticleEmission& emission, tq::Random& random,
                  DepthJitter& jitter);
// Fills a particle of a burst: the burst template at the emitter's world place, 0.2 nearer, its
// lifetime and velocity spread without bound and its wobble started at a gaussian angle.
void startBurst(tq::Particle& particle, ParticleEmitter& emitter, const ParticleEmission& emission, tq::Random& random);
