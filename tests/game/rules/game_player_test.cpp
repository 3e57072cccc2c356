#include "game/rules/game_player.h"

#include "engine/core/message_bus.h"
#include "game/match/game_module.h"
#include "game/rules/cooldown.h"
#include "game/rules/elemental.h"
#include "game/rules/tower.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using tq::test::HookLog;
using tq::test::RecordingEffect;
using tq::test::RecordingSkill;

constexpr uint32_t kBit31 = 1u << 31;

// A begun combat match on board b3 whose side 1 has a skill bar of three buttons over a recording
// skill of key 412 in slot 0, nothing in slot 1 and one of key 305 in slot 2; side 2 has a
// recording skill of key 412 in slot 0.
class GamePlayerTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.load(profileFile(matchBody()), 5));
        ASSERT_TRUE(harness.begin());
        side(1).skills.clear();
        side(1).skills.push_back(std::make_unique<RecordingSkill>(match().context, 412, log));
        side(1).skills.emplace_back();
        side(1).skills.push_back(std::make_unique<RecordingSkill>(match().context, 305, log));
        giveSkillBar(1, std::make_unique<tq::test::RecordingSkillBar>(3, 1, log));
        side(2).skills[0] = std::make_unique<RecordingSkill>(match().context, 412, log);
    }
    void TearDown() override { harness.unload(); }

    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }
    RecordingSkill& skill(int number, size_t slot) { return static_cast<RecordingSkill&>(*side(number).skills[slot]); }

    RecordingEffect& listed(GamePlayer& player, SkillKey key, const std::string& tag, GamePlayer* owner) {
        auto made = std::make_unique<RecordingEffect>(match().context, key, tag, log);
        made->duration = -1;
        auto& effect = static_cast<RecordingEffect&>(*match().world().addEffect(std::move(made)));
        effect.cast(owner, &player, nullptr, nullptr);
        return effect;
    }

    Elemental& unitOf(int number) {
        Elemental* made = match().world().createElemental(1, 2, false, 0, &side(number), false);
        EXPECT_NE(made, nullptr);
        return *made;
    }

    // A relayed cast with the fields given, of size bytes.
    void relay(std::array<int32_t, 4> fields, uint32_t size = 16) {
        tq::Message message("Player_SkillExecute");
        std::memcpy(message.payload, fields.data(), sizeof fields);
        message.size = size;
        harness.bus.send(message);
    }

    HookLog take() { return std::exchange(log, {}); }

    HookLog log;
};

TEST_F(GamePlayerTest, CastsSayWhatHappened) {
    RecordingEffect& ear = listed(side(1), 1, "ear", &side(1));
    RecordingSkill& own = skill(1, 0);
    const CastForce normal = CastForce::Normal;
    take();
    {
        // Paused, or not running: nothing, not even the press.
        match().paused = true;
        EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, normal), CastResult::NotPlaying);
        match().paused = false;
        match().running = false;
        EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, normal), CastResult::NotPlaying);
        match().running = true;
        EXPECT_EQ(take(), HookLog{});
    }
    {
        // An empty slot (its button pressed), past the bar, before it.
        EXPECT_EQ(side(1).castSkill(1, nullptr, nullptr, nullptr, normal), CastResult::NoSkill);
        EXPECT_EQ(side(1).castSkill(3, nullptr, nullptr, nullptr, normal), CastResult::NoSkill);
        EXPECT_EQ(side(1).castSkill(-1, nullptr, nullptr, nullptr, normal), CastResult::NoSkill);
        EXPECT_EQ(take(), HookLog{"bar press 1"});
    }
    {
        // Uncharged: refused, no effect hears of it, the progress shown all the same.
        own.charge = 0.5f;
        EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, normal), CastResult::NotReady);
        EXPECT_EQ(take(), (HookLog{"bar press 0", "cast 412 lane none unit none", "bar progress 0 0.5"}));
    }
    {
        // Forced: cast although unready; the listed effect hears once, the button turns not ready.
        EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, CastForce::Forced), CastResult::Cast);
        EXPECT_EQ(take(), (HookLog{"bar press 0", "cast 412 forced lane none unit none", "ear skill 412",
                                   "bar notready 0", "bar progress 0 0"}));
    }
    {
        // Only the global cooldown runs: nothing cast, nobody hears.
        own.charge = 1;
        own.cooldown->reset();
        ASSERT_TRUE(side(1).globalCooldown->active);
        EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, normal), CastResult::GlobalCooldown);
        EXPECT_EQ(take(), (HookLog{"bar press 0", "cast 412 lane none unit none", "bar progress 0 1"}));
    }
    {
        // A cast: the effects listed when it happened hear it, each once; one a hook adds does
        // not, nor one a hook removes before its turn.
        RecordingEffect& second = listed(side(1), 2, "second", &side(1));
        take();
        own.makeReady(side(1));
        EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, normal), CastResult::Cast);
        EXPECT_EQ(take(), (HookLog{"bar press 0", "cast 412 lane none unit none", "ear skill 412", "second skill 412",
                                   "bar notready 0", "bar progress 0 0"}));
        ear.atSkillCast = [&] {
            side(1).removeEffect(&second, EffectDetach::TellEffect);
            listed(side(1), 3, "late", &side(1));
        };
        own.makeReady(side(1));
        EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, normal), CastResult::Cast);
        const HookLog heard = take();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "ear skill 412"), 1);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "second skill 412"), 0);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "late skill 412"), 0);
    }
}

