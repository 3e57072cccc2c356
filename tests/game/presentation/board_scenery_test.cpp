/*
 * Checks the arithmetic that turns XML settings into a board's stone paths and tiled strips,
 * without making a GL context. For stones the chain is reader, layout and vertex writing, and
 * beside it the plan of which stones turn when a lane's capture changes. For strips it is reader
 * and mesh, and the mesh build also lowers the settings it is handed when asked for low quality.
 * Many tests start from small plain settings whose results can be worked out by hand. The last
 * test reads the shipped area files, so it can fail through a change of data as well as of code.
 */
#include "game/presentation/stone_layout.h"
#include "game/presentation/strip_mesh.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The first element of the text.
class Xml {
public:
    // Parse copies the text, so the string may go afterwards. Its result is dropped: on malformed
    // text tinyxml2 deletes what it had read, and root() then gives null.
    explicit Xml(const std::string& text) { document_.Parse(text.c_str()); }
    const tinyxml2::XMLElement* root() const { return document_.RootElement(); }

private:
    // Owns the elements, so a pointer from root() is valid only while this object lives.
    tinyxml2::XMLDocument document_;
};

// A path of one-unit stones 0.2 apart, no spread, four columns.
StoneSettings plainStones() {
    // The numbers are chosen for easy sums: a stone and its gap take 1.2 of a lane, and the aspect
    // ratio of 0.5 makes a stone 0.5 high, which puts its corners at y 0.25 and -0.25.
    StoneSettings settings;
    settings.stoneLength = 1;
    settings.aspectRatio = 0.5f;
    settings.interspace = 0.2f;
    settings.textureColumns = 4;
    return settings;
}

