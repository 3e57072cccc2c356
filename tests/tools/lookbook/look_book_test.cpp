/*
 * Tests the look book from its parts up to the whole tool: the scene registry, the probes that
 * measure a picture, the PNG round trip and the command line. Command lines go through run, which
 * hands made-up scenes to runLookBook and catches its two streams. The real scenes come from
 * builtInScenes, are picked with select and drawn with renderScene. The entries that select
 * returns are pointers into the registry, so the registry must outlive their use. The tool's exit
 * status is 0 for success, 1 when a scene failed and 2 for wrong use or an unknown name.
 */
#include "tools/lookbook/look_book.h"

#include "tools/lookbook/look_book_tool.h"
#include "tools/lookbook/picture.h"
#include "tools/lookbook/probe.h"
#include "tools/lookbook/scene.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tq::lookbook;

constexpr PictureSize kTestSize{320, 180};

// A scene that draws nothing but what its set-up decides.
class PlainScene : public Scene {
public:
    explicit PlainScene(bool ready) : ready_(ready) {}
    // The reason is set even on success; the tests expect to see it only for a scene that was not
    // ready. A ready scene leaves the picture at the background colour, since frame and draw do
    // nothing.
    bool setUp(Stage&, std::string& why) override {
        why = "nothing to show";
        return ready_;
    }
    void frame(Stage&) override {}
    void draw(Stage&) override {}

private:
    bool ready_;
};

// The factory captures ready by value because it is called after this function has returned, and
// it makes a new scene on each call.
SceneEntry plainEntry(std::string name, bool ready, std::vector<Probe> probes = {}) {
    return {std::move(name), "A plain scene.", 1, {"at once", 1}, std::move(probes),
            [ready] { return std::make_unique<PlainScene>(ready); }};
}

// The words of a command line after the program's name.
int run(const SceneRegistry& registry, const std::vector<std::string>& words, std::string& out, std::string& errors) {
    // The argument pointers refer to the strings in words, which stay alive for the whole call.
    // Both out and errors are overwritten, so after several runs they hold the text of the last
    // one only.
    std::vector<const char*> argv{"tq-lookbook"};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    std::ostringstream outStream;
    std::ostringstream errorStream;
    const int status = runLookBook(static_cast<int>(argv.size()), argv.data(), registry, outStream, errorStream);
    out = outStream.str();
    errors = errorStream.str();
    return status;
}

TEST(LookBookTest, TheRegistryKeepsOrderAndSelectsByNameOrPrefix) {
    SceneRegistry registry;
    EXPECT_TRUE(registry.add(plainEntry("units/fire", true)));
    EXPECT_TRUE(registry.add(plainEntry("board", true)));
    EXPECT_TRUE(registry.add(plainEntry("units/water", true)));
    // Refused in turn: a name already taken, an empty one, capitals, a slash at the end, a slash
    // at the start, and a space.
    for (const char* refused : {"units/fire", "", "Units/Air", "units/", "/units", "units air"})
        EXPECT_FALSE(registry.add(plainEntry(refused, true))) << refused;
    EXPECT_EQ(registry.scenes().size(), 3u);
    // The slash becomes a dot, so a scene's picture needs no subfolder.
    EXPECT_EQ(registry.scenes()[0].fileName(), "units.fire.png");

    std::vector<std::string> unknown;
    // The result follows the order of registration, not of the request, and units/water comes once
    // though both it and its prefix are asked for. A prefix must end at a slash: "units" matches
    // units/fire, while "uni" matches nothing and is reported.
    const std::vector<const SceneEntry*> chosen = registry.select({"units/water", "units", "uni", "board"}, unknown);
    std::vector<std::string> names;
    for (const SceneEntry* scene : chosen)
        names.push_back(scene->name);
    EXPECT_EQ(names, (std::vector<std::string>{"units/fire", "board", "units/water"}));
    EXPECT_EQ(unknown, (std::vector<std::string>{"uni"}));
}

TEST(LookBookTest, WrongUseAndUnknownNamesExitTwo) {
    SceneRegistry registry;
    registry.add(plainEntry("particles/one", true));
    registry.add(plainEntry("particles/two", true));
    registry.add(plainEntry("board", true));
    std::string out;
    std::string errors;
    // Covers an unknown option, options without their value, sizes that are incomplete, too small
    // or too long, and unknown names. In the last case one name is known, but a single unknown one
    // is enough to exit 2.
    const std::vector<std::string> wrong[] = {
        {"--frobnicate"}, {"--out"}, {"--size"}, {"--size", "320"}, {"--size", "8x8"}, {"--size", "320x180x2"},
        {"particles/three"}, {"particles/one", "units"},
    };
    for (const auto& words : wrong) {
        EXPECT_EQ(run(registry, words, out, errors), 2) << words.front();
        EXPECT_FALSE(errors.empty()) << words.front();
    }
    EXPECT_EQ(run(registry, {"--list", "particles"}, out, errors), 0);
    EXPECT_EQ(out, "particles/one  A plain scene.\nparticles/two  A plain scene.\n");
    EXPECT_EQ(run(registry, {"--list"}, out, errors), 0);
    EXPECT_NE(out.find("board"), std::string::npos);
}

