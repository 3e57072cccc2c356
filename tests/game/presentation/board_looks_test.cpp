#include "game/presentation/lane_looks_body.h"
#include "game/presentation/look_parts.h"
#include "game/presentation/scenery_seed.h"
#include "game/presentation/stone_path.h"
#include "game/presentation/visual_entity_body.h"
#include "game/rules/game_area.h"
#include "game/rules/board_lane.h"
#include "game/rules/game_player.h"
#include "game/rules/kill_streak.h"
#include "game/rules/visual_fx.h"
#include "tests/game/presentation/looks_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using tq::test::LooksHarness;
using tq::test::Rgba;

// The test duel's board (lanes [-9, -3], [-3, 3], [3, 9]) with its looks: each lane's stone path
// from the game's file (stones of 0.8 with gaps of 0.15: six a lane), at the world's path height.
class BoardLooksGlTest : public tq::test::LooksFixture {
protected:
    static constexpr float kPathY = 0.05f;
    static constexpr uint32_t kScenerySeed = 11;

    // The same stones in every run.
    void SetUp() override {
        fixScenerySeed(kScenerySeed);
        LooksFixture::SetUp();
    }
    void TearDown() override {
        LooksFixture::TearDown();
        fixScenerySeed(std::nullopt);
    }

    static constexpr size_t kStoneBytes = kStoneFloats * sizeof(float);

    BoardLane& lane(size_t i) { return context().board.lanes.at(i); }
    LaneLooksBody& looksOf(size_t i) { return dynamic_cast<LaneLooksBody&>(lane(i).looks()); }
    StonePath& pathOf(size_t i) {
        StonePath* path = looksOf(i).path();
        EXPECT_NE(path, nullptr);
        return *path;
    }
    // Where stone s of the lane lies, in the world.
    float stoneX(size_t laneIndex, size_t s) { return lane(laneIndex).xStart + pathOf(laneIndex).stone(s).pose.position.x; }

    void drawBoard() {
        target.clear();
        looks->lookAt(kCentreX, kCentreY, kHigh, kWidth, kHeight);
        looks->drawBoard();
    }
    // The colour of stone s of the lane, read at its middle.
    Rgba stoneColour(size_t laneIndex, size_t s) { return pixelAt(stoneX(laneIndex, s), kPathY); }
    static bool bluish(Rgba pixel) { return pixel.b > pixel.r + 60 && pixel.a > 200; }
    static bool greyish(Rgba pixel) {
        return pixel.a > 200 && std::abs(pixel.r - pixel.b) < 30 && pixel.r > 90;
    }

    // The frames with sound from a frame of the mix on.
    std::vector<bool> loudFrames(size_t firstFrame) const {
        constexpr size_t kPer = LooksHarness::kAudioPerFrame;
        const std::vector<float>& mix = looks->mix;
        std::vector<bool> loud;
        for (size_t frame = firstFrame; (frame + 1) * kPer * 2 <= mix.size(); ++frame) {
            float peak = 0;
            for (size_t i = frame * kPer * 2; i < (frame + 1) * kPer * 2; ++i)
                peak = std::max(peak, std::fabs(mix[i]));
            loud.push_back(peak > 0.01f);
        }
        return loud;
    }
    size_t mixFrames() const { return looks->mix.size() / 2 / LooksHarness::kAudioPerFrame; }
};

TEST_F(BoardLooksGlTest, LanesLayTheirPathsHidingStonesUnderTheTowers) {
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        StonePath& path = pathOf(i);
        ASSERT_EQ(path.stoneCount(), 6u);
        EXPECT_EQ(path.vertexArray().vertexCount(), 36u);
        // A stone (0.8, shrunk by up to a quarter), the gap (0.15) and the share of the rest (0.05).
        const float step = path.stone(1).pose.position.x - path.stone(0).pose.position.x;
        EXPECT_GE(step, 0.79f);
        EXPECT_LE(step, 1.0f);
    }
    // The home lanes hide the stones at their towers but keep their places.
    EXPECT_EQ(pathOf(0).stone(2).pose.scale.x, 0.0f);
    EXPECT_GT(pathOf(0).stone(3).pose.scale.x, 0.0f);
    EXPECT_EQ(pathOf(2).stone(3).pose.scale.x, 0.0f);
    EXPECT_GT(pathOf(2).stone(2).pose.scale.x, 0.0f);
    EXPECT_GT(pathOf(1).stone(0).pose.scale.x, 0.0f);

    drawBoard();
    EXPECT_TRUE(greyish(stoneColour(1, 0))) << int(stoneColour(1, 0).r);
    EXPECT_TRUE(greyish(stoneColour(1, 5)));
    EXPECT_EQ(stoneColour(0, 1).a, 0);
    EXPECT_TRUE(greyish(stoneColour(0, 4)));
    EXPECT_EQ(stoneColour(2, 4).a, 0);
}

