#include "engine/animation/animation_state_machine.h"
#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/property_bind.h"
#include "engine/render/renderable.h"
#include "engine/scene/world_manager.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "game/presentation/board_fx_reader.h"
#include "game/presentation/generic_board_fx.h"
#include "game/presentation/lane_looks_body.h"
#include "game/presentation/stone_path.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/factory_registries.h"
#include "game/rules/global_cast_effects.h"
#include "game/rules/game_player.h"
#include "game/rules/match_world.h"
#include "tests/game/presentation/looks_fixture.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <tinyxml2.h>

#include <array>
#include <filesystem>
#include <set>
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
    // The global effect that casts spells for both sides by itself.
    static constexpr SkillKey kAutoCaster = 10022;
    // Where the world's "BuffRowProxy" stands the rows: half a unit up.
    static constexpr float kRowY = 0.5f;

    Effect& castOnLane(SkillKey key, size_t lane, int side = 1) {
        Effect* effect = match().world().spawnEffect(key, Variant::Basic);
        EXPECT_NE(effect, nullptr);
        effect->cast(context().player(side), nullptr, &context().board.lanes.at(lane), nullptr);
        return *effect;
    }
    // A look of data/gfx/board read alone, as an effect's definition would list it.
    std::unique_ptr<BoardFX> readLook(const std::string& file) {
        tinyxml2::XMLDocument listing;
        listing.Parse(("<boardFX rid=\"file://data/gfx/board/" + file + "\"/>").c_str());
        return readBoardFX(*listing.RootElement(), harness().resources, &looks->presentation);
    }
    // Whether any frame of the mix from that frame on carries sound.
    bool soundFrom(size_t firstFrame) const {
        const std::vector<float>& mix = looks->mix;
        for (size_t i = firstFrame * tq::test::LooksHarness::kAudioPerFrame * 2; i < mix.size(); ++i)
            if (std::fabs(mix[i]) > 0.01f)
                return true;
        return false;
    }
    size_t mixFrames() const { return looks->mix.size() / 2 / tq::test::LooksHarness::kAudioPerFrame; }
    static const std::string& frontState(tq::Entity& entity) {
        return entity.stateMachine()->activeStates().front().state->name;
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

// Every look of data/gfx/board reads with its entities, its sound, and a table holding loaded
// sounds of its own for what its kind plays: a spell enters, a buff enters and leaves, a ground
// also pushes.
TEST_F(BoardEffectsGlTest, EveryBoardLookReads) {
    std::set<tq::SoundBuffer*> entries;
    EXPECT_EQ(readEveryBoardLook(harness().resources, &looks->presentation, [&](const GenericBoardFX& look) {
                  EXPECT_FALSE(look.entities.empty());
                  EXPECT_NE(look.sound.source, nullptr);
                  ASSERT_NE(look.sound.table, nullptr);
                  std::vector<std::string> lists{"Entry"};
                  if (!dynamic_cast<const GenericSpellFX*>(&look))
                      lists.push_back("Exit");
                  if (dynamic_cast<const GenericGroundFX*>(&look))
                      lists.push_back("Action");
                  for (const std::string& list : lists) {
                      SCOPED_TRACE(list);
                      const std::vector<tq::SoundBuffer*>& buffers = look.sound.table->lookup(list);
                      ASSERT_FALSE(buffers.empty());
                      EXPECT_EQ(buffers.front()->state(), tq::ResourceState::Loaded);
                  }
                  entries.insert(look.sound.table->lookup("Entry").front());
              }),
              10);
    // Buffs, grounds and spells each sound their own entry.
    EXPECT_EQ(entries.size(), 3u);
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

// Each buff row stands at its lane's middle, where the world's proxy puts a row; two rows on one
// lane lie a hair apart in depth, so that they never fight.
TEST_F(BoardEffectsGlTest, BuffRowsStandAtTheirLanesMiddleEachAtItsOwnDepth) {
    Effect& middle = castOnLane(kSwiftness, 1);
    Effect& first = castOnLane(kSwiftness, 2);
    Effect& second = castOnLane(kSwiftness, 2);
    auto* atMiddle = dynamic_cast<GenericBuffFX*>(middle.visual.get());
    auto* firstRow = dynamic_cast<GenericBuffFX*>(first.visual.get());
    auto* secondRow = dynamic_cast<GenericBuffFX*>(second.visual.get());
    ASSERT_TRUE(atMiddle && firstRow && secondRow);
    ASSERT_NE(firstRow, secondRow);
    ASSERT_FALSE(atMiddle->entities.empty());
    for (size_t i = 0; i < atMiddle->entities.size(); ++i) {
        SCOPED_TRACE(i);
        const tq::Transform& base = atMiddle->entities[i]->transform();
        const tq::Transform& one = firstRow->entities[i]->transform();
        const tq::Transform& other = secondRow->entities[i]->transform();
        // Lane [-3, 3] has its middle at 0, lane [3, 9] at 6.
        EXPECT_NEAR(one.position.x - base.position.x, 6.0f, 1e-5f);
        EXPECT_NEAR(other.position.x, one.position.x, 1e-5f);
        EXPECT_NEAR(base.position.y, kRowY, 0.01f);
        EXPECT_NE(one.position.z, other.position.z);
        EXPECT_NEAR(one.position.z, other.position.z, 0.001f);
    }
}

// An enchant's ground reaches from the lane's middle (6 on lane [3, 9]) towards the enemy: its
// entity, 1.5 from the middle in its file, ends right of it for side 1 and turned half round to
// the left of it for side 2.
TEST_F(BoardEffectsGlTest, GroundReachesFromTheLanesMiddleTowardsTheEnemy) {
    struct Case {
        int side;
        float x;
        bool turned;
    };
    for (const Case& c : {Case{1, 7.5f, false}, Case{2, 4.5f, true}}) {
        SCOPED_TRACE(c.side);
        Effect& gust = castOnLane(kGust, 2, c.side);
        auto* ground = dynamic_cast<GenericGroundFX*>(gust.visual.get());
        ASSERT_NE(ground, nullptr);
        ASSERT_FALSE(ground->entities.empty());
        const tq::Transform& placed = ground->entities.front()->transform();
        EXPECT_NEAR(placed.position.x, c.x, 1e-5f);
        // The file gives no turn: a half turn about y is all of the rotation.
        EXPECT_NEAR(std::fabs(placed.rotation.y), c.turned ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(placed.rotation.w), c.turned ? 0.0f : 1.0f, 1e-5f);
        gust.expire();
        frames(2);
    }
}

// The ground stays lit while two units or more remain in its lane, and dims once fewer do (the
// lane has let the unit go before the look hears of it).
TEST_F(BoardEffectsGlTest, GroundDimsOnlyWhenFewerThanTwoUnitsRemain) {
    Effect& gust = castOnLane(kGust, 1);
    auto* ground = dynamic_cast<GenericGroundFX*>(gust.visual.get());
    ASSERT_NE(ground, nullptr);
    ASSERT_FALSE(ground->entities.empty());
    tq::Entity& entity = *ground->entities.front();
    BoardLane& lane = context().board.lanes.at(1);
    std::vector<Elemental*> units;
    for (int i = 0; i < 3; ++i) {
        units.push_back(match().world().createElemental(1, 1, false, 0, context().player(1), false));
        ASSERT_NE(units.back(), nullptr);
    }
    lane.units = units;
    ground->activate(*units[0]);
    EXPECT_EQ(frontState(entity), "active");

    struct Step {
        size_t leaving;
        const char* state;
    };
    for (const Step& step : {Step{2, "active"}, Step{1, "inactive"}}) {
        SCOPED_TRACE(step.leaving);
        std::erase(lane.units, units[step.leaving]);
        ground->deactivate(*units[step.leaving]);
        EXPECT_EQ(frontState(entity), step.state);
    }
    lane.units.clear();
}

// While a ground lives its lane's stones lie on the path's grass; they go back to 0 once its
// exit paths are over, not before.
TEST_F(BoardEffectsGlTest, MovedStonesLieOnTheGrassUntilTheGroundHasLeft) {
    std::vector<tq::BaseInterface*> found;
    ASSERT_GT(context().worldManager->findItems(tq::hashString("StonepathGrass"), found), 0u);
    auto* grass = dynamic_cast<tq::EntityInterface*>(found.front());
    ASSERT_NE(grass, nullptr);
    StonePath* path = dynamic_cast<LaneLooksBody&>(context().board.lanes.at(1).looks()).path();
    ASSERT_NE(path, nullptr);
    const auto stonesZ = [&] { return path->transform().position.z; };
    ASSERT_EQ(stonesZ(), 0.0f);

    Effect& gust = castOnLane(kGust, 1);
    auto* ground = dynamic_cast<GenericGroundFX*>(gust.visual.get());
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->moveStones);
    const float raised = grass->transform().position.z + 0.01f;
    EXPECT_FLOAT_EQ(stonesZ(), raised);
    frames(2);
    EXPECT_FLOAT_EQ(stonesZ(), raised);

    ground->exit();
    frames(1);
    EXPECT_FLOAT_EQ(stonesZ(), raised);
    const double pathsEnd = ground->exitTime;
    EXPECT_GT(pathsEnd, context().matchTime());
    while (context().matchTime() < pathsEnd + 0.05)
        frames(1);
    EXPECT_EQ(stonesZ(), 0.0f);
}

// The entry sounds unless the match silenced the look before the cast (an automatic cast of side
// 2); the exit sounds for a buff's row and never for a spell.
TEST_F(BoardEffectsGlTest, EntryAndExitSoundsAsTheLookAllows) {
    struct Case {
        const char* file;
        int side;
        bool muted;
        bool entrySounds;
        bool exitSounds;
    };
    const Case cases[] = {{"buff_air.xml", 1, false, true, true},
                          {"buff_air.xml", 2, true, false, false},
                          {"spell_lightning.xml", 1, false, true, false},
                          {"spell_lightning.xml", 2, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.muted ? " muted" : ""));
        Effect* effect = match().world().spawnEffect(kSwiftness, Variant::Basic);
        ASSERT_NE(effect, nullptr);
        effect->visual = readLook(c.file);
        ASSERT_NE(effect->visual, nullptr);
        effect->visual->setMuted(c.muted);
        const size_t castAt = mixFrames();
        effect->cast(context().player(c.side), nullptr, &context().board.lanes.at(1), nullptr);
        frames(20);
        EXPECT_EQ(soundFrom(castAt), c.entrySounds);
        auto* look = dynamic_cast<GenericBoardFX*>(effect->visual.get());
        ASSERT_NE(look, nullptr);
        for (int f = 0; f < 240 && look->sound.playing(); ++f)
            frames(1);
        ASSERT_FALSE(look->sound.playing());
        frames(2);
        const size_t exitAt = mixFrames();
        look->exit();
        frames(20);
        EXPECT_EQ(soundFrom(exitAt), c.exitSounds);
        // The expiry exits the look again: its sound is over before the next case.
        effect->expire();
        frames(150);
    }
}