TEST_F(GamePlayerTest, CastsAreAnnouncedOnlineOnly) {
    std::vector<std::array<uint32_t, 3>> sent;
    tq::Subscription ear = harness.bus.subscribe("ClientSkillUsed", [&](const tq::Message& message) {
        std::array<uint32_t, 3> fields{};
        EXPECT_EQ(message.size, sizeof fields);
        std::memcpy(fields.data(), message.payload, sizeof fields);
        sent.push_back(fields);
        return true;
    });
    side(2).postSkillUsed(412, 2, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_TRUE(sent.empty());
    side(1).online = side(2).online = true;
    side(2).postSkillUsed(412, 2, 0xFFFFFFFFu, 0xFFFFFFFFu);
    side(2).postSkillUsed(412, -1, 7, 9);
    side(1).postSkillUsed(305, -1, 0xFFFFFFFFu, 0xFFFFFFFFu);
    const std::vector<std::array<uint32_t, 3>> expected = {
        {412 | kBit31, 2, 2}, {412 | kBit31, 7 | kBit31, 9 | kBit31}, {305, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    EXPECT_EQ(sent, expected);
}

// The computer player's casts go through castSkill: each one made here is announced with its
// target, as the bar's are; a refused one and a relayed replay are not.
TEST_F(GamePlayerTest, EveryCastDecidedHereIsAnnounced) {
    std::vector<std::array<uint32_t, 3>> sent;
    tq::Subscription ear = harness.bus.subscribe("ClientSkillUsed", [&](const tq::Message& message) {
        std::array<uint32_t, 3> fields{};
        std::memcpy(fields.data(), message.payload, sizeof fields);
        sent.push_back(fields);
        return true;
    });
    side(1).online = side(2).online = true;
    side(2).remote = true;
    Elemental& unit = unitOf(2);
    unit.peerNetId = 40;
    RecordingSkill& own = skill(1, 0);
    own.makeReady(side(1));
    EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, CastForce::Normal), CastResult::Cast);
    own.makeReady(side(1));
    EXPECT_EQ(side(1).castSkill(0, nullptr, &match().board.lanes[1], nullptr, CastForce::Normal), CastResult::Cast);
    own.makeReady(side(1));
    EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, &unit, CastForce::Normal), CastResult::Cast);
    own.makeReady(side(1));
    own.charge = 0;
    EXPECT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, CastForce::Normal), CastResult::NotReady);
    skill(2, 0).makeReady(side(2));
    relay({2, 412, -1, -1});
    const std::vector<std::array<uint32_t, 3>> expected = {
        {412, 0xFFFFFFFFu, 0xFFFFFFFFu}, {412, 1, 1}, {412, unit.netId | kBit31, 40 | kBit31}};
    EXPECT_EQ(sent, expected);
}