TEST(LookBookTest, ProbesMeasureColourLitPixelsAndMirrors) {
    // 4 x 2: the left half red, the right half background but for one green pixel at (3, 1).
    const Colour back = Stage::kBackground;
    Picture picture{4, 2, {}};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const Colour c = x < 2 ? Colour{200, 0, 0, 255} : (x == 3 && y == 1 ? Colour{0, 200, 0, 255} : back);
            picture.rgba.insert(picture.rgba.end(), {c.r, c.g, c.b, c.a});
        }
    // Regions are left, top, right and bottom as fractions of the picture. The right half has four
    // pixels with one lit, so its share is 0.25, and both limits of litPixels include their own
    // value. The region without width at (0.75, 0.5) still covers pixel (3, 1), the green one. A
    // mirrored pair compares a region with its reflection in the other half, red against
    // background here, and a tolerance of 255 allows any difference between 8-bit channels.
    const struct {
        Probe probe;
        bool passes;
    } cases[] = {
        {regionColour("left red", {0, 0, 0.5f, 1}, {200, 0, 0, 255}, 0), true},
        {regionColour("left not green", {0, 0, 0.5f, 1}, {0, 200, 0, 255}, 10), false},
        {regionColour("mean of a mix", {0, 0, 1, 1}, {100, 0, 0, 255}, 30), false},
        {litPixels("all of the left lit", {0, 0, 0.5f, 1}, 1, 1), true},
        {litPixels("one of four on the right", {0.5f, 0, 1, 1}, 0.25f, 0.25f), true},
        {litPixels("the right mostly dark", {0.5f, 0, 1, 1}, 0.5f, 1), false},
        {litPixels("a sliver still counts a pixel", {0.75f, 0.5f, 0.75f, 0.5f}, 1, 1), true},
        {mirroredPair("red against background", {0, 0, 0.5f, 1}, 10), false},
        {mirroredPair("the top row of the right against itself", {0.5f, 0, 1, 0.5f}, 0), false},
        {mirroredPair("a loose tolerance", {0, 0, 0.5f, 1}, 255), true},
    };
    for (const auto& c : cases) {
        const ProbeResult result = checkProbe(c.probe, picture, back);
        EXPECT_EQ(result.passed, c.passes) << c.probe.name << ": " << result.measured;
    }
}

class LookBookGlTest : public tq::test::GlFixture {
protected:
    // Relative paths used while a scene is set up start from the source folder.
    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
};

// Compares the colour of each pixel with the first and ignores alpha. A picture without pixels
// counts as blank, because the loop never runs.
bool blank(const Picture& picture) {
    for (size_t i = 0; i + 4 <= picture.rgba.size(); i += 4)
        if (picture.rgba[i] != picture.rgba[0] || picture.rgba[i + 1] != picture.rgba[1] ||
            picture.rgba[i + 2] != picture.rgba[2])
            return false;
    return true;
}

// Every registered scene renders, passes its probes, shows something and repeats itself exactly;
// one test a scene, all in one context as the look book draws them.
class LookBookSceneGlTest : public tq::test::SharedGlFixture, public testing::WithParamInterface<std::string> {
protected:
    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
};

TEST_P(LookBookSceneGlTest, RendersPassesItsProbesAndRepeats) {
    const SceneRegistry registry = builtInScenes();
    std::vector<std::string> unknown;
    const std::vector<const SceneEntry*> named = registry.select({GetParam()}, unknown);
    // Selecting also goes by prefix, so this fails too if a scene's whole name is the prefix of
    // another's.
    ASSERT_EQ(named.size(), 1u);
    const SceneEntry& scene = *named.front();
    const Rendering first = renderScene(scene, kTestSize);
    ASSERT_TRUE(first.drawn) << first.why;
    for (const ProbeResult& probe : first.probes)
        EXPECT_TRUE(probe.passed) << probe.name << ": " << probe.measured;
    EXPECT_EQ(first.picture.width, kTestSize.width);
    EXPECT_FALSE(blank(first.picture));
    // Drawing the same entry again must give the same bytes, which catches unseeded randomness and
    // state that the first rendering left behind.
    const Rendering second = renderScene(scene, kTestSize);
    EXPECT_TRUE(second.picture.rgba == first.picture.rgba);
}

