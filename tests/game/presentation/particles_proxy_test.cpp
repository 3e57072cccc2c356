/*
 * Checks how a ParticlesProxy reads the number of a particle system and finds that system through
 * the manager it is loaded with. The first tests load short XML texts and cover accepted numbers,
 * the default and refusals. A later one loads a whole area whose proxies reach the pair through a
 * second manager, and the last draws a proxy and counts lit pixels. Wherever a system is expected,
 * the pair is registered before the proxy loads.
 */
#include "game/presentation/particles_proxy.h"

#include "engine/core/resource_manager.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/world_area.h"
#include "tests/engine/scene/particle_stage.h"
#include "tests/engine/scene/read_xml.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tq::ResourceState;

// A manager sharing a pair of particle systems, as the game's does.
struct SharedPair {
    // Caller ownership leaves the pair to this struct, which holds it as a plain member that no
    // one else may delete.
    SharedPair() { manager.registerResource(&pair, tq::ParticleSystemPair::kResourceId, tq::ResourceOwnership::Caller); }

    tq::ResourceManager manager;
    tq::ParticleSystemPair pair;
};

TEST(ParticlesProxyTest, ReadsItsSystemAndFindsItThroughItsManager) {
    const struct {
        const char* xml;
        // A missing system element and a missing num attribute both give index 0.
        int32_t index;
    } cases[] = {
        {R"(<p rid="ParticlesProxy"><system num="1"/></p>)", 1},
        {R"(<p rid="ParticlesProxy"><system num="0"/></p>)", 0},
        {R"(<p rid="ParticlesProxy"/>)", 0},
        {R"(<p rid="ParticlesProxy"><system/></p>)", 0},
    };
    SharedPair shared;
    for (const auto& c : cases) {
        ParticlesProxy proxy;
        EXPECT_EQ(tq::test::loadXml(proxy, c.xml, &shared.manager), ResourceState::Loaded) << c.xml;
        EXPECT_EQ(proxy.systemIndex(), c.index) << c.xml;
        EXPECT_EQ(proxy.system(), &shared.pair.systems[static_cast<size_t>(c.index)]) << c.xml;
    }
    // Without a pair in its manager the proxy has nothing to draw.
    tq::ResourceManager bare;
    // The missing pair does not fail the load: the proxy still ends up Loaded, and only system()
    // reports the lack by returning null.
    ParticlesProxy alone;
    EXPECT_EQ(tq::test::loadXml(alone, R"(<p rid="ParticlesProxy"><system num="1"/></p>)", &bare), ResourceState::Loaded);
    EXPECT_EQ(alone.system(), nullptr);
}

TEST(ParticlesProxyTest, RefusesANumberThatNamesNoSystem) {
    SharedPair shared;
    // The pair has systems 0 and 1, so 2 is the first number past the end. 7000000000 does not fit
    // in 32 bits and has to be refused, not wrapped into some other number.
    for (const char* num : {"2", "-1", "7000000000", "one", ""}) {
        tq::test::LogCapture capture;
        ParticlesProxy proxy;
        const std::string xml = std::string(R"(<p rid="ParticlesProxy"><system num=")") + num + R"("/></p>)";
        EXPECT_EQ(tq::test::loadXml(proxy, xml.c_str(), &shared.manager), ResourceState::Refused) << num;
        EXPECT_EQ(proxy.system(), nullptr) << num;
        // One line says why; the resource base adds its own line for every refused read.
        const std::string log = capture.take();
        // The match starts at the newline, so the name begins at why + 1. Searching again from why
        // + 2 skips this mention and finds only a later one.
        const size_t why = log.find("\nParticlesProxy: refused system \"" + std::string(num) + "\"");
        EXPECT_NE(why, std::string::npos) << log;
        EXPECT_EQ(log.find("ParticlesProxy", why + 2), std::string::npos) << log;
    }
}

// The world's main area places a proxy of each system.
TEST(ParticlesProxyTest, TheMainAreaDrawsBothSystems) {
    tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    SharedPair shared;
    tq::ResourceManager areas;
    auto* area = tq::resourceCast<tq::WorldArea>(areas.get("data/world/main.area"));
    ASSERT_NE(area, nullptr);
    // The pair is registered in shared.manager and not in areas, so the proxies can find it only
    // through this pointer. It must be set before the reload that reads them again.
    area->sharedManager = &shared.manager;
    ASSERT_EQ(area->reload(ResourceState::LoadRequested, &areas), ResourceState::Loaded);
    for (size_t index : {0u, 1u}) {
        const std::string name = "ParticlesProxy" + std::to_string(index);
        auto* proxy = dynamic_cast<ParticlesProxy*>(area->findItem(tq::hashString(name)));
        ASSERT_NE(proxy, nullptr) << name;
        EXPECT_EQ(proxy->state(), ResourceState::Loaded) << name;
        EXPECT_EQ(proxy->system(), &shared.pair.systems[index]) << name;
    }
}

class ParticlesProxyGlTest : public tq::test::GlFixture {};

TEST_F(ParticlesProxyGlTest, EachProxyDrawsItsOwnSystemOnly) {
    tq::test::ParticleStage stage;
    ASSERT_TRUE(stage.make());
    tq::ParticleSystemPair pair;
    pair.init(stage.manager, stage.pool, tq::ParticleGpu::Create);
    stage.manager.registerResource(&pair, tq::ParticleSystemPair::kResourceId, tq::ResourceOwnership::Caller);
    ParticlesProxy proxy;
    ASSERT_EQ(tq::test::loadXml(proxy, R"(<p rid="ParticlesProxy"><system num="1"/></p>)", &stage.manager),
              ResourceState::Loaded);
    *pair.systems[0].allocate() = tq::test::standingParticle(13, 1, -2, 0);
    *pair.systems[1].allocate() = tq::test::standingParticle(13, 1, 2, 0);
    pair.update(0);
    pair.update(0);
    proxy.draw(0);
    // The particles stand at x -2 in system 0 and x 2 in system 1. The proxy names system 1, so
    // the left window stays dark and the right one is lit.
    EXPECT_EQ(stage.litPixels(12, 28, 20, 36), 0);
    EXPECT_GT(stage.litPixels(44, 28, 52, 36), 0);
    pair.releaseGpu();
}

} // namespace
