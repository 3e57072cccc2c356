#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/property_bind.h"
#include "engine/render/renderable.h"
#include "engine/scene/entity.h"
#include "game/presentation/tower_display_body.h"
#include "game/rules/tower.h"
#include "tests/game/presentation/looks_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <string>

namespace {

// A tower of the match's duel read from a file of the test, with a look: a quad of the visuals'
// pictures whose material takes the tower's values, and a state machine whose "idle" state adds
// a damage layer and a hit layer (the visuals' 0.3 s entry clip at `hitRate`).
class TowerDisplayGlTest : public tq::test::LooksFixture {
protected:
    std::string data(const char* path) const { return "file://" + tq::test::sourceDir() + "/" + path; }

    std::string towerFile(const std::string& hitRate, bool withIdle = true) {
        const std::string state = withIdle ? "idle" : "standing";
        const std::string text =
            R"(<tower rid="Tower"><transform type="euler">-9 0 0</transform>)"
            R"(<physics rid="PhysicsBody"><invertedMass>0</invertedMass>)"
            R"(<collider rid="alignedbox"><lengths>1 24 2</lengths></collider></physics>)"
            R"(<properties><hitpoints>5</hitpoints><fadetimes damage="0.5" window="0.5" door="0.5"/></properties>)"
            R"(<look rid="Entity"><renderable rid="Renderable"><lod><effect name="fx" default="true">)"
            R"(<material rid="GLMaterial"><shader rid=")" + data("data/shaders/fx.shader") + R"("/>)"
            R"(<texture rid=")" + data("data/gfx/combat/combat.tex") + R"(" tiu="0" bind="pictures"/>)"
            R"(<uniforms>vec2 size = 1, 1; vec4 tint = 1, 1, 1, 1; float damage = 0; float prevdamage = 0; )"
            R"(float damageFade = 0; float lightTopFade = 0; float lightBtmFade = 0</uniforms></material>)"
            R"(<meshdata rid=")" + data("data/gfx/fx/fx_quad.lmva") + R"("/></effect></lod></renderable>)"
            R"(<skeleton rid=")" + data("data/gfx/fx/fx.skel") + R"("/><skin rid="SkinningPalette" joints="1" bind="1"/>)"
            R"(<transformstate rid=")" + data("data/shaderstates/transforms.txstate") + R"("/>)"
            R"(<asmp rid="ASMP"><state name=")" + state + R"("><blender type="add" name="damageAdd">)"
            R"(<input type="clip" source=")" + clip("fx_shown") + R"(" rate="1" loops="1"/>)"
            R"(<input type="add" name="hitAdd"><input type="clip" source=")" + clip("fx_gone") + R"(" rate="1"/>)"
            R"(<input type="clip" name="hitAddClip" source=")" + clip("fx_enter") + R"(" rate=")" + hitRate +
            R"(" loops="1"/></input></blender></state></asmp></look>)"
            R"(<soundsource rid="SoundSource"><parameters gain="0.8" rolloffFactor="0"/></soundsource>)"
            R"(<soundtable rid=")" + data("data/audio/sfx/board/tower.xml") + R"("/></tower>)";
        const std::string path = files.file("tower" + std::to_string(written_++) + ".xml");
        std::ofstream(path) << text;
        return path;
    }
    std::string clip(const char* name) const { return tq::test::sourceDir() + "/data/gfx/fx/" + name + ".anim"; }

    // The tower of the file and its display in the board's pass.
    TowerDisplayBody& display(const std::string& path) {
        // The display goes before its tower, whose sources it stops (a tower owns its display).
        body_.reset();
        tower_.reset(tq::resourceCast<Tower>(
            harness().resources.createInstance(path, false, tq::ResourceOwnership::Caller)));
        EXPECT_NE(tower_, nullptr);
        body_ = std::make_unique<TowerDisplayBody>(*tower_, looks->presentation.lookServices(context()),
                                                   looks->presentation.shownBoard());
        return *body_;
    }
    float property(const char* name) {
        tq::PropertyBase* held = body_->look()->renderable()->defaultMaterial()->findProperty(tq::hashString(name));
        return held ? held->as<float>()->value() : -1;
    }
    void TearDown() override {
        body_.reset();
        tower_.reset();
        LooksFixture::TearDown();
    }

    tq::test::TempDir files;
    std::unique_ptr<Tower> tower_;
    std::unique_ptr<TowerDisplayBody> body_;

private:
    int written_ = 0;
};

// Two levels of damage fade in over the tower's fade time, the damage layer following them; the
// hit layer goes out and comes back over its clip.
TEST_F(TowerDisplayGlTest, DamageFadesInAndTheHitLayerGoesOutAndBack) {
    TowerDisplayBody& shown = display(towerFile("1"));
    ASSERT_NE(shown.look(), nullptr);
    EXPECT_NEAR(shown.hitClipLength(), 0.3f, 1e-4f);
    shown.showDamage(4, 0);
    shown.fadeInDamage(0.5f);
    shown.playHit();
    EXPECT_EQ(property("damage"), 4);
    EXPECT_EQ(property("prevdamage"), 0);
    EXPECT_EQ(property("damageFade"), 0);
    frames(9);
    EXPECT_GT(property("damageFade"), 0.2f);
    EXPECT_LT(property("damageFade"), 0.8f);
    EXPECT_GT(shown.hitWeight(), 0.9f);
    frames(24);
    EXPECT_EQ(property("damageFade"), 1);
    EXPECT_FLOAT_EQ(shown.damageWeight(), 0.4f);
    EXPECT_EQ(shown.hitWeight(), 0);

    // A cut fade shows the new level whole at once.
    shown.showDamage(2, 4);
    shown.fadeInDamage(0.5f);
    shown.cutDamageFade();
    EXPECT_EQ(property("damageFade"), 1);
    EXPECT_FLOAT_EQ(shown.damageWeight(), 0.2f);
}

