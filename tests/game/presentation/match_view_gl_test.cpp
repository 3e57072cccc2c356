/*
 * Renders small scenes through a MatchView into an offscreen colour target and compares single
 * pixels with the colours expected. The fixture writes shader, material and texture files to a
 * temporary directory, builds entities and areas from XML strings that name them, and then a test
 * fills the visible lists, loads the view, renders and reads back. Suns go into the world before
 * the view is loaded, while the visible lists are handed over again at each render. Other tests
 * check target sizes, sample counts, marker passes and the steps of MatchViewWindow without
 * reading pixels.
 */
#include "game/presentation/match_view.h"

#include "engine/scene/scene_view_manager.h"
#include "game/presentation/match_view_window.h"
#include "tests/game/rules/own_match_context.h"

#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/sample_count.h"
#include "engine/render/transform_state.h"
#include "engine/scene/entity.h"
#include "engine/scene/ortho_camera.h"
#include "engine/scene/visible_view.h"
#include "engine/scene/world_manager.h"
#include "engine/scene/world_zone.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/support/colour_target.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A flat colour over the primitive quad, placed by the entity and halved in size.
constexpr const char* kFlatVertex = R"(#version 450 core
layout(std140) uniform TransformBlock {
    mat4 projection; mat4 view; mat4 model; mat4 projectionView; mat4 projectionViewModel; mat4 viewModel;
    vec4 cameraPosition; vec4 reserved0; ivec4 viewport; vec2 reserved1; uint frameCount; float frameTime;
    float clockTime;
};
layout(location = 0) in vec2 corner;
void main() { gl_Position = projectionViewModel * vec4(corner * 0.5, 0.0, 1.0); }
)";
// The uniforms block of a quad's material sets colour. The suns' materials use this same shader,
// which declares none of their uniforms, so those values can act only where the view reads them
// from the material.
constexpr const char* kFlatFragment = R"(#version 450 core
uniform vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";

// A relative path, used both for the view's own state and inside the XML of each quad.
constexpr const char* kTransforms = "data/shaderstates/transforms.txstate";

// Channels run from 0 to 255 but are signed, so that a difference of two can go below zero before
// std::abs.
struct Rgba {
    int r, g, b, a;
};

// Blue sits in the lowest byte and alpha in the highest: 0xffff0000 gives r 255, g 0, b 0, a 255.
// The last shift needs no mask because the value is unsigned and 32 bits wide.
Rgba unpack(uint32_t bgra) {
    return {static_cast<int>((bgra >> 16) & 0xff), static_cast<int>((bgra >> 8) & 0xff),
            static_cast<int>(bgra & 0xff), static_cast<int>(bgra >> 24)};
}

// Alpha is not compared. The checks do not stop at the first failure, so one run reports each
// channel that is off.
void expectNear(Rgba got, Rgba want, int tolerance, const char* what) {
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << what << " red " << got.r;
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << what << " green " << got.g;
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << what << " blue " << got.b;
}

class MatchViewGlTest : public tq::test::GlFixture {
protected:
    // With 32 pixels a side, a centred quad of half the view covers pixels 8 to 23, which leaves
    // the centre inside it and pixel 1 well outside.
    static constexpr uint32_t kSize = 32;

