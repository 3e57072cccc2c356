#include "engine/scene/particle_system.h"

#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "tests/engine/scene/particle_stage.h"
#include "tests/support/gl_test_context.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using tq::Particle;
using tq::ParticleSystem;
using tq::test::ParticleStage;
using tq::test::standingParticle;

// Both colours as B, G, R, A words, each channel within the tolerance.
testing::AssertionResult nearColour(uint32_t actual, uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return testing::AssertionSuccess();
}

// The game's particle system drawing into the stage: one frame is an update, then a draw.
class ParticlesGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(stage.make());
        system.init(stage.manager, stage.pool, tq::ParticleGpu::Create);
        ASSERT_NE(system.material(), nullptr);
    }
    void frame(float dt = 0) {
        system.update(dt);
        stage.target.clear();
        system.draw();
    }
    Particle& add(const Particle& p) { return *system.allocate() = p; }
    // The texel at the middle of a sprite's layer.
    uint32_t spriteCentre(int layer) {
        const tq::GLTexture* sprites = system.material()->textures().front().texture;
        uint32_t texel = 0;
        glGetTextureSubImage(sprites->glName(), 0, 16, 16, layer, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, sizeof texel,
                             &texel);
        return texel;
    }

    ParticleStage stage;
    ParticleSystem system;
};

TEST_F(ParticlesGlTest, ALiveParticleDrawsItsSpriteAroundItsProjectedPoint) {
    // Sprite 12, two units (16 pixels) across, at (1, -1): the square from (32, 16) to (48, 32).
    add(standingParticle(12, 2, 1, -1));
    frame();
    frame();
    const int lit = stage.litPixels(32, 16, 48, 32);
    EXPECT_GT(lit, 64);
    EXPECT_EQ(stage.litPixels(), lit);
    EXPECT_TRUE(nearColour(stage.target.pixel(40, 24), spriteCentre(12)));
}

// Sprites stand as their images do: the triangle (layer 18) has its point up.
TEST_F(ParticlesGlTest, SpritesStandUpright) {
    add(standingParticle(18, 2, -2, 0));
    frame();
    frame();
    // The particle's square runs from row 24 to row 40, GL's rows counting up.
    EXPECT_LT(2 * stage.litPixels(8, 36, 24, 40), stage.litPixels(8, 24, 24, 28));
}

TEST_F(ParticlesGlTest, ADeadParticleInTheLiveRangeDrawsNothing) {
    for (float x : {-2.0f, 0.0f, 2.0f})
        add(standingParticle(13, 1, x, 0));
    Particle& middle = const_cast<Particle&>(system.particles()[1]);
    middle.age = middle.lifetime;
    frame();
    frame();
    // Uploaded with the live range, but hidden by the shader.
    EXPECT_EQ(system.count(system.drawIndex()), 3u);
    EXPECT_GT(stage.litPixels(12, 28, 20, 36), 0);
    EXPECT_EQ(stage.litPixels(28, 28, 36, 36), 0);
    EXPECT_GT(stage.litPixels(44, 28, 52, 36), 0);
}

TEST_F(ParticlesGlTest, AnEmptySystemUploadsNothingAndDrawsZeroPoints) {
    const float marks[ParticleSystem::kFloatsPerParticle] = {7, 7, 7, 7};
    for (uint64_t i = 0; i < ParticleSystem::kBufferCount; ++i)
        glNamedBufferSubData(system.buffer(i).vertexBuffers().front().name, 0, sizeof marks, marks);
    GLuint query = 0;
    glCreateQueries(GL_PRIMITIVES_GENERATED, 1, &query);
    for (uint64_t i = 0; i < ParticleSystem::kBufferCount; ++i) {
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        frame(0.1f);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint points = 1;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &points);
        EXPECT_EQ(points, 0u);
        EXPECT_EQ(system.count(i), 0u);
    }
    glDeleteQueries(1, &query);
    for (uint64_t i = 0; i < ParticleSystem::kBufferCount; ++i) {
        float held[ParticleSystem::kFloatsPerParticle] = {};
        glGetNamedBufferSubData(system.buffer(i).vertexBuffers().front().name, 0, sizeof held, held);
        EXPECT_EQ(held[0], 7.0f) << i;
    }
    EXPECT_EQ(stage.litPixels(), 0);
}

// The buffer drawn is the one written the frame before, never the one being written: a particle
// allocated in a frame shows from the next, where the previous frame left it.
TEST_F(ParticlesGlTest, AParticleAllocatedThisFrameShowsFromTheNextFrame) {
    Particle moving = standingParticle(13, 1, -2, 0);
    moving.velocity.x = 8;
    add(moving);
    frame(0.125f);
    EXPECT_EQ(stage.litPixels(), 0);
    EXPECT_EQ(system.drawIndex(), (system.writeIndex() + 1) % ParticleSystem::kBufferCount);
    // Stepped to x = 0 now, drawn at x = -1 where the first frame's upload had it.
    frame(0.125f);
    EXPECT_GT(stage.litPixels(20, 28, 28, 36), 0);
    EXPECT_EQ(stage.litPixels(28, 28, 36, 36), 0);
    for (int i = 0; i < 4; ++i) {
        frame(0);
        EXPECT_EQ(system.drawIndex(), (system.writeIndex() + 1) % ParticleSystem::kBufferCount) << i;
    }
}

TEST_F(ParticlesGlTest, IdsPastTheLastSpriteClampAndAgeingParticlesFade) {
    add(standingParticle(40, 2, -2, 2));
    add(standingParticle(ParticleStage::kLastSprite, 2, -2, -2));
    Particle young = standingParticle(0, 2, 2, 2);
    young.lifetime = 1;
    add(young);
    Particle old = young;
    old.position.y = -2;
    old.age = 0.9f;
    add(old);
    frame();
    frame();
    // Id 40 draws the last sprite, pixel for pixel.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(stage.target.pixel(8 + x, 40 + y), stage.target.pixel(8 + x, 8 + y)) << x << ", " << y;
    const uint32_t fresh = stage.target.pixel(ParticleStage::pixelOf(2), ParticleStage::pixelOf(2));
    const uint32_t faded = stage.target.pixel(ParticleStage::pixelOf(2), ParticleStage::pixelOf(-2));
    EXPECT_EQ(fresh >> 24, 0xFFu);
    EXPECT_GT(faded >> 24, 0u);
    EXPECT_LT(faded >> 24, 0x20u);
}

} // namespace
