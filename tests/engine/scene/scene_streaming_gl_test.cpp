// The scene from file to pixels: a world map whose one zone holds a lit crate is streamed in
// by the world manager's worker on a context of its own, culled by a scene view and drawn
// through the view's camera into a framebuffer.
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/render/transform_state.h"
#include "engine/scene/scene_view_manager.h"
#include "engine/scene/world_manager.h"
#include "engine/scene/world_map.h"

#include "tests/engine/render/texture_test_support.h"
#include "tests/support/colour_target.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/poll_until.h"
#include "tests/support/scoped_global_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context_binder.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kLitShader = R"(<shader rid="GLShader">
<block location="0">TransformBlock</block>
<source type="vertex"><![CDATA[
#version 450 core
layout(std140) uniform TransformBlock {
    mat4 projection;
    mat4 view;
    mat4 model;
    mat4 projectionView;
    mat4 projectionViewModel;
    mat4 viewModel;
    vec4 cameraPosition;
    vec4 reserved0;
    ivec4 viewport;
    vec2 reserved1;
    uint frameCount;
    float frameTime;
    float clockTime;
};
layout(location = 0) in vec3 position;
void main() { gl_Position = projectionViewModel * vec4(position, 1.0); }
]]></source>
<source type="fragment"><![CDATA[
#version 450 core
uniform vec4 colour;
out vec4 fragment;
void main() { fragment = colour; }
]]></source></shader>)";

constexpr const char* kArea = R"(<area rid="AREA">
  <visibility><group type="linear" name="props"/></visibility>
  <lightgroups><group type="linear" name="lights"/></lightgroups>
  <static>
    <entity name="crate" visibility="props">
      <prototype rid="Entity">
        <renderable rid="Renderable"><lod><effect name="lit"><material rid="file://red.mat"/>
          <primitive type="CUBE"/></effect></lod></renderable>
        <culling rid="sphere"><radius>0.9</radius></culling>
        <transformstate rid="file://scene.txstate"/>
      </prototype>
    </entity>
    <entity name="behind" visibility="props">
      <prototype rid="Entity">
        <renderable rid="Renderable"><lod><effect name="lit"><material rid="file://red.mat"/>
          <primitive type="CUBE"/></effect></lod></renderable>
        <culling rid="sphere"><radius>0.9</radius></culling>
      </prototype>
      <transform type="euler">0 0 40</transform>
    </entity>
    <light name="lamp" group="lights"><prototype rid="PointLight"/></light>
  </static>
</area>)";

constexpr const char* kMap = R"(<worldmap rid="WMAP">
  <zone name="room"><content rid="file://room.area"/>
    <area><p x="-50" y="-50"/><p x="50" y="-50"/><p x="50" y="50"/><p x="-50" y="50"/></area></zone>
</worldmap>)";

class SceneStreamingGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        dir.write("lit.shader", kLitShader);
        dir.write("red.mat", R"(<m rid="GLMaterial"><shader rid="file://lit.shader"/>
            <uniforms>vec4 colour = 1, 0, 0, 1</uniforms></m>)");
        dir.write("scene.txstate", R"(<state rid="TransformState" bind="0"/>)");
        dir.write("room.area", kArea);
        mapPath = dir.write("world.wmap", kMap);
    }

    // Starts the world on the pool and streams the map's one zone in.
    void streamRoom(tq::WorldManager& world, tq::ResourceManager& resources) {
        auto* map = tq::resourceCast<tq::WorldMap>(resources.get(mapPath));
        ASSERT_NE(map, nullptr);
        bool loaded = false;
        tq::Subscription onLoaded = bus.subscribe("WM_AreaLoaded", [&](const tq::Message&) { return loaded = true; });
        world.start();
        world.addZones(map->zones());
        ASSERT_TRUE(tq::test::pollUntil([&] {
            const int code = world.update({0, 0, 0});
            bus.pump();
            return loaded && code == 1;
        }));
    }

    tq::test::TempDir dir;
    std::string mapPath;
    tq::MessageBus bus;
    tq::test::ScopedGlobalBus published{&bus};
};

TEST_F(SceneStreamingGlTest, AStreamedAreaIsCulledAndDrawnThroughAView) {
    tq::test::SharedContextPool shared(gl_);
    ASSERT_TRUE(shared.worker.ok()) << shared.worker.error();

    tq::ResourceManager resources;
    tq::WorldManager world{shared.pool};
    streamRoom(world, resources);
    if (HasFatalFailure())
        return;

    tq::Camera camera{30, 1, 0.1f, 100, {0, 0, 5}, {0, 0, 0}};
    tq::SceneViewManager views;
    views.setWorldManager(&world);
    tq::SceneView* view = views.addView(&camera);
    views.update();
    tq::WorldArea* room = world.zonesByName.at("room")->content;
    ASSERT_EQ(view->opaque.size(), 1u);
    EXPECT_EQ(view->opaque[0], room->findItem(tq::hashString("crate")));
    ASSERT_EQ(view->pointLights.size(), 1u);
    EXPECT_EQ(view->pointLights[0], room->findItem(tq::hashString("lamp")));

    tq::test::ColourTarget target;
    ASSERT_TRUE(target.make(32, 32));
    tq::TransformState* state = view->opaque[0]->transformState();
    ASSERT_NE(state, nullptr);
    state->setProjection(camera.projectionMatrix(), false);
    state->setView(camera.world().inverseMatrix(), true);
    for (tq::EntityInterface* entity : view->opaque)
        entity->draw(0);

    // The cube's near face spans about 0.83 of the view's height: some 13 pixels of 32.
    int red = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            red += target.pixel(x, y) == tq::test::kRed ? 1 : 0;
    EXPECT_EQ(target.pixel(16, 16), tq::test::kRed);
    EXPECT_EQ(target.pixel(11, 11), tq::test::kRed);
    EXPECT_EQ(target.pixel(2, 2), 0u);
    EXPECT_EQ(target.pixel(29, 16), 0u);
    EXPECT_GT(red, 140);
    EXPECT_LT(red, 260);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    world.stop();
}

// The worker streamed the area in on its own context, but the vertex array objects its items
// got when drawn are the drawing context's: they cannot be deleted from any other, so stopping
// the world lets the area go on the thread that stops it. Deleted from the worker's context,
// they stayed behind on the drawing one, naming buffers already gone.
TEST_F(SceneStreamingGlTest, StoppingTheWorldLetsGoTheVertexArraysItsItemsDrew) {
    tq::test::SharedContextPool shared(gl_);
    ASSERT_TRUE(shared.worker.ok()) << shared.worker.error();
    tq::ResourceManager resources;
    tq::WorldManager world{shared.pool};
    streamRoom(world, resources);
    if (HasFatalFailure())
        return;
    const auto vertexArrays = [] {
        std::vector<GLuint> names;
        for (GLuint name = 1; name < 256; ++name)
            if (glIsVertexArray(name))
                names.push_back(name);
        return names;
    };
    const std::vector<GLuint> before = vertexArrays();
    tq::test::ColourTarget target;
    ASSERT_TRUE(target.make(8, 8));
    tq::WorldArea* room = world.zonesByName.at("room")->content;
    for (const char* name : {"crate", "behind"})
        dynamic_cast<tq::EntityInterface*>(room->findItem(tq::hashString(name)))->draw(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<GLuint> drawn = vertexArrays();
    ASSERT_GT(drawn.size(), before.size());

    world.stop();
    EXPECT_EQ(vertexArrays(), before);
}

} // namespace