    void SetUp() override {
        GlFixture::SetUp();
        // A fatal failure or skip in the base only returns from the base's SetUp, so it has to be
        // asked for here before anything else is set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        state_ = tq::resourceCast<tq::TransformState>(resources_.get(kTransforms));
        ASSERT_NE(state_, nullptr);
        write("flat.vert", kFlatVertex);
        write("flat.frag", kFlatFragment);
        write("flat.shader", R"(<shader rid="GLShader"><source type="vertex" rid="file://flat.vert"/>
            <source type="fragment" rid="file://flat.frag"/><block location="0">TransformBlock</block></shader>)");
        write("tile.tex", R"(<texture rid="GLTexture2D"><rawimage width="2" height="2"/></texture>)");
        ASSERT_TRUE(window_.make(kSize, kSize));
    }

    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a loader can open it.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(temp_.path() / name) << text;
    }

    // An entity of a flat-coloured quad at (x, y, z), half the camera's view wide.
    tq::Entity& quad(const std::string& colour, float x, float y, float z) {
        // Numbered by the entities made so far (q0.mat, q1.mat), so one quad's colour never
        // overwrites another's file. The entity is added to the list only at the end, which keeps
        // the number right.
        const std::string material = "q" + std::to_string(entities_.size()) + ".mat";
        write(material, "<material rid=\"GLMaterial\"><shader rid=\"file://flat.shader\"/><uniforms>vec4 colour = " +
                            colour + "</uniforms></material>");
        auto entity = std::make_unique<tq::Entity>();
        const std::string text = "<e rid=\"Entity\"><transform type=\"euler\">" + std::to_string(x) + " " +
                                 std::to_string(y) + " " + std::to_string(z) +
                                 "</transform><renderable rid=\"Renderable\"><lod><effect name=\"flat\"><material "
                                 "rid=\"file://" +
                                 (temp_.path() / material).string() +
                                 "\"/><primitive type=\"quad\" draw=\"triangle_strip\"/></effect></lod></renderable>"
                                 "<transformstate rid=\"file://" + std::string(kTransforms) + "\"/></e>";
        // A non-fatal check, since the fatal ones cannot be used in a function that returns a
        // value.
        EXPECT_EQ(tq::test::loadXml(*entity, text.c_str(), &resources_), tq::ResourceState::Loaded);
        entities_.push_back(std::move(entity));
        // The entity lives on the heap and entities_ owns it, so the reference, and the pointer
        // the visible lists keep, stay good when the vector grows.
        return *entities_.back();
    }

    // A world whose own area holds the "Sun" entities of the materials' uniforms and textures.
    void addSuns(const std::vector<std::string>& materials) { loadSuns(world_.area, materials, "sun"); }

    // The area of the world's one zone, loaded and holding the suns (materials named after the
    // prefix).
    void addZoneSuns(const std::vector<std::string>& materials) {
        // The prefix differs from that of addSuns, so a test that uses both gets zonesun0.mat and
        // sun0.mat as separate files.
        loadSuns(zoneArea_, materials, "zonesun");
        world_.addZones({{.name = "zone", .content = &zoneArea_}});
        // The zone's state is set by hand, as its content was already loaded from the string
        // above.
        world_.zonesByName.at("zone")->state = tq::ZoneState::Loaded;
    }

    // Writes one material file per sun, then builds a single area whose static entities all carry
    // the name "Sun", in the order of the materials.
    void loadSuns(tq::WorldArea& target, const std::vector<std::string>& materials, const std::string& prefix) {
        std::string area = R"(<area rid="AREA"><visibility><group type="linear" name="sky"/></visibility><static>)";
        for (size_t i = 0; i < materials.size(); ++i) {
            const std::string name = prefix + std::to_string(i) + ".mat";
            write(name, "<material rid=\"GLMaterial\"><shader rid=\"file://flat.shader\"/>" + materials[i] +
                            "</material>");
            area += "<entity name=\"Sun\" visibility=\"sky\"><prototype rid=\"Entity\"><renderable "
                    "rid=\"Renderable\"><lod><effect name=\"sun\"><material rid=\"file://" +
                    (temp_.path() / name).string() +
                    "\"/><primitive type=\"quad\"/></effect></lod></renderable></prototype></entity>";
        }
        area += "</static></area>";
        tq::test::loadXml(target, area.c_str(), &resources_);
        // Parsing alone is not enough: the area has to come out of this second step as Loaded.
        ASSERT_EQ(target.reload(tq::ResourceState::LoadDeferred, &resources_), tq::ResourceState::Loaded);
    }

    // The world may be null, for tests that need no sun, and zero samples means targets that are
    // not multisampled.
    void load(tq::WorldManager* world, uint32_t samples = 0) {
        // The view draws its result into this framebuffer, where the tests read it back.
        view_.windowFramebuffer = window_.framebuffer.glName();
        view_.load({.resources = &resources_,
                    .transformState = state_,
                    .world = world,
                    .windowWidth = kSize,
                    .windowHeight = kSize,
                    .samples = samples});
    }

    void render() {
        view_.render(&visible_);
        // Binds the window for both drawing and reading, whatever the frame left bound, so that
        // pixels are then read from it.
        glBindFramebuffer(GL_FRAMEBUFFER, window_.framebuffer.glName());
    }

    Rgba centre() { return unpack(window_.pixel(kSize / 2, kSize / 2)); }

    // Members are destroyed from the last to the first: the view goes before the entities, camera,
    // window, world and resources it was given, and the world goes before zoneArea_, which it
    // holds by pointer.
    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::test::TempDir temp_;
    tq::ResourceManager resources_;
    tq::TransformState* state_ = nullptr;
    tq::WorldArea zoneArea_;
    tq::WorldManager world_;
    tq::test::ColourTarget window_;
    tq::OrthoCamera camera_;
    tq::VisibleView visible_{&camera_};
    std::vector<std::unique_ptr<tq::Entity>> entities_;
    MatchView view_;
};

