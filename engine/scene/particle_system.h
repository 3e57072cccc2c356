#pragma once

#include "engine/core/owner_thread.h"
#include "engine/core/resource.h"
#include "engine/core/vector.h"
#include "engine/render/gl_vertex_array.h"

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace tq {

class GLMaterial;
class ResourceManager;
class TaskWorker;

// One particle: eighteen floats, which are also its vertex in the streamed buffers (attribute 0
// reads position and age, 1 velocity, gravity and lifetime, 2 id, size, bounce and damping; the
// wobble is not drawn). It moves with damped velocity, gravity, two sine wobbles and a floor
// bounce until its age reaches its lifetime.
struct Particle {
    Vector3 position;  // z is never changed by the simulation
    float age = 0;     // seconds lived; dead once age >= lifetime
    Vector2 velocity;  // units per second
    float gravity = 0; // added to velocity y per second
    float lifetime = 0;
    float id = 0;      // the sprite: a layer of the material's sprite texture
    float size = 0;    // world units across
    float bounce = 0;  // the floor's height
    float damping = 0; // velocities are multiplied by damping^dt each step
    float sinXAngle = 0;
    float sinXAngleInc = 0;  // radians per second
    float sinXAmplitude = 0;
    float sinYAngle = 0;
    float sinYAngleInc = 0;
    float sinYAmplitude = 0;

    bool dead() const { return age >= lifetime; }
    // Ages the particle by dt seconds and, unless that ends its life (age is then clamped to the
    // lifetime and nothing moves), wobbles, damps, falls and bounces it.
    void step(float dt);
};
static_assert(sizeof(Particle) == 72 && std::is_standard_layout_v<Particle> && std::is_trivially_copyable_v<Particle>);

// Whether init makes the GL side (material and streamed buffers): only with a context current.
enum class ParticleGpu : uint8_t { Skip, Create };
// How simulate steps the live range: in order on the caller, or on the job pool.
enum class ParticleStepping : uint8_t { Serial, JobPool };

// A pool of particles stepped each frame and streamed to the GPU through three rotating vertex
// buffers, drawn as points with "data/gfx/particles/psystem.mat".
//
// The pool keeps its slots; the live range [firstLive, endLive) may hold dead particles, which
// stay in place (and are uploaded: the shader hides them) until they are trimmed from its ends or
// reused. Allocation reuses the slot before the live range, then extends the range, growing the
// pool once to its reserved room; a full pool reuses a dead slot at or after the cursor, else
// sorts its slots oldest first and trims the dead from the end. The pool never grows past its
// reserved room: at the cap allocate answers null.
//
// Threads: allocation, update (its upload) and draw belong to the game thread (recorded and
// asserted); simulate steps the live range on the job pool's workers, each on distinct particles,
// and returns when they are done.
class ParticleSystem {
public:
    static constexpr uint64_t kReservedRoom = 100000;
    // Particles each streamed buffer holds; the pool never outgrows it.
    static constexpr uint64_t kGpuCapacity = kReservedRoom;
    static constexpr uint32_t kBufferCount = 3;
    static constexpr uint32_t kFloatsPerParticle = sizeof(Particle) / sizeof(float);
    static constexpr const char* kMaterialPath = "data/gfx/particles/psystem.mat";

    ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Registers the stepping job with the pool (from then on simulate uses it) and, with
    // ParticleGpu::Create, takes the material through the manager (kept only when it is a
    // GLMaterial) and makes the three buffers of kGpuCapacity particles. Once per system.
    void init(ResourceManager& manager, TaskWorker& pool, ParticleGpu gpu);

    // A slot for a new particle, or null when the pool is at its cap with no slot to reuse. A
    // reused slot keeps its previous contents; the caller fills every field.
    Particle* allocate();
    // simulate, then uploads the live range into the next buffer; the buffer drawn from now on is
    // the one written the frame before.
    void update(float dt);
    // Steps the live range and trims dead particles from both of its ends (an emptied range
    // becomes 0, 0).
    void simulate(float dt);
    // Binds the material and draws the draw buffer's particles as points; nothing without a
    // material. The caller has bound the transform block the shader reads.
    void draw();
    // Deletes the GL objects and forgets the material (on the thread whose context made them).
    void releaseGpu();

    // The job pool is the stepping from init on; serial stepping gives the same particles.
    void setStepping(ParticleStepping stepping);

    std::span<const Particle> particles() const { return particles_; }
    uint64_t slotCount() const { return particles_.size(); }
    uint64_t firstLive() const { return firstLive_; }
    uint64_t endLive() const { return endLive_; }
    uint64_t liveCount() const { return endLive_ - firstLive_; }
    uint64_t cursor() const { return cursor_; }
    GLMaterial* material() const { return material_; }
    uint64_t drawIndex() const { return drawIndex_; }
    uint64_t writeIndex() const { return writeIndex_; }
    uint64_t count(uint64_t buffer) const { return counts_[buffer]; }
    const GLVertexArray& buffer(uint64_t index) const { return buffers_[index]; }

private:
    // The slot the allocation takes, or kNoSlot.
    uint64_t chooseSlot();
    uint64_t findDeadFromCursor() const;
    // Sorts [0, endLive) oldest first, trims the dead from its end and returns the slot past them.
    uint64_t compact();
    void trim();
    void upload();
    void makeBuffers();

    static constexpr uint64_t kNoSlot = ~0ull;

    std::vector<Particle> particles_;
    uint64_t firstLive_ = 0;
    uint64_t endLive_ = 0;
    uint64_t cursor_ = 0;
    TaskWorker* pool_ = nullptr;
    uint64_t job_ = 0;
    bool useJob_ = false;
    float stepTime_ = 0;
    GLMaterial* material_ = nullptr;
    std::array<GLVertexArray, kBufferCount> buffers_;
    std::array<uint64_t, kBufferCount> counts_{};
    uint64_t drawIndex_ = 1;
    uint64_t writeIndex_ = 0;
    bool gpuReady_ = false;
    OwnerThread gameThread_;
};

// The two particle systems of a game, shared through its resource manager under kResourceId so
// that what draws particles (the proxies of a world area) finds them there. The game, the tests
// and the look book each bring their own pair.
class ParticleSystemPair : public Resource {
    TQ_RESOURCE_CLASS(ParticleSystemPair)

    static constexpr const char* kResourceId = "ParticleSystems";
    static constexpr uint32_t kSystemCount = 2;

    ParticleSystemPair() = default;
    ParticleSystemPair(const ParticleSystemPair&) = delete;
    ParticleSystemPair& operator=(const ParticleSystemPair&) = delete;

    // Nothing to clear: the systems live as long as the pair.
    void clear() override {}

    // System 0, then system 1.
    void init(ResourceManager& manager, TaskWorker& pool, ParticleGpu gpu);
    void update(float dt);
    void releaseGpu();

    // The pair registered in the manager (or made visible in it), else null.
    static ParticleSystemPair* find(ResourceManager& manager);

    std::array<ParticleSystem, kSystemCount> systems;
};

} // namespace tq