// GoogleTest calls this while it registers the tests, before a fixture exists, so listing the
// scenes cannot count on the fixture's GL context. The names are copied because the registry ends
// with this function.
std::vector<std::string> registeredNames() {
    const SceneRegistry registry = builtInScenes();
    std::vector<std::string> names;
    for (const SceneEntry& scene : registry.scenes())
        names.push_back(scene.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Registered, LookBookSceneGlTest, testing::ValuesIn(registeredNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // GoogleTest takes only letters, digits and underscores here, so
                             // particles/sprites becomes particles_sprites. Names must stay unique
                             // after this: a/b and a-b would clash.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '/' || c == '-')
                                     c = '_';
                             return name;
                         });

// The HUD's scenes hold texts of values the game writes while it runs (the opponent's name, the
// tooltip's message, the player's name): as in the game they show empty, not as bare tokens.
TEST_F(LookBookGlTest, TheHudScenesShowNoBareToken) {
    const SceneRegistry registry = builtInScenes();
    std::vector<std::string> unknown;
    for (const SceneEntry* scene : registry.select({"hud-blue", "hud-red", "hud-buffs", "achievement-popup"}, unknown)) {
        // A new capture for each scene ties a logged message to the scene that caused it.
        tq::test::LogCapture log;
        const Rendering rendering = renderScene(*scene, kTestSize);
        ASSERT_TRUE(rendering.drawn) << scene->name << ": " << rendering.why;
        EXPECT_EQ(log.text().find("missing text for token"), std::string::npos) << scene->name << ": " << log.text();
    }
    // A renamed scene would drop out of the loop unnoticed; this check makes it fail.
    EXPECT_TRUE(unknown.empty());
}

TEST_F(LookBookGlTest, AWrittenPictureReadsBackAsDrawn) {
    const SceneRegistry registry = builtInScenes();
    std::vector<std::string> unknown;
    const std::vector<const SceneEntry*> sprites = registry.select({"particles/sprites"}, unknown);
    ASSERT_EQ(sprites.size(), 1u);
    const Rendering rendering = renderScene(*sprites.front(), kTestSize);
    ASSERT_TRUE(rendering.drawn);
    tq::test::TempDir dir;
    std::string error;
    ASSERT_TRUE(writePng(rendering.picture, dir.file("sprites.png"), error)) << error;
    Picture read;
    ASSERT_TRUE(readPng(dir.file("sprites.png"), read, error)) << error;
    // PNG is lossless, so the bytes must match exactly, without a tolerance.
    EXPECT_EQ(read.width, rendering.picture.width);
    EXPECT_EQ(read.height, rendering.picture.height);
    EXPECT_TRUE(read.rgba == rendering.picture.rgba);
    EXPECT_FALSE(readPng(dir.file("none.png"), read, error));
    EXPECT_FALSE(readPng(dir.write("text.png", "not a picture"), read, error));
}

// The tool writes what it drew and the page, names each scene that failed and exits 1.
TEST_F(LookBookGlTest, TheToolNamesTheScenesThatFailed) {
    SceneRegistry registry;
    // The three scenes cover the three outcomes: drawn with its probe passed, not drawn at all,
    // and drawn with its probe failed because no pixel is lit where half must be.
    registry.add(plainEntry("plain/empty", true, {regionColour("background", {0, 0, 1, 1}, Stage::kBackground, 0)}));
    registry.add(plainEntry("plain/missing", false));
    registry.add(plainEntry("plain/dark", true, {litPixels("something lit", {0, 0, 1, 1}, 0.5f, 1)}));
    tq::test::TempDir dir;
    std::string out;
    std::string errors;
    // The word "plain" is a prefix that selects all three scenes. One failure does not stop the
    // run, as the scene after plain/missing is still drawn and reported.
    EXPECT_EQ(run(registry, {"--out", dir.file("book"), "--size", "32x18", "plain"}, out, errors), 1);
    EXPECT_NE(out.find("plain/empty: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("plain/missing: failed: nothing to show"), std::string::npos) << out;
    EXPECT_NE(out.find("plain/dark: failed: probe \"something lit\""), std::string::npos) << out;
    EXPECT_EQ(errors, "failed: plain/missing plain/dark\n");
    EXPECT_TRUE(dir.exists("book/plain.empty.png"));
    EXPECT_TRUE(dir.exists("book/plain.dark.png"));
    // A failed probe still leaves a picture to look at, but a scene whose set-up failed has none.
    EXPECT_FALSE(dir.exists("book/plain.missing.png"));
    const std::string page = dir.read("book/index.html");
    const size_t empty = page.find("plain/empty");
    const size_t missing = page.find("plain/missing");
    const size_t dark = page.find("plain/dark");
    EXPECT_TRUE(empty < missing && missing < dark) << page;
    EXPECT_NE(page.find("Not drawn: nothing to show"), std::string::npos);
    // The same folder is used again, so the tool must accept one that already holds a book.
    EXPECT_EQ(run(registry, {"--out", dir.file("book"), "plain/empty"}, out, errors), 0);
}

} // namespace
