#pragma once

#include "engine/core/assert.h"
#include "engine/core/hierarchy_transform.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace tq {

// An emission point that feeds particles into a particle system: its local transform is where
// they start, its parent what it follows. Each step emits rate × seconds emissions (the fraction
// carried to the next step, so low rates stay exact across frames), each of `count` particles,
// taken from the system and filled by the initialiser. Nothing is queued: when the system has no
// slot left, the step stops for that frame.
//
// Reads: the rate and count functions (by default `rate` and `count`). Writes: `carry` and the
// particles it takes. Refuses: a negative rate, and a count of emissions that is negative, not
// finite or beyond kMaxEmissions; such a step emits nothing and drops the carried fraction.
template <class P>
class ParticleEmiter : public HierarchyTransform {
public:
    using Initialiser = std::function<void(P& particle, ParticleEmiter& emitter)>;
    using RateFunction = std::function<float(ParticleEmiter& emitter, float seconds)>;
    using CountFunction = std::function<uint64_t(ParticleEmiter& emitter, float seconds)>;

    // More emissions than any system has room for in one step.
    static constexpr float kMaxEmissions = 4294967296.0f;

    void setInitialiser(Initialiser function) { initialiser = std::move(function); }
    // The data's particles per emission: 0 and 1 both give one.
    void setPulseCount(uint64_t pulseCount) { count = pulseCount == 0 ? 1 : pulseCount; }

    // One frame of continuous emission into the system (anything with `P* allocate()`); returns
    // the particles emitted.
    template <class System>
    uint64_t step(float seconds, System& system) {
        world();
        const float rateNow = rateFunction(*this, seconds);
        const float e = rateNow * seconds + carry;
        const float k = std::floor(e + 0.5f);
        if (!(rateNow >= 0) || !std::isfinite(e) || k < 0 || k >= kMaxEmissions) {
            carry = 0;
            return 0;
        }
        carry = e - k;
        return emit(particlesFor(static_cast<uint64_t>(k), countFunction(*this, seconds)), system, initialiser);
    }

    // Emits `n` particles at once, each filled by the given initialiser; stops early when the
    // system is full. Returns the particles emitted.
    template <class System>
    uint64_t burst(uint64_t n, System& system, const Initialiser& fill) {
        return emit(n, system, fill);
    }

    Initialiser initialiser = [](P&, ParticleEmiter&) {};
    RateFunction rateFunction = [](ParticleEmiter& emitter, float) { return emitter.rate; };
    CountFunction countFunction = [](ParticleEmiter& emitter, float) { return emitter.count; };
    float rate = 0;
    uint64_t count = 1;
    // The fraction of an emission carried to the next step.
    float carry = 0;

private:
    static uint64_t particlesFor(uint64_t emissions, uint64_t perEmission) {
        uint64_t n = 0;
        return __builtin_mul_overflow(emissions, perEmission, &n) ? std::numeric_limits<uint64_t>::max() : n;
    }

    template <class System>
    uint64_t emit(uint64_t n, System& system, const Initialiser& fill) {
        TQ_ASSERT(fill);
        uint64_t emitted = 0;
        for (; emitted < n; ++emitted) {
            P* particle = system.allocate();
            if (!particle)
                break;
            fill(*particle, *this);
        }
        return emitted;
    }
};

} // namespace tq