constexpr const char* kNeutralSun =
    "<uniforms>vec4 ScreenHueSatLight = 0, 1, 1, 0; float overlayPower = 0; float normalPower = 0; float "
    "overlayOpacity = 0; vec4 contrastABCD = 0, 1, 0, 0; float contrastE = 0</uniforms>";
// Differs from the neutral sun only in the first number, the hue shift in turns: 0.5 is 180
// degrees, which takes red to cyan.
constexpr const char* kHalfTurnSun =
    "<uniforms>vec4 ScreenHueSatLight = 0.5, 1, 1, 0; float overlayPower = 0; float normalPower = 0; float "
    "overlayOpacity = 0; vec4 contrastABCD = 0, 1, 0, 0; float contrastE = 0</uniforms>";

TEST_F(MatchViewGlTest, TargetsFollowQualityWindowAndSampleCounts) {
    MatchView view;
    view.load({.resources = &resources_, .transformState = state_, .windowWidth = 2560, .windowHeight = 1440,
               .quality = SceneQuality::Low, .samples = 0});
    // The low quality caps the width at 1600 and keeps the shape: 2560 to 1600 is a factor of
    // 0.625, and 1440 times 0.625 is 900. The screen size stays that of the window.
    EXPECT_EQ(view.targetWidth(), 1600u);
    EXPECT_EQ(view.targetHeight(), 900u);
    EXPECT_EQ(view.screenWidth(), 2560u);
    EXPECT_EQ(view.screenHeight(), 1440u);
    view.load({.resources = &resources_, .transformState = state_, .windowWidth = 1600, .windowHeight = 1000,
               .quality = SceneQuality::Low, .samples = 0});
    EXPECT_EQ(view.targetWidth(), 1600u);
    // The width is already at the cap, so the height stays at 1000 although it is above the 900 of
    // the case before.
    EXPECT_EQ(view.targetHeight(), 1000u);
    // A resize follows the window without the cap.
    EXPECT_TRUE(view.resizeWindow(2560, 1440));
    EXPECT_EQ(view.targetWidth(), 2560u);
    // A minimised window keeps the last size.
    EXPECT_FALSE(view.resizeWindow(0, 720));
    EXPECT_FALSE(view.resizeWindow(1280, 0));
    EXPECT_EQ(view.screenWidth(), 2560u);
    EXPECT_EQ(view.targetHeight(), 1440u);

    const uint32_t largest = tq::largestSampleCount();
    struct Case {
        uint32_t asked;
        uint32_t made;
    };
    // Counts that are not made as asked: 1 becomes 0, 6 goes down to 4, and 8 is held at 4.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{4, 4}, Case{6, 4}, Case{8, 4}}) {
        // A driver may offer fewer samples than the table, so the smaller number is expected: were
        // the clamp to give 2 for 4 asked, 2 would be right.
        const uint32_t made = std::min(c.made, tq::clampSampleCount(c.asked, largest));
        view.resizeTargets(64, 32, c.asked);
        EXPECT_EQ(view.targetSamples(), made) << c.asked;
        EXPECT_EQ(view.colourTarget().glTarget(), made >= 2 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D) << c.asked;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLuint framebuffer = 0;
        glCreateFramebuffers(1, &framebuffer);
        // Attaching the texture proves it has usable storage, as a framebuffer over a texture
        // without any is not complete. Level 0 is the one level a multisampled texture has.
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, view.colourTarget().glName(), 0);
        EXPECT_EQ(glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE})
            << c.asked;
        glDeleteFramebuffers(1, &framebuffer);
    }
    // The same call again recreates nothing.
    const uint32_t name = view.colourTarget().glName();
    // The loop ended on these same arguments. The target then holds at most 4 samples, so
    // comparing the 8 asked with the count held would wrongly see a change.
    view.resizeTargets(64, 32, 8);
    EXPECT_EQ(view.colourTarget().glName(), name);
}

