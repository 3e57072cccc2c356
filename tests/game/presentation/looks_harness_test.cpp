#include "engine/scene/particle_system.h"
#include "engine/ui/ui_text_component.h"
#include "tests/game/presentation/looks_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LooksHarnessGlTest : public tq::test::LooksFixture {};

// The harness in looks mode shares its particle systems through its resources and steps them
// where the application does: after the collision pass, before the match's update, while the
// simulation channel runs in a running match.
TEST_F(LooksHarnessGlTest, StepsTheParticlesAfterTheCollisionPassWhileTheMatchRuns) {
    tq::ParticleSystemPair& pair = looks->particles;
    EXPECT_EQ(tq::ParticleSystemPair::find(harness().resources), &pair);
    EXPECT_EQ(looks->presentation.particles(), &pair);
    for (tq::ParticleSystem& system : pair.systems) {
        tq::Particle* particle = system.allocate();
        ASSERT_NE(particle, nullptr);
        *particle = {};
        particle->velocity.x = 6;
        particle->lifetime = 100;
        particle->damping = 1;
        particle->bounce = -10;
    }
    const auto x = [&](size_t system) { return pair.systems[system].particles()[0].position.x; };
    float beforeUpdate = -1;
    harness().onStep = [&](const char* step) {
        if (std::string(step) == "update")
            beforeUpdate = x(1);
    };
    harness().frame();
    tq::ClockChannel& simulation = harness().clock.channels[0];
    const float moved = 6 * simulation.deltaF;
    EXPECT_GT(moved, 0);
    EXPECT_FLOAT_EQ(beforeUpdate, moved);
    EXPECT_FLOAT_EQ(x(0), moved);
    harness().onStep = nullptr;
    // Held while the simulation channel is paused, and outside a running match.
    simulation.paused = true;
    harness().frame();
    simulation.paused = false;
    match().running = false;
    harness().frame();
    match().running = true;
    EXPECT_FLOAT_EQ(x(0), moved);
    EXPECT_FLOAT_EQ(x(1), moved);
}

// The skill bars joined the interface at the begin: none of their texts shows a bare token.
TEST_F(LooksHarnessGlTest, InterfaceTextsShowNoTokens) {
    std::vector<const tq::UITextComponent*> texts;
    const auto collect = [&](const auto& self, const tq::UIComponent* c) -> void {
        if (const auto* text = dynamic_cast<const tq::UITextComponent*>(c))
            texts.push_back(text);
        for (const tq::UIComponent* child : c->children)
            self(self, child);
    };
    collect(collect, &looks->ui.root);
    EXPECT_GT(texts.size(), 20u);
    for (const tq::UITextComponent* text : texts)
        EXPECT_EQ(text->text().find('@'), std::string::npos) << text->sourceText;
}

} // namespace
