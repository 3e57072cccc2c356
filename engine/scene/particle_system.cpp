/*
 * Simulates particles in a fixed pool and draws them as points from a ring of vertex buffers.
 * Slots from firstLive_ up to, but not including, endLive_ form the range in use; allocate widens
 * it and trim shrinks it from both ends. Each update steps that range, serially or as a pool job,
 * then uploads it to the buffer at writeIndex_, while draw reads the one at drawIndex_ with the
 * count stored for it. init must come before stepping on the job pool. Without usable buffers the
 * simulation still runs, and upload and draw return early.
 */
#include "engine/scene/particle_system.h"

#include "engine/core/assert.h"
#include "engine/core/resource_manager.h"
#include "engine/core/task_worker.h"
#include "engine/render/gl_material.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

// A bounce slower than this stops the particle on the floor.
constexpr float kRestingSpeed = 0.2f;
constexpr float kBounceFactor = -0.75f;
// Floats before each attribute's four values in a particle.
constexpr uint32_t kPositionAgeOffset = 0;
constexpr uint32_t kVelocityOffset = 4;
constexpr uint32_t kLooksOffset = 8;
constexpr uint32_t kComponents = 4;

} // namespace

void Particle::step(float dt) {
    age += dt;
    // Age is held at lifetime and nothing else changes, so stepping an expired particle again has
    // no further effect.
    if (age >= lifetime) {
        age = lifetime;
        return;
    }
    sinXAngle += dt * sinXAngleInc;
    sinYAngle += dt * sinYAngleInc;
    // damping is the share of velocity kept per second, whatever the frame rate: with 0.25, one
    // step of a second keeps 0.25, and two half-second steps keep 0.5 * 0.5, the same.
    const float k = std::pow(damping, dt);
    velocity.x = velocity.x * k;
    velocity.y = (velocity.y + dt * gravity) * k;
    // The sway moves the position without entering velocity, so damping does not wear it down.
    position.x += (std::sin(sinXAngle) * sinXAmplitude + velocity.x) * dt;
    position.y += (std::sin(sinYAngle) * sinYAmplitude + velocity.y) * dt;
    if (position.y < bounce) {
        position.y = bounce;
        // A fall at 4 comes back as a rise at 3. A fall at 0.25 would rise at 0.1875, below the
        // resting speed, so it becomes 0.
        velocity.y *= kBounceFactor;
        if (std::fabs(velocity.y) < kRestingSpeed)
            velocity.y = 0;
    }
}

ParticleSystem::ParticleSystem() { particles_.reserve(kReservedRoom); }

void ParticleSystem::init(ResourceManager& manager, TaskWorker& pool, ParticleGpu gpu) {
    TQ_ASSERT(pool_ == nullptr);
    pool_ = &pool;
    // Item 0 of the job is slot firstLive_. The job holds this object's address, so the system
    // must stay where it is once initialised.
    job_ = pool.addJob([this](uint64_t item, uint32_t) { particles_[firstLive_ + item].step(stepTime_); });
    useJob_ = true;
    if (gpu == ParticleGpu::Skip)
        return;
    material_ = resourceCast<GLMaterial>(manager.get(kMaterialPath));
    makeBuffers();
}

void ParticleSystem::makeBuffers() {
    gpuReady_ = true;
    for (GLVertexArray& buffer : buffers_) {
        const uint32_t name =
            buffer.addFloatBuffer(nullptr, kGpuCapacity * kFloatsPerParticle, kFloatsPerParticle, GL_STREAM_DRAW);
        buffer.addAttribute(name, 0, kComponents, kPositionAgeOffset);
        buffer.addAttribute(name, 1, kComponents, kVelocityOffset);
        buffer.addAttribute(name, 2, kComponents, kLooksOffset);
        buffer.setDefaultMode(GL_POINTS);
        buffer.vao();
        // One buffer without a name turns off upload and draw for the whole ring.
        gpuReady_ = gpuReady_ && name != 0;
    }
    writeIndex_ = 0;
    drawIndex_ = 1;
    // With zero counts, a buffer not yet written draws no points.
    counts_ = {};
}

void ParticleSystem::setStepping(ParticleStepping stepping) {
    TQ_ASSERT(stepping == ParticleStepping::Serial || pool_ != nullptr);
    useJob_ = stepping == ParticleStepping::JobPool;
}

void ParticleSystem::releaseGpu() {
    for (GLVertexArray& buffer : buffers_)
        buffer.clear();
    counts_ = {};
    material_ = nullptr;
    gpuReady_ = false;
}

