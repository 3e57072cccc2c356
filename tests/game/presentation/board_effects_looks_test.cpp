#include "engine/core/resource_manager.h"
#include "game/presentation/board_fx_reader.h"
#include "game/presentation/generic_board_fx.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/game_player.h"
#include "game/rules/match_world.h"
#include "tests/game/presentation/looks_fixture.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <filesystem>
#include <string>

namespace {

using tq::test::Rgba;

// The looks of the game's lane buffs, lane enchants and spells, shown by real effects cast on the
// test duel's board (lanes [-9, -3], [-3, 3], [3, 9]).
class BoardEffectsGlTest : public tq::test::LooksFixture {
protected:
    // Swiftness (a lane buff of air) and Gust (a lane enchant of air).
    static constexpr SkillKey kSwiftness = 410;
    static constexpr SkillKey kGust = 709;
    // Where the world's "BuffRowProxy" stands the rows: half a unit up.
    static constexpr float kRowY = 0.5f;

    Effect& castOnLane(SkillKey key, size_t lane) {
        Effect* effect = match().world().spawnEffect(key, Variant::Basic);
        EXPECT_NE(effect, nullptr);
        effect->cast(context().player(1), nullptr, &context().board.lanes.at(lane), nullptr);
        return *effect;
    }
    void drawBoard() {
        target.clear();
        looks->lookAt(kCentreX, kCentreY, kHigh, kWidth, kHeight);
        looks->drawBoard();
    }
    int brightness(float x, float y) {
        int sum = 0;
        for (float dx = -0.4f; dx <= 0.4f; dx += 0.2f) {
            const Rgba p = pixelAt(x + dx, y);
            sum += (p.r + p.g + p.b) * p.a / 255;
        }
        return sum;
    }
};

// Each look of data/gfx/board read as an effect's definition lists it.
template <class Check>
int readEveryBoardLook(tq::ResourceManager& manager, GamePresentation* presentation, Check&& check) {
    int read = 0;
    for (const auto& file : std::filesystem::directory_iterator("data/gfx/board")) {
        if (file.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(file.path().string());
        tinyxml2::XMLDocument listing;
        listing.Parse(("<boardFX rid=\"file://" + file.path().string() + "\"/>").c_str());
        std::unique_ptr<BoardFX> look = readBoardFX(*listing.RootElement(), manager, presentation);
        auto* generic = dynamic_cast<GenericBoardFX*>(look.get());
        EXPECT_NE(generic, nullptr);
        if (generic)
            check(*generic);
        ++read;
    }
    return read;
}

// Every look of data/gfx/board reads with its entities and its sound.
TEST_F(BoardEffectsGlTest, EveryBoardLookReads) {
    EXPECT_EQ(readEveryBoardLook(harness().resources, &looks->presentation, [](const GenericBoardFX& look) {
                  EXPECT_FALSE(look.entities.empty());
                  EXPECT_NE(look.sound.source, nullptr);
              }),
              10);
}

// Headless, every look reads without entities or sounds.
TEST(BoardLookFilesTest, EveryBoardLookReadsHeadless) {
    const tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    tq::ResourceManager manager;
    EXPECT_EQ(readEveryBoardLook(manager, nullptr, [](const GenericBoardFX& look) {
                  EXPECT_TRUE(look.entities.empty());
                  EXPECT_EQ(look.sound.source, nullptr);
              }),
              10);
}

// A buff cast on the middle lane glows in a row over that lane alone, and goes with its effect.
TEST_F(BoardEffectsGlTest, ALaneBuffGlowsInARowOverItsLane) {
    drawBoard();
    EXPECT_EQ(litAround(1, kRowY, 0.15f), 0);
    Effect& swiftness = castOnLane(kSwiftness, 1);
    ASSERT_NE(dynamic_cast<GenericBuffFX*>(swiftness.visual.get()), nullptr);
    frames(30);
    drawBoard();
    EXPECT_GT(litAround(0.5f, kRowY, 0.15f), 6);
    EXPECT_GT(litAround(1.5f, kRowY, 0.15f), 6);
    EXPECT_EQ(litAround(6, kRowY, 0.3f), 0);
    const Rgba glow = pixelAt(1, kRowY);
    EXPECT_GT(glow.b, 150);

    swiftness.expire();
    frames(60);
    drawBoard();
    EXPECT_EQ(litAround(1, kRowY, 0.15f), 0);
}

// An enchant's ground lies on the path from the lane's middle towards the enemy, dim at rest and
// bright while it acts (read just above and below the stones).
TEST_F(BoardEffectsGlTest, AnEnchantsGroundIsBrighterWhileItActs) {
    Effect& gust = castOnLane(kGust, 1);
    auto* ground = dynamic_cast<GenericGroundFX*>(gust.visual.get());
    ASSERT_NE(ground, nullptr);
    frames(40);
    const auto groundLight = [&](float x) { return brightness(x, 0.4f) + brightness(x, -0.3f); };
    drawBoard();
    const int resting = groundLight(1.5f);
    EXPECT_GT(resting, 0);
    EXPECT_EQ(groundLight(-1.5f), 0);

    Elemental* unit = match().world().createElemental(1, 1, false, 0, context().player(1), false);
    ASSERT_NE(unit, nullptr);
    ground->activate(*unit);
    frames(30);
    drawBoard();
    EXPECT_GT(groundLight(1.5f), resting * 2);
}

} // namespace