// A match paused in a hit and restarted: its clock starts again from 0, and the resting tower
// keeps none of the hit, neither at once nor once the new clock passes the old hit's time.
TEST_F(TowerDisplayGlTest, ARestartedMatchsTowerKeepsNothingOfAHitCutShort) {
    TowerDisplayBody& shown = display(towerFile("1"));
    frames(60);
    shown.showDamage(4, 0);
    shown.fadeInDamage(0.5f);
    shown.playHit();
    frames(9);
    match().setPaused(true);
    ASSERT_TRUE(harness().begin());
    shown.rest();
    for (int second = 0; second < 3; ++second) {
        frames(60);
        EXPECT_EQ(shown.damageWeight(), 0) << second;
        EXPECT_EQ(shown.hitWeight(), 0) << second;
    }
}

// A flash lights the door after the given time and puts it out after twice that, on the clock's
// channel 1.
TEST_F(TowerDisplayGlTest, ALightFlashesOutAndBack) {
    TowerDisplayBody& shown = display(towerFile("1"));
    shown.flashLight(TowerLight::Bottom, 0.25f);
    frames(8);
    EXPECT_GT(property("lightBtmFade"), 0.4f);
    EXPECT_EQ(property("lightTopFade"), 0);
    frames(30);
    EXPECT_EQ(property("lightBtmFade"), 0);
}

// A hit clip that never ends gives no hit layer; a look without "idle" gives no layers at all.
TEST_F(TowerDisplayGlTest, LayersThatCannotPlayAreLeftOut) {
    TowerDisplayBody& still = display(towerFile("0"));
    EXPECT_EQ(still.hitClipLength(), 0);
    still.playHit();
    frames(3);
    EXPECT_EQ(still.hitWeight(), 0);

    tq::test::LogCapture log;
    TowerDisplayBody& idleless = display(towerFile("1", false));
    EXPECT_NE(log.text().find("no \"idle\""), std::string::npos);
    idleless.playHit();
    frames(3);
    EXPECT_EQ(idleless.hitWeight(), 0);
}

// Five hits in a row sound on the five sources in turn, each its own.
TEST_F(TowerDisplayGlTest, HitsSoundOnFiveSources) {
    TowerDisplayBody& shown = display(towerFile("1"));
    std::set<const tq::SoundSource*> sources;
    for (uint32_t i = 0; i < 5; ++i) {
        shown.playHitSound("Hit", i);
        EXPECT_TRUE(shown.hitSource(i).playing()) << i;
        sources.insert(shown.hitSource(i).source);
    }
    EXPECT_EQ(sources.size(), 5u);
    shown.playHitSound("Hit", 5);
    shown.playHitSound("Missing", 0);
}

// The game's tower, moved to the first lane's middle: each damage level darkens its stone and
// opens more cracks, its door lights half-way through a flash, and a lost match topples it.
TEST_F(TowerDisplayGlTest, TheGamesTowerShowsItsDamageLightsAndFall) {
    TowerDisplayBody& shown = display("data/gfx/tower/towerp1.xml");
    ASSERT_NE(shown.look(), nullptr);
    EXPECT_GT(shown.hitClipLength(), 0);
    const float x = -6;
    tower_->transform().moveTo({x, 0, 0});
    const auto drawTower = [&] {
        frames(2);
        target.clear();
        looks->lookAt(kCentreX, kCentreY, kHigh, kWidth, kHeight);
        looks->drawBoard();
    };
    const auto brightness = [](tq::test::Rgba p) { return p.r + p.g + p.b; };

    int lastLight = std::numeric_limits<int>::max();
    int lastCracks = -1;
    for (float level : {0.0f, 5.0f, 10.0f}) {
        SCOPED_TRACE(level);
        shown.showDamage(level, level);
        drawTower();
        int light = 0;
        for (float y = 0.5f; y < 4.5f; y += 0.5f)
            light += brightness(pixelAt(x - 0.6f, y)) + brightness(pixelAt(x + 0.6f, y));
        const int cracks = countAround(x, 2.4f, 1.1f, [](tq::test::Rgba p) { return p.a > 200 && p.r + p.g + p.b < 100; });
        EXPECT_LT(light, lastLight);
        EXPECT_GT(cracks, lastCracks);
        lastLight = light;
        lastCracks = cracks;
    }

    shown.showDamage(0, 0);
    const float doorY = 0.3f;
    drawTower();
    const tq::test::Rgba dark = pixelAt(x, doorY);
    shown.flashLight(TowerLight::Bottom, 0.5f);
    frames(28);
    drawTower();
    const tq::test::Rgba lit = pixelAt(x, doorY);
    EXPECT_GT(lit.r, dark.r + 120);
    EXPECT_GT(lit.r, lit.b + 60);

    EXPECT_GT(litAround(x, 4.4f, 0.3f), 0);
    shown.playDefeat();
    frames(90);
    drawTower();
    EXPECT_EQ(litAround(x, 4.4f, 0.3f), 0);
}

} // namespace
