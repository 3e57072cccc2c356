#include "engine/scene/particle_system.h"

#include "engine/core/resource_manager.h"
#include "engine/core/task_worker.h"
#include "engine/scene/particle_emiter.h"
#include "tests/support/assert_death.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using tq::Particle;
using tq::ParticleSystem;

// A particle that only ages: no damping, gravity, wobble or floor to speak of.
Particle still(float lifetime, float age = 0) {
    Particle p;
    p.lifetime = lifetime;
    p.age = age;
    p.damping = 1;
    p.bounce = -1e9f;
    return p;
}

TEST(ParticleStepTest, AgesMovesAndBounces) {
    struct Case {
        const char* name;
        Particle start;
        float dt;
        float age;
        tq::Vector3 position;
        tq::Vector2 velocity;
    };
    std::vector<Case> cases;
    {
        // Its life ends within the step: the age stops at the lifetime and nothing moves.
        Particle p = still(1, 0.9f);
        p.velocity = {3, 4};
        p.position = {1, 2, 3};
        cases.push_back({"dies in the step", p, 0.2f, 1, {1, 2, 3}, {3, 4}});
    }
    {
        Particle p = still(10);
        p.bounce = 0;
        p.velocity = {0, -1};
        cases.push_back({"bounces", p, 0.01f, 0.01f, {0, 0, 0}, {0, 0.75f}});
        p.velocity = {0, -0.2f};
        // 0.15 is below the resting speed.
        cases.push_back({"comes to rest", p, 0.01f, 0.01f, {0, 0, 0}, {0, 0}});
    }
    {
        Particle p = still(10);
        p.damping = 0.5f;
        p.velocity = {2, 4};
        cases.push_back({"damping halves both velocities", p, 1, 1, {1, 2, 0}, {1, 2}});
    }
    {
        Particle p = still(10);
        p.gravity = -2;
        p.damping = 0.25f;
        p.velocity = {0, 6};
        // (6 + 0.5 * -2) * 0.25^0.5 = 2.5, then moved by it for half a second.
        cases.push_back({"gravity before damping", p, 0.5f, 0.5f, {0, 1.25f, 0}, {0, 2.5f}});
    }
    {
        Particle p = still(10);
        p.sinXAmplitude = 2;
        p.sinXAngle = 0.3f;
        p.sinXAngleInc = 1;
        p.sinYAmplitude = 0.5f;
        p.sinYAngleInc = 2;
        // The angles grow first: 0.4 and 0.2 after a tenth of a second.
        cases.push_back({"wobbles", p, 0.1f, 0.1f, {2 * std::sin(0.4f) * 0.1f, 0.5f * std::sin(0.2f) * 0.1f, 0},
                         {0, 0}});
    }
    for (const Case& c : cases) {
        Particle p = c.start;
        p.step(c.dt);
        EXPECT_FLOAT_EQ(p.age, c.age) << c.name;
        EXPECT_FLOAT_EQ(p.position.x, c.position.x) << c.name;
        EXPECT_FLOAT_EQ(p.position.y, c.position.y) << c.name;
        EXPECT_EQ(p.position.z, c.position.z) << c.name;
        EXPECT_FLOAT_EQ(p.velocity.x, c.velocity.x) << c.name;
        EXPECT_FLOAT_EQ(p.velocity.y, c.velocity.y) << c.name;
    }
}

// A system stepped serially, without GL: what allocation and simulation do to the pool.
class ParticleSystemTest : public testing::Test {
protected:
    // Allocates and fills a slot; its index in the pool.
    uint64_t spawn(const Particle& p) {
        Particle* slot = system.allocate();
        EXPECT_NE(slot, nullptr);
        if (!slot)
            return ~0ull;
        *slot = p;
        return static_cast<uint64_t>(slot - system.particles().data());
    }
    // Kills the particle in place, as its age reaching its lifetime would.
    void kill(uint64_t slot) { const_cast<Particle&>(system.particles()[slot]).age = system.particles()[slot].lifetime; }
    void fill(float lifetime) {
        for (uint64_t i = system.liveCount(); i < ParticleSystem::kReservedRoom; ++i)
            spawn(still(lifetime));
    }