TEST_F(MatchViewGlTest, SceneReachesTheWindowThroughTheSun) {
    addSuns({kNeutralSun});
    visible_.opaque.push_back(&quad("1, 0, 0, 1", 0, 0, 0));
    load(&world_);
    ASSERT_NE(view_.postFxMaterial(), nullptr);
    render();
    ASSERT_NE(view_.sun(), nullptr);
    // The small tolerance leaves room for rounding on the way through the hue and contrast steps.
    expectNear(centre(), {255, 0, 0, 255}, 2, "neutral sun");
    // Outside the quad the cleared scene shows black.
    expectNear(unpack(window_.pixel(1, 1)), {0, 0, 0, 255}, 2, "around");
}

// Multisampled, as the options ask by default.
TEST_F(MatchViewGlTest, HalfATurnOfHueShowsRedAsCyan) {
    addSuns({kHalfTurnSun});
    visible_.opaque.push_back(&quad("1, 0, 0, 1", 0, 0, 0));
    load(&world_, 4);
    render();
    expectNear(centre(), {0, 255, 255, 255}, 2, "half a turn");
}

// Of two suns the first the world finds is the one read: the zone's (half a turn) before the
// world's own area's (neutral).
TEST_F(MatchViewGlTest, OfTwoSunsTheFirstOnesValuesAreUsed) {
    addZoneSuns({kHalfTurnSun});
    addSuns({kNeutralSun});
    visible_.opaque.push_back(&quad("1, 0, 0, 1", 0, 0, 0));
    load(&world_);
    render();
    // The neutral sun would leave the quad red, which differs from cyan in all three channels, so
    // the pixel tells which sun was read.
    expectNear(centre(), {0, 255, 255, 255}, 2, "the first sun");
}

TEST_F(MatchViewGlTest, WithoutASunOnlyTheOverlayShows) {
    visible_.opaque.push_back(&quad("1, 0, 0, 1", 0, 0, 0));
    load(&world_);
    int overlays = 0;
    // The pass binds no framebuffer itself, so its blue clear reaches the window only if the view
    // has bound the window before calling it.
    view_.setInterfacePass([&] {
        ++overlays;
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    });
    render();
    EXPECT_EQ(view_.sun(), nullptr);
    EXPECT_EQ(overlays, 1);
    expectNear(centre(), {0, 0, 255, 255}, 0, "overlay");
}

// What an earlier frame left in the window does not show through a frame without a sun.
TEST_F(MatchViewGlTest, WithoutASunTheWindowIsClearedUnderTheOverlay) {
    load(&world_);
    glBindFramebuffer(GL_FRAMEBUFFER, window_.framebuffer.glName());
    // Green stands for the earlier frame; no quad and no overlay is set, so black can only come
    // from the view's own clear.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    render();
    expectNear(centre(), {0, 0, 0, 255}, 0, "cleared");
}

TEST_F(MatchViewGlTest, SunTexturesReachTheirUnitsOnly) {
    addSuns({std::string("<texture rid=\"file://") + (temp_.path() / "tile.tex").string() + "\" tiu=\"1\"/>" +
             "<texture rid=\"file://" + (temp_.path() / "tile.tex").string() + "\" tiu=\"3\"/>" + kNeutralSun});
    load(&world_);
    render();
    ASSERT_NE(view_.sun(), nullptr);
    // Gives the texture of the first entry on the unit, or null if there is none, so a non-null
    // result shows both that the entry exists and that its texture was found.
    auto onUnit = [&](int32_t unit) -> tq::GLTexture* {
        for (const tq::GLMaterial::TextureEntry& entry : view_.postFxMaterial()->textures())
            if (entry.unit == unit)
                return entry.texture;
        return nullptr;
    };
    EXPECT_NE(onUnit(1), nullptr);
    EXPECT_EQ(onUnit(2), nullptr);
    EXPECT_NE(onUnit(3), nullptr);
    EXPECT_EQ(onUnit(4), nullptr);
}