// Side 2 is the online peer's; this machine decides.
TEST_F(GamePlayerTest, TheDecidingMachineReplaysThePeersCastsOnly) {
    tq::test::LogCapture captured;
    side(2).remote = true;
    RecordingSkill& peer = skill(2, 0);
    Elemental& known = unitOf(1);
    Elemental& other = unitOf(1);
    known.peerNetId = 40;
    const auto id = [](uint32_t value) { return static_cast<int32_t>(value | kBit31); };
    const int32_t none = -1;
    take();
    {
        // Side 1 is this machine's own: ignored, whatever the key says.
        skill(1, 0).makeReady(side(1));
        relay({1, 412, none, none});
        relay({1, static_cast<int32_t>(412 | kBit31), none, none});
        EXPECT_EQ(take(), HookLog{});
        EXPECT_NE(captured.take().find("is not the peer's"), std::string::npos);
    }
    {
        // A key the bar does not hold.
        relay({2, 305, none, none});
        EXPECT_EQ(take(), HookLog{});
        EXPECT_NE(captured.take().find("has no skill 305"), std::string::npos);
    }
    {
        // Lanes by index; one past the board is none.
        peer.makeReady(side(2));
        relay({2, 412, 0, 1});
        peer.makeReady(side(2));
        relay({2, 412, 0, 7});
        EXPECT_EQ(take(), (HookLog{"cast 412 lane 1 unit none", "cast 412 lane none unit none"}));
    }
    {
        // A unit by the peer's id of it, else by this machine's own.
        peer.makeReady(side(2));
        relay({2, 412, id(40), id(other.netId)});
        peer.makeReady(side(2));
        relay({2, 412, id(77), id(other.netId)});
        peer.makeReady(side(2));
        relay({2, 412, id(77), id(9999)});
        EXPECT_EQ(take(), (HookLog{"cast 412 lane none unit " + tq::test::unitName(&known),
                                   "cast 412 lane none unit " + tq::test::unitName(&other),
                                   "cast 412 lane none unit none"}));
    }
    {
        // Not ready: tested as any cast and held, tried again every frame, refused and logged once
        // a second has passed without it coming ready.
        peer.makeReady(side(2));
        peer.cooldown->start(5);
        relay({2, 412, none, none});
        EXPECT_EQ(take(), HookLog{"cast 412 lane none unit none"});
        EXPECT_EQ(captured.take().find("refused"), std::string::npos);
        const auto tries = [&] {
            const HookLog entries = take();
            return std::ranges::count(entries, std::string("cast 412 lane none unit none"));
        };
        waitUntil(match().matchTime + 1.1);
        EXPECT_GT(tries(), 30);
        EXPECT_NE(captured.take().find("refused: not ready"), std::string::npos);
        // Ready within the second, as when this machine started the side's cooldowns a link's delay
        // after the peer did: cast then, and tried no more.
        peer.makeReady(side(2));
        side(2).globalCooldown->start(0.3);
        relay({2, 412, none, none});
        waitUntil(match().matchTime + 0.6);
        EXPECT_TRUE(peer.cooldown->active);
        EXPECT_GT(tries(), 1);
        waitUntil(match().matchTime + 0.2);
        EXPECT_EQ(tries(), 0);
        EXPECT_EQ(captured.take().find("refused"), std::string::npos);
    }
    {
        // Too short, or naming no side: dropped.
        relay({2, 412, none, none}, 15);
        relay({3, 412, none, none});
        EXPECT_EQ(take(), HookLog{});
        const std::string lines = captured.take();
        EXPECT_NE(lines.find("15 bytes"), std::string::npos);
        EXPECT_NE(lines.find("no side 3"), std::string::npos);
    }
}

TEST_F(GamePlayerTest, AGuestReplaysEveryEchoForced) {
    match().context.role.authoritative = false;
    skill(1, 0).charge = 0;
    take();
    relay({1, 412, -1, -1});
    relay({2, 412, 0, 2});
    EXPECT_EQ(take(), (HookLog{"bar press 0", "cast 412 forced lane none unit none", "bar notready 0",
                               "bar progress 0 0", "cast 412 forced lane 2 unit none"}));
}