TEST(StoneLayoutTest, ReaderRefusesWhatWouldDivideByZero) {
    struct Case {
        const char* stones;
        bool read;
    };
    // The step from one stone to the next is length plus gap, and it has to be above zero. With
    // length 0.5 and gap -0.5 the step is exactly 0, which is refused like a negative one. Lengths
    // and offsets that are not finite are refused as well.
    const Case cases[] = {
        {R"(<stones length="1" textures="4" interspace="0.2"/>)", true},
        {R"(<stones textures="4"/>)", false},
        {R"(<stones length="1"/>)", false},
        {R"(<stones length="0" textures="4"/>)", false},
        {R"(<stones length="-1" textures="4"/>)", false},
        // The gap becomes -0.5: a step of -0.1.
        {R"(<stones length="0.4" interspace="-3" textures="4"/>)", false},
        {R"(<stones length="0.5" interspace="-0.5" textures="4"/>)", false},
        {R"(<stones length="inf" textures="4"/>)", false},
        {R"(<stones length="1" textures="4" posy="nan"/>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stones);
        // A new capture for each case, so that one case's message cannot satisfy the check of the
        // next.
        tq::test::LogCapture log;
        Xml xml(c.stones);
        StoneSettings settings;
        EXPECT_EQ(readStoneSettings(xml.root(), "data/gfx/stonepath/x.xml", settings), c.read);
        // Works both ways: a refusal has to name the file in the log, and a successful read must
        // not mention it.
        EXPECT_EQ(log.text().find("data/gfx/stonepath/x.xml") != std::string::npos, !c.read);
    }
}

TEST(StoneLayoutTest, ReaderTakesDegreesAndClampsTheGap) {
    Xml xml(R"(<stones length="2" aspectratio="0.5" rotation="180" interspace="-4" textures="3" neutralfade="0.3"/>)");
    StoneSettings settings;
    ASSERT_TRUE(readStoneSettings(xml.root(), "p", settings));
    // The file gives degrees and the settings hold radians, so 180 becomes pi.
    EXPECT_FLOAT_EQ(settings.rotationSpread, 3.14159265f);
    // The gap of -4 is raised to the floor of -0.5. With a length of 2 the step is then 1.5, so
    // the clamped settings are accepted.
    EXPECT_FLOAT_EQ(settings.interspace, -0.5f);
    EXPECT_FLOAT_EQ(settings.neutralFade, 0.3f);
    EXPECT_EQ(settings.textureColumns, 3u);
}

// Lane 10, stones of 1 with gaps of 0.2: 8 stones sharing 0.4 left over, 0.05 each.
TEST(StoneLayoutTest, StonesShareTheLengthLeftOver) {
    const StoneSettings settings = plainStones();
    EXPECT_NEAR(stoneExtra(settings, 10), 0.05f, 1e-5f);
    // A positive count hides stones from the lane's start, a negative one from its far end: with 8
    // stones, 3 hides 0 to 2 and -3 hides 5 to 7.
    for (int32_t hidden : {0, 3, -3}) {
        SCOPED_TRACE(hidden);
        const std::vector<StonePose> stones = layOutStones(settings, 10, hidden, 5);
        ASSERT_EQ(stones.size(), 8u);
        // The step is 1 + 0.2 + 0.05 = 1.25 and the first centre is half a stone in, at 0.5. The
        // last centre is at 0.5 + 7 * 1.25 = 9.25.
        for (size_t i = 0; i < stones.size(); ++i) {
            // Hidden stones keep their place.
            EXPECT_NEAR(stones[i].pose.position.x, 0.5f + 1.25f * static_cast<float>(i), 1e-4f) << i;
            const bool hiddenHere = (hidden > 0 && i < 3) || (hidden < 0 && i >= 5);
            // A hidden stone is kept in the list with a scale of zero, so indexes into the list
            // stay the same whatever is hidden.
            EXPECT_EQ(stones[i].pose.scale.x, hiddenHere ? 0.0f : 1.0f) << i;
            EXPECT_EQ(stones[i].pose.scale.y, hiddenHere ? 0.0f : 1.0f) << i;
            EXPECT_LT(stones[i].column, 4u);
        }
    }
}

TEST(StoneLayoutTest, ShortOrHugeLanesGetNoStones) {
    const StoneSettings settings = plainStones();
    // 1.1 is less than one step of 1.2, so no stone fits. The extra length, a share per stone, has
    // to be 0 here rather than a division by no stones.
    EXPECT_TRUE(layOutStones(settings, 1.1f, 0, 1).empty());
    EXPECT_EQ(stoneExtra(settings, 1.1f), 0);
    EXPECT_TRUE(layOutStones(settings, 0, 0, 1).empty());
    EXPECT_TRUE(layOutStones(settings, -5, 0, 1).empty());
    // At 1.2 a step this lane would ask for over 800 million stones; the layout gives none instead
    // of allocating them.
    EXPECT_TRUE(layOutStones(settings, 1e9f, 0, 1).empty());
    // A lane of exactly one step holds one stone, and a hidden count above the number of stones
    // does not shorten the list.
    EXPECT_EQ(layOutStones(settings, 1.2f, 3, 1).size(), 1u);
}

TEST(StoneLayoutTest, TheSameSeedLaysTheSameStones) {
    StoneSettings settings = plainStones();
    settings.rotationSpread = 0.2f;
    settings.scaleXSpread = 0.1f;
    settings.posYSpread = 0.1f;
    const std::vector<StonePose> a = layOutStones(settings, 10, 0, 7);
    const std::vector<StonePose> b = layOutStones(settings, 10, 0, 7);
    const std::vector<StonePose> c = layOutStones(settings, 10, 0, 8);
    // An assertion, because the loop below indexes both lists by the size of the first.
    ASSERT_EQ(a.size(), b.size());
    bool differs = false;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].pose.position.y, b[i].pose.position.y);
        EXPECT_EQ(a[i].column, b[i].column);
        // One differing stone is enough, as two seeds may agree on some of them.
        differs = differs || a[i].pose.position.y != c[i].pose.position.y;
    }
    EXPECT_TRUE(differs);
}