TEST_F(MatchViewGlTest, OpaqueOverlapByDepthAndTranslucentBlendsOver) {
    addSuns({kNeutralSun});
    // Listed far first: the nearer green one still wins where they overlap.
    visible_.opaque.push_back(&quad("1, 0, 0, 1", 0, 0, -0.5f));
    // In a view two units wide, 0.25 moves the quad 4 pixels to the right, to pixels 12 to 27.
    // Pixel 18 then lies in both quads and pixel 10 in the red one alone.
    visible_.opaque.push_back(&quad("0, 1, 0, 1", 0.25f, 0, 0.5f));
    load(&world_);
    render();
    expectNear(unpack(window_.pixel(kSize / 2 + 2, kSize / 2)), {0, 255, 0, 255}, 2, "overlap");
    expectNear(unpack(window_.pixel(kSize / 2 - 6, kSize / 2)), {255, 0, 0, 255}, 2, "red alone");

    // Added after the load, and still drawn, because the lists are read at each render. Blue at
    // half opacity over green gives 0.5 times 255, about 128, in both channels.
    visible_.translucent.push_back(&quad("0, 0, 1, 0.5", 0, 0, 0.8f));
    render();
    expectNear(unpack(window_.pixel(kSize / 2 + 2, kSize / 2)), {0, 128, 128, 255}, 3, "blended");
}

TEST_F(MatchViewGlTest, MarkerPassesFollowTheirFlags) {
    load(nullptr);
    std::vector<int> drawn;
    view_.setMarkerPass(1, [&] { drawn.push_back(1); });
    view_.setMarkerPass(2, [&] { drawn.push_back(2); });
    render();
    // Both flags start out true, the passes run in the order of their sides, and they need no
    // world.
    EXPECT_EQ(drawn, (std::vector<int>{1, 2}));
    drawn.clear();
    view_.drawMarkerSide1 = false;
    view_.drawMarkerSide2 = false;
    render();
    EXPECT_TRUE(drawn.empty());
}

// The window's steps of a match: the camera's aspect from the window, one scene view on the match
// camera while play runs, none after, and a minimised window changing nothing.
TEST_F(MatchViewGlTest, WindowStepsKeepTheCameraAndTheSceneView) {
    tq::test::OwnMatchContext match;
    tq::SceneViewManager sceneViews;
    uint32_t width = 1920;
    MatchViewWindow window(
        [&] {
            // The definition is made anew when the window asks for it, and width is captured by
            // reference, so changing it later alters the next prepare.
            return MatchViewDef{.resources = &resources_, .transformState = state_, .windowWidth = width,
                                .windowHeight = 1080};
        },
        &sceneViews);
    match.context.camera.setOrthoByAspect(-9.6f, 9.6f, 1.0f, -1000, 1000);
    window.prepare(match.context);
    ASSERT_TRUE(window.shown());
    // Half the width is 9.6 and the window is 1920 by 1080, so the top is 9.6 * 1080 / 1920 = 5.4.
    EXPECT_NEAR(match.context.camera.top(), 5.4f, 1e-4f);
    // The two flags are the marker sides to draw; the false one switches side 2 off in the view.
    window.begin(match.context, {true, false});
    ASSERT_EQ(sceneViews.views().size(), 1u);
    EXPECT_EQ(sceneViews.views().front()->camera(true), &match.context.camera);
    EXPECT_FALSE(window.view().drawMarkerSide2);
    window.resize(0, 720);
    EXPECT_EQ(window.view().screenWidth(), 1920u);
    window.resize(1280, 1024);
    // The camera follows a resize during play too: 9.6 * 1024 / 1280 = 7.68.
    EXPECT_NEAR(match.context.camera.top(), 9.6f * 1024 / 1280, 1e-4f);
    window.end();
    EXPECT_TRUE(sceneViews.views().empty());
    EXPECT_FALSE(window.shown());
    // A window without a size shows nothing.
    width = 0;
    window.prepare(match.context);
    EXPECT_FALSE(window.shown());
}

} // namespace