// The match's automatic caster buffs each side's home lane at once: both buffs hold their lanes
// and show their rows, side 1's entry sounds at the looks' gain and side 2's (a computer's) is
// silenced before it enters.
TEST_F(BoardEffectsGlTest, AnAutomaticSideTwoCastShowsButPlaysNoEntrySound) {
    std::unique_ptr<Effect> made = createEffect(context(), kAutoCaster, Variant::Basic);
    auto* caster = dynamic_cast<GEAutoCast*>(made.get());
    ASSERT_NE(caster, nullptr);
    // Made without its file: it lasts, and casts once on each side's home lane.
    caster->kind = EffectSlotKind::None;
    caster->duration = -1;
    caster->spells = {{.id = kSwiftness, .count = 1, .mode = 1}};
    caster->loop = 100;
    caster->delay = 0.5f;
    match().world().addEffect(std::move(made))->cast(nullptr, nullptr, nullptr, nullptr);
    // The caster's clock runs once the match's opening countdown is over.
    const size_t castAt = mixFrames();
    const auto casts = [&] {
        return std::count_if(match().world().effects().begin(), match().world().effects().end(),
                             [](const std::unique_ptr<Effect>& effect) { return effect->key() == kSwiftness; });
    };
    for (int f = 0; f < 600 && casts() == 0; ++f)
        frames(1);
    frames(20);

    std::array<int, 2> bySide{};
    for (const std::unique_ptr<Effect>& effect : match().world().effects()) {
        if (effect->key() != kSwiftness)
            continue;
        ASSERT_NE(effect->owner, nullptr);
        ASSERT_NE(effect->lane, nullptr);
        const int side = effect->owner->side;
        SCOPED_TRACE(testing::Message() << "side " << side << " lane " << effect->lane->index);
        ++bySide.at(side - 1);
        auto* look = dynamic_cast<GenericBuffFX*>(effect->visual.get());
        ASSERT_NE(look, nullptr);
        EXPECT_FALSE(look->isFinished());
        ASSERT_FALSE(look->entities.empty());
        const std::string& state = frontState(*look->entities.front());
        EXPECT_TRUE(state == "enterstage" || state == "shownstage") << state;
        EXPECT_EQ(effect->lane->index, side == 1 ? 0u : 2u);
        ASSERT_NE(look->sound.source, nullptr);
        EXPECT_EQ(look->sound.muted, side == 2);
        float gain = -1;
        alGetSourcef(look->sound.source->source, AL_GAIN, &gain);
        if (side == 2)
            EXPECT_EQ(gain, 0.0f);
        else
            EXPECT_GT(gain, 0.1f);
    }
    EXPECT_EQ(bySide, (std::array<int, 2>{1, 1}));
    EXPECT_TRUE(soundFrom(castAt));
}