// The slot still holds its former particle's values, so the caller must fill it. Use the pointer
// before the next allocate, since compact may move particles between slots.
Particle* ParticleSystem::allocate() {
    gameThread_.claim();
    cursor_ = chooseSlot();
    if (cursor_ >= particles_.size())
        return nullptr;
    if (cursor_ < firstLive_)
        firstLive_ = cursor_;
    else if (cursor_ >= endLive_)
        endLive_ = cursor_ + 1;
    return &particles_[cursor_];
}

// Tries the cheap choices first: the slot just before the range, then the one just after. The pool
// gets its full size on the first allocation. Only when the range spans the whole pool does it
// search for a dead slot, and then compact.
uint64_t ParticleSystem::chooseSlot() {
    if (firstLive_ > 0)
        return firstLive_ - 1;
    if (endLive_ < particles_.size())
        return endLive_;
    if (endLive_ < kReservedRoom) {
        particles_.resize(kReservedRoom);
        return endLive_;
    }
    const uint64_t dead = findDeadFromCursor();
    return dead != kNoSlot ? dead : compact();
}

uint64_t ParticleSystem::findDeadFromCursor() const {
    // Starting at the last slot handed out keeps a run of allocations from rescanning the same
    // particles.
    for (uint64_t slot = cursor_; slot < endLive_; ++slot)
        if (particles_[slot].dead())
            return slot;
    return kNoSlot;
}

uint64_t ParticleSystem::compact() {
    std::sort(particles_.begin(), particles_.begin() + static_cast<std::ptrdiff_t>(endLive_),
              [](const Particle& a, const Particle& b) { return a.age > b.age; });
    firstLive_ = 0;
    while (endLive_ > 0 && particles_[endLive_ - 1].dead())
        --endLive_;
    // If the last particle is still alive, this equals the pool size, which allocate turns into
    // null.
    return endLive_;
}

void ParticleSystem::simulate(float dt) {
    if (useJob_) {
        // The job takes only an item number, so the time step must be stored before it runs.
        stepTime_ = dt;
        pool_->run(job_, liveCount());
    } else {
        for (uint64_t slot = firstLive_; slot < endLive_; ++slot)
            particles_[slot].step(dt);
    }
    trim();
}

// Only the ends are trimmed. A dead particle between two live ones stays in the range and is still
// stepped.
void ParticleSystem::trim() {
    while (firstLive_ < endLive_ && particles_[firstLive_].dead())
        ++firstLive_;
    while (endLive_ > firstLive_ && particles_[endLive_ - 1].dead())
        --endLive_;
    if (firstLive_ == endLive_)
        firstLive_ = endLive_ = 0;
}

void ParticleSystem::update(float dt) {
    gameThread_.claim();
    simulate(dt);
    // Both indices advance once per update, so drawing stays one place ahead of the next write
    // around the ring.
    drawIndex_ = (drawIndex_ + 1) % kBufferCount;
    upload();
    // Stored even when nothing was uploaded, so that a count of 0 hides the buffer's old contents.
    counts_[writeIndex_] = liveCount();
    writeIndex_ = (writeIndex_ + 1) % kBufferCount;
}

// The pool never outgrows the buffers, so they are never specified again.
void ParticleSystem::upload() {
    const uint64_t live = liveCount();
    TQ_ASSERT(live <= kGpuCapacity);
    if (live == 0 || !gpuReady_)
        return;
    // Particles are copied as raw memory, so the first twelve floats of Particle must keep the
    // order that the attribute offsets 0, 4 and 8 expect. The first slot in use lands at the
    // buffer's start, which is why draw begins at vertex 0.
    glNamedBufferSubData(buffers_[writeIndex_].vertexBuffers().front().name, 0,
                         static_cast<GLsizeiptr>(live * sizeof(Particle)), &particles_[firstLive_]);
}

void ParticleSystem::draw() {
    gameThread_.claim();
    if (!material_ || !gpuReady_)
        return;
    GLVertexArray& buffer = buffers_[drawIndex_];
    material_->bind(MaterialBind::kAll);
    // Lets the vertex shader set the size of each point.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glBindVertexArray(buffer.vao());
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(counts_[drawIndex_]));
    glBindVertexArray(0);
}

void ParticleSystemPair::init(ResourceManager& manager, TaskWorker& pool, ParticleGpu gpu) {
    for (ParticleSystem& system : systems)
        system.init(manager, pool, gpu);
}

void ParticleSystemPair::update(float dt) {
    for (ParticleSystem& system : systems)
        system.update(dt);
}

void ParticleSystemPair::releaseGpu() {
    for (ParticleSystem& system : systems)
        system.releaseGpu();
}

ParticleSystemPair* ParticleSystemPair::find(ResourceManager& manager) {
    return resourceCast<ParticleSystemPair>(manager.find(kResourceId));
}

} // namespace tq
