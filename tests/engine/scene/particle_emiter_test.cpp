/*
 * Checks how an emitter turns rate and elapsed time into particles allocated from a system. step()
 * adds rate times seconds to a carried fraction, emits the whole part and runs the initialiser on
 * each new particle; burst() takes its count and initialiser directly. Both return how many
 * particles were really made, which is fewer than asked once the system is full.
 */
#include "engine/scene/particle_emiter.h"

#include "engine/scene/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using tq::Particle;
using tq::ParticleSystem;
using Emitter = tq::ParticleEmiter<Particle>;

// Every particle an emitter fills lives long enough for the test.
void longLived(Particle& p, Emitter&) { p.lifetime = 1000; }

TEST(ParticleEmiterTest, LowRatesStayExactAcrossFrames) {
    ParticleSystem system;
    Emitter emitter;
    emitter.rate = 2.5f;
    emitter.setInitialiser(longLived);
    uint64_t emitted = 0;
    // Each frame is worth only 2.5 / 60, about 0.04 of an emission, so dropping the fraction would
    // emit nothing. Over 60 seconds the carry has to add up to 150, give or take one for rounding.
    for (int frame = 0; frame < 60 * 60; ++frame)
        emitted += emitter.step(1.0f / 60, system);
    EXPECT_NEAR(static_cast<double>(emitted), 150.0, 1.0);
    EXPECT_EQ(system.liveCount(), emitted);
}

TEST(ParticleEmiterTest, EachEmissionGivesItsPulseCountOfParticles) {
    const struct {
        uint64_t pulseCount;
        uint64_t perEmission;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    // A pulse count of 0 behaves as 1, so the rows expect 2, 2 and 6 particles.
    for (const auto& c : cases) {
        ParticleSystem system;
        Emitter emitter;
        emitter.rate = 2;
        emitter.setPulseCount(c.pulseCount);
        emitter.setInitialiser(longLived);
        // Two emissions in one second.
        EXPECT_EQ(emitter.step(1, system), 2 * c.perEmission) << c.pulseCount;
    }
}

TEST(ParticleEmiterTest, TheInitialiserFillsEachParticleAtTheEmittersWorldPlace) {
    ParticleSystem system;
    tq::Transform holder;
    Emitter emitter;
    emitter.setParent(&holder);
    emitter.moveTo({1, 0, 0});
    emitter.rate = 1;
    emitter.setInitialiser([](Particle& p, Emitter& from) {
        p.lifetime = 1000;
        p.position = from.cachedWorld().position;
    });
    // The holder moves after the emitter was placed, so step() must bring the cached world
    // transform up to date before the initialiser reads it: (5, 2, 0) + (1, 0, 0) = (6, 2, 0).
    holder.moveTo({5, 2, 0});
    ASSERT_EQ(emitter.step(1, system), 1u);
    EXPECT_EQ(system.particles()[0].position, (tq::Vector3{6, 2, 0}));
}

TEST(ParticleEmiterTest, ABurstIntoAFullSystemStopsEarly) {
    ParticleSystem system;
    Emitter emitter;
    const uint64_t room = 10;
    // Fills all but 10 places. The result of allocate() can be dereferenced here because the
    // system is not yet full; once it is, allocate() returns null.
    for (uint64_t i = 0; i < ParticleSystem::kReservedRoom - room; ++i)
        longLived(*system.allocate(), emitter);
    EXPECT_EQ(emitter.burst(25, system, longLived), room);
    EXPECT_EQ(system.allocate(), nullptr);
    // Continuous emission into the full system stops too, and queues nothing.
    emitter.rate = 120;
    // 120 / 60 makes two emissions due, but there is no room for them.
    EXPECT_EQ(emitter.step(1.0f / 60, system), 0u);
}

// A rate or step that gives no countable number of emissions emits nothing and drops the carry.
TEST(ParticleEmiterTest, RefusesEmissionCountsItCannotCount) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float rate;
        float seconds;
    } cases[] = {
        {"negative rate", -30, 0.1f},       {"rate not a number", nan, 0.1f}, {"infinite rate", infinity, 0.1f},
        {"step not a number", 10, nan},     {"negative step", 10, -1},        {"beyond counting", 1e30f, 1},
    };
    for (const auto& c : cases) {
        ParticleSystem system;
        Emitter emitter;
        emitter.rate = c.rate;
        // A carry that is not zero shows that refusal resets it, so one bad frame cannot leave a
        // NaN or a negative amount behind for later steps. The 1e30 row is finite, yet far above
        // what a 64-bit count can hold, about 1.8e19.
        emitter.carry = 0.4f;
        emitter.setInitialiser(longLived);
        EXPECT_EQ(emitter.step(c.seconds, system), 0u) << c.name;
        EXPECT_EQ(emitter.carry, 0.0f) << c.name;
        EXPECT_EQ(system.liveCount(), 0u) << c.name;
    }
}

} // namespace