    ParticleSystem system;
};

TEST_F(ParticleSystemTest, TheSlotBeforeTheLiveRangeIsReusedOnlyOnceFirstLiveHasPassedIt) {
    EXPECT_EQ(spawn(still(10)), 0u);
    // The first slot grows the pool to its reserved room at once, zeroed.
    EXPECT_EQ(system.slotCount(), ParticleSystem::kReservedRoom);
    EXPECT_EQ(system.particles()[1].position, tq::Vector3{});
    EXPECT_EQ(spawn(still(10)), 1u);
    kill(0);
    // Slot 0 is dead but still the live range's first.
    EXPECT_EQ(spawn(still(10)), 2u);
    system.simulate(0);
    EXPECT_EQ(system.firstLive(), 1u);
    EXPECT_EQ(spawn(still(10)), 0u);
    EXPECT_EQ(system.firstLive(), 0u);
    EXPECT_EQ(system.endLive(), 3u);
    EXPECT_EQ(system.cursor(), 0u);
}

TEST_F(ParticleSystemTest, AFullPoolReusesTheDeadSlotsFoundFromTheCursor) {
    fill(10);
    // Ten dead at the front are trimmed; refilling them walks the cursor down to 0.
    for (uint64_t slot = 0; slot < 10; ++slot)
        kill(slot);
    system.simulate(0);
    ASSERT_EQ(system.firstLive(), 10u);
    for (uint64_t expected = 10; expected-- > 0;)
        EXPECT_EQ(spawn(still(10)), expected);
    kill(700);
    kill(300);
    EXPECT_EQ(spawn(still(10)), 300u);
    EXPECT_EQ(spawn(still(10)), 700u);
    EXPECT_EQ(system.slotCount(), ParticleSystem::kReservedRoom);
    EXPECT_EQ(system.liveCount(), ParticleSystem::kReservedRoom);
}

TEST_F(ParticleSystemTest, AFullPoolWithNoDeadSlotFromTheCursorSortsOldestFirstAndTrimsTheDead) {
    for (uint64_t i = 0; i < ParticleSystem::kReservedRoom; ++i)
        spawn(still(10, static_cast<float>(i % 100 + 1) * 0.01f));
    // The youngest dead: sorted after every live one. 99998 lies before the cursor (99999).
    const uint64_t dead[] = {10, 20000, 50000, 70000, 99998};
    for (uint64_t slot : dead) {
        Particle& p = const_cast<Particle&>(system.particles()[slot]);
        p.lifetime = p.age = 0.001f;
    }
    ASSERT_EQ(system.cursor(), ParticleSystem::kReservedRoom - 1);
    const uint64_t past = ParticleSystem::kReservedRoom - std::size(dead);
    EXPECT_EQ(spawn(still(10)), past);
    EXPECT_EQ(system.cursor(), past);
    EXPECT_EQ(system.endLive(), past + 1);
    for (uint64_t i = 1; i < past; ++i)
        ASSERT_GE(system.particles()[i - 1].age, system.particles()[i].age) << i;
    for (uint64_t i = 0; i < past; ++i)
        ASSERT_FALSE(system.particles()[i].dead()) << i;
}