// Side 1 takes half the middle lane: its first three stones turn one after another, 0.1 s apart,
// each with a click, and only the turning stones are uploaded while they move.
TEST_F(BoardLooksGlTest, CapturedStonesTurnInOrderWithAClickEach) {
    StonePath& path = pathOf(1);
    // The home lanes' paths, taken whole as the match began, have turned; the paths are silent
    // until the match's countdown is over.
    frames(60);
    match().setSoundsEnabled(true);
    drawBoard();
    const uint64_t built = path.uploadedBytes();
    const size_t heardFrom = mixFrames();
    path.setCapture(-0.5f, false);
    frames(3);
    EXPECT_GT(path.stone(0).blend, 0.0f);
    EXPECT_EQ(path.stone(1).blend, 0.0f);
    EXPECT_EQ(path.stone(3).blend, 1.0f);
    uint64_t uploaded = path.uploadedBytes();
    for (int f = 0; f < 60; ++f) {
        drawBoard();
        EXPECT_LE(path.uploadedBytes() - uploaded, 3 * kStoneBytes);
        uploaded = path.uploadedBytes();
        frames(1);
    }
    EXPECT_GT(uploaded, built);
    drawBoard();
    EXPECT_EQ(path.uploadedBytes(), uploaded);
    EXPECT_FALSE(path.verticesDirty());

    for (size_t s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(path.stone(s).blend, 1.0f);
        const Rgba colour = stoneColour(1, s);
        EXPECT_TRUE(s < 3 ? bluish(colour) : greyish(colour)) << int(colour.r) << " " << int(colour.b);
    }
    // Three clicks of 0.1 s, the first at 0.1 s: sound from frame 6 to frame 24.
    const std::vector<bool> loud = loudFrames(heardFrom);
    ASSERT_GT(loud.size(), 40u);
    EXPECT_FALSE(loud[3]);
    for (size_t f : {8, 14, 20})
        EXPECT_TRUE(loud[f]) << f;
    EXPECT_FALSE(std::any_of(loud.begin() + 28, loud.end(), [](bool l) { return l; }));
}

// A lane nobody holds shows its captured stones dimmed; the same count again changes nothing.
TEST_F(BoardLooksGlTest, StonesOfALaneNobodyHoldsAreDimmed) {
    StonePath& dimmed = pathOf(1);
    dimmed.setCapture(-0.5f, true);
    frames(60);
    EXPECT_FLOAT_EQ(dimmed.stone(0).blend, dimmed.settings().neutralFade);
    drawBoard();
    const Rgba half = stoneColour(1, 0);
    // Half way from grey to blue.
    EXPECT_GT(half.b - half.r, 40) << int(half.r) << " " << int(half.b);
    EXPECT_LT(half.b - half.r, 120);

    const uint64_t before = dimmed.uploadedBytes();
    dimmed.setCapture(-0.55f, true);
    EXPECT_FALSE(dimmed.verticesDirty());
    drawBoard();
    EXPECT_EQ(dimmed.uploadedBytes(), before);
}

// The middle lane's banner (at the lane's middle, 1.5 up): furled while nobody holds the lane,
// unfurled in the colour of the side that takes it, with "Open", and furled again, with "Close",
// keeping its colour.
TEST_F(BoardLooksGlTest, TheBannerShowsWhoHoldsTheLane) {
    CaptureFlag* banner = looksOf(1).banner();
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->banner, nullptr);
    tq::Entity& cloth = *banner->banner;
    const float clothX = 0.65f;
    const float clothY = 1.95f;
    const auto clothColour = [&] {
        drawBoard();
        return pixelAt(clothX, clothY);
    };
    frames(60);
    EXPECT_LT(clothColour().a, 30);
    match().setSoundsEnabled(true);

    struct Step {
        GamePlayer* owner;
        float selector;
        bool shown;
        bool red;
    };
    const Step steps[] = {{context().player(2), 1, true, true},
                          {nullptr, 1, false, false},
                          {context().player(1), 0, true, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.owner ? step.owner->side : 0);
        const size_t heardFrom = mixFrames();
        lane(1).setOwner(step.owner, OwnerReset::Keep);
        EXPECT_EQ(banner->side, step.owner ? step.owner->side : 0);
        EXPECT_EQ(lookProperty(cloth, tq::hashString("texSelector")), step.selector);
        frames(30);
        const Rgba colour = clothColour();
        if (step.shown) {
            EXPECT_GT(colour.a, 200);
            EXPECT_EQ(colour.r > colour.b, step.red) << int(colour.r) << " " << int(colour.b);
        } else {
            EXPECT_LT(colour.a, 30);
        }
        const std::vector<bool> loud = loudFrames(heardFrom);
        EXPECT_TRUE(std::any_of(loud.begin(), loud.end(), [](bool l) { return l; }));
    }

    // Every banner of the match waves with one phase.
    CaptureFlag other;
    other.bind(looks->presentation.lookServices(context()), looks->presentation.bannerPhase());
    ASSERT_EQ(other.loadFromFile(LaneLooksBody::kBannerFile, &harness().resources), tq::ResourceState::Loaded);
    ASSERT_NE(other.banner, nullptr);
    EXPECT_EQ(lookProperty(*other.banner, tq::hashString("phase")), lookProperty(cloth, tq::hashString("phase")));
}