// The tint is drawn once as the look is read and stays within each of its ranges, in whichever
// order the file gives their ends; without "hsl" (or an end) it is 0.
TEST_F(BoardEffectsGlTest, TheTintStaysWithinItsRanges) {
    struct Case {
        const char* hsl;
        tq::Vector3 low, high;
    };
    const Case cases[] = {
        {R"(<hsl minh="-0.1" maxh="0.1" mins="0.2" maxs="0.4" minl="0.5" maxl="0.5"/>)", {-0.1f, 0.2f, 0.5f}, {0.1f, 0.4f, 0.5f}},
        {R"(<hsl minh="0.3" maxh="0.1" maxs="-0.2"/>)", {0.1f, -0.2f, 0}, {0.3f, 0, 0}},
        {"", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hsl);
        for (int draw = 0; draw < 20; ++draw) {
            tinyxml2::XMLDocument listing;
            listing.Parse((std::string("<boardFX rid=\"GenericBuffFX\">") + c.hsl + "</boardFX>").c_str());
            std::unique_ptr<BoardFX> read = readBoardFX(*listing.RootElement(), harness().resources, &looks->presentation);
            auto* look = dynamic_cast<GenericBoardFX*>(read.get());
            ASSERT_NE(look, nullptr);
            EXPECT_TRUE(look->tint.x >= c.low.x && look->tint.x <= c.high.x) << look->tint.x;
            EXPECT_TRUE(look->tint.y >= c.low.y && look->tint.y <= c.high.y) << look->tint.y;
            EXPECT_TRUE(look->tint.z >= c.low.z && look->tint.z <= c.high.z) << look->tint.z;
        }
    }
    // A real look's entities take the tint it drew.
    std::unique_ptr<BoardFX> read = readLook("ground_air.xml");
    auto* ground = dynamic_cast<GenericBoardFX*>(read.get());
    ASSERT_TRUE(ground && !ground->entities.empty());
    EXPECT_LE(std::fabs(ground->tint.x), 0.04f);
    for (tq::Entity* entity : ground->entities) {
        tq::PropertyBase* hsl = entity->renderable()->defaultMaterial()->findProperty(tq::hashString("HueSatLight"));
        ASSERT_NE(hsl, nullptr);
        EXPECT_EQ(hsl->as<tq::Vector3>()->value(), ground->tint);
    }
}

} // namespace