TEST_F(ParticleSystemTest, ThePoolNeverGrowsPastItsReservedRoom) {
    {
        // Every slot live: the next allocation is refused.
        fill(10);
        EXPECT_EQ(system.allocate(), nullptr);
        EXPECT_EQ(system.slotCount(), ParticleSystem::kReservedRoom);
    }
    {
        // A long run of random lifetimes, more than the pool can hold: emitters stop at the cap.
        ParticleSystem busy;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> lifetime(0.2f, 3);
        tq::ParticleEmiter<Particle> emitter;
        emitter.rate = 180000;
        emitter.setInitialiser([&](Particle& p, tq::ParticleEmiter<Particle>&) { p = still(lifetime(random)); });
        uint64_t refused = 0;
        for (int frame = 0; frame < 90; ++frame) {
            const uint64_t wanted = static_cast<uint64_t>(std::floor(emitter.rate * (1.0f / 60) + emitter.carry + 0.5f));
            refused += wanted - emitter.step(1.0f / 60, busy);
            busy.simulate(1.0f / 60);
            ASSERT_LE(busy.slotCount(), ParticleSystem::kReservedRoom) << frame;
            ASSERT_LE(busy.endLive(), ParticleSystem::kReservedRoom) << frame;
        }
        EXPECT_GT(refused, 0u);
    }
}

TEST_F(ParticleSystemTest, SimulateTrimsBothEndsAndEmptiesTheRange) {
    for (float lifetime : {0.5f, 0.5f, 2.0f, 0.5f, 0.5f})
        spawn(still(lifetime));
    system.simulate(1);
    EXPECT_EQ(system.firstLive(), 2u);
    EXPECT_EQ(system.endLive(), 3u);
    system.simulate(1);
    EXPECT_EQ(system.firstLive(), 0u);
    EXPECT_EQ(system.endLive(), 0u);
    // A dead particle inside the range stays until an end reaches it.
    for (float lifetime : {2.0f, 0.5f, 2.0f})
        spawn(still(lifetime));
    system.simulate(1);
    EXPECT_EQ(system.liveCount(), 3u);
    EXPECT_TRUE(system.particles()[1].dead());
}

// The same particles stepped by the job pool's workers (up to four, as the cores allow) and in
// order on the caller end bit for bit alike.
TEST(ParticleSystemThreadsTest, WorkersAndTheCallerStepTheSameParticles) {
    tq::ResourceManager manager;
    tq::TaskWorker pool;
    ParticleSystem pooled;
    ParticleSystem serial;
    pooled.init(manager, pool, tq::ParticleGpu::Skip);
    serial.init(manager, pool, tq::ParticleGpu::Skip);
    serial.setStepping(tq::ParticleStepping::Serial);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-3, 3);
    for (int i = 0; i < 20000; ++i) {
        Particle p;
        p.position = {spread(random), spread(random), spread(random)};
        p.velocity = {spread(random), spread(random)};
        p.gravity = -9.8f;
        p.lifetime = 1.5f + spread(random) / 3;
        p.damping = 0.6f;
        p.sinXAngleInc = spread(random);
        p.sinXAmplitude = 0.5f;
        p.sinYAngleInc = spread(random);
        p.sinYAmplitude = 0.25f;
        *pooled.allocate() = p;
        *serial.allocate() = p;
    }
    for (int frame = 0; frame < 90; ++frame) {
        pooled.simulate(1.0f / 60);
        serial.simulate(1.0f / 60);
    }
    ASSERT_EQ(pooled.firstLive(), serial.firstLive());
    ASSERT_EQ(pooled.endLive(), serial.endLive());
    EXPECT_GT(pooled.liveCount(), 0u);
    EXPECT_EQ(std::memcmp(pooled.particles().data(), serial.particles().data(), 20000 * sizeof(Particle)), 0);
}

// Allocation, the upload of update and draw belong to the thread that first ran one of them.
TEST(ParticleSystemDeathTest, AllocationUploadAndDrawStayOnTheGameThread) {
    ParticleSystem system;
    system.allocate();
    TQ_EXPECT_ASSERT(std::thread([&] { system.allocate(); }).join(), "recorded == self");
    TQ_EXPECT_ASSERT(std::thread([&] { system.update(0.1f); }).join(), "recorded == self");
    TQ_EXPECT_ASSERT(std::thread([&] { system.draw(); }).join(), "recorded == self");
}

} // namespace