// A restart, the last match paused with its prompts up, takes them off the screen at once: they
// wait for no time of the last match, and the new match's first prompts show.
TEST_F(BoardLooksGlTest, ARestartTakesTheLastMatchsPromptsAway) {
    frames(600);
    lane(1).loadLooks();
    ASSERT_NE(looksOf(1).message(), nullptr);
    CombatPrompt& captured = *looksOf(1).message();
    CombatPrompt& counter = *match().world().kills.counter;
    const auto shown = [this](CombatPrompt& prompt) {
        const auto& entities = looks->presentation.shownVisuals().entities();
        tq::Entity& entity = dynamic_cast<VisualEntityBody&>(*prompt.entities.at(0)).entity();
        return prompt.entered && std::find(entities.begin(), entities.end(), &entity) != entities.end();
    };
    lane(1).setOwner(context().player(1), OwnerReset::Keep);
    counter.enter(context().matchTime() + 2);
    ASSERT_TRUE(shown(captured));
    ASSERT_TRUE(shown(counter));
    match().setPaused(true);
    ASSERT_TRUE(harness().begin());
    EXPECT_FALSE(shown(captured));
    EXPECT_FALSE(shown(counter));
    EXPECT_FALSE(captured.exiting || counter.exiting);
    frames(60);
    lane(1).setOwner(context().player(2), OwnerReset::Keep);
    counter.enter(context().matchTime() + 2);
    EXPECT_TRUE(shown(captured));
    EXPECT_TRUE(shown(counter));
    frames(180);
    EXPECT_FALSE(shown(captured));
    EXPECT_FALSE(shown(counter));
}

// Every lane but the first shows a stone marker on its start boundary, with the picture the board
// drew for it; the grass's tint darkens it. By night the six pictures repeat.
TEST_F(BoardLooksGlTest, MarkersStandOnTheLaneStartsWithTheirPictures) {
    for (size_t i = 0; i < 3; ++i)
        lane(i).loadLooks();
    context().board.buildFromWorld();
    const float markerY = 0.6f;
    drawBoard();
    EXPECT_FALSE(looks->presentation.shownBoard().holds(*looksOf(0).marker()));
    std::vector<Rgba> untinted;
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(looksOf(i).marker(), nullptr);
        EXPECT_EQ(looksOf(i).markerPicture(), static_cast<float>(lane(i).markerIndex));
        EXPECT_GT(litAround(lane(i).xStart, markerY, 0.1f), 12);
        untinted.push_back(pixelAt(lane(i).xStart - 0.2f, markerY));
    }
    for (size_t i = 1; i < 3; ++i)
        looksOf(i).tintMarker({0, 0, -0.3f});
    drawBoard();
    for (size_t i = 1; i < 3; ++i) {
        const Rgba tinted = pixelAt(lane(i).xStart - 0.2f, markerY);
        EXPECT_LT(tinted.r + tinted.g + tinted.b + 60, untinted[i - 1].r + untinted[i - 1].g + untinted[i - 1].b);
    }

    struct Case {
        bool night;
        uint32_t index;
        float shown;
    };
    for (const Case& c : {Case{false, 13, 13}, Case{true, 13, 1}, Case{true, 23, 5}, Case{false, 0, 0}}) {
        SCOPED_TRACE(c.index);
        LaneLooksBody body(lane(1), looks->presentation);
        body.loadLooks(c.night);
        body.setMarkerPicture(c.index);
        EXPECT_EQ(body.markerPicture(), c.shown);
    }
}

// Finishing the area on this thread, as the match's window does, tints the grass and has the
// lanes load their markers; the lane buffs' rows have their place.
TEST_F(BoardLooksGlTest, FinishingTheAreaLoadsTheMarkers) {
    GameArea* area = nullptr;
    for (tq::WorldZone* zone : context().worldManager->zones)
        if (auto* found = zone->content ? dynamic_cast<GameArea*>(zone->content) : nullptr)
            area = found;
    ASSERT_NE(area, nullptr);
    EXPECT_NE(area->findItem(tq::hashString("BuffRowProxy")), nullptr);
    EXPECT_EQ(looksOf(1).marker(), nullptr);
    area->finishLoad();
    EXPECT_TRUE(area->grassTint());
    EXPECT_NE(looksOf(1).marker(), nullptr);
}

} // namespace