TEST_F(GamePlayerTest, ThePlayersListOfEffects) {
    giveSkillBar(2, std::make_unique<tq::test::RecordingSkillBar>(1, 2, log));
    presentation.attachments = [](const Effect&, AttachmentSite) { return std::make_unique<tq::test::CountedAttachmentFX>(); };
    RecordingEffect& own = listed(side(1), 509, "own", &side(1));
    own.attachPlayer(&side(1));
    EXPECT_EQ(side(1).effects(), std::vector<Effect*>{&own});
    {
        // Listed once, with the tower's visual when the effect has one.
        auto made = std::make_unique<RecordingEffect>(match().context, 509, "theirs", log);
        made->playerAttachmentPath = "fx/tower.xml";
        Effect& theirs = *match().world().addEffect(std::move(made));
        theirs.cast(&side(2), nullptr, nullptr, nullptr);
        theirs.attachPlayer(&side(1));
        theirs.attachPlayer(&side(1));
        EXPECT_EQ(side(1).effects(), (std::vector<Effect*>{&own, &theirs}));
        ASSERT_EQ(side(1).playerFx.size(), 1u);
        auto* fx = dynamic_cast<tq::test::CountedAttachmentFX*>(side(1).playerFx[0].second.get());
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->parent, &side(1).tower->transform());
        EXPECT_EQ(fx->enteredSide, 1);
        side(1).updateTowerFX();
        EXPECT_EQ(fx->updates, 1);

        // Taken out quietly (the effect's own way out): the icon leaves the bars by who owns it,
        // the visual exits; a second removal does nothing.
        take();
        side(1).removeEffect(&theirs, EffectDetach::Quiet);
        EXPECT_EQ(side(1).effects(), std::vector<Effect*>{&own});
        EXPECT_EQ(take(), (HookLog{"debuffs1 remove 509", "buffs2 remove 509"}));
        EXPECT_TRUE(fx->exited);
        EXPECT_EQ(side(1).playerFx[0].first, nullptr);
        side(1).removeEffect(&theirs, EffectDetach::Quiet);
        EXPECT_EQ(take(), HookLog{});
        // The exited visual has finished: the next frame drops it.
        side(1).updateTowerFX();
        EXPECT_TRUE(side(1).playerFx.empty());
        theirs.detachPlayer(&side(1));
        theirs.attachPlayer(&side(1));
    }
    {
        // By key and owner, telling the effect.
        RecordingEffect& other = listed(side(1), 305, "other", &side(1));
        take();
        side(1).removeEffectsOfKind(509, EffectOwner::Self);
        EXPECT_EQ(side(1).effects().size(), 2u);
        EXPECT_EQ(take(), (HookLog{"own detached side 1", "buffs1 remove 509", "debuffs2 remove 509"}));
        EXPECT_TRUE(own.players().empty());
        side(1).removeEffectsOfKind(509, EffectOwner::Others);
        EXPECT_EQ(side(1).effects(), std::vector<Effect*>{&other});
    }
}

TEST_F(GamePlayerTest, ListedEffectsHearOfNewUnitsAndTowerHits) {
    RecordingEffect& ear = listed(side(2), 1, "ear", &side(2));
    tq::test::RecordingBoardFX& fx = tq::test::giveVisual(ear, log);
    ear.answer = true;
    take();
    Elemental& unit = unitOf(2);
    const std::string name = tq::test::unitName(&unit);
    EXPECT_EQ(take(), (HookLog{"ear spawned " + name, "fx spawned " + name, "fx applied " + name}));
    side(2).notifyTowerHit(&unit);
    EXPECT_EQ(take(), HookLog{"ear tower " + name});
    // A strike on side 1's tower reaches side 1's effects.
    listed(side(1), 2, "guard", &side(1));
    take();
    unit.onStateTimer();
    unit.hitTower(*side(1).tower);
    const HookLog struck = take();
    EXPECT_NE(std::find(struck.begin(), struck.end(), "guard tower " + name), struck.end());
    EXPECT_EQ(std::count(struck.begin(), struck.end(), "ear tower " + name), 0);
    EXPECT_EQ(fx.frames, 0);
    EXPECT_EQ(side(2).unitsSpawned, 1u);
}

} // namespace