// The first stone is cut on its left, the last on its right; u spans the column, v the rows.
TEST(StoneLayoutTest, VerticesCutTheEndsAndPickTheRows) {
    const StoneSettings settings = plainStones();
    std::array<float, kStoneFloats> floats{};
    struct Case {
        size_t stone;
        float left;
        float right;
    };
    // The stones at the ends of the three lose a quarter of their length on the outer side: the
    // first starts at -0.25 instead of -0.5 and the last ends at 0.25 instead of 0.5.
    for (const Case& c : {Case{0, -0.25f, 0.5f}, Case{1, -0.5f, 0.5f}, Case{2, -0.5f, 0.25f}}) {
        writeStoneCorners(settings, c.stone, 3, tq::kIdentity4x4, floats);
        // Six vertices make two triangles: 0, 1 and 3 lie on the left edge, 2, 4 and 5 on the
        // right.
        for (size_t v : {0, 1, 3})
            EXPECT_FLOAT_EQ(floats[v * kStoneVertexFloats], c.left) << c.stone;
        for (size_t v : {2, 4, 5})
            EXPECT_FLOAT_EQ(floats[v * kStoneVertexFloats], c.right) << c.stone;
    }
    EXPECT_FLOAT_EQ(floats[1], 0.25f);
    EXPECT_FLOAT_EQ(floats[kStoneVertexFloats + 1], -0.25f);

    // Fills only the values after x and y. Column 2 of 4 spans u from 2/4 to 3/4, and each row is
    // a third of the texture: Side1 runs from 1/3 to 2/3 and Side2 from 2/3 to 1. The blend of 0.5
    // follows the two row coordinates.
    writeStoneRows(settings, 2, StoneRow::Side1, StoneRow::Side2, 0.5f, floats);
    // Vertex 1: column's left edge, top of its row; vertex 5: right edge, bottom.
    EXPECT_FLOAT_EQ(floats[2], 0.5f);
    EXPECT_FLOAT_EQ(floats[3], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(floats[4], 1.0f);
    EXPECT_FLOAT_EQ(floats[5], 0.5f);
    EXPECT_FLOAT_EQ(floats[4 * kStoneVertexFloats + 2], 0.75f);
    EXPECT_FLOAT_EQ(floats[4 * kStoneVertexFloats + 3], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(floats[4 * kStoneVertexFloats + 4], 2.0f / 3.0f);
}

// Keeps the order of the flips and drops their blends, which TurnsBlendByWhoHoldsTheLane checks.
std::vector<size_t> order(const std::vector<StoneFlip>& flips) {
    std::vector<size_t> stones;
    for (const StoneFlip& flip : flips)
        stones.push_back(flip.stone);
    return stones;
}

TEST(StoneLayoutTest, StonesTurnInOrder) {
    struct Case {
        const char* what;
        ShownCapture last;
        ShownCapture next;
        std::vector<size_t> stones;
    };
    // A negative capture belongs to side 1 and counts stones from 0 up; a positive one belongs to
    // side 2 and counts from the last stone down. The flag says that nobody holds the lane. Counts
    // are rounded down: -0.55 of 8 is 4.4, so 4 stones, the same as -0.5, and nothing turns. When
    // one side takes over from the other, the loser's stones turn back first, beginning with the
    // one furthest from its end.
    const Case cases[] = {
        {"side 1 takes half", {0, true}, {-0.5f, true}, {0, 1, 2, 3}},
        {"side 2 takes a quarter", {0, true}, {0.25f, false}, {7, 6}},
        {"side 2 takes over", {-0.5f, false}, {0.25f, false}, {3, 2, 1, 0, 7, 6}},
        {"side 1 takes over", {0.25f, false}, {-0.25f, false}, {6, 7, 0, 1}},
        {"side 1 gives up", {-0.5f, false}, {-0.25f, false}, {3, 2}},
        {"side 2 gives up", {0.5f, false}, {0.25f, false}, {4, 5}},
        {"same count, same side", {-0.5f, false}, {-0.55f, false}, {}},
        {"a neutral lane taken whole", {0.25f, true}, {1, false}, {7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(order(planStoneFlips(8, c.last, c.next, 0.5f)), c.stones);
        // changesStones has to agree with the plan: true exactly when the plan holds a flip.
        EXPECT_EQ(changesStones(8, c.last, c.next), !c.stones.empty());
    }
}

TEST(StoneLayoutTest, TurnsBlendByWhoHoldsTheLane) {
    // Taken while nobody holds the lane: up to the neutral fade.
    EXPECT_EQ(planStoneFlips(8, {0, true}, {-0.25f, true}, 0.4f),
              (std::vector<StoneFlip>{{0, 0, 0.4f}, {1, 0, 0.4f}}));
    // Given up by a lane's holder.
    EXPECT_EQ(planStoneFlips(8, {-0.25f, false}, {0, false}, 0.4f),
              (std::vector<StoneFlip>{{1, 0, 1}, {0, 0, 1}}));
    // A neutral lane taken whole: the stones the side had start from the fade.
    const std::vector<StoneFlip> whole = planStoneFlips(4, {-0.5f, true}, {-1, false}, 0.4f);
    // Side 1 already had half of the 4 stones, so 0 and 1 go from 0.4 to 1 while 2 and 3 go the
    // whole way from 0.
    EXPECT_EQ(whole, (std::vector<StoneFlip>{{0, 0.4f, 1}, {1, 0.4f, 1}, {2, 0, 1}, {3, 0, 1}}));
}

TEST(StoneLayoutTest, RowsShowEachSideFromItsEnd) {
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rowAt(i, 8, -0.5f), i < 4 ? StoneRow::Side1 : StoneRow::Neutral) << i;
        EXPECT_EQ(rowAt(i, 8, 0.25f), i >= 6 ? StoneRow::Side2 : StoneRow::Neutral) << i;
    }
    // A stone a side holds on a lane nobody holds turns from the neutral row.
    EXPECT_EQ(fromRowAt(0, 8, {-0.5f, false}, {-0.5f, true}), StoneRow::Neutral);
    // While a side holds the lane in both captures, a stone it had starts from that side's row.
    EXPECT_EQ(fromRowAt(0, 8, {-0.5f, false}, {-0.25f, false}), StoneRow::Side1);
    // The share is capped at the whole lane: 1.5 * 8 would be 12, but only 8 stones exist.
    EXPECT_EQ(stonesHeld(-1.5f, 8), 8u);
}

// ---------------------------------------------------------------------------------------------
// Tiled strips

StripSettings plainStrip() {
    StripSettings settings;
    settings.tiles = 8;
    settings.tesselation = 3;
    settings.textures = 3;
    settings.amplitude = 0.5f;
    settings.freq = 0.7f;
    settings.height = 2;
    return settings;
}

TEST(StripMeshTest, ReaderRefusesZeroCounts) {
    // The last strip has no bad value of its own; it is refused for its size, as 4000000 tiles of
    // (3 + 1) * 2 vertices would make 32 million.
    for (const char* strip : {R"(<strip tesselation="0"/>)", R"(<strip uv2tiles="0"/>)", R"(<strip textures="0"/>)",
                              R"(<strip amplitude="nan"/>)", R"(<strip tiles="4000000" tesselation="3"/>)"}) {
        SCOPED_TRACE(strip);
        tq::test::LogCapture log;
        Xml xml(strip);
        StripSettings settings;
        EXPECT_FALSE(readStripSettings(xml.root(), "data/world/grass.xml", settings));
        EXPECT_NE(log.text().find("data/world/grass.xml"), std::string::npos);
        // Still the default, even for the strip that asks for 3: a refusal leaves the settings as
        // they were.
        EXPECT_EQ(settings.tesselation, 1u);
    }
    Xml xml(R"(<strip tiles="8" tesselation="3" textures="2" width="0.5"/>)");
    StripSettings settings;
    ASSERT_TRUE(readStripSettings(xml.root(), "p", settings));
    EXPECT_EQ(settings.tiles, 8u);
    EXPECT_FLOAT_EQ(settings.width, 0.5f);
}

TEST(StripMeshTest, CountsVerticesByQuality) {
    // Each tile has tesselation + 1 columns of two vertices, so the full mesh has 8 * (3 + 1) * 2
    // = 64. At low quality 2 tiles of tesselation 2 remain: 2 * 3 * 2 = 12, with four uv values
    // each.
    StripSettings full = plainStrip();
    EXPECT_EQ(buildStripMesh(full, false, 3).vertexCount(), 64u);
    StripSettings low = plainStrip();
    const StripMesh mesh = buildStripMesh(low, true, 3);
    EXPECT_EQ(mesh.vertexCount(), 12u);
    EXPECT_EQ(mesh.uvs.size(), 48u);
    // The build writes the lowered counts back into the settings, so settings used once at low
    // quality must not be used again for a full mesh.
    EXPECT_EQ(low.tesselation, 2u);
    EXPECT_EQ(low.tiles, 2u);
}

TEST(StripMeshTest, OneTextureIsTextureZeroMirrored) {
    StripSettings settings = plainStrip();
    settings.textures = 1;
    const StripMesh mesh = buildStripMesh(settings, false, 11);
    for (size_t v = 0; v < mesh.vertexCount(); ++v)
        EXPECT_EQ(mesh.uvs[v * 4 + 3], 0.0f) << v;
    // Each tile's last column ends at u = flip.
    EXPECT_FLOAT_EQ(mesh.uvs[3 * 2 * 4], -1.0f);
}

TEST(StripMeshTest, EdgesFollowTheWaveAsAsked) {
    StripSettings still = plainStrip();
    still.amplitude = 0;
    const StripMesh flat = buildStripMesh(still, false, 2);
    // Even vertices are the upper edge and odd ones the lower. With a height of 2 and no wave they
    // lie at 1 and -1.
    for (size_t v = 0; v < flat.vertexCount(); ++v)
        EXPECT_FLOAT_EQ(flat.positions[v * 2 + 1], v % 2 == 0 ? 1.0f : -1.0f) << v;

    StripSettings lowerFlat = plainStrip();
    // A flat value of 0 holds the lower edge straight while the upper one still follows the wave.
    lowerFlat.flat = 0;
    const StripMesh waving = buildStripMesh(lowerFlat, false, 2);
    bool upperMoves = false;
    for (size_t v = 0; v < waving.vertexCount(); v += 2) {
        EXPECT_FLOAT_EQ(waving.positions[(v + 1) * 2 + 1], -1.0f) << v;
        upperMoves = upperMoves || waving.positions[v * 2 + 1] != 1.0f;
    }
    EXPECT_TRUE(upperMoves);
}

TEST(StripMeshTest, SecondCoordinateRestartsEveryFewTiles) {
    StripSettings settings = plainStrip();
    settings.uv2tiles = 4;
    const StripMesh mesh = buildStripMesh(settings, false, 4);
    const size_t perTile = (settings.tesselation + 1) * 2;
    // A tile has 8 vertices, so vertex 32 opens the fifth tile, where the coordinate is back at 0.
    // Vertex 31, just before it, is near the end of the range.
    EXPECT_EQ(mesh.uvs[4 * perTile * 4 + 2], 0.0f);
    EXPECT_GT(mesh.uvs[(4 * perTile - 1) * 4 + 2], 0.9f);
    // The strip is centred on x 0.
    EXPECT_FLOAT_EQ(mesh.positions.front(), -4.0f);
}

// The match's camera shows the board 19.2 units wide about x 0; a unit more each side for its
// shake.
constexpr float kShownHalfWidth = 9.6f + 1.0f;

// The attributes a strip is read from; any other name is a typo that the reader passes over.
const std::set<std::string> kStripAttributes = {
    "freq",  "amplitude", "phase",          "flat",            "ceiling",     "noiseamplitude", "noisefreq", "noisephase",
    "width", "height",    "widthVariation", "heightVariation", "tesselation", "tiles",          "textures",  "uv2tiles"};

// The "strip" elements of the area's tiled strips.
std::vector<const tinyxml2::XMLElement*> areaStrips(const tinyxml2::XMLDocument& area) {
    std::vector<const tinyxml2::XMLElement*> strips;
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void(const tinyxml2::XMLElement&)> visit = [&](const tinyxml2::XMLElement& element) {
        for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
            // The rid is tested on the parent, so a "strip" under any other kind of element is
            // passed over.
            if (std::string_view(child->Name()) == "strip" && element.Attribute("rid", "TiledStrip"))
                strips.push_back(child);
            visit(*child);
        }
    };
    // Needs a document that was loaded successfully, and the pointers returned are valid only as
    // long as that document.
    visit(*area.RootElement());
    return strips;
}

// The low quality keeps a quarter of a strip's tiles: the match areas' grass is long enough that
// even that quarter covers the shown board, so that the weaker machines, which choose the low
// quality, do not see the grass end in the board's middle. Every attribute is one the reader knows.
TEST(StripMeshTest, TheAreasGrassSpansTheShownBoardAtEitherQuality) {
    for (const char* path : {"data/world/main.area", "data/world/night.area"}) {
        SCOPED_TRACE(path);
        tinyxml2::XMLDocument area;
        ASSERT_EQ(area.LoadFile((tq::test::sourceDir() + "/" + path).c_str()), tinyxml2::XML_SUCCESS);
        const std::vector<const tinyxml2::XMLElement*> strips = areaStrips(area);
        // Without this count, an area in which no strip was found would pass by never entering the
        // loop.
        EXPECT_EQ(strips.size(), 2u);
        for (const tinyxml2::XMLElement* strip : strips) {
            for (const tinyxml2::XMLAttribute* a = strip->FirstAttribute(); a; a = a->Next())
                EXPECT_TRUE(kStripAttributes.contains(a->Name())) << a->Name();
            for (bool low : {false, true}) {
                SCOPED_TRACE(low ? "low quality" : "full quality");
                // Read again for each quality, because the build may lower the counts in the
                // settings it is given.
                StripSettings settings;
                ASSERT_TRUE(readStripSettings(strip, path, settings));
                const StripMesh mesh = buildStripMesh(settings, low, 7);
                float left = 0, right = 0;
                for (size_t v = 0; v < mesh.vertexCount(); ++v) {
                    left = std::min(left, mesh.positions[v * 2]);
                    right = std::max(right, mesh.positions[v * 2]);
                }
                // The shown span is 21.2 wide. With tiles 1 wide and no variation, low quality
                // would need 22 of them, so the file would have to ask for 88.
                EXPECT_LE(left, -kShownHalfWidth);
                EXPECT_GE(right, kShownHalfWidth);
            }
        }
    }
}

} // namespace
